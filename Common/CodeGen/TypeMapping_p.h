// Internal to the library; not installed.
#pragma once

#include <QString>

namespace CodeGen {

// How many members beyond the first a member of this model type becomes: a point splits into
// one member per coordinate.
int extraCoordinateMembers(const QString &modelType);

} // namespace CodeGen
