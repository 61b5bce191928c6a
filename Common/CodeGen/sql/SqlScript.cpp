// Script assembly: header, fixed section order, and the script files.
#include "diagnostics/Report_p.h"
#include "sql/ScriptSections_p.h"
#include "sql/SqlGenerator_p.h"
#include "sql/SqlValidation_p.h"

#include <CodeGen/SqlGenerator.h>

#include <WexLogger/IWexLogger.h>

#include <QFile>

namespace CodeGen {

namespace {

const char sectionSeparator[] =
    "\n-- --------------------------------------------------------------------------------";

// Writes the pieces joined by line breaks, and one more after them unless nothing is written.
// False, with *reason set, when a write, the flush or the close fails: a script cut short must
// not count as written (a full disk shows only there).
bool writePieces(QFile &file, const QList<QByteArrayView> &pieces, QString *reason)
{
    bool ok = true;
    bool anyByte = false;
    const auto write = [&file, &ok, &anyByte](QByteArrayView bytes) {
        if (ok && !bytes.isEmpty()) {
            ok = file.write(bytes.data(), bytes.size()) == bytes.size();
            anyByte = true;
        }
    };
    for (qsizetype i = 0; i < pieces.size() && ok; ++i) {
        if (i > 0)
            write("\n");
        write(pieces.at(i));
    }
    if (anyByte)
        write("\n");
    ok = ok && file.flush();
    *reason = ok ? QString() : file.errorString();
    file.close();
    if (ok && file.error() != QFileDevice::NoError) {
        ok = false;
        *reason = file.errorString();
    }
    return ok;
}

// Creates or truncates the file and writes the pieces as writePieces does; failures are logged.
bool writeScript(Wex::IWexLogger &logger, const QString &fileName,
                 const QList<QByteArrayView> &pieces)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        CODEGEN_REPORT(logger, Error)
            << "Error opening file '" << file.fileName() << "' for writing: " << file.errorString();
        return false;
    }
    QString reason;
    if (!writePieces(file, pieces, &reason)) {
        CODEGEN_REPORT(logger, Error)
            << "Error writing file '" << file.fileName() << "': " << reason;
        return false;
    }
    return true;
}

// text as a single-quoted SQL literal.
QString quotedLiteral(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The first statement of the body: without its schema the search path would leave PUBLIC as
// the only schema to create in, so the script stops before it drops or creates anything. A DO
// block, as a SELECT would print a row on every successful run. The dollar quote's tag is one
// the body does not hold.
QString schemaCheckStatement(const QString &schema)
{
    const QString literal = quotedLiteral(schema);
    const QString body = QStringLiteral("BEGIN IF to_regnamespace(%1) IS NULL THEN RAISE EXCEPTION "
                                        "'schema \"%\" does not exist', %1; END IF; END")
                             .arg(literal);
    QString tag = QStringLiteral("$$");
    for (int n = 0; body.contains(tag); ++n)
        tag = QStringLiteral("$c%1$").arg(n);
    return QStringLiteral("DO ") + tag + body + tag + QLatin1Char(';');
}

} // namespace

QStringList SqlGenerator::getDbSettings(const QString &dbSchema) const
{
    // One owner role for every exercise, so exercise scripts need no per-exercise role.
    const QString dbUser =
        QStringLiteral("kor_") +
        (m_exerciseId <= 0 ? m_xmlReader->getServiceAbbr().toLower() : QStringLiteral("ex_00"));
    const QString grantTemplate = QStringLiteral("ALTER DEFAULT PRIVILEGES IN SCHEMA %1\n  %2");

    QStringList entries;
    for (const QString &abbreviation : m_referencedSevices)
        entries.append(QStringLiteral("-- DEPENDS: ") + abbreviation);
    entries.append(grantTemplate.arg(
        dbSchema,
        QStringLiteral("GRANT SELECT,INSERT,UPDATE,DELETE,TRUNCATE ON TABLES TO %1;").arg(dbUser)));
    entries.append(grantTemplate.arg(
        dbSchema, QStringLiteral("GRANT SELECT, REFERENCES ON TABLES TO kor_ro;")));
    entries.append(grantTemplate.arg(
        dbSchema, QStringLiteral("GRANT EXECUTE ON FUNCTIONS TO %1;").arg(dbUser)));
    entries.append(
        grantTemplate.arg(dbSchema, QStringLiteral("GRANT ALL ON SEQUENCES TO %1;").arg(dbUser)));
    entries.append(QStringLiteral("SET SEARCH_PATH TO %1, PUBLIC;").arg(dbSchema));
    return entries;
}

QStringList SqlGenerator::getAllSqlStmts(const QString &dbSchema, ExerciseDependency ed) const
{
    WEX_LOG(m_logger, Debug) << "Creating statements for service " << getServiceAbbr()
                             << " in exercise " << m_exerciseId
                             << ", this: " << static_cast<const void *>(this);
    return scriptLines(dbSchema, ed);
}

// The script as a sequence of lines and sections, each section standing for its statements:
// the lines are joined by line breaks, in the file as in getAllSqlStmts.
struct SqlGenerator::ScriptPart
{
    QString line;
    const SqlGen::ScriptSections *sections = nullptr;
    SqlGen::ScriptSections::Section section = SqlGen::ScriptSections::DropViews;
};

QList<SqlGenerator::ScriptPart> SqlGenerator::scriptParts(const QString &dbSchema,
                                                          ExerciseDependency ed) const
{
    using Sections = SqlGen::ScriptSections;
    const Sections &stmts = ed == Exercise ? *m_sqlExercise : *m_sqlGlobal;
    if (stmts.isEmpty())
        return {};

    QList<ScriptPart> script;
    const auto line = [&script](const QString &text) { script.append(ScriptPart{text}); };
    const auto section = [&script, &stmts](Sections::Section which) {
        if (stmts.count(which) > 0)
            script.append(ScriptPart{QString(), &stmts, which});
    };
    const QString separator = QLatin1String(sectionSeparator);
    if (!dbSchema.isEmpty()) {
        for (const QString &setting : getDbSettings(dbSchema))
            line(setting);
    }
    line(schemaCheckStatement(scriptSchema(ed == Exercise ? Exercise : Global)));
    // Drop what depends on a table before the table itself.
    line(QStringLiteral("\n-- Drop tables/views/sequences/constraints"));
    for (const Sections::Section which : {Sections::DropViews, Sections::DropConstraints,
                                          Sections::DropTables, Sections::DropSequences})
        section(which);
    line(QStringLiteral("\n-- Create tables"));
    section(Sections::CreateTables);
    line(QStringLiteral("\n-- Create sequence(s)"));
    section(Sections::CreateSequences);
    line(QStringLiteral("\n-- Create primary keys"));
    section(Sections::CreatePrimaryKeys);
    line(QStringLiteral("\n-- Create foreign keys"));
    section(Sections::CreateForeignKeys);
    line(QStringLiteral("\n-- Create views"));
    section(Sections::CreateViews);
    line(separator);
    line(QStringLiteral("\n-- Inserts for static data i.e. enums\n"));
    section(Sections::EnumerationValues);
    line(separator);
    line(QStringLiteral("\n-- Notify functions for callbacks (signals in db interface)\n"));
    section(Sections::DbFunctions);
    line(separator);
    line(QStringLiteral("\n-- Notify function trigger for callbacks (signals in db interface)\n"));
    section(Sections::DbFunctionTrigger);
    line(separator);
    line(QStringLiteral("\n-- Indexes \n"));
    section(Sections::CreateConstraints);
    return script;
}

QStringList SqlGenerator::scriptLines(const QString &dbSchema, ExerciseDependency ed) const
{
    QStringList script;
    for (const ScriptPart &part : scriptParts(dbSchema, ed)) {
        if (part.sections)
            script << part.sections->statements(part.section);
        else
            script << part.line;
    }
    return script;
}

QList<QByteArrayView> SqlGenerator::scriptBytes(const QString &dbSchema, ExerciseDependency ed,
                                                QList<QByteArray> *encoded) const
{
    const QList<ScriptPart> parts = scriptParts(dbSchema, ed);
    // The lines are encoded here; the sections are taken as they are held.
    encoded->clear();
    encoded->reserve(parts.size());
    QList<QByteArrayView> pieces;
    pieces.reserve(parts.size());
    for (const ScriptPart &part : parts) {
        if (part.sections) {
            pieces.append(part.sections->chunks(part.section));
        } else {
            encoded->append(part.line.toUtf8());
            pieces.append(encoded->constLast());
        }
    }
    return pieces;
}

bool SqlGenerator::writeScriptFile(const QString &dbSchema, const QString &fileName,
                                   ExerciseDependency ed) const
{
    QList<QByteArray> encoded;
    return writeScript(m_logger, fileName, scriptBytes(dbSchema, ed, &encoded));
}

bool SqlGenerator::writeSqlToFile(const QString &dbSchema, const QString &sqlFile,
                                  ExerciseDependency ed) const
{
    DiagnosticScope diagnostics(&m_diagnostics);
    if (refusedToWrite(sqlFile))
        return false;
    WEX_LOG(m_logger, Debug) << "Creating statements for service " << getServiceAbbr()
                             << " in exercise " << m_exerciseId
                             << ", this: " << static_cast<const void *>(this);
    return writeScriptFile(dbSchema, sqlFile, ed);
}

bool SqlGenerator::refusedToWrite(const QString &fileName) const
{
    // A script that PostgreSQL would reject halfway is worse than none: the problems were
    // reported by generateData.
    if (!m_checks || !m_checks->failed())
        return false;
    CODEGEN_REPORT(m_logger, Error)
        << "Script '" << fileName << "' of service " << getServiceAbbr()
        << " is not written: PostgreSQL would reject it (see the errors of "
           "generating its statements)";
    return true;
}

bool SqlGenerator::writeSql(const QString &filePath, ExerciseDependency ed)
{
    DiagnosticScope diagnostics(&m_diagnostics);
    Q_ASSERT(ed == Global || ed == Exercise);
    if (!canNameScriptFiles()) {
        CODEGEN_REPORT(m_logger, Error)
            << "Service abbreviation '" << getServiceAbbr()
            << "' can not name a script file under '" << filePath << "'";
        return false;
    }
    const QString fileName = filePath + scriptFileName(ed);
    if (refusedToWrite(fileName))
        return false;

    if ((ed == Exercise ? *m_sqlExercise : *m_sqlGlobal).isEmpty()) {
        WEX_LOG(m_logger, Debug) << "Sql file is emtpy: " << fileName;
        // Truncates a script left by an earlier run, which would no longer match the model.
        return writeFile(fileName, QString());
    }
    const QString schema = scriptSchema(ed);
    WEX_LOG(m_logger, Info) << "Creating sql-stmt for schema (" << schema << ")";
    WEX_LOG(m_logger, Debug) << "Creating statements for service " << getServiceAbbr()
                             << " in exercise " << m_exerciseId
                             << ", this: " << static_cast<const void *>(this);
    return writeScriptFile(schema, fileName, ed);
}

QString SqlGenerator::scriptFileName(ExerciseDependency ed) const
{
    Q_ASSERT(ed == Global || ed == Exercise);
    return ed == Exercise ? QStringLiteral("%1_%2.sql").arg(getServiceAbbr(), scriptSchema(ed))
                          : QStringLiteral("%1.sql").arg(getServiceAbbr());
}

bool SqlGenerator::canNameScriptFiles() const
{
    // The abbreviation comes from the description file: it must not lead the script out of the
    // directory the caller chose, nor cut the path short.
    const QString abbreviation = getServiceAbbr();
    return !abbreviation.isEmpty() && !abbreviation.contains(QLatin1Char('/')) &&
           !abbreviation.contains(QChar(0));
}

bool SqlGenerator::writeFile(const QString &fn, const QString &content) const
{
    const QByteArray bytes = content.toUtf8();
    return writeScript(m_logger, fn,
                       bytes.isEmpty() ? QList<QByteArrayView>() : QList<QByteArrayView>{bytes});
}

} // namespace CodeGen
