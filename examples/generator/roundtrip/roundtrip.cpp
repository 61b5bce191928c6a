// Round trip of every generated structure: rows of boundary values go into the database through
// the generated code and come back, and the same values go through JSON text and back; every
// member must come back equal.
//
//   roundtrip <PostgreSQL socket directory> <exercise schema>
#include "services.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <type_traits>

// Not in an anonymous namespace: the value lists of types that no fixture uses are fine.
namespace roundtrip {

// Rows per structure; every value list below is shorter, so each value occurs.
constexpr int Rows = 20;

// Empty carrier for a type. The samples() overloads differ only in what they return, so a Tag
// argument is what selects one, without having to build a value of T first.
template <typename T> struct Tag
{
};

// True when visitMembers(T &, visitor &) can be called for T. The call stands only inside decltype
// and never runs, so the int merely fills the visitor's place.
template <typename T, typename = void> struct HasMembers : std::false_type
{
};
template <typename T>
struct HasMembers<T,
                  std::void_t<decltype(visitMembers(std::declval<T &>(), std::declval<int &>()))>>
    : std::true_type
{
};

// True when an enumerators() overload accepts a const T pointer. The pointer only selects the
// overload, which is why a null one is enough here and in sample().
template <typename T, typename = void> struct IsEnumeration : std::false_type
{
};
template <typename T>
struct IsEnumeration<T, std::void_t<decltype(enumerators(static_cast<const T *>(nullptr)))>>
    : std::true_type
{
};

template <typename T> struct IsOptional : std::false_type
{
};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type
{
};

template <typename T> struct IsVector : std::false_type
{
};
template <typename T> struct IsVector<std::vector<T>> : std::true_type
{
};

// 200 pieces of 16 characters plus the digits of the counter, 3690 characters in all, with
// umlauts, both quotes and a backslash repeated throughout.
QString longText()
{
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("Zeile %1: äöü '\"\\ ").arg(i);
    return text;
}

// Shared by the QString, std::string and std::wstring samples. The list is static, so the returned
// reference stays valid. One entry is made of placeholder spellings, which would change if a text
// were ever used as a format or pasted into a statement.
const QList<QString> &texts()
{
    // A null text is NULL in a column and null in JSON, as an empty one is not.
    static const QList<QString> values{
        QString(),
        QStringLiteral(""),
        QStringLiteral("plain"),
        QString::fromUtf8("Grüße aus Köln, 東京, Ελλάδα, 🚀"),
        QStringLiteral("it's \"quoted\"; back\\slash \\x00 \\n"),
        QStringLiteral("line\nbreak\ttab\r"),
        QStringLiteral("   leading and trailing   "),
        QStringLiteral("%1 %2 :c0 ? $1"),
        longText(),
    };
    return values;
}

// Each byte value once, from 0 to 255, so that escaping or a text conversion on the way would show
// up.
QByteArray allBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

std::vector<bool> samples(Tag<bool>)
{
    return {false, true};
}
// NUL, which a PostgreSQL character column cannot hold, is stored as NULL and read back as NUL.
std::vector<char> samples(Tag<char>)
{
    return {'\0', 'A', ' ', '\'', '\\', '"', char(0xE9), '~', '0'};
}
std::vector<wchar_t> samples(Tag<wchar_t>)
{
    // The last two values lie beyond 16 bits and need a wchar_t of 32 bits. 0x10FFFF is the
    // highest Unicode code point.
    return {L'\0',
            L'A',
            L' ',
            L'\'',
            wchar_t(0xFC),
            wchar_t(0x6771),
            wchar_t(0x1F680),
            wchar_t(0x10FFFF)};
}
// Meant for signed types, where -1 is a value of its own. The unsigned types have their own lists
// below.
template <typename T> std::vector<T> integerSamples()
{
    return {std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), T(0), T(-1), T(1)};
}
std::vector<signed char> samples(Tag<signed char>)
{
    return integerSamples<signed char>();
}
std::vector<qint16> samples(Tag<qint16>)
{
    return integerSamples<qint16>();
}
std::vector<qint32> samples(Tag<qint32>)
{
    return integerSamples<qint32>();
}
std::vector<qint64> samples(Tag<qint64>)
{
    std::vector<qint64> values = integerSamples<qint64>();
    // 2^53 + 1 is 9007199254740993, the first positive integer a double cannot hold; it would come
    // back as 9007199254740992. This value and its negative reveal any step that passes through a
    // double.
    values.push_back((qint64(1) << 53) + 1);
    values.push_back(-(qint64(1) << 53) - 1);
    return values;
}
std::vector<uint8_t> samples(Tag<uint8_t>)
{
    return {0, 1, 127, 128, 255};
}
std::vector<uint16_t> samples(Tag<uint16_t>)
{
    return {0, 1, 65535};
}
std::vector<uint32_t> samples(Tag<uint32_t>)
{
    return {0, 1, 4294967295u};
}
std::vector<unsigned long> samples(Tag<unsigned long>)
{
    // The maximum does not fit a signed 64-bit integer, so it tests the path that carries large
    // unsigned values. The shift by 53 needs an unsigned long of 64 bits.
    return {0, 1, (1ul << 53) + 1, std::numeric_limits<unsigned long>::max()};
}
std::vector<unsigned long long> samples(Tag<unsigned long long>)
{
    return {0, 1, (1ull << 53) + 1, std::numeric_limits<unsigned long long>::max()};
}
std::vector<double> samples(Tag<double>)
{
    // NaN and the infinities have no JSON number, and negative zero equals zero under ==, so these
    // need special treatment on the way. The literal 9007199254740993.0 is already rounded to
    // 9007199254740992 when it is compiled.
    return {0.0,
            -0.0,
            std::numeric_limits<double>::denorm_min(),
            std::numeric_limits<double>::min(),
            std::numeric_limits<double>::max(),
            -std::numeric_limits<double>::max(),
            0.1,
            -123.456,
            1e-300,
            9007199254740993.0,
            std::numeric_limits<double>::quiet_NaN(),
            std::numeric_limits<double>::infinity(),
            -std::numeric_limits<double>::infinity()};
}
// IDL float: the middleware's sequences keep single precision.
std::vector<float> samples(Tag<float>)
{
    return {0.0f,
            -0.0f,
            std::numeric_limits<float>::denorm_min(),
            std::numeric_limits<float>::max(),
            -1.5f,
            std::numeric_limits<float>::quiet_NaN(),
            std::numeric_limits<float>::infinity(),
            -std::numeric_limits<float>::infinity()};
}
std::vector<QString> samples(Tag<QString>)
{
    return {texts().cbegin(), texts().cend()};
}
std::vector<std::string> samples(Tag<std::string>)
{
    std::vector<std::string> values;
    for (const QString &text : texts())
        values.push_back(text.toStdString());
    return values;
}
std::vector<std::wstring> samples(Tag<std::wstring>)
{
    std::vector<std::wstring> values;
    for (const QString &text : texts())
        values.push_back(text.toStdWString());
    return values;
}
std::vector<QByteArray> samples(Tag<QByteArray>)
{
    // The lengths are given explicitly because the constructor would otherwise stop at the first
    // NUL: the fourth value is the five bytes 61 00 62 00 ff.
    return {QByteArray(), QByteArray("", 0),   QByteArray("\0", 1), QByteArray("a\0b\0\xff", 5),
            allBytes(),   QByteArray("\\x41'")};
}
std::vector<QDateTime> samples(Tag<QDateTime>)
{
    // Besides the epoch and the millisecond before it, the list holds the first instant of year 1
    // and the last millisecond of year 9999, both in UTC.
    return {QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
            QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC),
            QDateTime::fromMSecsSinceEpoch(-1, Qt::UTC),
            QDateTime::fromMSecsSinceEpoch(-62135596800000, Qt::UTC),
            QDateTime::fromMSecsSinceEpoch(253402300799999, Qt::UTC),
            // Beyond 2^53 ms, where a double loses milliseconds; and no time at all (NULL, null).
            QDateTime::fromMSecsSinceEpoch((qint64(1) << 53) + 1, Qt::UTC), QDateTime()};
}
std::vector<QPointF> samples(Tag<QPointF>)
{
    return {
        QPointF(0, 0), QPointF(-1.5, -2.25), QPointF(-1e300, 1e-300), QPointF(-0.0, 7.0),
        QPointF(std::numeric_limits<double>::max(), -std::numeric_limits<double>::denorm_min())};
}
std::vector<TarnUtils::QPoint3D> samples(Tag<TarnUtils::QPoint3D>)
{
    return {TarnUtils::QPoint3D(), TarnUtils::QPoint3D(-1.5, -2.25, -3.125),
            TarnUtils::QPoint3D(-1e300, 1e-300, -0.0),
            TarnUtils::QPoint3D(std::numeric_limits<double>::max(), 0.1, -7)};
}
// 1000 elements of alternating sign: 0, -7919, 209458 and so on. The largest is 998 * 104729 =
// 104519542, so the int arithmetic does not overflow and a 32-bit element holds every value.
template <typename T> std::vector<T> longList()
{
    std::vector<T> values;
    for (int i = 0; i < 1000; ++i)
        values.push_back(T(i % 2 ? -i * 7919 : i * 104729));
    return values;
}
// An empty array, the limits of T, a long array and a single element. The braces in the last one
// matter: they make one element of value 42, not 42 elements.
template <typename T> std::vector<TarnUtils::PgArray<T>> arraySamples()
{
    const std::vector<T> bounds = integerSamples<T>();
    return {TarnUtils::PgArray<T>(), TarnUtils::PgArray<T>(bounds),
            TarnUtils::PgArray<T>(longList<T>()), TarnUtils::PgArray<T>(std::vector<T>{T(42)})};
}
std::vector<TarnUtils::IntArray> samples(Tag<TarnUtils::IntArray>)
{
    return arraySamples<qint32>();
}
std::vector<TarnUtils::BigintArray> samples(Tag<TarnUtils::BigintArray>)
{
    return arraySamples<qint64>();
}
// An empty array, then 2 x 2, 1 x 1 and 2 x 1000 elements. Within each array the rows have equal
// length, as PostgreSQL requires of a multidimensional array.
template <typename T> std::vector<TarnUtils::PgArray2D<T>> array2DSamples()
{
    const T lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
    std::vector<std::vector<T>> wide(2);
    wide[0] = longList<T>();
    wide[1] = longList<T>();
    using Rows2D = std::vector<std::vector<T>>;
    return {TarnUtils::PgArray2D<T>(), TarnUtils::PgArray2D<T>(Rows2D{{lo, hi}, {T(0), T(-1)}}),
            TarnUtils::PgArray2D<T>(Rows2D{{T(5)}}), TarnUtils::PgArray2D<T>(wide)};
}
std::vector<TarnUtils::IntArray2D> samples(Tag<TarnUtils::IntArray2D>)
{
    return array2DSamples<qint32>();
}
std::vector<TarnUtils::BigintArray2D> samples(Tag<TarnUtils::BigintArray2D>)
{
    return array2DSamples<qint64>();
}

// Declared ahead because the recursion runs both ways: Sampler calls sample() for each member, and
// sample() builds a Sampler for a nested structure.
template <typename T> T sample(int row);
std::vector<double> samples(Tag<double>);

// Compares only the first four characters, so jsonb matches as well as json.
bool isJson(const char *column)
{
    return qstrncmp(column, "json", 4) == 0;
}

bool isNumeric(const char *column)
{
    return qstrcmp(column, "numeric") == 0;
}

// A numeric column holds every finite double exactly, but has no negative zero.
double numericSample(int row)
{
    const std::vector<double> values = samples(Tag<double>());
    const double value = values[std::size_t(row) % values.size()];
    // The comparison is true for -0.0 too, so row 1, whose sample is -0.0, yields 0.0. NaN equals
    // nothing and passes through unchanged.
    return value == 0.0 ? 0.0 : value;
}

// The text of a json column, as PostgreSQL's jsonb gives it back (keys by length, then bytes).
QString jsonText(int row)
{
    // The texts must already be in the form jsonb prints, since they are compared as plain text.
    // Hence the space after each colon and comma, and the shorter key b before aa.
    static const QStringList values{
        QStringLiteral(""),
        QStringLiteral("{}"),
        QStringLiteral("[]"),
        QStringLiteral("{\"b\": 2, \"aa\": 1}"),
        QString::fromUtf8("\"it's \\\"quoted\\\" \\\\ Grüße\""),
        QStringLiteral("[1, 2.5, null, true, \"x\", -9007199254740993]"),
        QStringLiteral("{\"nested\": {\"k\": [1, 2], \"s\": \"\\u0001\"}}"),
    };
    return values.at(row % values.size());
}

// Fills every member of a generated structure with the values of one row.
struct Sampler
{
    // Selects the values for all members. A nested structure gets a Sampler with the same row.
    int row;

    // The column argument is the column's type, not its name. The json and numeric cases come
    // first because the general samples for QString and double hold values such columns cannot
    // store or would give back changed.
    template <typename T> void member(const char *, T &field, bool, bool isKey, const char *column)
    {
        if constexpr (std::is_same_v<T, QString>) {
            if (isJson(column)) {
                field = jsonText(row);
                return;
            }
        }
        if constexpr (std::is_same_v<T, double>) {
            if (isNumeric(column)) {
                field = numericSample(row);
                return;
            }
        }
        // Row 3 gives the integer key 4 or the text key "003". The zero padding makes text keys
        // sort in row order. A key of another type takes its ordinary sample, which can repeat
        // once its list is used up.
        if (isKey) {
            // Keys without a sequence must differ from row to row.
            if constexpr (std::is_integral_v<T>)
                field = T(row + 1);
            else if constexpr (std::is_same_v<T, QString>)
                field = QStringLiteral("%1").arg(row, 3, 10, QLatin1Char('0'));
            else
                field = sample<T>(row);
        } else {
            field = sample<T>(row);
        }
    }

    // Fills a nullable member that is held as a QVariant. T is the type of the value inside, and
    // toVariant wraps it the way the generated code expects.
    template <typename T, typename ToVariant>
    void optional(const char *, QVariant &field, bool, bool, const char *column,
                  ToVariant toVariant)
    {
        // Row 0, and every few rows, NULL; the others the column type's values.
        const int valueRow = row - 1 - row / 4;
        if (row % 4 == 0)
            field = QVariant();
        else if constexpr (std::is_same_v<T, QString>)
            field = toVariant(isJson(column) ? jsonText(valueRow) : sample<T>(valueRow));
        else if constexpr (std::is_same_v<T, double>)
            field = toVariant(isNumeric(column) ? numericSample(valueRow) : sample<T>(valueRow));
        else
            field = toVariant(sample<T>(valueRow));
    }
};

// Chooses the value of type T for a row. Enumerations and plain types take an entry from their
// list, wrapping round at its end; optionals, structures and vectors call sample() again for what
// they contain. The same row always gives the same value.
template <typename T> T sample(int row)
{
    if constexpr (IsEnumeration<T>::value) {
        const std::vector<T> values = enumerators(static_cast<const T *>(nullptr));
        return values.empty() ? T() : values[std::size_t(row) % values.size()];
    } else if constexpr (IsOptional<T>::value) {
        // Every third row absent. A column stores NUL and a null byte array as NULL, which an
        // optional member reads back as absent: those values are left out here.
        using V = typename T::value_type;
        if (row % 3 == 2)
            return T();
        V value = sample<V>(row);
        // NUL becomes x and, below, a null byte array becomes an empty one, so that a present
        // value cannot come back as absent and count as a difference.
        if constexpr (std::is_same_v<V, char> || std::is_same_v<V, wchar_t>) {
            if (value == V(0))
                value = V('x');
        } else if constexpr (std::is_same_v<V, QByteArray>) {
            if (value.isNull())
                value = QByteArray("", 0);
        }
        return T(value);
    } else if constexpr (HasMembers<T>::value) {
        T value{};
        Sampler sampler{row};
        visitMembers(value, sampler);
        // A vector of octets is a single binary value, not a list, so it is left to the samples()
        // lookup in the last branch.
        return value;
    } else if constexpr (IsVector<T>::value && !std::is_same_v<T, std::vector<uint8_t>>) {
        using E = typename T::value_type;
        // Rows 0, 1 and 2 give an empty, a one-element and a 40-element list, then the cycle
        // repeats. The 40 elements start at the row's own sample and run on, so row 2 uses samples
        // 2 to 41, wrapping round in shorter lists.
        switch (row % 3) {
        case 0:
            return T();
        case 1:
            return T{sample<E>(row)};
        default: {
            T values;
            for (int i = 0; i < 40; ++i)
                values.push_back(sample<E>(row + i));
            return values;
        }
        }
    } else {
        // The overload is found through the namespace of Tag when the template is instantiated. A
        // new member type without a samples() overload therefore fails to compile here.
        const std::vector<T> values = samples(Tag<T>());
        return values[std::size_t(row) % values.size()];
    }
}

// --- the text of a value, exact, for the comparison ---------------------------------------
QString describe(double value)
{
    // QString::number writes negative zero as 0.
    if (value == 0.0 && std::signbit(value))
        return QStringLiteral("-0");
    // 17 significant digits tell any two doubles apart: 0.1 becomes 0.10000000000000001. As text,
    // NaN also matches NaN, which == would never report.
    return QString::number(value, 'g', 17);
}
QString describe(float value)
{
    // Widening a float to double is exact, so two different floats still give different texts.
    return describe(double(value));
}
QString describe(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
// A null and an empty text both give two quotes, so the comparison treats them as equal. An empty
// text in a json column depends on this, because fixupEmptyJsonString turns it into NULL and it is
// read back as a null string.
QString describe(const QString &value)
{
    return QLatin1Char('"') + value + QLatin1Char('"');
}
QString describe(const std::string &value)
{
    return describe(QString::fromStdString(value));
}
QString describe(const std::wstring &value)
{
    return describe(QString::fromStdWString(value));
}
QString describe(const QByteArray &value)
{
    return QLatin1String("0x") + QString::fromLatin1(value.toHex());
}
// Compares the instant alone. The time zone a value is expressed in does not count, and all
// invalid times are equal.
QString describe(const QDateTime &value)
{
    return value.isValid() ? QString::number(value.toMSecsSinceEpoch()) : QStringLiteral("invalid");
}
QString describe(const QPointF &value)
{
    return QStringLiteral("(%1, %2)").arg(describe(value.x()), describe(value.y()));
}
QString describe(const TarnUtils::QPoint3D &value)
{
    return QStringLiteral("(%1, %2, %3)")
        .arg(describe(value.x()), describe(value.y()), describe(value.z()));
}
// A nullable member is described by the type the variant holds at run time. Floating-point values
// go through describe(double) to keep all digits and the sign of zero; a character and a
// one-character text come out alike. NULL has no quotes, so it differs from the text "NULL".
QString describe(const QVariant &value)
{
    if (value.isNull())
        return QStringLiteral("NULL");
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return describe(value.toDouble());
    case QMetaType::QByteArray:
        return describe(value.toByteArray());
    case QMetaType::QString:
    case QMetaType::QChar:
        return describe(value.toString());
    case QMetaType::QPointF:
        return describe(value.toPointF());
    default:
        if (value.metaType() == QMetaType::fromType<TarnUtils::QPoint3D>())
            return describe(value.value<TarnUtils::QPoint3D>());
        return value.toString();
    }
}
// Needed before Dumper: for built-in types such as int, the call in member() finds only overloads
// declared above it.
template <typename T> QString describe(const T &value);

// Visitor that appends one "name = value" text per member, in the order visitMembers visits them.
// The list belongs to the caller and must outlive the Dumper.
struct Dumper
{
    QStringList *out;
    // When set, members that are not part of the JSON form are left out, since they cannot come
    // back from it.
    bool jsonOnly;
    QString prefix;

    template <typename T> void member(const char *name, T &field, bool inJson, bool, const char *)
    {
        if (!jsonOnly || inJson)
            out->append(prefix + QLatin1String(name) + QLatin1String(" = ") + describe(field));
    }
    // Hands the QVariant itself to member(), so NULL and the held type are resolved by
    // describe(const QVariant &).
    template <typename T, typename ToVariant>
    void optional(const char *name, QVariant &field, bool inJson, bool, const char *, ToVariant)
    {
        member(name, field, inJson, false, "");
    }
};

// Catches every type without an overload of its own. Structures, optionals and vectors descend
// into their contents, so a difference deep inside changes the text of the outermost member.
template <typename T> QString describe(const T &value)
{
    if constexpr (IsEnumeration<T>::value) {
        return QString::number(int(value.underlying()));
    } else if constexpr (IsOptional<T>::value) {
        return value ? describe(*value) : QStringLiteral("absent");
    } else if constexpr (HasMembers<T>::value) {
        QStringList members;
        Dumper dumper{&members, false, QString()};
        // visitMembers is called with a modifiable structure, and value is const, so a copy is
        // visited.
        T copy = value;
        visitMembers(copy, dumper);
        return QLatin1Char('{') + members.join(QLatin1String(", ")) + QLatin1Char('}');
    } else if constexpr (IsVector<T>::value) {
        QStringList elements;
        for (const auto &element : value)
            elements << describe(element);
        return QLatin1Char('[') + elements.join(QLatin1String(", ")) + QLatin1Char(']');
    } else if constexpr (std::is_same_v<T, TarnUtils::IntArray> ||
                         std::is_same_v<T, TarnUtils::BigintArray> ||
                         std::is_same_v<T, TarnUtils::IntArray2D> ||
                         std::is_same_v<T, TarnUtils::BigintArray2D>) {
        // value() gives the nested vectors of the array type, which then take the vector branch
        // above.
        return describe(value());
    } else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, wchar_t>) {
        // Written as a number so that NUL and unprintable characters stay visible: 'A' gives "char
        // 65".
        return QStringLiteral("char %1").arg(qint64(value));
    } else {
        // Stops the build for a member type that has no description, instead of letting it be
        // compared wrongly.
        static_assert(std::is_integral_v<T>, "no description for this member type");
        return QString::number(value);
    }
}

// One text per member of the outer structure. Both sides of a comparison use the same S and
// jsonOnly, so equal positions mean the same member.
template <typename S> QStringList dump(const S &value, bool jsonOnly)
{
    QStringList members;
    Dumper dumper{&members, jsonOnly, QString()};
    S copy = value;
    visitMembers(copy, dumper);
    return members;
}

// Runs the round trips and counts the results. Each comparison adds one to passed or failed, so
// one service structure can count twice, for database and JSON. The database handle is kept by
// reference and must outlive the Runner.
class Runner
{
public:
    Runner(QSqlDatabase &db, const QString &exerciseSchema) : m_db(db), m_ex(exerciseSchema) {}

    // Clears the tables, inserts the sample rows, reads them back and compares, then sends the
    // same rows through JSON. An error in the database part ends the test of this structure, but
    // mere differences do not keep the JSON part from running.
    template <typename S> void serviceStruct(const char *name)
    {
        QString error;
        if (!deleteRows(m_db, m_ex, static_cast<const S *>(nullptr), &error))
            return fail(name, QStringLiteral("clearing the tables: ") + error);
        QList<S> written;
        for (int row = 0; row < Rows; ++row) {
            S s = sample<S>(row);
            try {
                if (!insertRow(m_db, m_ex, s, &error))
                    return fail(name, QStringLiteral("insert of row %1: %2").arg(row).arg(error));
            } catch (const std::exception &e) {
                return fail(name, QStringLiteral("insert of row %1: %2")
                                      .arg(row)
                                      .arg(QString::fromUtf8(e.what())));
            }
            // Appended only after the insert, so anything insertRow sets in s, such as a key,
            // belongs to the expected values.
            written.append(s);
        }
        QList<S> read;
        try {
            if (!selectRows(m_db, m_ex, read, &error))
                return fail(name, QStringLiteral("select: ") + error);
        } catch (const std::exception &e) {
            return fail(name, QStringLiteral("select: ") + QString::fromUtf8(e.what()));
        }
        // Rows are paired by position, so they must be read in the order they were written. All
        // members count here, while the JSON comparison below is limited to those marked as part
        // of the JSON form.
        compareRows(name, QStringLiteral("database"), written, read, false);
        jsonRoundTrip(name, written, true);
    }

    // Needs no database. All members are compared, including any not marked as part of the JSON
    // form.
    template <typename T> void topicType(const char *name)
    {
        QList<T> written;
        for (int row = 0; row < Rows; ++row)
            written.append(sample<T>(row));
        jsonRoundTrip(name, written, false);
    }

    // Writes each sample as a record and reads the records back. Nothing is cleared first: the
    // number of records read must equal Rows, so earlier records returned by selectRecords would
    // count as a failure.
    template <typename T> void recordedTopic(const char *name)
    {
        QString error;
        QList<T> written;
        for (int row = 0; row < Rows; ++row) {
            written.append(sample<T>(row));
            if (!insertRecord(m_db, m_ex, written.last(), &error))
                return fail(name, QStringLiteral("recording row %1: %2").arg(row).arg(error));
        }
        QList<T> read;
        try {
            if (!selectRecords(m_db, m_ex, read, &error))
                return fail(name, QStringLiteral("reading the records: ") + error);
        } catch (const std::exception &e) {
            return fail(name,
                        QStringLiteral("reading the records: ") + QString::fromUtf8(e.what()));
        }
        compareRows(name, QStringLiteral("recording table"), written, read, false);
    }

    int passed = 0;
    int failed = 0;

private:
    // Returns void so that callers can report and leave in one statement, return fail(...).
    void fail(const char *name, const QString &what)
    {
        ++failed;
        std::fprintf(stderr, "FAIL %s: %s\n", name, qPrintable(what));
    }

    // Compares the texts made by dump(), not the values, which lets NaN match and negative zero
    // differ. However many members differ, the call counts as one failure.
    template <typename S>
    void compareRows(const char *name, const QString &trip, const QList<S> &written,
                     const QList<S> &read, bool jsonOnly)
    {
        if (written.size() != read.size())
            return fail(name, QStringLiteral("%1: %2 rows written, %3 read")
                                  .arg(trip)
                                  .arg(written.size())
                                  .arg(read.size()));
        int differences = 0;
        for (qsizetype row = 0; row < written.size(); ++row) {
            const QStringList before = dump(written.at(row), jsonOnly);
            const QStringList after = dump(read.at(row), jsonOnly);
            for (qsizetype i = 0; i < before.size(); ++i) {
                // value(i) gives an empty string past the end, so a shorter list shows up as a
                // difference.
                if (before.at(i) == after.value(i))
                    continue;
                // Prints the first five differences only, each cut to 300 characters. Two long
                // texts that differ further on therefore look the same in the output, though they
                // are still counted.
                if (++differences <= 5)
                    std::fprintf(stderr, "FAIL %s, %s, row %d:\n  wrote %s\n  read  %s\n", name,
                                 qPrintable(trip), int(row), qPrintable(before.at(i).left(300)),
                                 qPrintable(after.value(i).left(300)));
            }
        }
        if (differences > 0)
            ++failed;
        else
            ++passed;
    }

    // Goes through real JSON text, not just a QJsonObject, so that writing and parsing numbers and
    // escapes is tested too. The first text that does not parse ends the test.
    template <typename S>
    void jsonRoundTrip(const char *name, const QList<S> &written, bool jsonOnly)
    {
        QList<S> read;
        for (const S &s : written) {
            const QByteArray text = QJsonDocument(toJsonObject(s)).toJson(QJsonDocument::Compact);
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(text, &error);
            if (error.error != QJsonParseError::NoError)
                return fail(name,
                            QStringLiteral("JSON text does not parse: ") + error.errorString());
            // Starts from a value-initialised structure, so members missing from the JSON keep
            // their defaults instead of holding indeterminate values.
            S back{};
            fromJsonObject(document.object(), back);
            read.append(back);
        }
        compareRows(name, QStringLiteral("JSON"), written, read, jsonOnly);
    }

    QSqlDatabase &m_db;
    const QString m_ex;
};

} // namespace roundtrip

int main(int argc, char **argv)
{
    // Must exist before the database is opened, because Qt loads its SQL drivers as plug-ins.
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: roundtrip <socket directory> <exercise schema>\n");
        return 2;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"));
    // The PostgreSQL client library takes a host name that starts with a slash as the directory of
    // a Unix socket.
    db.setHostName(QString::fromLocal8Bit(argv[1]));
    db.setUserName(QStringLiteral("postgres"));
    db.setDatabaseName(QStringLiteral("postgres"));
    if (!db.open()) {
        std::fprintf(stderr, "roundtrip: cannot connect: %s\n", qPrintable(db.lastError().text()));
        return 1;
    }
    roundtrip::Runner runner(db, QString::fromLocal8Bit(argv[2]));
// Handed to ROUNDTRIP_SERVICES as a macro, so that it can be expanded with a namespace to call
// that namespace's forEachGenerated on the shared runner.
#define ROUNDTRIP_RUN(ns) ns::forEachGenerated(runner);
    ROUNDTRIP_SERVICES(ROUNDTRIP_RUN)
#undef ROUNDTRIP_RUN
    std::printf("%d passed, %d failed\n", runner.passed, runner.failed);
    // A run in which nothing was compared is a failure as well. Exit code 1 stands for failed
    // tests or no connection, 2 for wrong arguments.
    return runner.failed == 0 && runner.passed > 0 ? 0 : 1;
}
