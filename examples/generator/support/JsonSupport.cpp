/*
 * Converts member values to and from the two forms in which they travel: QVariant for database
 * columns and QJsonValue for JSON. The toJson overloads and the JsonTraits readers are
 * counterparts, so a change to one side needs the same change on the other. What a JSON number
 * cannot carry exactly goes out as a string, and the readers accept both. Absent values become a
 * null QVariant or JSON null, while a missing or unreadable number is read as zero.
 */
#include "JsonSupport.h"

#include <QJsonDocument>

#include <cmath>
#include <limits>

QVariant octetSequenceToQVariant(const QByteArray &bytes)
{
    return QVariant(bytes);
}

// The bytes are copied, so the variant does not depend on the vector's lifetime.
QVariant octetSequenceToQVariant(const std::vector<uint8_t> &bytes)
{
    return QVariant(
        QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())));
}

OctetSequence qVariantToOctetSequence(const QVariant &value)
{
    return OctetSequence(value.toByteArray());
}

// An empty text is not valid JSON and PostgreSQL would reject it in a json column, so it is stored
// as NULL. The null variant still carries the string type. qVariantToJsonString turns NULL back
// into a null string.
QVariant fixupEmptyJsonString(const QString &json)
{
    if (json.isEmpty())
        return QVariant(QMetaType::fromType<QString>());
    return QVariant(json);
}

QString qVariantToJsonString(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

// A JSON string is taken to be the text itself and returned without quotes; any other value is
// written out as compact JSON. Both the string "[1,2]" and the array [1,2] give [1,2].
QString jsonValueToJsonString(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isUndefined() || value.isNull())
        return QString();
    return jsonValueText(value);
}

QString jsonValueText(const QJsonValue &value)
{
    // A document holds an array or an object only: the value goes in a one-element array,
    // whose brackets are cut off again.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

QJsonValue jsonValueFromText(const QString &text)
{
    if (text.isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    QJsonParseError error;
    // Brackets let a bare value such as 5 parse as a document. The size check rejects text like
    // "1,2", which becomes a valid array of two, and blank text, which becomes an empty one. The
    // text null gives a JSON null, distinct from the Undefined returned on errors.
    const QJsonDocument document = QJsonDocument::fromJson('[' + text.toUtf8() + ']', &error);
    if (error.error != QJsonParseError::NoError || document.array().size() != 1)
        return QJsonValue(QJsonValue::Undefined);
    return document.array().at(0);
}

QVariant wcharToQVariant(wchar_t value)
{
    // PostgreSQL text cannot contain NUL, so it is stored as NULL; qVariantToWchar maps the empty
    // result back to 0.
    if (value == 0)
        return QVariant(QMetaType::fromType<QString>());
    const char32_t code = char32_t(value);
    // A code point above 0xFFFF, such as 0x1F680, takes two QChars, so the conversion goes through
    // UCS-4 in both directions.
    return QVariant(QString::fromUcs4(&code, 1));
}

wchar_t qVariantToWchar(const QVariant &value)
{
    const QList<uint> codes = value.toString().toUcs4();
    return codes.isEmpty() ? wchar_t(0) : wchar_t(codes.first());
}

// JSON has no NaN or infinity, and the sign of zero is easily lost in a number, so these four go
// out as strings that JsonTraits<double>::fromJson recognises.
QJsonValue toJson(double value)
{
    if (value == 0.0 && std::signbit(value))
        return QStringLiteral("-0");
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    return value;
}

QJsonValue toJson(const QByteArray &value)
{
    return QString::fromLatin1(value.toBase64());
}

QJsonValue toJson(const std::vector<uint8_t> &value)
{
    return toJson(
        QByteArray(reinterpret_cast<const char *>(value.data()), qsizetype(value.size())));
}

QJsonValue toJson(const QPointF &value)
{
    return QJsonObject{{QStringLiteral("x"), toJson(value.x())},
                       {QStringLiteral("y"), toJson(value.y())}};
}

QJsonValue toJson(const TarnUtils::QPoint3D &value)
{
    return QJsonObject{{QStringLiteral("x"), toJson(value.x())},
                       {QStringLiteral("y"), toJson(value.y())},
                       {QStringLiteral("z"), toJson(value.z())}};
}

QJsonValue toJson(const QDateTime &value)
{
    if (!value.isValid())
        return QJsonValue(QJsonValue::Null);
    // Milliseconds since the epoch as an integer, which Qt 6 keeps exact beyond 2^53. The time
    // zone is not kept; reading gives UTC.
    return value.toMSecsSinceEpoch();
}

QJsonValue toJson(const QVariant &value)
{
    if (value.isNull())
        return QJsonValue(QJsonValue::Null);
    switch (value.metaType().id()) {
    case QMetaType::QString:
        // In Qt 6 a variant that holds a null string is not null itself, so the content has to be
        // checked too. The same goes for the byte array below.
        if (value.toString().isNull())
            return QJsonValue(QJsonValue::Null);
        return value.toString();
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Double:
    case QMetaType::Float:
        return toJson(value.toDouble());
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::QByteArray:
        if (value.toByteArray().isNull())
            return QJsonValue(QJsonValue::Null);
        return toJson(value.toByteArray());
    case QMetaType::QDateTime:
        return toJson(value.toDateTime());
    case QMetaType::QPointF:
        return toJson(value.toPointF());
    default:
        // Unsigned 64-bit types arrive here on purpose of range: 18446744073709551615 does not fit
        // the signed integer used above, so it goes out as decimal text, which the integer reader
        // accepts.
        return value.toString();
    }
}

template <typename T>
T JsonTraits<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>>::fromJson(
    const QJsonValue &json)
{
    if (json.isString()) {
        bool ok = false;
        // Text is parsed with the signedness of T, because the upper half of the unsigned 64-bit
        // range would fail as a signed number. Text that is not a number gives 0.
        if constexpr (std::is_signed_v<T>) {
            const qlonglong value = json.toString().toLongLong(&ok);
            return ok ? T(value) : T();
        } else {
            const qulonglong value = json.toString().toULongLong(&ok);
            return ok ? T(value) : T();
        }
    }
    return T(json.toInteger());
}

// fromJson is defined in this source, so other sources can link only to the types instantiated
// here. long and long long are distinct types even at equal width, and both need a line.
template struct JsonTraits<char>;
template struct JsonTraits<wchar_t>;
template struct JsonTraits<signed char>;
template struct JsonTraits<unsigned char>;
template struct JsonTraits<short>;
template struct JsonTraits<unsigned short>;
template struct JsonTraits<int>;
template struct JsonTraits<unsigned int>;
template struct JsonTraits<long>;
template struct JsonTraits<unsigned long>;
template struct JsonTraits<long long>;
template struct JsonTraits<unsigned long long>;

double JsonTraits<double>::fromJson(const QJsonValue &json)
{
    if (json.isString()) {
        const QString text = json.toString();
        if (text == QLatin1String("-0"))
            return -0.0;
        if (text == QLatin1String("NaN"))
            return std::numeric_limits<double>::quiet_NaN();
        if (text == QLatin1String("Infinity"))
            return std::numeric_limits<double>::infinity();
        if (text == QLatin1String("-Infinity"))
            return -std::numeric_limits<double>::infinity();
        // Any other string is read as a decimal number, and gives 0 if it is not one.
        return text.toDouble();
    }
    return json.toDouble();
}

QByteArray JsonTraits<QByteArray>::fromJson(const QJsonValue &json)
{
    return QByteArray::fromBase64(json.toString().toLatin1());
}

// Coordinates are read through the double reader, so the special strings work here as well. A
// missing one reads as 0.
QPointF JsonTraits<QPointF>::fromJson(const QJsonValue &json)
{
    const QJsonObject o = json.toObject();
    return QPointF(JsonTraits<double>::fromJson(o.value(QLatin1String("x"))),
                   JsonTraits<double>::fromJson(o.value(QLatin1String("y"))));
}

TarnUtils::QPoint3D JsonTraits<TarnUtils::QPoint3D>::fromJson(const QJsonValue &json)
{
    const QJsonObject o = json.toObject();
    return TarnUtils::QPoint3D(JsonTraits<double>::fromJson(o.value(QLatin1String("x"))),
                               JsonTraits<double>::fromJson(o.value(QLatin1String("y"))),
                               JsonTraits<double>::fromJson(o.value(QLatin1String("z"))));
}

QDateTime JsonTraits<QDateTime>::fromJson(const QJsonValue &json)
{
    // Both null and a missing member give an invalid time, the counterpart of what toJson writes
    // for one.
    if (json.isNull() || json.isUndefined())
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(json.toInteger(), Qt::UTC);
}
