// Helpers shared by the SqlGenerator sources; not installed, not part of the library's interface.
#pragma once

#include <CodeGen/StructBuilder.h>
#include <CodeGen/XmlReader.h>

#include <QList>
#include <QMap>

#include <functional>
#include <QString>
#include <QStringList>

namespace Wex {
class IWexLogger;
}

namespace CodeGen {

class StructBuilder;
struct CompleteStructInformation;
struct CompleteTableInformation;

namespace SqlGen {

// "ex_" + the exercise number in decimal: the exercise schema of every script and file name.
inline QString getExerciseSchemaName(int exerciseId)
{
    return QStringLiteral("ex_") + QString::number(exerciseId);
}

// The name PostgreSQL stores for an unquoted identifier: ASCII letters lowered.
QString foldedName(const QString &name);

// The schema sets that ed routes to, in routing order (global first); none for Undefined.
// Statements that name the script's schema differ between the two scripts of a table in both
// schemas, so they are routed set by set.
QList<ExerciseDependency> schemaSets(ExerciseDependency ed);

// One view's statements; create is empty when the view has no WHERE condition. The drop names
// the view with the script's schema. The table and the name of each view column, and the FROM
// list, are kept for the checks; notes are the warnings about the keys the view joins by.
struct ViewStatements
{
    struct Note
    {
        QString text;
        SourceLocation location;
    };
    QString create;
    QString drop;
    QStringList columnTables;
    QStringList columnNames;
    QStringList from;
    QList<Note> notes;
};

// The view of a table that extends a base table: each table of the chain (tableName first,
// then its base, the base's base ...) joined to the next by the foreign key that links the two,
// a read-only key member of the structure. csi must have a primary table.
// inFrom gives the name a table of the key's own schema (none named) is written with in the FROM
// list, with its schema; `from` keeps the bare names.
ViewStatements derivedStructureView(const QString &schema, const QStringList &chain,
                                    const CompleteStructInformation &csi,
                                    const std::function<QString(const QString &)> &inFrom);

// A recording table of the builder as it is generated: with the bookkeeping columns
// dds_is_alive and insert_time, and an index on sample_time where it has that column. Made one
// table at a time, where it is needed: the model's columns are copied for it.
class RecordingTableCompletion
{
public:
    explicit RecordingTableCompletion(const StructBuilder &builder);
    CompleteTableInformation complete(const CompleteTableInformation &recorded) const;
    static bool hasSampleTime(const CompleteTableInformation &table);

private:
    QList<MemberInformation> m_columns;
    ConstraintInformation m_sampleTimeIndex;
};

// Warns of a recording table without a column sample_time; topic: its topic type's name.
void warnAboutRecordingTable(const QString &topic, const CompleteTableInformation &table,
                             Wex::IWexLogger &logger);

} // namespace SqlGen
} // namespace CodeGen
