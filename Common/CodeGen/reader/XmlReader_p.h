// Internals shared by the reader's implementation files; not installed.
#pragma once

#include <CodeGen/XmlReader.h>

#include <QByteArray>
#include <QDomElement>
#include <QHash>
#include <QString>
#include <QStringList>

#include <QVector>

namespace CodeGen {

// The file one readServiceFile reads and where its elements start, for the locations of the
// records and diagnostics; the read owns it and hands it to what needs it. Elements are known
// by their node, so they must belong to the document read while the context lives.
class ReadContext
{
public:
    explicit ReadContext(const QString &file) : m_file(file) {}
    ReadContext(const ReadContext &) = delete;
    ReadContext &operator=(const ReadContext &) = delete;

    const QString &file() const { return m_file; }
    // Room for the elements of a file of that size, about one per 64 bytes.
    void reserve(qint64 fileBytes) { m_ordered.reserve(qsizetype(fileBytes / 64)); }
    void setPosition(const QDomNode &node, qint64 line, qint64 column);
    SourceLocation location(const QDomNode &node) const;
    // Where the attribute stands in the element's start tag; the element's location when the
    // tag does not show it (a default from the document type, or the file changed since).
    SourceLocation location(const QDomElement &element, const QString &attribute) const;

private:
    QString m_file;
    struct Position
    {
        quintptr node;
        quint32 line;
        quint32 column;
    };
    // The tree's nodes are allocated one after the other as the document is read, so their
    // addresses mostly rise in document order: those that do are kept in that order and found
    // by search, near the last one found first (the sections read their elements in document
    // order), the few others by hash.
    QVector<Position> m_ordered;
    QHash<quintptr, Position> m_unordered;
    mutable qsizetype m_lastFound = 0;
    // The file's text, loaded for the first attribute located: diagnostics are rare, and the
    // document keeps no positions of attributes.
    mutable bool m_textLoaded = false;
    mutable QString m_text;
    mutable QVector<qsizetype> m_lineStarts;
};

// What an element belongs to, for messages that do not name it: the named element and its
// named ancestors below the root, innermost first ("column id in table unit").
QString subjectOf(const QDomElement &element);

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

// Calls f for every child element of parent named tag, in document order.
template <typename F> void forEachChildElement(const QDomElement &parent, const QString &tag, F &&f)
{
    for (QDomElement e = parent.firstChildElement(tag); !e.isNull(); e = e.nextSiblingElement(tag))
        f(e);
}

} // namespace CodeGen
