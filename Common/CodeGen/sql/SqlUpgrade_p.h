// What the upgrade compares of one schema: the tables and columns from the generator's model,
// and the objects that hold no data as the statements that create them, keyed by their names.
// Internal to the library; not installed.
#pragma once

#include <CodeGen/Diagnostics.h>
#include <CodeGen/XmlReader.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace CodeGen {

class SqlGenerator;

namespace SqlGen {

struct UpgradeColumn
{
    QString name;          // as written
    QString key;           // as PostgreSQL folds it
    QString previousKey;   // folded previousName; empty when none
    QString type;          // as written
    QString canonicalType; // as format_type() prints it
    QString defaultText;   // the whole DEFAULT expression, the sequence's included; empty: none
    bool notNull = false;
    QString sequence; // the sequence feeding the column, empty when none
    int sequenceStart = 0;
    int sequenceIncrement = 0;
    QString comment; // as the script writes it; empty: none
    SourceLocation location;
};

struct UpgradeTable
{
    QString name;
    QString key;
    QString previousKey;
    QString comment;
    QString create; // the generator's CREATE TABLE statement
    QList<UpgradeColumn> columns;
    QHash<QString, int> columnIndex; // by key
    SourceLocation location;
};

// An object without data of its own: a key, an index, a view or a trigger.
struct UpgradeObject
{
    enum Kind { Constraint, Index, View, Trigger };
    Kind kind = Constraint;
    QString table; // folded; empty for a view
    QString name;
    QString create;
    // The table a foreign key points at, folded and without schema; empty otherwise.
    QString references;
    // The names the statement mentions, folded: what a view may depend on.
    QStringList words;
};

struct UpgradeEnumRow
{
    QString table;       // folded
    QStringList columns; // folded
    QString values;      // the VALUES list as written
    QString insert;      // the statement
};

struct UpgradeSchema
{
    QString schema;
    QList<UpgradeTable> tables;
    QHash<QString, int> tableIndex; // by key
    // In the order the script creates them.
    QList<UpgradeObject> keys; // primary keys and unique constraints foreign keys need
    QList<UpgradeObject> foreignKeys;
    QList<UpgradeObject> views;
    QList<UpgradeObject> triggers;
    QList<UpgradeObject> indexes;      // indexes and the other unique constraints
    QStringList functionNames;         // in order of first appearance
    QHash<QString, QString> functions; // name -> the last CREATE OR REPLACE FUNCTION of it
    QList<UpgradeEnumRow> enumRows;
    bool generatesAnything = false;
};

// The schema `set` (Global or Exercise) of the generator's last generateData.
UpgradeSchema upgradeSchema(const SqlGenerator &generator, ExerciseDependency set);

// The type as PostgreSQL's format_type() prints it: "int4" and "integer" give "integer",
// "numeric(20)" gives "numeric(20,0)", "char" gives "character(1)".
QString canonicalType(const QString &type);
// Whether every value of a column of type from (canonical) is kept, unchanged, by type to.
bool typeWidens(const QString &from, const QString &to);

// A text inside a single-quoted SQL literal.
QString sqlLiteral(const QString &text);

} // namespace SqlGen
} // namespace CodeGen
