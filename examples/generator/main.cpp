// An example generator program on libcodegen_base: reads a service description (and the
// services it refers to) and writes C++ for it:
//
//   - the enumerations of the service, as safe enumerations (E::KEY, E_def::type);
//   - for every service struct a structure with its C++ members, written to and read from its
//     tables and view (insertRow, selectRows, deleteRows) and to and from JSON;
//   - for every topic type a structure of its JSON description with toJson / fromJson, and for
//     every recorded one the functions that write samples to its recording table and read them;
//   - a visitor over every structure's members (visitMembers) and a list of all structures
//     (forEachGenerated) for tests and tools that treat every structure alike.
//
// Every conversion is composed from the model's fragments and nothing else:
//   to a database value:   toVariantPre + M + toVariantPost
//   from a database value: M + fromVariantPre1 = fromVariantPre2 + V + fromVariantPost
//   to JSON:               toJson(toJsonPre + M + toJsonPost)
//   from JSON:             fromJsonAssign(M, fromJsonPre2 + J + fromJsonPost)
// toJson and fromJsonAssign come from the support library (support/): they take the values the
// fragments leave unconverted. An optional member of a service struct is a QVariant holding the
// database value; its JSON twin converts it with the twin's own database fragments first.
//
//   codegen-example [-c CONFIG_DIR] [--idl-info FILE] -o OUTPUT_DIR SERVICE.xml
// writes OUTPUT_DIR/<Namespace>.h and OUTPUT_DIR/<Namespace>.cpp. After an error in the
// description, or a name that is no plain C++ identifier, it writes nothing and exits with 1.
#include <CodeGen/Diagnostics.h>
#include <CodeGen/SqlGenerator.h>
#include <CodeGen/StructBuilder.h>
#include <CodeGen/XmlReader.h>
#include <WexLogger/WexLogConfig.h>
#include <wextools/wextools_filesystem.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTextStream>

#include <cstdio>
#include <exception>
#include <functional>

using namespace CodeGen;

namespace {

// Every text the generated code holds as a string literal is written through here, so that no
// text of a description can end the literal: backslash, quote and control characters escaped.
QString cString(const QString &text)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            quoted += QLatin1Char('\\') + c;
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            quoted += QStringLiteral("\\%1").arg(c.unicode(), 3, 8, QLatin1Char('0'));
        else
            quoted += c;
    }
    return quoted + QLatin1Char('"');
}

QString lit(const QString &text)
{
    return QLatin1String("QStringLiteral(") + cString(text) + QLatin1Char(')');
}

// For SQL texts: ASCII only, since names are checked identifiers (see checkNames).
QString latin1(const QString &text)
{
    return QLatin1String("QLatin1String(") + cString(text) + QLatin1Char(')');
}

// An SQL text that may hold a column default, which may hold any character.
QString sqlText(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return lit(text);
    }
    return latin1(text);
}

// --- composing the fragments ------------------------------------------------------------------
QString toVariant(const CppData &c, const QString &m)
{
    return c.toVariantPre + m + c.toVariantPost;
}

QString fromVariant(const CppData &c, const QString &m, const QString &v)
{
    return m + c.fromVariantPre1 + QLatin1String(" = ") + c.fromVariantPre2 + v +
           c.fromVariantPost + QLatin1Char(';');
}

QString toJsonValue(const CppData &c, const QString &m)
{
    return QLatin1String("toJson(") + c.toJsonPre + m + c.toJsonPost + QLatin1Char(')');
}

QString fromJsonValue(const CppData &c, const QString &m, const QString &j)
{
    return QLatin1String("fromJsonAssign(") + m + QLatin1String(", ") + c.fromJsonPre2 + j +
           c.fromJsonPost + QLatin1String(");");
}

bool isOptionalVariant(const MemberInformation &mi)
{
    return mi.cpp.isOptional && mi.cpp.type == QLatin1String("QVariant");
}

// A coordinate column of a point (.x() / .rx() and so on).
bool isCoordinate(const MemberInformation &mi)
{
    return !mi.cpp.fromVariantPre1.isEmpty();
}

// The optional point's coordinate columns are the JSON twin's coordinate members (typed by the
// point) and the C++ member's (QVariant, no fragments). The QVariant of an optional point holds
// the C++ point, since no single database value is one; each coordinate column is written and
// read through the twin's coordinate fragments. Keyed by table and column.
QHash<QString, MemberInformation> coordinateTwins(const CompleteStructInformation &si)
{
    QHash<QString, MemberInformation> twins;
    for (const MemberInformation &mi : si.member) {
        if (isCoordinate(mi) && mi.cpp.isOptional && !mi.db.usedForInsert && !mi.db.usedForView)
            twins.insert(mi.db.table + QLatin1Char('.') + mi.db.columnName, mi);
    }
    return twins;
}

QString columnKey(const MemberInformation &mi)
{
    return mi.db.table + QLatin1Char('.') + mi.db.columnName;
}

// The database value of one coordinate column of an optional point held in M.
QString optionalCoordinateToVariant(const MemberInformation &twin, const QString &m)
{
    return QStringLiteral("%1.isNull() ? QVariant() : WexSqlQuery::databaseValue(%2)")
        .arg(m, toVariant(twin.cpp, m + QStringLiteral(".value<%1>()").arg(twin.cpp.type)));
}

// M (an optional point) receives the coordinate column V; NULL makes the point NULL.
QString optionalCoordinateFromVariant(const MemberInformation &twin, const QString &m,
                                      const QString &v)
{
    return QStringLiteral("if (const QVariant c = %1; c.isNull()) {\n"
                          "            %2 = QVariant();\n        } else {\n"
                          "            %3 p = %2.value<%3>();\n            %4\n"
                          "            %2 = QVariant::fromValue(p);\n        }")
        .arg(v, m, twin.cpp.type, fromVariant(twin.cpp, QStringLiteral("p"), QStringLiteral("c")));
}

class Generator
{
public:
    Generator(XmlReader &reader, StructBuilder &builder)
        : m_reader(reader), m_builder(builder), m_ns(reader.getServiceNamespace())
    {
    }

    bool generate(const QString &outputDir);

private:
    bool checkNames() const;
    void writeEnumeration(const EnumInformation &ei);
    void writeServiceStruct(const CompleteStructInformation &si);
    void writeServiceStructDb(const CompleteStructInformation &si);
    void writeServiceStructJson(const CompleteStructInformation &si);
    void writeTopicTypes();
    void writeTopicType(const QString &name, const QList<MemberInformation> &members);
    void writeRecordingTable(const CompleteTableInformation &table);
    void writeDeclaration(const QString &type, const MemberInformation &mi);
    QString qualified(const QString &table, const QString &object) const;
    QString qualified(const QString &table) const { return qualified(table, table); }
    QString baseOf(const QString &topicType);
    void noteOtherService(const QString &qualifiedName);

    XmlReader &m_reader;
    StructBuilder &m_builder;
    const QString m_ns;
    QString m_h;    // header: types and declarations
    QString m_cpp;  // source: the functions
    QString m_list; // body of forEachGenerated
    QSet<QString> m_otherServices;
    QSet<QString> m_writtenTopics;
    QMap<QString, QList<MemberInformation>> m_json;
    QMap<QString, CompleteTableInformation> m_recording;
};

// C++ keywords and alternative tokens: no name of a description may be one.
const QSet<QString> &cppKeywords()
{
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char *word : {"alignas",       "alignof",     "and",
                                 "and_eq",        "asm",         "auto",
                                 "bitand",        "bitor",       "bool",
                                 "break",         "case",        "catch",
                                 "char",          "char8_t",     "char16_t",
                                 "char32_t",      "class",       "compl",
                                 "concept",       "const",       "consteval",
                                 "constexpr",     "constinit",   "const_cast",
                                 "continue",      "co_await",    "co_return",
                                 "co_yield",      "decltype",    "default",
                                 "delete",        "do",          "double",
                                 "dynamic_cast",  "else",        "enum",
                                 "explicit",      "export",      "extern",
                                 "false",         "float",       "for",
                                 "friend",        "goto",        "if",
                                 "inline",        "int",         "long",
                                 "mutable",       "namespace",   "new",
                                 "noexcept",      "not",         "not_eq",
                                 "nullptr",       "operator",    "or",
                                 "or_eq",         "private",     "protected",
                                 "public",        "register",    "reinterpret_cast",
                                 "requires",      "return",      "short",
                                 "signed",        "sizeof",      "static",
                                 "static_assert", "static_cast", "struct",
                                 "switch",        "template",    "this",
                                 "thread_local",  "throw",       "true",
                                 "try",           "typedef",     "typeid",
                                 "typename",      "union",       "unsigned",
                                 "using",         "virtual",     "void",
                                 "volatile",      "wchar_t",     "while",
                                 "xor",           "xor_eq"})
            set.insert(QString::fromLatin1(word));
        return set;
    }();
    return words;
}

// Names the generated name space and the support code give to their own functions, types and
// values: a structure or enumeration of the same name in the service's name space would hide
// them there. Names of Qt's style (Q and a capital, the qint types) are Qt's.
bool isGeneratorName(const QString &name)
{
    static const QSet<QString> names = [] {
        QSet<QString> set;
        for (const char *n : {"failed",
                              "globalSchema",
                              "toJsonObject",
                              "fromJsonObject",
                              "visitMembers",
                              "forEachGenerated",
                              "insertRow",
                              "selectRows",
                              "deleteRows",
                              "insertRecord",
                              "selectRecords",
                              "enumerators",
                              "toJson",
                              "fromJson",
                              "fromJsonAssign",
                              "JsonTraits",
                              "OctetSequence",
                              "WexSqlQuery",
                              "TarnUtils",
                              "rti",
                              "std",
                              "octetSequenceToQVariant",
                              "qVariantToOctetSequence",
                              "fixupEmptyJsonString",
                              "qVariantToJsonString",
                              "jsonValueToJsonString",
                              "jsonValueText",
                              "jsonValueFromText",
                              "wcharToQVariant",
                              "qVariantToWchar",
                              "optionalToQVariant",
                              "qVariantToOptional",
                              "qint8",
                              "qint16",
                              "qint32",
                              "qint64",
                              "quint8",
                              "quint16",
                              "quint32",
                              "quint64",
                              "qreal",
                              "uint8_t",
                              "uint16_t",
                              "uint32_t",
                              "uint64_t",
                              "int8_t",
                              "int16_t",
                              "int32_t",
                              "int64_t"})
            set.insert(QString::fromLatin1(n));
        return set;
    }();
    return names.contains(name) ||
           (name.size() > 1 && name.at(0) == QLatin1Char('Q') && name.at(1).isUpper());
}

// The generator pastes names of the description into C++ as identifiers (and into SQL texts):
// one that is no plain identifier would change what the generated code does, and one that C++
// takes otherwise (a keyword, two members of one name, a structure named like a helper) would
// not compile; each is refused at the place of the description that gives it. Identifiers are
// ASCII: the SQL checks take no other names, and C++ compilers differ in the letters they take.
// A recorded member is reached through accessor calls (track().start().x), a type may be
// qualified and have template arguments.
bool Generator::checkNames() const
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    static const QRegularExpression path(
        QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\(\\)\\.[A-Za-z_][A-Za-z0-9_]*)*$"));
    static const QRegularExpression qualifiedName(
        QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*$"));
    static const QRegularExpression type(QStringLiteral("^[A-Za-z_][A-Za-z0-9_:<>, ]*$"));
    static const QRegularExpression word(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*"));
    Diagnostics problems;
    const auto refuse = [&problems](const SourceLocation &at, const QString &text) {
        Diagnostic d;
        d.level = Diagnostic::Error;
        d.location = at;
        d.text = text;
        problems.append(d);
    };
    const auto of = [](const QString &where) {
        return where.isEmpty() ? QString() : QLatin1String(" of ") + where;
    };
    // Syntax, then every word of the name against the keywords and C++'s reserved names.
    // SQL names (tables, columns, the schema) stand only in SQL texts: C++'s keywords are theirs.
    const auto check = [&](const QRegularExpression &re, const QString &what, const QString &name,
                           const QString &where, const SourceLocation &at, bool cppName = true) {
        if (name.isEmpty())
            return true;
        if (!re.match(name).hasMatch()) {
            refuse(at, QStringLiteral("the %1 '%2'%3 is no C++ identifier (ASCII letters, digits "
                                      "and _)")
                           .arg(what, name, of(where)));
            return false;
        }
        // A type is the model's C++ type, keywords (double, unsigned) included.
        if (&re == &type || !cppName)
            return true;
        for (auto it = word.globalMatch(name); it.hasNext();) {
            const QString w = it.next().captured();
            if (cppKeywords().contains(w)) {
                refuse(at,
                       QStringLiteral("the %1 '%2'%3 is a C++ keyword").arg(what, name, of(where)));
                return false;
            }
            if (w.startsWith(QLatin1String("__")) ||
                (w.size() > 1 && w.at(0) == QLatin1Char('_') && w.at(1).isUpper())) {
                refuse(at, QStringLiteral("the %1 '%2'%3 is a name C++ reserves")
                               .arg(what, name, of(where)));
                return false;
            }
        }
        return true;
    };
    // A topic type's JSON structure is written without its database side.
    const auto checkMember = [&](const MemberInformation &mi, const QString &where,
                                 const QRegularExpression &member, bool database,
                                 const SourceLocation &at) {
        check(member, QStringLiteral("member"), mi.cpp.memberName, where, at);
        check(type, QStringLiteral("type"), mi.cpp.type, where, at);
        if (mi.enumeration)
            check(identifier, QStringLiteral("service"), mi.enumeration->serviceName, where, at);
        if (!database)
            return;
        check(identifier, QStringLiteral("table"), mi.db.table, where, at, false);
        check(identifier, QStringLiteral("column"), mi.db.columnName, where, at, false);
        check(identifier, QStringLiteral("view column"), mi.db.getColumnNameView(), where, at,
              false);
    };
    const SourceLocation serviceAt = m_reader.abbreviationLocation();
    check(identifier, QStringLiteral("name space"), m_ns, QString(), serviceAt);
    check(identifier, QStringLiteral("schema"), m_reader.getServiceAbbr(), QString(), serviceAt,
          false);

    // Every name the generated name space declares, with what declares it: one name, one thing.
    QHash<QString, QString> declared;
    QSet<QString> services{m_ns};
    const QMap<QString, bool> used = m_reader.usedServices();
    for (auto it = used.cbegin(); it != used.cend(); ++it)
        services.insert(it.key());
    for (const EnumInformation &ei : m_builder.enumInformations()) {
        if (!ei.serviceName.isEmpty())
            services.insert(ei.serviceName);
    }
    for (auto it = m_json.cbegin(); it != m_json.cend(); ++it) {
        if (const int sep = int(it.key().indexOf(QLatin1String("::"))); sep > 0)
            services.insert(it.key().left(sep));
    }
    const auto declare = [&](const QString &name, const QString &what, const SourceLocation &at) {
        if (name.isEmpty())
            return;
        if (services.contains(name)) {
            refuse(at, QStringLiteral("the %1 is named like the name space of the service %2")
                           .arg(what, name));
        } else if (isGeneratorName(name)) {
            refuse(at, QStringLiteral("the %1 is named like a name of the generated code or its "
                                      "support code, '%2'")
                           .arg(what, name));
        } else if (declared.contains(name)) {
            refuse(at,
                   QStringLiteral("the %1 is named like the %2").arg(what, declared.value(name)));
        } else {
            declared.insert(name, what);
        }
    };

    for (const EnumInformation &ei : m_builder.enumInformations()) {
        const QString where = QLatin1String("the enumeration ") + ei.enumName;
        if (!check(identifier, QStringLiteral("enumeration"), ei.enumName, QString(), ei.location))
            continue;
        declare(ei.enumName, where.mid(4), ei.location);
        declare(ei.enumName + QLatin1String("_def"), where.mid(4), ei.location);
        QSet<QString> keys;
        for (const EnumKeyValuePair &kv : ei.values) {
            if (!check(identifier, QStringLiteral("key"), kv.key, where, ei.location))
                continue;
            // The keys are members of E_def and reached through E, a TarnUtils::SafeEnum.
            if (kv.key == QLatin1String("type") || kv.key == QLatin1String("underlying") ||
                kv.key == QLatin1String("m_value") || kv.key == QLatin1String("SafeEnum") ||
                kv.key == ei.enumName + QLatin1String("_def"))
                refuse(ei.location, QStringLiteral("the key '%1' of %2 is a name the generated "
                                                   "enumeration has for itself")
                                        .arg(kv.key, where));
            else if (keys.contains(kv.key))
                refuse(ei.location,
                       QStringLiteral("the key '%1' of %2 is given twice").arg(kv.key, where));
            keys.insert(kv.key);
        }
    }

    // Member names named like a type of the name space would change what that name means inside
    // the structure; checked once every name is declared.
    QList<std::pair<QString, SourceLocation>> memberNames;

    QHash<QString, SourceLocation> structLocations;
    for (const ServiceStructInformation &ssi : m_reader.getStructToGenerate())
        structLocations.insert(ssi.name, ssi.location);
    for (const CompleteStructInformation &si : m_builder.structInformations()) {
        const SourceLocation at = structLocations.value(si.structName);
        if (check(identifier, QStringLiteral("struct"), si.structName, QString(), at))
            declare(si.structName, QLatin1String("service struct ") + si.structName, at);
        check(identifier, QStringLiteral("view"), si.viewName, si.structName, at, false);
        // The members of the C++ structure: each name once, none named like the structure.
        QHash<QString, MemberInformation> members;
        for (const MemberInformation &mi : si.member) {
            const SourceLocation memberAt = mi.db.location.isValid() ? mi.db.location : at;
            checkMember(mi, si.structName, identifier, true, memberAt);
            if (!mi.cpp.usedForCppStruct)
                continue;
            if (mi.cpp.memberName == si.structName)
                refuse(memberAt, QStringLiteral("the member '%1' is named like its structure")
                                     .arg(mi.cpp.memberName));
            else if (const auto other = members.constFind(mi.cpp.memberName);
                     other != members.cend())
                refuse(memberAt,
                       QStringLiteral("the column %1 of table %2 gives the member '%3' of %4, "
                                      "which the column %5 of table %6 gives already")
                           .arg(mi.db.columnName, mi.db.table, mi.cpp.memberName, si.structName,
                                other->db.columnName, other->db.table));
            else
                members.insert(mi.cpp.memberName, mi);
            memberNames.append({mi.cpp.memberName, memberAt});
        }
    }

    for (auto it = m_json.cbegin(); it != m_json.cend(); ++it) {
        const CompleteTopicTypeInformation ctti =
            m_builder.topicTypeInformationByStructType(it.key(), true);
        const SourceLocation at = ctti.location;
        if (!check(qualifiedName, QStringLiteral("topic type"), it.key(), QString(), at))
            continue;
        // Other services' types come with their own headers.
        if (it.key().contains(QLatin1String("::")))
            continue;
        declare(it.key(), QLatin1String("topic type ") + it.key(), at);
        QHash<QString, SourceLocation> memberAt;
        for (const IdlData &m : ctti.members)
            memberAt.insert(m.name, m.location);
        // The members of the base types come first in the derived structure and its JSON.
        QSet<QString> inherited;
        QSet<QString> bases;
        for (QString base = ctti.baseValueType; !base.isEmpty() && !bases.contains(base);
             base = m_builder.topicTypeInformationByStructType(base, true).baseValueType) {
            bases.insert(base);
            for (const MemberInformation &mi : m_json.value(base))
                inherited.insert(mi.cpp.memberName);
        }
        QSet<QString> own;
        for (const MemberInformation &mi : it.value()) {
            const SourceLocation where = memberAt.value(mi.cpp.memberName, at);
            checkMember(mi, it.key(), identifier, false, where);
            if (mi.cpp.memberName == it.key())
                refuse(where, QStringLiteral("the member '%1' is named like its topic type")
                                  .arg(mi.cpp.memberName));
            else if (inherited.contains(mi.cpp.memberName))
                refuse(where, QStringLiteral("the member '%1' of %2 repeats a member of its base "
                                             "type")
                                  .arg(mi.cpp.memberName, it.key()));
            else if (own.contains(mi.cpp.memberName))
                refuse(where, QStringLiteral("the member '%1' of %2 is given twice")
                                  .arg(mi.cpp.memberName, it.key()));
            own.insert(mi.cpp.memberName);
            memberNames.append({mi.cpp.memberName, where});
        }
    }
    for (const CompleteTableInformation &table : m_recording) {
        const SourceLocation at =
            m_builder.topicTypeInformationByStructType(table.structName, true).location;
        check(identifier, QStringLiteral("table"), table.name, QString(), at, false);
        check(qualifiedName, QStringLiteral("topic type"), table.structName, table.name, at);
        for (const MemberInformation &mi : table.columns)
            checkMember(mi, table.name, path, true, at);
    }
    for (const auto &[name, at] : std::as_const(memberNames)) {
        if (declared.contains(name) || services.contains(name))
            refuse(at, QStringLiteral("the member '%1' is named like the %2")
                           .arg(name, declared.contains(name)
                                          ? declared.value(name)
                                          : QLatin1String("name space of the service ") + name));
    }
    for (const Diagnostic &d : std::as_const(problems))
        std::fprintf(stderr, "%s\n", qPrintable(d.toString()));
    return problems.isEmpty();
}

// The C++ expression of `object` qualified with the schema of `table`.
QString Generator::qualified(const QString &table, const QString &object) const
{
    ExerciseDependency ed = m_reader.defaultExerciseDependency();
    const QMap<QString, CompleteTableInformation> tables = m_builder.getDbTables();
    if (tables.contains(table) && tables.value(table).exerciseDependency != Undefined)
        ed = tables.value(table).exerciseDependency;
    // A table in both schemas is used through the exercise's.
    if (ed & Exercise)
        return QLatin1String("exerciseSchema + ") + latin1(QLatin1Char('.') + object);
    return latin1(m_reader.getServiceAbbr() + QLatin1Char('.') + object);
}

void Generator::noteOtherService(const QString &qualifiedName)
{
    const int sep = qualifiedName.indexOf(QLatin1String("::"));
    if (sep > 0 && qualifiedName.left(sep) != m_ns)
        m_otherServices.insert(qualifiedName.left(sep));
}

void Generator::writeEnumeration(const EnumInformation &ei)
{
    m_h += QStringLiteral("struct %1_def {\n    enum type {\n").arg(ei.enumName);
    QStringList values;
    for (const EnumKeyValuePair &kv : ei.values)
        m_h += QStringLiteral("        %1 = %2,\n").arg(kv.key, QString::number(kv.value));
    m_h += QStringLiteral("    };\n};\nusing %1 = TarnUtils::SafeEnum<%1_def>;\n").arg(ei.enumName);
    m_h += QStringLiteral("inline std::vector<%1> enumerators(const %1 *)\n{\n    return {")
               .arg(ei.enumName);
    for (const EnumKeyValuePair &kv : ei.values)
        values << ei.enumName + QLatin1String("::") + kv.key;
    m_h += values.join(QLatin1String(", ")) + QLatin1String("};\n}\n\n");
}

// A member declaration of the generated structure: the C++ type and initial value of the model.
void Generator::writeDeclaration(const QString &type, const MemberInformation &mi)
{
    m_h += QLatin1String("    ") + type + QLatin1Char(' ') + mi.cpp.memberName;
    if (!mi.cpp.defaultValue.isEmpty())
        m_h += QLatin1String(" = ") + mi.cpp.defaultValue;
    m_h += QLatin1String(";\n");
    if (mi.enumeration)
        noteOtherService(mi.enumeration->serviceName + QLatin1String("::"));
}

// The members of a service struct's C++ structure (checkNames made sure their names differ).
QList<MemberInformation> structMembers(const CompleteStructInformation &si)
{
    QList<MemberInformation> members;
    for (const MemberInformation &mi : si.member) {
        if (mi.cpp.usedForCppStruct)
            members.append(mi);
    }
    return members;
}

void Generator::writeServiceStruct(const CompleteStructInformation &si)
{
    const QString &name = si.structName;
    const QList<MemberInformation> members = structMembers(si);
    m_h += QStringLiteral("struct %1 {\n").arg(name);
    for (const MemberInformation &mi : members)
        writeDeclaration(mi.cpp.type, mi);
    m_h += QLatin1String("};\n");
    m_h += QStringLiteral("bool insertRow(QSqlDatabase &db, const QString &exerciseSchema, %1 &s, "
                          "QString *error);\n"
                          "bool selectRows(QSqlDatabase &db, const QString &exerciseSchema, "
                          "QList<%1> &rows, QString *error);\n"
                          "bool deleteRows(QSqlDatabase &db, const QString &exerciseSchema, const "
                          "%1 *, QString *error);\n"
                          "QJsonObject toJsonObject(const %1 &s);\n"
                          "void fromJsonObject(const QJsonObject &o, %1 &s);\n")
               .arg(name);

    // The visitor: every C++ member once, with whether JSON carries it and, for an optional
    // member, the column's C++ type and how such a value becomes the member's database value.
    QSet<QString> inJson;
    QMap<QString, MemberInformation> twins;
    for (const MemberInformation &mi : si.member) {
        if (mi.cpp.usedForJson) {
            inJson.insert(mi.cpp.memberName);
            twins.insert(mi.cpp.memberName, mi);
        }
    }
    const QHash<QString, MemberInformation> points = coordinateTwins(si);
    m_h += QStringLiteral("template <typename V>\nvoid visitMembers(%1 &s, V &v)\n{\n").arg(name);
    for (const MemberInformation &mi : members) {
        const auto flag = [](bool b) { return b ? QLatin1String("true") : QLatin1String("false"); };
        const MemberInformation &twin = twins.value(mi.cpp.memberName);
        // carried by JSON, a key the database does not fill, the column type
        const QString flags =
            QStringLiteral("%1, %2, %3")
                .arg(flag(inJson.contains(mi.cpp.memberName)),
                     flag(mi.db.isPrimaryKey && !mi.db.hasSequence), cString(twin.db.datatype));
        if (isOptionalVariant(mi) && points.contains(columnKey(mi))) {
            m_h += QStringLiteral("    v.template optional<%1>(%4, s.%2, %3, [](const %1 &x) {\n"
                                  "        return QVariant::fromValue(x);\n    });\n")
                       .arg(points.value(columnKey(mi)).cpp.type, mi.cpp.memberName, flags,
                            cString(mi.cpp.memberName));
        } else if (isOptionalVariant(mi) && twins.contains(mi.cpp.memberName)) {
            m_h += QStringLiteral("    v.template optional<%1>(%5, s.%2, %3, [](const %1 &x) {\n"
                                  "        return WexSqlQuery::databaseValue(%4);\n    });\n")
                       .arg(twin.cpp.type, mi.cpp.memberName, flags,
                            toVariant(twin.cpp, QStringLiteral("x")), cString(mi.cpp.memberName));
        } else {
            m_h += QStringLiteral("    v.member(%3, s.%1, %2);\n")
                       .arg(mi.cpp.memberName, flags, cString(mi.cpp.memberName));
        }
    }
    m_h += QLatin1String("}\n\n");
    m_list += QStringLiteral("    f.template serviceStruct<%1>(%2);\n").arg(name, cString(name));

    writeServiceStructDb(si);
    writeServiceStructJson(si);
}

void Generator::writeServiceStructDb(const CompleteStructInformation &si)
{
    const QString &name = si.structName;
    // The chain's tables, root first, in the order their columns come.
    QStringList tables;
    for (const MemberInformation &mi : si.member) {
        if (!mi.db.table.isEmpty() && !tables.contains(mi.db.table))
            tables << mi.db.table;
    }

    // Insert: table by table; each table's generated key goes to the members that hold it (the
    // structure's keys, and the references of later tables to it).
    m_cpp +=
        QStringLiteral("bool insertRow(QSqlDatabase &db, const QString &exerciseSchema, %1 &s, "
                       "QString *error)\n{\n    Q_UNUSED(exerciseSchema);\n")
            .arg(name);
    const QHash<QString, MemberInformation> points = coordinateTwins(si);
    for (const QString &table : tables) {
        QStringList columns, placeholders, binds;
        // The table's key columns, every one of a key over several columns: the insert returns
        // them, those a sequence fills included.
        QStringList keys;
        // Columns with a default take it when the member holds no value (NULL: an optional
        // member without one, an invalid time, a null text); the insert returns what they took.
        QStringList defaulted;
        for (const MemberInformation &mi : si.member) {
            if (mi.db.table != table)
                continue;
            if (mi.db.isPrimaryKey && !mi.cpp.usedForCppStruct && !mi.cpp.usedForJson)
                keys << mi.db.columnName;
            if (!mi.db.usedForInsert)
                continue;
            const QString ph = QStringLiteral(":c%1").arg(columns.size());
            columns << mi.db.columnName;
            if (!mi.db.defaultValue.isEmpty() && !isCoordinate(mi) &&
                !points.contains(columnKey(mi)) && !keys.contains(mi.db.columnName)) {
                // Typed as the column, or PostgreSQL takes the parameter's type from the default.
                placeholders << QStringLiteral("COALESCE(CAST(%1 AS %2), %3)")
                                    .arg(ph, mi.db.datatype, mi.db.defaultValue);
                defaulted << mi.db.columnName;
            } else {
                placeholders << ph;
            }
            const QString m = QLatin1String("s.") + mi.cpp.memberName;
            const QString value = isOptionalVariant(mi) && points.contains(columnKey(mi))
                                      ? optionalCoordinateToVariant(points.value(columnKey(mi)), m)
                                      : toVariant(mi.cpp, m);
            binds << QStringLiteral("        q.bindValue(%1, %2);\n").arg(lit(ph), value);
        }
        const QString values = columns.isEmpty() ? QStringLiteral(" DEFAULT VALUES")
                                                 : QStringLiteral(" (%1) VALUES (%2)")
                                                       .arg(columns.join(QLatin1String(", ")),
                                                            placeholders.join(QLatin1String(", ")));
        const QStringList returned = keys + defaulted;
        const QString returning =
            returned.isEmpty() ? QString()
                               : QLatin1String(" RETURNING ") + returned.join(QLatin1String(", "));
        m_cpp += QStringLiteral("    {\n        WexSqlQuery q(db);\n"
                                "        if (!q.prepare(QLatin1String(\"INSERT INTO \") + %1 + "
                                "%2))\n"
                                "            return failed(q, error);\n")
                     .arg(qualified(table), sqlText(values + returning));
        m_cpp += binds.join(QString());
        m_cpp += QLatin1String("        if (!q.exec())\n            return failed(q, error);\n");
        if (!returned.isEmpty())
            m_cpp +=
                QLatin1String("        if (!q.next())\n            return failed(q, error);\n");
        for (qsizetype k = 0; k < returned.size(); ++k) {
            const QString &key = returned.at(k);
            const bool isKey = k < keys.size();
            for (const MemberInformation &mi : si.member) {
                if (!mi.cpp.usedForCppStruct)
                    continue;
                const bool ownKey = (!isKey || mi.db.isPrimaryKey) && mi.db.table == table &&
                                    mi.db.columnName == key;
                const bool reference = isKey && mi.fk && mi.fk->destination.tableName == table &&
                                       mi.fk->destination.columnName == key;
                if (ownKey || reference)
                    m_cpp += QLatin1String("        ") +
                             fromVariant(mi.cpp, QLatin1String("s.") + mi.cpp.memberName,
                                         QStringLiteral("q.value(%1)").arg(k)) +
                             QLatin1Char('\n');
            }
        }
        m_cpp += QLatin1String("    }\n");
    }
    m_cpp += QLatin1String("    return true;\n}\n\n");

    // Select: the structure's view for a chain of tables, else its table.
    const bool chain = tables.size() > 1;
    QStringList columns, reads, orderColumns;
    QString orderTable;
    for (const MemberInformation &mi : si.member) {
        if (!mi.db.usedForView)
            continue;
        const QString column = chain ? mi.db.getColumnNameView() : mi.db.columnName;
        // Ordered by the whole key of the first table, each column once.
        if (mi.db.isPrimaryKey && mi.cpp.usedForCppStruct && !orderColumns.contains(column) &&
            (orderTable.isEmpty() || orderTable == mi.db.table)) {
            orderTable = mi.db.table;
            orderColumns << column;
        }
        const QString m = QLatin1String("s.") + mi.cpp.memberName;
        const QString v = QStringLiteral("q.value(%1)").arg(columns.size());
        reads << QLatin1String("        ") +
                     (isOptionalVariant(mi) && points.contains(columnKey(mi))
                          ? optionalCoordinateFromVariant(points.value(columnKey(mi)), m, v)
                          : fromVariant(mi.cpp, m, v)) +
                     QLatin1Char('\n');
        columns << column;
    }
    const QString order = orderColumns.isEmpty() ? QString()
                                                 : QLatin1String(" ORDER BY ") +
                                                       orderColumns.join(QLatin1String(", "));
    const QString source =
        qualified(si.primaryTable->name, chain ? si.viewName : si.primaryTable->name);
    m_cpp += QStringLiteral("bool selectRows(QSqlDatabase &db, const QString &exerciseSchema, "
                            "QList<%1> &rows, QString *error)\n{\n"
                            "    Q_UNUSED(exerciseSchema);\n    WexSqlQuery q(db);\n"
                            "    if (!q.exec(%2 + %3 + %4))\n"
                            "        return failed(q, error);\n"
                            "    while (q.next()) {\n        %1 s;\n")
                 .arg(name,
                      latin1(QLatin1String("SELECT ") + columns.join(QLatin1String(", ")) +
                             QLatin1String(" FROM ")),
                      source, latin1(order));
    m_cpp += reads.join(QString());
    m_cpp += QLatin1String("        rows.append(s);\n    }\n    return true;\n}\n\n");

    m_cpp += QStringLiteral("bool deleteRows(QSqlDatabase &db, const QString &exerciseSchema, "
                            "const %1 *, QString *error)\n{\n    Q_UNUSED(exerciseSchema);\n")
                 .arg(name);
    for (const QString &table : tables) {
        m_cpp += QStringLiteral(
                     "    if (WexSqlQuery q(db); !q.exec(QLatin1String(\"DELETE FROM \") + %1))\n"
                     "        return failed(q, error);\n")
                     .arg(qualified(table));
    }
    m_cpp += QLatin1String("    return true;\n}\n\n");
}

void Generator::writeServiceStructJson(const CompleteStructInformation &si)
{
    QString to, from;
    for (const MemberInformation &mi : si.member) {
        if (!mi.cpp.usedForJson)
            continue;
        const QString m = QLatin1String("s.") + mi.cpp.memberName;
        const QString key = lit(mi.cpp.memberName);
        if (mi.cpp.isOptional) {
            // The member holds the database value: the twin's database fragments give the
            // column's C++ value, its JSON fragments the JSON value; NULL is JSON null.
            const QString value = isCoordinate(mi)
                                      ? m + QStringLiteral(".value<%1>()").arg(mi.cpp.type)
                                      : mi.cpp.fromVariantPre2 + m + mi.cpp.fromVariantPost;
            const QString back = isCoordinate(mi)
                                     ? QStringLiteral("QVariant::fromValue(value)")
                                     : QStringLiteral("WexSqlQuery::databaseValue(%1)")
                                           .arg(toVariant(mi.cpp, QStringLiteral("value")));
            to +=
                QStringLiteral(
                    "    o.insert(%1, %2.isNull() ? QJsonValue(QJsonValue::Null) : %3);\n")
                    .arg(key, m, toJsonValue(mi.cpp, QLatin1Char('(') + value + QLatin1Char(')')));
            from +=
                QStringLiteral(
                    "    if (const QJsonValue j = o.value(%1); j.isNull() || j.isUndefined()) {\n"
                    "        %2 = QVariant();\n    } else {\n"
                    "        %3 value{};\n        %4\n"
                    "        %2 = %5;\n    }\n")
                    .arg(key, m, mi.cpp.type,
                         fromJsonValue(mi.cpp, QStringLiteral("value"), QStringLiteral("j")), back);
            continue;
        }
        to += QStringLiteral("    o.insert(%1, %2);\n").arg(key, toJsonValue(mi.cpp, m));
        from += QLatin1String("    ") +
                fromJsonValue(mi.cpp, m, QStringLiteral("o.value(%1)").arg(key)) +
                QLatin1Char('\n');
    }
    m_cpp += QStringLiteral("QJsonObject toJsonObject(const %1 &s)\n{\n    QJsonObject o;\n%2"
                            "    return o;\n}\n\n"
                            "void fromJsonObject(const QJsonObject &o, %1 &s)\n{\n%3}\n\n")
                 .arg(si.structName, to, from);
}

// The base type of a topic type, as the generated name of its structure.
QString Generator::baseOf(const QString &topicType)
{
    const CompleteTopicTypeInformation ctti =
        m_builder.topicTypeInformationByStructType(topicType, true);
    return ctti.baseValueType;
}

void Generator::writeTopicTypes()
{
    // Own types only (other services' come with their headers), each after the types it holds.
    std::function<void(const QString &)> write = [&](const QString &name) {
        if (m_writtenTopics.contains(name) || !m_json.contains(name) ||
            name.contains(QLatin1String("::")))
            return;
        m_writtenTopics.insert(name);
        const QString base = baseOf(name);
        if (!base.isEmpty())
            write(base);
        const CompleteTopicTypeInformation ctti =
            m_builder.topicTypeInformationByStructType(name, true);
        for (const IdlData &m : ctti.members) {
            QSharedPointer<DataTypeInfo> type = m.dataTypeInfo;
            while (type && type->isSequence())
                type = type->innerDataType();
            if (type && type->isStructure())
                write(type->idlType());
        }
        writeTopicType(name, m_json.value(name));
    };
    for (auto it = m_json.cbegin(); it != m_json.cend(); ++it) {
        if (it.key().contains(QLatin1String("::")))
            noteOtherService(it.key());
        else
            write(it.key());
    }
    for (const CompleteTableInformation &table : m_recording)
        writeRecordingTable(table);

    // The data types the model stores as JSON somewhere: each must have its JSON conversions.
    for (const QSharedPointer<DataTypeInfo> &type : m_builder.getSerializeFromToJsonTopics()) {
        m_cpp +=
            QStringLiteral(
                "static_assert(std::is_same_v<decltype(toJson(std::declval<const %1 &>())), "
                "QJsonValue>);\n"
                "static_assert(std::is_convertible_v<decltype(fromJson<%1>(QJsonValue())), %1>);\n")
                .arg(type->cppType());
    }
    if (!m_builder.getSerializeFromToJsonTopics().isEmpty())
        m_cpp += QLatin1Char('\n');
}

void Generator::writeTopicType(const QString &name, const QList<MemberInformation> &members)
{
    const QString base = baseOf(name);
    m_h += QStringLiteral("struct %1%2 {\n")
               .arg(name, base.isEmpty() ? QString() : QLatin1String(" : ") + base);
    for (const MemberInformation &mi : members)
        writeDeclaration(mi.cpp.type, mi);
    // Recording-table columns reach nested members through accessor calls, as the middleware's
    // types do: a structure answers the call with itself.
    m_h += QStringLiteral("    %1 &operator()() { return *this; }\n"
                          "    const %1 &operator()() const { return *this; }\n};\n")
               .arg(name);
    m_h += QStringLiteral("QJsonObject toJsonObject(const %1 &s);\n"
                          "void fromJsonObject(const QJsonObject &o, %1 &s);\n")
               .arg(name);
    m_h += QStringLiteral("template <typename V>\nvoid visitMembers(%1 &s, V &v)\n{\n").arg(name);
    if (!base.isEmpty())
        m_h += QStringLiteral("    visitMembers(static_cast<%1 &>(s), v);\n").arg(base);
    for (const MemberInformation &mi : members)
        m_h += QStringLiteral("    v.member(%2, s.%1, true, false, \"\");\n")
                   .arg(mi.cpp.memberName, cString(mi.cpp.memberName));
    m_h += QLatin1String("}\n\n");

    QString to, from;
    if (!base.isEmpty()) {
        to = QStringLiteral("    QJsonObject o = toJsonObject(static_cast<const %1 &>(s));\n")
                 .arg(base);
        from = QStringLiteral("    fromJsonObject(o, static_cast<%1 &>(s));\n").arg(base);
    } else {
        to = QStringLiteral("    QJsonObject o;\n");
    }
    for (const MemberInformation &mi : members) {
        const QString m = QLatin1String("s.") + mi.cpp.memberName;
        const QString key = lit(mi.cpp.memberName);
        to += QStringLiteral("    o.insert(%1, %2);\n").arg(key, toJsonValue(mi.cpp, m));
        from += QLatin1String("    ") +
                fromJsonValue(mi.cpp, m, QStringLiteral("o.value(%1)").arg(key)) +
                QLatin1Char('\n');
    }
    m_cpp += QStringLiteral("QJsonObject toJsonObject(const %1 &s)\n{\n%2    return o;\n}\n\n"
                            "void fromJsonObject(const QJsonObject &o, %1 &s)\n{\n%3}\n\n")
                 .arg(name, to, from);
    m_list += QStringLiteral("    f.template topicType<%1>(%2);\n").arg(name, cString(name));
}

void Generator::writeRecordingTable(const CompleteTableInformation &table)
{
    const QString &type = table.structName;
    QStringList columns, placeholders, binds, reads;
    for (const MemberInformation &mi : table.columns) {
        // The record key (rec_id) is the database's; every other column is a sample's member.
        if (mi.cpp.memberName.isEmpty())
            continue;
        const QString ph = QStringLiteral(":c%1").arg(columns.size());
        binds << QStringLiteral("    q.bindValue(%1, %2);\n")
                     .arg(lit(ph), toVariant(mi.cpp, QLatin1String("sample.") + mi.cpp.memberName));
        reads << QLatin1String("        ") +
                     fromVariant(mi.cpp, QLatin1String("sample.") + mi.cpp.memberName,
                                 QStringLiteral("q.value(%1)").arg(columns.size())) +
                     QLatin1Char('\n');
        columns << mi.db.columnName;
        placeholders << ph;
    }
    const QString target =
        QLatin1String("exerciseSchema + ") + latin1(QLatin1Char('.') + table.name);
    m_h += QStringLiteral("bool insertRecord(QSqlDatabase &db, const QString &exerciseSchema, "
                          "const %1 &sample, QString *error);\n"
                          "bool selectRecords(QSqlDatabase &db, const QString &exerciseSchema, "
                          "QList<%1> &samples, QString *error);\n\n")
               .arg(type);
    m_cpp += QStringLiteral("bool insertRecord(QSqlDatabase &db, const QString &exerciseSchema, "
                            "const %1 &sample, QString *error)\n{\n    WexSqlQuery q(db);\n"
                            "    if (!q.prepare(QLatin1String(\"INSERT INTO \") + %2 + %3))\n"
                            "        return failed(q, error);\n")
                 .arg(type, target,
                      latin1(QStringLiteral(" (%1) VALUES (%2)")
                                 .arg(columns.join(QLatin1String(", ")),
                                      placeholders.join(QLatin1String(", ")))));
    m_cpp += binds.join(QString());
    m_cpp += QLatin1String("    return q.exec() || failed(q, error);\n}\n\n");
    m_cpp += QStringLiteral("bool selectRecords(QSqlDatabase &db, const QString &exerciseSchema, "
                            "QList<%1> &samples, QString *error)\n{\n    WexSqlQuery q(db);\n"
                            "    if (!q.exec(%2 + %3 + QLatin1String(\" ORDER BY rec_id\")))\n"
                            "        return failed(q, error);\n"
                            "    while (q.next()) {\n        %1 sample;\n")
                 .arg(type,
                      latin1(QLatin1String("SELECT ") + columns.join(QLatin1String(", ")) +
                             QLatin1String(" FROM ")),
                      target);
    m_cpp += reads.join(QString());
    m_cpp += QLatin1String("        samples.append(sample);\n    }\n    return true;\n}\n\n");
    m_list += QStringLiteral("    f.template recordedTopic<%1>(%2);\n").arg(type, cString(type));
}

bool Generator::generate(const QString &outputDir)
{
    for (const CompleteTopicTypeInformation &ctti : m_builder.topicTypeInformations())
        m_builder.buildJSonStructureInformationFromIdlData(ctti);
    // Recording tables also make sure their types have JSON descriptions.
    m_recording = m_builder.getRecordingTopicTables();
    m_json = m_builder.jsonStructureInformation();
    if (!checkNames())
        return false;

    for (const EnumInformation &ei : m_builder.enumInformations())
        writeEnumeration(ei);
    for (const CompleteStructInformation &si : m_builder.structInformations())
        writeServiceStruct(si);
    writeTopicTypes();

    QString header =
        QStringLiteral("// Generated by codegen-example from the service %1. Do not edit.\n"
                       "#pragma once\n\n#include <CodeGenSupport.h>\n\n"
                       "#include <QJsonObject>\n#include <QList>\n#include <QSqlDatabase>\n")
            .arg(m_ns);
    QStringList others(m_otherServices.cbegin(), m_otherServices.cend());
    others.sort();
    for (const QString &other : others)
        header += QStringLiteral("#include \"%1.h\"\n").arg(other);
    header += QStringLiteral("\nnamespace %1 {\n\ninline const QString globalSchema = %2;\n\n")
                  .arg(m_ns, lit(m_reader.getServiceAbbr()));
    header += m_h;
    header +=
        QStringLiteral(
            "template <typename F>\nvoid forEachGenerated(F &f)\n{\n%1}\n\n} // namespace %2\n")
            .arg(m_list, m_ns);

    const QString source =
        QStringLiteral(
            "// Generated by codegen-example from the service %1. Do not edit.\n"
            "#include \"%1.h\"\n\n#include <QSqlError>\n\nnamespace %1 {\n\nnamespace {\n"
            "[[maybe_unused]] bool failed(const QSqlQuery &q, QString *error)\n{\n"
            "    if (error)\n"
            "        *error = q.lastError().text() + QLatin1String(\" in: \") + q.lastQuery();\n"
            "    return false;\n}\n} // namespace\n\n%2} // namespace %1\n")
            .arg(m_ns, m_cpp);

    for (const auto &[name, text] : {std::pair(m_ns + QLatin1String(".h"), header),
                                     std::pair(m_ns + QLatin1String(".cpp"), source)}) {
        QSaveFile file(QDir(outputDir).filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
            std::fprintf(stderr, "codegen-example: cannot write %s: %s\n",
                         qPrintable(file.fileName()), qPrintable(file.errorString()));
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes C++ structures with database and JSON "
                                                    "conversions for a service description."));
    parser.addHelpOption();
    const QCommandLineOption configOption(
        {QStringLiteral("c"), QStringLiteral("config-dir")},
        QStringLiteral("Directory whose xml/ folder holds the other services."),
        QStringLiteral("dir"));
    const QCommandLineOption idlOption(QStringLiteral("idl-info"),
                                       QStringLiteral("IDL information file."),
                                       QStringLiteral("file"));
    const QCommandLineOption outputOption({QStringLiteral("o"), QStringLiteral("output-dir")},
                                          QStringLiteral("Where the sources go."),
                                          QStringLiteral("dir"));
    parser.addOptions({configOption, idlOption, outputOption});
    parser.addPositionalArgument(QStringLiteral("service"),
                                 QStringLiteral("Service description file."));
    parser.process(app);
    if (parser.positionalArguments().size() != 1 || !parser.isSet(outputOption)) {
        std::fprintf(stderr, "codegen-example: give one service file and --output-dir\n");
        return 2;
    }
    const QString file = parser.positionalArguments().first();
    if (parser.isSet(configOption))
        Wex::setDirectories(Wex::ConfigFile, parser.values(configOption));

    // Every warning and error about the description, compiler style (fleet.xml:117:7: error:
    // ...); after any error nothing is written. The library's log would only repeat them.
    Wex::setGlobalLogThreshold(Wex::Fatal);
    const auto report = [](const Diagnostics &diagnostics) {
        for (const Diagnostic &d : diagnostics)
            std::fprintf(stderr, "%s\n", qPrintable(d.toString()));
        return !hasErrors(diagnostics);
    };
    try {
        XmlReader reader;
        const bool read = reader.readServiceFile(file, parser.value(idlOption), nullptr);
        if (!report(reader.diagnostics()) || !read) {
            std::fprintf(stderr, "codegen-example: %s: the service description could not be read\n",
                         qPrintable(file));
            return 1;
        }
        StructBuilder builder(&reader);
        const bool built = builder.buildStructures();
        if (!report(builder.diagnostics()) || !built) {
            std::fprintf(stderr, "codegen-example: %s: the model could not be built\n",
                         qPrintable(file));
            return 1;
        }
        // Sources for a description whose scripts PostgreSQL would refuse would work with no
        // database: the scripts' checks come first, as codegen-sql runs them (exercise 0).
        SqlGenerator sql(&reader, &builder);
        const bool generated = sql.generateData(0);
        if (!report(sql.diagnostics()) || !generated) {
            std::fprintf(stderr, "codegen-example: %s: the SQL scripts would be refused\n",
                         qPrintable(file));
            return 1;
        }
        const QString outputDir = parser.value(outputOption);
        if (!QDir().mkpath(outputDir)) {
            std::fprintf(stderr, "codegen-example: cannot create %s\n", qPrintable(outputDir));
            return 1;
        }
        return Generator(reader, builder).generate(outputDir) ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "codegen-example: %s: %s\n", qPrintable(file), e.what());
        return 1;
    }
}
