// The document tree of a guarded read; not installed.
#pragma once

#include "reader/TextCache_p.h"

#include <QDomDocument>
#include <QString>
#include <QXmlStreamReader>

namespace CodeGen {

// Builds the document tree from the guard's tokens, node for node as QDomDocument::setContent
// builds it from the parser's (namespace processing off): the parser reads the text once, and
// every token has passed the limits before the tree takes it.
class DomTreeBuilder
{
public:
    // The size of the file is no use to this tree.
    DomTreeBuilder(QDomDocument *document, qint64 /*fileBytes*/) : m_document(*document)
    {
        m_document = QDomDocument(QString());
        m_parent = m_document;
    }

    // The element under way (after a start tag: that element).
    QDomElement current() const { return m_parent.toElement(); }

    // False, with *error set, where the tree would refuse what the parser accepted. The tree
    // keeps no positions: line and column are ignored.
    bool add(const QXmlStreamReader &reader, QXmlStreamReader::TokenType type, qint64 line,
             qint64 column, QString *error);

private:
    bool addDocumentType(const QXmlStreamReader &reader);

    QDomDocument &m_document;
    QDomNode m_parent; // the document, or the element under way
    bool m_hasDocumentType = false;
    // Past the prolog: a document type declaration is no longer taken.
    bool m_inBody = false;
    TextCache m_names{256, 512};
    TextCache m_values{64, 8192};
};

} // namespace CodeGen
