// Internal to the library; not installed.
#pragma once

#include <QString>

namespace CodeGen {

// How many members beyond the first a member of this model type becomes: a point splits into
// one member per coordinate.
int extraCoordinateMembers(const QString &modelType);

// Whether the default of a column that holds milliseconds
// (FullQualifiedColumnInformation::holdsMilliseconds) gives one: the current time as rewritten
// to milliseconds, a number, or NULL.
bool isMillisecondsDefault(const QString &defaultValue);

// text is name or a bounded form of it, name<...> (string, string<16>); not stringPair.
bool isBoundedName(const QString &text, QLatin1String name);

} // namespace CodeGen
