#include "reader/CompactTree_p.h"

#include <QCoreApplication>
#include <QHashFunctions>

#include <algorithm>
#include <climits>

namespace CodeGen {

XmlElement CompactTree::root() const
{
    return {this, m_elements.isEmpty() ? None : 0};
}

qint32 CompactTree::nameId(QStringView name) const
{
    if (m_nameSlots.isEmpty())
        return None;
    const size_t mask = size_t(m_nameSlots.size() - 1);
    for (size_t slot = qHash(name, 0) & mask;; slot = (slot + 1) & mask) {
        const qint32 id = m_nameSlots.at(qsizetype(slot));
        if (id == None || m_names.at(id) == name)
            return id;
    }
}

qint32 CompactTree::intern(QStringView name)
{
    // Kept at most half full, so that a probe ends soon at a free slot.
    if (m_nameSlots.isEmpty() || 2 * (m_names.size() + 1) > m_nameSlots.size()) {
        m_nameSlots.fill(None, std::max<qsizetype>(64, 2 * m_nameSlots.size()));
        const size_t mask = size_t(m_nameSlots.size() - 1);
        for (qint32 id = 0; id < m_names.size(); ++id) {
            size_t slot = qHash(QStringView(m_names.at(id)), 0) & mask;
            while (m_nameSlots.at(qsizetype(slot)) != None)
                slot = (slot + 1) & mask;
            m_nameSlots[qsizetype(slot)] = id;
        }
    }
    const size_t mask = size_t(m_nameSlots.size() - 1);
    for (size_t slot = qHash(name, 0) & mask;; slot = (slot + 1) & mask) {
        qint32 &id = m_nameSlots[qsizetype(slot)];
        if (id == None) {
            id = qint32(m_names.size());
            m_names.append(name.toString());
            return id;
        }
        if (m_names.at(id) == name)
            return id;
    }
}

XmlElement XmlElement::firstChildElement(const QString &tag) const
{
    if (isNull())
        return {};
    const qint32 id = m_tree->nameId(tag);
    if (id == CompactTree::None)
        return {};
    for (qint32 i = element().firstChild; i != CompactTree::None;
         i = m_tree->m_elements.at(i).nextSibling) {
        if (m_tree->m_elements.at(i).name == id)
            return {m_tree, i};
    }
    return {};
}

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

qint32 XmlElement::findAttribute(const QString &name) const
{
    const CompactTree::Element &e = element();
    for (qint32 i = 0; i < e.attributeCount; ++i) {
        if (m_tree->m_names.at(m_tree->m_attributes.at(e.firstAttribute + i).name) == name)
            return i;
    }
    return -1;
}

QStringView XmlElement::attributeText(const QString &name) const
{
    const qint32 i = findAttribute(name);
    return i < 0 ? QStringView() : attributeValue(i);
}

const QString &XmlElement::attributeName(qint32 i) const
{
    return m_tree->m_names.at(m_tree->m_attributes.at(element().firstAttribute + i).name);
}

QStringView XmlElement::attributeValue(qint32 i) const
{
    const CompactTree::Attribute &a = m_tree->m_attributes.at(element().firstAttribute + i);
    // Never null, also when empty: a present attribute is told from a missing one by that.
    static const QChar empty;
    if (a.valueSize == 0)
        return QStringView(&empty, 0);
    return QStringView(m_tree->m_values).mid(a.valueStart, a.valueSize);
}

CompactTreeBuilder::CompactTreeBuilder(CompactTree *tree, qint64 fileBytes) : m_tree(*tree)
{
    m_tree = CompactTree();
    // About one element per 64 bytes of a description, two attributes per element, and most
    // of the text in values.
    const qsizetype elements = qsizetype(std::clamp<qint64>(fileBytes / 64, 16, INT_MAX / 4));
    m_tree.m_elements.reserve(elements);
    m_tree.m_attributes.reserve(2 * elements);
    m_tree.m_values.reserve(qsizetype(std::clamp<qint64>(fileBytes / 2, 16, INT_MAX / 4)));
}

bool CompactTreeBuilder::add(const QXmlStreamReader &reader, QXmlStreamReader::TokenType type,
                             qint64 line, qint64 column, QString *error)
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
        e.name = m_tree.intern(reader.qualifiedName());
        e.parent = m_open.isEmpty() ? CompactTree::None : m_open.constLast().element;
        e.firstChild = CompactTree::None;
        e.nextSibling = CompactTree::None;
        e.firstAttribute = qint32(m_tree.m_attributes.size());
        e.line = quint32(std::clamp<qint64>(line, 0, INT_MAX));
        e.column = quint32(std::clamp<qint64>(column, 0, INT_MAX));
        const QXmlStreamAttributes attributes = reader.attributes();
        e.attributeCount = qint32(attributes.size());
        for (const QXmlStreamAttribute &attribute : attributes) {
            const QStringView value = attribute.value();
            m_tree.m_attributes.append({m_tree.intern(attribute.qualifiedName()),
                                        qint32(m_tree.m_values.size()), qint32(value.size())});
            m_tree.m_values.append(value);
        }
        m_tree.m_elements.append(e);
        if (!m_open.isEmpty()) {
            Open &parent = m_open.last();
            if (parent.lastChild == CompactTree::None)
                m_tree.m_elements[parent.element].firstChild = index;
            else
                m_tree.m_elements[parent.lastChild].nextSibling = index;
            parent.lastChild = index;
        }
        m_open.append({index, CompactTree::None});
        break;
    }
    case QXmlStreamReader::EndElement:
        if (m_open.isEmpty()) {
            *error = QCoreApplication::translate("QDomParser", "Unexpected end element '%1'")
                         .arg(reader.name());
            return false;
        }
        m_open.removeLast();
        break;
    case QXmlStreamReader::Characters:
        // The document tree drops text of blanks only, and takes no other outside the root.
        if (reader.isWhitespace() || (!reader.isCDATA() && reader.text().trimmed().isEmpty()))
            break;
        if (m_open.isEmpty()) {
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
