// What PostgreSQL 15 would reject in a service's scripts, found before any script is written:
// names it can not take unquoted, names it takes as one, column types it does not know, keys,
// constraints, foreign keys, enumeration tables and views that can not be created as written.
// Not installed, not part of the library's interface.
#pragma once

#include "sql/SqlParser_p.h"

#include <CodeGen/XmlReader.h>

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace CodeGen {

struct CompleteTableInformation;
struct MemberInformation;

namespace SqlGen {

// The bytes PostgreSQL keeps of an identifier (NAMEDATALEN - 1).
constexpr int maxIdentifierBytes = 63;
// The columns a table holds (MaxHeapAttributeNumber) and those a view selects
// (MaxTupleAttributeNumber).
constexpr int maxTableColumns = 1600;
constexpr int maxViewColumns = 1664;

// The name cut as PostgreSQL cuts an identifier: at most 63 bytes of UTF-8, never inside a
// character. ASCII names are cut to 63 characters.
QString cutIdentifier(const QString &name);
// The name PostgreSQL stores for the unquoted identifier: ASCII letters lowered, then cut.
QString foldIdentifier(const QString &name);
qsizetype utf8Length(const QString &name);
// ASCII letters, '_' and any character beyond ASCII first, then also digits and '$': what
// PostgreSQL's lexer takes as an unquoted name.
bool isPlainIdentifier(const QString &name);
// A key word that can not stand as an unquoted table, column, schema, view, constraint, index
// or trigger name, in any letter case.
bool isReservedWord(const QString &name);
// A built-in PostgreSQL type, written as a column type (any letter case, with modifiers and
// array brackets).
bool isPostgresType(const QString &datatype);
// False for the types without a default btree operator class (json, xml, the geometric types):
// no primary key, unique constraint or index can be built on them.
bool canBeIndexed(const QString &datatype);

// Helpers of the checks' messages and type comparisons.
QString asciiLower(const QString &text);
// Why PostgreSQL would not take the name as written (unquoted), or null.
const char *nameFault(const QString &name, bool standsAlone);
QString capitalized(const QString &text);
// Lower case, single blanks, array brackets and modifiers left in place.
QString normalizedType(const QString &datatype);
// The type without its array brackets ("integer[][]" -> "integer"); *isArray tells whether
// there were any.
QString withoutArrayBrackets(const QString &type, bool *isArray);

// Who gives an object, as a message names it ("table 't'", "column 'c' of table 't'"). Most
// objects never meet a problem: the text is only made for a message.
struct Owner
{
    Owner() = default;
    // A text made already.
    Owner(const QString &text) : pattern("%1"), first(text) {}
    // pattern holds %1, and may hold %2.
    Owner(const char *pattern, const QString &first, const QString &second = QString())
        : pattern(pattern), first(first), second(second)
    {
    }
    QString text() const;

    const char *pattern = "";
    QString first;
    QString second;
};

// Collects the problems of one generateData run. The generator reports every object it files
// into a script; names that PostgreSQL would take as one are found as they come in (hash look-
// ups, one per object). The description checks run over the model once.
class ScriptChecks
{
public:
    enum RelationKind {
        TableRelation,
        ViewRelation,
        SequenceRelation,
        PrimaryKeyRelation,
        UniqueRelation,
        IndexRelation
    };
    enum ConstraintKind { PrimaryKeyConstraint, ForeignKeyConstraint, UniqueConstraint };

    explicit ScriptChecks(const QString &abbreviation);

    // A relation of a schema's script. A view's statement may be empty (the script only drops
    // it); views of one name with the same statement are one view.
    void relation(ExerciseDependency ed, RelationKind kind, const QString &name, const Owner &owner,
                  const QString &statement = QString(), const SourceLocation &location = {});
    // A constraint of table `table` (the namespace PostgreSQL keeps per table).
    void tableConstraint(ExerciseDependency ed, ConstraintKind kind, const QString &table,
                         const QString &name, const Owner &owner,
                         const SourceLocation &location = {});
    // The same two with what they file the object under made beforehand, on any thread.
    static QString relationKey(const QString &name);
    static QByteArray statementBytes(const QString &statement);
    static QString constraintKey(const QString &table, const QString &name);
    void relation(ExerciseDependency ed, RelationKind kind, const QString &name, const Owner &owner,
                  const QByteArray &statementBytes, const SourceLocation &location,
                  const QString &key);
    void tableConstraint(ExerciseDependency ed, ConstraintKind kind, const QString &table,
                         const QString &name, const Owner &owner, const SourceLocation &location,
                         const QString &key);
    // A trigger of `table`; triggers of one name with the same statement are one trigger.
    void trigger(ExerciseDependency ed, const QString &table, const QString &name,
                 const Owner &owner, const QString &statement, const SourceLocation &location = {});
    // A function of the public schema, shared by every script of every exercise.
    void function(ExerciseDependency ed, const QString &name, const Owner &owner,
                  const QString &body, const SourceLocation &location = {});

    // Makes room for the objects of about this many tables: the hashes of a large service
    // would otherwise be rebuilt many times over as they grow.
    void expectTables(qsizetype tables);

    // The service-wide names: the abbreviation, declared views, enumeration tables, topic types
    // and their members, notifications.
    void checkServiceNames(const XmlReader &reader);
    // The exercise schema, when the exercise script holds anything: a negative exercise number
    // gives a name PostgreSQL does not take unquoted.
    void checkExerciseSchema(const QString &schema, int exerciseId);
    // Names, types, keys and constraints of a table that is generated; its facts are kept for
    // the foreign keys, enumerations and views checked later. `topic` names the recorded topic
    // of a recording table, empty for the service's own tables. examineTable finds out what it
    // can from the table alone (on any thread, with a type cache of that thread's); fileTable
    // keeps it, in table order.
    struct TypeFacts
    {
        bool known = false;
        bool indexable = true;
        bool serial = false; // a serial type, which fills its column
    };
    using TypeCache = QHash<QString, TypeFacts>;
    struct TableExamination;
    static TableExamination examineTable(const CompleteTableInformation &cti, const QString &topic,
                                         TypeCache &types);
    void fileTable(TableExamination &&examination);
    // The foreign keys of every table checked so far; those into another service against the
    // tables of its description, where `reader` has read it, and the exercise schema the scripts
    // are made for.
    void checkForeignKeys(const XmlReader &reader, const QString &exerciseSchema);
    // An enumeration whose inserts go into one of the generated tables.
    void checkEnumeration(const EnumInformation &ei);
    // The view of a table that extends `base`: each column name once, every table it selects
    // from joined.
    void checkDerivedView(const QString &table, const QString &base, const QString &viewName,
                          const QStringList &columnTables, const QStringList &columnNames,
                          const QStringList &from, const SourceLocation &location);
    // A declared view over its base table: only columns of that table, which must be in the
    // global schema and hold exercise_id when the view selects by it.
    void checkDeclaredView(const ViewInformation &vi, const QString &viewName,
                           const QStringList &columnTables, const QStringList &columnNames,
                           bool filtersByExercise);

    // One problem: its text and the element of the description it is about (where known).
    struct Problem
    {
        QString text;
        SourceLocation location;
    };

    // A problem the generator reported on its own, located at its element
    // (SqlGenerator::refuse): the scripts fail all the same.
    void countReported() { ++m_reported; }

    // Where a problem without an element of its own is told: the table being generated (its
    // sequences, keys and generated columns have no element in the description).
    void setFallbackLocation(const SourceLocation &location) { m_fallbackLocation = location; }

    bool failed() const { return !m_problems.isEmpty() || m_reported > 0; }

    // The folded names of the sequences the scripts create, filled where a default first names
    // one.
    std::optional<QSet<QString>> createdSequences;
    // Why PostgreSQL would not take a view filter, by its text: many views share one.
    QHash<QString, QString> conditionFaults;
    DefaultVerdicts defaultVerdicts;
    QList<Problem> problems() const { return m_problems; }

private:
    struct Entry
    {
        QString name;
        const char *kindText = "";
        Owner owner;
        // In UTF-8: it is only compared, and a large service's views keep megabytes of it.
        QByteArray statement;
        int kind = 0;
        SourceLocation location;
    };
    struct Column
    {
        QString folded;
        QString name;
        QString datatype;
        bool indexable = true;
        bool filled = false; // by a sequence or a default when an insert leaves it out
    };
    // The columns of a table by folded name: one array sorted once, searched by halves. Kept for
    // every generated table until the run ends, where a hash per table would take twice the
    // memory.
    class Columns
    {
    public:
        void reserve(qsizetype size) { m_columns.reserve(size); }
        void add(Column column) { m_columns.append(std::move(column)); }
        // After the last add, before the first find; the folded names are distinct.
        void finish();
        const Column *find(const QString &folded) const;
        bool contains(const QString &folded) const { return find(folded) != nullptr; }
        Column value(const QString &folded) const;

    private:
        QList<Column> m_columns;
    };
    struct TableFacts
    {
        QString name;
        ExerciseDependency ed = Undefined;
        Columns columns;
        QStringList primaryKey;      // folded names
        QSet<QString> uniqueColumns; // folded names of single-column unique constraints
        SourceLocation location;
    };
    struct PendingKey
    {
        QSharedPointer<ForeignKeyInformation> key;
        QString table;
        ExerciseDependency ed = Undefined;
    };

    // Every problem goes through here; the location is the offending element's.
    void problem(const QString &text, const SourceLocation &location);
    static const TypeFacts &typeFacts(TypeCache &types, const QString &datatype);
    // what() gives the subject of the message ("Column 'x' of table 'y'").
    template <typename What>
    void checkName(const What &what, const QString &name, bool standsAlone,
                   const SourceLocation &location);
    void clash(const Entry &first, const Entry &second, const QString &where);
    // what() names the constraint or index in a message.
    static void checkIndexColumns(TableExamination &examination,
                                  const std::function<QString()> &what, const QStringList &columns,
                                  const SourceLocation &location);
    void checkForeignKey(const PendingKey &pending);
    void checkForeignServiceKey(const PendingKey &pending, const XmlReader &reader,
                                const QString &exerciseSchema);
    // The inserts of an enumeration against the columns of its table: keys, ranges, lengths.
    void checkEnumerationColumns(const EnumInformation &ei, const TableFacts &table);

    QString m_abbreviation;
    SourceLocation m_fallbackLocation;
    QList<Problem> m_problems;
    int m_reported = 0;
    QSet<QString> m_problemSet;
    QHash<QString, Entry> m_relations[2];
    QHash<QString, Entry> m_tableObjects[2];
    QHash<QString, Entry> m_functions;
    QHash<QString, TableFacts> m_tables; // by folded name
    // The recorded topic of each recording table, by folded table name.
    QHash<QString, QString> m_recordingTopics;
    QList<PendingKey> m_foreignKeys;
    // Enumerator values per folded table name: value -> "enumerator 'K' of enumeration 'E'".
    QHash<QString, QHash<int, QString>> m_enumValues;
    // Enumerator keys as inserted, per folded table name whose name column is unique.
    QHash<QString, QHash<QString, QString>> m_enumKeys;
};

struct ScriptChecks::TableExamination
{
    void problem(const QString &text, const SourceLocation &location)
    {
        problems.append(Problem{text, location});
    }
    template <typename What>
    void checkName(const What &what, const QString &name, bool standsAlone,
                   const SourceLocation &location)
    {
        if (const char *fault = nameFault(name, standsAlone))
            problem(what() + QLatin1String(fault), location);
    }

    // As found, the location not yet filled in with the table's.
    QList<Problem> problems;
    QString name;
    QString key; // the name folded
    QString topic;
    TableFacts facts;
    QList<PendingKey> foreignKeys;
};

template <typename What>
void ScriptChecks::checkName(const What &what, const QString &name, bool standsAlone,
                             const SourceLocation &location)
{
    if (const char *fault = nameFault(name, standsAlone))
        problem(what() + QLatin1String(fault), location);
}

} // namespace SqlGen
} // namespace CodeGen
