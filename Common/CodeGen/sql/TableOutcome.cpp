/*
 * Buffers what the handling of tables produces, so that it can be handed to the real logger,
 * scripts, checks and lists later and in table order. Handling appends to flat lists that run on
 * from one table to the next, and endTable notes how long they have become. file then replays the
 * stretch between two such notes. Log records take their own way: a RecordingLogger collects them,
 * and file reads them through the recorded pointer. At the end, tableWorkers decides how many
 * threads may work ahead like this.
 */
#include "sql/TableOutcome_p.h"

#include "diagnostics/Report_p.h"
#include "sql/SqlGenerator_p.h"

#include <QThread>

#include <algorithm>

namespace CodeGen {
namespace SqlGen {

RecordingLogger::RecordingLogger(const Wex::IWexLogger &target)
    : m_category(target.category()), m_debug(target.isDebugEnabled()),
      m_info(target.isInfoEnabled()), m_warning(target.isWarningEnabled()),
      m_error(target.isErrorEnabled()), m_noAutoSpacing(target.noAutoSpacing())
{
}

Wex::IWexLogger &RecordingLogger::getLogger(const char *)
{
    // Only the records of this logger's own category are kept for later.
    return *this;
}

// The text is held by value, but file and function are kept as bare pointers. They must still be
// valid when the record is replayed, as string literals are.
void RecordingLogger::log(Wex::LogLevel level, const QByteArray &text, const char *file, int line,
                          const char *function)
{
    records.append(Record{level, text, file, line, function});
}

namespace {

int setIndex(ExerciseDependency set)
{
    // One schema set at a time: a value with both bits set would fall through to index 0 where
    // asserts are compiled out. Callers with a combined value split it first, as append does.
    Q_ASSERT(set == Global || set == Exercise);
    return set == Exercise ? 1 : 0;
}

} // namespace

// The logger, verdicts and types are held by reference, so they must outlive this object.
TableOutcome::TableOutcome(Wex::IWexLogger &logger, DefaultVerdicts &verdicts,
                           ScriptChecks::TypeCache &types, bool onWorker)
    : logger(logger), defaultVerdicts(verdicts), types(types), onWorker(onWorker)
{
}

namespace {

QString ownCopy(const QString &text)
{
    // Plain assignment would share the buffer and its reference count; building from pointer and
    // size allocates a new one. The null check keeps a null string null, since the copy of an
    // empty one is not null.
    return text.isNull() ? QString() : QString(text.constData(), text.size());
}

} // namespace

void TableOutcome::takeNames(const QString &globalSchema, const QString &exerciseSchema,
                             const QString &abbreviation)
{
    m_schemas[0] = ownCopy(globalSchema);
    m_schemas[1] = ownCopy(exerciseSchema);
    m_abbreviation = ownCopy(abbreviation);
    m_foldedAbbreviation = ownCopy(foldedName(abbreviation));
}

TableOutcome::Section &TableOutcome::section(ExerciseDependency set,
                                             ScriptSections::Section section)
{
    // The sections of Global come first, then those of Exercise: section 2 of Exercise is at
    // SectionCount + 2. file takes the index apart again by division and remainder, so both must
    // change together.
    return m_sections[size_t(setIndex(set) * ScriptSections::SectionCount + section)];
}

// Only the start is noted, as a statement ends where the next one in its section starts. The
// caller must therefore finish writing to the returned buffer before beginning another statement
// there. Statements of 10 and 5 bytes give the starts 0 and 10 in a buffer of 15.
QByteArray &TableOutcome::begin(ExerciseDependency set, ScriptSections::Section which)
{
    Section &target = section(set, which);
    target.starts.append(target.bytes.size());
    return target.bytes;
}

void TableOutcome::append(ExerciseDependency ed, ScriptSections::Section section,
                          const QString &statement)
{
    for (const ExerciseDependency set : {Global, Exercise}) {
        if (ed & set)
            appendUtf8(begin(set, section), statement);
    }
}

void TableOutcome::setFallbackLocation(const SourceLocation &location)
{
    // Queued among the checks rather than kept as a single value, so that it takes effect at the
    // same point between the other calls when replayed.
    CheckCall call{CheckCall::Fallback};
    call.location = location;
    m_checks.append(std::move(call));
}

void TableOutcome::relation(ExerciseDependency ed, ScriptChecks::RelationKind kind,
                            const QString &name, const Owner &owner, const QString &statement,
                            const SourceLocation &location)
{
    CheckCall call{CheckCall::Relation, ed, kind};
    call.name = name;
    call.owner = owner;
    // The bytes and the key are worked out here, on the handling thread, and passed along by file,
    // which leaves less to do while filing.
    call.bytes = ScriptChecks::statementBytes(statement);
    call.key = ScriptChecks::relationKey(name);
    call.location = location;
    m_checks.append(std::move(call));
}

void TableOutcome::tableConstraint(ExerciseDependency ed, ScriptChecks::ConstraintKind kind,
                                   const QString &table, const QString &name, const Owner &owner,
                                   const SourceLocation &location)
{
    CheckCall call{CheckCall::TableConstraint, ed, kind};
    call.table = table;
    call.name = name;
    call.owner = owner;
    call.key = ScriptChecks::constraintKey(table, name);
    call.location = location;
    m_checks.append(std::move(call));
}

void TableOutcome::trigger(ExerciseDependency ed, const QString &table, const QString &name,
                           const Owner &owner, const QString &statement,
                           const SourceLocation &location)
{
    CheckCall call{CheckCall::Trigger, ed};
    call.table = table;
    call.name = name;
    call.owner = owner;
    call.text = statement;
    call.location = location;
    m_checks.append(std::move(call));
}

void TableOutcome::function(ExerciseDependency ed, const QString &name, const Owner &owner,
                            const QString &body, const SourceLocation &location)
{
    CheckCall call{CheckCall::Function, ed};
    call.name = name;
    call.owner = owner;
    call.text = body;
    call.location = location;
    m_checks.append(std::move(call));
}

void TableOutcome::checkDerivedView(const QString &table, const QString &base,
                                    const QString &viewName, const QStringList &columnTables,
                                    const QStringList &columnNames, const QStringList &from,
                                    const SourceLocation &location)
{
    // This call borrows general fields: name holds the base table and text the view's name. file
    // reads them back in the same way.
    CheckCall call{CheckCall::DerivedView};
    call.table = table;
    call.name = base;
    call.text = viewName;
    call.columnTables = columnTables;
    call.columnNames = columnNames;
    call.from = from;
    call.location = location;
    m_checks.append(std::move(call));
}

void TableOutcome::examined(ScriptChecks::TableExamination &&examination)
{
    // The examination goes into a list of its own and only a marker joins the checks. file pairs
    // them by counting, so the two appends must stay together.
    m_examinations.append(std::move(examination));
    m_checks.append(CheckCall{CheckCall::Examined});
}

void TableOutcome::countReported()
{
    m_checks.append(CheckCall{CheckCall::Reported});
}

void TableOutcome::item(ItemKind kind, const QString &name, ExerciseDependency ed, qsizetype index)
{
    m_items.append(Item{kind, ed, index, name});
}

void TableOutcome::endTable(bool handled)
{
    // A mark holds running totals, not the table's own counts: if two tables make 3 and 2 check
    // calls, their marks say 3 and 5, and the second table owns calls 3 and 4.
    Mark mark;
    for (size_t s = 0; s < m_sections.size(); ++s)
        mark.statements[s] = m_sections[s].starts.size();
    mark.checks = m_checks.size();
    mark.items = m_items.size();
    mark.examinations = m_examinations.size();
    mark.records = recorded ? recorded->records.size() : 0;
    mark.diagnostics = diagnostics.size();
    // A request for a turn outweighs handled, whichever value was passed. The flag is cleared
    // afterwards so that it does not carry over to the next table.
    mark.result = m_needsTurn ? NeedsTurn : handled ? Handled : Refused;
    m_needsTurn = false;
    m_marks.append(mark);
}

TableOutcome::Result TableOutcome::file(qsizetype table, const Target &target)
{
    // A table that needs its turn returns before anything is passed on, while a refused one is
    // still filed, with its records and diagnostics. Order is kept within each kind of output
    // only: a record logged between two check calls is written before both.
    const Mark &mark = m_marks.at(table);
    if (mark.result == NeedsTurn)
        return NeedsTurn;
    // The first table has no predecessor, so its ranges start from a mark of zeros.
    static const Mark none;
    const Mark &before = table > 0 ? m_marks.at(table - 1) : none;

    if (recorded) {
        for (qsizetype i = before.records; i < mark.records; ++i) {
            const RecordingLogger::Record &record = recorded->records.at(i);
            target.logger->log(record.level, record.text, record.file, record.line,
                               record.function);
        }
    }
    // As the record's Report would have placed it in the filing thread.
    const DiagnosticContext *context = DiagnosticContext::current();
    for (qsizetype i = before.diagnostics; i < mark.diagnostics; ++i) {
        Diagnostic diagnostic = diagnostics.at(i);
        if (!diagnostic.location.isValid() && context && context->location.isValid()) {
            diagnostic.location = context->location;
            if (diagnostic.subject.isEmpty())
                diagnostic.subject = context->subject;
        }
        DiagnosticScope::add(std::move(diagnostic));
    }

    for (size_t s = 0; s < m_sections.size(); ++s) {
        const Section &section = m_sections[s];
        // target.sections must be ordered as setIndex counts: Global at 0, Exercise at 1.
        ScriptSections &sections = *target.sections[s / ScriptSections::SectionCount];
        const auto which = ScriptSections::Section(s % ScriptSections::SectionCount);
        for (qsizetype k = before.statements[s]; k < mark.statements[s]; ++k) {
            const qsizetype start = section.starts.at(k);
            // The next start may already belong to a later table. Only the last statement of the
            // whole section ends at the buffer's size.
            const qsizetype end =
                k + 1 < section.starts.size() ? section.starts.at(k + 1) : section.bytes.size();
            sections.append(which, QByteArrayView(section.bytes).sliced(start, end - start));
        }
    }

    ScriptChecks &checks = *target.checks;
    // Starts after the examinations of earlier tables and advances with each Examined marker,
    // which keeps markers and examinations in step.
    qsizetype examination = before.examinations;
    for (qsizetype i = before.checks; i < mark.checks; ++i) {
        const CheckCall &call = m_checks.at(i);
        switch (call.kind) {
        case CheckCall::Fallback:
            checks.setFallbackLocation(call.location);
            break;
        case CheckCall::Relation:
            checks.relation(call.ed, ScriptChecks::RelationKind(call.subKind), call.name,
                            call.owner, call.bytes, call.location, call.key);
            break;
        case CheckCall::TableConstraint:
            checks.tableConstraint(call.ed, ScriptChecks::ConstraintKind(call.subKind), call.table,
                                   call.name, call.owner, call.location, call.key);
            break;
        case CheckCall::Trigger:
            checks.trigger(call.ed, call.table, call.name, call.owner, call.text, call.location);
            break;
        case CheckCall::Function:
            checks.function(call.ed, call.name, call.owner, call.text, call.location);
            break;
        case CheckCall::DerivedView:
            checks.checkDerivedView(call.table, call.name, call.text, call.columnTables,
                                    call.columnNames, call.from, call.location);
            break;
        case CheckCall::Examined:
            // Moved out of the list, so filing the same table a second time would pass on an
            // emptied examination.
            checks.fileTable(std::move(m_examinations[examination++]));
            break;
        case CheckCall::Reported:
            checks.countReported();
            break;
        }
    }

    for (qsizetype i = before.items; i < mark.items; ++i) {
        const Item &item = m_items.at(i);
        target.item(item.kind, item.name, item.ed, item.index);
    }
    return mark.result;
}

// Without the override, 255 tables get no worker. From 256 on, one core gives 0 workers, two give
// 1, and three or more give 2.
int tableWorkers(qsizetype count)
{
    bool set = false;
    const int forced = qEnvironmentVariableIntValue("CODEGEN_SQL_TABLE_WORKERS", &set);
    // set is true only if the variable holds an integer; other text falls through to the rule
    // below. A value of 100 becomes 64 and -3 becomes 0.
    if (set)
        return std::clamp(forced, 0, 64);
    // Below this a walk takes a few milliseconds: threads would cost more than they save.
    constexpr qsizetype WorkersFrom = 256;
    // The model's records share their texts: every thread that puts records together changes
    // the same counts of references, and beyond two workers that costs more time on the cores
    // than it saves of the walk, whose filing in order is then the longer part anyway.
    constexpr int MaxWorkers = 2;
    if (count < WorkersFrom)
        return 0;
    // The filing thread is busy as well: one core is left to it.
    return std::clamp(QThread::idealThreadCount() - 1, 0, MaxWorkers);
}

} // namespace SqlGen
} // namespace CodeGen
