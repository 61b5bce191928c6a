// What the tests and the fuzz target compare of a description's trees: the element tree against
// the document tree of a plain parse, and the element tree's positions against the file's text.
#pragma once

#include <CodeGen/reader/CompactTree_p.h>
#include <CodeGen/reader/SourceText_p.h>
#include <CodeGen/reader/XmlGuard_p.h>

#include <QDomDocument>
#include <QString>
#include <QStringList>
#include <QVector>

namespace CodeGen {
namespace TreeText {

// The elements and attributes of a tree as text, attributes sorted by name: all of a document
// that the element tree keeps.
inline void appendElements(const QDomElement &element, int depth, QString *out)
{
    QStringList attributes;
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.count(); ++i)
        attributes.append(map.item(i).nodeName() + u'=' + map.item(i).nodeValue());
    attributes.sort();
    *out += QString(depth, u' ') + element.tagName() + u' ' + attributes.join(u'\x01') + u'\n';
    for (QDomElement c = element.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        appendElements(c, depth + 1, out);
}

inline QString elementsOf(const QDomDocument &document)
{
    QString text;
    if (!document.documentElement().isNull())
        appendElements(document.documentElement(), 0, &text);
    return text;
}

inline QString elementsOf(const CompactTree &tree)
{
    QString text;
    QVector<int> depths(tree.elementCount());
    for (qint32 i = 0; i < tree.elementCount(); ++i) {
        const XmlElement e(&tree, i);
        const XmlElement parent = e.parentElement();
        depths[i] = parent.isNull() ? 0 : depths.at(parent.index()) + 1;
        QStringList attributes;
        for (qint32 a = 0; a < e.attributeCount(); ++a)
            attributes.append(e.attributeName(a) + u'=' + e.attributeValue(a).toString());
        attributes.sort();
        text += QString(depths.at(i), u' ') + e.tagName() + u' ' + attributes.join(u'\x01') + u'\n';
    }
    return text;
}

// Where the tree's positions disagree with the file's text, or empty text: each element's
// offset is the '<' at its line and column, and the text decoded again from a source point is
// the text from there on.
inline QString sourceMapFault(const QByteArray &data, const CompactTree &tree)
{
    if (!tree.sourceEncoding())
        return QString();
    const QString text = XmlGuard::decodedText(data);
    for (const CompactTree::SourcePoint &point : tree.sourcePoints()) {
        const QString again =
            decodeAt(QByteArrayView(data.mid(point.byte, 64)), point.byte, *tree.sourceEncoding());
        if (point.character > text.size() ||
            again != QStringView(text).mid(point.character, again.size()))
            return QStringLiteral("text from byte %1 is not the text from character %2")
                .arg(point.byte)
                .arg(point.character);
    }
    qint64 line = 1;
    qint64 lineStart = 0;
    qint64 scanned = 0;
    for (qint32 i = 0; i < tree.elementCount(); ++i) {
        const XmlElement e(&tree, i);
        if (e.offset() < scanned || e.offset() >= text.size() || text.at(e.offset()) != u'<')
            return QStringLiteral("element %1 is at no '<' (offset %2)").arg(i).arg(e.offset());
        for (; scanned < e.offset(); ++scanned) {
            if (text.at(scanned) == u'\n') {
                ++line;
                lineStart = scanned + 1;
            }
        }
        if (e.line() != line || e.column() != e.offset() - lineStart + 1)
            return QStringLiteral("element %1 at %2:%3, its '<' at %4:%5")
                .arg(i)
                .arg(e.line())
                .arg(e.column())
                .arg(line)
                .arg(e.offset() - lineStart + 1);
    }
    return QString();
}

} // namespace TreeText
} // namespace CodeGen
