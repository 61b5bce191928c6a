/*
 * Reads topic types with their columns, and function topics, into the reader's containers and
 * follows references to types of other services. parseTopicTypes has to run before
 * parseFunctionTopics, which checks unqualified type names against m_idlStructsToGenerate.
 * Qualified names of base types, requests and replies go through loadExternalReference, which
 * loads a name of the form service::Type and has longer ones reported. Names rejected by the
 * checks here are logged rather than thrown, so the record is still stored with the name as
 * written.
 */
#include <CodeGen/XmlReader.h>

#include "diagnostics/Report_p.h"
#include "diagnostics/Suggestion_p.h"
#include "reader/DescriptionFormat_p.h"
#include "reader/XmlReader_p.h"

#include <WexLogger/IWexLogger.h>

#include <utility>

namespace CodeGen {

namespace DF = DescriptionFormat;

namespace {

// Whether "::" occurs more than once, overlaps counted (text.count("::") > 1), without the count.
bool hasScopesAfterService(const QString &text)
{
    // The second search starts one character after the first hit, not two. "a::b" gives false and
    // "a::b::c" gives true; "a:::b" also gives true, because the hits at 1 and 2 overlap.
    const qsizetype first = text.indexOf(QLatin1String("::"));
    return first >= 0 && text.indexOf(QLatin1String("::"), first + 1) >= 0;
}

} // namespace

// "service::Type" names a type of another service and is loaded at once; a local name is left
// alone, and so is a text with more than one "::", which no service can be found for.
void XmlReader::loadExternalReference(const QString &typeName, const QString &referredFrom,
                                      const SourceLocation &location)
{
    // "Orders::Item" gives two parts and is loaded, "Item" gives one and nothing happens,
    // "A::B::C" gives three and is reported. An empty text also gives one part, so callers need
    // not test for an unset attribute.
    const QStringList parts = typeName.split(QLatin1String("::"));
    if (parts.size() == 2)
        loadExternalTopicType(parts.at(0), parts.at(1));
    else if (parts.size() > 2)
        reportUnresolvableReference(typeName, referredFrom, location);
}

// A name is split at every "::" into service and type, so a service whose name space holds
// "::" itself can never be reached; said once, where the reference is read.
void XmlReader::reportUnresolvableReference(const QString &typeName, const QString &referredFrom,
                                            const SourceLocation &location) const
{
    // Logs an error without throwing, so the read goes on. referredFrom tells the user which
    // record holds the name, as the location alone may only point at the element.
    CODEGEN_REPORT(m_logger, Error).at(location)
        << QStringLiteral("Type '%1' (%2) can not be resolved: it holds \"::\" more than once, "
                          "but a reference to another service's type is <service>::<type>, so a "
                          "service whose name space contains \"::\" can not be referred to")
               .arg(typeName, referredFrom);
}

// A topic type enters the map only after all its columns are read, so an exception on the way
// leaves no half-filled type behind. The map's keys are the names that parseFunctionTopics accepts
// as local types.
void XmlReader::parseTopicTypes(const XmlElement &rootElement)
{
    static const DF::ElementFormat &format = DF::elementAt("service/topicTypes/topicType");
    static const DF::AttributeFormat &name = format.attributeAt("name"),
                                     &baseValueType = format.attributeAt("baseValueType"),
                                     &extensibility = format.attributeAt("extensibility"),
                                     &comment = format.attributeAt("comment"),
                                     &isDataObject = format.attributeAt("isDataObject"),
                                     &autogenDTS = format.attributeAt("autogenDTS"),
                                     &autogenDTC = format.attributeAt("autogenDTC"),
                                     &recordTopic = format.attributeAt("recordTopic"),
                                     &routeToClient = format.attributeAt("routeToClient"),
                                     &routeToServer = format.attributeAt("routeToServer"),
                                     &routeInReplay = format.attributeAt("routeInReplay"),
                                     &autosubscribe = format.attributeAt("autosubscribe");
    // Used here only to find the column elements and to locate idlType in a report;
    // parseIdlStructColumn reads the attributes through its own references.
    static const DF::ElementFormat &member = DF::elementAt("service/topicTypes/topicType/column");
    static const DF::AttributeFormat &idlType = member.attributeAt("idlType");
    if (rootElement.isNull())
        return;

    forEachChildElement(rootElement, format.name, [this](const XmlElement &e) {
        TopicTypeInformation tt;
        tt.location = locationOf(e);
        // Read before the base type, because the name goes into the text describing where that
        // reference stands.
        tt.name = getAttribute(e, name);
        tt.baseValueType = getAttribute(e, baseValueType);
        // The attribute's own position only where it is reported: finding it reads the file.
        loadExternalReference(
            tt.baseValueType, QStringLiteral("baseValueType of topic type '%1'").arg(tt.name),
            hasScopesAfterService(tt.baseValueType) ? locationOf(e, baseValueType.name)
                                                    : tt.location);
        getAttribute(e, extensibility); // accepted, not evaluated
        tt.comment = getAttribute(e, comment);
        tt.isDataObject = getAttributeBool(e, isDataObject);
        tt.dtsAutogen = getAttributeBool(e, autogenDTS);
        tt.dtcAutogen = getAttributeBool(e, autogenDTC);
        tt.recordTopic = getAttributeBool(e, recordTopic);
        tt.routeToClient = getAttributeBool(e, routeToClient);
        tt.routeToServer = getAttributeBool(e, routeToServer);
        // Unlike the record's own default: a type read from a file is not replayed unless asked.
        tt.routeInReplay = getAttributeBool(e, routeInReplay);
        tt.autosubscribe = getAttributeBool(e, autosubscribe);
        reserveForChildren(tt.columns, e, member.name);
        forEachChildElement(e, member.name, [this, &tt](const XmlElement &c) {
            // The column is appended first and then examined in place. ci refers into tt.columns,
            // so it must not be used after another append.
            tt.columns.append(parseIdlStructColumn(c));
            const IdlColumnInformation &ci = tt.columns.constLast();
            // Columns are only checked, not loaded: a type such as "Orders::Item" passes here
            // without loadExternalReference being called, unlike the base type above.
            if (hasScopesAfterService(ci.type)) {
                reportUnresolvableReference(
                    ci.type, QStringLiteral("member '%1' of topic type '%2'").arg(ci.name, tt.name),
                    locationOf(c, idlType.name));
            }
        });
        m_idlStructsToGenerate.insert(tt.name, tt);
    });

    WEX_LOG(m_logger, Info) << "Read " << m_idlStructsToGenerate.size() << " idl struct(s)";
}

// Fills a record from one column element and changes nothing in the reader. The type text is not
// examined here; parseTopicTypes does that, as it knows the topic type's name for the message.
IdlColumnInformation XmlReader::parseIdlStructColumn(const XmlElement &column) const
{
    static const DF::ElementFormat &format = DF::elementAt("service/topicTypes/topicType/column");
    static const DF::AttributeFormat &name = format.attributeAt("name"),
                                     &idlType = format.attributeAt("idlType"),
                                     &comment = format.attributeAt("comment"),
                                     &isKey = format.attributeAt("isKey"),
                                     &isOptional = format.attributeAt("isOptional"),
                                     &isTranslatable = format.attributeAt("isTranslatable");
    IdlColumnInformation ci;
    ci.location = locationOf(column);
    ci.name = getAttribute(column, name);
    ci.type = getAttribute(column, idlType);
    ci.comment = getAttribute(column, comment);
    ci.isKey = getAttributeBool(column, isKey);
    ci.isOptional = getAttributeBool(column, isOptional);
    ci.isTranslatable = getAttributeBool(column, isTranslatable);
    return ci;
}

// Works in two passes: the first stores all function topics, the second checks their types and
// loads the external ones. A type that is not found gives a warning, and the function topic stays
// in the list.
void XmlReader::parseFunctionTopics(const XmlElement &rootElement)
{
    static const DF::ElementFormat &format = DF::elementAt("service/functionTopics/functionTopic");
    static const DF::AttributeFormat &name = format.attributeAt("name"),
                                     &requestTopicType = format.attributeAt("requestTopicType"),
                                     &replyTopicType = format.attributeAt("replyTopicType"),
                                     &requestTopicName = format.attributeAt("requestTopicName"),
                                     &replyTopicName = format.attributeAt("replyTopicName"),
                                     &routeInReplay = format.attributeAt("routeInReplay");
    if (rootElement.isNull())
        return;

    reserveForChildren(m_functionTopics, rootElement, format.name);
    forEachChildElement(rootElement, format.name, [this](const XmlElement &e) {
        FunctionTopic ft;
        ft.location = locationOf(e);
        ft.name = getAttribute(e, name);
        ft.requestTopicType = getAttribute(e, requestTopicType);
        ft.replyTopicType = getAttribute(e, replyTopicType);
        ft.requestTopicName = getAttribute(e, requestTopicName);
        ft.replyTopicName = getAttribute(e, replyTopicName);
        ft.routeInReplay = getAttributeBool(e, routeInReplay);
        m_functionTopics.append(ft);
    });

    // The topic types are read before: a name of this service that is none of them gives a
    // function topic without its type.
    const auto checkOwnType = [this](const FunctionTopic &ft, const QString &type,
                                     const DF::AttributeFormat &attribute) {
        // Three cases need no warning: no type given, a name with "::", which is left to
        // loadExternalReference, and a name among the topic types read. If only "Ping" was read,
        // "Ping" passes and "Pong" is warned about.
        if (type.isEmpty() || type.contains(QLatin1String("::")) ||
            m_idlStructsToGenerate.contains(type))
            return;
        // The list of keys is built only for a name that failed the lookup, so a correct
        // description does not pay for it.
        const QString closest = closestName(type, m_idlStructsToGenerate.keys());
        // The message names the attribute because the request and reply types are checked
        // separately and both warnings would carry the same location.
        CODEGEN_REPORT(m_logger, Warning)
                .at(ft.location)
                .about(QStringLiteral("functionTopic ") + ft.name)
            << QStringLiteral("Topic type '%1' of %2 is not found%3")
                   .arg(type, attribute.name,
                        closest.isEmpty() ? QString()
                                          : QStringLiteral("; did you mean '%1'?").arg(closest));
    };
    // std::as_const keeps the range loop from detaching, and so copying, a shared Qt list. ft
    // refers into that list, so nothing called from the loop may add function topics to this
    // reader.
    for (const FunctionTopic &ft : std::as_const(m_functionTopics)) {
        checkOwnType(ft, ft.requestTopicType, requestTopicType);
        checkOwnType(ft, ft.replyTopicType, replyTopicType);
        // Each type text concerns only one of the two helpers: a local name has a single part and
        // is ignored here, while a name with "::" was passed over by checkOwnType. An error about
        // too many parts is placed at the function topic, not at the attribute.
        loadExternalReference(
            ft.requestTopicType,
            QStringLiteral("requestTopicType of function topic '%1'").arg(ft.name), ft.location);
        loadExternalReference(ft.replyTopicType,
                              QStringLiteral("replyTopicType of function topic '%1'").arg(ft.name),
                              ft.location);
    }
}

} // namespace CodeGen
