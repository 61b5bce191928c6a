// What the command-line programs share: their common options, how they print the library's
// diagnostics and their own failures, and the steps from a service file to a checked model
// (read, build, and the checks of the PostgreSQL scripts), so that every program refuses the
// same descriptions with the same messages and exit codes.
//
// Exit codes: 0 success, 1 the description could not be read or built, has errors (with
// --strict also warnings), or an output could not be made or written, 2 usage error. The
// library's diagnostics go to standard error one per line, compiler style
//     fleet.xml:117:7: error: Element column has no attribute datatype (table convoy)
// and the program's own failures as
//     <program>: <file>: <reason>
#pragma once

#include <CodeGen/Diagnostics.h>
#include <WexLogger/WexLogConfig.h>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <memory>

namespace CodeGen {
class XmlReader;
class StructBuilder;
class SqlGenerator;
} // namespace CodeGen

namespace CodeGenTools {

enum ExitCode : int { ExitSuccess = 0, ExitFailure = 1, ExitUsage = 2 };

// The name the program's own lines start with ("codegen-sql"); set once in main.
void setProgramName(const char *name);
QLatin1String programName();

void printLine(FILE *stream, const QString &text);
// "<program>: <subject>: <reason>", always on one line.
void printProblem(const QString &subject, const QString &reason);
// A system's reason in the program's style: "not a directory".
QString systemReason(int error);
// "<program>: <message>" and the hint at --help; returns ExitUsage.
int usageError(const QString &message);

struct CommonOptions
{
    QString serviceFile;
    QString idlInfoFile;
    QStringList configDirs;
    Wex::LogLevel logLevel = Wex::Warning;
    bool strict = false;
};

// The options every program takes: -c, --idl-info, -v, --debug, -q, --strict, -h, --version,
// and the one SERVICE_FILE.
class CommonParser
{
public:
    // description: the help text's paragraph about what the program does.
    CommonParser(QCommandLineParser &parser, const QString &description);

    // Parses and reads the common options into *options. -1 when the program goes on, else
    // the exit code (help and version printed, or a usage error).
    int parse(const QStringList &arguments, CommonOptions *options);
    // With this option set the program needs no SERVICE_FILE and takes none.
    void allowWithoutFile(const QCommandLineOption &option) { m_withoutFile = option.names(); }

private:
    QCommandLineParser &m_parser;
    QStringList m_withoutFile;
    QCommandLineOption m_idlInfo;
    QCommandLineOption m_config;
    QCommandLineOption m_verbose;
    QCommandLineOption m_debug;
    QCommandLineOption m_quiet;
    QCommandLineOption m_strict;
    QCommandLineOption m_help;
    QCommandLineOption m_version;
};

struct Failure
{
    QString subject;
    QString reason;
};

class LogRelay;

// One run of a program over one service file.
class ServiceRun
{
public:
    explicit ServiceRun(const CommonOptions &options);
    // The program ends right after the run, and the operating system takes a process's memory
    // back at once: freeing a large model block by block first costs about a second at 16,000
    // tables. Sanitizer builds free everything, so that the leak checker sees what the library
    // frees.
    ~ServiceRun();
    ServiceRun(const ServiceRun &) = delete;
    ServiceRun &operator=(const ServiceRun &) = delete;

    // Runs the program's steps, turning what the library throws into the program's lines.
    int exec(const std::function<int()> &steps);

    // Checks the inputs, reads the description, builds the model and generates the SQL
    // statements of the exercise, printing every diagnostic. -1 when each step succeeded
    // (errors in the diagnostics are still possible: see refused), else the exit code.
    int buildModel(int exercise);
    // True, with "<program>: <file>: no <what> written: 1 error" printed, when the diagnostics
    // so far hold an error (with --strict, a warning).
    bool refused(const QString &what);

    // The program's own line about a failure; returns ExitFailure.
    int fail(const Failure &failure);
    // A step of the library failed: its diagnostics are out; a reason of the program's own only
    // when none of them was an error. Returns ExitFailure.
    int failStep(const QString &fallback);
    // Prints the diagnostics from index `from` on and counts them.
    void report(const CodeGen::Diagnostics &diagnostics, qsizetype from = 0);
    void report(const CodeGen::Diagnostic &diagnostic);
    // Writes the Info and Debug records held back so far.
    void flush();
    bool shows(Wex::LogLevel level) const;

    // Every diagnostic reported so far, in order.
    const CodeGen::Diagnostics &reported() const { return m_reported; }
    const CommonOptions &options() const { return m_options; }
    CodeGen::XmlReader &reader() { return *m_reader; }
    CodeGen::StructBuilder &builder() { return *m_builder; }
    CodeGen::SqlGenerator &generator() { return *m_generator; }

private:
    bool checkInput(Failure *failure) const;
    bool showsWarnings() const;

    const CommonOptions &m_options;
    std::unique_ptr<LogRelay> m_relay;
    int m_errors = 0;
    int m_warnings = 0;
    CodeGen::Diagnostics m_reported;
    // Declared in this order so that, freed, the generator and the builder go before the reader
    // they use.
    std::unique_ptr<CodeGen::XmlReader> m_reader;
    std::unique_ptr<CodeGen::StructBuilder> m_builder;
    std::unique_ptr<CodeGen::SqlGenerator> m_generator;
};

// What main does around the run: the allocator setting and the last catch.
int runMain(int argc, char *argv[], const char *name,
            const std::function<int(const QStringList &arguments)> &program);

} // namespace CodeGenTools
