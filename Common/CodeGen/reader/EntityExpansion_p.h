// What the internal entities of a document expand to, for the guard's limit on expansion; not
// installed.
#pragma once

#include "reader/XmlGuard_p.h"

#include <QHash>
#include <QString>

namespace CodeGen {

// Keeps sums of expansion costs far from overflow; anything above the limit is as bad.
constexpr qint64 ExpansionCostCap = XmlGuard::MaxExpansion + 1;

// Expanded length of each internal entity (values by name), references to other entities
// included, at most ExpansionCostCap. Iterative, since a declaration chain may be as long as the
// declaration allows.
QHash<QString, qint64> expansionCosts(const QHash<QString, QString> &values);

} // namespace CodeGen
