/*
 * Turns the enumeration, custom DTC function and database notification elements of a service
 * description into records. The element and attribute names come from rows of the description
 * format, which are looked up once and kept in statics. Both kinds of function go through
 * parseCustomFunction: parseCustomDtcFunctions stores the results in the reader, while
 * parseDbNotification adds the trigger events to one result and returns it to its caller. A
 * doubled parameter position or a bad notification ends in an XmlReaderException with a location
 * and a subject. A null section element leaves the reader's lists unchanged.
 */
#include <CodeGen/XmlReader.h>

#include "diagnostics/Suggestion_p.h"
#include "reader/DescriptionFormat_p.h"
#include "reader/XmlReader_p.h"

#include <WexLogger/IWexLogger.h>

#include <QMap>
#include <utility>

namespace CodeGen {

namespace DF = DescriptionFormat;

namespace {

// The spelling of word must be the one the value set's canonical() returns, because
// parseDbNotification compares the two with letter case: a row "beforeinsert" would not equal a
// canonical "BeforeInsert".
struct NotificationTypeWord
{
    const char *word;
    DbNotifcationInformation::NotificationType type;
};

// The trigger event of each word of the value set notificationTypes.
// clang-format off
const NotificationTypeWord notificationTypeWords[] = {
    {"BeforeInsert", DbNotifcationInformation::BeforeInsert},
    {"AfterInsert",  DbNotifcationInformation::AfterInsert},
    {"BeforeUpdate", DbNotifcationInformation::BeforeUpdate},
    {"AfterUpdate",  DbNotifcationInformation::AfterUpdate},
    {"BeforeDelete", DbNotifcationInformation::BeforeDelete},
    {"AfterDelete",  DbNotifcationInformation::AfterDelete},
};
// clang-format on

// The rows of one kind of custom function and of its parameters, found once.
struct FunctionFormat
{
    // Members are initialised in the order they are declared, not the order written here. So
    // element must stay declared before the attributes taken from it, and parameter before pos and
    // the other parameter attributes; otherwise a reference would be used before it is bound.
    explicit FunctionFormat(const char *path)
        : element(DF::elementAt(path)), name(element.attributeAt("name")),
          returns(element.attributeAt("returns")), isConst(element.attributeAt("isConst")),
          parameter(element.childAt("parameter")), pos(parameter.attributeAt("pos")),
          parameterName(parameter.attributeAt("name")),
          parameterType(parameter.attributeAt("type")),
          parameterDefault(parameter.attributeAt("default"))
    {
    }

    // These are references to the format's own rows, not copies, so the rows must outlive the
    // object. The instances in functionFormat are statics and last until the program ends.
    const DF::ElementFormat &element;
    const DF::AttributeFormat &name;
    const DF::AttributeFormat &returns;
    const DF::AttributeFormat &isConst;
    const DF::ElementFormat &parameter;
    const DF::AttributeFormat &pos;
    const DF::AttributeFormat &parameterName;
    const DF::AttributeFormat &parameterType;
    const DF::AttributeFormat &parameterDefault;
};

// The first call looks up all three sets of rows, whichever type is asked for; later calls only
// pick one.
const FunctionFormat &functionFormat(CustomServiceFunctionInformation::Type type)
{
    static const FunctionFormat db("service/dbServiceStructs/serviceStruct/function");
    static const FunctionFormat notification("service/dbServiceStructs/serviceStruct/notification");
    static const FunctionFormat dtc("service/customDtcFunctions/customDtcFunction/function");
    switch (type) {
    case CustomServiceFunctionInformation::Db:
        return db;
    case CustomServiceFunctionInformation::DbNotify:
        return notification;
    case CustomServiceFunctionInformation::Dtc:
        return dtc;
    }
    // Reached only by a value that matches no case above, which is then read with the Db rows. A
    // new type therefore needs its own static and its own case.
    return db;
}

} // namespace

// Keeps enumerations in document order and indexes them by name and by table. When a name or table
// occurs twice, both records stay in the list but the index keeps the first: with "State" at 0 and
// again at 3, the name leads to 0.
void XmlReader::parseEnumerations(const XmlElement &rootElement)
{
    // Being static, these references need no capture, so the lambdas below use them while
    // capturing only this and info.
    static const DF::ElementFormat &format = DF::elementAt("service/enumerations/enumeration");
    static const DF::AttributeFormat &name = format.attributeAt("name"),
                                     &table = format.attributeAt("table");
    static const DF::ElementFormat &valueFormat =
        DF::elementAt("service/enumerations/enumeration/attribute");
    static const DF::AttributeFormat &key = valueFormat.attributeAt("key"),
                                     &value = valueFormat.attributeAt("value");
    if (rootElement.isNull())
        return;

    reserveForChildren(m_enumerations, rootElement, format.name);
    forEachChildElement(rootElement, format.name, [this](const XmlElement &e) {
        EnumInformation info;
        info.location = locationOf(e);
        info.serviceName = m_svcNamespace;
        info.enumName = getAttribute(e, name);
        info.tableName = getAttribute(e, table);
        reserveForChildren(info.values, e, valueFormat.name);
        forEachChildElement(e, valueFormat.name, [this, &info](const XmlElement &a) {
            EnumKeyValuePair pair;
            pair.key = getAttribute(a, key);
            pair.value = getAttributeInt(a, value);
            info.values.append(pair);
        });
        // The size before the append is the index this record is about to get, for example 2 for
        // the third one. Both index entries must therefore be made before the append below.
        if (!m_enumerationIndex.contains(info.enumName))
            m_enumerationIndex.insert(info.enumName, int(m_enumerations.size()));
        // Enumerations without a table are left out, as they would otherwise all compete for the
        // empty key.
        if (!info.tableName.isEmpty() && !m_enumerationTableIndex.contains(info.tableName))
            m_enumerationTableIndex.insert(info.tableName, int(m_enumerations.size()));
        m_enumerations.append(info);
    });

    WEX_LOG(m_logger, Info) << "Read " << m_enumerations.size() << " enumeration(s)";
}

// Functions of all groups end up in one flat list. The group element only leads to its functions;
// none of its own attributes is read here.
void XmlReader::parseCustomDtcFunctions(const XmlElement &rootElement)
{
    static const DF::ElementFormat &group =
        DF::elementAt("service/customDtcFunctions/customDtcFunction");
    // Taken from the same rows that parseCustomFunction uses for Dtc, so the elements visited and
    // the attributes read from them stay in step.
    static const DF::ElementFormat &function =
        functionFormat(CustomServiceFunctionInformation::Dtc).element;
    if (rootElement.isNull())
        return;

    forEachChildElement(rootElement, group.name, [this](const XmlElement &c) {
        forEachChildElement(c, function.name, [this](const XmlElement &f) {
            m_customFunctions.append(parseCustomFunction(f, CustomServiceFunctionInformation::Dtc));
        });
    });

    WEX_LOG(m_logger, Info) << "Read " << m_customFunctions.size() << " customDtcFunction(s)";
}

// Parameters may stand in any order in the file, since pos alone decides. This method does not ask
// for positions without gaps: 7 and 3 give two parameters, the one at 3 first.
CustomServiceFunctionInformation
XmlReader::parseCustomFunction(const XmlElement &customFunc,
                               CustomServiceFunctionInformation::Type funcType) const
{
    const FunctionFormat &format = functionFormat(funcType);
    CustomServiceFunctionInformation info;
    info.location = locationOf(customFunc);
    info.methodName = getAttribute(customFunc, format.name);
    info.returnValue = getAttribute(customFunc, format.returns);
    info.isConst = getAttributeBool(customFunc, format.isConst);

    // pos -> (name with its default, type); ordered by position.
    QMap<int, std::pair<QString, QString>> parameters;
    forEachChildElement(customFunc, format.parameter.name, [&](const XmlElement &p) {
        const int pos = getAttributeInt(p, format.pos);
        // QMap::insert would replace the earlier parameter at the same position and the function
        // would lose it unnoticed, so the check has to come first.
        if (parameters.contains(pos)) {
            throw XmlReaderException(QStringLiteral("Doubled position entry for custom function ") +
                                         info.methodName,
                                     locationOf(p, format.pos.name), subjectOf(p));
        }
        QString name = getAttribute(p, format.parameterName);
        const QString type = getAttribute(p, format.parameterType);
        const QString defaultValue = getAttribute(p, format.parameterDefault);
        // The default becomes part of the name, so paramNames holds "count = 0" rather than
        // "count". Both texts go in through one arg call, so a "%1" inside the default is not
        // replaced.
        if (!defaultValue.isEmpty())
            name = QStringLiteral("%1 = %2").arg(name, defaultValue);
        parameters.insert(pos, std::make_pair(name, type));
    });
    info.type = funcType;

    QStringList pieces;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        const QString &name = it.value().first;
        const QString &type = it.value().second;
        info.paramNames.append(name);
        info.paramTypes.append(type);
        // No blank follows a type ending in '&': "const QString &" and "id" give "const QString
        // &id", while "int" and "count = 0" give "int count = 0". A function without parameters
        // gets an empty signature.
        pieces.append(type.endsWith(QLatin1Char('&')) ? type + name
                                                      : QStringLiteral("%1 %2").arg(type, name));
    }
    info.signature = pieces.join(QLatin1String(", "));
    return info;
}

// Reads the common function part first, so a doubled parameter position is reported before any
// notification type is looked at. The events keep the order in which the words are written.
DbNotifcationInformation XmlReader::parseDbNotification(const XmlElement &customFunc) const
{
    static const DF::AttributeFormat &types =
        functionFormat(CustomServiceFunctionInformation::DbNotify)
            .element.attributeAt("notificationTypes");
    DbNotifcationInformation info(
        parseCustomFunction(customFunc, CustomServiceFunctionInformation::DbNotify));
    // Words are matched in any letter case, and named in lower case.
    const QStringList words = getAttribute(customFunc, types).toLower().split(QLatin1Char(','));
    for (const QString &word : words) {
        // An empty result counts as unknown. The attribute must have a value set in the format,
        // because types.values is used without a null check.
        const QString known = types.values->canonical(word);
        const NotificationTypeWord *found = nullptr;
        for (const NotificationTypeWord &w : notificationTypeWords) {
            if (!known.isEmpty() && known == QLatin1String(w.word))
                found = &w;
        }
        // One unknown word refuses the whole function, even after good ones. A word that the value
        // set knows but notificationTypeWords lacks also ends here, so the two must be extended
        // together.
        if (!found) {
            const QString closest = closestName(word.trimmed(), types.values->values);
            throw XmlReaderException(
                QStringLiteral("Can not find notification type %2 in type map for function %1")
                    .arg(info.methodName, word),
                locationOf(customFunc, types.name),
                subjectOf(customFunc) +
                    (closest.isEmpty() ? QString()
                                       : QStringLiteral("; did you mean '%1'?").arg(closest)));
        }
        info.notificationType.append(found->type);
    }
    if (info.notificationType.isEmpty()) {
        throw XmlReaderException(
            QStringLiteral("Notification function '%1' without a valid notification type")
                .arg(info.methodName),
            locationOf(customFunc, types.name), subjectOf(customFunc));
    }
    // No parameter and two parameters both fail here. The location is the function's start, since
    // the fault lies in its children and not in one attribute.
    if (info.paramNames.size() != 1) {
        throw XmlReaderException(
            QStringLiteral("Notification function '%1' must have exactly one parameter")
                .arg(info.methodName),
            info.location, subjectOf(customFunc));
    }
    return info;
}

} // namespace CodeGen
