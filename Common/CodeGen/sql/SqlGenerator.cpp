/*
 * Turns a service description, read by XmlReader and shaped by StructBuilder, into the SQL for two
 * schemas: the service's global one and the one of an exercise. generateData drives a run: it
 * resets the state of the last one, collects the service's own tables, then lets the table, view
 * and enumeration passes run in that order. Statements are routed by their ExerciseDependency into
 * one ScriptSections per schema, and names into SqlItems. ScriptChecks gathers problems along the
 * way; if it has found none, the finished scripts are read by PostgreSQL's grammar as well.
 * getStatements and getSqlItems hand out what the last run left.
 */
#include "sql/ScriptSections_p.h"
#include "sql/SqlGenerator_p.h"
#include "sql/SqlParser_p.h"
#include "sql/SqlValidation_p.h"
#include "sql/TableOutcome_p.h"

#include <CodeGen/SqlGenerator.h>
#include <CodeGen/StructBuilder.h>

#include "diagnostics/Report_p.h"

#include <WexLogger/IWexLogger.h>

#include <algorithm>
#include <memory>

namespace CodeGen {

namespace {

Wex::IWexLogger &sqlLogger()
{
    return Wex::WexLoggerBootstrap::getWexRootLogger().getLogger("CodeGen.SqlGenerator");
}

using Sections = SqlGen::ScriptSections;

// Undefined (or any value outside the enumeration) drops the text: such an item belongs to no
// schema.
void addInternal(QStringList &global, QStringList &exercise, const QString &stmt,
                 ExerciseDependency ed)
{
    switch (ed) {
    case Global:
        global.append(stmt);
        break;
    case Exercise:
        exercise.append(stmt);
        break;
    case GlobalAndExercise:
        global.append(stmt);
        exercise.append(stmt);
        break;
    case Undefined:
        break;
    }
}

// A statement of both schemas is encoded once.
void addInternal(Sections &global, Sections &exercise, Sections::Section section,
                 const QString &stmt, ExerciseDependency ed)
{
    switch (ed) {
    case Global:
        global.append(section, stmt);
        break;
    case Exercise:
        exercise.append(section, stmt);
        break;
    // The braces give bytes a scope of its own: without them the jump to the Undefined case would
    // cross its initialization, which C++ rejects.
    case GlobalAndExercise: {
        const QByteArray bytes = stmt.toUtf8();
        global.append(section, QByteArrayView(bytes));
        exercise.append(section, QByteArrayView(bytes));
        break;
    }
    case Undefined:
        break;
    }
}

} // namespace

namespace SqlGen {

// Works on a copy and tests the range A to Z itself, because QChar's own lowering would also
// change letters outside ASCII: "Unit_ID" becomes "unit_id", while an "Ä" stays as it is. Names
// that are to be compared must both go through here.
QString foldedName(const QString &name)
{
    QString folded = name;
    for (QChar &c : folded) {
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return folded;
}

// Undefined, or a value outside the enumeration, gives an empty list, so a loop over the result
// simply does nothing.
QList<ExerciseDependency> schemaSets(ExerciseDependency ed)
{
    switch (ed) {
    case Global:
        return {Global};
    case Exercise:
        return {Exercise};
    case GlobalAndExercise:
        return {Global, Exercise};
    case Undefined:
        break;
    }
    return {};
}

} // namespace SqlGen

// Judges by the four drop lists alone; the create, enumeration and function lists have no say in
// the result.
bool SqlGenerator::SqlStatements::isEmpty() const
{
    return dropViews.isEmpty() && dropTables.isEmpty() && dropSequences.isEmpty() &&
           dropConstraints.isEmpty();
}

// Borrows reader and builder: m_createdByXmlFile is false, so the destructor leaves them alone and
// the caller must keep both alive as long as this object.
SqlGenerator::SqlGenerator(XmlReader *xmlReader, StructBuilder *structBuilder)
    : m_logger(sqlLogger()), m_xmlReader(xmlReader), m_structBuilder(structBuilder),
      m_createdByXmlFile(false), m_sqlGlobal(std::make_unique<SqlGen::ScriptSections>()),
      m_sqlExercise(std::make_unique<SqlGen::ScriptSections>()), m_isValid(true),
      m_checks(std::make_unique<SqlGen::ScriptChecks>(xmlReader->getServiceAbbr()))
{
    Q_ASSERT(xmlReader && structBuilder);
}

// Makes a reader and builder of its own from the file. A description that fails to read or build
// still yields an object; m_isValid then holds false.
SqlGenerator::SqlGenerator(const QString &xmlFile)
    : m_logger(sqlLogger()), m_createdByXmlFile(true),
      m_sqlGlobal(std::make_unique<SqlGen::ScriptSections>()),
      m_sqlExercise(std::make_unique<SqlGen::ScriptSections>())
{
    // Held by unique_ptr until both steps are through: an exception from the reader must not
    // leak them, as no object exists afterwards to release them.
    DiagnosticScope diagnostics(&m_diagnostics);
    auto reader = std::make_unique<XmlReader>();
    auto builder = std::make_unique<StructBuilder>(reader.get());
    const bool read = reader->readServiceFile(xmlFile, QString(), nullptr);
    // The structures are built only after a successful read, since && stops at the first false.
    m_isValid = read && builder->buildStructures();
    // Those of deriving the recording tables come with each generateData, which takes them.
    m_diagnostics.resize(m_diagnostics.size() - builder->recordingTopicTablesDiagnostics().size());
    // The number of messages that belong to the setup itself. With seven messages, two of them
    // about recording tables, five stay, and generateData cuts the list back to those five at its
    // start. The cut takes from the end, so the recording messages must be the last ones added.
    m_setupDiagnostics = m_diagnostics.size();
    // From here the raw members own both objects, and the destructor deletes them because
    // m_createdByXmlFile is true.
    m_xmlReader = reader.release();
    m_structBuilder = builder.release();
    m_checks = std::make_unique<SqlGen::ScriptChecks>(m_xmlReader->getServiceAbbr());
}

SqlGenerator::~SqlGenerator()
{
    if (m_createdByXmlFile) {
        delete m_xmlReader;
        delete m_structBuilder;
    }
}

// May be called again, also for another exercise: results of the previous run are dropped first. A
// pass that returns false ends the run at once, before the later checks and reportProblems;
// otherwise the result is whether the checks found no failure.
bool SqlGenerator::generateData(int exerciseId)
{
    // Drops the messages of an earlier run but keeps those of the setup. The minimum keeps resize
    // from growing the list with empty entries when it is already shorter than the mark.
    m_diagnostics.resize(std::min(m_setupDiagnostics, m_diagnostics.size()));
    DiagnosticScope diagnostics(&m_diagnostics);
    WEX_LOG(m_logger, Debug) << "Generating SQL data for service " << getServiceAbbr()
                             << " in exercise " << exerciseId
                             << ", this: " << static_cast<const void *>(this);
    m_exerciseId = exerciseId;
    // Set before the passes and checks, as scriptSchema(Exercise) returns this name; exercise 7
    // gives "ex_7".
    m_exerciseSchema = SqlGen::getExerciseSchemaName(exerciseId);
    m_sqlGlobal->clear();
    m_sqlExercise->clear();
    m_sqlItemsGlobal = SqlItems();
    m_sqlItemsExercise = SqlItems();
    m_referencedSevices.clear();
    m_referencedServiceSet.clear();
    m_generatedTables.clear();
    m_generatedRecords.clear();
    // A fresh object, so that a failure counted in an earlier run cannot make this one fail.
    m_checks = std::make_unique<SqlGen::ScriptChecks>(getServiceAbbr());
    m_checks->checkServiceNames(*m_xmlReader);
    // ownTableIn answers from the map filled here, so this must come before anything that writes a
    // table's name with its schema.
    collectOwnTables();

    // Enumeration inserts go where the table pass put their tables, so the order is fixed.
    if (!handleTables())
        return false;
    // Every table is known now: keys may point at tables generated after their own.
    m_checks->checkForeignKeys(*m_xmlReader, scriptSchema(Exercise));
    if (!handleViews())
        return false;
    if (!handleEnumerations())
        return false;
    // A service whose statements are all global has no exercise script, so the exercise schema's
    // name does not matter to it.
    if (!m_sqlExercise->isEmpty())
        m_checks->checkExerciseSchema(scriptSchema(Exercise), m_exerciseId);
    // An unknown or misplaced schema word, or tables without structures, leave scripts that
    // apply and create nothing: say so rather than let an empty run pass for a good one.
    if (m_sqlGlobal->count(Sections::CreateTables) == 0 &&
        m_sqlExercise->count(Sections::CreateTables) == 0) {
        // Only a warning: m_checks is not told of it, so the run can still return true.
        CODEGEN_REPORT(m_logger, Warning).at(m_xmlReader->abbreviationLocation())
            << QStringLiteral("The scripts of service '%1' create no table: expected a table "
                              "used by a service struct or an enumeration, or a recorded topic, "
                              "in a schema of the service (exerciseDependency)")
                   .arg(getServiceAbbr());
    }
    // A safety net for what the description checks miss: a name they refused already breaks
    // statement after statement, and one message at the name says it all.
    if (!m_checks->failed())
        refuseBrokenScripts();
    return reportProblems();
}

// The message goes out at once instead of joining the problem list of m_checks. It is therefore
// counted there separately, as the result of a run comes from m_checks->failed().
void SqlGenerator::refuse(const SourceLocation &location, const QString &subject,
                          const QString &text)
{
    CODEGEN_REPORT(m_logger, Error).at(location).about(subject) << text;
    m_checks->countReported();
}

void SqlGenerator::refuseBrokenScripts()
{
    // Whatever a description's text reaches, header and comments included, each script must be
    // the statements it was written as, for psql and PostgreSQL under either setting of
    // standard_conforming_strings: the whole file is read by PostgreSQL's grammar. Both scripts
    // at once, so that the grammar reads them on all its threads together.
    QList<QByteArray> encoded[2];
    // Filled together with scripts, and only for a script that has parts, so verdict i belongs to
    // schema i. With an empty global script, index 0 is the exercise schema.
    QList<QString> schemas;
    QList<QList<QByteArrayView>> scripts;
    for (const ExerciseDependency set : {Global, Exercise}) {
        const QString schema = scriptSchema(set);
        // The slot is 0 for the first script with parts and 1 for the second, so it stays within
        // the array. The array is declared outside the loop because the views in parts own no
        // bytes and are read only later, by scriptFaults.
        QList<QByteArrayView> parts = scriptBytes(schema, set, &encoded[schemas.size()]);
        if (parts.isEmpty())
            continue;
        schemas.append(schema);
        scripts.append(std::move(parts));
    }
    // Gives one verdict per script, in the order passed in. Scripts are read in pieces on several
    // threads; one with a faulty piece is read again as a whole, which is where the line number
    // comes from.
    const QList<SqlGen::ScriptVerdict> verdicts = SqlGen::scriptFaults(scripts);
    for (qsizetype i = 0; i < verdicts.size(); ++i) {
        const SqlGen::ScriptVerdict &verdict = verdicts.at(i);
        if (verdict.fault.isEmpty())
            continue;
        const QString &schema = schemas.at(i);
        // There is no place in the description to point to, so the location is empty and the
        // message names the schema and the line, counted from 1, within the generated script.
        refuse(SourceLocation(), QStringLiteral("script of schema ") + schema,
               QStringLiteral("The script of schema %1 %2 (line %3)")
                   .arg(schema, verdict.fault, QString::number(verdict.line)));
    }
}

bool SqlGenerator::reportProblems()
{
    // All of them: an author fixes a description in one go rather than one run per mistake.
    const QList<SqlGen::ScriptChecks::Problem> problems = m_checks->problems();
    for (const SqlGen::ScriptChecks::Problem &problem : problems)
        CODEGEN_REPORT(m_logger, Error).at(problem.location) << problem.text;
    return !m_checks->failed();
}

// Generates one table of the model under another name. Unlike generateData it clears no sections
// and does not run the closing checks. Returns false when no table has the name, else what
// handleTable returns.
bool SqlGenerator::createStatementsForTable(const QString &tableName, const QString &tableNameOut)
{
    // Keys into the service's tables name the schema that holds them.
    collectOwnTables();
    for (qsizetype i = 0; i < m_structBuilder->dbTableCount(); ++i) {
        // The name must match exactly, case included. Only the header is fetched for the
        // comparison; the whole table is copied for the match alone, and the new name goes into
        // that copy, not into the model.
        if (m_structBuilder->dbTableHeaderAt(i).name == tableName) {
            CompleteTableInformation renamed = m_structBuilder->dbTableAt(i);
            renamed.name = tableNameOut;
            return handleTable(renamed);
        }
    }
    return false;
}

// Any value but Exercise gives the global statements, GlobalAndExercise included; a caller who
// wants both schemas must ask twice.
SqlGenerator::SqlStatements SqlGenerator::getStatements(ExerciseDependency ed) const
{
    const Sections &sections = ed == Exercise ? *m_sqlExercise : *m_sqlGlobal;
    SqlStatements statements;
    // Pairs each list of SqlStatements with its section, so that one loop can fill them through
    // pointers to members. A section without a row here does not reach the callers of this method.
    const std::pair<QStringList SqlStatements::*, Sections::Section> members[] = {
        {&SqlStatements::dropViews, Sections::DropViews},
        {&SqlStatements::dropTables, Sections::DropTables},
        {&SqlStatements::dropSequences, Sections::DropSequences},
        {&SqlStatements::dropConstraints, Sections::DropConstraints},
        {&SqlStatements::createTables, Sections::CreateTables},
        {&SqlStatements::createSequences, Sections::CreateSequences},
        {&SqlStatements::createPrimaryKeys, Sections::CreatePrimaryKeys},
        {&SqlStatements::createForeignKeys, Sections::CreateForeignKeys},
        {&SqlStatements::createViews, Sections::CreateViews},
        {&SqlStatements::createConstraints, Sections::CreateConstraints},
        {&SqlStatements::enumerationValues, Sections::EnumerationValues},
        {&SqlStatements::dbFunctions, Sections::DbFunctions},
        {&SqlStatements::dbFunctionTrigger, Sections::DbFunctionTrigger},
    };
    for (const auto &[member, section] : members)
        statements.*member = sections.statements(section);
    return statements;
}

SqlGenerator::SqlItems SqlGenerator::getSqlItems(ExerciseDependency ed) const
{
    return ed == Exercise ? m_sqlItemsExercise : m_sqlItemsGlobal;
}

// The exercise name is the one stored by the last generateData; any set other than Exercise gives
// the service abbreviation, spelled as in the description.
QString SqlGenerator::scriptSchema(ExerciseDependency set) const
{
    return set == Exercise ? m_exerciseSchema : m_xmlReader->getServiceAbbr();
}

// Rebuilds both lookups from the model: which schemas hold each own table, and which of its
// columns foreign keys point at. Keys are folded, so "Unit" and "unit" are one table.
void SqlGenerator::collectOwnTables()
{
    m_ownTableSchemas.clear();
    m_foreignKeyTargets.clear();
    // The records without their columns: only whether a table has any counts here.
    for (qsizetype i = 0; i < m_structBuilder->dbTableCount(); ++i) {
        // A table without columns gets no entry, so ownTableIn returns its name without a schema,
        // and its foreign keys are not collected either.
        if (m_structBuilder->dbTableColumnCount(i) == 0)
            continue;
        const CompleteTableInformation cti = m_structBuilder->dbTableHeaderAt(i);
        // The dependency is merged in rather than assigned: if one record of a name is Global and
        // another Exercise, the table counts as held by both schemas, whatever their order.
        ExerciseDependency &ed = m_ownTableSchemas[SqlGen::foldedName(cti.name)];
        ed = ExerciseDependency(ed | cti.exerciseDependency);
        for (const auto &fk : cti.foreignKeys) {
            // An entry may be null, hence the test before it is used. A target is stored as folded
            // table, dot and column: column "Id" of "Unit" becomes "unit.id".
            if (fk && pointsIntoOwnService(fk->destination)) {
                m_foreignKeyTargets.insert(SqlGen::foldedName(fk->destination.tableName) +
                                           QLatin1Char('.') +
                                           SqlGen::foldedName(fk->destination.columnName));
            }
        }
    }
}

bool SqlGenerator::pointsIntoOwnService(const ForeignKeyInformation::Endpoint &destination) const
{
    return pointsIntoOwnService(destination, SqlGen::foldedName(m_xmlReader->getServiceAbbr()));
}

// The abbreviation must already be folded; the endpoint's names are folded here. An empty service
// or schema means the own one, and both tests must hold. For "abc", service "ABC" with no schema
// is own, but schema "ex_7" is not, even when no service is named.
bool SqlGenerator::pointsIntoOwnService(const ForeignKeyInformation::Endpoint &destination,
                                        const QString &abbreviation)
{
    return (destination.serviceAbbr.isEmpty() ||
            SqlGen::foldedName(destination.serviceAbbr) == abbreviation) &&
           (destination.schema.isEmpty() || SqlGen::foldedName(destination.schema) == abbreviation);
}

QString SqlGenerator::ownTableIn(ExerciseDependency set, const QString &table) const
{
    // The exercise script reaches a table that only the global schema holds through that
    // schema.
    const auto found = m_ownTableSchemas.constFind(SqlGen::foldedName(table));
    // Not a table of this service, or one without columns: the name goes back unchanged.
    if (found == m_ownTableSchemas.cend())
        return table;
    // In exercise 7, a table that is only Global is written with the service's schema, and one in
    // both schemas with ex_7, so each script prefers its own copy.
    const ExerciseDependency home = set == Exercise && found.value() == Global ? Global : set;
    return scriptSchema(home) + QLatin1Char('.') + table;
}

// Chooses the schema by the same rule as the overload above but takes its name from the
// TableOutcome; a change to the rule must be made in both.
QString SqlGenerator::ownTableIn(ExerciseDependency set, const QString &table,
                                 const SqlGen::TableOutcome &out) const
{
    const auto found = m_ownTableSchemas.constFind(SqlGen::foldedName(table));
    if (found == m_ownTableSchemas.cend())
        return table;
    const ExerciseDependency home = set == Exercise && found.value() == Global ? Global : set;
    return out.schema(home) + QLatin1Char('.') + table;
}

QString SqlGenerator::getServiceAbbr() const
{
    return m_xmlReader->getServiceAbbr();
}

bool SqlGenerator::isServiceExerciseIndependent() const
{
    return m_xmlReader->isServiceExerciseIndependent();
}

// Tests the Global bit rather than equality, so a default of both schemas counts as global too.
bool SqlGenerator::isServiceGlobal() const
{
    return (m_xmlReader->defaultExerciseDependency() & Global) != 0;
}

ExerciseDependency SqlGenerator::getExerciseDependency() const
{
    return m_xmlReader->defaultExerciseDependency();
}

QStringList SqlGenerator::getGroupNames() const
{
    return m_xmlReader->getGroupNames();
}

// Takes a single set only, as it returns one script's sections; split GlobalAndExercise with
// schemaSets first.
SqlGen::ScriptSections &SqlGenerator::sections(ExerciseDependency set)
{
    Q_ASSERT(set == Global || set == Exercise);
    return set == Exercise ? *m_sqlExercise : *m_sqlGlobal;
}

// Like the other addTo methods for statements, this only names the section; addInternal picks the
// script by ed. Both scripts get identical text for GlobalAndExercise, so a statement that names
// its own schema must be added once per set.
void SqlGenerator::addToDropViews(const QString &stmt, ExerciseDependency ed)
{
    addInternal(*m_sqlGlobal, *m_sqlExercise, Sections::DropViews, stmt, ed);
}

void SqlGenerator::addToDropTables(const QString &stmt, ExerciseDependency ed)
{
    addInternal(*m_sqlGlobal, *m_sqlExercise, Sections::DropTables, stmt, ed);
}

void SqlGenerator::addToDropConstraints(const QString &stmt, ExerciseDependency ed)
{
    addInternal(*m_sqlGlobal, *m_sqlExercise, Sections::DropConstraints, stmt, ed);
}

void SqlGenerator::addToCreateTables(const QString &stmt, ExerciseDependency ed)
{
    addInternal(*m_sqlGlobal, *m_sqlExercise, Sections::CreateTables, stmt, ed);
}

// The statements keep their order within the section, and all of them share one dependency.
void SqlGenerator::addToCreateTables(const QStringList &stmts, ExerciseDependency ed)
{
    for (const QString &stmt : stmts)
        addToCreateTables(stmt, ed);
}

void SqlGenerator::addToCreateSequences(const QString &stmt, ExerciseDependency ed)
{
    addInternal(*m_sqlGlobal, *m_sqlExercise, Sections::CreateSequences, stmt, ed);
}

void SqlGenerator::addToCreatePks(const QString &stmt, ExerciseDependency ed)
{
    addInternal(*m_sqlGlobal, *m_sqlExercise, Sections::CreatePrimaryKeys, stmt, ed);
}

void SqlGenerator::addToCreateFks(const QString &stmt, ExerciseDependency ed)
{
    addInternal(*m_sqlGlobal, *m_sqlExercise, Sections::CreateForeignKeys, stmt, ed);
}

void SqlGenerator::addToCreateViews(const QString &stmt, ExerciseDependency ed)
{
    addInternal(*m_sqlGlobal, *m_sqlExercise, Sections::CreateViews, stmt, ed);
}

void SqlGenerator::addToCreateConstraints(const QString &stmt, ExerciseDependency ed)
{
    addInternal(*m_sqlGlobal, *m_sqlExercise, Sections::CreateConstraints, stmt, ed);
}

void SqlGenerator::addToDbFunctions(const QString &stmt, ExerciseDependency ed)
{
    addInternal(*m_sqlGlobal, *m_sqlExercise, Sections::DbFunctions, stmt, ed);
}

void SqlGenerator::addToDbFunctionTrigger(const QString &stmt, ExerciseDependency ed)
{
    addInternal(*m_sqlGlobal, *m_sqlExercise, Sections::DbFunctionTrigger, stmt, ed);
}

// Records a bare name for getSqlItems and writes no SQL; the statement itself goes in through
// addToCreateTables. The same holds for the methods below, which use the list overload of
// addInternal. Names are not checked for duplicates: one added twice is listed twice.
void SqlGenerator::addToTables(const QString &name, ExerciseDependency ed)
{
    addInternal(m_sqlItemsGlobal.tables, m_sqlItemsExercise.tables, name, ed);
}

void SqlGenerator::addToSequences(const QString &name, ExerciseDependency ed)
{
    addInternal(m_sqlItemsGlobal.sequences, m_sqlItemsExercise.sequences, name, ed);
}

void SqlGenerator::addToPks(const QString &name, ExerciseDependency ed)
{
    addInternal(m_sqlItemsGlobal.primaryKeys, m_sqlItemsExercise.primaryKeys, name, ed);
}

void SqlGenerator::addToFks(const QString &name, ExerciseDependency ed)
{
    addInternal(m_sqlItemsGlobal.foreignKeys, m_sqlItemsExercise.foreignKeys, name, ed);
}

void SqlGenerator::addToConstraints(const QString &name, ExerciseDependency ed)
{
    addInternal(m_sqlItemsGlobal.constraints, m_sqlItemsExercise.constraints, name, ed);
}

} // namespace CodeGen
