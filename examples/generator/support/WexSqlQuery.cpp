#include "WexSqlQuery.h"

#include "JsonSupport.h"

#include <QSqlField>

#include <cmath>
#include <QSqlRecord>

namespace {
// PostgreSQL's types of char(n) and numeric columns.
constexpr int bpcharOid = 1042;
constexpr int numericOid = 1700;

QVariant numericValue(const QString &text)
{
    bool ok = false;
    if (const qlonglong integer = text.toLongLong(&ok); ok)
        return QVariant(integer);
    if (const qulonglong integer = text.toULongLong(&ok); ok)
        return QVariant(integer);
    return QVariant(text.toDouble());
}
} // namespace

QVariant WexSqlQuery::value(int index) const
{
    const QVariant v = QSqlQuery::value(index);
    if (v.metaType() != QMetaType::fromType<QString>() || v.isNull())
        return v;
    const QSqlField field = record().field(index);
    const QString text = v.toString();
    if (field.typeID() == bpcharOid && text.size() == 1)
        return QVariant(text.at(0));
    if (field.typeID() == numericOid)
        return numericValue(text);
    return v;
}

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

QVariant WexSqlQuery::databaseValue(char c)
{
    return QVariant(QChar::fromLatin1(c));
}

QVariant WexSqlQuery::databaseValue(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return QVariant(QMetaType::fromType<QString>());
    return QVariant(jsonValueText(value));
}

QVariant WexSqlQuery::sqlValue(const QVariant &value)
{
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<QDateTime>())
        return qDateTimeToQVariant(value.toDateTime());
    if (type == QMetaType::fromType<QChar>())
        return QVariant(value.toString());
    if (type == QMetaType::fromType<char>())
        return QVariant(QString(QChar::fromLatin1(value.value<char>())));
    if ((type == QMetaType::fromType<double>() || type == QMetaType::fromType<float>()) &&
        !value.isNull() && value.toDouble() == 0.0 && std::signbit(value.toDouble()))
        return QVariant(QStringLiteral("-0"));
    return value;
}
