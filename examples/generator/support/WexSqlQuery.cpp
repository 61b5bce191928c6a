#include "WexSqlQuery.h"

#include "JsonSupport.h"

QVariant WexSqlQuery::qDateTimeToQVariant(const QDateTime &time)
{
    if (!time.isValid())
        return QVariant(QMetaType::fromType<qint64>());
    return QVariant(time.toMSecsSinceEpoch());
}

QDateTime WexSqlQuery::qVariantToQDateTime(const QVariant &value)
{
    if (value.isNull())
        return QDateTime();
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return value.toDateTime();
    bool ok = false;
    const qint64 ms = value.toLongLong(&ok);
    return ok ? QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC) : QDateTime();
}

QVariant WexSqlQuery::sqlValue(char c)
{
    return QVariant(QString(QChar::fromLatin1(c)));
}

QVariant WexSqlQuery::sqlValue(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return QVariant(QMetaType::fromType<QString>());
    return QVariant(jsonValueText(value));
}

QVariant WexSqlQuery::sqlValue(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return qDateTimeToQVariant(value.toDateTime());
    if (value.metaType() == QMetaType::fromType<char>())
        return sqlValue(value.value<char>());
    return value;
}
