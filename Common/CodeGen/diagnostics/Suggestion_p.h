// "Did you mean" for messages about a name that is not known where it stands; not installed.
#pragma once

#include <QString>
#include <QStringList>

namespace CodeGen {

// The candidate nearest to word in spelling when it is near enough to be meant; empty else.
QString closestName(const QString &word, const QStringList &candidates);

} // namespace CodeGen
