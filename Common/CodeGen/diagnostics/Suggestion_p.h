// "Did you mean" for messages about a name that is not known where it stands; not installed.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace CodeGen {

// The candidate nearest to word in spelling when it is near enough to be meant; empty else.
// Of candidates equally near, the first.
QString closestName(const QString &word, const QStringList &candidates);

// closestName over candidates offered one at a time, so that one search can go on over lists
// that grow, or over several lists without joining them.
class NearestName
{
public:
    explicit NearestName(const QString &word);

    void consider(const QString &candidate);

    // The first of the nearest candidates considered; empty while none is near enough.
    const QString &name() const { return m_best; }
    // Its distance, in half letters; above every near candidate's while there is none.
    int distance() const { return m_bestDistance; }

private:
    QString m_word;
    QString m_best;
    int m_bestDistance;
    QVector<int> m_twoBefore, m_before, m_row;
};

} // namespace CodeGen
