// C++ types and conversion fragments of members, from their database, IDL or C++ type name,
// and the composite database types (points, integer arrays) that need more than one fragment set.
#include <CodeGen/StructBuilder.h>

#include "reader/DescriptionFormat_p.h"
#include "diagnostics/Report_p.h"
#include "diagnostics/Suggestion_p.h"
#include "model/TypeMapping_p.h"

#include <WexLogger/IWexLogger.h>

#include <QByteArray>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <QVector>

#include <iterator>
#include <utility>

namespace CodeGen {

namespace {

// "; did you mean 'integer'?" for a type near one of the documented column types.
QString datatypeHint(const QString &type)
{
    const DescriptionFormat::ElementFormat *column =
        DescriptionFormat::element(QStringLiteral("service/tables/table/column"));
    const DescriptionFormat::AttributeFormat *datatype =
        column ? column->attribute(QStringLiteral("datatype")) : nullptr;
    if (!datatype || !datatype->values)
        return QString();
    const QString closest = closestName(type, datatype->values->values);
    return closest.isEmpty() ? QString() : QStringLiteral("; did you mean '%1'?").arg(closest);
}

// The table column or structure member a type belongs to, for messages that name only the type.
QString memberSubject(const MemberInformation &mi)
{
    if (!mi.db.table.isEmpty() && !mi.db.columnName.isEmpty())
        return QStringLiteral("column %1 in table %2").arg(mi.db.columnName, mi.db.table);
    if (!mi.cpp.structName.isEmpty() && !mi.cpp.memberName.isEmpty())
        return QStringLiteral("member %1 of %2").arg(mi.cpp.memberName, mi.cpp.structName);
    return QString();
}

// One row per supported type name. A null pointer leaves the field as it was; "" empties it.
// A 64-bit integer is read from JSON with QJsonValue::toInteger(): through a double, values
// beyond 2^53 would change.
// The database fragments are emptied before a row applies, so null there means empty.
struct TypeRow
{
    const char *keys; // '|'-separated, lower case
    bool bounded;     // the key also takes its bounded forms, key<...>
    const char *cppType;
    const char *defaultValue;
    const char *ddsType;
    const char *dbDatatype;
    const char *dbDefaultForNow; // replaces a column default of now()
    const char *toVariantPre;
    const char *toVariantPost;
    const char *fromVariantPre2;
    const char *fromVariantPost;
    const char *toJsonPre;
    const char *toJsonPost;
    const char *fromJsonPre2;
    const char *fromJsonPost;
};

// clang-format off
const TypeRow typeRows[] = {
    // keys                                   prefix  cppType          defaultValue                ddsType                 dbDatatype          dbDefaultForNow                        toVariantPre                          toVariantPost fromVariantPre2                      fromVariantPost               toJsonPre               toJsonPost               fromJsonPre2                         fromJsonPost
    {"bigint|qint64|long long",               false, "qint64",        "0",                        nullptr,                nullptr,            nullptr,                               nullptr,                              nullptr,      nullptr,                             ".toLongLong()",              nullptr,                nullptr,                 nullptr,                             ".toInteger()"},
    {"boolean|bool",                          false, "bool",          "false",                    nullptr,                nullptr,            nullptr,                               nullptr,                              nullptr,      nullptr,                             ".toBool()",                  nullptr,                nullptr,                 nullptr,                             nullptr},
    {"bytea|qbytearray",                      false, "QByteArray",    "",                         nullptr,                nullptr,            nullptr,                               nullptr,                              nullptr,      nullptr,                             ".toByteArray()",             "QString::fromLatin1(", ".toBase64())",          "QByteArray::fromBase64(",           ".toString().toLatin1())"},
    {"sequence<octet>",                       false, "QByteArray",    "",                         "std::vector<uint8_t>", nullptr,            nullptr,                               "octetSequenceToQVariant(",           ")",          "qVariantToOctetSequence(",          ")",                          "toJson(",              ")",                     "fromJson<std::vector<uint8_t>>(",   ")"},
    {"char",                                  false, "char",          "'\\0'",                    nullptr,                nullptr,            nullptr,                               nullptr,                              nullptr,      nullptr,                             ".toChar().toLatin1()",       nullptr,                nullptr,                 nullptr,                             ".toInt()"},
    // A wide character is one Unicode character; the support code turns it into text and back.
    {"wchar|wchar_t",                         false, "wchar_t",       "L' '",                     nullptr,                nullptr,            nullptr,                               "wcharToQVariant(",                   ")",          "qVariantToWchar(",                  ")",                          nullptr,                nullptr,                 nullptr,                             nullptr},
    {"integer|qint32|long",                   false, "qint32",        "0",                        nullptr,                nullptr,            nullptr,                               nullptr,                              nullptr,      nullptr,                             ".toInt()",                   nullptr,                nullptr,                 nullptr,                             nullptr},
    {"real|double|double precision|float",    false, "double",        "0.0",                      nullptr,                "double precision", nullptr,                               nullptr,                              nullptr,      nullptr,                             ".toDouble()",                nullptr,                nullptr,                 nullptr,                             nullptr},
    {"numeric|decimal",                       false, "double",        "0.0",                      nullptr,                "numeric",          nullptr,                               nullptr,                              nullptr,      nullptr,                             ".toDouble()",                nullptr,                nullptr,                 nullptr,                             nullptr},
    {"smallint|qint16|short",                 false, "qint16",        "0",                        nullptr,                nullptr,            nullptr,                               nullptr,                              nullptr,      nullptr,                             ".toInt()",                   nullptr,                nullptr,                 nullptr,                             nullptr},
    // IDL int8 and the other IDL 4 integers come as their C++ names (see topicMember): int8 as a
    // column type is PostgreSQL's bigint.
    {"qint8",                                 false, "qint8",         "0",                        nullptr,                nullptr,            nullptr,                               nullptr,                              nullptr,      nullptr,                             ".toInt()",                   nullptr,                nullptr,                 nullptr,                             nullptr},
    // The IDL unsigned types: a signed column one size up (numeric for 64 bits) holds every value.
    {"octet|quint8",                          false, "quint8",        "0",                        nullptr,                "smallint",         nullptr,                               nullptr,                              nullptr,      nullptr,                             ".toUInt()",                  nullptr,                nullptr,                 nullptr,                             nullptr},
    {"unsigned short|quint16",                false, "quint16",       "0",                        nullptr,                "integer",          nullptr,                               nullptr,                              nullptr,      nullptr,                             ".toUInt()",                  nullptr,                nullptr,                 nullptr,                             nullptr},
    {"unsigned long|quint32",                 false, "quint32",       "0",                        nullptr,                "bigint",           nullptr,                               nullptr,                              nullptr,      nullptr,                             ".toUInt()",                  nullptr,                nullptr,                 nullptr,                             nullptr},
    {"unsigned long long|quint64",            false, "quint64",       "0",                        nullptr,                "numeric(20)",      nullptr,                               nullptr,                              nullptr,      nullptr,                             ".toULongLong()",             nullptr,                nullptr,                 nullptr,                             nullptr},
    {"text|qstring",                          false, "QString",       "",                         nullptr,                nullptr,            nullptr,                               nullptr,                              nullptr,      nullptr,                             ".toString()",                nullptr,                nullptr,                 nullptr,                             nullptr},
    {"json|jsonb",                            false, "QString",       "QLatin1String(\"{}\")",    nullptr,                nullptr,            nullptr,                               "fixupEmptyJsonString(",              ")",          "qVariantToJsonString(",             ")",                          nullptr,                nullptr,                 "jsonValueToJsonString(",            ")"},
    {"string",                                true,  "std::string",   nullptr,                    nullptr,                nullptr,            nullptr,                               "QString::fromStdString(",            ")",          nullptr,                             ".toString().toStdString()",  nullptr,                nullptr,                 "fromJson<std::string>(",            ")"},
    {"wstring|std::wstring",                  true,  "std::wstring",  nullptr,                    nullptr,                nullptr,            nullptr,                               "QString::fromStdWString(",           ")",          nullptr,                             ".toString().toStdWString()", nullptr,                nullptr,                 "fromJson<std::wstring>(",           ")"},
    {"timestamp|qdatetime",                   false, "QDateTime",     nullptr,                    nullptr,                "bigint",           "(extract(epoch from now()) * 1000)",  "WexSqlQuery::qDateTimeToQVariant(", ")",          "WexSqlQuery::qVariantToQDateTime(", ")",                          "",                     "",                      "fromJson<QDateTime>(",              ")"},
    {"qvariant",                              false, nullptr,         nullptr,                    nullptr,                nullptr,            nullptr,                               nullptr,                              nullptr,      nullptr,                             nullptr,                      nullptr,                nullptr,                 nullptr,                             nullptr},
};
// clang-format on

// The same as text.toLower(). Type names are ASCII, and for ASCII the Unicode case tables are
// not needed; every member asks several times, so this is worth the few lines.
QString lowerCase(const QString &text)
{
    bool hasUpper = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80)
            return text.toLower();
        hasUpper = hasUpper || (u >= 'A' && u <= 'Z');
    }
    if (!hasUpper)
        return text;
    QString lower = text;
    for (QChar &c : lower) {
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return lower;
}

// The model types a point member is written with, in any letter case.
constexpr QLatin1String point2dType("point_2d");
constexpr QLatin1String point3dType("point_3d");

// Whether lowerCase(text) may end in keyLast, a lower-case ASCII character, judged by text's
// last character alone: lowering turns an ASCII character into itself or, from A-Z, into its
// lower case, and what it makes of a character stays in that character's place. A text this
// rules out matches no key ending so; most members' types are ruled out without lowering them.
bool mayLowerToEnd(const QString &text, char16_t keyLast)
{
    if (text.isEmpty())
        return false;
    const char16_t last = text.back().unicode();
    return last >= 0x80 || last == keyLast ||
           (keyLast >= 'a' && keyLast <= 'z' && last == keyLast - ('a' - 'A'));
}

// lowerCase(text) == key for a lower-case ASCII key, without making the lowered copy: the
// type checks run several times for every member.
bool lowerCaseEquals(const QString &text, QLatin1String key)
{
    if (text.size() != key.size()) {
        // Only lowering beyond ASCII can change the length.
        for (const QChar c : text) {
            if (c.unicode() >= 0x80)
                return lowerCase(text) == key;
        }
        return false;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t u = text.at(i).unicode();
        if (u >= 0x80)
            return lowerCase(text) == key;
        if (u >= 'A' && u <= 'Z')
            u = char16_t(u + ('a' - 'A'));
        if (u != char16_t(uchar(key.at(i).toLatin1())))
            return false;
    }
    return true;
}

// A null text leaves the field as it was; an empty one empties it.
QString optionalText(const char *value)
{
    return value ? QString::fromLatin1(value) : QString();
}

// The row's texts made once: members share them instead of each holding its own copy, which
// for large services is most of the model's memory.
struct KeyedRow
{
    QStringList keys;
    const TypeRow *row;
    QString cppType;
    QString defaultValue;
    QString ddsType;
    QString dbDatatype;
    QString dbDefaultForNow;
    QString toVariantPre;
    QString toVariantPost;
    QString fromVariantPre2;
    QString fromVariantPost;
    QString toJsonPre;
    QString toJsonPost;
    QString fromJsonPre2;
    QString fromJsonPost;
};

const QVector<KeyedRow> &keyedTypeRows()
{
    static const QVector<KeyedRow> rows = [] {
        QVector<KeyedRow> result;
        for (const TypeRow &row : typeRows)
            result.append({QString::fromLatin1(row.keys).split(QLatin1Char('|')), &row,
                           optionalText(row.cppType), optionalText(row.defaultValue),
                           optionalText(row.ddsType), optionalText(row.dbDatatype),
                           optionalText(row.dbDefaultForNow), optionalText(row.toVariantPre),
                           optionalText(row.toVariantPost), optionalText(row.fromVariantPre2),
                           optionalText(row.fromVariantPost), optionalText(row.toJsonPre),
                           optionalText(row.toJsonPost), optionalText(row.fromJsonPre2),
                           optionalText(row.fromJsonPost)});
        return result;
    }();
    return rows;
}

// The first row that takes key: the exact keys by a look-up, and the few rows that also take
// bounded forms tried in row order before the row that look-up found.
const KeyedRow *findTypeRow(const QString &key)
{
    struct Index
    {
        QHash<QString, qsizetype> exact;                 // key -> first row with it
        QList<std::pair<qsizetype, QByteArray>> bounded; // in row order
    };
    static const Index index = [] {
        Index result;
        const QVector<KeyedRow> &rows = keyedTypeRows();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            for (const QString &candidate : rows.at(i).keys) {
                if (rows.at(i).row->bounded)
                    result.bounded.append({i, candidate.toLatin1()});
                else if (!result.exact.contains(candidate))
                    result.exact.insert(candidate, i);
            }
        }
        return result;
    }();
    const QVector<KeyedRow> &rows = keyedTypeRows();
    qsizetype found = index.exact.value(key, rows.size());
    for (const auto &[row, name] : index.bounded) {
        if (row >= found)
            break;
        if (isBoundedName(key, QLatin1String(name))) {
            found = row;
            break;
        }
    }
    return found < rows.size() ? &rows.at(found) : nullptr;
}

void assignIfGiven(QString &field, const char *value, const QString &text)
{
    if (value)
        field = text;
}

// The SQL spellings of "the current time" a column default may hold, in any letter case and
// with blanks around and inside: all of them must become the same instant in milliseconds, as a
// bigint column can not take a timestamp. Empty for any other default.
QString currentTimeMilliseconds(const QString &defaultValue, const QString &rewritten)
{
    const QString key = lowerCase(defaultValue.trimmed());
    if (key == QLatin1String("now()") || key == QLatin1String("current_timestamp") ||
        key == QLatin1String("localtimestamp"))
        return rewritten;
    static const QRegularExpression spelling(QStringLiteral(
        "^(?:now\\s*\\(\\s*\\)|(?:current_timestamp|localtimestamp)\\s*\\(\\s*([0-6])\\s*\\))$"));
    const QRegularExpressionMatch match = spelling.match(key);
    if (!match.hasMatch())
        return QString();
    // A precision of milliseconds or finer gives the same milliseconds; a coarser one is kept.
    const QString precision = match.captured(1);
    if (precision.isEmpty() || precision.at(0) >= QLatin1Char('3'))
        return rewritten;
    return QStringLiteral("(extract(epoch from current_timestamp(%1)) * 1000)").arg(precision);
}

// The database side of a row: the column's SQL type and its default.
void applyColumnSide(const KeyedRow &keyed, FullQualifiedColumnInformation &db)
{
    const TypeRow &row = *keyed.row;
    assignIfGiven(db.datatype, row.dbDatatype, keyed.dbDatatype);
    if (!row.dbDefaultForNow)
        return;
    db.holdsMilliseconds = true;
    if (db.defaultValue.isEmpty())
        return;
    const QString milliseconds = currentTimeMilliseconds(db.defaultValue, keyed.dbDefaultForNow);
    if (!milliseconds.isEmpty())
        db.defaultValue = milliseconds;
}

void applyTypeRow(const KeyedRow &keyed, MemberInformation &mi)
{
    const TypeRow &row = *keyed.row;
    assignIfGiven(mi.cpp.type, row.cppType, keyed.cppType);
    assignIfGiven(mi.cpp.defaultValue, row.defaultValue, keyed.defaultValue);
    assignIfGiven(mi.cpp.ddsType, row.ddsType, keyed.ddsType);
    applyColumnSide(keyed, mi.db);
    assignIfGiven(mi.cpp.toVariantPre, row.toVariantPre, keyed.toVariantPre);
    assignIfGiven(mi.cpp.toVariantPost, row.toVariantPost, keyed.toVariantPost);
    assignIfGiven(mi.cpp.fromVariantPre2, row.fromVariantPre2, keyed.fromVariantPre2);
    assignIfGiven(mi.cpp.fromVariantPost, row.fromVariantPost, keyed.fromVariantPost);
    assignIfGiven(mi.cpp.toJsonPre, row.toJsonPre, keyed.toJsonPre);
    assignIfGiven(mi.cpp.toJsonPost, row.toJsonPost, keyed.toJsonPost);
    assignIfGiven(mi.cpp.fromJsonPre2, row.fromJsonPre2, keyed.fromJsonPre2);
    assignIfGiven(mi.cpp.fromJsonPost, row.fromJsonPost, keyed.fromJsonPost);
}

void applyEnumeration(const EnumInformation &ei, MemberInformation &mi)
{
    const QString type =
        ei.serviceName.isEmpty() ? ei.enumName : ei.serviceName + QLatin1String("::") + ei.enumName;
    mi.cpp.type = type;
    mi.cpp.fromVariantPre2 = QLatin1String("static_cast<") + type + QLatin1String("_def::type>(");
    mi.cpp.fromVariantPost = QStringLiteral(".toInt())");
    mi.cpp.toVariantPre = QStringLiteral("static_cast<int>(");
    mi.cpp.toVariantPost = QStringLiteral(".underlying())");
    if (!ei.values.isEmpty())
        mi.cpp.defaultValue = type + QLatin1String("::") + ei.values.first().key;
}

// Integer arrays are kept as one column in the PostgreSQL array text form.
struct ArrayRow
{
    const char *key;   // compared with the lower-cased model type or C++ type
    bool keyIsCppType; // test cpp.type instead of ea.type
    const char *dbDatatype;
    const char *cppType;
    const char *toVariantPre; // null: leave as it was
    const char *toVariantPost;
    const char *fromVariantPre2;
    const char *fromVariantPost;
};

// clang-format off
const ArrayRow arrayRows[] = {
    // key               cppType? dbDatatype     cppType                     toVariantPre             toVariantPost      fromVariantPre2                                            fromVariantPost
    {"integer[]",        false,   "integer[]",   "TarnUtils::IntArray",      nullptr,                 ".toPgString()",   "TarnUtils::IntArray::fromPgString(",                      ".toString())"},
    {"bigint[]",         false,   "bigint[]",    "TarnUtils::BigintArray",   nullptr,                 ".toPgString()",   "TarnUtils::BigintArray::fromPgString(",                   ".toString())"},
    {"sequence<long>",   true,    "integer[]",   "std::vector<int32_t>",     "TarnUtils::IntArray(",  ").toPgString()",  "std::vector<int32_t>(TarnUtils::IntArray::fromPgString(", ".toString())())"},
    {"integer[][]",      false,   "integer[][]", "TarnUtils::IntArray2D",    nullptr,                 ".toPgString()",   "TarnUtils::IntArray2D::fromPgString(",                    ".toString())"},
    {"bigint[][]",       false,   "bigint[][]",  "TarnUtils::BigintArray2D", nullptr,                 ".toPgString()",   "TarnUtils::BigintArray2D::fromPgString(",                 ".toString())"},
};
// clang-format on

// Coordinates of a point type: column suffix and the accessors of the C++ point.
struct Coordinate
{
    const char *suffix;
    const char *toVariantPost;
    const char *fromVariantPre1;
};

const Coordinate coordinates[] = {
    {"_x", ".x()", ".rx()"},
    {"_y", ".y()", ".ry()"},
    {"_z", ".z()", ".rz()"},
};

} // namespace

bool StructBuilder::fixupQVariantConversions(MemberInformation &mi) const
{
    if (!mi.cpp.toVariantPost.isEmpty())
        return true;

    mi.cpp.toVariantPre.clear();
    mi.cpp.toVariantPost.clear();
    mi.cpp.fromVariantPre1.clear();
    mi.cpp.fromVariantPre2.clear();
    mi.cpp.fromVariantPost.clear();

    // The C++ member of an optional column stays a QVariant, so that NULL stays NULL; its JSON
    // twin, typed by the column, carries the enumeration's type.
    if (mi.enumeration && !lowerCaseEquals(mi.cpp.type, QLatin1String("qvariant"))) {
        applyEnumeration(*mi.enumeration, mi);
        return true;
    }

    const KeyedRow *row = findTypeRow(lowerCase(mi.cpp.type));
    if (!row) {
        CODEGEN_REPORT(m_logger, Error)
                .at(mi.db.location)
                .about(memberSubject(mi) + datatypeHint(mi.cpp.type))
            << "Unknown cpp datatype: " << mi.cpp.type;
        return false;
    }
    applyTypeRow(*row, mi);
    return true;
}

bool StructBuilder::fixupCustomDbDatatypes(MemberInformation &memberInfo,
                                           QVector<MemberInformation> &members)
{
    // Most members are no point, seen from their model type's last character; the others'
    // is lowered once for both tests.
    if (mayLowerToEnd(memberInfo.ea.type, char16_t(point2dType.back().unicode())) ||
        mayLowerToEnd(memberInfo.ea.type, char16_t(point3dType.back().unicode()))) {
        const QString modelType = lowerCase(memberInfo.ea.type);
        if (modelType == point2dType && !fixupDatatypePoint2d(memberInfo, members))
            return false;
        if (modelType == point3dType && !fixupDatatypePoint3d(memberInfo, members))
            return false;
    }
    return fixupDatatypeIntegerArray(memberInfo);
}

namespace {

// The coordinates' fragments made once and shared, as the type rows' are.
struct CoordinateTexts
{
    QString suffix;
    QString toVariantPost;
    QString fromVariantPre1;
};

const CoordinateTexts &coordinateTexts(int i)
{
    static const QVector<CoordinateTexts> texts = [] {
        QVector<CoordinateTexts> result;
        for (const Coordinate &c : coordinates)
            result.append({QString::fromLatin1(c.suffix), QString::fromLatin1(c.toVariantPost),
                           QString::fromLatin1(c.fromVariantPre1)});
        return result;
    }();
    return texts.at(i);
}

// Splits a point member into one member per coordinate. The first coordinate carries the C++
// member and its JSON form; the others are database columns only.
QVector<MemberInformation> splitPoint(const MemberInformation &memberInfo, const QString &cppType,
                                      int dimensions)
{
    static const QString doublePrecision = QStringLiteral("double precision");
    static const QString toDouble = QStringLiteral(".toDouble()");
    static const QString toJson = QStringLiteral("toJson(");
    static const QString close = QStringLiteral(")");
    MemberInformation base = memberInfo;
    base.db.datatype = doublePrecision;
    base.cpp.type = cppType;
    base.cpp.fromVariantPost = toDouble;

    QVector<MemberInformation> result;
    result.reserve(dimensions);
    for (int i = 0; i < dimensions; ++i) {
        // The last coordinate takes the base itself.
        MemberInformation coordinate = i + 1 < dimensions ? base : std::move(base);
        const CoordinateTexts &texts = coordinateTexts(i);
        coordinate.db.columnName += texts.suffix;
        coordinate.cpp.toVariantPost = texts.toVariantPost;
        coordinate.cpp.fromVariantPre1 = texts.fromVariantPre1;
        if (i == 0) {
            coordinate.cpp.memberName =
                StructBuilder::camelCaseString(coordinate.cpp.memberName, false);
            coordinate.cpp.toJsonPre = toJson;
            coordinate.cpp.toJsonPost = close;
            coordinate.cpp.fromJsonPre2 =
                QLatin1String("fromJson<") + cppType + QLatin1String(">(");
            coordinate.cpp.fromJsonPost = close;
        } else {
            coordinate.cpp.usedForCppStruct = false;
            coordinate.cpp.usedForJson = false;
        }
        result.append(std::move(coordinate));
    }
    return result;
}

// The coordinate columns of an optional point: the C++ member stays one QVariant, so the
// coordinates take the point's place in the table without the accessors of a C++ point.
QVector<MemberInformation> splitOptionalPoint(const MemberInformation &memberInfo, int dimensions)
{
    static const QString doublePrecision = QStringLiteral("double precision");
    QVector<MemberInformation> result;
    result.reserve(dimensions);
    for (int i = 0; i < dimensions; ++i) {
        MemberInformation coordinate = memberInfo;
        coordinate.db.datatype = doublePrecision;
        coordinate.db.columnName += coordinateTexts(i).suffix;
        if (i > 0) {
            coordinate.cpp.usedForCppStruct = false;
            coordinate.cpp.usedForJson = false;
        }
        result.append(std::move(coordinate));
    }
    return result;
}

} // namespace

void StructBuilder::fixupOptionalColumn(MemberInformation &memberInfo, const QString &columnType,
                                        QVector<MemberInformation> &members)
{
    const int dimensions = 1 + extraCoordinateMembers(columnType);
    if (dimensions > 1) {
        QVector<MemberInformation> split = splitOptionalPoint(memberInfo, dimensions);
        for (int i = 0; i < dimensions - 1; ++i) {
            if (memberInfo.cpp.usedForCppStruct)
                addToSqlTableInformation(split.at(i));
            WEX_LOG(m_loggerCSV, Debug) << split.at(i).toString();
            members.append(std::move(split[i]));
        }
        memberInfo = std::move(split.last());
        return;
    }
    // A type without a row is reported by the mapping of the column's JSON twin.
    if (const KeyedRow *row = findTypeRow(lowerCase(columnType)))
        applyColumnSide(*row, memberInfo.db);
}

bool isBoundedName(const QString &text, QLatin1String name)
{
    if (!text.startsWith(name))
        return false;
    const qsizetype rest = text.size() - name.size();
    return rest == 0 || (rest >= 2 && text.at(name.size()) == QLatin1Char('<') &&
                         text.endsWith(QLatin1Char('>')));
}

bool isMillisecondsDefault(const QString &defaultValue)
{
    static const QRegularExpression milliseconds(
        QStringLiteral("^\\s*(?:\\(extract\\(epoch from "
                       "(?:now\\(\\)|current_timestamp\\([0-2]\\))\\) \\* 1000\\)"
                       "|[+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+)|null)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    return milliseconds.match(defaultValue).hasMatch();
}

int extraCoordinateMembers(const QString &modelType)
{
    if (lowerCaseEquals(modelType, point2dType))
        return 1;
    if (lowerCaseEquals(modelType, point3dType))
        return 2;
    return 0;
}

bool StructBuilder::fixupDatatypePoint2d(MemberInformation &memberInfo,
                                         QVector<MemberInformation> &members)
{
    if (!lowerCaseEquals(memberInfo.ea.type, point2dType))
        return true;

    QVector<MemberInformation> split = splitPoint(memberInfo, QStringLiteral("QPointF"), 2);
    // A member outside the C++ structure (the JSON twin) must not add its columns again.
    if (memberInfo.cpp.usedForCppStruct)
        addToSqlTableInformation(split.at(0));
    WEX_LOG(m_loggerCSV, Debug) << split.at(0).toString();
    // The coordinates are moved on: the table record above took its own copies.
    members.append(std::move(split[0]));
    memberInfo = std::move(split[1]);
    return true;
}

bool StructBuilder::fixupDatatypePoint3d(MemberInformation &memberInfo,
                                         QVector<MemberInformation> &members)
{
    if (!lowerCaseEquals(memberInfo.ea.type, point3dType))
        return true;

    QVector<MemberInformation> split =
        splitPoint(memberInfo, QStringLiteral("TarnUtils::QPoint3D"), 3);
    // Each column is appended to the members right after it went to its table, whose record
    // may be that member until the structure is through.
    if (memberInfo.cpp.usedForCppStruct)
        addToSqlTableInformation(split.at(0));
    WEX_LOG(m_loggerCSV, Debug) << split.at(0).toString();
    members.append(std::move(split[0]));
    if (memberInfo.cpp.usedForCppStruct)
        addToSqlTableInformation(split.at(1));
    members.append(std::move(split[1]));
    memberInfo = std::move(split[2]);
    m_needPoint3d = true;
    return true;
}

namespace {

// The array rows' texts made once and shared, as for the type rows.
struct ArrayTexts
{
    QString key;
    QString dbDatatype;
    QString cppType;
    QString toVariantPre;
    QString toVariantPost;
    QString fromVariantPre2;
    QString fromVariantPost;
};

const QVector<ArrayTexts> &arrayTexts()
{
    static const QVector<ArrayTexts> texts = [] {
        QVector<ArrayTexts> result;
        for (const ArrayRow &row : arrayRows)
            result.append({QString::fromLatin1(row.key), optionalText(row.dbDatatype),
                           optionalText(row.cppType), optionalText(row.toVariantPre),
                           optionalText(row.toVariantPost), optionalText(row.fromVariantPre2),
                           optionalText(row.fromVariantPost)});
        return result;
    }();
    return texts;
}

} // namespace

bool StructBuilder::fixupDatatypeIntegerArray(MemberInformation &memberInfo)
{
    const QVector<ArrayTexts> &allTexts = arrayTexts();
    QString modelType; // lowered when a row may take it
    bool lowered = false;
    for (qsizetype i = 0; i < qsizetype(std::size(arrayRows)); ++i) {
        const ArrayRow &row = arrayRows[i];
        const ArrayTexts &texts = allTexts.at(i);
        const QString &type = row.keyIsCppType ? memberInfo.cpp.type : memberInfo.ea.type;
        if (!mayLowerToEnd(type, texts.key.back().unicode()))
            continue;
        if (row.keyIsCppType) {
            if (!lowerCaseEquals(type, QLatin1String(row.key)))
                continue;
        } else {
            if (!lowered) {
                modelType = lowerCase(type);
                lowered = true;
            }
            if (modelType != texts.key)
                continue;
        }
        memberInfo.db.datatype = texts.dbDatatype;
        memberInfo.cpp.type = texts.cppType;
        assignIfGiven(memberInfo.cpp.toVariantPre, row.toVariantPre, texts.toVariantPre);
        assignIfGiven(memberInfo.cpp.toVariantPost, row.toVariantPost, texts.toVariantPost);
        assignIfGiven(memberInfo.cpp.fromVariantPre2, row.fromVariantPre2, texts.fromVariantPre2);
        assignIfGiven(memberInfo.cpp.fromVariantPost, row.fromVariantPost, texts.fromVariantPost);
        m_needPgArrayInclude = true;
        return true;
    }
    return true;
}

} // namespace CodeGen
