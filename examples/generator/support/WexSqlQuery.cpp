#include "WexSqlQuery.h"

#include "JsonSupport.h"

#include <QSqlField>

#include <cmath>
#include <QSqlRecord>

namespace {
// PostgreSQL's type of char(n) columns.
constexpr int bpcharOid = 1042;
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

QVariant WexSqlQuery::sqlValue(char c)
{
    return QVariant(QString(QChar::fromLatin1(c)));
}

QVariant WexSqlQuery::sqlValue(double value)
{
    if (value == 0.0 && std::signbit(value))
        return QVariant(QStringLiteral("-0"));
    return QVariant(value);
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
    if (value.metaType() == QMetaType::fromType<double>())
        return sqlValue(value.toDouble());
    return value;
}
