// The element tree the service reader reads a description from; not installed.
//
// A description is read once, front to back, and only its elements and attributes matter to
// the reader: they are kept in flat arrays, a few dozen bytes per element instead of the
// document tree's kilobyte and more, and freed in a few blocks. Names and values are interned
// alike: a description repeats most of its values (types, flags, the names of shared columns),
// so each distinct text is stored once, and the records read from the tree share that one
// copy instead of making their own. Every element carries where its start tag stands in the
// file.
#pragma once

#include <CodeGen/codegen_base_export.h>

#include <QString>
#include <QStringConverter>
#include <QStringView>
#include <QVector>
#include <QXmlStreamReader>

#include <optional>
#include <vector>

namespace CodeGen {

class XmlElement;

class CODEGEN_BASE_EXPORT CompactTree
{
public:
    static constexpr qint32 None = -1;

    // The root element; null when the tree is empty.
    XmlElement root() const;
    qsizetype elementCount() const { return m_elements.size(); }
    // The id of an interned text; None when no element, attribute or value has that text.
    qint32 nameId(QStringView name) const;
    const QString &name(qint32 id) const { return m_texts.at(id); }

    // A point of the file where its text can be decoded again: the byte there and the
    // character (UTF-16 code unit, from 0) it starts.
    struct SourcePoint
    {
        qint64 byte;
        qint64 character;
    };
    // The encoding in which the file's text can be taken up again at the source points; empty
    // when it can not (an encoding of another library, or line ends the text's lines and the
    // parser's do not agree on), and for a tree not read from a file.
    std::optional<QStringConverter::Encoding> sourceEncoding() const { return m_sourceEncoding; }
    const QVector<SourcePoint> &sourcePoints() const { return m_sourcePoints; }
    // The last source point at or before the character; the file's start when there is none.
    SourcePoint sourcePointBefore(qint64 character) const;

private:
    friend class XmlElement;
    friend class CompactTreeBuilder;

    struct Element
    {
        qint32 name;
        qint32 parent;
        qint32 firstChild;
        qint32 nextSibling;
        qint32 firstAttribute; // the next element's first ends them
        quint32 line;          // of the start tag's '<', from 1
        quint32 column;        // from 1
        quint32 offset;        // of the '<' in the file's text, in characters from 0
    };
    struct Attribute
    {
        qint32 name;
        qint32 value;
    };
    struct Slot
    {
        qint32 id; // None for a free slot
        quint32 hash;
    };

    qint32 intern(QStringView text);
    // Where the attributes of the element end: where the next element's start, as both are in
    // document order.
    qint32 attributesEnd(qint32 element) const
    {
        return element + 1 < m_elements.size() ? m_elements.at(element + 1).firstAttribute
                                               : qint32(m_attributes.size());
    }
    // To hold at least atLeast slots, and twice as many as now.
    void growSlots(qsizetype atLeast);

    QVector<Element> m_elements;         // in document order
    QVector<Attribute> m_attributes;     // each element's in the order of its start tag
    QVector<QString> m_texts;            // by id; an empty value is empty text, never null
    QVector<Slot> m_slots;               // open addressing over m_texts, a power of two of them
    QVector<SourcePoint> m_sourcePoints; // in file order
    std::optional<QStringConverter::Encoding> m_sourceEncoding;
};

// One element of a CompactTree, as a handle; valid while the tree lives.
class CODEGEN_BASE_EXPORT XmlElement
{
public:
    XmlElement() = default;
    XmlElement(const CompactTree *tree, qint32 index) : m_tree(tree), m_index(index) {}

    bool isNull() const { return !m_tree || m_index == CompactTree::None; }
    const QString &tagName() const { return m_tree->name(element().name); }
    // The tag's id in the tree: the same for every element of that name.
    qint32 tagId() const { return element().name; }
    // The enclosing element; null for the root.
    XmlElement parentElement() const { return {m_tree, element().parent}; }
    XmlElement firstChildElement(const QString &tag) const;
    // The same by the tag's id in the tree (CompactTree::nameId), for a reader that looks its
    // names up once per tree; None finds nothing.
    XmlElement firstChildElement(qint32 tagId) const;
    XmlElement nextSiblingElement(const QString &tag) const;
    // How many children of this name there are, for a list to hold them without growing.
    qsizetype childCount(const QString &tag) const;
    // Children of this name in document order, without a name look-up per child.
    template <typename F> void forEachChild(const QString &tag, F &&f) const
    {
        const qint32 id = m_tree->nameId(tag);
        if (id == CompactTree::None)
            return;
        for (qint32 i = element().firstChild; i != CompactTree::None;
             i = m_tree->m_elements.at(i).nextSibling) {
            if (m_tree->m_elements.at(i).name == id)
                f(XmlElement(m_tree, i));
        }
    }

    bool hasAttribute(const QString &name) const { return findAttribute(name) >= 0; }
    // The attribute's text as the tree holds it, shared by every attribute of that value; null
    // when the element has no such attribute (an empty one is empty, not null, text).
    const QString *attributeText(const QString &name) const;
    // The same by the name's id in the tree; None finds nothing.
    const QString *attributeText(qint32 nameId) const;
    // A copy of the attribute's text; null text when the element has no such attribute.
    QString attribute(const QString &name) const;
    qint32 attributeCount() const
    {
        return m_tree->attributesEnd(m_index) - element().firstAttribute;
    }
    const QString &attributeName(qint32 i) const;
    // The id in the tree of the attribute's name, as tagId for tags.
    qint32 attributeNameId(qint32 i) const
    {
        return m_tree->m_attributes.at(element().firstAttribute + i).name;
    }
    // Never null, also when empty: a present attribute is told from a missing one by that.
    QStringView attributeValue(qint32 i) const { return attributeString(i); }
    const QString &attributeString(qint32 i) const;

    qint64 line() const { return element().line; }
    qint64 column() const { return element().column; }
    // Where the start tag's '<' is in the file's text, in characters from 0.
    qint64 offset() const { return element().offset; }
    qint32 index() const { return m_index; }

private:
    const CompactTree::Element &element() const { return m_tree->m_elements.at(m_index); }
    // The attribute's index in the element; -1 when it has none of that name.
    qint32 findAttribute(const QString &name) const;
    qint32 findAttribute(qint32 nameId) const;

    const CompactTree *m_tree = nullptr;
    qint32 m_index = CompactTree::None;
};

// Builds the tree from the guard's tokens, refusing exactly what the document tree refuses of
// what the parser accepted (see DomTreeBuilder), in the same words.
class CompactTreeBuilder
{
public:
    // fileBytes sizes the arrays, as a hint.
    CompactTreeBuilder(CompactTree *tree, qint64 fileBytes);

    // The element under way (after a start tag: that element).
    XmlElement current() const
    {
        return {&m_tree, m_open.empty() ? CompactTree::None : m_open.back().element};
    }

    // False, with *error set, where the document tree would refuse what the parser accepted.
    // line and column (both from 1) are where the token starts, offset (characters from 0)
    // where a start tag's '<' is.
    bool add(const QXmlStreamReader &reader, QXmlStreamReader::TokenType type, qint64 line,
             qint64 column, qint64 offset, QString *error);
    // Where the file's text can be decoded again: filled as the text is decoded, so that a
    // position inside the file is found also while the rest is still being read.
    QVector<CompactTree::SourcePoint> &sourcePoints() { return m_tree.m_sourcePoints; }
    std::optional<QStringConverter::Encoding> &sourceEncoding() { return m_tree.m_sourceEncoding; }

private:
    struct Open
    {
        qint32 element;
        qint32 lastChild;
    };

    qint32 intern(QStringView text);

    static constexpr int RecentCount = 1024; // a power of two

    CompactTree &m_tree;
    qint32 m_recent[RecentCount]; // the id of the last text of each key (see intern)
    std::vector<Open> m_open;     // the elements open at the token, innermost last
    bool m_hasDocumentType = false;
    bool m_inBody = false;
};

} // namespace CodeGen
