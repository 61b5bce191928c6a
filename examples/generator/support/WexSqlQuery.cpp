/*
 * Converts values on both sides of the SQL driver. Going in, bindValue passes a value through
 * databaseValue, which chooses the column's form and turns null values into NULL, and then through
 * sqlValue, which adapts the types the driver would write differently. Coming out, value() looks
 * at the column's PostgreSQL type to restore single characters and numbers from text. Timestamps
 * cross as milliseconds since the epoch.
 */
#include "WexSqlQuery.h"

#include "JsonSupport.h"

#include <QSqlField>

#include <QSqlRecord>

#include <cmath>
#include <limits>

namespace {
// PostgreSQL's types of char(n) and numeric columns.
constexpr int bpcharOid = 1042;
constexpr int numericOid = 1700;

QVariant numericValue(const QString &text)
{
    // PostgreSQL writes a numeric's infinities and NaN in words that QString::toDouble() does
    // not read.
    if (text == QLatin1String("Infinity"))
        return QVariant(std::numeric_limits<double>::infinity());
    if (text == QLatin1String("-Infinity"))
        return QVariant(-std::numeric_limits<double>::infinity());
    if (text == QLatin1String("NaN"))
        return QVariant(std::numeric_limits<double>::quiet_NaN());
    bool ok = false;
    // Integers go before double, which is exact only up to 2^53: 9007199254740993 would come back
    // as 9007199254740992.
    if (const qlonglong integer = text.toLongLong(&ok); ok)
        return QVariant(integer);
    // Takes 9223372036854775808 to 18446744073709551615; larger numbers and texts with a fraction,
    // such as "1.50", fall through to double.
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
    // Longer char(n) columns share this type, so the length decides; their texts stay strings.
    if (field.typeID() == bpcharOid && text.size() == 1)
        return QVariant(text.at(0));
    if (field.typeID() == numericOid)
        return numericValue(text);
    return v;
}

QVariant WexSqlQuery::qDateTimeToQVariant(const QDateTime &time)
{
    // The null keeps the bigint type, and qVariantToQDateTime reads it back as an invalid time.
    if (!time.isValid())
        return QVariant(QMetaType::fromType<qint64>());
    return QVariant(time.toMSecsSinceEpoch());
}

QDateTime WexSqlQuery::qVariantToQDateTime(const QVariant &value)
{
    // Must precede the number conversion: a typed null holds 0, which would become the start of
    // 1970.
    if (value.isNull())
        return QDateTime();
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return value.toDateTime();
    bool ok = false;
    const qint64 ms = value.toLongLong(&ok);
    return ok ? QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC) : QDateTime();
}

// NUL, which no text column takes, is NULL; NULL reads back as NUL.
QVariant WexSqlQuery::databaseValue(char c)
{
    if (c == '\0')
        return QVariant(QMetaType::fromType<QString>());
    // Latin-1 maps each byte to one character, so 0xE9 becomes U+00E9.
    return QVariant(QChar::fromLatin1(c));
}

QVariant WexSqlQuery::databaseValue(const QString &text)
{
    // Only a null string is NULL; an empty but non-null one is stored as empty text.
    if (text.isNull())
        return QVariant(QMetaType::fromType<QString>());
    return QVariant(text);
}

QVariant WexSqlQuery::databaseValue(const QByteArray &bytes)
{
    if (bytes.isNull())
        return QVariant(QMetaType::fromType<QByteArray>());
    return QVariant(bytes);
}

QVariant WexSqlQuery::databaseValue(const QJsonValue &value)
{
    // JSON null becomes a NULL column, not the JSON text "null"; false is still written as
    // "false".
    if (value.isNull() || value.isUndefined())
        return QVariant(QMetaType::fromType<QString>());
    return QVariant(jsonValueText(value));
}

QVariant WexSqlQuery::sqlValue(const QVariant &value)
{
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<QDateTime>())
        return qDateTimeToQVariant(value.toDateTime());
    if (type == QMetaType::fromType<QChar>() || type == QMetaType::fromType<char>()) {
        const QChar c = type == QMetaType::fromType<char>() ? QChar::fromLatin1(value.value<char>())
                                                            : value.toChar();
        if (c.isNull())
            return QVariant(QMetaType::fromType<QString>());
        return QVariant(QString(c));
    }
    // -0.0 compares equal to 0.0, so only the sign bit tells them apart.
    if ((type == QMetaType::fromType<double>() || type == QMetaType::fromType<float>()) &&
        !value.isNull() && value.toDouble() == 0.0 && std::signbit(value.toDouble()))
        return QVariant(QStringLiteral("-0"));
    return value;
}
