// Internal to the library; not installed.
#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>
#include <QVector>

namespace CodeGen {

// Shares recurring short texts (element and attribute names, types, flags, names that many
// elements refer to) among the document's nodes, instead of one copy each: fewer and smaller blocks
// to allocate, touch and free. A text goes to the one slot its hash chooses and replaces what the
// slot held, so the memory stays fixed and recurring texts win their slots back; a miss costs no
// more than the plain copy it stands for.
class TextCache
{
public:
    TextCache(qsizetype maxLength, qsizetype slotCount) : m_maxLength(maxLength), m_slots(slotCount)
    {
    }

    QString text(QStringView view)
    {
        if (view.isEmpty() || view.size() > m_maxLength)
            return view.toString();
        QString &slot = m_slots[qsizetype(qHash(view, 0) & size_t(m_slots.size() - 1))];
        if (slot != view)
            slot = view.toString();
        return slot;
    }

private:
    const qsizetype m_maxLength;
    QVector<QString> m_slots; // a power of two of them
};

} // namespace CodeGen
