// Script assembly: header, fixed section order, and the script files.
#include "diagnostics/Report_p.h"
#include "sql/SqlGenerator_p.h"
#include "sql/SqlValidation_p.h"

#include <CodeGen/SqlGenerator.h>

#include <WexLogger/IWexLogger.h>

#include <QFile>

namespace CodeGen {

namespace {

const char sectionSeparator[] =
    "\n-- --------------------------------------------------------------------------------";

// Writes the lines joined by line breaks, and one more after them unless nothing is written.
// Encoded and written a piece at a time: the joined script of a large service would take
// several times its size in memory, once as text and once encoded. False, with *reason set,
// when a write, the flush or the close fails: a script cut short must not count as written
// (a full disk shows only there).
bool writeLines(QFile &file, const QStringList &lines, QString *reason)
{
    constexpr qsizetype PieceBytes = 1 << 20;
    QByteArray piece;
    piece.reserve(PieceBytes + 4096);
    bool ok = true;
    bool anyByte = false;
    const auto flushPiece = [&file, &piece, &ok] {
        if (ok && !piece.isEmpty())
            ok = file.write(piece) == piece.size();
        piece.clear();
    };
    for (qsizetype i = 0; i < lines.size() && ok; ++i) {
        if (i > 0)
            piece += '\n';
        piece += lines.at(i).toUtf8();
        anyByte = anyByte || !piece.isEmpty();
        if (piece.size() >= PieceBytes)
            flushPiece();
    }
    if (anyByte)
        piece += '\n';
    flushPiece();
    ok = ok && file.flush();
    *reason = ok ? QString() : file.errorString();
    file.close();
    if (ok && file.error() != QFileDevice::NoError) {
        ok = false;
        *reason = file.errorString();
    }
    return ok;
}

// Creates or truncates the file and writes the lines as writeLines does; failures are logged.
bool writeScript(Wex::IWexLogger &logger, const QString &fileName, const QStringList &lines)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        CODEGEN_REPORT(logger, Error)
            << "Error opening file '" << file.fileName() << "' for writing: " << file.errorString();
        return false;
    }
    QString reason;
    if (!writeLines(file, lines, &reason)) {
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

QStringList SqlGenerator::scriptLines(const QString &dbSchema, ExerciseDependency ed) const
{
    const SqlStatements stmts = getStatements(ed);
    if (stmts.isEmpty())
        return QStringList();

    const QString separator = QLatin1String(sectionSeparator);
    QStringList script;
    if (!dbSchema.isEmpty())
        script << getDbSettings(dbSchema);
    script << schemaCheckStatement(scriptSchema(ed == Exercise ? Exercise : Global));
    // Drop what depends on a table before the table itself.
    script << QStringLiteral("\n-- Drop tables/views/sequences/constraints") << stmts.dropViews
           << stmts.dropConstraints << stmts.dropTables << stmts.dropSequences;
    script << QStringLiteral("\n-- Create tables") << stmts.createTables;
    script << QStringLiteral("\n-- Create sequence(s)") << stmts.createSequences;
    script << QStringLiteral("\n-- Create primary keys") << stmts.createPrimaryKeys;
    script << QStringLiteral("\n-- Create foreign keys") << stmts.createForeignKeys;
    script << QStringLiteral("\n-- Create views") << stmts.createViews;
    script << separator << QStringLiteral("\n-- Inserts for static data i.e. enums\n")
           << stmts.enumerationValues;
    script << separator
           << QStringLiteral("\n-- Notify functions for callbacks (signals in db interface)\n")
           << stmts.dbFunctions;
    script << separator
           << QStringLiteral(
                  "\n-- Notify function trigger for callbacks (signals in db interface)\n")
           << stmts.dbFunctionTrigger;
    script << separator << QStringLiteral("\n-- Indexes \n") << stmts.createConstraints;
    return script;
}

bool SqlGenerator::writeSqlToFile(const QString &dbSchema, const QString &sqlFile,
                                  ExerciseDependency ed) const
{
    DiagnosticScope diagnostics(&m_diagnostics);
    if (refusedToWrite(sqlFile))
        return false;
    return writeScript(m_logger, sqlFile, getAllSqlStmts(dbSchema, ed));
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

    if (getStatements(ed).isEmpty()) {
        WEX_LOG(m_logger, Debug) << "Sql file is emtpy: " << fileName;
        // Truncates a script left by an earlier run, which would no longer match the model.
        return writeFile(fileName, QString());
    }
    const QString schema = scriptSchema(ed);
    WEX_LOG(m_logger, Info) << "Creating sql-stmt for schema (" << schema << ")";
    return writeScript(m_logger, fileName, getAllSqlStmts(schema, ed));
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
    return writeScript(m_logger, fn, content.isEmpty() ? QStringList() : QStringList{content});
}

} // namespace CodeGen
