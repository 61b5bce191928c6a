// Internals shared by the reader's implementation files; not installed.
#pragma once

#include <CodeGen/XmlReader.h>

#include <QByteArray>
#include <QDomElement>
#include <QHash>
#include <QString>
#include <QStringList>

#include <exception>

namespace CodeGen {

// Raised by the attribute helpers and element readers; readServiceFile turns it into the
// section's error text. Only root-attribute failures reach the caller of readServiceFile.
class XmlReaderException : public std::exception
{
public:
    explicit XmlReaderException(const QString &msg) : m_msg(msg.toUtf8()) {}
    ~XmlReaderException() override;
    const char *what() const noexcept override { return m_msg.constData(); }

private:
    const QByteArray m_msg;
};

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
    QHash<QString, QString> serviceFileByNamespace;        // name space -> path ("" not found)
    QHash<QString, QStringList> xmlFilesByDirectory;       // ".../xml" -> sorted file paths
    QHash<QString, QString> namespaceByFile;               // path -> declared name space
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
template <typename F>
void forEachChildElement(const QDomElement &parent, const QString &tag, F &&f)
{
    for (QDomElement e = parent.firstChildElement(tag); !e.isNull();
         e = e.nextSiblingElement(tag))
        f(e);
}

} // namespace CodeGen
