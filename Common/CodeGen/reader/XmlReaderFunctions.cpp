#include <CodeGen/XmlReader.h>

#include "reader/XmlReader_p.h"
#include "diagnostics/Suggestion_p.h"

#include <WexLogger/IWexLogger.h>

#include <QHash>
#include <QMap>
#include <utility>

namespace CodeGen {

namespace {

const QHash<QString, DbNotifcationInformation::NotificationType> &notificationTypeMap()
{
    // clang-format off
    static const QHash<QString, DbNotifcationInformation::NotificationType> map = {
        {QStringLiteral("beforeinsert"), DbNotifcationInformation::BeforeInsert},
        {QStringLiteral("afterinsert"),  DbNotifcationInformation::AfterInsert},
        {QStringLiteral("beforeupdate"), DbNotifcationInformation::BeforeUpdate},
        {QStringLiteral("afterupdate"),  DbNotifcationInformation::AfterUpdate},
        {QStringLiteral("beforedelete"), DbNotifcationInformation::BeforeDelete},
        {QStringLiteral("afterdelete"),  DbNotifcationInformation::AfterDelete},
    };
    // clang-format on
    return map;
}

// "; did you mean 'AfterInsert'?" for a word near a known notification type.
QString notificationTypeHint(const QString &word)
{
    static const QStringList known = {
        QStringLiteral("BeforeInsert"), QStringLiteral("AfterInsert"),
        QStringLiteral("BeforeUpdate"), QStringLiteral("AfterUpdate"),
        QStringLiteral("BeforeDelete"), QStringLiteral("AfterDelete")};
    const QString closest = closestName(word.trimmed(), known);
    return closest.isEmpty() ? QString() : QStringLiteral("; did you mean '%1'?").arg(closest);
}

} // namespace

void XmlReader::parseEnumerations(const QDomElement &rootElement)
{
    if (rootElement.isNull())
        return;

    forEachChildElement(rootElement, QStringLiteral("enumeration"), [this](const QDomElement &e) {
        EnumInformation info;
        info.location = locationOf(e);
        info.serviceName = m_svcNamespace;
        info.enumName = getAttribute(e, QStringLiteral("name"), false);
        info.tableName = getAttribute(e, QStringLiteral("table"), true);
        forEachChildElement(e, QStringLiteral("attribute"), [&info](const QDomElement &a) {
            EnumKeyValuePair pair;
            pair.key = getAttribute(a, QStringLiteral("key"), false);
            pair.value = getAttributeInt(a, QStringLiteral("value"), false, 0);
            info.values.append(pair);
        });
        if (!m_enumerationIndex.contains(info.enumName))
            m_enumerationIndex.insert(info.enumName, int(m_enumerations.size()));
        if (!info.tableName.isEmpty() && !m_enumerationTableIndex.contains(info.tableName))
            m_enumerationTableIndex.insert(info.tableName, int(m_enumerations.size()));
        m_enumerations.append(info);
    });

    WEX_LOG(m_logger, Info) << "Read " << m_enumerations.size() << " enumeration(s)";
}

void XmlReader::parseCustomDtcFunctions(const QDomElement &rootElement)
{
    if (rootElement.isNull())
        return;

    forEachChildElement(
        rootElement, QStringLiteral("customDtcFunction"), [this](const QDomElement &c) {
            forEachChildElement(c, QStringLiteral("function"), [this](const QDomElement &f) {
                m_customFunctions.append(
                    parseCustomFunction(f, CustomServiceFunctionInformation::Dtc));
            });
        });

    WEX_LOG(m_logger, Info) << "Read " << m_customFunctions.size() << " customDtcFunction(s)";
}

CustomServiceFunctionInformation
XmlReader::parseCustomFunction(const QDomElement &customFunc,
                               CustomServiceFunctionInformation::Type funcType) const
{
    CustomServiceFunctionInformation info;
    info.location = locationOf(customFunc);
    info.methodName = getAttribute(customFunc, QStringLiteral("name"), false);
    info.returnValue = getAttribute(customFunc, QStringLiteral("returns"), true);
    info.isConst = getAttributeBool(customFunc, QStringLiteral("isConst"), true, false);
    if (info.returnValue.isEmpty())
        info.returnValue = QStringLiteral("bool");

    // pos -> (name with its default, type); ordered by position.
    QMap<int, std::pair<QString, QString>> parameters;
    forEachChildElement(customFunc, QStringLiteral("parameter"), [&](const QDomElement &p) {
        const int pos = getAttributeInt(p, QStringLiteral("pos"), false, 0);
        if (parameters.contains(pos)) {
            throw XmlReaderException(QStringLiteral("Doubled position entry for custom function ") +
                                         info.methodName,
                                     locationOf(p, QStringLiteral("pos")), subjectOf(p));
        }
        QString name = getAttribute(p, QStringLiteral("name"), false);
        const QString type = getAttribute(p, QStringLiteral("type"), false);
        const QString defaultValue = getAttribute(p, QStringLiteral("default"), true);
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
        pieces.append(type.endsWith(QLatin1Char('&')) ? type + name
                                                      : QStringLiteral("%1 %2").arg(type, name));
    }
    info.signature = pieces.join(QLatin1String(", "));
    return info;
}

DbNotifcationInformation XmlReader::parseDbNotification(const QDomElement &customFunc) const
{
    DbNotifcationInformation info(
        parseCustomFunction(customFunc, CustomServiceFunctionInformation::DbNotify));
    const QStringList words = getAttribute(customFunc, QStringLiteral("notificationTypes"), false)
                                  .toLower()
                                  .split(QLatin1Char(','));
    const auto &map = notificationTypeMap();
    for (const QString &word : words) {
        const auto it = map.constFind(word);
        if (it == map.cend()) {
            throw XmlReaderException(
                QStringLiteral("Can not find notification type %2 in type map for function %1")
                    .arg(info.methodName, word),
                locationOf(customFunc, QStringLiteral("notificationTypes")),
                subjectOf(customFunc) + notificationTypeHint(word));
        }
        info.notificationType.append(it.value());
    }
    if (info.notificationType.isEmpty()) {
        throw XmlReaderException(
            QStringLiteral("Notification function '%1' without a valid notification type")
                .arg(info.methodName),
            locationOf(customFunc, QStringLiteral("notificationTypes")), subjectOf(customFunc));
    }
    if (info.paramNames.size() != 1) {
        throw XmlReaderException(
            QStringLiteral("Notification function '%1' must have exactly one parameter")
                .arg(info.methodName),
            info.location, subjectOf(customFunc));
    }
    return info;
}

} // namespace CodeGen
