// codegen-model: writes the generation model of one service description file as one JSON
// document, for generator programs in any language; or its JSON Schema; or a Graphviz graph of
// the service's tables.
//
// It refuses what codegen-sql refuses, with the same diagnostics and exit codes (ServiceRun.h):
// a model is written only for a description whose scripts could be written.
#include "ModelDot.h"
#include "ServiceRun.h"

#include <CodeGen/SqlGenerator.h>
#include <CodeGen/StructBuilder.h>
#include <CodeGen/XmlReader.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>

namespace {

using namespace CodeGenTools;

// The included file supplies the string literal that initialises this array, so the schema is
// compiled into the program and --schema reads no file at run time.
const char modelSchema[] =
#include "ModelSchema.inc"
    ;

enum class Format { Json, Dot };

struct Options : CommonOptions
{
    QString outputFile; // empty: standard output
    Format format = Format::Json;
    // When set, main prints the schema and returns before a ServiceRun exists, so no service file
    // is read.
    bool schema = false;
};

// Where the output goes: the file, replaced only once it is complete, or standard output.
class Output
{
public:
    // Touches nothing on disk yet. With an empty name m_file is constructed too but stays
    // unopened, and m_stdout is used instead.
    explicit Output(const QString &fileName) : m_fileName(fileName), m_file(fileName) {}

    // Has to succeed before device() is written to. On failure *failure holds the subject and
    // reason for the caller to print.
    bool open(Failure *failure)
    {
        if (m_fileName.isEmpty()) {
            // Opened on the C stream, so the bytes pass through stdio's buffer as well; finish
            // therefore flushes both.
            if (!m_stdout.open(stdout, QIODevice::WriteOnly))
                return fail(failure, m_stdout.errorString());
            return true;
        }
        // Asked before QSaveFile is opened, so that a directory gets this fixed reason rather than
        // Qt's own text.
        if (QFileInfo(m_fileName).isDir())
            return fail(failure, QStringLiteral("is a directory"));
        // QSaveFile collects the bytes beside the target; what the target held before stays
        // readable until commit in finish.
        if (!m_file.open(QIODevice::WriteOnly))
            return fail(failure, m_file.errorString());
        return true;
    }
    QIODevice *device()
    {
        // The cast gives both branches one type: QFile and QSaveFile are siblings, and neither
        // pointer converts to the other.
        return m_fileName.isEmpty() ? static_cast<QIODevice *>(&m_stdout) : &m_file;
    }
    // After the writes: whether they all went through, and the file is in place.
    bool finish(bool written, Failure *failure)
    {
        if (m_fileName.isEmpty()) {
            // Cleared so that a value left by an earlier call is not reported as the reason of
            // this failure; if it is still 0 afterwards, EIO stands in.
            errno = 0;
            // The order matters: QFile hands its bytes to stdio first, then stdio hands them to
            // the system. ferror also catches a write that failed earlier, when the last flush has
            // nothing left to do.
            const bool flushed =
                m_stdout.flush() && std::fflush(stdout) == 0 && !std::ferror(stdout);
            if (written && flushed)
                return true;
            // Copied at once, because the calls below may change errno.
            const int error = errno;
            return fail(failure, m_stdout.error() != QFileDevice::NoError
                                     ? m_stdout.errorString()
                                     : systemReason(error ? error : EIO));
        }
        // After an incomplete write commit is not even tried, so a truncated document does not
        // replace the old file.
        if (written && m_file.commit())
            return true;
        // Taken before cancelWriting, so that the cancelling can not change the reason.
        const QString reason = m_file.errorString();
        m_file.cancelWriting();
        return fail(failure, reason.isEmpty() ? systemReason(EIO) : reason);
    }

private:
    // Returns false so that a caller can fill in the failure and leave in one statement.
    bool fail(Failure *failure, const QString &reason)
    {
        *failure = {m_fileName.isEmpty() ? QStringLiteral("<stdout>") : m_fileName,
                    QStringLiteral("can not write the output: %1").arg(reason)};
        return false;
    }

    QString m_fileName;
    QSaveFile m_file;
    QFile m_stdout;
};

// For output that is complete in memory, the schema and the graph. A short write counts as failed,
// but finish still runs, since it finds the reason and discards the partial file.
bool writeBytes(const QString &fileName, const QByteArray &bytes, Failure *failure)
{
    Output output(fileName);
    if (!output.open(failure))
        return false;
    const bool written = output.device()->write(bytes) == bytes.size();
    return output.finish(written, failure);
}

int run(const Options &options)
{
    ServiceRun run(options);
    // The return type is spelled out because the body returns both int and ExitCode, from which
    // none could be deduced.
    return run.exec([&]() -> int {
        // Exercise 0 is also the default of codegen-sql. A result of -1 means go on; 0 or more is
        // the exit code.
        if (const int failed = run.buildModel(0); failed >= 0)
            return failed;
        // The derivations the model document holds may report too.
        CodeGen::Diagnostics diagnostics = run.reported();
        // prepareModelJson appends to a copy of what was already printed. With 3 diagnostics
        // before and 2 new ones, report starts at index 3 and prints just the new ones.
        const qsizetype before = diagnostics.size();
        const bool prepared = CodeGen::prepareModelJson(run.builder(), &diagnostics);
        run.report(diagnostics, before);
        if (run.refused(QStringLiteral("model")))
            return ExitFailure;
        // Reached when the derivation failed without refused having stopped the run; failStep adds
        // the fallback text only if no error was reported.
        if (!prepared)
            return run.failStep(QStringLiteral("the model could not be derived"));

        Failure failure;
        if (options.format == Format::Dot) {
            const QByteArray dot =
                modelDot(run.reader(), run.builder(), run.builder().getRecordingTopicTables());
            return writeBytes(options.outputFile, dot, &failure) ? int(ExitSuccess)
                                                                 : run.fail(failure);
        }
        // Opened only after the checks above, so a refused description leaves an existing output
        // file as it was.
        Output output(options.outputFile);
        if (!output.open(&failure))
            return run.fail(failure);
        const bool written =
            CodeGen::writeModelJson(run.reader(), run.builder(), diagnostics, output.device());
        return output.finish(written, &failure) ? int(ExitSuccess) : run.fail(failure);
    });
}

int parseOptions(const QStringList &arguments, Options *options)
{
    QCommandLineParser parser;
    const QCommandLineOption outputOption(
        {QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("Write to FILE (replaced only once complete) instead of standard output."),
        QStringLiteral("FILE"));
    const QCommandLineOption formatOption(
        QStringLiteral("format"),
        QStringLiteral("json (default): the model document; dot: a Graphviz graph of the "
                       "service's tables, keys and views."),
        QStringLiteral("json|dot"), QStringLiteral("json"));
    const QCommandLineOption schemaOption(
        QStringLiteral("schema"),
        QStringLiteral("Print the JSON Schema of the model document and exit."));
    parser.addOptions({outputOption, formatOption, schemaOption});
    CommonParser common(
        parser,
        QStringLiteral("Writes the generation model of a service description file as one JSON\n"
                       "document: the reader's records, the structures with their members, the\n"
                       "enumerations, the topic types, the recording tables and the JSON\n"
                       "structures, under the field names of the C++ API (CodeGen/*.h). Its\n"
                       "format is described by --schema.\n"
                       "\n"
                       "Problems of the description are printed one per line, as compilers do,\n"
                       "and as codegen-sql prints them; no model is written when there is an\n"
                       "error (with --strict, also a warning).\n"
                       "\n"
                       "Exit status: 0 success; 1 the description could not be read or built,\n"
                       "has errors (with --strict: warnings), or the output could not be\n"
                       "written; 2 usage error."));
    common.allowWithoutFile(schemaOption);
    if (const int parsed = common.parse(arguments, options); parsed >= 0)
        return parsed;
    options->schema = parser.isSet(schemaOption);
    // Asks isSet, because value() would return the default "json" even when --format was not
    // given.
    if (options->schema && parser.isSet(formatOption))
        return usageError(QStringLiteral("--schema and --format exclude each other"));
    const QString format = parser.value(formatOption);
    if (format == QLatin1String("dot"))
        options->format = Format::Dot;
    else if (format != QLatin1String("json"))
        return usageError(
            QStringLiteral("invalid --format value '%1': expected json or dot").arg(format));
    if (parser.isSet(outputOption)) {
        // An empty outputFile means standard output to the rest of the program, so an explicitly
        // empty name is refused instead of being taken for that.
        options->outputFile = parser.value(outputOption);
        if (options->outputFile.isEmpty())
            return usageError(QStringLiteral("the output file is empty"));
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    return runMain(argc, argv, "codegen-model", [](const QStringList &arguments) {
        // Lives until run returns, as it must: ServiceRun keeps a reference to it, not a copy.
        Options options;
        const int parsed = parseOptions(arguments, &options);
        if (parsed >= 0)
            return parsed;
        if (options.schema) {
            Failure failure;
            if (writeBytes(options.outputFile, QByteArray(modelSchema), &failure))
                return int(ExitSuccess);
            printProblem(failure.subject, failure.reason);
            return int(ExitFailure);
        }
        return run(options);
    });
}
