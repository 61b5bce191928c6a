/*
 * Carries a command-line run from its arguments to a built model and turns whatever goes wrong
 * into messages and an exit status. The outermost function sets up the application and catches
 * escaping exceptions; within it the parser fills the options, and a run object reads the service
 * file, builds the structures and generates the SQL, in that order. Steps that return an int use
 * -1 for "go on" and any other value as the exit status. Error and warning counts gathered along
 * the way decide at the end whether output may be written. Held-back log records are written
 * before the messages that follow them.
 */
#include "ServiceRun.h"

#include <CodeGen/SqlGenerator.h>
#include <CodeGen/StructBuilder.h>
#include <CodeGen/XmlReader.h>
#include <wextools/wextools_filesystem.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <exception>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace CodeGenTools {

namespace {

// Only the pointer is kept, so the name given to setProgramName() must live as long as the program
// prints messages.
const char *g_programName = "codegen";
// The service file of the run, for a failure that escapes it.
QString g_serviceFile;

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
    // Reached for a level that has no row in the table.
    return QLatin1String("LEVEL");
}

#if defined(__SANITIZE_ADDRESS__)
// Set for GCC by its macro and for Clang by its feature test, which is nested because a
// preprocessor without __has_feature could not parse it in the same condition. The destructor of
// ServiceRun depends on it.
#define CODEGEN_TOOLS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CODEGEN_TOOLS_SANITIZED 1
#endif
#endif

} // namespace

void setProgramName(const char *name)
{
    g_programName = name;
}

QLatin1String programName()
{
    return QLatin1String(g_programName);
}

void printLine(FILE *stream, const QString &text)
{
    // Written as UTF-8 whatever the locale. The explicit size lets the text contain a null
    // character without being cut there.
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fputc('\n', stream);
}

// The form is "program: subject: reason", as in "codegen: fleet.xml: no such file". simplified()
// folds a reason of several lines into one, so each problem takes a single line.
void printProblem(const QString &subject, const QString &reason)
{
    printLine(stderr,
              QStringLiteral("%1: %2: %3").arg(programName(), subject, reason.simplified()));
}

QString systemReason(int error)
{
    QString reason = QString::fromLocal8Bit(std::strerror(error));
    // "Permission denied" becomes "permission denied" to fit after a colon. The second letter is
    // checked so that a leading abbreviation such as ID keeps its capitals.
    if (reason.size() > 1 && reason.at(0).isUpper() && reason.at(1).isLower())
        reason[0] = reason.at(0).toLower();
    return reason;
}

int usageError(const QString &message)
{
    printLine(stderr, QStringLiteral("%1: %2").arg(programName(), message));
    printLine(stderr, QStringLiteral("try '%1 --help' for more information").arg(programName()));
    return ExitUsage;
}

// Holds back the library's Info and Debug records while a step runs and writes them after it,
// when -v or --debug asked for them. Its Warning and Error records come as diagnostics instead.
class LogRelay
{
public:
    // Captures from the wanted level when that is below Warning. Otherwise it captures at Fatal,
    // because flush() would drop everything lower and holding it would be wasted.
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
        // Without this the next flush would print the same records again; flushing happens before
        // nearly every message.
        m_capture.clear();
    }

    bool shows(Wex::LogLevel level) const { return level >= m_shown; }

private:
    Wex::LogLevel m_shown;
    Wex::LogCapture m_capture;
};

// Keeps a reference to the parser, which therefore has to outlive this object. Help and version
// are registered as ordinary options, so parse() handles them and returns a status, and Qt does
// not end the process itself.
CommonParser::CommonParser(QCommandLineParser &parser, const QString &description)
    : m_parser(parser),
      m_idlInfo(QStringLiteral("idl-info"),
                QStringLiteral("IDL information file listing the files of the services."),
                QStringLiteral("FILE")),
      m_config({QStringLiteral("c"), QStringLiteral("config-dir")},
               QStringLiteral("Configuration directory whose xml folder holds other services' "
                              "description files; may be repeated, searched in order."),
               QStringLiteral("DIR")),
      m_verbose({QStringLiteral("v"), QStringLiteral("verbose")},
                QStringLiteral("Also show Info records.")),
      m_debug(QStringLiteral("debug"), QStringLiteral("Also show Debug records.")),
      m_quiet({QStringLiteral("q"), QStringLiteral("quiet")},
              QStringLiteral("Show errors only (and, with --strict, warnings).")),
      m_strict(QStringLiteral("strict"),
               QStringLiteral("Warnings about the description fail the run too (exit status 1).")),
      m_help({QStringLiteral("h"), QStringLiteral("help")},
             QStringLiteral("Show this help and exit.")),
      m_version(QStringLiteral("version"), QStringLiteral("Show the version and exit."))
{
    m_parser.setApplicationDescription(description);
    m_parser.addOptions(
        {m_idlInfo, m_config, m_verbose, m_debug, m_quiet, m_strict, m_help, m_version});
    m_parser.addPositionalArgument(QStringLiteral("SERVICE_FILE"),
                                   QStringLiteral("The service description file (XML)."));
}

// Returns -1 when the run should go on, otherwise the exit status. *options is complete only after
// -1, and not even then for an option that works without a service file.
int CommonParser::parse(const QStringList &arguments, CommonOptions *options)
{
    if (!m_parser.parse(arguments)) {
        // Qt's sentence ("Unknown option 'x'.") in the program's style.
        QString message = m_parser.errorText().trimmed();
        // "Unknown option 'x'." becomes "unknown option 'x'", ready to stand after the program's
        // name.
        if (message.endsWith(QLatin1Char('.')))
            message.chop(1);
        if (message.size() > 1 && message.at(0).isUpper() && message.at(1).isLower())
            message[0] = message.at(0).toLower();
        return usageError(message);
    }
    // Help and version come before the positional arguments are checked, so they work without a
    // SERVICE_FILE.
    if (m_parser.isSet(m_help)) {
        printLine(stdout, m_parser.helpText().trimmed());
        return ExitSuccess;
    }
    if (m_parser.isSet(m_version)) {
        printLine(stdout,
                  QStringLiteral("%1 %2").arg(programName(), QLatin1String(CODEGEN_VERSION)));
        return ExitSuccess;
    }

    const QStringList positional = m_parser.positionalArguments();
    // m_withoutFile holds the names of an option that replaces the service file; the first is
    // looked up and the last is shown in the message. The return of -1 comes before anything is
    // stored, so *options keeps the values it came with, strictness and log level included.
    if (!m_withoutFile.isEmpty() && m_parser.isSet(m_withoutFile.first())) {
        if (!positional.isEmpty())
            return usageError(
                QStringLiteral("--%1 takes no SERVICE_FILE").arg(m_withoutFile.last()));
        return -1;
    }
    if (positional.isEmpty())
        return usageError(QStringLiteral("missing SERVICE_FILE"));
    if (positional.size() > 1)
        return usageError(
            QStringLiteral("exactly one SERVICE_FILE expected, got %1: %2")
                .arg(QString::number(positional.size()), positional.join(QLatin1Char(' '))));
    options->serviceFile = positional.first();
    // Kept globally as well, because runMain() has no access to the options when an exception
    // reaches it.
    g_serviceFile = options->serviceFile;
    if (options->serviceFile.isEmpty())
        return usageError(QStringLiteral("SERVICE_FILE is empty"));
    options->idlInfoFile = m_parser.value(m_idlInfo);
    options->configDirs = m_parser.values(m_config);

    if (m_parser.isSet(m_quiet) && (m_parser.isSet(m_verbose) || m_parser.isSet(m_debug)))
        return usageError(QStringLiteral("--quiet excludes --verbose and --debug"));
    options->strict = m_parser.isSet(m_strict);
    // The most talkative option wins: --debug together with --verbose gives Debug. With none of
    // them the level already in *options stays.
    if (m_parser.isSet(m_debug))
        options->logLevel = Wex::Debug;
    else if (m_parser.isSet(m_verbose))
        options->logLevel = Wex::Info;
    else if (m_parser.isSet(m_quiet))
        options->logLevel = Wex::Error;
    return -1;
}

ServiceRun::ServiceRun(const CommonOptions &options)
    : m_options(options), m_relay(std::make_unique<LogRelay>(options.logLevel))
{
}

// release() gives up the pointers without deleting, so a large model goes back to the system in
// one piece at process exit instead of block by block. In a build with AddressSanitizer the
// objects are destroyed normally, which keeps them out of its leak report. A process that creates
// many runs would pile up their models.
ServiceRun::~ServiceRun()
{
    m_relay->flush();
#if !defined(CODEGEN_TOOLS_SANITIZED)
    (void)m_generator.release();
    (void)m_builder.release();
    (void)m_reader.release();
#endif
}

int ServiceRun::fail(const Failure &failure)
{
    // Records held back from the failed step come out first, so the problem is the last thing
    // printed.
    m_relay->flush();
    printProblem(failure.subject, failure.reason);
    return ExitFailure;
}

int ServiceRun::failStep(const QString &fallback)
{
    m_relay->flush();
    // The fallback speaks only when no error has been reported, so a failing step does not end
    // silently and a diagnostic is not followed by a vaguer sentence.
    if (m_errors == 0)
        printProblem(m_options.serviceFile, fallback);
    return ExitFailure;
}

void ServiceRun::flush()
{
    m_relay->flush();
}

bool ServiceRun::shows(Wex::LogLevel level) const
{
    return m_relay->shows(level);
}

bool ServiceRun::showsWarnings() const
{
    // With --quiet --strict warnings are still shown, since otherwise a run could fail because of
    // something the user never saw.
    return m_relay->shows(Wex::Warning) || m_options.strict;
}

// from skips diagnostics at the front of the list, for a caller that has already reported that
// many.
void ServiceRun::report(const CodeGen::Diagnostics &diagnostics, qsizetype from)
{
    m_relay->flush();
    for (qsizetype i = from; i < diagnostics.size(); ++i)
        report(diagnostics.at(i));
}

// "fleet.xml:117:7: error: <text> (<subject>)"; a diagnostic of no file under the program's
// name.
void ServiceRun::report(const CodeGen::Diagnostic &diagnostic)
{
    // Recorded and counted before the question of showing it, so a hidden warning still enters the
    // totals that refused() looks at.
    m_reported.append(diagnostic);
    if (diagnostic.isError())
        ++m_errors;
    else
        ++m_warnings;
    if (!diagnostic.isError() && !showsWarnings())
        return;
    const QString line = diagnostic.toString().simplified();
    printLine(stderr, diagnostic.location.isValid()
                          ? line
                          : QStringLiteral("%1: %2").arg(programName(), line));
}

bool ServiceRun::checkInput(Failure *failure) const
{
    // A directory or file given but not there would only make the library miss the other
    // services and write its output without them.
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
        // Opening is the actual test of whether the file can be read. When an existing file does
        // not open, the message uses the text for denied permission.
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
    // The service file is tested only for being there and not being a directory; it is not opened
    // here.
    const QFileInfo info(m_options.serviceFile);
    if (!info.exists()) {
        *failure = {m_options.serviceFile, QStringLiteral("no such file")};
        return false;
    }
    if (info.isDir()) {
        *failure = {m_options.serviceFile, QStringLiteral("is a directory, not a service file")};
        return false;
    }
    return true;
}

int ServiceRun::exec(const std::function<int()> &steps)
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
        // An exception without a location is pinned to the service file, so its message names a
        // file and not just the program.
        if (!diagnostic.location.isValid())
            diagnostic.location.file = m_options.serviceFile;
        // Goes through report() so that it is counted and formatted like any other diagnostic.
        report(CodeGen::Diagnostics{diagnostic});
        return ExitFailure;
    } catch (const std::exception &e) {
        return fail({m_options.serviceFile, QString::fromUtf8(e.what())});
    }
}

int ServiceRun::buildModel(int exercise)
{
    const QString &file = m_options.serviceFile;
    // Set before anything is read, as the library looks up other services' files through these
    // directories.
    Wex::setDirectories(Wex::ConfigFile, m_options.configDirs);

    Failure failure;
    if (!checkInput(&failure))
        return fail(failure);

    // Reader, builder and generator are members because each later one is given pointers to the
    // earlier ones. They have to stay alive together for as long as the model is used.
    m_reader = std::make_unique<CodeGen::XmlReader>();
    CodeGen::XmlReader &reader = *m_reader;
    const bool read = reader.readServiceFile(file, m_options.idlInfoFile, nullptr);
    // Reported before the result is tested, here and in the two later steps: failStep() looks at
    // the error count to decide whether its own sentence is needed.
    report(reader.diagnostics());
    if (!read)
        return failStep(QStringLiteral("the service description could not be read"));

    m_builder = std::make_unique<CodeGen::StructBuilder>(&reader);
    CodeGen::StructBuilder &builder = *m_builder;
    const bool built = builder.buildStructures();
    // The generator reports what deriving the recording tables wrote, where it takes them.
    const CodeGen::Diagnostics buildDiagnostics = builder.diagnostics();
    // The recording tables' diagnostics form the tail of the builder's list and would otherwise
    // appear twice. With 10 in all and 3 of them from the recording tables, the first 7 are
    // reported here.
    report(buildDiagnostics.mid(0, buildDiagnostics.size() -
                                       builder.recordingTopicTablesDiagnostics().size()));
    if (!built)
        return failStep(QStringLiteral("the generation model could not be built"));

    m_generator = std::make_unique<CodeGen::SqlGenerator>(&reader, &builder);
    CodeGen::SqlGenerator &generator = *m_generator;
    const bool generated = generator.generateData(exercise);
    report(generator.diagnostics());
    if (!generated)
        return failStep(QStringLiteral("the SQL statements could not be generated"));
    return -1;
}

// To be asked before output is written; true means write nothing, and the reason has been printed.
// One error and two warnings under --strict give "1 error, 2 warnings (--strict)", while without
// --strict the warnings neither count nor appear.
bool ServiceRun::refused(const QString &what)
{
    if (m_errors == 0 && !(m_options.strict && m_warnings > 0))
        return false;
    QStringList counts;
    if (m_errors > 0)
        counts << QStringLiteral("%1 %2").arg(m_errors).arg(
            QLatin1String(m_errors == 1 ? "error" : "errors"));
    if (m_options.strict && m_warnings > 0)
        counts << QStringLiteral("%1 %2 (--strict)")
                      .arg(m_warnings)
                      .arg(QLatin1String(m_warnings == 1 ? "warning" : "warnings"));
    m_relay->flush();
    printProblem(m_options.serviceFile,
                 QStringLiteral("no %1 written: %2").arg(what, counts.join(QLatin1String(", "))));
    return true;
}

// The allocator is tuned before the application object makes its allocations, and the name is set
// before program can print anything. Exceptions that ServiceRun::exec() did not see, such as those
// thrown while parsing arguments, end here as one message and ExitFailure.
int runMain(int argc, char *argv[], const char *name,
            const std::function<int(const QStringList &arguments)> &program)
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
    setProgramName(name);
    QCoreApplication::setApplicationName(QLatin1String(name));
    QCoreApplication::setApplicationVersion(QLatin1String(CODEGEN_VERSION));
    try {
        // The list still starts with the program's own name, which QCommandLineParser::parse()
        // expects and skips.
        return program(QCoreApplication::arguments());
    } catch (const std::exception &e) {
        printProblem(g_serviceFile, QString::fromUtf8(e.what()));
    } catch (...) {
        printProblem(g_serviceFile, QStringLiteral("unexpected failure"));
    }
    return ExitFailure;
}

} // namespace CodeGenTools
