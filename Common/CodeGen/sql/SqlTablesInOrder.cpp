// The walk over a service's tables: each table's statements and checks are made apart from the
// generator (on worker threads for a large service) and filed strictly in table order.
#include "diagnostics/Report_p.h"
#include "sql/SqlGenerator_p.h"
#include "sql/SqlParser_p.h"
#include "sql/SqlValidation_p.h"
#include "sql/TableOutcome_p.h"

#include <CodeGen/SqlGenerator.h>
#include <CodeGen/StructBuilder.h>

#include <WexLogger/IWexLogger.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace CodeGen {

using Outcome = SqlGen::TableOutcome;

bool SqlGenerator::handleTables()
{
    const qsizetype tableCount = m_structBuilder->dbTableCount();
    m_checks->expectTables(tableCount);
    if (!handleTablesInOrder(tableCount, false))
        return false;
    // What deriving them wrote belongs to the scripts too: their records come here, after
    // those of the service's own tables (the log has had them from the build).
    const Diagnostics derived = m_structBuilder->recordingTopicTablesDiagnostics();
    for (const Diagnostic &d : derived)
        DiagnosticScope::add(d);
    const qsizetype recordingCount = m_structBuilder->recordingTopicTableCount();
    for (qsizetype i = 0; i < recordingCount; ++i) {
        SqlGen::warnAboutRecordingTable(m_structBuilder->recordingTopicTableNameAt(i),
                                        m_structBuilder->recordingTopicTableAt(i), m_logger);
    }
    // A recording table whose derivation was refused or cut short lacks columns; the model's
    // diagnostics hold its Error, and the script must not be taken for complete.
    if (!m_structBuilder->recordingTopicTablesComplete())
        return false;
    m_recordingCompletion = std::make_unique<SqlGen::RecordingTableCompletion>(*m_structBuilder);
    if (!handleTablesInOrder(recordingCount, true))
        return false;
    m_checks->setFallbackLocation(SourceLocation());
    return true;
}

bool SqlGenerator::handleTable(const CompleteTableInformation &cti)
{
    SqlGen::ScriptChecks::TypeCache types;
    Outcome out(m_logger, m_checks->defaultVerdicts, types, false);
    out.takeNames(scriptSchema(Global), scriptSchema(Exercise), m_xmlReader->getServiceAbbr());
    out.endTable(tableStatements(cti, -1, false, out));
    return fileTable(out, 0, &cti) == Outcome::Handled;
}

bool SqlGenerator::tableOutcome(qsizetype index, bool recorded, Outcome &out) const
{
    // One table at a time: the model puts each table's columns together when asked.
    const CompleteTableInformation cti =
        recorded ? m_recordingCompletion->complete(m_structBuilder->recordingTopicTableAt(index))
                 : m_structBuilder->dbTableAt(index);
    out.setFallbackLocation(cti.location);
    // Only a table that reaches a script is checked: without columns or schema it has none.
    if (!cti.columns.isEmpty() && (cti.exerciseDependency & GlobalAndExercise)) {
        // A recording table's structure name is its topic type.
        out.examined(SqlGen::ScriptChecks::examineTable(cti, recorded ? cti.structName : QString(),
                                                        out.types));
    }
    return tableStatements(cti, index, recorded, out);
}

int SqlGenerator::fileTable(Outcome &out, qsizetype table,
                            const CompleteTableInformation *ownRecord)
{
    const auto item = [this, ownRecord](Outcome::ItemKind kind, const QString &name,
                                        ExerciseDependency ed, qsizetype index) {
        switch (kind) {
        case Outcome::TableItem:
            addToTables(name, ed);
            break;
        case Outcome::SequenceItem:
            addToSequences(name, ed);
            break;
        case Outcome::PrimaryKeyItem:
            addToPks(name, ed);
            break;
        case Outcome::ForeignKeyItem:
            addToFks(name, ed);
            break;
        case Outcome::ConstraintItem:
            addToConstraints(name, ed);
            break;
        case Outcome::ReferencedServiceItem:
            if (!m_referencedServiceSet.contains(name)) {
                m_referencedServiceSet.insert(name);
                m_referencedSevices.append(name);
            }
            break;
        case Outcome::ModelTableItem:
            m_generatedTables.append(GeneratedTable{index, GeneratedTable::ModelTable});
            break;
        case Outcome::RecordingTableItem:
            m_generatedTables.append(GeneratedTable{index, GeneratedTable::RecordingTable});
            break;
        case Outcome::OwnRecordItem:
            Q_ASSERT(ownRecord);
            m_generatedTables.append(
                GeneratedTable{m_generatedRecords.size(), GeneratedTable::OwnRecord});
            m_generatedRecords.append(*ownRecord);
            break;
        }
    };
    const Outcome::Target target{
        {m_sqlGlobal.get(), m_sqlExercise.get()}, m_checks.get(), &m_logger, item};
    return out.file(table, target);
}

void SqlGenerator::refuse(const SourceLocation &location, const QString &subject,
                          const QString &text, Outcome &out)
{
    CODEGEN_REPORT(out.logger, Error).at(location).about(subject) << text;
    out.countReported();
}

bool SqlGenerator::handleTablesInOrder(qsizetype count, bool recorded)
{
    // The records of one table are made, used and freed by one thread: handing them from one
    // thread to another costs more in the allocator than their making. Only the outcome, small
    // beside them, goes to the filing thread.
    const int workers = SqlGen::tableWorkers(count);
    SqlGen::ScriptChecks::TypeCache types;
    const QString globalSchema = scriptSchema(Global);
    const QString exerciseSchema = scriptSchema(Exercise);
    const QString abbreviation = m_xmlReader->getServiceAbbr();
    const auto inTurn = [&](qsizetype index) {
        Outcome out(m_logger, m_checks->defaultVerdicts, types, false);
        out.takeNames(globalSchema, exerciseSchema, abbreviation);
        out.endTable(tableOutcome(index, recorded, out));
        return fileTable(out, 0);
    };
    if (workers == 0) {
        for (qsizetype i = 0; i < count; ++i) {
            if (inTurn(i) != Outcome::Handled)
                return false;
        }
        return true;
    }

    struct Turn
    {
        std::unique_ptr<SqlGen::RecordingLogger> logger;
        std::unique_ptr<Outcome> outcome;
        int worker = 0;
    };
    const qsizetype turns = (count + SqlGen::TablesPerTurn - 1) / SqlGen::TablesPerTurn;
    // Workers stay at most this many turns ahead of the filing, which bounds the memory held.
    const qsizetype ahead = 4 * qsizetype(workers);
    std::vector<Turn> done(static_cast<size_t>(turns));
    std::mutex mutex;
    std::condition_variable changed;
    qsizetype nextTurn = 0;
    qsizetype filed = 0;
    bool stop = false;
    // Filed turns, freed by the worker that made them, in its own arena of the allocator.
    std::vector<std::vector<Turn>> spent(static_cast<size_t>(workers));
    const SqlGen::RecordingLogger recordingPattern(m_logger);

    const auto work = [&](int worker) {
        SqlGen::DefaultVerdicts verdicts;
        SqlGen::ScriptChecks::TypeCache workerTypes;
        for (;;) {
            qsizetype turn = -1;
            std::vector<Turn> toFree;
            {
                std::unique_lock<std::mutex> lock(mutex);
                const auto canTake = [&] {
                    return !stop && nextTurn < turns && nextTurn < filed + ahead;
                };
                changed.wait(lock, [&] {
                    return stop || filed == turns || !spent[size_t(worker)].empty() || canTake();
                });
                toFree.swap(spent[size_t(worker)]);
                if (canTake())
                    turn = nextTurn++;
                else if (toFree.empty())
                    return; // stopped, or every turn filed
            }
            toFree.clear();
            if (turn < 0)
                continue;
            Turn result;
            result.worker = worker;
            result.logger = std::make_unique<SqlGen::RecordingLogger>(recordingPattern);
            result.outcome = std::make_unique<Outcome>(*result.logger, verdicts, workerTypes, true);
            result.outcome->recorded = result.logger.get();
            result.outcome->takeNames(globalSchema, exerciseSchema, abbreviation);
            {
                DiagnosticScope scope(&result.outcome->diagnostics);
                const qsizetype end = std::min(count, (turn + 1) * SqlGen::TablesPerTurn);
                for (qsizetype i = turn * SqlGen::TablesPerTurn; i < end; ++i) {
                    Outcome &out = *result.outcome;
                    out.endTable(tableOutcome(i, recorded, out));
                    if (out.result(out.tableCount() - 1) == Outcome::Refused)
                        break; // the filing stops there
                }
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                done[size_t(turn)] = std::move(result);
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(size_t(workers));
    for (int t = 0; t < workers; ++t)
        threads.emplace_back(work, t);
    const auto finish = [&](bool result) {
        if (!result) {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        changed.notify_all();
        for (std::thread &thread : threads)
            thread.join();
        return result;
    };

    for (qsizetype turn = 0; turn < turns; ++turn) {
        Turn ready;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return done[size_t(turn)].outcome != nullptr; });
            ready = std::move(done[size_t(turn)]);
        }
        Outcome &out = *ready.outcome;
        for (qsizetype t = 0; t < out.tableCount(); ++t) {
            int result = fileTable(out, t);
            if (result == Outcome::NeedsTurn)
                result = inTurn(turn * SqlGen::TablesPerTurn + t);
            if (result != Outcome::Handled)
                return finish(false);
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            spent[size_t(ready.worker)].push_back(std::move(ready));
            filed = turn + 1;
        }
        changed.notify_all();
    }
    return finish(true);
}

} // namespace CodeGen
