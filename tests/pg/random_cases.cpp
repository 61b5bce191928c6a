// Writes seeded random service descriptions, generates their scripts with the library and
// prepares, for every accepted case, one psql input that applies them on PostgreSQL 15.
//
// Usage: codegen_random_cases OUT_DIR SEED[,SEED...] CASES [FIXTURE_DIR...]
// (CASES for each seed; case k of seed S is the same in every run that has S.)
//
// Every case is a main service and a second service it refers to (foreign keys, an enumeration,
// topic types). Most cases are meant to be valid; the others carry one known mistake and must be
// refused with a message that names it. For case NNNN the program writes OUT_DIR/NNNN/ (the
// descriptions, the scripts, apply.sql, channels.txt: the notification channels that an INSERT
// must fire; apply.sql also checks which tables exist in which schema) and one line in
// OUT_DIR/manifest:
//     NNNN <TAB> apply|refused|FAIL <TAB> detail
// and OUT_DIR/roles.txt, the roles the scripts grant to. A fixture directory (a kept failing
// case: main.xml, Refsvc/refsvc.xml, expect) is replayed as a case of its own.
#include <CodeGen/SqlGenerator.h>
#include <CodeGen/StructBuilder.h>
#include <CodeGen/XmlReader.h>
#include <WexLogger/WexLogConfig.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

using Rng = std::mt19937_64;

// Gives a number from 0 to n - 1, since both bounds of the distribution are inclusive: pick(rng,
// 4) gives 0, 1, 2 or 3. n must be at least 1, because for 0 the upper bound would lie below the
// lower one.
int pick(Rng &rng, int n)
{
    return int(std::uniform_int_distribution<int>(0, n - 1)(rng));
}

bool chance(Rng &rng, int percent)
{
    // pick gives 0 to 99, so 30 is true for the thirty numbers 0 to 29. With 0 the result is never
    // true, with 100 always.
    return pick(rng, 100) < percent;
}

// The list must not be empty, as pick needs at least one choice. The result refers into the list,
// so a caller that passes a temporary list has to copy the item within the same statement, as the
// assignments to a QString below do.
template <typename T> const T &oneOf(Rng &rng, const QList<T> &items)
{
    return items.at(pick(rng, int(items.size())));
}

QString xmlEscaped(const QString &text)
{
    QString out = text.toHtmlEscaped();
    // toHtmlEscaped covers the characters &, <, > and the double quote but not the apostrophe.
    // This replacement must come second: done first, the & of &apos; would itself be escaped to
    // &amp;apos;.
    out.replace(QLatin1Char('\''), QLatin1String("&apos;"));
    return out;
}

// Replaces a file that exists. It does not create directories, so main makes the case directory
// and its Refsvc directory before the first call. The result is false when the file can not be
// opened or takes fewer bytes than given.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

// A missing file reads as empty content, so a fixture without one of its files goes on with empty
// text and is judged by what the library says about it.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An element written as <tag a="v" ...> with children, or empty.
struct Element
{
    QString tag;
    // A list of pairs and not a map, so attributes are written in the order they were added. main
    // relies on this when it looks for notificationTypes behind the name of a notification.
    QList<QPair<QString, QString>> attributes;
    QList<Element> children;

    // Returns the element itself, so calls can be chained into one expression. A name added twice
    // would be written twice, as nothing looks for an earlier one.
    Element &attr(const QString &name, const QString &value)
    {
        attributes.append({name, value});
        return *this;
    }
    // Stores a copy. What is done to the original afterwards does not reach the tree, so an
    // element has to be complete before it is handed to its parent.
    Element &child(const Element &element)
    {
        children.append(element);
        return *this;
    }
    // Writes the element and, through recursion, its children two spaces deeper. An element
    // without children becomes a single tag that closes itself, so an empty list such as the views
    // of most cases still appears in the document.
    QString text(int indent) const
    {
        QString out = QString(indent, QLatin1Char(' ')) + QLatin1Char('<') + tag;
        // Both texts go into one arg call, which fills the two places in a single pass. With two
        // calls in a row, a "%2" inside the first text would be taken for the second place.
        for (const auto &a : attributes)
            out += QStringLiteral(" %1=\"%2\"").arg(a.first, xmlEscaped(a.second));
        if (children.isEmpty())
            return out + QStringLiteral("/>\n");
        out += QStringLiteral(">\n");
        for (const Element &c : children)
            out += c.text(indent + 2);
        return out + QString(indent, QLatin1Char(' ')) + QStringLiteral("</%1>\n").arg(tag);
    }
};

Element el(const QString &tag)
{
    return Element{tag, {}, {}};
}

// The plan of one column. Name, type, default, the key, optional and sequence settings are written
// into the description by mainXml; indexable and point only steer the choices made while the case
// is built.
struct Column
{
    QString name;
    QString type;    // as written in the description
    QString sqlType; // the column type a key pointing at it needs
    bool key = false;
    bool sequence = false;
    // Start and increment are written only when sequence is set.
    int sequenceStart = 1;
    int sequenceIncrement = 1;
    bool optional = false;
    bool foreignKey = false;
    // col() leaves this at true, so a hand-made column counts as indexable whatever its type;
    // randomColumn takes the value from the type table.
    bool indexable = true;
    bool point = false;
    QString defaultValue;
};

// Draws no random numbers, unlike randomColumn, so a mistake made with it has exactly the stated
// name and type and brings no default or sequence along.
Column col(const QString &name, const QString &type)
{
    Column c;
    c.name = name;
    c.type = type;
    return c;
}

// Filled by position in the calls below. As all fields are texts, a change of their order would
// still compile and silently put, for example, the table name in the place of the schema.
struct ForeignKey
{
    QString name;
    QString sourceColumn;
    // Empty for a key within the same service. When set, mainXml writes the service attributes
    // from this field and from schema.
    QString service;
    // Can be set without a service: the case fk-other-exercise names the schema of another
    // exercise that way. Empty leaves the attribute out.
    QString schema;
    QString table;
    QString column;
    // Empty means the attribute is not written, so such a key also covers a description that
    // states no rule.
    QString rule;
};

struct Constraint
{
    QString type;
    // Empty leaves the attribute out, and the library then has to find an index name from the
    // table and its columns. The name clash cases depend on this.
    QString name;
    QStringList columns;
};

struct Notification
{
    QString name;
    // The column whose value the notification carries. Valid cases choose a column of the same
    // table that is no point.
    QString parameter;
    QStringList events;
};

// The plan of one table. newTable gives it its first column, id, build adds the rest, and mainXml
// spreads it over two places: the table element itself and a serviceStruct element that refers to
// it by name.
struct Table
{
    QString name;
    QString dependency; // global, exercise, global,exercise
    int schemas = 1;    // bit 0 global, bit 1 exercise
    QString comment;
    QList<Column> columns;
    QList<ForeignKey> keys;
    QList<Constraint> constraints;
    // The name of the table this one extends. It is kept as text and not as a reference, because
    // the list that holds the tables moves them when it grows.
    QString base;
    // Set when a second key column exists. The id alone is then not unique, so a foreign key may
    // not point at it.
    bool multiKey = false;
    QString uniqueColumn; // under a unique constraint of its own
    // False only for some tables of enumerations. Such a table gets no serviceStruct element, and
    // expectedTables counts it because of its enumeration.
    bool hasStruct = true;
    bool isStatic = false;
    bool enumeration = false; // holds an enumeration's rows
    // Written inside the serviceStruct element, so a table without one could not send them; the
    // tables with hasStruct false get none.
    QList<Notification> notifications;
};

struct TypeChoice
{
    const char *type;
    const char *keyType; // the type of a key column pointing at it; null: no key may point at it
    bool indexable;
    // Null means no default is drawn from this table for the type. randomColumn may still choose
    // one of its own expressions for text, integer and timestamp.
    const char *defaultValue;
};

// clang-format off
const TypeChoice columnTypes[] = {
    {"integer",     "integer",  true,  "0"},
    {"bigint",      "bigint",   true,  "42"},
    {"smallint",    "smallint", true,  nullptr},
    {"text",        "text",     true,  "'abc'"},
    {"boolean",     nullptr,    true,  "true"},
    {"double precision", nullptr, true, "1.5"},
    {"bool",        nullptr,    true,  "false"},
    {"char",        nullptr,    true,  nullptr},
    {"real",        nullptr,    true,  nullptr},
    {"float",       nullptr,    true,  nullptr},
    {"numeric",     nullptr,    true,  "0"},
    {"decimal",     nullptr,    true,  nullptr},
    {"bytea",       nullptr,    true,  nullptr},
    {"json",        nullptr,    false, nullptr},
    {"jsonb",       nullptr,    true,  nullptr},
    {"timestamp",   nullptr,    true,  "now()"},
    {"point_2d",    nullptr,    false, nullptr},
    {"point_3d",    nullptr,    false, nullptr},
    {"integer[]",   nullptr,    true,  nullptr},
    {"bigint[]",    nullptr,    true,  nullptr},
    {"integer[][]", nullptr,    true,  nullptr},
    {"bigint[][]",  nullptr,    true,  nullptr},
};
// clang-format on

const QStringList words = {
    QStringLiteral("unit"),    QStringLiteral("site"),     QStringLiteral("garage"),
    QStringLiteral("vehicle"), QStringLiteral("convoy"),   QStringLiteral("bay"),
    QStringLiteral("state"),   QStringLiteral("code"),     QStringLiteral("label"),
    QStringLiteral("weight"),  QStringLiteral("position"), QStringLiteral("owner"),
    QStringLiteral("größe"),   QStringLiteral("straße"),   QStringLiteral("données"),
    QStringLiteral("πλοίο"),   QStringLiteral("машина"),   QStringLiteral("車両"),
    QStringLiteral("prix_€"),  QStringLiteral("temp_°c"),  QStringLiteral("value$x"),
    QStringLiteral("_hidden"), QStringLiteral("Mixed"),
};

// The mixed spelling stands in cases that are meant to be accepted, so the library has to read the
// events without regard to case. main lowers the text before it looks for "insert" for the same
// reason.
const QStringList events = {QStringLiteral("AfterInsert"), QStringLiteral("BeforeInsert"),
                            QStringLiteral("afterupdate"), QStringLiteral("BeforeUpdate"),
                            QStringLiteral("AfterDelete"), QStringLiteral("beforeDelete")};

// A mistake the case carries, and what its refusal must say.
struct Fault
{
    // Selects the branch in CaseWriter::build by text comparison. A name that no branch knows
    // would leave the description valid, and the case would be reported as accepted although it
    // should be refused.
    const char *name;
    // A part of the refusal, compared letter for letter by main. It has to be long enough to tell
    // this mistake from others, but free of generated names, which differ from case to case.
    const char *message;
};

// clang-format off
const Fault faults[] = {
    {"reserved-table",        "the name is a reserved word of PostgreSQL 15"},
    {"reserved-column",       "the name is a reserved word of PostgreSQL 15"},
    {"not-plain-column",      "is not a plain SQL identifier"},
    {"not-plain-table",       "is not a plain SQL identifier"},
    {"cpp-type",              "which is no PostgreSQL type"},
    {"index-name-clash",      "both give the index name"},
    {"column-case-clash",     "PostgreSQL takes as one name"},
    {"index-missing-column",  "which the table does not have"},
    {"index-json-column",     "can not be indexed"},
    {"index-column-twice",    "twice"},
    {"fk-missing-table",      "is no table of this service"},
    {"fk-not-key",            "nor under a unique constraint"},
    {"fk-missing-source",     "is no column of table"},
    {"fk-fallback-empty",     "no name of its own"},
    {"enum-values",           "have the same value"},
    {"enum-table-columns",    "which has no column"},
    {"function-bodies",       "with different bodies"},
    {"view-exercise-table",   "which is not in the global schema"},
    {"view-no-exercise-id",   "has no column exercise_id"},
    {"recorded-rec-id",       "takes as one name 'rec_id'"},
    {"point-key",             "can not be the primary key"},
    {"derived-view-column",   "gives the column name"},
    {"long-name-clash",       "gives the index name"},
    {"reserved-abbreviation", "the name is a reserved word of PostgreSQL 15"},
    {"reserved-member",       "the name is a reserved word of PostgreSQL 15"},
    {"notify-not-column",     "is not a column of the table"},
    {"fk-type-mismatch",      "PostgreSQL does not compare the two"},
    {"recording-table-clash", "both give the table name"},
    {"recorded-member-clash", "PostgreSQL takes as one name"},
    {"notify-point",          "a point is stored as its coordinate"},
    {"default-statement",     "of column 'injected' of table"},
    {"default-comment",       "is not one SQL expression: syntax error at its end"},
    {"default-unbalanced",    "is not one SQL expression"},
    {"default-constraint",    "carries column constraints after its expression"},
    {"default-column",        "names a column, which PostgreSQL takes in no default"},
    {"default-bool-number",   "is a number, which a boolean column does not take"},
    {"default-int-text",      "is a text that is no number"},
    {"default-backslash",     "reads otherwise where standard_conforming_strings is off"},
    {"filter-statement",      "Filter '"},
    {"system-abbreviation",   "the prefix pg_ is kept for the system schemas"},
    {"shared-abbreviation",   "is a schema every database shares"},
    {"exercise-abbreviation", "has the form of an exercise schema"},
    {"timestamp-default",     "is no number: the column holds its time as milliseconds"},
    {"system-column",         "is a system column of every PostgreSQL table"},
    {"duplicate-column",      "declares column"},
    {"unknown-rule",          "Unknown referential_integrity"},
    {"unknown-dependency",    "Unknown exerciseDependency"},
    {"unknown-constraint",    "Unknown type"},
    {"view-global-exercise",  "but stands in the global schema"},
    {"view-text-exercise-id", "expected an integer type"},
    {"enum-smallint-range",   "can not hold (expected -32768 to 32767)"},
    {"enum-unique-name",      "whose column name is unique"},
    {"enum-key-column",       "its inserts fill only id and name"},
    {"enum-char-name",        "is longer than its column name of type"},
    {"notify-plpgsql-word",   "is a reserved word of PL/pgSQL"},
    {"notify-long-channel",   "PostgreSQL takes at most 63"},
    {"table-columns",         "PostgreSQL takes at most 1600 in a table"},
    {"recorded-columns",      "PostgreSQL takes at most 1600 in a table"},
    {"derived-view-columns",  "PostgreSQL takes at most 1664 in a view"},
    {"fk-service-table",      "is no table of service 'Refsvc'"},
    {"fk-service-column",     "of service 'Refsvc' has no column"},
    {"fk-service-not-key",    "of service 'Refsvc' is neither the primary key"},
    {"fk-other-exercise",     "is the schema of another exercise"},
};
// clang-format on

class CaseWriter
{
public:
    // Keeps a reference to the generator, which must outlive the writer. All choices of a case
    // come from this one sequence of numbers.
    CaseWriter(Rng &rng, int caseNumber) : m_rng(rng), m_case(caseNumber) {}

    // Fills the two descriptions; the fault (or null) decides the one mistake.
    void build(const Fault *fault);
    // Gives the planned description only after build; before that the plan holds no tables, and
    // the first of them is read here.
    QString mainXml() const;
    QString refXml() const;

    // Set by build. It names the schema of the service and, behind "kor_", the role that main
    // lists for it.
    QString abbreviation;
    // Has to agree with the abbreviation that refXml writes out, since foreign keys and expected
    // tables use this text for the schema of the second service.
    QString refAbbreviation = QStringLiteral("refsvc");
    int exercise = 0;
    QStringList channels; // notifications an INSERT fires
    // The tables the scripts of both services must leave, as "schema.table", sorted.
    QStringList expectedTables() const;

private:
    QString uniqueName(const QString &hint);
    QString columnName();
    Column randomColumn(bool allowPoint);
    Table &newTable(int schemas);
    void addTopics();

    Rng &m_rng;
    int m_case;
    // One counter for tables, columns, keys and topics together, so no number is used twice within
    // a case.
    int m_counter = 0;
    // The first entries are the plain tables. Several mistakes are put on the first table, which
    // exists in each case since at least two are made.
    QList<Table> m_tables;
    QList<Element> m_views;
    QList<Element> m_enumerations;
    QList<Element> m_topics;
    QList<Element> m_functionTopics;
    QStringList m_recordedTopics; // the main service's topic types that get a recording table
    QList<Element> m_extraStructs;
    const Fault *m_fault = nullptr;
    // The default written on the service element. newTable compares with it to know which tables
    // may leave their own attribute out.
    QString m_dependency;
    QString m_rootDependency; // written on the service element instead of m_dependency
};

// The counter goes up first, so the first name of a case ends in _1. "site" may thus become site_1
// for a table and site_2 for a column.
QString CaseWriter::uniqueName(const QString &hint)
{
    // A number of its own keeps every generated name apart, also after PostgreSQL's cut.
    return QStringLiteral("%1_%2").arg(hint).arg(++m_counter);
}

QString CaseWriter::columnName()
{
    QString word = oneOf(m_rng, words);
    // One name in ten gets 20 to 29 extra letters, which pushes the index and key names derived
    // from it towards PostgreSQL's limit of 63 bytes.
    if (chance(m_rng, 10))
        word = word + QStringLiteral("_") + QString(20 + pick(m_rng, 10), QLatin1Char('l'));
    return uniqueName(word);
}

// Draws a type, then decides default, optional flag and sequence for it. The order of the draws is
// part of the result: the same generator state gives the same column.
Column CaseWriter::randomColumn(bool allowPoint)
{
    for (;;) {
        const TypeChoice &choice = columnTypes[pick(m_rng, int(std::size(columnTypes)))];
        Column c;
        c.name = columnName();
        c.type = QLatin1String(choice.type);
        c.indexable = choice.indexable;
        c.point = c.type.startsWith(QLatin1String("point"));
        // Starts over with a new draw. The name was already made, so its number is used up and the
        // numbers in a description can have gaps.
        if (c.point && !allowPoint)
            continue;
        c.optional = chance(m_rng, 25);
        // The null test comes first, so a type without a default takes no random number here.
        if (choice.defaultValue && chance(m_rng, 30) && !c.point)
            c.defaultValue = QLatin1String(choice.defaultValue);
        // Expressions that hold what would be a separator outside a literal or parentheses.
        if (c.type == QLatin1String("text") && chance(m_rng, 15))
            c.defaultValue = oneOf(m_rng, QStringList{QStringLiteral("'a;b -- c'"),
                                                      QStringLiteral("lower('X, \"Y\"')"),
                                                      QStringLiteral("$$dollar; quoted$$"),
                                                      QStringLiteral("E'C:\\\\data\\\\'"),
                                                      QStringLiteral("'x' /* a comment */")});
        // Replaces the plain 0 that may have been chosen above by an expression, one in
        // parentheses and one with a comma inside a function call.
        if (c.type == QLatin1String("integer") && chance(m_rng, 10))
            c.defaultValue = oneOf(
                m_rng, QStringList{QStringLiteral("(1 + 2)"), QStringLiteral("greatest(1, 2)")});
        // The column holds its time as a number of milliseconds, so both kinds are valid here:
        // calls of the clock in several spellings, and plain numbers or expressions that give one.
        if (c.type == QLatin1String("timestamp") && chance(m_rng, 30))
            c.defaultValue = oneOf(
                m_rng,
                QStringList{QStringLiteral("CURRENT_TIMESTAMP"), QStringLiteral(" Now() "),
                            QStringLiteral("localtimestamp"), QStringLiteral("now ( )"),
                            QStringLiteral("current_timestamp(3)"),
                            QStringLiteral("LOCALTIMESTAMP ( 0 )"), QStringLiteral("1600000000000"),
                            QStringLiteral("1 + 2"), QStringLiteral("1e3"),
                            QStringLiteral("(extract(epoch from now() - interval '1 day') "
                                           "* 1000)"),
                            QStringLiteral("extract(epoch from now()) * 1000")});
        // Stands after both places that can set a default for a timestamp, so it removes either.
        // An optional timestamp column comes out without a default.
        if (c.optional && c.type == QLatin1String("timestamp"))
            c.defaultValue.clear();
        // The types that may carry a sequence, text among them. A column can have a sequence as
        // well as a default from above.
        const bool sequenceType =
            c.type == QLatin1String("integer") || c.type == QLatin1String("bigint") ||
            c.type == QLatin1String("smallint") || c.type == QLatin1String("text") ||
            c.type == QLatin1String("numeric");
        if (sequenceType && chance(m_rng, 10)) {
            c.sequence = true;
            // 0 and -3 lie below 1, the lowest value of an ascending PostgreSQL sequence unless
            // told otherwise. Such a start is taken only if the script also sets a lower minimum.
            c.sequenceStart = oneOf(m_rng, QList<int>{0, 5, -3});
            c.sequenceIncrement = oneOf(m_rng, QList<int>{1, 3});
        }
        return c;
    }
}

// Appends a table with its id column and returns a reference to it. The next call may move the
// list's storage, after which the reference must not be used; callers copy the names and types
// they still need first. The argument is a bit set: 1 global, 2 exercise, 3 both.
Table &CaseWriter::newTable(int schemas)
{
    Table t;
    QString word = oneOf(m_rng, words);
    // 38 letters, an underscore and the word with its number stay under 63 bytes, also for a
    // Cyrillic word of 12 bytes: 12 + 1 + 38 + 3 = 54.
    if (chance(m_rng, 10))
        word += QStringLiteral("_") + QString(38, QLatin1Char('n')); // long, below the cut
    t.name = uniqueName(word.toLower() == word ? word : word.toLower());
    // An unquoted name with a capital: PostgreSQL folds Site_3 to site_3 but leaves a capital
    // outside ASCII as it is. expectedTables follows the same rule.
    if (chance(m_rng, 10))
        t.name[0] = t.name.at(0).toUpper();
    t.schemas = schemas;
    t.dependency = schemas == 1   ? QStringLiteral("global")
                   : schemas == 2 ? QStringLiteral("exercise")
                                  : QStringLiteral("global,exercise");
    // The service's default applies to a table without the attribute.
    if (t.dependency == m_dependency && chance(m_rng, 30))
        t.dependency.clear();
    // The semicolon, the apostrophe and, at times, a backslash before the end test that the
    // comment is quoted properly in the script.
    if (chance(m_rng, 50))
        t.comment = QStringLiteral("table %1; it's random%2")
                        .arg(t.name, chance(m_rng, 30) ? QStringLiteral(" C:\\data\\") : QString());
    // The key stands first in each table. Code below reads its type as columns.first().type and
    // expects the name id.
    Column id;
    id.name = QStringLiteral("id");
    id.key = true;
    // Four of five keys are integers, and of those 60 in 100 have a sequence. The others are
    // bigint or text and have none, so keys that point at them must take over the type.
    if (chance(m_rng, 80)) {
        id.type = QStringLiteral("integer");
        id.sqlType = QStringLiteral("integer");
        id.sequence = chance(m_rng, 60);
    } else {
        id.type = oneOf(m_rng, QStringList{QStringLiteral("bigint"), QStringLiteral("text")});
        id.sqlType = id.type;
    }
    t.columns.append(id);
    m_tables.append(t);
    // A reference into the list and not to the local t, so that callers can add columns to the
    // stored table.
    return m_tables.last();
}

// Plans the whole case. It first makes a description that is meant to be valid, from tables
// through keys, views and enumerations to topics, and then adds the one mistake at the end. So a
// refusal can be traced to that mistake, and the later steps can refer to tables that exist.
void CaseWriter::build(const Fault *fault)
{
    m_fault = fault;
    // Stays empty without a fault, so none of the comparisons below holds.
    const QString f = fault ? QLatin1String(fault->name) : QString();
    // Drawn also when a fault replaces it just below. The choices hold letters outside ASCII, a
    // dollar sign and a long name, all of which have to work as a schema name.
    abbreviation = oneOf(m_rng, QStringList{QStringLiteral("svc"), QStringLiteral("flotte"),
                                            QStringLiteral("dépôt"), QStringLiteral("s$1"),
                                            QStringLiteral("long_abbreviation_of_a_service")});
    if (f == QLatin1String("reserved-abbreviation"))
        abbreviation = QStringLiteral("select");
    else if (f == QLatin1String("system-abbreviation"))
        abbreviation = QStringLiteral("pg_svc");
    else if (f == QLatin1String("shared-abbreviation"))
        abbreviation = oneOf(
            m_rng, QStringList{QStringLiteral("public"), QStringLiteral("information_schema")});
    else if (f == QLatin1String("exercise-abbreviation"))
        abbreviation = QStringLiteral("ex_%1").arg(pick(m_rng, 4));
    // A number from 0 to 3, which gives the schema its name, such as ex_2, and the exercise script
    // its file name.
    exercise = pick(m_rng, 4);
    m_dependency = oneOf(m_rng, QStringList{QStringLiteral("global"), QStringLiteral("exercise"),
                                            QStringLiteral("global,exercise")});

    // Plain tables with columns, constraints and notifications.
    const int tableCount = 2 + pick(m_rng, 4);
    // Two to five tables. With at least two, the loop for foreign keys below has a source and a
    // target to choose from.
    for (int i = 0; i < tableCount; ++i) {
        Table &t = newTable(1 + pick(m_rng, 3));
        // 0 to 5 columns besides the id, so a table with nothing but its key occurs too.
        const int columns = pick(m_rng, 6);
        for (int c = 0; c < columns; ++c)
            t.columns.append(randomColumn(true));
        // A second key column makes the primary key a pair. multiKey keeps later steps from
        // pointing a foreign key at id alone.
        if (chance(m_rng, 10)) {
            Column second = col(uniqueName(QStringLiteral("k")), QStringLiteral("integer"));
            second.key = true;
            t.columns.append(second);
            t.multiKey = true;
        }
        // A column that is unique by itself, which gives foreign keys a second kind of target
        // besides the primary key.
        if (chance(m_rng, 20)) {
            const Column unique = col(uniqueName(QStringLiteral("uqc")), QStringLiteral("text"));
            t.columns.append(unique);
            t.uniqueColumn = unique.name;
            t.constraints.append({QStringLiteral("unique"), QString(), {unique.name}});
        }
        if (chance(m_rng, 40)) {
            QStringList indexable;
            for (const Column &c : std::as_const(t.columns)) {
                // Key columns are left out, as are points and types without an index. What remains
                // may include the unique column added just above.
                if (c.indexable && !c.point && !c.key)
                    indexable.append(c.name);
            }
            if (!indexable.isEmpty()) {
                // The first column gets an unnamed index. With two or more, the first two also
                // share a unique constraint with a name, numbered by the table so that it does not
                // recur in the service.
                t.constraints.append({QStringLiteral("index"), QString(), {indexable.first()}});
                if (indexable.size() > 1)
                    t.constraints.append(
                        {chance(m_rng, 50) ? QStringLiteral("Unique") : QStringLiteral("unique"),
                         QStringLiteral("uq_%1").arg(i),
                         {indexable.at(0), indexable.at(1)}});
            }
        }
        // A table with a notification is marked static in one case of five; the flag ends up as an
        // attribute of its serviceStruct element.
        if (chance(m_rng, 30)) {
            t.isStatic = chance(m_rng, 20);
            Notification n;
            n.name = uniqueName(
                oneOf(m_rng, QStringList{QStringLiteral("changed"), QStringLiteral("unitMoved"),
                                         QStringLiteral("geändert")}));
            // The id is never a point, so the list holds at least one name, as oneOf requires.
            QStringList candidates;
            for (const Column &c : std::as_const(t.columns)) {
                if (!c.point)
                    candidates.append(c.name);
            }
            n.parameter = oneOf(m_rng, candidates);
            const int eventCount = 1 + pick(m_rng, 3);
            // The same event can be drawn twice, or once in each spelling, and the description
            // must still be accepted.
            for (int e = 0; e < eventCount; ++e)
                n.events.append(oneOf(m_rng, events));
            t.notifications.append(n);
            // Another table sends the same notification: one function for both.
            if (i > 0 && chance(m_rng, 20)) {
                // Two tables with one notification name share one function, so both have to send
                // the same column, or the case would carry the mistake of function-bodies. id is
                // the one column name that both tables surely have.
                n.parameter = QStringLiteral("id");
                for (Notification &other : m_tables[i - 1].notifications)
                    other.parameter = QStringLiteral("id");
                // If the table before has no notification, this one keeps its own name and only
                // its parameter becomes id.
                if (!m_tables.at(i - 1).notifications.isEmpty())
                    n.name = m_tables.at(i - 1).notifications.first().name;
                t.notifications.last() = n;
            }
        }
    }

    // Foreign keys between them, where both schemas of the source see the destination.
    for (int i = 1; i < m_tables.size(); ++i) {
        // Six of ten tables after the first try to get a key; the checks that follow can still
        // drop it.
        if (!chance(m_rng, 60))
            continue;
        Table &source = m_tables[i];
        // Only tables before the source are chosen, pick(m_rng, i) being less than i, so these
        // keys form no cycle.
        const Table &target = m_tables.at(pick(m_rng, i));
        const bool toUnique = !target.uniqueColumn.isEmpty() && chance(m_rng, 50);
        // PostgreSQL lets a key point only at a primary key or a unique constraint. With two key
        // columns the id is neither, so only the unique column will do.
        if (target.multiKey && !toUnique)
            continue;
        // Every schema of the source must also hold the target, or a source that is only in the
        // exercise schema may use a global target. Source 3 and target 1: 3 & ~1 is 2 and the
        // source is global too, so no key. Source 2 and target 1: the second part holds.
        const bool visible = (source.schemas & ~target.schemas) == 0 ||
                             (!(source.schemas & 1) && (target.schemas & 1));
        if (!visible)
            continue;
        Column c;
        c.name = uniqueName(target.name.left(12) + QStringLiteral("_ref"));
        // The column takes the type of what it points at, text for the unique column and otherwise
        // that of the id, because PostgreSQL must be able to compare the two.
        c.type = toUnique ? QStringLiteral("text") : target.columns.first().type;
        c.sqlType = c.type;
        c.foreignKey = true;
        source.columns.append(c);
        const QString targetColumn = toUnique ? target.uniqueColumn : QStringLiteral("id");
        // Measures the name in UTF-8 bytes, as PostgreSQL does. A source table of 45 bytes with
        // the column unit_1_ref_9 and the target unit_1 gives 3 + 45 + 1 + 12 + 1 + 6 + 3 = 71,
        // above 63, so the key gets a numbered name of its own.
        const bool longName =
            QStringLiteral("FK_%1_%2_%3_id").arg(source.name, c.name, target.name).toUtf8().size() >
            63;
        // When the long form fits, half of the keys are just called fk, so the same name can occur
        // in several tables. The rule is drawn last, and its empty choice leaves the attribute
        // out.
        source.keys.append(
            {longName || chance(m_rng, 50) ? uniqueName(QStringLiteral("fk"))
                                           : QStringLiteral("fk"),
             c.name, QString(), QString(), target.name, targetColumn,
             oneOf(m_rng,
                   QStringList{QStringLiteral("DeleteNoAction"), QStringLiteral("DeleteCascade"),
                               QStringLiteral("DeleteRestrict"), QStringLiteral("DeleteSetNull"),
                               QStringLiteral("DeleteSetDefault"), QString()})});
    }

    // A chain of base tables: child extends parent, joined by a read-only key column.
    if (chance(m_rng, 50)) {
        // Shared by child and grandchild, so a derived table and the one derived from it stand in
        // the same schemas.
        const int schemas = 1 + pick(m_rng, 3);
        // The parent may live in more schemas than its children.
        Table &parent = newTable(chance(m_rng, 30) ? 3 : chance(m_rng, 15) ? 1 : schemas);
        parent.columns.append(randomColumn(false));
        // Name and key type are copied here because the next newTable may move the tables and
        // leave parent pointing at old storage.
        const QString parentName = parent.name;
        const QString parentKeyType = parent.columns.first().type;
        Table &child = newTable(schemas);
        child.columns.append(randomColumn(false));
        // The column that joins the child to its base. It has the type of the parent's id, which
        // can be integer, bigint or text.
        Column ref;
        ref.name = uniqueName(QStringLiteral("parent"));
        ref.type = parentKeyType;
        ref.foreignKey = true;
        child.columns.append(ref);
        child.keys.append({uniqueName(QStringLiteral("fk_base")), ref.name, QString(), QString(),
                           parentName, QStringLiteral("id"), QStringLiteral("DeleteCascade")});
        // A second key into the base (the view joins by one of them, with a warning) and a key
        // of the base to itself (which links nothing).
        if (chance(m_rng, 30)) {
            Column other = ref;
            other.name = uniqueName(QStringLiteral("other"));
            child.columns.append(other);
            child.keys.append({uniqueName(QStringLiteral("fk_other")), other.name, QString(),
                               QString(), parentName, QStringLiteral("id"),
                               QStringLiteral("DeleteSetNull")});
        }
        child.base = parentName;
        if (chance(m_rng, 30)) {
            // Looked up again by position, since the reference parent is no longer usable after
            // the child was added. The child is the last table, so the one before it is the
            // parent.
            Table &base = m_tables[m_tables.size() - 2];
            Column up;
            up.name = uniqueName(QStringLiteral("up"));
            up.type = base.columns.first().type;
            up.foreignKey = true;
            base.columns.append(up);
            base.keys.append({uniqueName(QStringLiteral("fk_self")), up.name, QString(), QString(),
                              base.name, QStringLiteral("id"), QStringLiteral("DeleteSetNull")});
        }
        // Copied before the grandchild is added, for the same reason as the parent's name above.
        const QString childName = child.name;
        const QString childKeyType = child.columns.first().type;
        if (chance(m_rng, 40)) {
            Table &grandChild = newTable(schemas);
            Column up;
            up.name = uniqueName(QStringLiteral("up"));
            up.type = childKeyType;
            up.foreignKey = true;
            grandChild.columns.append(up);
            grandChild.columns.append(randomColumn(false));
            grandChild.keys.append({uniqueName(QStringLiteral("fk_up")), up.name, QString(),
                                    QString(), childName, QStringLiteral("id"), QString()});
            // Makes a chain of three tables, so a view of the grandchild has to reach through the
            // child to the first base.
            grandChild.base = childName;
        }
    }

    // Declared views over a global table that holds exercise_id.
    for (Table &t : m_tables) {
        // The table must stand in the global schema and must not be derived from another. The
        // random draw comes last and is taken only for tables that qualify.
        if (!t.base.isEmpty() || !(t.schemas & 1) || !chance(m_rng, 20))
            continue;
        bool baseOfOther = false;
        // A table that others extend is passed over as well, so the exercise_id column added below
        // does not turn up in a derived table's view.
        for (const Table &o : std::as_const(m_tables))
            baseOfOther = baseOfOther || o.base == t.name;
        if (baseOfOther)
            continue;
        Column ex;
        ex.name = QStringLiteral("exercise_id");
        ex.type = QStringLiteral("integer");
        t.columns.append(ex);
        // The view belongs to the exercise schema and selects from the global table. Its base
        // needs the integer column exercise_id, which was added just before.
        m_views.append(el(QStringLiteral("view"))
                           .attr(QStringLiteral("name"), uniqueName(QStringLiteral("v")))
                           .attr(QStringLiteral("base"), t.name)
                           .attr(QStringLiteral("comment"), QStringLiteral("rows of one exercise"))
                           .attr(QStringLiteral("filter"), QStringLiteral("exercise_id = current"))
                           .attr(QStringLiteral("exerciseDependency"), QStringLiteral("exercise")));
        if (chance(m_rng, 30)) {
            // A filter that does not select by exercise: the script only drops the view.
            m_views.append(el(QStringLiteral("view"))
                               .attr(QStringLiteral("name"), uniqueName(QStringLiteral("w")))
                               .attr(QStringLiteral("base"), t.name)
                               .attr(QStringLiteral("filter"), QStringLiteral("count > 0")));
        }
        // At most one table of a case gets views.
        break;
    }

    // Enumerations: one in a table of its own (sometimes two in one table), one without.
    {
        // From here to the end of the block no table is added, so the reference e stays usable
        // while the values and the key into it are made.
        Table &e = newTable(1 + pick(m_rng, 3));
        e.hasStruct = chance(m_rng, 50);
        e.isStatic = true;
        e.enumeration = true;
        Column name;
        name.name = QStringLiteral("name");
        name.type = QStringLiteral("text");
        // newTable may have made the id a bigint or text, perhaps with a sequence. The
        // enumeration's values are inserted as ids, so it is set to a plain integer.
        e.columns.first().type = QStringLiteral("integer");
        e.columns.first().sequence = false;
        e.columns.append(name);
        const QString enumTable = e.name;
        // Two enumerations can share the table; their rows then stand side by side under one
        // primary key.
        const int enumCount = chance(m_rng, 30) ? 2 : 1;
        // Starts at -1, 0 or 1 and lies outside the loop over the enumerations, so a second one
        // goes on where the first ended.
        int value = pick(m_rng, 3) - 1;
        for (int k = 0; k < enumCount; ++k) {
            Element enumeration =
                el(QStringLiteral("enumeration"))
                    .attr(QStringLiteral("name"), uniqueName(QStringLiteral("Kind")))
                    .attr(QStringLiteral("table"), enumTable);
            // 0 to 3 values, so an enumeration without any entry is part of the valid cases.
            const int values = pick(m_rng, 4);
            for (int v = 0; v < values; ++v) {
                // The number behind the text keeps the keys of one enumeration apart. The texts
                // hold an apostrophe, a semicolon, a letter outside ASCII and a backslash, which
                // the inserts have to quote.
                enumeration.child(el(QStringLiteral("attribute"))
                                      .attr(QStringLiteral("key"),
                                            oneOf(m_rng, QStringList{QStringLiteral("RED"),
                                                                     QStringLiteral("it's;x"),
                                                                     QStringLiteral("Grün"),
                                                                     QStringLiteral("C:\\d\\")}) +
                                                QString::number(v))
                                      .attr(QStringLiteral("value"), QString::number(value)));
                // Grows by 1 to 3, so no value comes twice in the table. From -1 with steps of 2
                // and 1 the values are -1, 1 and 2.
                value += 1 + pick(m_rng, 3);
            }
            m_enumerations.append(enumeration);
        }
        // Has no table, so its value reaches no script; it shows that the reader takes a
        // hexadecimal number.
        m_enumerations.append(
            el(QStringLiteral("enumeration"))
                .attr(QStringLiteral("name"), uniqueName(QStringLiteral("Free")))
                .child(el(QStringLiteral("attribute"))
                           .attr(QStringLiteral("key"), QStringLiteral("A"))
                           .attr(QStringLiteral("value"), QStringLiteral("0x1F"))));
        // A key into the enumeration's table from a table that sees it.
        for (Table &t : m_tables) {
            // The table itself is passed over, and so is one that stands in a schema without the
            // enumeration's table: for schemas 3 against 1, 3 & ~1 leaves 2.
            if (t.name == enumTable || (t.schemas & ~e.schemas) != 0 || !chance(m_rng, 50))
                continue;
            Column c;
            c.name = uniqueName(QStringLiteral("kind"));
            c.type = QStringLiteral("integer");
            c.foreignKey = true;
            t.columns.append(c);
            t.keys.append({uniqueName(QStringLiteral("fk_kind")), c.name, QString(), QString(),
                           enumTable, QStringLiteral("id"), QStringLiteral("DeleteSetNull")});
            break;
        }
    }

    // Keys into the second service's global tables.
    for (Table &t : m_tables) {
        // Any table may get such a key, as the tables of the second service are global and seen
        // from both schemas. ref_kind and ref_item both have an integer id, so one column type
        // fits either.
        if (!chance(m_rng, 25))
            continue;
        Column c;
        c.name = uniqueName(QStringLiteral("ref_item"));
        c.type = QStringLiteral("integer");
        c.foreignKey = true;
        t.columns.append(c);
        const bool enumKey = chance(m_rng, 50);
        t.keys.append({uniqueName(QStringLiteral("fk_ref")), c.name, QStringLiteral("Refsvc"),
                       refAbbreviation,
                       enumKey ? QStringLiteral("ref_kind") : QStringLiteral("ref_item"),
                       QStringLiteral("id"), QString()});
    }

    // Has to come before the mistakes: those that concern topics only append to the lists this
    // call fills.
    addTopics();

    // The one mistake.
    if (f == QLatin1String("reserved-table")) {
        // Only the name of an otherwise valid global table is replaced. The spelling with a
        // capital shows that reserved words are compared without regard to case.
        newTable(1).name =
            oneOf(m_rng, QStringList{QStringLiteral("order"), QStringLiteral("user"),
                                     QStringLiteral("Select"), QStringLiteral("join")});
    } else if (f == QLatin1String("reserved-column")) {
        Column c = randomColumn(false);
        // The column keeps its random type and default; only the name is wrong.
        c.name = oneOf(m_rng, QStringList{QStringLiteral("end"), QStringLiteral("to"),
                                          QStringLiteral("Order"), QStringLiteral("left")});
        m_tables.first().columns.append(c);
    } else if (f == QLatin1String("not-plain-column")) {
        Column c = randomColumn(false);
        c.name = oneOf(m_rng, QStringList{QStringLiteral("a-b"), QStringLiteral("1st"),
                                          QStringLiteral("x y"), QStringLiteral("semi;colon")});
        m_tables.first().columns.append(c);
    } else if (f == QLatin1String("not-plain-table")) {
        newTable(1).name = QStringLiteral("bad.name");
    } else if (f == QLatin1String("cpp-type")) {
        Column c = randomColumn(false);
        // Type names from C++ and IDL, as they could slip in from another part of a description.
        c.type = oneOf(m_rng, QStringList{QStringLiteral("qint32"), QStringLiteral("QString"),
                                          QStringLiteral("long long"), QStringLiteral("string"),
                                          QStringLiteral("long")});
        m_tables.first().columns.append(c);
    } else if (f == QLatin1String("index-name-clash")) {
        Table &a = newTable(1);
        a.name = QStringLiteral("clash");
        a.columns.append(col(QStringLiteral("state_code"), QStringLiteral("text")));
        // Without a name, the index gets one from table and column. clash with state_code and
        // clash_state with code both lead to clash_state_code.
        a.constraints.append({QStringLiteral("index"), QString(), {QStringLiteral("state_code")}});
        Table &b = newTable(1);
        b.name = QStringLiteral("clash_state");
        b.columns.append(col(QStringLiteral("code"), QStringLiteral("text")));
        b.constraints.append({QStringLiteral("index"), QString(), {QStringLiteral("code")}});
    } else if (f == QLatin1String("column-case-clash")) {
        // Two different names in the description, but PostgreSQL folds an unquoted Code to code.
        m_tables.first().columns.append(col(QStringLiteral("Code"), QStringLiteral("text")));
        m_tables.first().columns.append(col(QStringLiteral("code"), QStringLiteral("text")));
    } else if (f == QLatin1String("index-missing-column")) {
        m_tables.first().constraints.append(
            {QStringLiteral("index"), QString(), {QStringLiteral("missing")}});
    } else if (f == QLatin1String("index-json-column")) {
        // PostgreSQL has no default index method for json, unlike jsonb, so the unique constraint
        // on this column can not be made.
        m_tables.first().columns.append(col(QStringLiteral("doc"), QStringLiteral("json")));
        m_tables.first().constraints.append(
            {QStringLiteral("unique"), QString(), {QStringLiteral("doc")}});
    } else if (f == QLatin1String("index-column-twice")) {
        // The second spelling folds to the first, so the index would hold the same column twice.
        m_tables.first().constraints.append(
            {QStringLiteral("index"), QString(), {QStringLiteral("id"), QStringLiteral("ID")}});
    } else if (f == QLatin1String("fk-missing-table")) {
        m_tables.first().columns.append(col(QStringLiteral("lost_id"), QStringLiteral("integer")));
        m_tables.first().keys.append({QStringLiteral("fk_lost"), QStringLiteral("lost_id"),
                                      QString(), QString(), QStringLiteral("nowhere"),
                                      QStringLiteral("id"), QString()});
    } else if (f == QLatin1String("fk-not-key")) {
        Table &a = newTable(1);
        a.columns.append(col(QStringLiteral("label"), QStringLiteral("text")));
        Table &b = newTable(1);
        // The same type as the column it points at, so that the missing unique constraint is the
        // only thing wrong with the key.
        b.columns.append(col(QStringLiteral("label_ref"), QStringLiteral("text")));
        // The target's name is read through its position, because adding b may have moved the
        // tables and left a behind.
        b.keys.append({QStringLiteral("fk_label"), QStringLiteral("label_ref"), QString(),
                       QString(), m_tables.at(m_tables.size() - 2).name, QStringLiteral("label"),
                       QString()});
    } else if (f == QLatin1String("fk-missing-source")) {
        // The target is valid; the column on the key's own side does not exist.
        m_tables.last().keys.append({QStringLiteral("fk_src"), QStringLiteral("no_such"), QString(),
                                     QString(), m_tables.first().name, QStringLiteral("id"),
                                     QString()});
    } else if (f == QLatin1String("fk-fallback-empty")) {
        Table &a = newTable(1);
        // With 41 bytes for this name and 20 for the column, the derived key name has 69 bytes
        // even before the source table's name is counted. It can not be used, and the key below
        // has an empty name to fall back on.
        a.name = QStringLiteral("a") + QString(40, QLatin1Char('x'));
        Table &b = newTable(1);
        b.columns.append(col(QStringLiteral("far_reference_column"), QStringLiteral("integer")));
        b.keys.append({QString(), QStringLiteral("far_reference_column"), QString(), QString(),
                       m_tables.at(m_tables.size() - 2).name, QStringLiteral("id"), QString()});
    } else if (f == QLatin1String("enum-values")) {
        Table &e = newTable(1);
        // Makes the table a proper home for an enumeration, so only the repeated value 1 remains
        // to be refused.
        e.columns.first().type = QStringLiteral("integer");
        e.columns.first().sequence = false;
        e.columns.append(col(QStringLiteral("name"), QStringLiteral("text")));
        m_enumerations.append(el(QStringLiteral("enumeration"))
                                  .attr(QStringLiteral("name"), QStringLiteral("Twice"))
                                  .attr(QStringLiteral("table"), e.name)
                                  .child(el(QStringLiteral("attribute"))
                                             .attr(QStringLiteral("key"), QStringLiteral("A"))
                                             .attr(QStringLiteral("value"), QStringLiteral("1")))
                                  .child(el(QStringLiteral("attribute"))
                                             .attr(QStringLiteral("key"), QStringLiteral("B"))
                                             .attr(QStringLiteral("value"), QStringLiteral("1"))));
    } else if (f == QLatin1String("enum-table-columns")) {
        Table &e = newTable(1);
        // The table has an id and a label, but the enumeration needs a column called name.
        e.columns.append(col(QStringLiteral("label"), QStringLiteral("text")));
        m_enumerations.append(el(QStringLiteral("enumeration"))
                                  .attr(QStringLiteral("name"), QStringLiteral("NoName"))
                                  .attr(QStringLiteral("table"), e.name)
                                  .child(el(QStringLiteral("attribute"))
                                             .attr(QStringLiteral("key"), QStringLiteral("A"))
                                             .attr(QStringLiteral("value"), QStringLiteral("1"))));
    } else if (f == QLatin1String("function-bodies")) {
        Table &a = newTable(1);
        a.columns.append(col(QStringLiteral("other"), QStringLiteral("integer")));
        // Both tables send the same notification, one with the column other and one with id. One
        // function name would need two bodies, which is the state the valid cases avoid by using
        // id for both.
        a.notifications.append(
            {QStringLiteral("sameName"), QStringLiteral("other"), {QStringLiteral("AfterInsert")}});
        Table &b = newTable(2);
        b.notifications.append(
            {QStringLiteral("sameName"), QStringLiteral("id"), {QStringLiteral("AfterInsert")}});
    } else if (f == QLatin1String("view-exercise-table")) {
        // The column is there, but the table stands only in the exercise schema, where a view over
        // a global table finds no base.
        Table &t = newTable(2);
        t.columns.append(col(QStringLiteral("exercise_id"), QStringLiteral("integer")));
        m_views.append(el(QStringLiteral("view"))
                           .attr(QStringLiteral("name"), QStringLiteral("vx"))
                           .attr(QStringLiteral("base"), t.name)
                           .attr(QStringLiteral("filter"), QStringLiteral("exercise_id"))
                           .attr(QStringLiteral("exerciseDependency"), QStringLiteral("exercise")));
    } else if (f == QLatin1String("view-no-exercise-id")) {
        // The table has only its id, so the filter names a column that is missing.
        Table &t = newTable(1);
        m_views.append(el(QStringLiteral("view"))
                           .attr(QStringLiteral("name"), QStringLiteral("vy"))
                           .attr(QStringLiteral("base"), t.name)
                           .attr(QStringLiteral("filter"), QStringLiteral("exercise_id"))
                           .attr(QStringLiteral("exerciseDependency"), QStringLiteral("exercise")));
    } else if (f == QLatin1String("recorded-rec-id")) {
        // Member names are turned to lower case with underscores, so recId becomes rec_id, a
        // column the recording table has of its own.
        m_topics.append(el(QStringLiteral("topicType"))
                            .attr(QStringLiteral("name"), QStringLiteral("Clash"))
                            .attr(QStringLiteral("isDataObject"), QStringLiteral("1"))
                            .attr(QStringLiteral("recordTopic"), QStringLiteral("1"))
                            .child(el(QStringLiteral("column"))
                                       .attr(QStringLiteral("name"), QStringLiteral("recId"))
                                       .attr(QStringLiteral("idlType"), QStringLiteral("long"))));
    } else if (f == QLatin1String("reserved-member")) {
        // The members become columns of the recording table, so reserved words are refused here as
        // they are for a declared column.
        m_topics.append(el(QStringLiteral("topicType"))
                            .attr(QStringLiteral("name"), QStringLiteral("Reserved"))
                            .attr(QStringLiteral("isDataObject"), QStringLiteral("1"))
                            .attr(QStringLiteral("recordTopic"), QStringLiteral("1"))
                            .child(el(QStringLiteral("column"))
                                       .attr(QStringLiteral("name"),
                                             oneOf(m_rng, QStringList{QStringLiteral("from"),
                                                                      QStringLiteral("where"),
                                                                      QStringLiteral("Table")}))
                                       .attr(QStringLiteral("idlType"), QStringLiteral("long"))));
    } else if (f == QLatin1String("fk-type-mismatch")) {
        Table &a = newTable(1);
        a.columns.first().type = QStringLiteral("integer");
        a.columns.first().sequence = false;
        // Copied before the second table is added. The id was set to integer above so that none of
        // the three types drawn for the column can match it.
        const QString target = a.name;
        Table &b = newTable(1);
        b.columns.append(
            col(QStringLiteral("wrong_ref"),
                oneOf(m_rng, QStringList{QStringLiteral("text"), QStringLiteral("boolean"),
                                         QStringLiteral("jsonb")})));
        b.keys.append({QStringLiteral("fk_wrong"), QStringLiteral("wrong_ref"), QString(),
                       QString(), target, QStringLiteral("id"), QString()});
    } else if (f == QLatin1String("recording-table-clash")) {
        // The topic Taken is recorded in a table named rec_taken in the exercise schema, which is
        // where this table stands, too.
        newTable(2).name = QStringLiteral("rec_taken");
        m_topics.append(el(QStringLiteral("topicType"))
                            .attr(QStringLiteral("name"), QStringLiteral("Taken"))
                            .attr(QStringLiteral("isDataObject"), QStringLiteral("1"))
                            .attr(QStringLiteral("recordTopic"), QStringLiteral("1"))
                            .child(el(QStringLiteral("column"))
                                       .attr(QStringLiteral("name"), QStringLiteral("value"))
                                       .attr(QStringLiteral("idlType"), QStringLiteral("long"))));
    } else if (f == QLatin1String("recorded-member-clash")) {
        // posX and pos_x are different members but become the same column name.
        m_topics.append(el(QStringLiteral("topicType"))
                            .attr(QStringLiteral("name"), QStringLiteral("Twice"))
                            .attr(QStringLiteral("isDataObject"), QStringLiteral("1"))
                            .attr(QStringLiteral("recordTopic"), QStringLiteral("1"))
                            .child(el(QStringLiteral("column"))
                                       .attr(QStringLiteral("name"), QStringLiteral("posX"))
                                       .attr(QStringLiteral("idlType"), QStringLiteral("double")))
                            .child(el(QStringLiteral("column"))
                                       .attr(QStringLiteral("name"), QStringLiteral("pos_x"))
                                       .attr(QStringLiteral("idlType"), QStringLiteral("double"))));
    } else if (f == QLatin1String("notify-not-column")) {
        Table &t = newTable(1);
        // The parameter closes the parentheses it would be placed in, adds a statement and opens
        // new ones. Pasted in unchecked it would still give valid SQL, so only a comparison with
        // the table's columns can refuse it.
        t.notifications.append(
            {QStringLiteral("injected"),
             QStringLiteral("id AS text)); CREATE TABLE x (y int); PERFORM (CAST(1"),
             {QStringLiteral("AfterInsert")}});
    } else if (f == QLatin1String("notify-point")) {
        Table &t = newTable(1);
        // A point is kept as its coordinates, so there is no single column of this name whose
        // value a notification could send.
        t.columns.append(col(QStringLiteral("pos"), QStringLiteral("point_2d")));
        t.notifications.append(
            {QStringLiteral("moved"), QStringLiteral("pos"), {QStringLiteral("AfterUpdate")}});
    } else if (f == QLatin1String("default-statement")) {
        Column c = col(QStringLiteral("injected"), QStringLiteral("text"));
        // Built like the parameter above: it ends the surrounding CREATE TABLE and leaves the last
        // one open, so the parentheses of the whole script still match.
        c.defaultValue = QStringLiteral("''); CREATE TABLE x (y int); CREATE TABLE z (z int");
        m_tables.first().columns.append(c);
    } else if (f == QLatin1String("default-comment")) {
        Column c = col(QStringLiteral("commented"), QStringLiteral("integer"));
        // Outside a literal the two dashes start a comment, which would swallow what the script
        // puts behind the default on the same line.
        c.defaultValue = QStringLiteral("1 -- rest");
        m_tables.first().columns.append(c);
    } else if (f == QLatin1String("default-constraint")) {
        Column c = col(QStringLiteral("constrained"), QStringLiteral("integer"));
        // Each text starts with a valid expression, 0, and goes on with a constraint. Reading only
        // the start would not show the mistake.
        c.defaultValue = oneOf(
            m_rng, QStringList{QStringLiteral("0 REFERENCES public.customer (id)"),
                               QStringLiteral("0 NOT NULL"), QStringLiteral("0 CHECK (false)")});
        m_tables.first().columns.append(c);
    } else if (f == QLatin1String("default-column")) {
        Column c = col(QStringLiteral("unquoted"), QStringLiteral("text"));
        // Without quotes the text is a column name to PostgreSQL.
        c.defaultValue = oneOf(m_rng, QStringList{QStringLiteral("abc"), QStringLiteral("id + 1")});
        m_tables.first().columns.append(c);
    } else if (f == QLatin1String("default-bool-number")) {
        Column c = col(QStringLiteral("flag"), QStringLiteral("boolean"));
        // PostgreSQL has no implicit conversion from a number to boolean, so 0 and 1 have to be
        // written as false and true.
        c.defaultValue = oneOf(m_rng, QStringList{QStringLiteral("0"), QStringLiteral("1")});
        m_tables.first().columns.append(c);
    } else if (f == QLatin1String("default-int-text")) {
        Column c = col(QStringLiteral("amount"), QStringLiteral("integer"));
        c.defaultValue = oneOf(m_rng, QStringList{QStringLiteral("''"), QStringLiteral("'abc'")});
        m_tables.first().columns.append(c);
    } else if (f == QLatin1String("default-backslash")) {
        Column c = col(QStringLiteral("path"), QStringLiteral("text"));
        // With standard_conforming_strings off, the last backslash escapes the closing quote and
        // the literal stays open. The valid cases write the same path as E'...' with doubled
        // backslashes, which reads alike under both settings.
        c.defaultValue = QStringLiteral("'C:\\data\\'");
        m_tables.first().columns.append(c);
    } else if (f == QLatin1String("timestamp-default")) {
        Column c = col(QStringLiteral("taken"), QStringLiteral("timestamp"));
        // Neither is a number, while the column holds milliseconds. The clock calls in
        // randomColumn are accepted, this one is not.
        c.defaultValue = oneOf(m_rng, QStringList{QStringLiteral("statement_timestamp()"),
                                                  QStringLiteral("'2020-01-01'")});
        m_tables.first().columns.append(c);
    } else if (f == QLatin1String("default-unbalanced")) {
        Column c = col(QStringLiteral("unbalanced"), QStringLiteral("text"));
        // An open quote, an open parenthesis and an open dollar quote: each would take in text of
        // the script that follows.
        c.defaultValue =
            oneOf(m_rng, QStringList{QStringLiteral("'open"), QStringLiteral("lower('a'"),
                                     QStringLiteral("$$x")});
        m_tables.first().columns.append(c);
    } else if (f == QLatin1String("filter-statement")) {
        Table &t = newTable(1);
        t.columns.append(col(QStringLiteral("exercise_id"), QStringLiteral("integer")));
        // The filter starts as a valid condition, so it has to be read to its end to find the
        // second statement.
        m_views.append(
            el(QStringLiteral("view"))
                .attr(QStringLiteral("name"), QStringLiteral("vz"))
                .attr(QStringLiteral("base"), t.name)
                .attr(QStringLiteral("filter"), QStringLiteral("exercise_id = 1; DROP TABLE x"))
                .attr(QStringLiteral("exerciseDependency"), QStringLiteral("global")));
    } else if (f == QLatin1String("point-key")) {
        Table &t = newTable(1);
        // Changes the key made by newTable; the sequence is switched off so that the type is the
        // only mistake.
        t.columns.first().type = QStringLiteral("point_2d");
        t.columns.first().sequence = false;
    } else if (f == QLatin1String("derived-view-column")) {
        // Parent and child both have a column twice, and a view that joins them would give that
        // name two times. The child needs a valid key into the parent for the view to be made at
        // all.
        Table &parent = newTable(1);
        parent.columns.append(col(QStringLiteral("twice"), QStringLiteral("text")));
        const QString parentName = parent.name;
        Table &child = newTable(1);
        child.columns.append(col(QStringLiteral("twice"), QStringLiteral("text")));
        Column up = col(QStringLiteral("parent_id"), QStringLiteral("integer"));
        up.foreignKey = true;
        child.columns.append(up);
        child.keys.append({QStringLiteral("fk_parent"), QStringLiteral("parent_id"), QString(),
                           QString(), parentName, QStringLiteral("id"), QString()});
        child.base = parentName;
        // The parent's id may have been drawn as bigint or text, while parent_id is an integer. It
        // is reached by position, as the reference parent ended with the second newTable.
        m_tables[m_tables.size() - 2].columns.first().type = QStringLiteral("integer");
    } else if (f == QLatin1String("system-column")) {
        Column c = randomColumn(false);
        // PostgreSQL has these columns in each table by itself and takes no declared column of the
        // same name.
        c.name = oneOf(m_rng, QStringList{QStringLiteral("xmin"), QStringLiteral("xmax"),
                                          QStringLiteral("cmin"), QStringLiteral("cmax"),
                                          QStringLiteral("ctid"), QStringLiteral("tableoid")});
        m_tables.first().columns.append(c);
    } else if (f == QLatin1String("duplicate-column")) {
        // Made once and appended twice, so both declarations agree in everything. The repetition
        // alone must be refused.
        Column c = col(uniqueName(QStringLiteral("title")), QStringLiteral("text"));
        m_tables.first().columns.append(c);
        m_tables.first().columns.append(c);
    } else if (f == QLatin1String("unknown-rule")) {
        Table &a = newTable(1);
        const QString target = a.name;
        a.columns.first().type = QStringLiteral("integer");
        Table &b = newTable(1);
        b.columns.append(col(QStringLiteral("a_ref"), QStringLiteral("integer")));
        // The first choice differs from a valid rule only in its first letter, so rules are
        // compared with regard to case, unlike events and constraint types.
        b.keys.append({QStringLiteral("fk_rule"), QStringLiteral("a_ref"), QString(), QString(),
                       target, QStringLiteral("id"),
                       oneOf(m_rng, QStringList{QStringLiteral("deleteRestrict"),
                                                QStringLiteral("DeleteRestirct"),
                                                QStringLiteral("Restrict")})});
    } else if (f == QLatin1String("unknown-dependency")) {
        // Only the service element gets the wrong value; the tables keep theirs. The second choice
        // has one good part and one misspelt one, so each part must be checked.
        m_rootDependency =
            oneOf(m_rng, QStringList{QStringLiteral("globl"), QStringLiteral("global,exercis")});
    } else if (f == QLatin1String("unknown-constraint")) {
        m_tables.first().constraints.append(
            {oneOf(m_rng, QStringList{QStringLiteral("uniqe"), QStringLiteral("primary")}),
             QString(),
             {QStringLiteral("id")}});
    } else if (f == QLatin1String("view-global-exercise")) {
        Table &t = newTable(1);
        t.columns.append(col(QStringLiteral("exercise_id"), QStringLiteral("integer")));
        // Base and filter are those of a valid view. The mistake is that the view would stand in
        // the global schema, which belongs to no exercise.
        m_views.append(el(QStringLiteral("view"))
                           .attr(QStringLiteral("name"), QStringLiteral("vg"))
                           .attr(QStringLiteral("base"), t.name)
                           .attr(QStringLiteral("filter"), QStringLiteral("exercise_id = current"))
                           .attr(QStringLiteral("exerciseDependency"),
                                 oneOf(m_rng, QStringList{QStringLiteral("global"),
                                                          QStringLiteral("global,exercise")})));
    } else if (f == QLatin1String("view-text-exercise-id")) {
        Table &t = newTable(1);
        // The column exists under the right name but is a text, which can not be compared with the
        // exercise number.
        t.columns.append(col(QStringLiteral("exercise_id"), QStringLiteral("text")));
        m_views.append(el(QStringLiteral("view"))
                           .attr(QStringLiteral("name"), QStringLiteral("vt"))
                           .attr(QStringLiteral("base"), t.name)
                           .attr(QStringLiteral("filter"), QStringLiteral("exercise_id = current"))
                           .attr(QStringLiteral("exerciseDependency"), QStringLiteral("exercise")));
    } else if (f == QLatin1String("enum-smallint-range") ||
               f == QLatin1String("enum-unique-name") || f == QLatin1String("enum-key-column") ||
               f == QLatin1String("enum-char-name")) {
        // Four mistakes share one table with the columns id and name. Each changes a single thing:
        // the id's type, a unique constraint on name, a further key column, or the length that
        // name can hold.
        Table &e = newTable(1);
        e.columns.first().type = f == QLatin1String("enum-smallint-range")
                                     ? QStringLiteral("smallint")
                                     : QStringLiteral("integer");
        e.columns.first().sequence = false;
        e.columns.append(col(QStringLiteral("name"), f == QLatin1String("enum-char-name")
                                                         ? QStringLiteral("char")
                                                         : QStringLiteral("text")));
        if (f == QLatin1String("enum-unique-name"))
            e.constraints.append({QStringLiteral("unique"), QString(), {QStringLiteral("name")}});
        if (f == QLatin1String("enum-key-column")) {
            // Part of the primary key, so it needs a value in each row, but the inserts of an
            // enumeration fill only id and name.
            Column k = col(QStringLiteral("kind"), QStringLiteral("integer"));
            k.key = true;
            e.columns.append(k);
            e.multiKey = true;
        }
        const bool unique = f == QLatin1String("enum-unique-name");
        // The keys differ by an apostrophe only in the case of the unique name. The value 40000
        // lies above 32767, the largest smallint, and is used for the range case; RED does not fit
        // a char of one letter.
        m_enumerations.append(
            el(QStringLiteral("enumeration"))
                .attr(QStringLiteral("name"), QStringLiteral("Bad"))
                .attr(QStringLiteral("table"), e.name)
                .child(el(QStringLiteral("attribute"))
                           .attr(QStringLiteral("key"),
                                 unique ? QStringLiteral("it's") : QStringLiteral("RED"))
                           .attr(QStringLiteral("value"), QStringLiteral("1")))
                .child(el(QStringLiteral("attribute"))
                           .attr(QStringLiteral("key"),
                                 unique ? QStringLiteral("its") : QStringLiteral("GREEN"))
                           .attr(QStringLiteral("value"), f == QLatin1String("enum-smallint-range")
                                                              ? QStringLiteral("40000")
                                                              : QStringLiteral("2"))));
    } else if (f == QLatin1String("notify-plpgsql-word") ||
               f == QLatin1String("notify-long-channel")) {
        Table &t = newTable(1);
        const bool word = f == QLatin1String("notify-plpgsql-word");
        // These words are ordinary column names in SQL but reserved in PL/pgSQL, the language of
        // the function that sends the notification. So the column itself is valid and the
        // parameter is not.
        const QString column =
            word ? oneOf(m_rng, QStringList{QStringLiteral("begin"), QStringLiteral("by"),
                                            QStringLiteral("declare"), QStringLiteral("execute"),
                                            QStringLiteral("if"), QStringLiteral("strict"),
                                            QStringLiteral("loop"), QStringLiteral("while"),
                                            QStringLiteral("foreach")})
                 : QStringLiteral("id");
        if (word)
            t.columns.append(col(column, QStringLiteral("integer")));
        // For the long channel the name has 1 + 63 = 64 bytes, one more than PostgreSQL takes.
        t.notifications.append(
            {word ? QStringLiteral("wordy") : QStringLiteral("n") + QString(63, QLatin1Char('o')),
             column,
             {QStringLiteral("AfterInsert")}});
    } else if (f == QLatin1String("table-columns")) {
        Table &t = newTable(1);
        // Together with the id this makes 1601 columns, one above the limit of 1600.
        for (int i = 0; i < 1600; ++i)
            t.columns.append(col(QStringLiteral("c%1").arg(i), QStringLiteral("integer")));
    } else if (f == QLatin1String("recorded-columns")) {
        Element topic = el(QStringLiteral("topicType"))
                            .attr(QStringLiteral("name"), QStringLiteral("Wide"))
                            .attr(QStringLiteral("isDataObject"), QStringLiteral("1"))
                            .attr(QStringLiteral("recordTopic"), QStringLiteral("1"));
        // 1598 members alone are within the limit. The refusal comes from the columns that the
        // recording table adds by itself, so they have to be counted as well.
        for (int i = 0; i < 1598; ++i)
            topic.child(el(QStringLiteral("column"))
                            .attr(QStringLiteral("name"), QStringLiteral("m%1").arg(i))
                            .attr(QStringLiteral("idlType"), QStringLiteral("long")));
        m_topics.append(topic);
    } else if (f == QLatin1String("derived-view-columns")) {
        Table &parent = newTable(1);
        parent.columns.first().type = QStringLiteral("integer");
        parent.columns.first().sequence = false;
        // The parent has 901 columns and the child 902 with its key, each below 1600. The view
        // that joins them would have about 1800, above the 1664 that PostgreSQL takes in a view.
        for (int i = 0; i < 900; ++i)
            parent.columns.append(col(QStringLiteral("p%1").arg(i), QStringLiteral("integer")));
        const QString parentName = parent.name;
        Table &child = newTable(1);
        for (int i = 0; i < 900; ++i)
            child.columns.append(col(QStringLiteral("c%1").arg(i), QStringLiteral("integer")));
        Column up = col(QStringLiteral("parent_id"), QStringLiteral("integer"));
        up.foreignKey = true;
        child.columns.append(up);
        child.keys.append({QStringLiteral("fk_parent"), QStringLiteral("parent_id"), QString(),
                           QString(), parentName, QStringLiteral("id"), QString()});
        child.base = parentName;
    } else if (f == QLatin1String("fk-service-table") || f == QLatin1String("fk-service-column") ||
               f == QLatin1String("fk-service-not-key")) {
        // text matches the column label and integer matches id, so in the case without a key the
        // types agree and the missing constraint is what gets refused.
        Column c = col(uniqueName(QStringLiteral("far")), f == QLatin1String("fk-service-not-key")
                                                              ? QStringLiteral("text")
                                                              : QStringLiteral("integer"));
        c.foreignKey = true;
        m_tables.first().columns.append(c);
        // One wrong part per case: the table ref_items does not exist, ref_item has no column
        // code, and its column label is neither the key nor unique.
        m_tables.first().keys.append(
            {QStringLiteral("fk_far"), c.name, QStringLiteral("Refsvc"), refAbbreviation,
             f == QLatin1String("fk-service-table") ? QStringLiteral("ref_items")
                                                    : QStringLiteral("ref_item"),
             f == QLatin1String("fk-service-column")    ? QStringLiteral("code")
             : f == QLatin1String("fk-service-not-key") ? QStringLiteral("label")
                                                        : QStringLiteral("id"),
             QString()});
    } else if (f == QLatin1String("fk-other-exercise")) {
        Table &target = newTable(2);
        target.columns.first().type = QStringLiteral("integer");
        target.columns.first().sequence = false;
        const QString targetName = target.name;
        Table &t = newTable(2);
        t.columns.append(col(QStringLiteral("elsewhere"), QStringLiteral("integer")));
        // The schema is named without a service and is one exercise ahead: for exercise 2 the key
        // points into ex_3, whose tables these scripts do not make.
        t.keys.append({QStringLiteral("fk_elsewhere"), QStringLiteral("elsewhere"), QString(),
                       QStringLiteral("ex_%1").arg(exercise + 1), targetName, QStringLiteral("id"),
                       QString()});
    } else if (f == QLatin1String("long-name-clash")) {
        Table &t = newTable(1);
        // The table name alone takes 58 of the 63 bytes. The two index names differ only in the
        // last letter of their column, and what lies beyond the limit is cut off, so they end up
        // the same.
        t.name = QStringLiteral("t") + QString(57, QLatin1Char('q'));
        t.columns.append(col(QStringLiteral("aa"), QStringLiteral("integer")));
        t.columns.append(col(QStringLiteral("ab"), QStringLiteral("integer")));
        t.constraints.append({QStringLiteral("index"), QString(), {QStringLiteral("aa")}});
        t.constraints.append({QStringLiteral("index"), QString(), {QStringLiteral("ab")}});
    }
}

// Adds the topic types of a valid case. Each recorded topic is also entered in m_recordedTopics,
// and the two must stay in step, as expectedTables works from that list and not from the elements.
void CaseWriter::addTopics()
{
    // A structure, a recorded data object with nested, optional, sequence, enumeration and
    // other-service members, a derived one, and a function topic.
    const QString inner = uniqueName(QStringLiteral("Inner"));
    // Present in each case. It is a plain structure without recording, used below as a member type
    // and as the request of the function topic.
    m_topics.append(el(QStringLiteral("topicType"))
                        .attr(QStringLiteral("name"), inner)
                        .child(el(QStringLiteral("column"))
                                   .attr(QStringLiteral("name"), QStringLiteral("lat"))
                                   .attr(QStringLiteral("idlType"), QStringLiteral("double")))
                        .child(el(QStringLiteral("column"))
                                   .attr(QStringLiteral("name"), QStringLiteral("lonValue"))
                                   .attr(QStringLiteral("idlType"), QStringLiteral("double"))));
    // Three cases in ten end here and have neither recorded topics nor a function topic.
    if (!chance(m_rng, 70))
        return;
    const QString status = uniqueName(QStringLiteral("Status"));
    Element topic = el(QStringLiteral("topicType"))
                        .attr(QStringLiteral("name"), status)
                        .attr(QStringLiteral("comment"), QStringLiteral("recorded"))
                        .attr(QStringLiteral("isDataObject"), QStringLiteral("1"))
                        .attr(QStringLiteral("recordTopic"), QStringLiteral("1"))
                        .attr(QStringLiteral("routeInReplay"), QStringLiteral("1"))
                        .attr(QStringLiteral("autogenDTS"), QString::number(pick(m_rng, 2)))
                        .attr(QStringLiteral("autogenDTC"), QString::number(pick(m_rng, 2)))
                        .attr(QStringLiteral("routeToClient"), QString::number(pick(m_rng, 2)))
                        .attr(QStringLiteral("routeToServer"), QString::number(pick(m_rng, 2)))
                        .attr(QStringLiteral("autosubscribe"), QString::number(pick(m_rng, 2)))
                        .attr(QStringLiteral("extensibility"), QStringLiteral("appendable"));
    topic.child(el(QStringLiteral("column"))
                    .attr(QStringLiteral("name"), QStringLiteral("unitId"))
                    .attr(QStringLiteral("idlType"), QStringLiteral("long"))
                    .attr(QStringLiteral("isKey"), QStringLiteral("1")));
    if (chance(m_rng, 70))
        topic.child(el(QStringLiteral("column"))
                        .attr(QStringLiteral("name"), QStringLiteral("sampleTime"))
                        .attr(QStringLiteral("idlType"), QStringLiteral("long long")));
    // Covers bounded and unbounded strings, sequences of plain types and of a structure, and a
    // structure of the second service, which is found only through the idl-info file.
    const QStringList memberTypes = {QStringLiteral("short"),
                                     QStringLiteral("boolean"),
                                     QStringLiteral("string<16>"),
                                     QStringLiteral("string"),
                                     QStringLiteral("sequence<octet>"),
                                     QStringLiteral("sequence<long>"),
                                     QStringLiteral("long long"),
                                     inner,
                                     QStringLiteral("sequence<") + inner + QLatin1Char('>'),
                                     QStringLiteral("Refsvc::RefPoint")};
    const int members = 1 + pick(m_rng, 5);
    for (int i = 0; i < members; ++i) {
        // The member is completed with its optional attributes before it is added below, since
        // child() stores a copy.
        Element c = el(QStringLiteral("column"))
                        .attr(QStringLiteral("name"), uniqueName(QStringLiteral("member")))
                        .attr(QStringLiteral("idlType"), oneOf(m_rng, memberTypes));
        if (chance(m_rng, 25))
            c.attr(QStringLiteral("isOptional"), QStringLiteral("1"));
        if (chance(m_rng, 20))
            c.attr(QStringLiteral("isTranslatable"), QStringLiteral("1"));
        if (chance(m_rng, 20))
            c.attr(QStringLiteral("comment"), QStringLiteral("a member"));
        topic.child(c);
    }
    m_topics.append(topic);
    m_recordedTopics.append(status);
    if (chance(m_rng, 50)) {
        const QString derived = uniqueName(QStringLiteral("Derived"));
        const bool recorded = chance(m_rng, 50);
        // A derived topic gets a table of its own only when it is recorded itself. The base being
        // recorded is not enough.
        if (recorded)
            m_recordedTopics.append(derived);
        m_topics.append(el(QStringLiteral("topicType"))
                            .attr(QStringLiteral("name"), derived)
                            .attr(QStringLiteral("baseValueType"), status)
                            .attr(QStringLiteral("isDataObject"), QStringLiteral("1"))
                            .attr(QStringLiteral("recordTopic"), QString::number(int(recorded)))
                            .child(el(QStringLiteral("column"))
                                       .attr(QStringLiteral("name"), QStringLiteral("extraValue"))
                                       .attr(QStringLiteral("idlType"), QStringLiteral("double"))));
    }
    if (chance(m_rng, 40)) {
        const QString remote = uniqueName(QStringLiteral("Remote"));
        m_recordedTopics.append(remote);
        // Derived from a topic of the other service. RefStatus is recorded there, and this one
        // gets its own table, so the members of the base have to be read across services.
        m_topics.append(
            el(QStringLiteral("topicType"))
                .attr(QStringLiteral("name"), remote)
                .attr(QStringLiteral("baseValueType"), QStringLiteral("Refsvc::RefStatus"))
                .attr(QStringLiteral("isDataObject"), QStringLiteral("1"))
                .attr(QStringLiteral("recordTopic"), QStringLiteral("1"))
                .child(el(QStringLiteral("column"))
                           .attr(QStringLiteral("name"), QStringLiteral("note"))
                           .attr(QStringLiteral("idlType"), QStringLiteral("string"))));
    }
    // Asks with a type of this service and answers with one of the second, so both kinds of
    // reference occur in one topic.
    m_functionTopics.append(
        el(QStringLiteral("functionTopic"))
            .attr(QStringLiteral("name"), uniqueName(QStringLiteral("ask")))
            .attr(QStringLiteral("requestTopicType"), inner)
            .attr(QStringLiteral("replyTopicType"), QStringLiteral("Refsvc::RefPoint"))
            .attr(QStringLiteral("requestTopicName"), QStringLiteral("AskRequest"))
            .attr(QStringLiteral("replyTopicName"), QStringLiteral("AskReply"))
            .attr(QStringLiteral("routeInReplay"), QString::number(pick(m_rng, 2))));
}

// Works out from the plan, and not from the scripts, which tables must exist. The text is compared
// with what PostgreSQL reports, so names and order have to follow PostgreSQL's rules exactly.
QStringList CaseWriter::expectedTables() const
{
    // Unquoted names: PostgreSQL folds ASCII letters only.
    const auto folded = [](QString name) {
        for (QChar &c : name) {
            // QString::toLower would also change letters outside ASCII, and a table that starts
            // with a Greek or Cyrillic capital would then be looked for under the wrong name.
            if (c.unicode() >= 'A' && c.unicode() <= 'Z')
                c = QChar(char16_t(c.unicode() + ('a' - 'A')));
        }
        return name;
    };
    const QString exerciseSchema = QStringLiteral("ex_%1").arg(exercise);
    // The tables that refXml makes in each case. RefStatus is recorded as rec_ref_status, in the
    // exercise schema, although its service is global.
    QStringList tables{refAbbreviation + QStringLiteral(".ref_item"),
                       refAbbreviation + QStringLiteral(".ref_kind"),
                       exerciseSchema + QStringLiteral(".rec_ref_status")};
    for (const Table &t : m_tables) {
        if (!t.hasStruct && !t.enumeration)
            continue; // a table that neither a service struct nor an enumeration uses
        // Two separate tests, so a table with both bits is listed twice, once in each schema.
        if (t.schemas & 1)
            tables.append(abbreviation + QLatin1Char('.') + folded(t.name));
        if (t.schemas & 2)
            tables.append(exerciseSchema + QLatin1Char('.') + folded(t.name));
    }
    // Lower case is enough here: the generated names, such as Status_12, have a capital only at
    // the start, so no underscore has to be put in as for RefStatus.
    for (const QString &topic : m_recordedTopics)
        tables.append(exerciseSchema + QStringLiteral(".rec_") + topic.toLower());
    // Follows ORDER BY nspname, relname, which compares names by bytes. Schema and table are
    // compared apart, because in the joined text the dot takes part: s$1.a would come before s.a,
    // as $ is lower than a dot, while the schema s comes before s$1.
    std::sort(tables.begin(), tables.end(), [](const QString &a, const QString &b) {
        const QString sa = a.section(QLatin1Char('.'), 0, 0);
        const QString sb = b.section(QLatin1Char('.'), 0, 0);
        return sa != sb ? sa.toUtf8() < sb.toUtf8()
                        : a.section(QLatin1Char('.'), 1).toUtf8() <
                              b.section(QLatin1Char('.'), 1).toUtf8();
    });
    return tables;
}

// Turns the plan into the document. Lists that are empty are still written as empty elements, and
// an attribute is left out where its field is empty or false.
QString CaseWriter::mainXml() const
{
    Element root = el(QStringLiteral("service"))
                       .attr(QStringLiteral("namespace"), QStringLiteral("Main"))
                       .attr(QStringLiteral("abbreviation"), abbreviation)
                       .attr(QStringLiteral("procNames"), QStringLiteral("maind"))
                       .attr(QStringLiteral("groups"), QStringLiteral("Ops"))
                       .attr(QStringLiteral("prio"), QStringLiteral("3"))
                       .attr(QStringLiteral("exerciseDependency"),
                             m_rootDependency.isEmpty() ? m_dependency : m_rootDependency);
    Element structs = el(QStringLiteral("dbServiceStructs"));
    Element tables = el(QStringLiteral("tables"));
    for (const Table &t : m_tables) {
        if (t.hasStruct) {
            // The count of structs already written serves as the number: S0, S1 and so on. The
            // table elements are added to the same parent only after this loop, so they do not
            // disturb it.
            Element s = el(QStringLiteral("serviceStruct"))
                            .attr(QStringLiteral("name"),
                                  QStringLiteral("S") + QString::number(structs.children.size()))
                            .attr(QStringLiteral("table"), t.name);
            if (t.isStatic)
                s.attr(QStringLiteral("static"), QStringLiteral("1"));
            // The first, fourth and seventh struct get a function. Its parameters stand in reverse
            // order, so the reader has to go by pos; taken in order of the text, the one with a
            // default would come first.
            if (structs.children.size() % 3 == 0) {
                s.child(
                    el(QStringLiteral("function"))
                        .attr(QStringLiteral("name"), QStringLiteral("find"))
                        .attr(QStringLiteral("returns"), QStringLiteral("QList<int>"))
                        .attr(QStringLiteral("isConst"), QStringLiteral("1"))
                        .child(el(QStringLiteral("parameter"))
                                   .attr(QStringLiteral("pos"), QStringLiteral("2"))
                                   .attr(QStringLiteral("name"), QStringLiteral("s"))
                                   .attr(QStringLiteral("type"), QStringLiteral("const QString&"))
                                   .attr(QStringLiteral("default"), QStringLiteral("QString()")))
                        .child(el(QStringLiteral("parameter"))
                                   .attr(QStringLiteral("pos"), QStringLiteral("1"))
                                   .attr(QStringLiteral("name"), QStringLiteral("n"))
                                   .attr(QStringLiteral("type"), QStringLiteral("int"))));
            }
            for (const Notification &n : t.notifications) {
                // The name has to come directly first and notificationTypes after it, as main
                // searches the written text for exactly this form.
                s.child(
                    el(QStringLiteral("notification"))
                        .attr(QStringLiteral("name"), n.name)
                        .attr(QStringLiteral("notificationTypes"), n.events.join(QLatin1Char(',')))
                        .child(el(QStringLiteral("parameter"))
                                   .attr(QStringLiteral("pos"), QStringLiteral("1"))
                                   .attr(QStringLiteral("name"), n.parameter)
                                   .attr(QStringLiteral("type"), QStringLiteral("qint32"))));
            }
            structs.child(s);
        }
        Element te = el(QStringLiteral("table")).attr(QStringLiteral("name"), t.name);
        if (!t.comment.isEmpty())
            te.attr(QStringLiteral("comment"), t.comment);
        // newTable empties the dependency of some tables that match the service's default, which
        // then has to be applied by the reader.
        if (!t.dependency.isEmpty())
            te.attr(QStringLiteral("exerciseDependency"), t.dependency);
        for (const Column &c : t.columns) {
            Element ce = el(QStringLiteral("column"))
                             .attr(QStringLiteral("name"), c.name)
                             .attr(QStringLiteral("datatype"), c.type);
            if (!c.defaultValue.isEmpty())
                ce.attr(QStringLiteral("default"), c.defaultValue);
            if (c.key)
                ce.attr(QStringLiteral("isPrimaryKey"), QStringLiteral("1"));
            if (c.foreignKey)
                ce.attr(QStringLiteral("isForeignKey"), QStringLiteral("1"));
            if (c.optional)
                ce.attr(QStringLiteral("isOptional"), QStringLiteral("1"));
            if (c.sequence)
                ce.child(
                    el(QStringLiteral("sequence"))
                        .attr(QStringLiteral("start"), QString::number(c.sequenceStart))
                        .attr(QStringLiteral("increment"), QString::number(c.sequenceIncrement)));
            te.child(ce);
        }
        for (const ForeignKey &k : t.keys) {
            Element destination = el(QStringLiteral("destination"));
            // A key into another service names it three ways: by name, by abbreviation and,
            // through the next test, by schema.
            if (!k.service.isEmpty())
                destination.attr(QStringLiteral("service"), k.service)
                    .attr(QStringLiteral("serviceAbbr"), k.schema);
            if (!k.schema.isEmpty())
                destination.attr(QStringLiteral("schema"), k.schema);
            destination.attr(QStringLiteral("table"), k.table)
                .attr(QStringLiteral("column"), k.column);
            Element ke = el(QStringLiteral("foreignKey")).attr(QStringLiteral("name"), k.name);
            if (!k.rule.isEmpty())
                ke.attr(QStringLiteral("referential_integrity"), k.rule);
            ke.child(el(QStringLiteral("source"))
                         .attr(QStringLiteral("table"), t.name)
                         .attr(QStringLiteral("column"), k.sourceColumn));
            ke.child(destination);
            te.child(ke);
        }
        for (const Constraint &c : t.constraints) {
            Element ce = el(QStringLiteral("constraint"));
            // The attribute must be missing, not empty, for the index name to be derived.
            if (!c.name.isEmpty())
                ce.attr(QStringLiteral("name"), c.name);
            ce.attr(QStringLiteral("type"), c.type);
            for (const QString &column : c.columns)
                ce.child(el(QStringLiteral("column")).attr(QStringLiteral("name"), column));
            te.child(ce);
        }
        tables.child(te);
    }
    for (const Table &t : m_tables) {
        // The base is declared by a table element among the structs, apart from the table itself.
        // The loop runs after the structs, so these elements stand behind them.
        if (!t.base.isEmpty())
            structs.child(el(QStringLiteral("table"))
                              .attr(QStringLiteral("name"), t.name)
                              .attr(QStringLiteral("base"), t.base));
    }
    // A table element without a base, which has to be read as a table that extends nothing.
    structs.child(el(QStringLiteral("table")).attr(QStringLiteral("name"), m_tables.first().name));
    root.child(structs).child(tables);
    Element views = el(QStringLiteral("views"));
    for (const Element &v : m_views)
        views.child(v);
    root.child(views);
    Element enumerations = el(QStringLiteral("enumerations"));
    for (const Element &e : m_enumerations)
        enumerations.child(e);
    root.child(enumerations);
    root.child(
        el(QStringLiteral("customDtcFunctions"))
            .child(el(QStringLiteral("customDtcFunction"))
                       .child(el(QStringLiteral("function"))
                                  .attr(QStringLiteral("name"), QStringLiteral("reset"))
                                  .child(el(QStringLiteral("parameter"))
                                             .attr(QStringLiteral("pos"), QStringLiteral("1"))
                                             .attr(QStringLiteral("name"), QStringLiteral("all"))
                                             .attr(QStringLiteral("type"), QStringLiteral("bool"))
                                             .attr(QStringLiteral("default"),
                                                   QStringLiteral("false"))))));
    Element topics = el(QStringLiteral("topicTypes"));
    for (const Element &t : m_topics)
        topics.child(t);
    root.child(topics);
    Element functionTopics = el(QStringLiteral("functionTopics"));
    for (const Element &t : m_functionTopics)
        functionTopics.child(t);
    root.child(functionTopics);
    // arg is applied to the heading alone, before the document is joined on, so a percent sign in
    // the document could not be taken for a place to fill. The case number appears nowhere else.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- random case %1 -->\n")
               .arg(m_case) +
           root.text(0);
}

// The same text for each case, so a refusal of this service is a failure of its own. Names and
// types here are used by build, addTopics, expectedTables and main and have to be changed together
// with them: refsvc, ref_item, ref_kind, RefPoint, RefStatus and refItemAdded.
QString CaseWriter::refXml() const
{
    return QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<service namespace=\"Refsvc\" abbreviation=\"refsvc\" procNames=\"refd\" "
        "exerciseDependency=\"global\">\n"
        "  <dbServiceStructs>\n"
        "    <serviceStruct name=\"RefItem\" table=\"ref_item\">\n"
        "      <notification name=\"refItemAdded\" notificationTypes=\"AfterInsert\">\n"
        "        <parameter pos=\"1\" name=\"id\" type=\"qint32\"/>\n"
        "      </notification>\n"
        "    </serviceStruct>\n"
        "  </dbServiceStructs>\n"
        "  <tables>\n"
        "    <table name=\"ref_kind\"><column name=\"id\" datatype=\"integer\" isPrimaryKey=\"1\"/>"
        "<column name=\"name\" datatype=\"text\"/></table>\n"
        "    <table name=\"ref_item\"><column name=\"id\" datatype=\"integer\" isPrimaryKey=\"1\">"
        "<sequence start=\"1\" increment=\"1\"/></column><column name=\"label\" datatype=\"text\"/>"
        "</table>\n"
        "  </tables>\n"
        "  <enumerations>\n"
        "    <enumeration name=\"RefKind\" table=\"ref_kind\"><attribute key=\"A\" value=\"0\"/>"
        "<attribute key=\"B\" value=\"1\"/></enumeration>\n"
        "  </enumerations>\n"
        "  <topicTypes>\n"
        "    <topicType name=\"RefPoint\"><column name=\"x\" idlType=\"double\"/>"
        "<column name=\"y\" idlType=\"double\"/></topicType>\n"
        "    <topicType name=\"RefStatus\" isDataObject=\"1\" recordTopic=\"1\">"
        "<column name=\"refId\" idlType=\"long\" isKey=\"1\"/>"
        "<column name=\"where\" idlType=\"RefPoint\"/></topicType>\n"
        "  </topicTypes>\n"
        "</service>\n");
}

struct Outcome
{
    // Set only after both scripts are written, so each early return counts as a refusal.
    bool accepted = false;
    // The text in which main looks for the expected fragment. It can also hold logged errors of a
    // description that was accepted.
    QString messages;
    // The global script comes first, as tables of an exercise may have keys to global ones.
    QStringList scripts; // in apply order
};

// Reads, builds and generates one description, writing its scripts into dir.
Outcome generate(const QString &xml, const QString &idlInfo, int exercise, const QString &dir,
                 const QString &tag)
{
    Outcome outcome;
    // Collects what the library logs while this function runs, errors only. It stands before the
    // reader, so messages from reading are caught as well.
    Wex::LogCapture capture(Wex::Error);
    CodeGen::XmlReader reader;
    CodeGen::StructBuilder builder(&reader);
    bool ok = false;
    try {
        // The builder runs only if reading succeeded. A refusal can come as an exception or as a
        // false result, and both paths fill messages so that main can treat them alike.
        ok = reader.readServiceFile(xml, idlInfo, nullptr) && builder.buildStructures();
    } catch (const std::exception &e) {
        outcome.messages = QString::fromUtf8(e.what());
        return outcome;
    }
    if (!ok) {
        // Joins the reader's own error text with the logged ones, since the expected fragment may
        // be in either.
        outcome.messages = QStringLiteral("not read or built: ") + reader.errorString() +
                           QLatin1Char(' ') +
                           capture.texts(QString(), Wex::Error).join(QLatin1String(" | "));
        return outcome;
    }
    CodeGen::SqlGenerator generator(&reader, &builder);
    const bool generated = generator.generateData(exercise);
    // Taken before the result is tested, because a refusal found while generating gives its reason
    // only through the log.
    outcome.messages = capture.texts(QString(), Wex::Error).join(QLatin1String(" | "));
    if (!generated)
        return outcome;
    // The tag keeps the files of the two services apart in one directory: ref_refsvc.sql beside
    // main_svc.sql.
    const QString prefix = dir + QLatin1Char('/') + tag + QLatin1Char('_');
    if (!generator.writeSql(prefix, CodeGen::Global) ||
        !generator.writeSql(prefix, CodeGen::Exercise)) {
        outcome.messages += QStringLiteral(" | writeSql failed");
        return outcome;
    }
    outcome.accepted = true;
    // The generator is asked instead of the description, so the names below follow the
    // abbreviation that writeSql used for its files.
    const QString abbreviation = generator.getServiceAbbr();
    outcome.scripts = {prefix + abbreviation + QStringLiteral(".sql"),
                       prefix + abbreviation + QStringLiteral("_ex_") + QString::number(exercise) +
                           QStringLiteral(".sql")};
    return outcome;
}

QString psqlQuoted(const QString &path)
{
    QString quoted = path;
    // Within single quotes, psql reads two quotes as one, so a path with an apostrophe or a space
    // stays one argument.
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The psql input of one accepted case: a database of its own, the schemas, both services'
// scripts twice, each all or nothing, the tables they must leave in each schema (none in PUBLIC,
// none elsewhere) unless `tables` is empty, and one INSERT into every table.
QString applyScript(const QString &database, const QStringList &schemas, const QStringList &scripts,
                    const QStringList &channels, const QStringList &tables)
{
    QString sql;
    // Each case gets its own database, so tables left by one case can not appear in the check of
    // another.
    sql += QStringLiteral("CREATE DATABASE %1;\n\\connect %1\n").arg(database);
    // The scripts do not have to make their schemas. The quotes keep the name as it is, which
    // matters for letters such as those in dépôt.
    for (const QString &schema : schemas)
        sql += QStringLiteral("CREATE SCHEMA \"%1\";\n").arg(schema);
    // The second round meets the tables, functions and rows of the first, so it fails if a script
    // can be applied only once.
    for (int round = 0; round < 2; ++round) {
        for (const QString &script : scripts) {
            // An error inside the transaction makes the COMMIT roll back, so a script leaves
            // either everything or nothing. The echo tells in the output which script was running.
            sql += QStringLiteral("\\echo applying %1\nBEGIN;\n\\ir %2\nCOMMIT;\n")
                       .arg(QFileInfo(script).fileName(), psqlQuoted(script));
        }
    }
    // A search path set inside a committed script lasts for the session; without the reset it
    // would also apply to the statements that follow.
    sql += QStringLiteral("RESET search_path;\n");
    if (!tables.isEmpty()) {
        // The same separator as in string_agg below, so that the two lists can be compared as
        // plain text. Quotes are doubled because the list is placed in an SQL literal.
        QString expected = tables.join(QLatin1String(", "));
        expected.replace(QLatin1Char('\''), QLatin1String("''"));
        // Lists the tables of all schemas except PostgreSQL's own, so a table in public or in a
        // wrong schema is found as well as a missing one. The backslash makes the underscore in
        // pg\_% a plain character. A difference raises an exception that shows both lists.
        sql += QStringLiteral(
                   "DO $tables$\n"
                   "DECLARE found text;\n"
                   "BEGIN\n"
                   "  SELECT coalesce(string_agg(n.nspname || '.' || c.relname, ', '\n"
                   "                             ORDER BY n.nspname, c.relname), '') INTO found\n"
                   "    FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace\n"
                   "    WHERE c.relkind IN ('r', 'p') AND n.nspname NOT LIKE 'pg\\_%'\n"
                   "      AND n.nspname <> 'information_schema';\n"
                   "  IF found <> '%1' THEN\n"
                   "    RAISE EXCEPTION E'tables differ\\n  expected: %\\n  found:    %', '%1', "
                   "found;\n"
                   "  END IF;\n"
                   "END $tables$;\n")
                   .arg(expected);
    }
    // Must come before the inserts, as a session receives only what is sent after its LISTEN. The
    // quotes keep capitals, as in unitMoved_7; without them the name would be folded to another
    // channel.
    for (const QString &channel : channels)
        sql += QStringLiteral("LISTEN \"%1\";\n").arg(channel);
    QStringList quotedSchemas;
    for (const QString &schema : schemas)
        quotedSchemas.append(QLatin1Char('\'') + schema + QLatin1Char('\''));
    // For each table the block fills just the columns that are NOT NULL and have no default: an
    // empty array, true, or 7001 cast to the column's type. A table without such columns needs
    // DEFAULT VALUES, since an empty column list is no valid SQL. The last lines change to another
    // database because the current one can not be dropped.
    sql +=
        QStringLiteral(
            "DO $$\n"
            "DECLARE t record; c record; cols text; vals text;\n"
            "BEGIN\n"
            "  FOR t IN SELECT n.nspname, r.relname, r.oid FROM pg_class r\n"
            "      JOIN pg_namespace n ON n.oid = r.relnamespace\n"
            "      WHERE r.relkind = 'r' AND n.nspname IN (%1) ORDER BY 1, 2 LOOP\n"
            "    cols := ''; vals := '';\n"
            "    FOR c IN SELECT a.attname, format_type(a.atttypid, a.atttypmod) AS typ\n"
            "        FROM pg_attribute a WHERE a.attrelid = t.oid AND a.attnum > 0\n"
            "        AND NOT a.attisdropped AND a.attnotnull AND NOT a.atthasdef LOOP\n"
            "      cols := cols || CASE WHEN cols = '' THEN '' ELSE ', ' END || "
            "quote_ident(c.attname);\n"
            "      vals := vals || CASE WHEN vals = '' THEN '' ELSE ', ' END ||\n"
            "        quote_literal(CASE WHEN c.typ LIKE '%%[]' THEN '{}' WHEN c.typ = 'boolean'\n"
            "                      THEN 'true' ELSE '7001' END) || '::' || c.typ;\n"
            "    END LOOP;\n"
            "    IF cols = '' THEN\n"
            "      EXECUTE format('INSERT INTO %I.%I DEFAULT VALUES', t.nspname, t.relname);\n"
            "    ELSE\n"
            "      EXECUTE format('INSERT INTO %I.%I (%s) VALUES (%s)', t.nspname, t.relname, "
            "cols, vals);\n"
            "    END IF;\n"
            "  END LOOP;\n"
            "END $$;\n"
            "\\echo inserted\n"
            "\\connect postgres\n"
            "DROP DATABASE %2;\n")
            .arg(quotedSchemas.join(QStringLiteral(", ")), database);
    return sql;
}

} // namespace

// Runs random cases first and fixtures after them under one numbering, and judges each by
// comparing what the library did with what was expected. A case that fails is a line in the
// manifest and does not change the exit code, so the caller has to read the manifest.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program name counts as the first argument, so 4 means three real ones.
    if (args.size() < 4) {
        std::fprintf(stderr,
                     "usage: codegen_random_cases OUT_DIR SEED[,SEED...] CASES [FIXTURE_DIR...]\n");
        return 2;
    }
    const QString outDir = args.at(1);
    QList<quint64> seeds;
    for (const QString &text : args.at(2).split(QLatin1Char(','))) {
        bool ok = false;
        seeds.append(text.toULongLong(&ok));
        // An empty part is refused too, so "1,,2" or a comma at the end stops the program before
        // anything is written.
        if (!ok) {
            std::fprintf(stderr, "codegen_random_cases: '%s' is no seed\n", qPrintable(text));
            return 2;
        }
    }
    // A text that is no number gives 0, which leaves only the fixtures to run. The divisions by
    // this value below are then not reached, because no i is less than 0.
    const int casesPerSeed = args.at(3).toInt();
    const int cases = casesPerSeed * int(seeds.size());
    const QStringList fixtures = args.mid(4);
    QDir().mkpath(outDir);
    QFile manifest(outDir + QStringLiteral("/manifest"));
    // Stops here, as without the manifest no result of the run could be told.
    if (!manifest.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 2;
    // Roles that are listed whatever the cases hold. The role of each accepted main service is
    // added further down.
    QSet<QString> roles{QStringLiteral("kor_ro"), QStringLiteral("kor_ex_00"),
                        QStringLiteral("kor_refsvc")};

    const int total = cases + int(fixtures.size());
    for (int i = 0; i < total; ++i) {
        // At least four digits, filled with zeros: case 7 is 0007, in the manifest, as directory
        // and in the name of its database.
        const QString number = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        const QString dir = outDir + QLatin1Char('/') + number;
        // Makes the case directory as well, since it is the parent of Refsvc. writeFile needs
        // both.
        QDir().mkpath(dir + QStringLiteral("/Refsvc"));
        QString mainXml;
        QString refXml;
        QString expect; // "apply" or "refused <fragment>"
        int exercise = 0;
        QStringList channels;
        QString abbreviation;
        QStringList tables;
        if (i < cases) {
            // Case k of a seed is the same whatever other seeds run beside it.
            Rng rng(seeds.at(i / casesPerSeed) * 1000003u + quint64(i % casesPerSeed));
            // The seed of a case comes from its position: with the seeds 1 and 2 and 10 cases
            // each, i = 15 is case 5 of seed 2, and the generator starts from 2 * 1000003 + 5 =
            // 2000011. The writer goes on with the same generator, so one draw more or less here
            // or in build changes everything after it.
            const Fault *fault =
                chance(rng, 30) ? &faults[pick(rng, int(std::size(faults)))] : nullptr;
            // The number over all seeds is passed only for the comment in the document. It has no
            // influence on what the case contains.
            CaseWriter writer(rng, i);
            writer.build(fault);
            mainXml = writer.mainXml();
            refXml = writer.refXml();
            exercise = writer.exercise;
            abbreviation = writer.abbreviation;
            tables = writer.expectedTables();
            // The word and the fragment are kept in one text, because this is also the form in
            // which the expectation is stored for a replay.
            expect = fault ? QStringLiteral("refused ") + QLatin1String(fault->message)
                           : QStringLiteral("apply");
        } else {
            const QString fixture = fixtures.at(i - cases);
            // The file names are those written below, so the directory of a random case can be
            // used as a fixture without change.
            mainXml = QString::fromUtf8(readFile(fixture + QStringLiteral("/main.xml")));
            refXml = QString::fromUtf8(readFile(fixture + QStringLiteral("/Refsvc/refsvc.xml")));
            const QStringList lines =
                QString::fromUtf8(readFile(fixture + QStringLiteral("/expect")))
                    .split(QLatin1Char('\n'));
            // The first line is the expectation and the second the exercise. value() gives an
            // empty text for a missing line, so without a second line the exercise is 0.
            expect = lines.value(0).trimmed();
            exercise = lines.value(1).trimmed().toInt();
        }
        writeFile(dir + QStringLiteral("/main.xml"), mainXml.toUtf8());
        writeFile(dir + QStringLiteral("/Refsvc/refsvc.xml"), refXml.toUtf8());
        // Written for each case, also for a replayed one, in the two lines that are read above.
        writeFile(
            dir + QStringLiteral("/expect"),
            (expect + QLatin1Char('\n') + QString::number(exercise) + QLatin1Char('\n')).toUtf8());
        // Tells the reader of the main service where the second description lies, one path per
        // line. Without it the types and keys of Refsvc could not be found.
        const QString idlInfo = dir + QStringLiteral("/idl-info.txt");
        writeFile(idlInfo, (dir + QStringLiteral("/Refsvc/refsvc.xml\n")).toUtf8());

        // Gets no idl-info, as it refers to no other service. Both runs use the same exercise, so
        // the recording tables of the two services meet in one schema.
        const Outcome ref = generate(dir + QStringLiteral("/Refsvc/refsvc.xml"), QString(),
                                     exercise, dir, QStringLiteral("ref"));
        const Outcome main = generate(dir + QStringLiteral("/main.xml"), idlInfo, exercise, dir,
                                      QStringLiteral("main"));
        QString verdict;
        QString detail;
        // Tested first: the second service is valid in each random case, and if it is refused, the
        // result of the main service says nothing about the mistake under test.
        if (!ref.accepted) {
            verdict = QStringLiteral("FAIL");
            detail = QStringLiteral("the second service was refused: ") + ref.messages;
        } else if (expect == QLatin1String("apply")) {
            if (main.accepted) {
                verdict = QStringLiteral("apply");
            } else {
                verdict = QStringLiteral("FAIL");
                detail = QStringLiteral("a valid description was refused: ") + main.messages;
            }
        } else {
            // Cuts off the eight characters of "refused " and keeps the fragment.
            const QString fragment = expect.mid(QStringLiteral("refused ").size());
            if (main.accepted) {
                verdict = QStringLiteral("FAIL");
                detail = QStringLiteral("accepted, but should be refused with: ") + fragment;
            } else if (!main.messages.contains(fragment)) {
                // Being refused is not enough. With another message the case failed for a reason
                // that was not meant, so the planned mistake stays untested.
                verdict = QStringLiteral("FAIL");
                detail = QStringLiteral("refused without '%1': %2").arg(fragment, main.messages);
            } else {
                verdict = QStringLiteral("refused");
                detail = main.messages;
            }
        }
        // Only accepted cases get an apply.sql and a channels file; the others have no complete
        // set of scripts.
        if (verdict == QLatin1String("apply")) {
            // The notification channels an INSERT into the tables fires, from the description.
            const QString xml = mainXml;
            int from = 0;
            const QString marker = QStringLiteral("<notification name=\"");
            // Searches the text instead of the plan, so that it works for fixtures too. For
            // name="changed_7" notificationTypes="AfterUpdate,BeforeInsert" it takes changed_7,
            // then the lowered text up to the closing bracket, finds "insert" and keeps the name.
            while ((from = xml.indexOf(marker, from)) >= 0) {
                from += marker.size();
                const QString name = xml.mid(from, xml.indexOf(QLatin1Char('"'), from) - from);
                const qsizetype types = xml.indexOf(QStringLiteral("notificationTypes=\""), from);
                const QString list =
                    xml.mid(types, xml.indexOf(QLatin1Char('>'), types) - types).toLower();
                if (list.contains(QLatin1String("insert")))
                    channels.append(name);
            }
            // Two tables can share a notification, and its name would otherwise be listed twice.
            channels.removeDuplicates();
            // Comes from the second service, whose text is not searched above. It stands in each
            // list, as an insert into ref_item always sends it.
            channels.append(QStringLiteral("refItemAdded"));
            // Empty for a fixture, as no writer was there to give it. It is then cut out of the
            // document: the searched text has 14 characters with its quote, so the value starts 14
            // behind the find.
            if (abbreviation.isEmpty()) {
                const qsizetype at = mainXml.indexOf(QStringLiteral("abbreviation=\""));
                const qsizetype start = at + 14;
                abbreviation =
                    mainXml.mid(start, mainXml.indexOf(QLatin1Char('"'), start) - start).toLower();
            }
            roles.insert(QStringLiteral("kor_") + abbreviation);
            const QString database = QStringLiteral("case_") + number;
            // The second service goes first, because keys of the main one point at its tables,
            // which must exist by then.
            const QStringList scripts = ref.scripts + main.scripts;
            // For a fixture the list of tables is empty, so applyScript leaves out the check for
            // them and does the rest.
            writeFile(dir + QStringLiteral("/apply.sql"),
                      applyScript(database,
                                  {QStringLiteral("refsvc"), abbreviation,
                                   QStringLiteral("ex_") + QString::number(exercise)},
                                  scripts, channels, tables)
                          .toUtf8());
            writeFile(dir + QStringLiteral("/channels.txt"),
                      channels.join(QLatin1Char('\n')).toUtf8() + '\n');
        }
        // A refusal can span several lines, but the manifest holds one line per case.
        detail.replace(QLatin1Char('\n'), QLatin1Char(' '));
        manifest.write(
            (number + QLatin1Char('\t') + verdict + QLatin1Char('\t') + detail + QLatin1Char('\n'))
                .toUtf8());
    }
    // The set has no fixed order. Sorting makes the file the same for the same cases.
    QStringList roleList(roles.cbegin(), roles.cend());
    roleList.sort();
    writeFile(outDir + QStringLiteral("/roles.txt"),
              roleList.join(QLatin1Char('\n')).toUtf8() + '\n');
    return 0;
}
