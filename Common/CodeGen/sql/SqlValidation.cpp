// The checks that keep a script from failing halfway on PostgreSQL 15: a description that would
// give such a script is refused with a message naming the objects involved.
#include "sql/SqlValidation_p.h"

#include <CodeGen/StructBuilder.h>

#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace CodeGen {
namespace SqlGen {

namespace {

// The statement as the checks keep it: the encoder reserves room for three bytes a character,
// which a kept statement would hold on to.
QByteArray compactUtf8(const QString &statement)
{
    QByteArray utf8 = statement.toUtf8();
    utf8.squeeze();
    return utf8;
}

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

// The thresholds are those of UTF-8: 'a' takes 1 byte, 'é' (U+00E9) 2, '€' (U+20AC) 3 and a
// character beyond U+FFFF 4.
int utf8Bytes(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// The code point at i, and how many UTF-16 units it takes.
char32_t codePointAt(const QString &text, qsizetype i, int *units)
{
    // A surrogate without its partner counts as a character of one unit, so malformed text still
    // moves the callers' loops forward and no read goes past the end.
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    }
    *units = 1;
    return c.unicode();
}

QString schemaText(int set, const QString &abbreviation)
{
    // set is the index into the per-schema maps, 0 or 1, and not the dependency flag, which the
    // callers test as 1u << set.
    return set == 0 ? QStringLiteral("schema '%1'").arg(abbreviation)
                    : QStringLiteral("the exercise schema");
}

const char *relationKindText(int kind)
{
    // clash() compares these texts to tell whether two names are of the same kind, so a new kind
    // needs a text of its own here.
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

// Only A to Z change, as when PostgreSQL folds unquoted names in a UTF-8 database: "Ärzte_ID"
// becomes "Ärzte_id". QString::toLower would change the Ä as well and give a key the server does
// not have.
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
    // The blank is part of the repeated group, so "integer [] [3]" loses both pairs at once.
    static const QRegularExpression brackets(QStringLiteral("(\\s*\\[\\s*\\d*\\s*\\])+$"));
    const QRegularExpressionMatch match = brackets.match(type);
    *isArray = match.hasMatch();
    return match.hasMatch() ? type.left(match.capturedStart()).trimmed() : type;
}

qsizetype utf8Length(const QString &name)
{
    // Counts without encoding: "prix_€" has 6 characters but takes 5 + 3 = 8 bytes. PostgreSQL
    // limits names in bytes, which is why size() will not do.
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < name.size();) {
        int units = 1;
        bytes += utf8Bytes(codePointAt(name, i, &units));
        i += units;
    }
    return bytes;
}

// Gives the name as PostgreSQL truncates it: the longest run of whole characters that fits
// maxIdentifierBytes. Two quick exits, for short names and for ASCII ones, come before the byte
// count.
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
        // The count already includes the character at i, so cutting before i drops that character
        // whole instead of splitting it.
        if (bytes > maxIdentifierBytes)
            return name.left(i);
        i += units;
    }
    return name;
}

// Names that differ only in case, or only beyond the byte limit, come out equal; this is what
// makes them meet in relation(), tableConstraint(), trigger() and function().
QString foldIdentifier(const QString &name)
{
    return cutIdentifier(asciiLower(name));
}

// Refuses the empty name, blanks, dots, quotes and hyphens, so a name that passes can stand in a
// statement without quotes unless it is a reserved word. A digit or $ is accepted from the second
// character on: "_1a" passes, "1a" does not.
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
            // PostgreSQL's lexer takes every byte above 0x7F as part of a name (prix_€, °c).
            ok = true;
        }
        if (!ok)
            return false;
        i += units;
    }
    return true;
}

bool isReservedWord(const QString &name)
{
    // Length of the longest reserved word, worked out once. Longer names cannot be in the set and
    // are answered without folding or hashing.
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

// Normalizes the text, takes off array brackets and then tries three groups in turn: names without
// modifiers, the serial shorthands, and names that may carry a length, precision or scale.
// "text(20)" is refused, since text stands in the first group only. A user-defined type is in none
// of them and is refused as well.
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
    // The brackets are gone from type by now, so isArray is what tells "serial[]" from "serial".
    if (serial.match(type).hasMatch())
        return !isArray;
    // The normalized text has single blanks at most, so one optional blank at each place is
    // enough: "numeric( 10 , 2 )" matches. The precision of timestamp and time stands before the
    // zone, as in "timestamp(3) with time zone", and a numeric scale may be negative.
    static const QRegularExpression modified(QStringLiteral(
        "^(?:(?:timestamp|time)(?: ?\\( ?\\d+ ?\\))?(?: (?:with|without) time zone)?"
        "|(?:timestamptz|timetz|interval)(?: ?\\( ?\\d+ ?\\))?"
        "|(?:character varying|char varying|varchar|character|char|bit varying|varbit|bit)"
        "(?: ?\\( ?\\d+ ?\\))?"
        "|(?:numeric|decimal|dec)(?: ?\\( ?\\d+ ?(?:, ?-?\\d+ ?)?\\))?"
        "|float(?: ?\\( ?\\d+ ?\\))?)$"));
    return modified.match(type).hasMatch();
}

// The listed types have no default btree operator class in PostgreSQL; jsonb has one and is
// therefore absent. Arrays answer as their element type does, so "point[]" is refused like
// "point". An unknown type gives true: whether it exists is a question for isPostgresType.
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

QString Owner::text() const
{
    // Both names go into one arg() call, so a %2 inside the first name is left as text; chained
    // calls would replace it. The search for %2 picks the form that fits the pattern.
    const QString text = QLatin1String(pattern);
    return std::strstr(pattern, "%2") ? text.arg(first, second) : text.arg(first);
}

// ---- ScriptChecks ---------------------------------------------------------------------------

ScriptChecks::ScriptChecks(const QString &abbreviation) : m_abbreviation(abbreviation)
{
}

// The cache is keyed by the text as written, so "INT" and "int" are worked out separately and give
// the same facts. The reference points into that cache and must not outlive it.
const ScriptChecks::TypeFacts &ScriptChecks::typeFacts(TypeCache &types, const QString &datatype)
{
    // A service uses a handful of type texts for thousands of columns.
    auto found = types.find(datatype);
    if (found == types.end()) {
        const bool known = isPostgresType(datatype);
        found = types.insert(datatype,
                             TypeFacts{known, canBeIndexed(datatype),
                                       normalizedType(datatype).contains(QLatin1String("serial"))});
    }
    return found.value();
}

// Sorts by folded name, which find() needs for its binary search. It has to run after the last
// column is added and before the first lookup; the squeeze gives back spare capacity.
void ScriptChecks::Columns::finish()
{
    std::sort(m_columns.begin(), m_columns.end(),
              [](const Column &a, const Column &b) { return a.folded < b.folded; });
    m_columns.squeeze();
}

const ScriptChecks::Column *ScriptChecks::Columns::find(const QString &folded) const
{
    // lower_bound gives the first column not less than the name, which may be a different one or
    // the end; hence the second test. The argument must already be folded, and the pointer holds
    // only as long as the columns are not changed.
    const auto found = std::lower_bound(
        m_columns.cbegin(), m_columns.cend(), folded,
        [](const Column &column, const QString &name) { return column.folded < name; });
    return found != m_columns.cend() && found->folded == folded ? &*found : nullptr;
}

ScriptChecks::Column ScriptChecks::Columns::value(const QString &folded) const
{
    const Column *found = find(folded);
    return found ? *found : Column();
}

void ScriptChecks::expectTables(qsizetype tables)
{
    // A table brings a few relations (itself, its key, sequences, indexes, a view) and a few
    // constraints and triggers.
    for (int set = 0; set < 2; ++set) {
        // Estimates, not limits: 1000 tables reserve 4000 relations and 3000 table objects in each
        // of the two schemas, and the maps grow if more come.
        m_relations[set].reserve(4 * tables);
        m_tableObjects[set].reserve(3 * tables);
    }
    m_tables.reserve(tables);
}

void ScriptChecks::problem(const QString &text, const SourceLocation &location)
{
    // A table in both schemas meets the same clash twice.
    if (m_problemSet.contains(text))
        return;
    // The text alone decides, so the same words from another place are dropped too and the first
    // location stays.
    m_problemSet.insert(text);
    m_problems.append(Problem{text, location.isValid() ? location : m_fallbackLocation});
}

// Returns the end of a message, beginning with a colon, to be put after the subject; nullptr means
// the name passes. Empty is tested first because isPlainIdentifier refuses it too and would give
// the less fitting text.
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
    // The number must run to the end: "ex_12" and "EX_12" are refused, "ex_12a" and "ex_" pass.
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

void ScriptChecks::clash(const Entry &first, const Entry &second, const QString &where)
{
    // One message serves a name given twice by the same owner, one two owners with the same kind,
    // one different kinds. The last shows both spellings beside the folded name, since an index
    // "Orders_PK" and a table "orders_pk" look different but meet in "orders_pk". The problem is
    // placed at the second entry.
    const QString folded = foldIdentifier(second.name);
    const QLatin1String firstKind(first.kindText);
    const QLatin1String secondKind(second.kindText);
    const QString firstOwner = first.owner.text();
    const QString secondOwner = second.owner.text();
    if (firstOwner == secondOwner && firstKind == secondKind) {
        problem(QStringLiteral("%1 gives the %2 name '%3' twice in %4")
                    .arg(capitalized(firstOwner), firstKind, folded, where),
                second.location);
    } else if (firstKind == secondKind) {
        problem(QStringLiteral("%1 and %2 both give the %3 name '%4' in %5")
                    .arg(capitalized(firstOwner), secondOwner, firstKind, folded, where),
                second.location);
    } else {
        problem(QStringLiteral("%1 gives the %2 name '%3' and %4 the %5 name '%6', which "
                               "PostgreSQL takes as one name '%7' in %8")
                    .arg(capitalized(firstOwner), firstKind, first.name, secondOwner, secondKind,
                         second.name, folded, where),
                second.location);
    }
}

// Together with statementBytes() this gives a caller the key and the bytes that the longer
// relation() overload takes ready-made.
QString ScriptChecks::relationKey(const QString &name)
{
    return foldIdentifier(name);
}

QByteArray ScriptChecks::statementBytes(const QString &statement)
{
    return compactUtf8(statement);
}

// Constraints and triggers share one map per schema: the leading "c" keeps these keys apart from
// the "t" of triggers. The \x01 between the parts cannot occur in a plain identifier, so table
// "ab" with "c" and table "a" with "bc" get different keys.
QString ScriptChecks::constraintKey(const QString &table, const QString &name)
{
    return QLatin1String("c\x01") + foldIdentifier(table) + QLatin1Char('\x01') +
           foldIdentifier(name);
}

void ScriptChecks::relation(ExerciseDependency ed, RelationKind kind, const QString &name,
                            const Owner &owner, const QString &statement,
                            const SourceLocation &location)
{
    relation(ed, kind, name, owner, compactUtf8(statement), location, foldIdentifier(name));
}

// Tables, views, sequences and indexes of a PostgreSQL schema share one set of names, so they go
// into one map whatever their kind. The first entry of a key stays, and later ones are compared
// with it. The key must be relationKey(name), or clashes go unnoticed.
void ScriptChecks::relation(ExerciseDependency ed, RelationKind kind, const QString &name,
                            const Owner &owner, const QByteArray &utf8,
                            const SourceLocation &location, const QString &key)
{
    // Bit 0 of ed stands for the service's schema and bit 1 for the exercise schema; with both set
    // the name is entered and checked in each.
    for (int set = 0; set < 2; ++set) {
        if (!(ed & (1u << set)))
            continue;
        QHash<QString, Entry> &relations = m_relations[set];
        const auto found = relations.find(key);
        if (found == relations.end()) {
            relations.insert(key, Entry{name, relationKindText(kind), owner, utf8, kind, location});
            continue;
        }
        // CREATE OR REPLACE VIEW: the same view twice is one view, and a view the script only
        // drops takes whatever view of that name it creates.
        if (kind == ViewRelation && found->kind == ViewRelation) {
            // An empty statement marks a view that is only dropped. It agrees with whatever is
            // there, as does the same text again.
            if (utf8.isEmpty() || utf8 == found->statement)
                continue;
            // The earlier entry was only the drop: it takes over the statement and owner of the
            // view that is created, so that a third, different view is compared with that one. Two
            // different texts fall through to clash().
            if (found->statement.isEmpty()) {
                found->statement = utf8;
                found->owner = owner;
                continue;
            }
        }
        // The recording tables come after the service's own tables.
        const auto topic = m_recordingTopics.constFind(key);
        const Owner secondOwner = kind == TableRelation && topic != m_recordingTopics.constEnd()
                                      ? Owner("the recording table of topic '%1'", topic.value())
                                      : owner;
        clash(found.value(), Entry{name, relationKindText(kind), secondOwner, utf8, kind, location},
              schemaText(set, m_abbreviation));
    }
}

void ScriptChecks::tableConstraint(ExerciseDependency ed, ConstraintKind kind, const QString &table,
                                   const QString &name, const Owner &owner,
                                   const SourceLocation &location)
{
    tableConstraint(ed, kind, table, name, owner, location, constraintKey(table, name));
}

void ScriptChecks::tableConstraint(ExerciseDependency ed, ConstraintKind kind, const QString &table,
                                   const QString &name, const Owner &owner,
                                   const SourceLocation &location, const QString &key)
{
    // The statement stays empty because constraints are compared by name alone. PostgreSQL wants
    // constraint names to be unique per table, which is why the table is part of the key.
    const Entry entry{name, constraintKindText(kind), owner, QByteArray(), kind, location};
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
                           const Owner &owner, const QString &statement,
                           const SourceLocation &location)
{
    const QString key =
        QLatin1String("t\x01") + foldIdentifier(table) + QLatin1Char('\x01') + foldIdentifier(name);
    // The kind is 0 because nothing here reads it for a trigger: tableConstraint() looks only
    // under keys that begin with "c".
    const Entry entry{name, "trigger", owner, compactUtf8(statement), 0, location};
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
        if (found->statement == entry.statement)
            continue;
        clash(found.value(), entry,
              QStringLiteral("table '%1' of %2").arg(table, schemaText(set, m_abbreviation)));
    }
}

void ScriptChecks::function(ExerciseDependency ed, const QString &name, const Owner &owner,
                            const QString &body, const SourceLocation &location)
{
    if (!(ed & GlobalAndExercise))
        return;
    // One map serves both schemas, because the functions are created in public, where the global
    // and the exercise script would replace each other's. The same body again is accepted, so
    // several tables can share a function.
    const QString key = foldIdentifier(name);
    const QByteArray utf8 = compactUtf8(body);
    const auto found = m_functions.find(key);
    if (found == m_functions.end()) {
        m_functions.insert(key, Entry{name, "function", owner, utf8, 0, location});
        return;
    }
    if (found->statement == utf8)
        return;
    problem(QStringLiteral("%1 and %2 both give the function 'public.\"%3\"', with different "
                           "bodies: the second would replace the first, for every table and "
                           "exercise")
                .arg(capitalized(found->owner.text()), owner.text(), key),
            location);
}

void ScriptChecks::checkServiceNames(const XmlReader &reader)
{
    const SourceLocation abbreviationAt = reader.abbreviationLocation();
    const auto abbreviation = [&] {
        return QStringLiteral("Service abbreviation '%1'").arg(m_abbreviation);
    };
    checkName(abbreviation, m_abbreviation, true, abbreviationAt);
    // A second, separate test: an abbreviation can pass as an identifier and still be "public" or
    // "ex_7". For an empty one it finds nothing, and the name check above is what refuses it.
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
    // Iterating the map gives the values in the order of their keys, so the messages come in the
    // same order on each run.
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
    // schemaNameFault() must not be applied here, since it refuses the form ex_<number> that an
    // exercise schema has. The location is left empty; problem() puts the fallback location in
    // place of an invalid one.
    checkName(
        [&] {
            return QStringLiteral("Exercise schema '%1' (exercise number %2)")
                .arg(schema, QString::number(exerciseId));
        },
        schema, true, SourceLocation{});
}

} // namespace SqlGen
} // namespace CodeGen
