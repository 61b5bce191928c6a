/*
 * Stores a description's elements as indexes into flat arrays and answers look-ups by name on
 * them. CompactTreeBuilder::add takes the parser's tokens in file order, appends an element per
 * start tag and links it to its parent through the stack of open elements. Names and values go
 * through intern, so within one tree equal texts have equal ids, and the child look-ups of
 * XmlElement compare ids instead of strings. Document order is essential: an element's attributes
 * end where those of the next element begin.
 */
#include "reader/CompactTree_p.h"

#include <QCoreApplication>
#include <QHashFunctions>

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <utility>

namespace CodeGen {

namespace {

// The lengths are compared first, because memcmp reads text.size() characters from both sides.
bool sameText(const QString &known, QStringView text)
{
    return known.size() == text.size() &&
           std::memcmp(known.constData(), text.data(), size_t(text.size()) * sizeof(QChar)) == 0;
}

} // namespace

// The builder appends the root first, so it has index 0. An empty tree gives a handle whose
// isNull() is true.
XmlElement CompactTree::root() const
{
    return {this, m_elements.isEmpty() ? None : 0};
}

qint32 CompactTree::nameId(QStringView name) const
{
    // Without slots the mask below would have all bits set and the first probe would read outside
    // the table.
    if (m_slots.isEmpty())
        return None;
    // The seed has to be the one intern uses, or a stored text would be sought at the wrong slot.
    const quint32 hash = quint32(qHash(name, 0));
    const size_t mask = size_t(m_slots.size() - 1);
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot &slot = m_slots.at(qsizetype(i));
        // A free slot ends the search, and its id is None, so one return serves both the found and
        // the missing text.
        if (slot.id == None || (slot.hash == hash && sameText(m_texts.at(slot.id), name)))
            return slot.id;
    }
}

// Kept at most half full, so that a probe ends soon at a free slot.
void CompactTree::growSlots(qsizetype atLeast)
{
    // The old slots are moved out and placed again by their stored hashes, so no text is hashed a
    // second time.
    QVector<Slot> old = std::exchange(m_slots, QVector<Slot>());
    // Doubling from 1024 keeps the size a power of two, which the masks rely on. For example,
    // atLeast 3000 gives 4096, and growSlots(0) on 1024 slots gives 2048.
    qsizetype size = 1024;
    while (size < atLeast || size < 2 * old.size())
        size *= 2;
    m_slots.fill({None, 0}, size);
    Slot *table = m_slots.data();
    const size_t mask = size_t(size - 1);
    for (const Slot &slot : std::as_const(old)) {
        if (slot.id == None)
            continue;
        // No texts are compared here: the old slots hold distinct texts, so each one just takes
        // the next free place.
        size_t i = slot.hash & mask;
        while (table[i].id != None)
            i = (i + 1) & mask;
        table[i] = slot;
    }
}

qint32 CompactTree::intern(QStringView text)
{
    // Growing comes before the table pointer and the mask are taken, as both change with it. It
    // also creates the first table. With 1024 slots and 512 texts, 2 * 513 exceeds 1024 and the
    // table doubles, even if the text sought turns out to be known.
    if (2 * (m_texts.size() + 1) > m_slots.size())
        growSlots(0);
    const quint32 hash = quint32(qHash(text, 0));
    Slot *table = m_slots.data();
    const size_t mask = size_t(m_slots.size() - 1);
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot &slot = table[i];
        if (slot.id == None) {
            // The id is the index the text gets in m_texts, so it is taken before the text is
            // appended.
            slot = {qint32(m_texts.size()), hash};
            // A view of no characters may be null; the text of an empty value must not be.
            m_texts.append(text.isEmpty() ? QStringLiteral("") : text.toString());
            return slot.id;
        }
        if (slot.hash == hash && sameText(m_texts.at(slot.id), text))
            return slot.id;
    }
}

CompactTree::SourcePoint CompactTree::sourcePointBefore(qint64 character) const
{
    // Finds the first point after the character and steps back one. With points at characters 0,
    // 100 and 200, character 150 gives the point at 100, and so does 100 itself. The points must
    // ascend by character.
    const auto after =
        std::upper_bound(m_sourcePoints.cbegin(), m_sourcePoints.cend(), character,
                         [](qint64 c, const SourcePoint &point) { return c < point.character; });
    return after == m_sourcePoints.cbegin() ? SourcePoint{0, 0} : *(after - 1);
}

XmlElement XmlElement::firstChildElement(const QString &tag) const
{
    // The null test comes first because the name look-up needs a tree. A tag the tree does not
    // hold becomes None, which the overload by id answers with a null element.
    return isNull() ? XmlElement() : firstChildElement(m_tree->nameId(tag));
}

XmlElement XmlElement::firstChildElement(qint32 id) const
{
    if (isNull() || id == CompactTree::None)
        return {};
    for (qint32 i = element().firstChild; i != CompactTree::None;
         i = m_tree->m_elements.at(i).nextSibling) {
        if (m_tree->m_elements.at(i).name == id)
            return {m_tree, i};
    }
    return {};
}

// The search goes on from this element's own link, so a loop over siblings passes each of them
// once. Each call looks the tag up again, though, which forEachChild avoids.
XmlElement XmlElement::nextSiblingElement(const QString &tag) const
{
    if (isNull())
        return {};
    const qint32 id = m_tree->nameId(tag);
    if (id == CompactTree::None)
        return {};
    for (qint32 i = element().nextSibling; i != CompactTree::None;
         i = m_tree->m_elements.at(i).nextSibling) {
        if (m_tree->m_elements.at(i).name == id)
            return {m_tree, i};
    }
    return {};
}

qsizetype XmlElement::childCount(const QString &tag) const
{
    if (isNull())
        return 0;
    const qint32 id = m_tree->nameId(tag);
    qsizetype count = 0;
    if (id == CompactTree::None)
        return count;
    for (qint32 i = element().firstChild; i != CompactTree::None;
         i = m_tree->m_elements.at(i).nextSibling) {
        if (m_tree->m_elements.at(i).name == id)
            ++count;
    }
    return count;
}

// Compares texts, so it needs no id, but the element must not be null. The result counts from the
// element's first attribute, as attributeName and attributeString expect.
qint32 XmlElement::findAttribute(const QString &name) const
{
    const qint32 first = element().firstAttribute;
    const qint32 end = m_tree->attributesEnd(m_index);
    for (qint32 i = first; i < end; ++i) {
        if (m_tree->m_texts.at(m_tree->m_attributes.at(i).name) == name)
            return i - first;
    }
    return -1;
}

qint32 XmlElement::findAttribute(qint32 nameId) const
{
    if (nameId == CompactTree::None)
        return -1;
    const qint32 first = element().firstAttribute;
    const qint32 end = m_tree->attributesEnd(m_index);
    for (qint32 i = first; i < end; ++i) {
        if (m_tree->m_attributes.at(i).name == nameId)
            return i - first;
    }
    return -1;
}

// The pointer leads into the tree's text array, so it must not be kept while the tree is still
// being built: a newly interned text can move the array.
const QString *XmlElement::attributeText(const QString &name) const
{
    const qint32 i = findAttribute(name);
    return i < 0 ? nullptr : &attributeString(i);
}

// The reader's look-up of every attribute it reads: one pass, without the index in between.
const QString *XmlElement::attributeText(qint32 nameId) const
{
    if (nameId == CompactTree::None)
        return nullptr;
    const qint32 end = m_tree->attributesEnd(m_index);
    for (qint32 i = element().firstAttribute; i < end; ++i) {
        const CompactTree::Attribute &attribute = m_tree->m_attributes.at(i);
        if (attribute.name == nameId)
            return &m_tree->m_texts.at(attribute.value);
    }
    return nullptr;
}

// A missing attribute gives a null string and an empty one a string that is empty but not null,
// because intern never stores null text.
QString XmlElement::attribute(const QString &name) const
{
    const QString *text = attributeText(name);
    return text ? *text : QString();
}

// The index counts within this element and must be below attributeCount(). A larger one would
// reach into the attributes of the next element.
const QString &XmlElement::attributeName(qint32 i) const
{
    return m_tree->m_texts.at(m_tree->m_attributes.at(element().firstAttribute + i).name);
}

const QString &XmlElement::attributeString(qint32 i) const
{
    return m_tree->m_texts.at(m_tree->m_attributes.at(element().firstAttribute + i).value);
}

Q_ALWAYS_INLINE qint32 CompactTreeBuilder::intern(QStringView text)
{
    // Most texts recur soon after (the same names in the same order, a type on every other
    // column): the last text of the same length and first, middle and last character is
    // compared before the table is looked at.
    const qsizetype n = text.size();
    // For "name" the sum is 4 * 31 + 110 * 7 + 109 * 3 + 101 = 1322, and the mask makes it 298.
    // Different texts may share a key. That costs only a table look-up, as the text itself is
    // compared before the id is used.
    const size_t key = n == 0 ? 0
                              : (size_t(n) * 31 + text.at(0).unicode() * 7 +
                                 text.at(n / 2).unicode() * 3 + text.at(n - 1).unicode()) &
                                    (RecentCount - 1);
    qint32 &recent = m_recent[key];
    if (recent != CompactTree::None && sameText(m_tree.m_texts.at(recent), text))
        return recent;
    recent = m_tree.intern(text);
    return recent;
}

CompactTreeBuilder::CompactTreeBuilder(CompactTree *tree, qint64 fileBytes) : m_tree(*tree)
{
    // Drops all the tree held before, source points and encoding included, so those may be filled
    // only after the builder exists.
    m_tree = CompactTree();
    // The array has no initial values of its own, and intern reads an entry before it first writes
    // it.
    std::fill(std::begin(m_recent), std::end(m_recent), CompactTree::None);
    // About one distinct text per 512 bytes of a description.
    m_tree.growSlots(qsizetype(std::clamp<qint64>(fileBytes / 256, 0, INT_MAX / 4)));
    // About one element per 64 bytes of a description and one attribute per 24: enough to
    // grow seldom, and what stays unused of a reserve is never touched, so costs no memory.
    m_tree.m_elements.reserve(qsizetype(std::clamp<qint64>(fileBytes / 64, 16, INT_MAX / 4)));
    m_tree.m_attributes.reserve(qsizetype(std::clamp<qint64>(fileBytes / 24, 16, INT_MAX / 4)));
}

// Handles one token. After a refusal the tree keeps what was added so far, so the caller must not
// take it as complete.
bool CompactTreeBuilder::add(const QXmlStreamReader &reader, QXmlStreamReader::TokenType type,
                             qint64 line, qint64 column, qint64 offset, QString *error)
{
    // The prolog ends at the first token it cannot hold: an element, or text (the parser
    // reports the blanks of a prolog as no token).
    if (type != QXmlStreamReader::StartDocument && type != QXmlStreamReader::DTD &&
        type != QXmlStreamReader::Comment && type != QXmlStreamReader::ProcessingInstruction)
        m_inBody = true;
    switch (type) {
    case QXmlStreamReader::StartElement: {
        const qint32 index = qint32(m_tree.m_elements.size());
        CompactTree::Element e;
        e.name = intern(reader.qualifiedName());
        e.parent = m_open.empty() ? CompactTree::None : m_open.back().element;
        e.firstChild = CompactTree::None;
        e.nextSibling = CompactTree::None;
        // Set before the attributes are added, and also for an element that has none. Elements
        // with 2, 0 and 1 attributes start at 0, 2 and 2, so the second one's range is empty.
        e.firstAttribute = qint32(m_tree.m_attributes.size());
        // A position beyond the field's range stays at the limit instead of wrapping round to a
        // wrong small number.
        e.line = quint32(std::clamp<qint64>(line, 0, INT_MAX));
        e.column = quint32(std::clamp<qint64>(column, 0, INT_MAX));
        e.offset = quint32(std::clamp<qint64>(offset, 0, UINT_MAX));
        const QXmlStreamAttributes attributes = reader.attributes();
        // Grown once per element, not once per attribute; interning touches only the texts.
        m_tree.m_attributes.resize(e.firstAttribute + attributes.size());
        CompactTree::Attribute *out = m_tree.m_attributes.data() + e.firstAttribute;
        for (const QXmlStreamAttribute &attribute : attributes) {
            out->name = intern(attribute.qualifiedName());
            out->value = intern(attribute.value());
            ++out;
        }
        m_tree.m_elements.append(e);
        if (!m_open.empty()) {
            Open &parent = m_open.back();
            // The parent's entry remembers its last child, so a new one is linked without walking
            // the chain of siblings. The reference to that entry must not be used after the
            // push_back below, which may move the stack.
            if (parent.lastChild == CompactTree::None)
                m_tree.m_elements[parent.element].firstChild = index;
            else
                m_tree.m_elements[parent.lastChild].nextSibling = index;
            parent.lastChild = index;
        }
        // The parser reports an end token for an empty-element tag too, so each entry pushed here
        // is popped by its EndElement.
        m_open.push_back({index, CompactTree::None});
        break;
    }
    case QXmlStreamReader::EndElement:
        if (m_open.empty()) {
            *error = QCoreApplication::translate("QDomParser", "Unexpected end element '%1'")
                         .arg(reader.name());
            return false;
        }
        m_open.pop_back();
        break;
    case QXmlStreamReader::Characters:
        // The document tree drops text of blanks only, and takes no other outside the root.
        if (reader.isWhitespace() || (!reader.isCDATA() && reader.text().trimmed().isEmpty()))
            break;
        // Inside the root, text is accepted but not stored, since the tree keeps only elements and
        // attributes.
        if (m_open.empty()) {
            *error = QCoreApplication::translate("QDomParser",
                                                 "Error occurred while processing the element "
                                                 "content");
            return false;
        }
        break;
    case QXmlStreamReader::DTD:
        if (m_inBody) {
            *error = QCoreApplication::translate("QDomParser", "Unexpected token");
            return false;
        }
        if (m_hasDocumentType) {
            *error =
                QCoreApplication::translate("QDomParser", "Multiple DTD sections are not allowed");
            return false;
        }
        m_hasDocumentType = true;
        break;
    case QXmlStreamReader::Comment:
    case QXmlStreamReader::ProcessingInstruction:
    case QXmlStreamReader::StartDocument:
    case QXmlStreamReader::EntityReference: // the guard fails on it
    case QXmlStreamReader::NoToken:
    case QXmlStreamReader::Invalid:
    case QXmlStreamReader::EndDocument:
        break;
    }
    return true;
}

} // namespace CodeGen
