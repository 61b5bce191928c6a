// Internals shared by the reader's implementation files; not installed.
#pragma once

#include <CodeGen/XmlReader.h>

#include "reader/CompactTree_p.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <QVector>

namespace CodeGen {

// The file one readServiceFile reads, for the locations of the records and diagnostics; the
// read owns it and hands it to what needs it. Elements carry where they start.
class ReadContext
{
public:
    explicit ReadContext(const QString &file) : m_file(file) {}
    ReadContext(const ReadContext &) = delete;
    ReadContext &operator=(const ReadContext &) = delete;

    const QString &file() const { return m_file; }
    // The tree read from the file, as it grows: positions of attributes are found through it.
    void setTree(const CompactTree *tree) { m_tree = tree; }
    // Looks the names of the description format up in the tree, once it is read whole.
    void lookUpNames();
    // The element's attribute of a name of the format (its index in
    // DescriptionFormat::names()), found by the tree's id for that name once lookUpNames ran;
    // null when the element has none.
    const QString *attributeText(const XmlElement &element, const QString &name,
                                 int nameIndex) const
    {
        if (nameIndex >= 0 && nameIndex < m_nameIds.size())
            return element.attributeText(m_nameIds.at(nameIndex));
        return element.attributeText(name);
    }
    // The first child element of a name of the format, found alike.
    XmlElement firstChildElement(const XmlElement &parent, const QString &tag, int nameIndex) const
    {
        if (nameIndex >= 0 && nameIndex < m_nameIds.size())
            return parent.firstChildElement(m_nameIds.at(nameIndex));
        return parent.firstChildElement(tag);
    }
    SourceLocation location(const XmlElement &element) const;
    // Where the attribute stands in the element's start tag; the element's location when the
    // tag does not show it (a default from the document type, or the file changed since).
    SourceLocation location(const XmlElement &element, const QString &attribute) const;

private:
    QString m_file;
    const CompactTree *m_tree = nullptr;
    QVector<qint32> m_nameIds;
    void loadTextThrough(qint64 line, qint64 column) const;
    SourceLocation locationInWindow(const XmlElement &element, const QString &attribute,
                                    SourceLocation where) const;

    // The text around the tag of the attribute located last, from its character m_windowStart
    // on (-1: none yet), decoded again from the nearest source point before it; m_windowAtEnd
    // when it runs to the file's end. The tree keeps no positions of attributes, and
    // diagnostics are rare: a few windows read again cost less than positions for all.
    mutable qint64 m_windowStart = -1;
    mutable QString m_window;
    mutable bool m_windowAtEnd = false;

    // Where the text can not be decoded again from inside (see CompactTree::sourceEncoding):
    // a prefix of the file's text (its first m_textBytes bytes), loaded for the attributes
    // located.
    mutable qint64 m_textBytes = 0;
    mutable bool m_textComplete = false;
    mutable QString m_text;
    mutable QVector<qsizetype> m_lineStarts;
};

// What an element belongs to, for messages that do not name it: the named element and its
// named ancestors below the root, innermost first ("column id in table unit").
QString subjectOf(const XmlElement &element);

struct XmlReader::SharedReadState
{
    // Services whose files may be under way at once: each reads the next one's file from inside
    // its own read, so a longer chain of references would overflow the stack. Real services
    // refer a few levels deep.
    static constexpr int MaxServicesUnderWay = 256;

    // Services whose file is being read right now (by name space and by requested name), with
    // a count because a file may be reached under both. A reference to one of them would
    // start the same read again without end, so it counts as not found.
    QHash<QString, int> servicesUnderWay;

    // Configuration-directory search results, valid for the directory list they were made for.
    QStringList searchedDirectories;
    QHash<QString, QString> serviceFileByNamespace;  // name space -> path ("" not found)
    QHash<QString, QStringList> xmlFilesByDirectory; // ".../xml" -> sorted file paths
    QHash<QString, QString> namespaceByFile;         // path -> declared name space
};

// Marks a name as under way for the guard's lifetime, also when an exception passes.
class UnderWayGuard
{
public:
    UnderWayGuard(QHash<QString, int> &underWay, const QString &name)
        : m_underWay(underWay), m_name(name)
    {
        ++m_underWay[m_name];
    }
    ~UnderWayGuard()
    {
        auto it = m_underWay.find(m_name);
        if (it != m_underWay.end() && --it.value() <= 0)
            m_underWay.erase(it);
    }
    UnderWayGuard(const UnderWayGuard &) = delete;
    UnderWayGuard &operator=(const UnderWayGuard &) = delete;

private:
    QHash<QString, int> &m_underWay;
    QString m_name;
};

// Makes an empty list hold the children of parent named tag without growing while they are
// read: a record list of a large description would otherwise be copied a dozen times.
template <typename List>
void reserveForChildren(List &list, const XmlElement &parent, const QString &tag)
{
    if (!list.isEmpty() || parent.isNull())
        return;
    const qsizetype count = parent.childCount(tag);
    if (count > 0)
        list.reserve(count);
}

// Calls f for every child element of parent named tag, in document order.
template <typename F> void forEachChildElement(const XmlElement &parent, const QString &tag, F &&f)
{
    if (!parent.isNull())
        parent.forEachChild(tag, f);
}

} // namespace CodeGen
