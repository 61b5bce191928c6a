#include "diagnostics/Suggestion_p.h"

#include <QStringView>
#include <QVector>

#include <algorithm>

namespace CodeGen {

QString closestName(const QString &word, const QStringList &candidates)
{
    // Letter case counts as half a difference, so "isprimarykey" still finds "isPrimaryKey".
    const auto distance = [](QStringView a, QStringView b) {
        const qsizetype n = b.size();
        QVector<int> before(n + 1), row(n + 1), twoBefore(n + 1);
        for (qsizetype j = 0; j <= n; ++j)
            row[j] = int(2 * j);
        for (qsizetype i = 1; i <= a.size(); ++i) {
            twoBefore.swap(before);
            before.swap(row);
            row[0] = int(2 * i);
            for (qsizetype j = 1; j <= n; ++j) {
                const QChar x = a.at(i - 1), y = b.at(j - 1);
                const int cost = x == y ? 0 : (x.toLower() == y.toLower() ? 1 : 2);
                int best = std::min({before[j] + 2, row[j - 1] + 2, before[j - 1] + cost});
                if (i > 1 && j > 1 && x == b.at(j - 2) && a.at(i - 2) == y)
                    best = std::min(best, twoBefore[j - 2] + 2); // two letters swapped
                row[j] = best;
            }
        }
        return row[n];
    };
    // Up to one wrong letter in short names, two in longer ones, three in long ones.
    const int allowed = 2 * (word.size() <= 4 ? 1 : word.size() <= 9 ? 2 : 3);
    QString best;
    int bestDistance = allowed + 1;
    for (const QString &candidate : candidates) {
        const int d = distance(word, candidate);
        if (d < bestDistance) {
            bestDistance = d;
            best = candidate;
        }
    }
    return best;
}

} // namespace CodeGen
