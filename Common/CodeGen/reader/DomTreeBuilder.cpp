#include "reader/DomTreeBuilder_p.h"
#include "reader/XmlGuard_p.h"

#include <QCoreApplication>

namespace CodeGen {

bool DomTreeBuilder::add(const QXmlStreamReader &reader, QXmlStreamReader::TokenType type, qint64,
                         qint64, QString *error)
{
    // The prolog ends at the first token it cannot hold: an element, or text (the parser
    // reports the blanks of a prolog as no token).
    if (type != QXmlStreamReader::StartDocument && type != QXmlStreamReader::DTD &&
        type != QXmlStreamReader::Comment && type != QXmlStreamReader::ProcessingInstruction)
        m_inBody = true;
    switch (type) {
    case QXmlStreamReader::StartElement: {
        QDomElement element = m_document.createElement(m_names.text(reader.qualifiedName()));
        const QXmlStreamAttributes attributes = reader.attributes();
        for (const QXmlStreamAttribute &attribute : attributes)
            element.setAttribute(m_names.text(attribute.qualifiedName()),
                                 m_values.text(attribute.value()));
        m_parent.appendChild(element);
        m_parent = element;
        break;
    }
    case QXmlStreamReader::EndElement:
        if (m_parent == m_document) {
            *error = QCoreApplication::translate("QDomParser", "Unexpected end element '%1'")
                         .arg(reader.name());
            return false;
        }
        m_parent = m_parent.parentNode();
        break;
    case QXmlStreamReader::Characters:
        // The tree drops text of blanks only; a CDATA section stays.
        if (reader.isWhitespace() || (!reader.isCDATA() && reader.text().trimmed().isEmpty()))
            break;
        if (m_parent == m_document) {
            *error = QCoreApplication::translate("QDomParser",
                                                 "Error occurred while processing the element "
                                                 "content");
            return false;
        }
        if (reader.isCDATA())
            m_parent.appendChild(m_document.createCDATASection(reader.text().toString()));
        else
            m_parent.appendChild(m_document.createTextNode(reader.text().toString()));
        break;
    case QXmlStreamReader::Comment:
        m_parent.appendChild(m_document.createComment(reader.text().toString()));
        break;
    case QXmlStreamReader::ProcessingInstruction:
        m_parent.appendChild(
            m_document.createProcessingInstruction(reader.processingInstructionTarget().toString(),
                                                   reader.processingInstructionData().toString()));
        break;
    case QXmlStreamReader::StartDocument: {
        if (reader.documentVersion().isEmpty())
            break;
        QString value = QStringLiteral("version='%1'").arg(reader.documentVersion());
        if (!reader.documentEncoding().isEmpty())
            value += QStringLiteral(" encoding='%1'").arg(reader.documentEncoding());
        if (reader.isStandaloneDocument())
            value += QStringLiteral(" standalone='yes'");
        m_document.appendChild(
            m_document.createProcessingInstruction(QStringLiteral("xml"), value));
        break;
    }
    case QXmlStreamReader::DTD:
        // The parser takes a declaration anywhere; the tree only in the prolog, since it has
        // one document type and takes it in place of the document under way.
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
        return addDocumentType(reader);
    case QXmlStreamReader::EntityReference: // the guard fails on it
    case QXmlStreamReader::NoToken:
    case QXmlStreamReader::Invalid:
    case QXmlStreamReader::EndDocument:
        break;
    }
    return true;
}

// The document type (name, identifiers, notations, internal subset) has no public constructor
// of its own: the tree takes it from a parse of the declaration alone, which the guard has
// measured, and keeps the nodes read so far.
bool DomTreeBuilder::addDocumentType(const QXmlStreamReader &reader)
{
    QXmlStreamReader declaration(reader.text().toString() + QLatin1String("<x/>"));
    declaration.setNamespaceProcessing(false);
    declaration.setEntityExpansionLimit(XmlGuard::MaxExpansionPerReference);
    QDomDocument typed;
    if (!typed.setContent(&declaration, false)) {
        typed = QDomImplementation().createDocument(
            QString(), QString(),
            QDomImplementation().createDocumentType(reader.dtdName().toString(),
                                                    reader.dtdPublicId().toString(),
                                                    reader.dtdSystemId().toString()));
    }
    while (!typed.firstChild().isNull())
        typed.removeChild(typed.firstChild());
    for (QDomNode node = m_document.firstChild(); !node.isNull(); node = node.nextSibling())
        typed.appendChild(typed.importNode(node, true));
    m_document = typed;
    m_parent = m_document;
    return true;
}

} // namespace CodeGen
