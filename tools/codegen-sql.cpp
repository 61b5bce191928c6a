// codegen-sql: writes the PostgreSQL scripts (global schema and exercise schema) of one service
// description file.
//
// Exit codes: 0 success, 1 the description could not be read or built, has errors (with
// --strict also warnings), or a script could not be generated or written, 2 usage error. The
// library's diagnostics go to standard error one per line, compiler style
//     fleet.xml:117:7: error: Element column has no attribute datatype (table convoy)
// and the program's own failures as
//     codegen-sql: <file>: <reason>
#include <CodeGen/SqlGenerator.h>
#include <CodeGen/SqlUpgrade.h>
#include <CodeGen/StructBuilder.h>
#include <CodeGen/XmlReader.h>
#include <WexLogger/WexLogConfig.h>
#include <wextools/wextools_filesystem.h>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

using CodeGen::ExerciseDependency;

enum ExitCode : int { ExitSuccess = 0, ExitFailure = 1, ExitUsage = 2 };

const char *const programName = "codegen-sql";

enum class StdoutScript { None, Global, Exercise };

struct Options
{
    QString serviceFile;
    // --upgrade-from: the deployed version's description; the scripts upgrade from it.
    QString upgradeFrom;
    bool allowDataLoss = false;
    QString idlInfoFile;
    QString outputDir = QStringLiteral(".");
    QStringList configDirs;
    int exercise = 0;
    StdoutScript stdoutScript = StdoutScript::None;
    Wex::LogLevel logLevel = Wex::Warning;
    bool strict = false;
};

void printLine(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fputc('\n', stream);
}

// "codegen-sql: <subject>: <reason>", always on one line.
void printProblem(const QString &subject, const QString &reason, const QString &kind = QString())
{
    const QString prefix = kind.isEmpty() ? QString() : kind + QLatin1String(": ");
    printLine(stderr, QStringLiteral("%1: %2%3: %4")
                          .arg(QLatin1String(programName), prefix, subject, reason.simplified()));
}

// clang-format off
struct LevelName
{
    Wex::LogLevel level;
    const char *name;
};
const LevelName levelNames[] = {
    {Wex::Trace,   "TRACE"},
    {Wex::Debug,   "DEBUG"},
    {Wex::Info,    "INFO"},
    {Wex::Warning, "WARNING"},
    {Wex::Error,   "ERROR"},
    {Wex::Fatal,   "FATAL"},
};
// clang-format on

QLatin1String levelName(Wex::LogLevel level)
{
    for (const LevelName &row : levelNames) {
        if (row.level == level)
            return QLatin1String(row.name);
    }
    return QLatin1String("LEVEL");
}

// A system's reason in the program's style: "not a directory".
QString systemReason(int error)
{
    QString reason = QString::fromLocal8Bit(std::strerror(error));
    if (reason.size() > 1 && reason.at(0).isUpper() && reason.at(1).isLower())
        reason[0] = reason.at(0).toLower();
    return reason;
}

// Holds back the library's Info and Debug records while a step runs and writes them after it,
// when -v or --debug asked for them. Its Warning and Error records come as diagnostics instead.
class LogRelay
{
public:
    explicit LogRelay(Wex::LogLevel shown)
        : m_shown(shown), m_capture(shown < Wex::Warning ? shown : Wex::Fatal)
    {
    }

    void flush()
    {
        for (const Wex::LogRecord &record : m_capture.records()) {
            if (record.level < m_shown || record.level >= Wex::Warning)
                continue;
            printLine(stderr,
                      QStringLiteral("%1 [%2] %3")
                          .arg(levelName(record.level),
                               record.category.isEmpty() ? QStringLiteral("root") : record.category,
                               record.text));
        }
        m_capture.clear();
    }

    bool shows(Wex::LogLevel level) const { return level >= m_shown; }

private:
    Wex::LogLevel m_shown;
    Wex::LogCapture m_capture;
};

struct Failure
{
    QString subject;
    QString reason;
};

// Reads, builds and generates one description; the parts stay alive in *parts for the caller.
struct Generation
{
    CodeGen::XmlReader reader;
    std::unique_ptr<CodeGen::StructBuilder> builder;
    std::unique_ptr<CodeGen::SqlGenerator> generator;
};

class Run
{
public:
    explicit Run(const Options &options) : m_options(options), m_relay(options.logLevel) {}

    int exec();

private:
    int steps();
    // The program's own line about a failure.
    int fail(const Failure &failure)
    {
        m_relay.flush();
        printProblem(failure.subject, failure.reason);
        return ExitFailure;
    }
    // A step of the library failed: its diagnostics are out; a reason of the program's own only
    // when none of them was an error.
    int failStep(const QString &file, const QString &fallback)
    {
        m_relay.flush();
        if (m_errors == 0)
            printProblem(file, fallback);
        return ExitFailure;
    }
    // Prints the diagnostics from index `from` on and counts them.
    void report(const CodeGen::Diagnostics &diagnostics, qsizetype from = 0);
    void report(const CodeGen::Diagnostic &diagnostic);
    bool showsWarnings() const { return m_relay.shows(Wex::Warning) || m_options.strict; }

    bool checkInput(Failure *failure) const;
    bool prepareOutputDir(QString *prefix, Failure *failure) const;
    QString scriptFileName(const QString &prefix, const QString &abbr, ExerciseDependency ed) const;
    QString scriptSchema(const QString &abbr, ExerciseDependency ed) const;
    bool printScript(const CodeGen::SqlGenerator &generator, ExerciseDependency ed,
                     Failure *failure) const;
    bool printLines(const QStringList &lines, Failure *failure) const;
    int generate(const QString &file, Generation *parts);

    const Options &m_options;
    LogRelay m_relay;
    int m_errors = 0;
    int m_warnings = 0;
};

void Run::report(const CodeGen::Diagnostics &diagnostics, qsizetype from)
{
    m_relay.flush();
    for (qsizetype i = from; i < diagnostics.size(); ++i)
        report(diagnostics.at(i));
}

// "fleet.xml:117:7: error: <text> (<subject>)"; a diagnostic of no file under the program's
// name.
void Run::report(const CodeGen::Diagnostic &diagnostic)
{
    if (diagnostic.isError())
        ++m_errors;
    else
        ++m_warnings;
    if (!diagnostic.isError() && !showsWarnings())
        return;
    const QString line = diagnostic.toString().simplified();
    printLine(stderr, diagnostic.location.isValid()
                          ? line
                          : QStringLiteral("%1: %2").arg(QLatin1String(programName), line));
}

bool Run::checkInput(Failure *failure) const
{
    // A directory or file given but not there would only make the library miss the other
    // services and write scripts without them.
    for (const QString &dir : m_options.configDirs) {
        if (!QFileInfo(dir).isDir()) {
            *failure = {dir, QFileInfo::exists(dir)
                                 ? QStringLiteral("configuration directory is not a directory")
                                 : QStringLiteral("configuration directory does not exist")};
            return false;
        }
    }
    if (!m_options.idlInfoFile.isEmpty()) {
        QFile idlInfo(m_options.idlInfoFile);
        if (QFileInfo(m_options.idlInfoFile).isDir() || !idlInfo.open(QIODevice::ReadOnly)) {
            const QString reason = QFileInfo(m_options.idlInfoFile).isDir()
                                       ? QStringLiteral("is a directory")
                                   : !idlInfo.exists() ? QStringLiteral("no such file")
                                                       : systemReason(EACCES);
            *failure = {m_options.idlInfoFile,
                        QStringLiteral("can not read the IDL information file: %1").arg(reason)};
            return false;
        }
    }
    for (const QString &file : {m_options.upgradeFrom, m_options.serviceFile}) {
        if (file.isEmpty())
            continue;
        const QFileInfo info(file);
        if (!info.exists()) {
            *failure = {file, QStringLiteral("no such file")};
            return false;
        }
        if (info.isDir()) {
            *failure = {file, QStringLiteral("is a directory, not a service file")};
            return false;
        }
    }
    return true;
}

bool Run::prepareOutputDir(QString *prefix, Failure *failure) const
{
    const QString dir = QDir::cleanPath(m_options.outputDir);
    const QFileInfo info(dir);
    if (info.exists() && !info.isDir()) {
        *failure = {dir, QStringLiteral("output directory is not a directory")};
        return false;
    }
    if (!info.exists()) {
        // One level at a time, so that the reason of a level that can not be made is known.
        const QStringList parts = dir.split(QLatin1Char('/'));
        QString path;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            path += (i > 0 ? QStringLiteral("/") : QString()) + parts.at(i);
            if (path.isEmpty() || QFileInfo(path).isDir())
                continue;
            if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0 && errno != EEXIST) {
                const int error = errno;
                *failure = {dir, QStringLiteral("can not create the output directory: %1%2")
                                     .arg(path == dir ? QString() : path + QLatin1String(": "),
                                          systemReason(error))};
                return false;
            }
        }
        if (!QFileInfo(dir).isDir()) {
            *failure = {dir, QStringLiteral("can not create the output directory: %1")
                                 .arg(systemReason(ENOTDIR))};
            return false;
        }
    }
    *prefix = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
    return true;
}

// The names and schemas the generator uses; repeated here only to name them in messages.
QString Run::scriptFileName(const QString &prefix, const QString &abbr, ExerciseDependency ed) const
{
    if (ed == CodeGen::Exercise)
        return QStringLiteral("%1%2_%3.sql").arg(prefix, abbr, scriptSchema(abbr, ed));
    return QStringLiteral("%1%2.sql").arg(prefix, abbr);
}

QString Run::scriptSchema(const QString &abbr, ExerciseDependency ed) const
{
    if (ed == CodeGen::Exercise)
        return QStringLiteral("ex_%1").arg(m_options.exercise);
    return abbr;
}

bool Run::printScript(const CodeGen::SqlGenerator &generator, ExerciseDependency ed,
                      Failure *failure) const
{
    // The same text writeSql puts into the file.
    QString content;
    if (!generator.getStatements(ed).isEmpty()) {
        const QString schema = scriptSchema(generator.getServiceAbbr(), ed);
        content = generator.getAllSqlStmts(schema, ed).join(QLatin1Char('\n'));
        if (!content.isEmpty())
            content += QLatin1Char('\n');
    }
    return printLines(content.isEmpty() ? QStringList() : QStringList{content.chopped(1)}, failure);
}

bool Run::printLines(const QStringList &lines, Failure *failure) const
{
    QString content = lines.join(QLatin1Char('\n'));
    if (!content.isEmpty())
        content += QLatin1Char('\n');
    const QByteArray bytes = content.toUtf8();
    errno = 0;
    const size_t written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    if (written != size_t(bytes.size()) || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int error = errno;
        *failure = {
            QStringLiteral("<stdout>"),
            QStringLiteral("can not write the script: %1").arg(systemReason(error ? error : EIO))};
        return false;
    }
    return true;
}

int Run::exec()
{
    try {
        return steps();
    } catch (const CodeGen::XmlReaderException &e) {
        // The reader throws for a root element it can not take (missing abbreviation, ...), also
        // while it reads another service's file on the builder's behalf.
        CodeGen::Diagnostic diagnostic;
        diagnostic.text = QString::fromUtf8(e.what());
        diagnostic.location = e.location();
        diagnostic.subject = e.subject();
        if (!diagnostic.location.isValid())
            diagnostic.location.file = m_options.serviceFile;
        report(CodeGen::Diagnostics{diagnostic});
        return ExitFailure;
    } catch (const std::exception &e) {
        return fail({m_options.serviceFile, QString::fromUtf8(e.what())});
    }
}

int Run::generate(const QString &file, Generation *parts)
{
    const bool read = parts->reader.readServiceFile(file, m_options.idlInfoFile, nullptr);
    report(parts->reader.diagnostics());
    if (!read)
        return failStep(file, QStringLiteral("the service description could not be read"));

    parts->builder = std::make_unique<CodeGen::StructBuilder>(&parts->reader);
    const bool built = parts->builder->buildStructures();
    report(parts->builder->diagnostics());
    if (!built)
        return failStep(file, QStringLiteral("the generation model could not be built"));

    parts->generator =
        std::make_unique<CodeGen::SqlGenerator>(&parts->reader, parts->builder.get());
    const bool generated = parts->generator->generateData(m_options.exercise);
    report(parts->generator->diagnostics());
    if (!generated)
        return failStep(file, QStringLiteral("the SQL statements could not be generated"));
    return ExitSuccess;
}

int Run::steps()
{
    const QString &file = m_options.serviceFile;
    Wex::setDirectories(Wex::ConfigFile, m_options.configDirs);

    Failure failure;
    if (!checkInput(&failure))
        return fail(failure);

    // Destroyed in reverse order: the builder and the generator use the reader to the end.
    Generation from;
    if (!m_options.upgradeFrom.isEmpty()) {
        const int status = generate(m_options.upgradeFrom, &from);
        if (status != ExitSuccess)
            return status;
    }
    Generation parts;
    const int status = generate(file, &parts);
    if (status != ExitSuccess)
        return status;
    CodeGen::SqlGenerator &generator = *parts.generator;

    if (generator.getStatements(CodeGen::Global).isEmpty() &&
        generator.getStatements(CodeGen::Exercise).isEmpty()) {
        CodeGen::Diagnostic empty;
        empty.level = CodeGen::Diagnostic::Warning;
        empty.location.file = file;
        empty.text = QStringLiteral("both scripts are empty: no table with columns or view is "
                                    "generated for the global or the exercise schema (see the "
                                    "exerciseDependency of the service and its tables)");
        report(empty);
    }

    std::unique_ptr<CodeGen::SqlUpgrade> upgrade;
    if (from.generator) {
        upgrade = std::make_unique<CodeGen::SqlUpgrade>(*from.generator, generator);
        upgrade->setAllowDataLoss(m_options.allowDataLoss);
        const bool planned = upgrade->generate();
        report(upgrade->diagnostics());
        if (!planned)
            return failStep(file, QStringLiteral("the upgrade could not be planned"));
    }

    // Scripts of a description with errors would be wrong; with --strict, warnings count too.
    if (m_errors > 0 || (m_options.strict && m_warnings > 0)) {
        QStringList counts;
        if (m_errors > 0)
            counts << QStringLiteral("%1 %2").arg(m_errors).arg(
                QLatin1String(m_errors == 1 ? "error" : "errors"));
        if (m_options.strict && m_warnings > 0)
            counts << QStringLiteral("%1 %2 (--strict)")
                          .arg(m_warnings)
                          .arg(QLatin1String(m_warnings == 1 ? "warning" : "warnings"));
        printProblem(file,
                     QStringLiteral("no script written: %1").arg(counts.join(QLatin1String(", "))));
        return ExitFailure;
    }

    if (m_options.stdoutScript != StdoutScript::None) {
        const ExerciseDependency ed =
            m_options.stdoutScript == StdoutScript::Global ? CodeGen::Global : CodeGen::Exercise;
        const bool ok = upgrade ? printLines(upgrade->getAllSqlStmts(ed), &failure)
                                : printScript(generator, ed, &failure);
        m_relay.flush();
        return ok ? ExitSuccess : fail(failure);
    }

    // The abbreviation comes from the description and ends up in the file names: it must not
    // lead out of the output directory.
    const QString abbr = generator.getServiceAbbr();
    if (abbr.isEmpty() || abbr.contains(QLatin1Char('/')) || abbr.contains(QChar(0))) {
        return fail({file, QStringLiteral("the service abbreviation '%1' can not name a script "
                                          "file in the output directory")
                               .arg(abbr)});
    }
    // Created only now, so that a description that can not be read leaves nothing behind.
    QString prefix;
    if (!prepareOutputDir(&prefix, &failure))
        return fail(failure);
    for (const ExerciseDependency ed : {CodeGen::Global, CodeGen::Exercise}) {
        const QString fileName =
            upgrade ? prefix + upgrade->scriptFileName(ed) : scriptFileName(prefix, abbr, ed);
        const qsizetype before =
            upgrade ? upgrade->diagnostics().size() : generator.diagnostics().size();
        const bool written =
            upgrade ? upgrade->writeSql(prefix, ed) : generator.writeSql(prefix, ed);
        const CodeGen::Diagnostics diagnostics =
            upgrade ? upgrade->diagnostics() : generator.diagnostics();
        if (!written) {
            // The library's reason, about the file rather than the description.
            QString reason = QStringLiteral("the script could not be written");
            for (qsizetype i = before; i < diagnostics.size(); ++i) {
                if (diagnostics.at(i).isError())
                    reason = diagnostics.at(i).text;
            }
            return fail({fileName, reason});
        }
        report(diagnostics, before);
        if (m_relay.shows(Wex::Info))
            printLine(stderr,
                      QStringLiteral("%1: wrote %2").arg(QLatin1String(programName), fileName));
    }
    return ExitSuccess;
}

int usageError(const QString &message)
{
    printLine(stderr, QStringLiteral("%1: %2").arg(QLatin1String(programName), message));
    printLine(
        stderr,
        QStringLiteral("try '%1 --help' for more information").arg(QLatin1String(programName)));
    return ExitUsage;
}

// Returns -1 when parsing succeeded and the program goes on, else the exit code.
int parseOptions(const QStringList &arguments, Options *options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes the PostgreSQL scripts of a service description file:\n"
                       "DIR/<abbreviation>.sql for the service's global schema and\n"
                       "DIR/<abbreviation>_ex_<N>.sql for the schema of exercise N.\n"
                       "\n"
                       "Problems of the description are printed one per line, as compilers do:\n"
                       "  fleet.xml:117:7: error: Element column has no attribute datatype "
                       "(table convoy)\n"
                       "  fleet.xml:40:9: warning: ...\n"
                       "No script is written when there is an error (with --strict, also a\n"
                       "warning).\n"
                       "\n"
                       "Exit status: 0 success; 1 the description could not be read or built,\n"
                       "has errors (with --strict: warnings), or a script could not be generated\n"
                       "or written; 2 usage error."));
    const QCommandLineOption exerciseOption({QStringLiteral("e"), QStringLiteral("exercise")},
                                            QStringLiteral("Exercise number N (default 0)."),
                                            QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption outputOption(
        {QStringLiteral("o"), QStringLiteral("output-dir")},
        QStringLiteral("Directory for the scripts, created when missing (default: the current "
                       "directory)."),
        QStringLiteral("DIR"));
    const QCommandLineOption idlInfoOption(QStringLiteral("idl-info"),
                                           QStringLiteral("IDL information file listing the "
                                                          "files of the services."),
                                           QStringLiteral("FILE"));
    const QCommandLineOption configOption(
        {QStringLiteral("c"), QStringLiteral("config-dir")},
        QStringLiteral("Configuration directory whose xml folder holds other services' "
                       "description files; may be repeated, searched in order."),
        QStringLiteral("DIR"));
    const QCommandLineOption stdoutOption(
        QStringLiteral("stdout"),
        QStringLiteral("Print the global or the exercise script instead of writing files."),
        QStringLiteral("global|exercise"));
    const QCommandLineOption upgradeOption(
        QStringLiteral("upgrade-from"),
        QStringLiteral("Write the upgrade scripts DIR/<abbreviation>_upgrade.sql and "
                       "DIR/<abbreviation>_ex_<N>_upgrade.sql instead: they turn a schema that "
                       "OLD's scripts created into what SERVICE_FILE's scripts create, keeping "
                       "the rows."),
        QStringLiteral("OLD"));
    const QCommandLineOption allowDataLossOption(
        QStringLiteral("allow-data-loss"),
        QStringLiteral("With --upgrade-from: carry out changes that lose rows or values (a table "
                       "or column removed, a narrower type, a table moving between the schemas) "
                       "instead of refusing them."));
    const QCommandLineOption verboseOption({QStringLiteral("v"), QStringLiteral("verbose")},
                                           QStringLiteral("Also show Info records."));
    const QCommandLineOption debugOption(QStringLiteral("debug"),
                                         QStringLiteral("Also show Debug records."));
    const QCommandLineOption quietOption({QStringLiteral("q"), QStringLiteral("quiet")},
                                         QStringLiteral("Show errors only (and, with --strict, "
                                                        "warnings)."));
    const QCommandLineOption strictOption(
        QStringLiteral("strict"),
        QStringLiteral("Warnings about the description fail the run too (exit status 1)."));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help and exit."));
    const QCommandLineOption versionOption(QStringLiteral("version"),
                                           QStringLiteral("Show the version and exit."));
    parser.addOptions({exerciseOption, outputOption, idlInfoOption, configOption, stdoutOption,
                       upgradeOption, allowDataLossOption, verboseOption, debugOption, quietOption,
                       strictOption, helpOption, versionOption});
    parser.addPositionalArgument(QStringLiteral("SERVICE_FILE"),
                                 QStringLiteral("The service description file (XML)."));

    if (!parser.parse(arguments)) {
        // Qt's sentence ("Unknown option 'x'.") in the program's style.
        QString message = parser.errorText().trimmed();
        if (message.endsWith(QLatin1Char('.')))
            message.chop(1);
        if (message.size() > 1 && message.at(0).isUpper() && message.at(1).isLower())
            message[0] = message.at(0).toLower();
        return usageError(message);
    }
    if (parser.isSet(helpOption)) {
        printLine(stdout, parser.helpText().trimmed());
        return ExitSuccess;
    }
    if (parser.isSet(versionOption)) {
        printLine(stdout, QStringLiteral("%1 %2").arg(QLatin1String(programName),
                                                      QLatin1String(CODEGEN_VERSION)));
        return ExitSuccess;
    }

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usageError(QStringLiteral("missing SERVICE_FILE"));
    if (positional.size() > 1)
        return usageError(
            QStringLiteral("exactly one SERVICE_FILE expected, got %1: %2")
                .arg(QString::number(positional.size()), positional.join(QLatin1Char(' '))));
    options->serviceFile = positional.first();
    if (options->serviceFile.isEmpty())
        return usageError(QStringLiteral("SERVICE_FILE is empty"));

    // Non-negative only: the exercise schema "ex_-1" is not a name PostgreSQL accepts unquoted.
    const QString exercise = parser.value(exerciseOption);
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    bool ok = digits.match(exercise).hasMatch();
    if (ok)
        options->exercise = exercise.toInt(&ok, 10);
    if (!ok)
        return usageError(
            QStringLiteral("invalid exercise number '%1': expected a non-negative integer")
                .arg(exercise));

    if (parser.isSet(stdoutOption)) {
        const QString which = parser.value(stdoutOption);
        if (which == QLatin1String("global"))
            options->stdoutScript = StdoutScript::Global;
        else if (which == QLatin1String("exercise"))
            options->stdoutScript = StdoutScript::Exercise;
        else
            return usageError(
                QStringLiteral("invalid --stdout value '%1': expected global or exercise")
                    .arg(which));
        if (parser.isSet(outputOption))
            return usageError(QStringLiteral("--stdout and --output-dir exclude each other"));
    }
    if (parser.isSet(outputOption)) {
        options->outputDir = parser.value(outputOption);
        if (options->outputDir.isEmpty())
            return usageError(QStringLiteral("the output directory is empty"));
    }
    if (parser.isSet(upgradeOption)) {
        options->upgradeFrom = parser.value(upgradeOption);
        if (options->upgradeFrom.isEmpty())
            return usageError(QStringLiteral("the --upgrade-from file is empty"));
    }
    options->allowDataLoss = parser.isSet(allowDataLossOption);
    if (options->allowDataLoss && options->upgradeFrom.isEmpty())
        return usageError(QStringLiteral("--allow-data-loss needs --upgrade-from"));
    options->idlInfoFile = parser.value(idlInfoOption);
    options->configDirs = parser.values(configOption);

    if (parser.isSet(quietOption) && (parser.isSet(verboseOption) || parser.isSet(debugOption)))
        return usageError(QStringLiteral("--quiet excludes --verbose and --debug"));
    options->strict = parser.isSet(strictOption);
    if (parser.isSet(debugOption))
        options->logLevel = Wex::Debug;
    else if (parser.isSet(verboseOption))
        options->logLevel = Wex::Info;
    else if (parser.isSet(quietOption))
        options->logLevel = Wex::Error;
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
#if defined(__GLIBC__)
    // The reader frees a document of millions of small blocks before the model is built. glibc
    // keeps small freed blocks apart in its fast bins and merges them all at once at the next
    // large request, by then over cold memory: at 16,000 tables that costs three quarters of a
    // second, more than the whole model takes to build. Without fast bins every block merges
    // while it is freed, still in the cache, for no extra cost.
    mallopt(M_MXFAST, 0);
#endif
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QLatin1String(programName));
    QCoreApplication::setApplicationVersion(QLatin1String(CODEGEN_VERSION));

    Options options;
    const int parsed = parseOptions(QCoreApplication::arguments(), &options);
    if (parsed >= 0)
        return parsed;

    try {
        Run run(options);
        return run.exec();
    } catch (const std::exception &e) {
        printProblem(options.serviceFile, QString::fromUtf8(e.what()));
    } catch (...) {
        printProblem(options.serviceFile, QStringLiteral("unexpected failure"));
    }
    return ExitFailure;
}
