#include <CodeGen/XmlReader.h>

#include "diagnostics/Report_p.h"
#include "reader/XmlReader_p.h"
#include "diagnostics/Suggestion_p.h"

#include <WexLogger/IWexLogger.h>

#include <utility>

namespace CodeGen {

// "service::Type" names a type of another service and is loaded at once; a local name is left
// alone, and so is a text with more than one "::", which no service can be found for.
void XmlReader::loadExternalReference(const QString &typeName, const QString &referredFrom,
                                      const SourceLocation &location)
{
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
    CODEGEN_REPORT(m_logger, Error).at(location)
        << QStringLiteral("Type '%1' (%2) can not be resolved: it holds \"::\" more than once, "
                          "but a reference to another service's type is <service>::<type>, so a "
                          "service whose name space contains \"::\" can not be referred to")
               .arg(typeName, referredFrom);
}

void XmlReader::parseTopicTypes(const QDomElement &rootElement)
{
    if (rootElement.isNull())
        return;

    forEachChildElement(rootElement, QStringLiteral("topicType"), [this](const QDomElement &e) {
        TopicTypeInformation tt;
        tt.location = locationOf(e);
        tt.name = getAttribute(e, QStringLiteral("name"), false);
        tt.baseValueType = getAttribute(e, QStringLiteral("baseValueType"), true);
        // The attribute's own position only where it is reported: finding it reads the file.
        loadExternalReference(tt.baseValueType,
                              QStringLiteral("baseValueType of topic type '%1'").arg(tt.name),
                              tt.baseValueType.count(QLatin1String("::")) > 1
                                  ? locationOf(e, QStringLiteral("baseValueType"))
                                  : tt.location);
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
        forEachChildElement(e, QStringLiteral("column"), [this, &tt](const QDomElement &c) {
            tt.columns.append(parseIdlStructColumn(c));
            const IdlColumnInformation &ci = tt.columns.constLast();
            if (ci.type.count(QLatin1String("::")) > 1) {
                reportUnresolvableReference(
                    ci.type, QStringLiteral("member '%1' of topic type '%2'").arg(ci.name, tt.name),
                    locationOf(c, QStringLiteral("idlType")));
            }
        });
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

    // The topic types are read before: a name of this service that is none of them gives a
    // function topic without its type.
    const auto checkOwnType = [this](const FunctionTopic &ft, const QString &type,
                                     const char *attribute) {
        if (type.isEmpty() || type.contains(QLatin1String("::")) ||
            m_idlStructsToGenerate.contains(type))
            return;
        const QString closest = closestName(type, m_idlStructsToGenerate.keys());
        CODEGEN_REPORT(m_logger, Warning)
                .at(ft.location)
                .about(QStringLiteral("functionTopic ") + ft.name)
            << QStringLiteral("Topic type '%1' of %2 is not found%3")
                   .arg(type, QLatin1String(attribute),
                        closest.isEmpty() ? QString()
                                          : QStringLiteral("; did you mean '%1'?").arg(closest));
    };
    for (const FunctionTopic &ft : std::as_const(m_functionTopics)) {
        checkOwnType(ft, ft.requestTopicType, "requestTopicType");
        checkOwnType(ft, ft.replyTopicType, "replyTopicType");
        loadExternalReference(
            ft.requestTopicType,
            QStringLiteral("requestTopicType of function topic '%1'").arg(ft.name), ft.location);
        loadExternalReference(ft.replyTopicType,
                              QStringLiteral("replyTopicType of function topic '%1'").arg(ft.name),
                              ft.location);
    }
}

} // namespace CodeGen
