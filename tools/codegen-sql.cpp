// codegen-sql: writes the PostgreSQL scripts (global schema and exercise schema) of one service
// description file.
//
// Exit codes: 0 success, 1 the description could not be read or built, has errors (with
// --strict also warnings), or a script could not be generated or written, 2 usage error. The
// library's diagnostics go to standard error one per line, compiler style
//     fleet.xml:117:7: error: Element column has no attribute datatype (table convoy)
// and the program's own failures as
//     codegen-sql: <file>: <reason>
// --verify: a statement PostgreSQL rejects is an error of the description, exit 1.
#include "ScriptVerifier.h"
#include "ServiceRun.h"

#include <CodeGen/SqlGenerator.h>
#include <CodeGen/SqlUpgrade.h>
#include <CodeGen/StructBuilder.h>
#include <CodeGen/XmlReader.h>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace {

using namespace CodeGenTools;
using CodeGen::ExerciseDependency;

// None, the default, means that files are written to the output directory.
enum class StdoutScript { None, Global, Exercise };

struct Options : CommonOptions
{
    QString outputDir = QStringLiteral(".");
    // Never negative once parseOptions has accepted the arguments.
    int exercise = 0;
    StdoutScript stdoutScript = StdoutScript::None;
    // --upgrade-from: the deployed version's description; the scripts upgrade from it.
    QString upgradeFrom;
    // Accepted only together with upgradeFrom; parseOptions refuses it alone.
    bool allowDataLoss = false;
    bool verify = false;
    QString conninfo; // empty: a throwaway cluster
};

// One run of the program. steps drives it: build the model (with an older one and the plan between
// them when upgrading), refuse on errors, verify if asked, then print one script or write two.
// m_upgrade is null unless --upgrade-from was given, and that null is what the later steps use to
// choose between full and upgrade scripts.
class Run
{
public:
    // Both this object and m_run keep references to the options, so the caller's object has to
    // outlive the run.
    explicit Run(const Options &options) : m_options(options), m_run(options) {}

    // steps goes through ServiceRun::exec, so that what the library throws ends as a line of the
    // program and an exit code.
    int exec()
    {
        return m_run.exec([this] { return steps(); });
    }

private:
    int steps();
    bool prepareOutputDir(QString *prefix, Failure *failure) const;
    bool printScript(const CodeGen::SqlGenerator &generator, ExerciseDependency ed,
                     Failure *failure) const;
    bool printLines(const QStringList &lines, Failure *failure) const;
    // Reads, builds and generates the older description and plans the upgrade from it. -1 when
    // the upgrade is planned, else the exit code.
    int planUpgrade();
    int verify();
    CodeGen::SourceLocation elementOf(const QString &statement);

    const Options &m_options;
    ServiceRun m_run;
    // The older description's run, with its options.
    Options m_fromOptions;
    // The order of these members matters: they are destroyed in reverse, so the upgrade goes
    // before the older run whose generator it was given, and that run before m_fromOptions, which
    // it refers to.
    std::unique_ptr<ServiceRun> m_fromRun;
    std::unique_ptr<CodeGen::SqlUpgrade> m_upgrade;
};

// On success the directory exists and *prefix is its cleaned path ending in one slash: "out//sql/"
// gives "out/sql/", and the root stays "/". A file name can be appended directly.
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
        // For "/a/b" the parts are "", "a" and "b", so path becomes "", "/a" and "/a/b". The empty
        // first one is skipped, as are levels that are directories already.
        for (qsizetype i = 0; i < parts.size(); ++i) {
            path += (i > 0 ? QStringLiteral("/") : QString()) + parts.at(i);
            if (path.isEmpty() || QFileInfo(path).isDir())
                continue;
            // EEXIST is let through because another process may have made the level in the
            // meantime. If something other than a directory stands there, the next level or the
            // check after the loop fails. The mode is narrowed by the umask.
            if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0 && errno != EEXIST) {
                // Saved before the strings are built, which could change errno. The message names
                // the failing level only when it is not the whole path: if a/b fails while making
                // a/b/c, the reason starts with "a/b: ".
                const int error = errno;
                *failure = {dir, QStringLiteral("can not create the output directory: %1%2")
                                     .arg(path == dir ? QString() : path + QLatin1String(": "),
                                          systemReason(error))};
                return false;
            }
        }
        // Catches a last level that mkdir found occupied, for example by a symbolic link whose
        // target is missing: it does not count as existing above, yet mkdir answers EEXIST.
        if (!QFileInfo(dir).isDir()) {
            *failure = {dir, QStringLiteral("can not create the output directory: %1")
                                 .arg(systemReason(ENOTDIR))};
            return false;
        }
    }
    *prefix = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
    return true;
}

// A script without statements prints nothing, but still passes through printLines, so that a
// broken standard output is noticed.
bool Run::printScript(const CodeGen::SqlGenerator &generator, ExerciseDependency ed,
                      Failure *failure) const
{
    // The same text writeSql puts into the file.
    if (generator.getStatements(ed).isEmpty())
        return printLines(QStringList(), failure);
    return printLines(generator.getAllSqlStmts(generator.scriptSchema(ed), ed), failure);
}

// The lines joined by line breaks, and one after them unless there are none.
bool Run::printLines(const QStringList &lines, Failure *failure) const
{
    // The lines "a" and "b" give "a\nb\n"; an empty list gives no bytes at all.
    QString content = lines.join(QLatin1Char('\n'));
    if (!content.isEmpty())
        content += QLatin1Char('\n');
    // From here on sizes are bytes, not characters; the two differ as soon as a name or text is
    // not ASCII.
    const QByteArray bytes = content.toUtf8();
    // Cleared so that an old value is not taken for the reason; EIO stands in when stdio sets
    // none.
    errno = 0;
    const size_t written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // fwrite may only have filled stdio's buffer, so a full disk or closed pipe can first show in
    // fflush.
    if (written != size_t(bytes.size()) || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int error = errno;
        *failure = {
            QStringLiteral("<stdout>"),
            QStringLiteral("can not write the script: %1").arg(systemReason(error ? error : EIO))};
        return false;
    }
    return true;
}

// The older description is built and judged completely before the new one is read, so its errors
// end the run first. Both are built for the same exercise number, which keeps the schemas
// comparable.
int Run::planUpgrade()
{
    // The older run takes over the log level, --strict and the other common options; only its
    // service file differs. The copy has to be complete before the ServiceRun is made, which keeps
    // a reference to it.
    m_fromOptions = m_options;
    m_fromOptions.serviceFile = m_options.upgradeFrom;
    m_fromRun = std::make_unique<ServiceRun>(m_fromOptions);
    if (const int failed = m_fromRun->buildModel(m_options.exercise); failed >= 0)
        return failed;
    // Needed here because steps asks only m_run, which knows nothing of the diagnostics of the
    // older description.
    if (m_fromRun->refused(QStringLiteral("upgrade script")))
        return ExitFailure;
    if (const int failed = m_run.buildModel(m_options.exercise); failed >= 0)
        return failed;
    m_upgrade = std::make_unique<CodeGen::SqlUpgrade>(m_fromRun->generator(), m_run.generator());
    // Has to come before generate, which plans the changes.
    m_upgrade->setAllowDataLoss(m_options.allowDataLoss);
    const bool planned = m_upgrade->generate();
    // Reported through m_run, also when planning failed. That way they count in the refused call
    // of steps, and failStep below knows whether an error has been printed already.
    m_run.report(m_upgrade->diagnostics());
    if (!planned)
        return m_run.failStep(QStringLiteral("the upgrade could not be planned"));
    return -1;
}

// The order keeps a bad description from leaving traces: build, refuse, verify, and only then
// print or create the directory and files. Returns the exit code of the program.
int Run::steps()
{
    const QString &file = m_options.serviceFile;
    // planUpgrade builds the model of m_run too, so exactly one of the two branches calls
    // buildModel for the new description.
    if (!m_options.upgradeFrom.isEmpty()) {
        if (const int failed = planUpgrade(); failed >= 0)
            return failed;
    } else if (const int failed = m_run.buildModel(m_options.exercise); failed >= 0) {
        return failed;
    }
    CodeGen::SqlGenerator &generator = m_run.generator();
    // Null for a plain run. The conditionals below test it to take texts, file names and
    // diagnostics from the upgrade or from the generator.
    CodeGen::SqlUpgrade *upgrade = m_upgrade.get();
    Failure failure;

    // Scripts without a table are the library's warning, located at the service element.

    // Scripts of a description with errors would be wrong; with --strict, warnings count too.
    if (m_run.refused(upgrade ? QStringLiteral("upgrade script") : QStringLiteral("script")))
        return ExitFailure;
    // Judged before anything is written or printed: a script PostgreSQL rejects is never left
    // behind as if it were sound.
    if (m_options.verify) {
        // verify returns a real exit code, not the -1 of the build steps, so going on is compared
        // with ExitSuccess.
        if (const int verified = verify(); verified != ExitSuccess)
            return verified;
    }

    if (m_options.stdoutScript != StdoutScript::None) {
        // Just one of the two scripts goes to standard output, and the output directory is neither
        // checked nor created.
        const ExerciseDependency ed =
            m_options.stdoutScript == StdoutScript::Global ? CodeGen::Global : CodeGen::Exercise;
        const bool ok = upgrade ? printLines(upgrade->getAllSqlStmts(ed), &failure)
                                : printScript(generator, ed, &failure);
        // The records held back come out only after the script has been written, and before a
        // failure line.
        m_run.flush();
        if (!ok)
            return m_run.fail(failure);
        return ExitSuccess;
    }

    // Asked before the output directory is made: writeSql would refuse only after.
    if (!generator.canNameScriptFiles()) {
        return m_run.fail(
            {file, QStringLiteral("the service abbreviation '%1' can not name a script "
                                  "file in the output directory")
                       .arg(generator.getServiceAbbr())});
    }
    // Created only now, so that a description that can not be read leaves nothing behind.
    QString prefix;
    if (!prepareOutputDir(&prefix, &failure))
        return m_run.fail(failure);
    // Global comes before exercise. If the second file fails, the first one is already written and
    // stays.
    for (const ExerciseDependency ed : {CodeGen::Global, CodeGen::Exercise}) {
        const QString fileName =
            prefix + (upgrade ? upgrade->scriptFileName(ed) : generator.scriptFileName(ed));
        // Asks the object that does the writing, since writeSql adds its diagnostics there.
        const auto diagnosticsNow = [upgrade, &generator] {
            return upgrade ? upgrade->diagnostics() : generator.diagnostics();
        };
        // The earlier diagnostics are out already. If 4 exist now and writing adds 1, only index 4
        // is looked at below.
        const qsizetype before = diagnosticsNow().size();
        if (!(upgrade ? upgrade->writeSql(prefix, ed) : generator.writeSql(prefix, ed))) {
            // The library's reason, about the file rather than the description.
            QString reason = QStringLiteral("the script could not be written");
            const CodeGen::Diagnostics diagnostics = diagnosticsNow();
            // When there are several new errors, the last one gives the reason. They are not
            // passed to report, so the failure stays one line that names the script file.
            for (qsizetype i = before; i < diagnostics.size(); ++i) {
                if (diagnostics.at(i).isError())
                    reason = diagnostics.at(i).text;
            }
            return m_run.fail({fileName, reason});
        }
        // A successful write can still have added diagnostics; only those are printed.
        m_run.report(diagnosticsNow(), before);
        if (m_run.shows(Wex::Info))
            printLine(stderr, QStringLiteral("%1: wrote %2").arg(programName(), fileName));
    }
    return ExitSuccess;
}

// The statement on one line, cut where it grows long: enough to find it in the script.
QString statementExcerpt(const QString &statement)
{
    // Counted after simplified has turned line breaks and runs of blanks into single spaces, which
    // also keeps the diagnostic on one line. A statement of 200 characters is shown as its first
    // 160 and " ...".
    constexpr int MaxChars = 160;
    const QString line = statement.simplified();
    return line.size() <= MaxChars ? line : line.left(MaxChars) + QStringLiteral(" ...");
}

// Returns ExitSuccess when PostgreSQL took the scripts or there was nothing to apply, else
// ExitFailure with the reason printed. A check that could not be carried out is the program's own
// failure; a rejected statement becomes a diagnostic of the description.
int Run::verify()
{
    const auto scriptsOf = [](const CodeGen::SqlGenerator &generator) {
        QList<Script> scripts;
        for (const ExerciseDependency ed : {CodeGen::Global, CodeGen::Exercise}) {
            // Leaves out a script without statements, as printScript does, so the list holds zero
            // to two scripts, global first.
            if (generator.getStatements(ed).isEmpty())
                continue;
            scripts.append(
                {generator.scriptFileName(ed),
                 generator.getAllSqlStmts(generator.scriptSchema(ed), ed).join(QLatin1Char('\n')) +
                     QLatin1Char('\n')});
        }
        return scripts;
    };
    QList<Script> scripts;
    // Stays empty without an upgrade; then verifyScripts has nothing to apply beforehand.
    QList<Script> before;
    if (m_upgrade) {
        // The upgrade goes once onto what the older scripts create.
        before = scriptsOf(m_fromRun->generator());
        for (const ExerciseDependency ed : {CodeGen::Global, CodeGen::Exercise}) {
            const QStringList lines = m_upgrade->getAllSqlStmts(ed);
            if (!lines.isEmpty())
                scripts.append({m_upgrade->scriptFileName(ed),
                                lines.join(QLatin1Char('\n')) + QLatin1Char('\n')});
        }
    } else {
        scripts = scriptsOf(m_run.generator());
    }
    // Returns before PostgreSQL is involved, so an empty result needs no server.
    if (scripts.isEmpty())
        return ExitSuccess;
    bool rejected = false;
    Rejection rejection;
    Failure failure;
    // The last argument is how often the scripts are applied. Full scripts go twice, which shows
    // that they also run over their own result; an upgrade goes once, since after it the schema is
    // no longer the older one it was planned from.
    if (!verifyScripts(scripts, m_options.conninfo, &rejected, &rejection, &failure, before,
                       m_upgrade ? 1 : 2))
        return m_run.fail(failure);
    if (!rejected) {
        if (m_run.shows(Wex::Info))
            printLine(stderr, m_upgrade
                                  ? QStringLiteral("%1: PostgreSQL applied the older scripts and "
                                                   "the upgrade")
                                        .arg(programName())
                                  : QStringLiteral("%1: PostgreSQL applied the scripts twice")
                                        .arg(programName()));
        return ExitSuccess;
    }
    CodeGen::Diagnostic diagnostic;
    diagnostic.level = CodeGen::Diagnostic::Error;
    // Without a match the location is invalid and gets just the service file, so the line still
    // starts with a file name but has no element to point at.
    diagnostic.location = elementOf(rejection.statement);
    if (!diagnostic.location.isValid())
        diagnostic.location.file = m_options.serviceFile;
    // One arg call with all four texts replaces the markers in a single pass. Chained calls would
    // also replace a "%1" that happens to stand in the message or statement, for example in a LIKE
    // pattern.
    diagnostic.text = QStringLiteral("PostgreSQL rejected line %1 of script %2: %3 (statement: %4)")
                          .arg(QString::number(rejection.line), rejection.script, rejection.message,
                               statementExcerpt(rejection.statement));
    // Goes out like a diagnostic of the library, with location and level, rather than as a line of
    // the program.
    m_run.report(diagnostic);
    return ExitFailure;
}

// Collects the names the scripts can contain with their locations, then walks through the words of
// the statement and returns the location of the first one known. In "CREATE TABLE fleet.Convoy"
// the word "fleet.convoy" is looked up, then "convoy", which finds the table's element.
CodeGen::SourceLocation Run::elementOf(const QString &statement)
{
    // The element each name of the scripts comes from, by the name PostgreSQL stores.
    QHash<QString, CodeGen::SourceLocation> elements;
    // The first location stored for a name wins, so the order of the calls below is their
    // priority. An invalid location is not stored, which leaves the name free for a later valid
    // one.
    const auto add = [&elements](const QString &name, const CodeGen::SourceLocation &location) {
        const QString folded = name.toLower();
        if (!elements.contains(folded) && location.isValid())
            elements.insert(folded, location);
    };
    // Tables of enumerations take part only for INSERT statements, where they are added first and
    // so win over a table of the same name. In other statements their names are passed over and
    // the search goes on.
    const bool insert = statement.startsWith(QLatin1String("INSERT INTO"));
    if (insert) {
        const QList<CodeGen::EnumInformation> enumerations = m_run.reader().getEnumerations();
        for (const CodeGen::EnumInformation &ei : enumerations)
            add(ei.tableName, ei.location);
    }
    CodeGen::StructBuilder &builder = m_run.builder();
    // Names and locations only: the records without their columns and members.
    for (qsizetype i = 0; i < builder.dbTableCount(); ++i) {
        const CodeGen::CompleteTableInformation cti = builder.dbTableHeaderAt(i);
        const CodeGen::CompleteStructInformation csi = builder.structHeaderByTableName(cti.name);
        for (const CodeGen::DbNotifcationInformation &notification : csi.dbNotifications) {
            // Stored with the abbreviation in front, so this name is found only by the full word
            // of a statement, not by its last part.
            add(m_run.generator().getServiceAbbr() + QLatin1Char('.') + notification.methodName,
                notification.location);
            // One name per prefix: a method m gives trg_bi_m, trg_ai_m and so on, all leading to
            // the same notification element.
            for (const char *event : {"bi", "ai", "bu", "au", "bd", "ad"}) {
                add(QStringLiteral("trg_%1_%2").arg(QLatin1String(event), notification.methodName),
                    notification.location);
            }
        }
        add(cti.name, cti.location);
        // The view has no location of its own here, so it leads to the element of its table.
        add(csi.viewName, cti.location);
    }
    const auto views = builder.getDbViews();
    for (const CodeGen::ViewInformation &vi : views)
        add(vi.name, vi.location);
    // Added last: where a recording table shares a name with something above, the earlier location
    // stays.
    const auto recorded = builder.getRecordingTopicTables();
    for (const CodeGen::CompleteTableInformation &cti : recorded)
        add(cti.name, cti.location);

    // The first name of the statement that one of them gave.
    static const QRegularExpression name(QStringLiteral("[A-Za-z_\\x{80}-\\x{10FFFF}][\\w$.]*"));
    // The pattern allows dots inside a word, so a qualified name arrives as one match, and a word
    // can not begin with a digit. Keywords are matched too, but pass unless an element has that
    // name.
    for (auto it = name.globalMatch(statement); it.hasNext();) {
        // Lower case to agree with the keys that add stores.
        const QString word = it.next().captured(0).toLower();
        // The part after the last dot: "fleet.convoy" gives "convoy", and a word without a dot
        // stays whole. The full word is tried first because some keys contain the dot.
        const QString bare = word.section(QLatin1Char('.'), -1);
        if (elements.contains(word))
            return elements.value(word);
        if (elements.contains(bare))
            return elements.value(bare);
    }
    return CodeGen::SourceLocation();
}

// Returns -1 when parsing succeeded and the program goes on, else the exit code.
int parseOptions(const QStringList &arguments, Options *options)
{
    QCommandLineParser parser;
    const QCommandLineOption exerciseOption({QStringLiteral("e"), QStringLiteral("exercise")},
                                            QStringLiteral("Exercise number N (default 0)."),
                                            QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption outputOption(
        {QStringLiteral("o"), QStringLiteral("output-dir")},
        QStringLiteral("Directory for the scripts, created when missing (default: the current "
                       "directory)."),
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
    // The options have to be known to the parser before common.parse runs, or they would be
    // refused as unknown.
    parser.addOptions(
        {exerciseOption, outputOption, stdoutOption, upgradeOption, allowDataLossOption});
    CommonParser common(
        parser,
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
                       "--verify[=CONNINFO]: before writing, PostgreSQL applies the scripts\n"
                       "(global, then exercise, twice) in one transaction that is rolled back,\n"
                       "on the database CONNINFO names (as psql takes it) or, without one, on a\n"
                       "throwaway cluster of the server binaries in PG_BINDIR (default\n"
                       "/usr/lib/postgresql/15/bin). A statement PostgreSQL rejects is an error\n"
                       "at the element it comes from. With --upgrade-from: the older scripts,\n"
                       "then the upgrade, once. A rejected script is not written.\n"
                       "\n"
                       "Exit status: 0 success; 1 the description could not be read or built,\n"
                       "has errors (with --strict: warnings), or a script could not be generated\n"
                       "or written; 2 usage error."));
    // --verify takes its value only after '=': a bare value would be taken for the service file.
    QStringList rest;
    // --verify is taken out here and never registered with the parser, which sees only what is
    // left in rest.
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--verify")) {
            options->verify = true;
        } else if (argument.startsWith(QLatin1String("--verify="))) {
            options->verify = true;
            // Cuts off the 9 characters of "--verify=", so "--verify=dbname=test" leaves
            // "dbname=test", further equals signs included.
            options->conninfo = argument.mid(int(qstrlen("--verify=")));
            // An empty conninfo means the throwaway cluster, so an empty value is refused instead
            // of silently choosing that.
            if (options->conninfo.isEmpty())
                return usageError(QStringLiteral("--verify= needs a connection string"));
        } else {
            rest.append(argument);
        }
    }
    if (const int parsed = common.parse(rest, options); parsed >= 0)
        return parsed;

    // Non-negative only: the exercise schema "ex_-1" is not a name PostgreSQL accepts unquoted.
    const QString exercise = parser.value(exerciseOption);
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    // Checked before toInt, which would also take a sign or surrounding blanks.
    bool ok = digits.match(exercise).hasMatch();
    // toInt clears ok when the digits do not fit an int: 2147483647 passes, 2147483648 ends in the
    // usage error below. Leading zeros are dropped, so "007" is exercise 7.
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
        // Uses isSet, since the default directory "." is present in any case and only an explicit
        // option is a contradiction.
        if (parser.isSet(outputOption))
            return usageError(QStringLiteral("--stdout and --output-dir exclude each other"));
    }
    // An option given with an empty value is refused, while a missing one keeps the default ".".
    if (parser.isSet(outputOption)) {
        options->outputDir = parser.value(outputOption);
        if (options->outputDir.isEmpty())
            return usageError(QStringLiteral("the output directory is empty"));
    }
    if (parser.isSet(upgradeOption)) {
        // Elsewhere an empty upgradeFrom means that no upgrade was asked for. Without the refusal,
        // an empty argument would write the full scripts instead of an upgrade.
        options->upgradeFrom = parser.value(upgradeOption);
        if (options->upgradeFrom.isEmpty())
            return usageError(QStringLiteral("the --upgrade-from file is empty"));
    }
    options->allowDataLoss = parser.isSet(allowDataLossOption);
    // Can be judged only after upgradeFrom has been filled in above.
    if (options->allowDataLoss && options->upgradeFrom.isEmpty())
        return usageError(QStringLiteral("--allow-data-loss needs --upgrade-from"));
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    return runMain(argc, argv, "codegen-sql", [](const QStringList &arguments) {
        // Declared before run and therefore destroyed after it, which the references held by Run
        // and its ServiceRun depend on.
        Options options;
        const int parsed = parseOptions(arguments, &options);
        if (parsed >= 0)
            return parsed;
        Run run(options);
        return run.exec();
    });
}
