/*
 * Turns the topic type and function topic elements of a service description into records held by
 * the reader. Types are stored in a map by name, function topics in a list in document order. A
 * type name qualified with another service also triggers a look-up of that service while the
 * section is still being read. A reader exception passes straight through these methods, so the
 * records stored before it remain in the members.
 */
#include <CodeGen/XmlReader.h>

#include "XmlReader_p.h"

#include <WexLogger/IWexLogger.h>

#include <utility>

namespace CodeGen {

// "service::Type" names a type of another service and is loaded at once; a local name, or a
// text with more than one "::", is left alone.
void XmlReader::loadExternalReference(const QString &typeName)
{
    // "nav::Route" splits into two parts and is loaded. "Route" and an empty text give one part,
    // "a::b::C" gives three, and both are skipped.
    const QStringList parts = typeName.split(QLatin1String("::"));
    if (parts.size() == 2)
        loadExternalTopicType(parts.at(0), parts.at(1));
}

void XmlReader::parseTopicTypes(const QDomElement &rootElement)
{
    // With a null element the method returns before the log line, so no count is written.
    if (rootElement.isNull())
        return;

    forEachChildElement(rootElement, QStringLiteral("topicType"), [this](const QDomElement &e) {
        TopicTypeInformation tt;
        tt.location = locationOf(e);
        tt.name = getAttribute(e, QStringLiteral("name"), false);
        tt.baseValueType = getAttribute(e, QStringLiteral("baseValueType"), true);
        loadExternalReference(tt.baseValueType);
        // The result is dropped, so the record's extensibility stays 0 whatever the element says.
        getAttribute(e, QStringLiteral("extensibility"), true); // accepted, not evaluated
        tt.comment = getAttribute(e, QStringLiteral("comment"), true);
        tt.isDataObject = getAttributeBool(e, QStringLiteral("isDataObject"), true, false);
        tt.dtsAutogen = getAttributeBool(e, QStringLiteral("autogenDTS"), true, true);
        tt.dtcAutogen = getAttributeBool(e, QStringLiteral("autogenDTC"), true, true);
        tt.recordTopic = getAttributeBool(e, QStringLiteral("recordTopic"), true, false);
        tt.routeToClient = getAttributeBool(e, QStringLiteral("routeToClient"), true, true);
        tt.routeToServer = getAttributeBool(e, QStringLiteral("routeToServer"), true, false);
        // Unlike the record's own default: a type read from a file is not replayed unless asked.
        tt.routeInReplay = getAttributeBool(e, QStringLiteral("routeInReplay"), true, false);
        tt.autosubscribe = getAttributeBool(e, QStringLiteral("autosubscribe"), true, true);
        // Capturing tt by reference is fine because forEachChildElement runs the lambda before it
        // returns. Columns keep their document order.
        forEachChildElement(e, QStringLiteral("column"), [this, &tt](const QDomElement &c) {
            tt.columns.append(parseIdlStructColumn(c));
        });
        // A second type with the same name replaces the first. The map sorts by name, so
        // getIdlStructToGenerate returns name order, not document order.
        m_idlStructsToGenerate.insert(tt.name, tt);
    });

    WEX_LOG(m_logger, Info) << "Read " << m_idlStructsToGenerate.size() << " idl struct(s)";
}

IdlColumnInformation XmlReader::parseIdlStructColumn(const QDomElement &column) const
{
    IdlColumnInformation ci;
    ci.location = locationOf(column);
    ci.name = getAttribute(column, QStringLiteral("name"), false);
    ci.type = getAttribute(column, QStringLiteral("idlType"), false);
    ci.comment = getAttribute(column, QStringLiteral("comment"), true);
    ci.isKey = getAttributeBool(column, QStringLiteral("isKey"), true, false);
    ci.isOptional = getAttributeBool(column, QStringLiteral("isOptional"), true, false);
    ci.isTranslatable = getAttributeBool(column, QStringLiteral("isTranslatable"), true, false);
    return ci;
}

void XmlReader::parseFunctionTopics(const QDomElement &rootElement)
{
    if (rootElement.isNull())
        return;

    forEachChildElement(rootElement, QStringLiteral("functionTopic"), [this](const QDomElement &e) {
        FunctionTopic ft;
        ft.location = locationOf(e);
        ft.name = getAttribute(e, QStringLiteral("name"), false);
        ft.requestTopicType = getAttribute(e, QStringLiteral("requestTopicType"), false);
        ft.replyTopicType = getAttribute(e, QStringLiteral("replyTopicType"), false);
        ft.requestTopicName = getAttribute(e, QStringLiteral("requestTopicName"), false);
        ft.replyTopicName = getAttribute(e, QStringLiteral("replyTopicName"), false);
        ft.routeInReplay = getAttributeBool(e, QStringLiteral("routeInReplay"), true, false);
        m_functionTopics.append(ft);
    });

    // Loading starts only after every element has been parsed, so an exception in the loop above
    // means no reference is loaded. as_const keeps the iteration from detaching the shared list.
    for (const FunctionTopic &ft : std::as_const(m_functionTopics)) {
        loadExternalReference(ft.requestTopicType);
        loadExternalReference(ft.replyTopicType);
    }
}

} // namespace CodeGen
