// JSON and byte-sequence conversions that the model's fragments name. A JSON value is a
// QJsonValue. Generated code writes every member as toJson(<toJsonPre> M <toJsonPost>), so
// toJson takes whatever a fragment leaves (also a QJsonValue, unchanged), and reads every member
// with fromJsonAssign(M, <fromJsonPre2> J <fromJsonPost>), which converts a QJsonValue that no
// fragment converted to the member's type.
#pragma once

#include "TarnUtils.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointF>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// The middleware's octet sequence, also usable where the Qt side keeps a QByteArray: the model
// gives such members the C++ type QByteArray and reads them through fragments that name the
// middleware type.
class OctetSequence : public std::vector<uint8_t>
{
public:
    OctetSequence() = default;
    explicit OctetSequence(const QByteArray &bytes)
        : std::vector<uint8_t>(bytes.begin(), bytes.end())
    {
    }
    operator QByteArray() const
    {
        return QByteArray(reinterpret_cast<const char *>(data()), qsizetype(size()));
    }
};

QVariant octetSequenceToQVariant(const QByteArray &bytes);
QVariant octetSequenceToQVariant(const std::vector<uint8_t> &bytes);
OctetSequence qVariantToOctetSequence(const QVariant &value);

// A json or jsonb column: an empty text is NULL (an empty text is no JSON), so that it comes
// back empty.
QVariant fixupEmptyJsonString(const QString &json);
QString qVariantToJsonString(const QVariant &value);
// The JSON text a json column member holds, from its JSON form: a JSON string is that text
// (toJson wrote the member so), any other value is written out.
QString jsonValueToJsonString(const QJsonValue &value);

// The JSON text of any value, scalars too, and back. Text that is no JSON gives undefined.
QString jsonValueText(const QJsonValue &value);
QJsonValue jsonValueFromText(const QString &text);

// A wide character is one Unicode character in a one-character column. NUL, which no text
// column takes, is NULL, and NULL reads back as NUL.
QVariant wcharToQVariant(wchar_t value);
wchar_t qVariantToWchar(const QVariant &value);

// --- to JSON ---------------------------------------------------------------------------------
inline QJsonValue toJson(const QJsonValue &value)
{
    return value;
}
inline QJsonValue toJson(bool value)
{
    return value;
}
// A char is its code, as the model reads it back (J.toInt()).
inline QJsonValue toJson(char value)
{
    return int(value);
}
inline QJsonValue toJson(signed char value)
{
    return int(value);
}
// A wide character is its code, as a char is.
inline QJsonValue toJson(wchar_t value)
{
    return qint64(value);
}
inline QJsonValue toJson(qint16 value)
{
    return int(value);
}
inline QJsonValue toJson(qint32 value)
{
    return int(value);
}
inline QJsonValue toJson(qint64 value)
{
    return value;
}
inline QJsonValue toJson(uint8_t value)
{
    return int(value);
}
inline QJsonValue toJson(uint16_t value)
{
    return int(value);
}
inline QJsonValue toJson(uint32_t value)
{
    return qint64(value);
}
// Beyond qint64 a JSON number holds no exact integer: the value goes as its decimal text.
inline QJsonValue toJson(unsigned long value)
{
    return QString::number(value);
}
inline QJsonValue toJson(unsigned long long value)
{
    return QString::number(value);
}
// JSON numbers have no negative zero, NaN or infinity: they go as the texts "-0", "NaN",
// "Infinity" and "-Infinity" (as protobuf's JSON mapping writes them); fromJson reads both forms.
QJsonValue toJson(double value);
inline QJsonValue toJson(float value)
{
    return toJson(double(value));
}
inline QJsonValue toJson(const QString &value)
{
    return value;
}
inline QJsonValue toJson(const std::string &value)
{
    return QString::fromStdString(value);
}
inline QJsonValue toJson(const std::wstring &value)
{
    return QString::fromStdWString(value);
}
QJsonValue toJson(const QByteArray &value);
QJsonValue toJson(const std::vector<uint8_t> &value);
QJsonValue toJson(const QPointF &value);
QJsonValue toJson(const TarnUtils::QPoint3D &value);
QJsonValue toJson(const QDateTime &value);
// An optional member: NULL is JSON null, anything else its JSON form. A null text or byte array
// is NULL too, as the database stores it.
QJsonValue toJson(const QVariant &value);

// Generated structures: toJsonObject(const T &) found by argument-dependent lookup.
template <typename T, typename = decltype(toJsonObject(std::declval<const T &>()))>
QJsonValue toJson(const T &value)
{
    return toJsonObject(value);
}

template <typename Def> QJsonValue toJson(TarnUtils::SafeEnum<Def> value)
{
    return int(value.underlying());
}

template <typename T> QJsonValue toJson(const std::vector<T> &values)
{
    QJsonArray array;
    for (const T &value : values)
        array.append(toJson(value));
    return array;
}

template <typename T> QJsonValue toJson(const TarnUtils::PgArray<T> &array)
{
    return toJson(array());
}

template <typename T> QJsonValue toJson(const TarnUtils::PgArray2D<T> &array)
{
    return toJson(array());
}

// An optional topic member: absent is JSON null. Declared after the
// others, which it calls.
template <typename T> QJsonValue toJson(const std::optional<T> &value)
{
    if (!value)
        return QJsonValue(QJsonValue::Null);
    return toJson(*value);
}

// --- from JSON -------------------------------------------------------------------------------
// JsonTraits<T>::fromJson(const QJsonValue &) turns a JSON value into T; a value of the wrong
// kind gives T's initial value, as QJsonValue's own conversions do.
template <typename T, typename = void> struct JsonTraits
{
    // Generated structures: fromJsonObject(const QJsonObject &, T &) by argument-dependent
    // lookup.
    static T fromJson(const QJsonValue &json)
    {
        T value{};
        fromJsonObject(json.toObject(), value);
        return value;
    }
};

template <typename T>
struct JsonTraits<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>>
{
    static T fromJson(const QJsonValue &json);
};

template <> struct JsonTraits<bool>
{
    static bool fromJson(const QJsonValue &json) { return json.toBool(); }
};

template <> struct JsonTraits<double>
{
    static double fromJson(const QJsonValue &json);
};

template <> struct JsonTraits<float>
{
    static float fromJson(const QJsonValue &json)
    {
        return float(JsonTraits<double>::fromJson(json));
    }
};

template <> struct JsonTraits<QString>
{
    static QString fromJson(const QJsonValue &json) { return json.toString(); }
};

template <> struct JsonTraits<std::string>
{
    static std::string fromJson(const QJsonValue &json) { return json.toString().toStdString(); }
};

template <> struct JsonTraits<std::wstring>
{
    static std::wstring fromJson(const QJsonValue &json) { return json.toString().toStdWString(); }
};

template <> struct JsonTraits<QByteArray>
{
    static QByteArray fromJson(const QJsonValue &json);
};

template <> struct JsonTraits<std::vector<uint8_t>>
{
    static OctetSequence fromJson(const QJsonValue &json)
    {
        return OctetSequence(JsonTraits<QByteArray>::fromJson(json));
    }
};

template <> struct JsonTraits<QPointF>
{
    static QPointF fromJson(const QJsonValue &json);
};

template <> struct JsonTraits<TarnUtils::QPoint3D>
{
    static TarnUtils::QPoint3D fromJson(const QJsonValue &json);
};

template <> struct JsonTraits<QDateTime>
{
    static QDateTime fromJson(const QJsonValue &json);
};

template <typename Def> struct JsonTraits<TarnUtils::SafeEnum<Def>>
{
    static TarnUtils::SafeEnum<Def> fromJson(const QJsonValue &json)
    {
        return static_cast<typename Def::type>(JsonTraits<int>::fromJson(json));
    }
};

template <typename T>
struct JsonTraits<std::vector<T>, std::enable_if_t<!std::is_same_v<T, uint8_t>>>
{
    static std::vector<T> fromJson(const QJsonValue &json)
    {
        const QJsonArray array = json.toArray();
        std::vector<T> values;
        values.reserve(std::size_t(array.size()));
        for (const QJsonValue &element : array)
            values.push_back(JsonTraits<T>::fromJson(element));
        return values;
    }
};

// null and an absent member are absent.
template <typename T> struct JsonTraits<std::optional<T>>
{
    static std::optional<T> fromJson(const QJsonValue &json)
    {
        if (json.isNull() || json.isUndefined())
            return std::nullopt;
        return T(JsonTraits<T>::fromJson(json));
    }
};

template <typename T> struct JsonTraits<TarnUtils::PgArray<T>>
{
    static TarnUtils::PgArray<T> fromJson(const QJsonValue &json)
    {
        return JsonTraits<std::vector<T>>::fromJson(json);
    }
};

template <typename T> struct JsonTraits<TarnUtils::PgArray2D<T>>
{
    static TarnUtils::PgArray2D<T> fromJson(const QJsonValue &json)
    {
        return JsonTraits<std::vector<std::vector<T>>>::fromJson(json);
    }
};

template <typename T> decltype(auto) fromJson(const QJsonValue &json)
{
    return JsonTraits<T>::fromJson(json);
}

// A json or jsonb column's value (its text) read as T; NULL gives T's initial value.
template <typename T> decltype(auto) fromJson(const QVariant &value)
{
    return JsonTraits<T>::fromJson(jsonValueFromText(value.toString()));
}

// The receiving side of a member read from JSON: what a fragment converted is assigned as it is,
// a QJsonValue that none converted is read as the member's type. The model reads a qint64 member
// with a fragment of its own (QJsonValue::toInteger(): through a double, values beyond 2^53 would
// change); one that arrives here unconverted lacks it, and converting it here would hide that.
template <typename T, typename U> void fromJsonAssign(T &member, U &&value)
{
    if constexpr (std::is_same_v<std::decay_t<U>, QJsonValue> ||
                  std::is_same_v<std::decay_t<U>, QJsonValueRef> ||
                  std::is_same_v<std::decay_t<U>, QJsonValueConstRef>) {
        static_assert(
            !std::is_same_v<T, qint64>,
            "a qint64 member is read from JSON by the model's fragment, which is missing");
        member = JsonTraits<T>::fromJson(QJsonValue(value));
    } else {
        member = std::forward<U>(value);
    }
}
