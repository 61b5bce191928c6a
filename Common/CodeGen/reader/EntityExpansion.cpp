/*
 * Measures entities by a depth-first walk over their references, with a stack of its own in place
 * of recursion. A value is scanned up to a reference whose cost is still unknown; that entity is
 * finished first, its cost goes to the frame below, and the scan there resumes.
 */
#include "reader/EntityExpansion_p.h"

#include <QSet>
#include <QVector>

#include <algorithm>

namespace CodeGen {

// With a = "xy" and b = "&a;&a;z", a costs 2 and b costs 2 + 2 + 1 = 5, whichever the hash yields
// first.
QHash<QString, qint64> expansionCosts(const QHash<QString, QString> &values)
{
    struct Frame
    {
        QString name;
        qsizetype pos;
        qint64 sum;
    };
    QHash<QString, qint64> costs;
    // The names now on the stack; a reference to one of them closes a cycle.
    QSet<QString> active;
    QVector<Frame> stack;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (costs.contains(it.key()))
            continue;
        stack.append({it.key(), 0, 0});
        active.insert(it.key());
        while (!stack.isEmpty()) {
            Frame &frame = stack.last();
            const QString value = values.value(frame.name);
            QString nested;
            while (frame.pos < value.size()) {
                const qsizetype amp = value.indexOf(u'&', frame.pos);
                const qsizetype semi = amp < 0 ? -1 : value.indexOf(u';', amp + 1);
                // Without a complete reference ahead, the rest counts as plain text.
                if (semi < 0) {
                    frame.sum += value.size() - frame.pos;
                    frame.pos = value.size();
                    break;
                }
                frame.sum += amp - frame.pos;
                // Moved past the reference before a nested entity is pushed, so the resumed scan
                // does not meet it again.
                frame.pos = semi + 1;
                const QString ref = value.mid(amp + 1, semi - amp - 1);
                if (!values.contains(ref)) {
                    frame.sum += semi + 1 - amp; // character reference, predefined or unknown
                } else if (costs.contains(ref)) {
                    frame.sum += costs.value(ref);
                } else if (active.contains(ref)) {
                    // Costs nothing more: the parser rejects the first reference that leads
                    // into a cycle, after one round of it.
                } else {
                    nested = ref;
                    break;
                }
                frame.sum = std::min(frame.sum, ExpansionCostCap);
            }
            if (!nested.isNull()) {
                active.insert(nested);
                stack.append({nested, 0, 0}); // frame is invalid from here
                continue;
            }
            // The tail of a value is added after the loop's last cap.
            const qint64 cost = std::min(frame.sum, ExpansionCostCap);
            costs.insert(frame.name, cost);
            active.remove(frame.name);
            stack.removeLast();
            if (!stack.isEmpty())
                stack.last().sum = std::min(stack.last().sum + cost, ExpansionCostCap);
        }
    }
    return costs;
}

} // namespace CodeGen
