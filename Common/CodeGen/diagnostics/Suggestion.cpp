#include "diagnostics/Suggestion_p.h"

#include <QStringView>
#include <QVector>

#include <algorithm>
#include <cstdlib>

namespace CodeGen {

namespace {

char16_t lowerLetter(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return u >= 'A' && u <= 'Z' ? char16_t(u + ('a' - 'A')) : u;
    return c.toLower().unicode();
}

// The distance of a and b in spelling, or bound when it is bound or more (the rows stop there);
// the rows are the caller's, so the scan over many candidates allocates once.
int spellingDistance(QStringView a, QStringView b, int bound, QVector<int> &twoBefore,
                     QVector<int> &before, QVector<int> &row)
{
    // Letter case counts as half a difference, so "isprimarykey" still finds "isPrimaryKey".
    const qsizetype n = b.size();
    twoBefore.resize(n + 1);
    before.resize(n + 1);
    row.resize(n + 1);
    for (qsizetype j = 0; j <= n; ++j)
        row[j] = int(2 * j);
    int previousLeast = 0;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        twoBefore.swap(before);
        before.swap(row);
        row[0] = int(2 * i);
        int least = row[0];
        for (qsizetype j = 1; j <= n; ++j) {
            const QChar x = a.at(i - 1), y = b.at(j - 1);
            const int cost = x == y ? 0 : (lowerLetter(x) == lowerLetter(y) ? 1 : 2);
            int best = std::min({before[j] + 2, row[j - 1] + 2, before[j - 1] + cost});
            if (i > 1 && j > 1 && x == b.at(j - 2) && a.at(i - 2) == y)
                best = std::min(best, twoBefore[j - 2] + 2); // two letters swapped
            row[j] = best;
            least = std::min(least, best);
        }
        // No later row falls below the least of the two before it.
        if (least >= bound && previousLeast >= bound)
            return bound;
        previousLeast = least;
    }
    return std::min(row[n], bound);
}

} // namespace

NearestName::NearestName(const QString &word)
    // Up to one wrong letter in short names, two in longer ones, three in long ones.
    : m_word(word), m_bestDistance(2 * (word.size() <= 4   ? 1
                                        : word.size() <= 9 ? 2
                                                           : 3) +
                                   1)
{
}

void NearestName::consider(const QString &candidate)
{
    // Each letter more or less costs two: most candidates are too long or too short to be
    // near, and a description with many unknown names must not take the square of the time.
    if (2 * std::abs(candidate.size() - m_word.size()) >= m_bestDistance)
        return;
    const int d = spellingDistance(m_word, candidate, m_bestDistance, m_twoBefore, m_before, m_row);
    if (d < m_bestDistance) {
        m_bestDistance = d;
        m_best = candidate;
    }
}

QString closestName(const QString &word, const QStringList &candidates)
{
    NearestName nearest(word);
    for (const QString &candidate : candidates)
        nearest.consider(candidate);
    return nearest.name();
}

} // namespace CodeGen
