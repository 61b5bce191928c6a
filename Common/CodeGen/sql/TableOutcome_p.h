// What the handling of tables gives the scripts, the checks and the log, kept until it is filed
// in table order. Not installed, not part of the library's interface.
#pragma once

#include "sql/ScriptSections_p.h"
#include "sql/SqlValidation_p.h"

#include <CodeGen/Diagnostics.h>

#include <WexLogger/IWexLogger.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace CodeGen {
namespace SqlGen {

// Takes the records meant for a logger, to be written on it later, with the category, levels and
// spacing it had when this one was made: a thread that works ahead keeps its records until the
// tables before are written.
class RecordingLogger final : public Wex::IWexLogger
{
public:
    explicit RecordingLogger(const Wex::IWexLogger &target);

    Wex::IWexLogger &getLogger(const char *category) override;
    const QByteArray &category() const override { return m_category; }
    bool isDebugEnabled() const override { return m_debug; }
    bool isInfoEnabled() const override { return m_info; }
    bool isWarningEnabled() const override { return m_warning; }
    bool isErrorEnabled() const override { return m_error; }
    bool noAutoSpacing() const override { return m_noAutoSpacing; }
    void log(Wex::LogLevel level, const QByteArray &text, const char *file, int line,
             const char *function) override;

    struct Record
    {
        Wex::LogLevel level;
        QByteArray text;
        const char *file;
        int line;
        const char *function;
    };
    QList<Record> records;

private:
    QByteArray m_category;
    bool m_debug;
    bool m_info;
    bool m_warning;
    bool m_error;
    bool m_noAutoSpacing;
};

// The statements, check calls, records and names of a run of tables, one table after the other;
// each table ends with endTable. Filing a table replays what it made in the order it was made,
// so that a table handled ahead of its turn leaves the same trace as one handled in turn, and a
// table never filed leaves none.
class TableOutcome
{
public:
    // logger: where the records of the handling go (a RecordingLogger off the filing thread).
    // verdicts, types: the judge of column defaults and the column types known so far, of the
    // thread that handles the tables.
    TableOutcome(Wex::IWexLogger &logger, DefaultVerdicts &verdicts, ScriptChecks::TypeCache &types,
                 bool onWorker);
    TableOutcome(const TableOutcome &) = delete;
    TableOutcome &operator=(const TableOutcome &) = delete;

    Wex::IWexLogger &logger;
    DefaultVerdicts &defaultVerdicts;
    ScriptChecks::TypeCache &types;
    // The names every table's statements use, as copies of the handling thread's own: the
    // generator's strings would have their counts of references changed by every thread.
    void takeNames(const QString &globalSchema, const QString &exerciseSchema,
                   const QString &abbreviation);
    const QString &schema(ExerciseDependency set) const { return m_schemas[set == Exercise]; }
    const QString &abbreviation() const { return m_abbreviation; }
    const QString &foldedAbbreviation() const { return m_foldedAbbreviation; }
    // Off the filing thread nothing of the generator's or the checks' state may be read that
    // the walk changes; what needs it asks for the table to be handled again in turn.
    const bool onWorker;

    // A statement of one schema's script (Global or Exercise), written in place.
    QByteArray &begin(ExerciseDependency set, ScriptSections::Section section);
    // A statement for every script of ed.
    void append(ExerciseDependency ed, ScriptSections::Section section, const QString &statement);

    // The calls of ScriptChecks, in order.
    void setFallbackLocation(const SourceLocation &location);
    void relation(ExerciseDependency ed, ScriptChecks::RelationKind kind, const QString &name,
                  const Owner &owner, const QString &statement = QString(),
                  const SourceLocation &location = {});
    void tableConstraint(ExerciseDependency ed, ScriptChecks::ConstraintKind kind,
                         const QString &table, const QString &name, const Owner &owner,
                         const SourceLocation &location = {});
    void trigger(ExerciseDependency ed, const QString &table, const QString &name,
                 const Owner &owner, const QString &statement, const SourceLocation &location);
    void function(ExerciseDependency ed, const QString &name, const Owner &owner,
                  const QString &body, const SourceLocation &location);
    void checkDerivedView(const QString &table, const QString &base, const QString &viewName,
                          const QStringList &columnTables, const QStringList &columnNames,
                          const QStringList &from, const SourceLocation &location);
    void examined(ScriptChecks::TableExamination &&examination);
    void countReported();

    // The generator's lists of names and tables.
    enum ItemKind {
        TableItem,
        SequenceItem,
        PrimaryKeyItem,
        ForeignKeyItem,
        ConstraintItem,
        ReferencedServiceItem,
        ModelTableItem,     // generated, by position in the model
        RecordingTableItem, // generated, by position among the recording tables
        OwnRecordItem       // generated, the record handled
    };
    void item(ItemKind kind, const QString &name, ExerciseDependency ed = Undefined,
              qsizetype index = 0);

    enum Result { Handled, Refused, NeedsTurn };
    // What the handling of a table needed that only the filing thread has: the table is to be
    // handled again in turn. The rest of its handling is thrown away.
    void needTurn() { m_needsTurn = true; }
    void endTable(bool handled);
    qsizetype tableCount() const { return m_marks.size(); }
    Result result(qsizetype table) const { return m_marks.at(table).result; }

    // Where a table's outcome goes.
    struct Target
    {
        ScriptSections *sections[2];
        ScriptChecks *checks;
        Wex::IWexLogger *logger;
        std::function<void(ItemKind, const QString &, ExerciseDependency, qsizetype)> item;
    };
    // Files table `table` (of those ended so far), once; its result.
    Result file(qsizetype table, const Target &target);

private:
    struct CheckCall
    {
        enum Kind {
            Fallback,
            Relation,
            TableConstraint,
            Trigger,
            Function,
            DerivedView,
            Examined,
            Reported
        };
        explicit CheckCall(Kind kind, ExerciseDependency ed = Undefined, int subKind = 0)
            : kind(kind), ed(ed), subKind(subKind)
        {
        }
        Kind kind;
        ExerciseDependency ed;
        int subKind;
        QString table;
        QString name;
        QString text;
        QString key;
        QByteArray bytes;
        Owner owner;
        SourceLocation location;
        QStringList columnTables;
        QStringList columnNames;
        QStringList from;
    };
    struct Item
    {
        ItemKind kind;
        ExerciseDependency ed;
        qsizetype index;
        QString name;
    };
    struct Section
    {
        QByteArray bytes;
        QList<qsizetype> starts;
    };
    struct Mark
    {
        std::array<qsizetype, 2 * ScriptSections::SectionCount> statements{};
        qsizetype checks = 0;
        qsizetype items = 0;
        qsizetype examinations = 0;
        qsizetype records = 0;
        qsizetype diagnostics = 0;
        Result result = Handled;
    };

    Section &section(ExerciseDependency set, ScriptSections::Section section);

    QString m_schemas[2];
    QString m_abbreviation;
    QString m_foldedAbbreviation;
    std::array<Section, 2 * ScriptSections::SectionCount> m_sections;
    QList<CheckCall> m_checks;
    QList<ScriptChecks::TableExamination> m_examinations;
    QList<Item> m_items;
    QList<Mark> m_marks;
    bool m_needsTurn = false;

public:
    // Off the filing thread: the records written while the tables were handled, which the
    // filing writes on the target's logger and hands to its diagnostic scope.
    RecordingLogger *recorded = nullptr;
    Diagnostics diagnostics;
};

// How many worker threads a walk over count tables hands its tables to: none for a small
// service, which is handled on the calling thread alone. CODEGEN_SQL_TABLE_WORKERS, when set,
// gives the number for any service (0: none), so that tests can compare both walks.
int tableWorkers(qsizetype count);
// The tables a worker takes at a time.
constexpr qsizetype TablesPerTurn = 32;

} // namespace SqlGen
} // namespace CodeGen
