// The checks that keep a script from failing halfway on PostgreSQL 15: a description that would
// give such a script is refused with a message naming the objects involved.
#include "sql/SqlValidation_p.h"

#include <CodeGen/StructBuilder.h>

#include <QRegularExpression>

#include <iterator>

namespace CodeGen {
namespace SqlGen {

namespace {

// Generated from postgres-reserved-words.txt.
const char *const reservedWords[] = {
#include "PostgresReservedWords.inc"
};

const QSet<QString> &reservedWordSet()
{
    static const QSet<QString> words = [] {
        QSet<QString> set;
        set.reserve(qsizetype(std::size(reservedWords)));
        for (const char *word : reservedWords)
            set.insert(QString::fromLatin1(word));
        return set;
    }();
    return words;
}

QString asciiLower(const QString &text)
{
    // Most names are lower case already: they are shared, not copied.
    bool upper = false;
    for (const QChar c : text)
        upper = upper || (c.unicode() >= 'A' && c.unicode() <= 'Z');
    if (!upper)
        return text;
    QString lower = text;
    for (QChar &c : lower) {
        const char16_t u = c.unicode();
        if (u >= 'A' && u <= 'Z')
            c = QChar(char16_t(u + ('a' - 'A')));
    }
    return lower;
}

int utf8Bytes(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// The code point at i, and how many UTF-16 units it takes.
char32_t codePointAt(const QString &text, qsizetype i, int *units)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    }
    *units = 1;
    return c.unicode();
}

QString capitalized(const QString &text)
{
    if (text.isEmpty() || !text.at(0).isLower())
        return text;
    return text.at(0).toUpper() + text.mid(1);
}

// Lower case, single blanks, array brackets and modifiers left in place.
QString normalizedType(const QString &datatype)
{
    return asciiLower(datatype.simplified());
}

// The type without its array brackets ("integer[][]" -> "integer"); *isArray tells whether
// there were any.
QString withoutArrayBrackets(const QString &type, bool *isArray)
{
    static const QRegularExpression brackets(QStringLiteral("(\\s*\\[\\s*\\d*\\s*\\])+$"));
    const QRegularExpressionMatch match = brackets.match(type);
    *isArray = match.hasMatch();
    return match.hasMatch() ? type.left(match.capturedStart()).trimmed() : type;
}

// The family of a column type for comparing the two ends of a foreign key: integers, exact
// numbers, floating-point numbers, character strings, booleans; any other type stands for itself
// (an array with its element type).
QString keyTypeFamily(const QString &datatype)
{
    bool isArray = false;
    const QString type = withoutArrayBrackets(normalizedType(datatype), &isArray);
    const QString base = type.section(QLatin1Char('('), 0, 0).trimmed();
    if (isArray)
        return QLatin1String("array of ") + base;
    static const QHash<QString, QString> families = [] {
        QHash<QString, QString> map;
        for (const char *name :
             {"smallint", "int2", "integer", "int", "int4", "bigint", "int8", "smallserial",
              "serial2", "serial", "serial4", "bigserial", "serial8"})
            map.insert(QLatin1String(name), QStringLiteral("integer"));
        for (const char *name : {"numeric", "decimal", "dec"})
            map.insert(QLatin1String(name), QStringLiteral("numeric"));
        for (const char *name : {"real", "float4", "float8", "double precision", "float"})
            map.insert(QLatin1String(name), QStringLiteral("float"));
        for (const char *name :
             {"text", "varchar", "character varying", "char varying", "char", "character", "name"})
            map.insert(QLatin1String(name), QStringLiteral("string"));
        for (const char *name : {"boolean", "bool"})
            map.insert(QLatin1String(name), QStringLiteral("boolean"));
        return map;
    }();
    return families.value(base, base);
}

// Whether PostgreSQL can compare a key column of type `source` with the destination's type: the
// same family, or one the source widens to without a cast (an integer to an exact or floating
// number, an exact number to a floating one).
bool keyTypesCompare(const QString &source, const QString &destination)
{
    const QString from = keyTypeFamily(source);
    const QString to = keyTypeFamily(destination);
    if (from == to)
        return true;
    if (from == QLatin1String("integer"))
        return to == QLatin1String("numeric") || to == QLatin1String("float");
    return from == QLatin1String("numeric") && to == QLatin1String("float");
}

bool isPoint(const QString &modelType)
{
    const QString lower = asciiLower(modelType);
    return lower == QLatin1String("point_2d") || lower == QLatin1String("point_3d");
}

QString schemaText(int set, const QString &abbreviation)
{
    return set == 0 ? QStringLiteral("schema '%1'").arg(abbreviation)
                    : QStringLiteral("the exercise schema");
}

const char *relationKindText(int kind)
{
    switch (kind) {
    case ScriptChecks::TableRelation:
        return "table";
    case ScriptChecks::ViewRelation:
        return "view";
    case ScriptChecks::SequenceRelation:
        return "sequence";
    case ScriptChecks::PrimaryKeyRelation:
        return "primary-key";
    case ScriptChecks::UniqueRelation:
        return "unique-constraint";
    case ScriptChecks::IndexRelation:
        return "index";
    }
    return "relation";
}

const char *constraintKindText(int kind)
{
    switch (kind) {
    case ScriptChecks::PrimaryKeyConstraint:
        return "primary-key";
    case ScriptChecks::ForeignKeyConstraint:
        return "foreign-key";
    case ScriptChecks::UniqueConstraint:
        return "unique-constraint";
    }
    return "constraint";
}

} // namespace

qsizetype utf8Length(const QString &name)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < name.size();) {
        int units = 1;
        bytes += utf8Bytes(codePointAt(name, i, &units));
        i += units;
    }
    return bytes;
}

QString cutIdentifier(const QString &name)
{
    if (name.size() <= maxIdentifierBytes / 3)
        return name; // even at three bytes a unit it fits
    if (name.size() <= maxIdentifierBytes) {
        bool ascii = true;
        for (const QChar c : name)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            return name;
    }
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < name.size();) {
        int units = 1;
        bytes += utf8Bytes(codePointAt(name, i, &units));
        if (bytes > maxIdentifierBytes)
            return name.left(i);
        i += units;
    }
    return name;
}

QString foldIdentifier(const QString &name)
{
    return cutIdentifier(asciiLower(name));
}

bool isPlainIdentifier(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size();) {
        int units = 1;
        const char32_t c = codePointAt(name, i, &units);
        bool ok;
        if (c < 0x80) {
            ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
                 (i > 0 && ((c >= '0' && c <= '9') || c == '$'));
        } else {
            const QChar::Category category = QChar::category(c);
            const bool letter =
                category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other;
            const bool markOrNumber =
                (category >= QChar::Mark_NonSpacing && category <= QChar::Mark_Enclosing) ||
                (category >= QChar::Number_DecimalDigit && category <= QChar::Number_Other);
            ok = letter || (i > 0 && markOrNumber);
        }
        if (!ok)
            return false;
        i += units;
    }
    return true;
}

bool isReservedWord(const QString &name)
{
    static const qsizetype longest = [] {
        qsizetype length = 0;
        for (const QString &word : reservedWordSet())
            length = qMax(length, word.size());
        return length;
    }();
    if (name.size() > longest)
        return false;
    return reservedWordSet().contains(asciiLower(name));
}

bool isPostgresType(const QString &datatype)
{
    bool isArray = false;
    const QString type = withoutArrayBrackets(normalizedType(datatype), &isArray);
    static const QSet<QString> plainTypes = [] {
        const char *const names[] = {
            "bigint",        "int8",         "boolean",        "bool",           "box",
            "bytea",         "cidr",         "circle",         "date",           "double precision",
            "float4",        "float8",       "real",           "inet",           "integer",
            "int",           "int4",         "int2",           "smallint",       "json",
            "jsonb",         "line",         "lseg",           "macaddr",        "macaddr8",
            "money",         "path",         "pg_lsn",         "pg_snapshot",    "point",
            "polygon",       "text",         "tsquery",        "tsvector",       "txid_snapshot",
            "uuid",          "xml",          "int4range",      "int8range",      "numrange",
            "tsrange",       "tstzrange",    "daterange",      "int4multirange", "int8multirange",
            "nummultirange", "tsmultirange", "tstzmultirange", "datemultirange", "oid",
            "name",          "regclass"};
        QSet<QString> set;
        for (const char *name : names)
            set.insert(QString::fromLatin1(name));
        return set;
    }();
    if (plainTypes.contains(type))
        return true;
    // serial types are only shorthands in CREATE TABLE; no array of them exists.
    static const QRegularExpression serial(
        QStringLiteral("^(bigserial|serial8|serial|serial4|smallserial|serial2)$"));
    if (serial.match(type).hasMatch())
        return !isArray;
    static const QRegularExpression modified(QStringLiteral(
        "^(?:(?:timestamp|time)(?: ?\\( ?\\d+ ?\\))?(?: (?:with|without) time zone)?"
        "|(?:timestamptz|timetz|interval)(?: ?\\( ?\\d+ ?\\))?"
        "|(?:character varying|char varying|varchar|character|char|bit varying|varbit|bit)"
        "(?: ?\\( ?\\d+ ?\\))?"
        "|(?:numeric|decimal|dec)(?: ?\\( ?\\d+ ?(?:, ?-?\\d+ ?)?\\))?"
        "|float(?: ?\\( ?\\d+ ?\\))?)$"));
    return modified.match(type).hasMatch();
}

bool canBeIndexed(const QString &datatype)
{
    bool isArray = false;
    const QString type = withoutArrayBrackets(normalizedType(datatype), &isArray);
    static const QSet<QString> unordered = [] {
        const char *const names[] = {"json", "xml",  "point",   "line",  "lseg",
                                     "box",  "path", "polygon", "circle"};
        QSet<QString> set;
        for (const char *name : names)
            set.insert(QString::fromLatin1(name));
        return set;
    }();
    return !unordered.contains(type);
}

// ---- ScriptChecks ---------------------------------------------------------------------------

ScriptChecks::ScriptChecks(const QString &abbreviation) : m_abbreviation(abbreviation)
{
}

const ScriptChecks::TypeFacts &ScriptChecks::typeFacts(const QString &datatype)
{
    // A service uses a handful of type texts for thousands of columns.
    auto found = m_types.find(datatype);
    if (found == m_types.end()) {
        const bool known = isPostgresType(datatype);
        found = m_types.insert(datatype, TypeFacts{known, canBeIndexed(datatype),
                                                   known && normalizedType(datatype).contains(
                                                                QLatin1String("serial"))});
    }
    return found.value();
}

void ScriptChecks::problem(const QString &text, const SourceLocation &location)
{
    // A table in both schemas meets the same clash twice.
    if (m_problemSet.contains(text))
        return;
    m_problemSet.insert(text);
    m_problems.append(Problem{text, location});
}

const char *nameFault(const QString &name, bool standsAlone)
{
    if (name.isEmpty())
        return ": the name is empty";
    if (!isPlainIdentifier(name))
        return ": the name is not a plain SQL identifier (letters, digits, _ and $, beginning with "
               "a letter or _)";
    if (standsAlone && isReservedWord(name))
        return ": the name is a reserved word of PostgreSQL 15";
    return nullptr;
}

// The abbreviation names the service's own schema: never one PostgreSQL keeps for itself, the
// shared public schema (the global script drops its tables), or an exercise schema (the two
// scripts would share one schema, each dropping what the other created).
const char *schemaNameFault(const QString &abbreviation)
{
    static const QRegularExpression exerciseSchema(QStringLiteral("^ex_\\d+$"),
                                                   QRegularExpression::CaseInsensitiveOption);
    const QString lower = asciiLower(abbreviation);
    if (lower.startsWith(QLatin1String("pg_")))
        return ": the prefix pg_ is kept for the system schemas of PostgreSQL, which refuses to "
               "create such a schema";
    if (lower == QLatin1String("public") || lower == QLatin1String("information_schema"))
        return ": the name is a schema every database shares, which the scripts of the service "
               "would drop tables of and grant rights in";
    if (exerciseSchema.match(lower).hasMatch())
        return ": the name has the form of an exercise schema (ex_<number>), which would make "
               "the global schema and that exercise's schema one";
    return nullptr;
}

// The subject's text is only made for a name that is refused: most names pass.
template <typename What>
void ScriptChecks::checkName(const What &what, const QString &name, bool standsAlone,
                             const SourceLocation &location)
{
    if (const char *fault = nameFault(name, standsAlone))
        problem(what() + QLatin1String(fault), location);
}

void ScriptChecks::clash(const Entry &first, const Entry &second, const QString &where)
{
    const QString folded = foldIdentifier(second.name);
    const QLatin1String firstKind(first.kindText);
    const QLatin1String secondKind(second.kindText);
    if (first.owner == second.owner && firstKind == secondKind) {
        problem(QStringLiteral("%1 gives the %2 name '%3' twice in %4")
                    .arg(capitalized(first.owner), firstKind, folded, where),
                second.location);
    } else if (firstKind == secondKind) {
        problem(QStringLiteral("%1 and %2 both give the %3 name '%4' in %5")
                    .arg(capitalized(first.owner), second.owner, firstKind, folded, where),
                second.location);
    } else {
        problem(QStringLiteral("%1 gives the %2 name '%3' and %4 the %5 name '%6', which "
                               "PostgreSQL takes as one name '%7' in %8")
                    .arg(capitalized(first.owner), firstKind, first.name, second.owner, secondKind,
                         second.name, folded, where),
                second.location);
    }
}

void ScriptChecks::relation(ExerciseDependency ed, RelationKind kind, const QString &name,
                            const QString &owner, const QString &statement,
                            const SourceLocation &location)
{
    const QString key = foldIdentifier(name);
    for (int set = 0; set < 2; ++set) {
        if (!(ed & (1u << set)))
            continue;
        QHash<QString, Entry> &relations = m_relations[set];
        const auto found = relations.find(key);
        if (found == relations.end()) {
            relations.insert(key,
                             Entry{name, relationKindText(kind), owner, statement, kind, location});
            continue;
        }
        // CREATE OR REPLACE VIEW: the same view twice is one view, and a view the script only
        // drops takes whatever view of that name it creates.
        if (kind == ViewRelation && found->kind == ViewRelation) {
            if (statement.isEmpty() || statement == found->statement)
                continue;
            if (found->statement.isEmpty()) {
                found->statement = statement;
                found->owner = owner;
                continue;
            }
        }
        // The recording tables come after the service's own tables.
        const auto topic = m_recordingTopics.constFind(key);
        const QString secondOwner =
            kind == TableRelation && topic != m_recordingTopics.constEnd()
                ? QStringLiteral("the recording table of topic '%1'").arg(topic.value())
                : owner;
        clash(found.value(),
              Entry{name, relationKindText(kind), secondOwner, statement, kind, location},
              schemaText(set, m_abbreviation));
    }
}

void ScriptChecks::tableConstraint(ExerciseDependency ed, ConstraintKind kind, const QString &table,
                                   const QString &name, const QString &owner,
                                   const SourceLocation &location)
{
    const QString key =
        QLatin1String("c\x01") + foldIdentifier(table) + QLatin1Char('\x01') + foldIdentifier(name);
    const Entry entry{name, constraintKindText(kind), owner, QString(), kind, location};
    for (int set = 0; set < 2; ++set) {
        if (!(ed & (1u << set)))
            continue;
        QHash<QString, Entry> &objects = m_tableObjects[set];
        const auto found = objects.find(key);
        if (found == objects.end()) {
            objects.insert(key, entry);
            continue;
        }
        // Primary keys and unique constraints are indexes as well: the relation check names
        // their clash.
        if (kind != ForeignKeyConstraint && found->kind != ForeignKeyConstraint)
            continue;
        clash(found.value(), entry,
              QStringLiteral("table '%1' of %2").arg(table, schemaText(set, m_abbreviation)));
    }
}

void ScriptChecks::trigger(ExerciseDependency ed, const QString &table, const QString &name,
                           const QString &owner, const QString &statement,
                           const SourceLocation &location)
{
    const QString key =
        QLatin1String("t\x01") + foldIdentifier(table) + QLatin1Char('\x01') + foldIdentifier(name);
    const Entry entry{name, "trigger", owner, statement, 0, location};
    for (int set = 0; set < 2; ++set) {
        if (!(ed & (1u << set)))
            continue;
        QHash<QString, Entry> &objects = m_tableObjects[set];
        const auto found = objects.find(key);
        if (found == objects.end()) {
            objects.insert(key, entry);
            continue;
        }
        // The script drops each trigger before creating it: the same trigger twice is one.
        if (found->statement == statement)
            continue;
        clash(found.value(), entry,
              QStringLiteral("table '%1' of %2").arg(table, schemaText(set, m_abbreviation)));
    }
}

void ScriptChecks::function(ExerciseDependency ed, const QString &name, const QString &owner,
                            const QString &body, const SourceLocation &location)
{
    if (!(ed & GlobalAndExercise))
        return;
    const QString key = foldIdentifier(name);
    const auto found = m_functions.find(key);
    if (found == m_functions.end()) {
        m_functions.insert(key, Entry{name, "function", owner, body, 0, location});
        return;
    }
    if (found->statement == body)
        return;
    problem(QStringLiteral("%1 and %2 both give the function 'public.%3', with different "
                           "bodies: the second would replace the first, for every table and "
                           "exercise")
                .arg(capitalized(found->owner), owner, key),
            location);
}

void ScriptChecks::checkServiceNames(const XmlReader &reader)
{
    const SourceLocation abbreviationAt = reader.abbreviationLocation();
    const auto abbreviation = [&] {
        return QStringLiteral("Service abbreviation '%1'").arg(m_abbreviation);
    };
    checkName(abbreviation, m_abbreviation, true, abbreviationAt);
    if (const char *fault = schemaNameFault(m_abbreviation))
        problem(abbreviation() + QLatin1String(fault), abbreviationAt);

    const auto views = reader.getViews();
    for (const auto &view : views) {
        if (view)
            checkName([&] { return QStringLiteral("View '%1'").arg(view->name); }, view->name,
                      false, view->location);
    }

    const QList<EnumInformation> enumerations = reader.getEnumerations();
    for (const EnumInformation &ei : enumerations) {
        // A table the service describes is checked as a table when it is generated.
        if (!ei.tableName.isEmpty() && !reader.getTable(ei.tableName)) {
            checkName(
                [&] {
                    return QStringLiteral("Table '%1' of enumeration '%2'")
                        .arg(ei.tableName, ei.enumName);
                },
                ei.tableName, true, ei.location);
        }
    }

    const QList<ServiceStructInformation> structs = reader.getStructToGenerate();
    for (const ServiceStructInformation &ssi : structs) {
        for (const DbNotifcationInformation &notification : ssi.dbNotifications) {
            checkName(
                [&] {
                    return QStringLiteral("Notification '%1' of service struct '%2'")
                        .arg(notification.methodName, ssi.name);
                },
                notification.methodName, false, notification.location);
        }
    }

    const QMap<QString, TopicTypeInformation> topics = reader.getIdlStructInformation();
    for (const TopicTypeInformation &tti : topics) {
        checkName([&] { return QStringLiteral("Topic type '%1'").arg(tti.name); }, tti.name, false,
                  tti.location);
        for (const IdlColumnInformation &column : tti.columns) {
            checkName(
                [&] {
                    return QStringLiteral("Member '%1' of topic type '%2'")
                        .arg(column.name, tti.name);
                },
                column.name, false, column.location);
        }
    }
}

void ScriptChecks::checkExerciseSchema(const QString &schema, int exerciseId)
{
    checkName(
        [&] {
            return QStringLiteral("Exercise schema '%1' (exercise number %2)")
                .arg(schema, QString::number(exerciseId));
        },
        schema, true, SourceLocation{});
}

void ScriptChecks::checkTable(const CompleteTableInformation &cti, const QString &topic)
{
    const QString where =
        topic.isEmpty() ? QStringLiteral("table '%1'").arg(cti.name)
                        : QStringLiteral("table '%1' of recorded topic '%2'").arg(cti.name, topic);
    checkName([&] { return capitalized(where); }, cti.name, true, cti.location);
    if (!topic.isEmpty())
        m_recordingTopics.insert(foldIdentifier(cti.name), topic);

    TableFacts facts;
    facts.name = cti.name;
    facts.ed = cti.exerciseDependency;
    facts.columns.reserve(cti.columns.size());
    facts.location = cti.location;

    // A column the model gives twice (an enumeration's table that is also a service struct's
    // table) is written once; two columns that PostgreSQL names alike are a clash.
    struct Seen
    {
        const MemberInformation *member;
        QString origin;
    };
    QHash<QString, Seen> seen;
    seen.reserve(cti.columns.size());
    QSet<QString> pointKeysReported;
    const auto describe = [&topic](const MemberInformation &mi) {
        if (!topic.isEmpty()) {
            return mi.cpp.memberName.isEmpty()
                       ? QStringLiteral("the generated column '%1'").arg(mi.db.columnName)
                       : QStringLiteral("member '%1' (column '%2')")
                             .arg(mi.cpp.memberName, mi.db.columnName);
        }
        if (!mi.ea.column.isEmpty() && mi.ea.column != mi.db.columnName)
            return QStringLiteral("column '%1' (stored as '%2')")
                .arg(mi.ea.column, mi.db.columnName);
        return QStringLiteral("column '%1'").arg(mi.db.columnName);
    };

    for (qsizetype i = 0; i < cti.columns.size(); ++i) {
        const MemberInformation &mi = cti.columns.at(i);
        const FullQualifiedColumnInformation &db = mi.db;
        const QString origin = !topic.isEmpty()         ? QString::number(i)
                               : mi.ea.column.isEmpty() ? db.columnName
                                                        : mi.ea.column;
        const QString folded = foldIdentifier(db.columnName);
        const auto found = seen.constFind(folded);
        if (found != seen.constEnd()) {
            if (found->origin == origin && found->member->db.columnName == db.columnName)
                continue;
            problem(QStringLiteral("%1 gets two columns that PostgreSQL takes as one name '%2': "
                                   "%3 and %4")
                        .arg(capitalized(where), folded, describe(*found->member), describe(mi)),
                    db.location);
            continue;
        }
        seen.insert(folded, Seen{&mi, origin});

        const auto column = [&db, &where] {
            return QStringLiteral("Column '%1' of %2").arg(db.columnName, where);
        };
        checkName(column, db.columnName, true, db.location);
        const TypeFacts &type = typeFacts(db.datatype);
        if (!type.known) {
            problem(QStringLiteral("%1 has the type '%2', which is no PostgreSQL type")
                        .arg(column(), db.datatype),
                    db.location);
        } else if (type.serial && (db.hasSequence || !db.defaultValue.isEmpty())) {
            problem(QStringLiteral("%1 has the type '%2', which brings its own default, and a "
                                   "sequence or default besides")
                        .arg(column(), db.datatype),
                    db.location);
        }
        facts.columns.insert(folded, Column{db.columnName, db.datatype, type.indexable});

        if (db.isPrimaryKey) {
            if (isPoint(mi.ea.type)) {
                if (!pointKeysReported.contains(mi.ea.column)) {
                    pointKeysReported.insert(mi.ea.column);
                    problem(QStringLiteral("Column '%1' of %2 is a point (%3) and can not be "
                                           "the primary key")
                                .arg(mi.ea.column, where, mi.ea.type),
                            db.location);
                }
            } else if (!type.indexable) {
                problem(QStringLiteral("%1 is the primary key, but its type '%2' can not be "
                                       "indexed (no btree operator class)")
                            .arg(column(), db.datatype),
                        db.location);
            }
            facts.primaryKey.append(folded);
        }
    }

    for (const ConstraintInformation &constraint : cti.constraints) {
        if (!constraint.name.isEmpty()) {
            checkName(
                [&] { return QStringLiteral("Constraint '%1' of %2").arg(constraint.name, where); },
                constraint.name, false, constraint.location);
        }
        if (constraint.type == ConstraintInformation::unknown)
            continue;
        const bool unique = constraint.type == ConstraintInformation::unique;
        checkIndexColumns(
            facts,
            QStringLiteral("%1 %2 of %3")
                .arg(unique ? QStringLiteral("The unique constraint") : QStringLiteral("The index"),
                     constraint.affectedColumns.join(QLatin1Char('_')), where),
            constraint.affectedColumns, constraint.location);
        if (unique && constraint.affectedColumns.size() == 1)
            facts.uniqueColumns.insert(foldIdentifier(constraint.affectedColumns.first()));
    }

    for (const auto &fk : cti.foreignKeys) {
        if (!fk)
            continue;
        if (!fk->name.isEmpty()) {
            checkName([&] { return QStringLiteral("Foreign key '%1' of %2").arg(fk->name, where); },
                      fk->name, false, fk->location);
        }
        m_foreignKeys.append(PendingKey{fk, cti.name, cti.exerciseDependency});
    }

    const QString key = foldIdentifier(cti.name);
    if (!m_tables.contains(key))
        m_tables.insert(key, facts);
}

void ScriptChecks::checkIndexColumns(const TableFacts &facts, const QString &what,
                                     const QStringList &columns, const SourceLocation &location)
{
    QSet<QString> named;
    for (const QString &column : columns) {
        const QString folded = foldIdentifier(column);
        if (named.contains(folded)) {
            problem(QStringLiteral("%1 names column '%2' twice").arg(what, column), location);
            continue;
        }
        named.insert(folded);
        const auto found = facts.columns.constFind(folded);
        if (found == facts.columns.constEnd()) {
            const bool point = facts.columns.contains(foldIdentifier(column + QLatin1String("_x")));
            problem(QStringLiteral("%1 names column '%2', which the table does not have%3")
                        .arg(what, column,
                             point ? QStringLiteral(" (a point column is stored as its "
                                                    "coordinates %1_x, %1_y ...)")
                                         .arg(column)
                                   : QString()),
                    location);
        } else if (!found->indexable) {
            problem(QStringLiteral("%1 names column '%2' of type '%3', which can not be indexed "
                                   "(no btree operator class)")
                        .arg(what, column, found->datatype),
                    location);
        }
    }
}

void ScriptChecks::checkForeignKeys()
{
    for (const PendingKey &pending : std::as_const(m_foreignKeys))
        checkForeignKey(pending);
    m_foreignKeys.clear();
}

void ScriptChecks::checkForeignKey(const PendingKey &pending)
{
    const ForeignKeyInformation &fk = *pending.key;
    const ForeignKeyInformation::Endpoint &source = fk.source;
    const ForeignKeyInformation::Endpoint &destination = fk.destination;
    const QString what =
        QStringLiteral("Foreign key '%1' of table '%2'").arg(fk.name, pending.table);

    const auto sourceTable = m_tables.constFind(foldIdentifier(source.tableName));
    if (sourceTable == m_tables.constEnd() ||
        (sourceTable->ed & pending.ed) != (pending.ed & GlobalAndExercise)) {
        problem(QStringLiteral("%1: its source table '%2' is not a table of this service in the "
                               "same schema")
                    .arg(what, source.tableName),
                fk.location);
    } else if (!sourceTable->columns.contains(foldIdentifier(source.columnName))) {
        problem(QStringLiteral("%1: its source column '%2' is no column of table '%3'")
                    .arg(what, source.columnName, source.tableName),
                fk.location);
    }

    const QString generatedName = QStringLiteral("FK_%1_%2_%3_%4")
                                      .arg(source.tableName, source.columnName,
                                           destination.tableName, destination.columnName);
    if (utf8Length(generatedName) > maxIdentifierBytes) {
        if (fk.name.isEmpty()) {
            problem(QStringLiteral("%1: its generated name '%2' is longer than 63 bytes, and "
                                   "the key has no name of its own to use instead")
                        .arg(what, generatedName),
                    fk.location);
        } else if (utf8Length(fk.name) > maxIdentifierBytes) {
            problem(QStringLiteral("%1: its generated name '%2' is longer than 63 bytes, and so "
                                   "is its own name, which is used instead")
                        .arg(what, generatedName),
                    fk.location);
        } else if (isReservedWord(fk.name)) {
            problem(QStringLiteral("%1: its own name, used instead of the generated name '%2' "
                                   "(longer than 63 bytes), is a reserved word of PostgreSQL 15")
                        .arg(what, generatedName),
                    fk.location);
        }
    }

    // Keys into another service's schema are that service's to check.
    if (!destination.schema.isEmpty() &&
        foldIdentifier(destination.schema) != foldIdentifier(m_abbreviation))
        return;
    const auto target = m_tables.constFind(foldIdentifier(destination.tableName));
    if (target == m_tables.constEnd()) {
        problem(QStringLiteral("%1: its destination table '%2' is no table of this service "
                               "that the scripts create")
                    .arg(what, destination.tableName),
                fk.location);
        return;
    }
    // An exercise table reaches a table of the global schema by its schema name; the global
    // schema can not see the exercise schema, and a named schema is the global one.
    const bool inGlobal = target->ed & Global;
    if ((pending.ed & Global) && !inGlobal) {
        problem(QStringLiteral("%1: its destination table '%2' is not in the global schema '%3', "
                               "where the key is created")
                    .arg(what, destination.tableName, m_abbreviation),
                fk.location);
        return;
    }
    if (!destination.schema.isEmpty() && !inGlobal) {
        problem(QStringLiteral("%1: its destination '%2.%3' names the global schema, which does "
                               "not hold table '%3'")
                    .arg(what, destination.schema, destination.tableName),
                fk.location);
        return;
    }
    const QString column = foldIdentifier(destination.columnName);
    if (!target->columns.contains(column)) {
        problem(QStringLiteral("%1: its destination table '%2' has no column '%3'")
                    .arg(what, destination.tableName, destination.columnName),
                fk.location);
        return;
    }
    const bool isKey = target->primaryKey.size() == 1 && target->primaryKey.first() == column;
    if (!isKey && !target->uniqueColumns.contains(column)) {
        problem(QStringLiteral("%1: its destination column '%2.%3' is neither the primary key of "
                               "'%2' nor under a unique constraint of its own")
                    .arg(what, destination.tableName, destination.columnName),
                fk.location);
        return;
    }
    if (sourceTable == m_tables.constEnd())
        return;
    const auto sourceColumn = sourceTable->columns.constFind(foldIdentifier(source.columnName));
    const QString targetType = target->columns.value(column).datatype;
    if (sourceColumn != sourceTable->columns.constEnd() &&
        !keyTypesCompare(sourceColumn->datatype, targetType)) {
        problem(QStringLiteral("%1: its source column '%2' of type '%3' can not refer to "
                               "'%4.%5' of type '%6': PostgreSQL does not compare the two")
                    .arg(what, source.columnName, sourceColumn->datatype, destination.tableName,
                         destination.columnName, targetType),
                fk.location);
    }
}

void ScriptChecks::checkEnumeration(const EnumInformation &ei)
{
    const QString tableKey = foldIdentifier(ei.tableName);
    const auto table = m_tables.constFind(tableKey);
    if (table == m_tables.constEnd())
        return;
    QStringList missing;
    for (const char *column : {"id", "name"}) {
        if (!table->columns.contains(QLatin1String(column)))
            missing.append(QLatin1String(column));
    }
    if (!missing.isEmpty()) {
        problem(QStringLiteral("Enumeration '%1' is stored in table '%2', which has no column "
                               "%3: its inserts fill the columns id and name")
                    .arg(ei.enumName, ei.tableName,
                         missing.size() == 1 ? missing.first() : QStringLiteral("id and name")),
                ei.location);
    }
    QHash<int, QString> &values = m_enumValues[tableKey];
    for (const EnumKeyValuePair &pair : ei.values) {
        const QString enumerator =
            QStringLiteral("enumerator '%1' of enumeration '%2'").arg(pair.key, ei.enumName);
        const auto found = values.constFind(pair.value);
        if (found != values.constEnd()) {
            problem(QStringLiteral("%1 and %2 have the same value %3 in table '%4'")
                        .arg(capitalized(found.value()), enumerator, QString::number(pair.value),
                             ei.tableName),
                    ei.location);
            continue;
        }
        values.insert(pair.value, enumerator);
    }
}

void ScriptChecks::checkDerivedView(const QString &table, const QString &base,
                                    const QString &viewName, const QStringList &columnTables,
                                    const QStringList &columnNames, const QStringList &from,
                                    const SourceLocation &location)
{
    const QString what =
        QStringLiteral("View '%1' of table '%2' (which extends '%3')").arg(viewName, table, base);
    QSet<QString> joined;
    for (const QString &name : from)
        joined.insert(foldIdentifier(name));
    QHash<QString, QString> names;
    QSet<QString> unjoinedReported;
    for (qsizetype i = 0; i < columnNames.size() && i < columnTables.size(); ++i) {
        const QString source = columnTables.at(i) + QLatin1Char('.') + columnNames.at(i);
        const QString folded = foldIdentifier(columnNames.at(i));
        const auto found = names.constFind(folded);
        if (found != names.constEnd()) {
            problem(QStringLiteral("%1 gives the column name '%2' twice: for %3 and for %4")
                        .arg(what, folded, found.value(), source),
                    location);
        } else {
            names.insert(folded, source);
        }
        const QString columnTable = foldIdentifier(columnTables.at(i));
        if (!joined.contains(columnTable) && !unjoinedReported.contains(columnTable)) {
            unjoinedReported.insert(columnTable);
            problem(QStringLiteral("%1 selects columns of table '%2', which no foreign key of the "
                                   "chain joins")
                        .arg(what, columnTables.at(i)),
                    location);
        }
    }
}

void ScriptChecks::checkDeclaredView(const ViewInformation &vi, const QString &viewName,
                                     const QStringList &columnTables,
                                     const QStringList &columnNames, bool filtersByExercise)
{
    const QString what =
        QStringLiteral("Declared view '%1' (created as '%2')").arg(vi.name, viewName);
    const QString base = foldIdentifier(vi.baseTable);
    const auto table = m_tables.constFind(base);
    if (table == m_tables.constEnd() || !(table->ed & Global)) {
        problem(QStringLiteral("%1 selects from table '%2', which is not in the global schema "
                               "'%3'")
                    .arg(what, vi.baseTable, m_abbreviation),
                vi.location);
        return;
    }
    if (filtersByExercise && !table->columns.contains(QStringLiteral("exercise_id"))) {
        problem(QStringLiteral("%1 selects the rows of one exercise, but table '%2' has no column "
                               "exercise_id")
                    .arg(what, vi.baseTable),
                vi.location);
    }
    QHash<QString, QString> names;
    bool otherTableReported = false;
    for (qsizetype i = 0; i < columnNames.size() && i < columnTables.size(); ++i) {
        const QString source = columnTables.at(i) + QLatin1Char('.') + columnNames.at(i);
        if (foldIdentifier(columnTables.at(i)) != base) {
            if (!otherTableReported) {
                otherTableReported = true;
                problem(QStringLiteral("%1 selects from table '%2' alone, but the structure of "
                                       "'%2' extends a base table ('%3'): a declared view needs a "
                                       "table that extends none")
                            .arg(what, vi.baseTable, columnTables.at(i)),
                        vi.location);
            }
            continue;
        }
        const QString folded = foldIdentifier(columnNames.at(i));
        const auto found = names.constFind(folded);
        if (found != names.constEnd()) {
            problem(QStringLiteral("%1 gives the column name '%2' twice: for %3 and for %4")
                        .arg(what, folded, found.value(), source),
                    vi.location);
        } else {
            names.insert(folded, source);
        }
    }
}

} // namespace SqlGen
} // namespace CodeGen
