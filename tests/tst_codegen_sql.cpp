// Runs the codegen-sql program as a user would: exit codes, the files it writes, what it prints.
// Fixtures are under tests/data/cli; the example services under examples/ must stay free of
// warnings.
#include <QtTest>

#include <unistd.h>

namespace {

// Adjacent string literals are joined when compiling, so the build must define
// CODEGEN_TEST_DATA_DIR as a quoted string, not a bare path; the same holds for
// CODEGEN_SOURCE_DIR, CODEGEN_SQL_EXE and CODEGEN_VERSION.
const QString dataDir = QStringLiteral(CODEGEN_TEST_DATA_DIR "/cli");
const QString examplesDir = QStringLiteral(CODEGEN_SOURCE_DIR "/examples");

// Only joins the path and does not check that the file exists; failures_data() relies on that for
// its missing-file row.
QString fixture(const QString &name)
{
    return dataDir + QLatin1Char('/') + name;
}

// What one run of the program left behind. The defaults stand for a run that gave no result:
// exitCode -1 matches no expected code, so a test that compares only the exit code still fails
// after a timeout.
struct Result
{
    bool finished = false; // ran to its end without crashing or hanging
    int exitCode = -1;
    QString out;
    QString err;

    // Empty parts are dropped, so the newline that ends the last message does not count as a line:
    // "a\nb\n" gives two entries.
    QStringList errLines() const { return err.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

// Runs the program to its end and hands everything back by value. It makes no assertions itself,
// because QVERIFY and QCOMPARE leave the function with a plain return and so fit only void
// functions; callers check the Result. The child inherits this process's environment, which
// verify() uses to pass TMPDIR.
Result runTool(const QStringList &arguments, const QString &workDir = QString(),
               const QString &stdoutFile = QString())
{
    QProcess process;
    // With no workDir the child runs in the test's own current directory, so a test that omits the
    // output directory has to pass one.
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    // The redirection must be set before start(). Output sent to a file is not captured, so
    // Result::out stays empty in that case.
    if (!stdoutFile.isEmpty())
        process.setStandardOutputFile(stdoutFile);
    process.start(QStringLiteral(CODEGEN_SQL_EXE), arguments);
    Result result;
    // False after 60 seconds, and also when the program could not be started.
    if (!process.waitForFinished(60000)) {
        process.kill();
        // Waits for the killed child to be gone before the QProcess is destroyed.
        process.waitForFinished();
        return result;
    }
    // waitForFinished() also returns true after a crash, so the exit status has to tell a crash
    // from a normal end. The exit code means something only after a normal end.
    result.finished = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Reads without text translation, so line endings reach the comparisons as they are on disk.
QString readText(const QString &path)
{
    QFile file(path);
    // The failure comes back as text rather than as an empty string: a comparison or search then
    // fails and its message shows which path could not be read.
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<cannot read %1>").arg(path);
    return QString::fromUtf8(file.readAll());
}

// Names only, sorted by name, with folders and hidden files included, so a comparison with an
// exact list also catches stray leftovers. A directory that does not exist gives an empty list,
// the same as an empty one.
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// Replaces @TMP@ in every argument.
QStringList withTemp(QStringList arguments, const QString &tmp)
{
    // The list was taken by value, so the caller's test data keeps its placeholders.
    for (QString &argument : arguments)
        argument.replace(QLatin1String("@TMP@"), tmp);
    return arguments;
}

} // namespace

// Qt Test calls the private slots in the order declared here. A slot ending in _data is not a test
// of its own: it fills the table for the slot of the same name, which then runs once per row.
// Tests share no state; each works in its own QTemporaryDir, which is removed when the function
// returns, also when a failed check returns early.
class TestCodegenSql : public QObject
{
    Q_OBJECT
private slots:
    void writesBothScripts();
    void printsScriptInsteadOfWriting_data();
    void printsScriptInsteadOfWriting();
    void writesIntoCurrentDirectoryByDefault();
    void writesUpgradeScripts();
    void exampleServicesRunClean();
    void warnsWhenBothScriptsAreEmpty();
    void recordingTableRecordsInTablePassOrder();
    void verbosity();
    void diagnosticsAndStrictness();
    void referencedFileIsNamed();
    void failures_data();
    void failures();
    void usageErrors_data();
    void usageErrors();
    void helpAndVersion();
    void verify_data();
    void verify();
};

void TestCodegenSql::writesBothScripts()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // Neither "new" nor "new/sub" exists, so the program has to create the whole path.
    const QString out = tmp.filePath(QStringLiteral("new/sub"));

    const Result r = runTool({QStringLiteral("-e"), QStringLiteral("3"), QStringLiteral("-o"), out,
                              fixture(QStringLiteral("service.xml"))});
    QVERIFY(r.finished);
    // Checked before the exit code, so that a failing run shows its message and not just a number.
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);

    // An exact listing: the number 3 given with -e becomes part of the second name, and any
    // further file fails the test.
    QCOMPARE(entries(out),
             (QStringList{QStringLiteral("abc.sql"), QStringLiteral("abc_ex_3.sql")}));
    const QString global = readText(out + QStringLiteral("/abc.sql"));
    const QString exercise = readText(out + QStringLiteral("/abc_ex_3.sql"));
    QVERIFY2(global.contains(QLatin1String("SET SEARCH_PATH TO abc, PUBLIC;")), qPrintable(global));
    QVERIFY2(global.contains(QLatin1String("CREATE TABLE IF NOT EXISTS abc.unit (")),
             qPrintable(global));
    // The track table belongs to the exercise schema, so its name must not turn up anywhere in the
    // global script.
    QVERIFY2(!global.contains(QLatin1String("track")), qPrintable(global));
    QVERIFY2(exercise.contains(QLatin1String("SET SEARCH_PATH TO ex_3, PUBLIC;")),
             qPrintable(exercise));
    QVERIFY2(exercise.contains(QLatin1String("CREATE TABLE IF NOT EXISTS ex_3.track (")),
             qPrintable(exercise));
    QVERIFY2(!exercise.contains(QLatin1String("TABLE IF NOT EXISTS unit")), qPrintable(exercise));
    QVERIFY(global.endsWith(QLatin1Char('\n')));
}

void TestCodegenSql::printsScriptInsteadOfWriting_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("global") << QStringLiteral("global") << QStringLiteral("abc.sql");
    QTest::newRow("exercise") << QStringLiteral("exercise") << QStringLiteral("abc_ex_7.sql");
}

// The printed script is byte for byte the file the same run writes.
void TestCodegenSql::printsScriptInsteadOfWriting()
{
    QFETCH(QString, which);
    QFETCH(QString, fileName);
    QTemporaryDir tmp;
    QTemporaryDir work;
    QVERIFY(tmp.isValid() && work.isValid());
    const QString service = fixture(QStringLiteral("service.xml"));

    // The long option names are used here and the short -e below, so the two spellings are
    // compared with each other as well.
    const Result written = runTool({QStringLiteral("--exercise"), QStringLiteral("7"),
                                    QStringLiteral("--output-dir"), tmp.path(), service});
    QCOMPARE(written.exitCode, 0);
    // Runs in an empty directory because that is where scripts go when no output directory is
    // given; the listing at the end shows that --stdout put nothing there.
    const Result printed = runTool(
        {QStringLiteral("-e"), QStringLiteral("7"), QStringLiteral("--stdout"), which, service},
        work.path());
    QVERIFY(printed.finished);
    QCOMPARE(printed.err, QString());
    QCOMPARE(printed.exitCode, 0);
    // Without this, an empty output would match an empty script file.
    QVERIFY(!printed.out.isEmpty());
    QCOMPARE(printed.out, readText(tmp.filePath(fileName)));
    QCOMPARE(entries(work.path()), QStringList());
}

// A removal is refused at the old description's column and nothing is written; allowed, both
// upgrade scripts are written, and --stdout prints the same text.
void TestCodegenSql::writesUpgradeScripts()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString out = tmp.filePath(QStringLiteral("out"));
    const QString from = fixture(QStringLiteral("service.xml"));
    // Shared by all three runs. The output options go in front and --allow-data-loss behind, so
    // the runs differ in nothing else.
    const QStringList upgrade{QStringLiteral("-e"), QStringLiteral("3"),
                              QStringLiteral("--upgrade-from"), from,
                              fixture(QStringLiteral("service-v2.xml"))};

    const Result refused = runTool(QStringList{QStringLiteral("-o"), out} + upgrade);
    QVERIFY(refused.finished);
    QCOMPARE(refused.exitCode, 1);
    // The path expected here is the one given to --upgrade-from, since the removed column has a
    // position only in that file.
    QVERIFY2(refused.err.startsWith(from + QStringLiteral(":19:7: error: Column 'unit_id' of table "
                                                          "'track' is not in the new description")),
             qPrintable(refused.err));
    // Not even the directory may be created when the upgrade is refused.
    QVERIFY(!QFileInfo::exists(out));

    const QStringList allowed = upgrade + QStringList{QStringLiteral("--allow-data-loss")};
    const Result written = runTool(QStringList{QStringLiteral("-o"), out} + allowed);
    QCOMPARE(written.err, QString());
    QCOMPARE(written.exitCode, 0);
    // Only the upgrade scripts are expected; the plain abc.sql and abc_ex_3.sql are not written
    // beside them.
    QCOMPARE(entries(out), (QStringList{QStringLiteral("abc_ex_3_upgrade.sql"),
                                        QStringLiteral("abc_upgrade.sql")}));
    const QString global = readText(out + QStringLiteral("/abc_upgrade.sql"));
    // The newlines on both sides make sure that the statement fills a line of its own and is not
    // part of a longer one or of a comment.
    QVERIFY2(
        global.contains(QLatin1String("\nALTER TABLE abc.unit RENAME COLUMN name TO label;\n")),
        qPrintable(global));
    const QString exercise = readText(out + QStringLiteral("/abc_ex_3_upgrade.sql"));
    QVERIFY2(exercise.contains(QLatin1String("\nALTER TABLE ex_3.track DROP COLUMN unit_id;\n")),
             qPrintable(exercise));

    // The text printed for "exercise" is compared with the file read above, so the written run has
    // to come first.
    const Result printed =
        runTool(QStringList{QStringLiteral("--stdout"), QStringLiteral("exercise")} + allowed);
    QCOMPARE(printed.exitCode, 0);
    QCOMPARE(printed.out, exercise);
}

void TestCodegenSql::writesIntoCurrentDirectoryByDefault()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    // Neither -o nor -e is given: the files land in the working directory and the exercise number
    // falls back to 0, hence abc_ex_0.sql.
    const Result r = runTool({fixture(QStringLiteral("service.xml"))}, work.path());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(entries(work.path()),
             (QStringList{QStringLiteral("abc.sql"), QStringLiteral("abc_ex_0.sql")}));
}

void TestCodegenSql::exampleServicesRunClean()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // Both services write into the same directory, which works because their file names differ.
    // The checks after the loop need the files of both runs.
    for (const char *service : {"depot", "fleet"}) {
        const Result r =
            runTool({QStringLiteral("-c"), examplesDir, QStringLiteral("-e"), QStringLiteral("1"),
                     QStringLiteral("-o"), tmp.path(),
                     examplesDir + QStringLiteral("/xml/%1.xml").arg(QLatin1String(service))});
        QVERIFY(r.finished);
        QCOMPARE(r.err, QString());
        QCOMPARE(r.exitCode, 0);
    }
    const QString fleet = readText(tmp.filePath(QStringLiteral("fleet.sql")));
    // The dependency has to be the very first line of the script, so startsWith is used and not
    // contains.
    QVERIFY2(fleet.startsWith(QLatin1String("-- DEPENDS: depot\n")), qPrintable(fleet));
    // QFileInfo reports size 0 for a missing file, so a size above 0 shows both that the script
    // exists and that it has content.
    QVERIFY(QFileInfo(tmp.filePath(QStringLiteral("fleet_ex_1.sql"))).size() > 0);
    QVERIFY(QFileInfo(tmp.filePath(QStringLiteral("depot.sql"))).size() > 0);
}

void TestCodegenSql::warnsWhenBothScriptsAreEmpty()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString service = fixture(QStringLiteral("undefined-dependency.xml"));

    const Result r = runTool({QStringLiteral("-o"), tmp.path(), service});
    QVERIFY(r.finished);
    // A service that creates no table is only worth a warning: the run still succeeds.
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.errLines().size(), 1);
    QVERIFY2(r.err.startsWith(
                 QStringLiteral("%1:3:26: warning: The scripts of service 'abc' create no table")
                     .arg(service)),
             qPrintable(r.err));
    QCOMPARE(QFileInfo(tmp.filePath(QStringLiteral("abc.sql"))).size(), 0);
    QVERIFY(QFileInfo::exists(tmp.filePath(QStringLiteral("abc_ex_0.sql"))));

    // Writes into the directory that the first run already used, so existing scripts must not make
    // the program fail.
    const Result quiet = runTool({QStringLiteral("-q"), QStringLiteral("-o"), tmp.path(), service});
    QCOMPARE(quiet.exitCode, 0);
    QCOMPARE(quiet.err, QString());
}

// The model derives its recording tables when it is built, the scripts take them after the
// service's own tables: their records stand there, each once.
void TestCodegenSql::recordingTableRecordsInTablePassOrder()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString service = fixture(QStringLiteral("recorded-unpublished.xml"));
    const Result r = runTool({QStringLiteral("-o"), tmp.path(), service});
    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, 0);
    // Compares the whole list, so both the order and the absence of repeats count. The lines are
    // not sorted by position: 3:5 and 6:5 come before 1:26, because the last warning is about the
    // finished scripts as a whole.
    QCOMPARE(
        r.errLines(),
        (QStringList{
            service + QStringLiteral(":3:5: warning: Table lonely has no DatabaseServiceStruct "
                                     "- not generating anything for this!"),
            service + QStringLiteral(":6:5: warning: Trying to record topic 'Quiet' which is "
                                     "not directly published - ignoring!"),
            service + QStringLiteral(":1:26: warning: The scripts of service 'ord' create no "
                                     "table: expected a table used by a service struct or an "
                                     "enumeration, or a recorded topic, in a schema of the "
                                     "service (exerciseDependency)"),
        }));
}

void TestCodegenSql::verbosity()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString service = fixture(QStringLiteral("service.xml"));

    const Result verbose =
        runTool({QStringLiteral("-v"), QStringLiteral("-o"), tmp.path(), service});
    QCOMPARE(verbose.exitCode, 0);
    QVERIFY2(verbose.err.contains(QLatin1String("INFO [CodeGen.XmlReader]")),
             qPrintable(verbose.err));
    // -v stops at the Info level; Debug records need --debug, which the next run shows.
    QVERIFY2(!verbose.err.contains(QLatin1String("DEBUG [")), qPrintable(verbose.err));
    QVERIFY2(
        verbose.err.contains(QStringLiteral("codegen-sql: wrote %1/abc_ex_0.sql").arg(tmp.path())),
        qPrintable(verbose.err));

    const Result debug =
        runTool({QStringLiteral("--debug"), QStringLiteral("-o"), tmp.path(), service});
    QCOMPARE(debug.exitCode, 0);
    QVERIFY2(debug.err.contains(QLatin1String("DEBUG [CodeGen.SqlGenerator]")),
             qPrintable(debug.err));

    // A failing run under -q still says why, once.
    const QString broken = fixture(QStringLiteral("column-without-datatype.xml"));
    // The fixture lacks a required attribute, so the run fails under -q, where exactly one line
    // may remain.
    const Result quiet = runTool({QStringLiteral("-q"), QStringLiteral("-o"), tmp.path(), broken});
    QCOMPARE(quiet.exitCode, 1);
    QCOMPARE(quiet.errLines().size(), 1);
    // With -v the Info records come too, but the reason still only in the program's own line.
    const Result chatty = runTool({QStringLiteral("-v"), QStringLiteral("-o"), tmp.path(), broken});
    QCOMPARE(chatty.exitCode, 1);
    // Counts over the whole error output, because an Info record repeating the reason would
    // otherwise go unnoticed.
    QCOMPARE(chatty.err.count(QLatin1String("has no attribute datatype")), 1);
    QVERIFY2(chatty.errLines().last().startsWith(QStringLiteral("%1:5:7: error: ").arg(broken)),
             qPrintable(chatty.err));
}

// Warnings are printed compiler style and leave the exit status alone unless --strict; -q
// hides them unless they fail the run.
void TestCodegenSql::diagnosticsAndStrictness()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString service = fixture(QStringLiteral("typos.xml"));
    // The complete lines in the order of their positions in the file. They serve twice: alone for
    // the plain run, and followed by the summary for the strict ones.
    const QStringList warnings = {
        QStringLiteral("%1:9:61: warning: Unknown attribute coment of column is ignored; did you "
                       "mean 'comment'? (column id in table unit)")
            .arg(service),
        QStringLiteral("%1:10:51: warning: Unknown attribute isForeignKy of column is ignored; "
                       "did you mean 'isForeignKey'? (column parent_id in table unit)")
            .arg(service)};

    // Each kind of run gets its own subdirectory, so files from one cannot hide what another did
    // or did not write.
    const Result plain =
        runTool({QStringLiteral("-o"), tmp.filePath(QStringLiteral("plain")), service});
    QCOMPARE(plain.exitCode, 0);
    QCOMPARE(plain.errLines(), warnings);
    // "global, exercise" names both schemas.
    QCOMPARE(entries(tmp.filePath(QStringLiteral("plain"))),
             (QStringList{QStringLiteral("abc.sql"), QStringLiteral("abc_ex_0.sql")}));
    QVERIFY(readText(tmp.filePath(QStringLiteral("plain/abc_ex_0.sql")))
                .contains(QLatin1String("CREATE TABLE IF NOT EXISTS ex_0.unit (")));

    const Result quiet = runTool({QStringLiteral("-q"), QStringLiteral("-o"),
                                  tmp.filePath(QStringLiteral("quiet")), service});
    QCOMPARE(quiet.exitCode, 0);
    QCOMPARE(quiet.err, QString());

    // Strict runs must print the same with and without -q, since here the warnings are the reason
    // for the failure.
    for (const char *quietness : {"", "-q"}) {
        QStringList arguments{QStringLiteral("--strict"), QStringLiteral("-o"),
                              tmp.filePath(QStringLiteral("strict")), service};
        // The empty string stands for no extra option. Passing it on would hand the program an
        // empty argument, which is something else.
        if (*quietness)
            arguments.prepend(QLatin1String(quietness));
        const Result strict = runTool(arguments);
        QCOMPARE(strict.exitCode, 1);
        // The two warnings come first, then one summary with their number: "2 warnings
        // (--strict)".
        QCOMPARE(strict.errLines(),
                 warnings + QStringList{QStringLiteral("codegen-sql: %1: no script written: 2 "
                                                       "warnings (--strict)")
                                            .arg(service)});
        // Because a strict failure creates no directory, both passes can use the same path.
        QVERIFY(!QFileInfo::exists(tmp.filePath(QStringLiteral("strict"))));
    }

    // An error that does not stop the build still fails the run, also under -q.
    const Result error =
        runTool({QStringLiteral("-q"), QStringLiteral("--stdout"), QStringLiteral("exercise"),
                 fixture(QStringLiteral("unresolved-member.xml"))});
    QCOMPARE(error.exitCode, 1);
    // A run that fails must leave standard output empty, so that whoever redirects it does not
    // receive part of a script.
    QCOMPARE(error.out, QString());
    QVERIFY2(
        error.err.contains(
            QStringLiteral(
                "%1:7:7: error: Can not resolve type 'lon' of member speed of topic type "
                "Position: it is no basic type, topic type or enumeration; did you mean 'long'?\n")
                .arg(fixture(QStringLiteral("unresolved-member.xml")))),
        qPrintable(error.err));
    // This run fails through an error and not through --strict, so -q keeps the warnings hidden.
    QVERIFY2(!error.err.contains(QLatin1String("warning:")), qPrintable(error.err));
    QVERIFY2(error.errLines().last().contains(QLatin1String(": no script written: ")),
             qPrintable(error.err));
}

// A referenced service's file that cannot be read: its own error at its own place, then what
// that means at the reference.
void TestCodegenSql::referencedFileIsNamed()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // A configuration directory of its own, in which the file for the service Dpot is found as
    // xml/dpot.xml but has no abbreviation.
    const QString config = dataDir + QStringLiteral("/bad-reference");
    const QString referenced = config + QStringLiteral("/xml/dpot.xml");
    const QString service = fixture(QStringLiteral("unknown-service.xml"));
    const Result r = runTool({QStringLiteral("-c"), config, QStringLiteral("-o"),
                              tmp.filePath(QStringLiteral("out")), service});
    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, 1);
    // The warning and the error that follow from the unreadable file share this position, the
    // foreign key in the referring file, and the same subject in brackets.
    const QString at = service + QStringLiteral(":13:9: ");
    const QString subject = QStringLiteral(" (foreign key unit_bay in table unit)");
    // Four lines in a fixed order: the cause in the referenced file, two lines at the reference,
    // then the summary. The summary says "2 errors" because the first and third line count and the
    // warning does not.
    QCOMPARE(
        r.errLines(),
        (QStringList{referenced + QStringLiteral(":3:1: error: Element service has no "
                                                 "attribute abbreviation"),
                     at + QStringLiteral("warning: Error reading service file ") + referenced +
                         QStringLiteral(" for service Dpot") + subject,
                     at +
                         QStringLiteral("error: Could not find service 'Dpot' that the "
                                        "foreign key refers to") +
                         subject,
                     QStringLiteral("codegen-sql: %1: no script written: 2 errors").arg(service)}));
    QVERIFY(!QFileInfo::exists(tmp.filePath(QStringLiteral("out"))));
}

// Each row gives the arguments, the subject that an error line may start with, and a piece of the
// reason. The rows are built before failures() has its temporary directory, so paths inside it are
// written as @TMP@ and filled in there.
void TestCodegenSql::failures_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("reason");

    // For failures caused by the service file itself: the file is both the last argument and the
    // expected subject. The output always goes to @TMP@/out, which failures() checks was not
    // created.
    const auto row = [](const char *name, const QString &file, const QString &reason) {
        QTest::newRow(name) << QStringList{QStringLiteral("-o"), QStringLiteral("@TMP@/out"), file}
                            << file << reason;
    };
    row("missing-file", fixture(QStringLiteral("does-not-exist.xml")),
        QStringLiteral("no such file"));
    // Passes the fixture directory itself where a file is expected.
    row("directory-as-file", dataDir, QStringLiteral("is a directory"));
    row("malformed-xml", fixture(QStringLiteral("malformed.xml")),
        QStringLiteral(":4:1: error: Premature end of document."));
    // The parser takes a document type anywhere; the document only before the root.
    row("doctype-inside-a-section", fixture(QStringLiteral("doctype-in-section.xml")),
        QStringLiteral(":4:19: error: Unexpected token"));
    row("root-without-namespace", fixture(QStringLiteral("no-namespace.xml")),
        QStringLiteral("is not a valid service file: service name/namespace is missing"));
    row("root-attribute-exception", fixture(QStringLiteral("no-abbreviation.xml")),
        QStringLiteral("Element service has no attribute abbreviation"));
    row("section-error", fixture(QStringLiteral("column-without-datatype.xml")),
        QStringLiteral(":5:7: error: Element column has no attribute datatype (column id in "
                       "table unit)"));

    row("unknown-schema-word", fixture(QStringLiteral("unknown-root-dependency.xml")),
        QStringLiteral(":4:62: error: Unknown exerciseDependency 'globl': expected global, "
                       "exercise, globalandexercise; did you mean 'global'?"));

    row("build-enum-without-table", fixture(QStringLiteral("enum-unknown-table.xml")),
        QStringLiteral("Could not find table information for enum:"));
    // Joined to the output directory, "../escaped" would give @TMP@/escaped.sql, one level above
    // @TMP@/out. failures() looks for exactly that file.
    row("abbreviation-leaving-the-output-dir",
        fixture(QStringLiteral("abbreviation-with-slash.xml")),
        QStringLiteral("Service abbreviation '../escaped': the name is not a plain SQL "
                       "identifier"));
    row("foreign-key-into-unknown-service", fixture(QStringLiteral("unknown-service.xml")),
        QStringLiteral(":13:9: error: Could not find service 'Dpot' that the foreign key refers "
                       "to (foreign key unit_bay in table unit)"));
    row("build-unknown-type", fixture(QStringLiteral("unknown-type.xml")),
        QStringLiteral("Unknown cpp datatype:"));
    // The default text closes the column list early and goes on with statements of its own, so it
    // has to be refused before it reaches a script.
    row("default-running-statements", fixture(QStringLiteral("default-with-statements.xml")),
        QStringLiteral("Default '''); CREATE TABLE x (y int); CREATE TABLE z (z int' of column "
                       "'name' of table 'unit' is not one SQL expression"));

    const QString service = fixture(QStringLiteral("service.xml"));
    // failures() creates plain-file as an ordinary file, so it exists but cannot serve as a
    // directory.
    QTest::newRow("output-dir-is-a-file")
        << QStringList{QStringLiteral("-o"), QStringLiteral("@TMP@/plain-file"), service}
        << QStringLiteral("@TMP@/plain-file") << QStringLiteral("not a directory");
    // Here the path itself does not exist; creating it fails because its parent is a file.
    QTest::newRow("output-dir-below-a-file")
        << QStringList{QStringLiteral("-o"), QStringLiteral("@TMP@/plain-file/sub"), service}
        << QStringLiteral("@TMP@/plain-file/sub")
        << QStringLiteral("can not create the output directory: not a directory");
    QTest::newRow("config-dir-missing")
        << QStringList{QStringLiteral("-c"), QStringLiteral("@TMP@/no-config"), service}
        << QStringLiteral("@TMP@/no-config")
        << QStringLiteral("configuration directory does not exist");
    QTest::newRow("idl-info-missing")
        << QStringList{QStringLiteral("--idl-info"), QStringLiteral("@TMP@/no.lst"), service}
        << QStringLiteral("@TMP@/no.lst")
        << QStringLiteral("can not read the IDL information file: no such file");
    // failures() creates a directory named abc.sql in this place. Opening it for writing fails for
    // root too, so the row needs no user check.
    QTest::newRow("script-file-not-writable")
        << QStringList{QStringLiteral("-o"), QStringLiteral("@TMP@/blocked"), service}
        << QStringLiteral("@TMP@/blocked/abc.sql") << QStringLiteral("for writing");
    // The subject "<stdout>" is also the mark by which failures() sends standard output to
    // /dev/full.
    QTest::newRow("stdout-not-writable")
        << QStringList{QStringLiteral("--stdout"), QStringLiteral("global"), service}
        << QStringLiteral("<stdout>") << QStringLiteral("no space left on device");
    // abc.sql is a link to /dev/full here, so opening it works and the error appears only when
    // data is written. The search is case sensitive: this message starts with a capital N, the one
    // for standard output does not.
    QTest::newRow("script-file-on-full-disk")
        << QStringList{QStringLiteral("-o"), QStringLiteral("@TMP@/full"), service}
        << QStringLiteral("@TMP@/full/abc.sql") << QStringLiteral("No space left on device");
    // Root reads and writes whatever the permissions say: codegen.permissions.cli runs these
    // two as an unprivileged user.
    if (::geteuid() != 0) {
        QTest::newRow("output-dir-not-writable")
            << QStringList{QStringLiteral("-o"), QStringLiteral("@TMP@/readonly"), service}
            << QStringLiteral("@TMP@/readonly/abc.sql") << QStringLiteral("for writing");
        QTest::newRow("unreadable-file")
            << QStringList{QStringLiteral("-o"), QStringLiteral("@TMP@/out"),
                           QStringLiteral("@TMP@/unreadable.xml")}
            << QStringLiteral("@TMP@/unreadable.xml")
            << QStringLiteral("Can not open service file");
    }
}

// Exit code 1, nothing written, and the reason on standard error: in the program's own line
// "codegen-sql: <subject>: <reason>", or as the library's diagnostic "<file>:<line>:<column>:
// error: ..."; the failure's line comes last.
void TestCodegenSql::failures()
{
    // QFETCH makes local copies, so replacing the placeholders below does not change the table.
    QFETCH(QStringList, arguments);
    QFETCH(QString, subject);
    QFETCH(QString, reason);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    {
        // Every row gets the full set of obstacles, whichever of them its arguments use. The inner
        // block closes both files before the program runs.
        QFile plain(tmp.filePath(QStringLiteral("plain-file")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        QVERIFY(QDir(tmp.path()).mkpath(QStringLiteral("blocked/abc.sql")));
        QFile unreadable(tmp.filePath(QStringLiteral("unreadable.xml")));
        QVERIFY(unreadable.open(QIODevice::WriteOnly));
        // An empty set of permissions takes reading away from the owner as well.
        QVERIFY(unreadable.setPermissions(QFileDevice::Permissions()));
        QVERIFY(QDir(tmp.path()).mkpath(QStringLiteral("full")));
        // Linked only where the device exists; the row that needs the link is skipped further down
        // otherwise.
        if (QFileInfo::exists(QStringLiteral("/dev/full")))
            QVERIFY(QFile::link(QStringLiteral("/dev/full"),
                                tmp.filePath(QStringLiteral("full/abc.sql"))));
        QVERIFY(QDir(tmp.path()).mkpath(QStringLiteral("readonly")));
        // Reading and entering stay allowed, creating files does not. The directory stays empty,
        // so the temporary directory can still be removed at the end.
        QVERIFY(QFile::setPermissions(tmp.filePath(QStringLiteral("readonly")),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    // Has to come before the replacement below, because it recognises the row by the placeholder
    // in its subject.
    if (subject.contains(QLatin1String("@TMP@/full/")) &&
        !QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full on this system");
    subject.replace(QLatin1String("@TMP@"), tmp.path());

    // On /dev/full every write fails with "no space left on device", which stands in for a full
    // disk behind a redirected output.
    const bool toFull = subject == QLatin1String("<stdout>");
    const Result r = runTool(withTemp(arguments, tmp.path()), QString(),
                             toFull ? QStringLiteral("/dev/full") : QString());
    QVERIFY(r.finished);
    // 1 means that the work failed; wrong usage gives 2, see usageErrors().
    QCOMPARE(r.exitCode, 1);
    reason.replace(QLatin1String("@TMP@"), tmp.path());
    const QStringList lines = r.errLines();
    // At most two lines: room for a diagnostic and the program's own summary, but not for a reason
    // reported over and over.
    QVERIFY2(!lines.isEmpty() && lines.size() <= 2, qPrintable(r.err));
    // Every line must come from the program itself or name the subject, so stray output from a
    // library fails the test.
    for (const QString &line : lines) {
        QVERIFY2(line.startsWith(QStringLiteral("codegen-sql: ")) ||
                     line.startsWith(subject + QLatin1Char(':')),
                 qPrintable(line));
    }
    QVERIFY2(std::any_of(lines.cbegin(), lines.cend(),
                         [&](const QString &line) { return line.contains(reason); }),
             qPrintable(r.err));
    // Rows that use another output directory pass this trivially; it matters for those with -o
    // @TMP@/out.
    QVERIFY2(!QFileInfo::exists(tmp.filePath(QStringLiteral("out"))), "output written on failure");
    QVERIFY2(!QFileInfo::exists(tmp.filePath(QStringLiteral("escaped.sql"))),
             "script written outside the output directory");
}

// Command lines that must be turned down for their form alone. Apart from the row without
// arguments, they name a service file that is valid, so it cannot be the cause of the failure.
void TestCodegenSql::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    const QString service = fixture(QStringLiteral("service.xml"));
    QTest::newRow("no-arguments") << QStringList();
    QTest::newRow("two-service-files") << QStringList{service, service};
    QTest::newRow("unknown-option") << QStringList{QStringLiteral("--frobnicate"), service};
    // The option stands last on purpose: in front of the service file it would take that path as
    // its value.
    QTest::newRow("option-without-value") << QStringList{service, QStringLiteral("-o")};
    QTest::newRow("exercise-not-a-number")
        << QStringList{QStringLiteral("-e"), QStringLiteral("x1"), service};
    // The value starts with a dash, so it could also be taken for an option; either way it has to
    // end as a usage error.
    QTest::newRow("exercise-negative")
        << QStringList{QStringLiteral("-e"), QStringLiteral("-1"), service};
    QTest::newRow("exercise-fraction")
        << QStringList{QStringLiteral("-e"), QStringLiteral("1.5"), service};
    // 99999999999 is beyond the 32-bit range, which ends at 2147483647 signed and 4294967295
    // unsigned, so it must be refused and not wrapped into another number.
    QTest::newRow("exercise-too-large")
        << QStringList{QStringLiteral("--exercise"), QStringLiteral("99999999999"), service};
    QTest::newRow("stdout-unknown-script")
        << QStringList{QStringLiteral("--stdout"), QStringLiteral("both"), service};
    // The relative "out" would appear in the working directory, where usageErrors() would see it.
    QTest::newRow("stdout-with-output-dir")
        << QStringList{QStringLiteral("--stdout"), QStringLiteral("global"), QStringLiteral("-o"),
                       QStringLiteral("out"), service};
    QTest::newRow("quiet-and-verbose")
        << QStringList{QStringLiteral("-q"), QStringLiteral("-v"), service};
    // The null QString reaches the program as an empty argument, so -o does have a value here,
    // unlike in option-without-value.
    QTest::newRow("empty-output-dir") << QStringList{QStringLiteral("-o"), QString(), service};
    QTest::newRow("allow-data-loss-without-upgrade")
        << QStringList{QStringLiteral("--allow-data-loss"), service};
}

void TestCodegenSql::usageErrors()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    // Most rows name no output directory, so scripts written by mistake would land in this empty
    // directory and show up in the listing below.
    const Result r = runTool(arguments, work.path());
    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.startsWith(QLatin1String("codegen-sql: ")), qPrintable(r.err));
    // The message must point the user to --help.
    QVERIFY2(r.err.contains(QLatin1String("--help")), qPrintable(r.err));
    QCOMPARE(r.out, QString());
    QCOMPARE(entries(work.path()), QStringList());
}

void TestCodegenSql::helpAndVersion()
{
    const Result help = runTool({QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    // Looks only for the names, so the help text can be reworded freely. The missing name is the
    // failure message.
    for (const char *option :
         {"--exercise", "--output-dir", "--idl-info", "--config-dir", "--stdout", "--verbose",
          "--debug", "--quiet", "--strict", "SERVICE_FILE"})
        QVERIFY2(help.out.contains(QLatin1String(option)), option);
    QCOMPARE(help.err, QString());

    const Result version = runTool({QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    // Compared in full, so the version line is the only thing printed.
    QCOMPARE(version.out, QStringLiteral("codegen-sql " CODEGEN_VERSION "\n"));
}

// Provides main() with a QCoreApplication, so no display is needed. It finds the tests through the
// class's meta-object, so verify(), though defined below, runs like the others, last as declared.
QTEST_GUILESS_MAIN(TestCodegenSql)
// The scripts applied by PostgreSQL on a throwaway cluster: the run leaves neither a folder nor
// a server behind (the temporary folder is the test's own).
void TestCodegenSql::verify_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("verify");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("line");     // the start of the one error line; empty: none
    QTest::addColumn<QStringList>("more"); // further arguments
    QTest::newRow("applied") << fixture(QStringLiteral("service.xml")) << QStringLiteral("--verify")
                             << 0 << QString() << QStringList();
    // The older scripts, then the upgrade.
    QTest::newRow("upgrade-applied")
        << fixture(QStringLiteral("service-v2.xml")) << QStringLiteral("--verify") << 0 << QString()
        << QStringList{QStringLiteral("--upgrade-from"), fixture(QStringLiteral("service.xml")),
                       QStringLiteral("--allow-data-loss")};
    // Used by two rows: one where the server rejects the script, and one where the server cannot
    // be reached and the content of the file does not matter.
    const QString rejected = fixture(QStringLiteral("rejected-by-postgres.xml"));
    QTest::newRow("rejected-at-the-table")
        << rejected << QStringLiteral("--verify") << 1
        << rejected +
               QStringLiteral(":9:5: error: PostgreSQL rejected line 20 of script abc.sql: "
                              "function abc.nosuch_count(integer) does not exist; HINT: No "
                              "function matches the given name and argument types. You might "
                              "need to add explicit type casts. (statement: CREATE TABLE IF NOT "
                              "EXISTS abc.unit ( id integer, n integer DEFAULT "
                              "abc.nosuch_count(1) );)")
        << QStringList();
    // A host that starts with a slash is the directory of a Unix socket to PostgreSQL's client
    // library. @TMP@/none does not exist, so connecting fails without any network. The placeholder
    // appears in the expected line too, as the program repeats the connection string.
    QTest::newRow("database-unreachable")
        << rejected << QStringLiteral("--verify=host=@TMP@/none dbname=x") << 1
        << QStringLiteral("codegen-sql: host=@TMP@/none dbname=x: psql failed: ") << QStringList();
}

void TestCodegenSql::verify()
{
    QFETCH(QString, service);
    QFETCH(QString, verify);
    QFETCH(int, exitCode);
    QFETCH(QString, line);
    QFETCH(QStringList, more);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // Run as root, the server's user must reach its folder inside this one.
    QVERIFY(QFile::setPermissions(tmp.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                  QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                                  QFileDevice::ExeGroup));
    // A folder used for nothing but TMPDIR, apart from the output, so whatever is found in it
    // after the run was left by the program.
    const QString temp = tmp.filePath(QStringLiteral("temp"));
    QVERIFY(QDir().mkpath(temp));
    // Copies the permissions set above, as mkpath() alone would leave them to the umask.
    QVERIFY(QFile::setPermissions(temp, QFile::permissions(tmp.path())));
    // An unset variable and an empty one both read as empty here, and both end up unset
    // afterwards.
    const QByteArray savedTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp));
    // verify goes first among the arguments and stays a single one even with a connection string,
    // because the value is attached with "=".
    const Result r = runTool(withTemp(
        QStringList{verify, QStringLiteral("-o"), tmp.filePath(QStringLiteral("out")), service} +
            more,
        tmp.path()));
    // Restored before the first check: a failing QVERIFY returns at once and would leave TMPDIR
    // pointing to a removed folder for whatever runs later in this process.
    if (savedTemp.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTemp);
    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, exitCode);
    // Checked for failing runs as well, so cleaning up must not depend on success.
    QCOMPARE(entries(temp), QStringList());
    // A script PostgreSQL rejects, or that could not be judged, is not left behind.
    if (exitCode != 0)
        QCOMPARE(entries(tmp.filePath(QStringLiteral("out"))), QStringList());
    // No server of that folder still runs.
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    // Entries of /proc that are not processes have no cmdline to open and are skipped, as is a
    // process that ends in the meantime. Without a /proc the list is empty and the check passes.
    for (const QString &pid : processes) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // A process counts as left behind when its command line names the folder. The arguments
        // are separated by zero bytes, which QByteArray::contains() searches past.
        if (cmdline.open(QIODevice::ReadOnly))
            QVERIFY2(!cmdline.readAll().contains(QFile::encodeName(temp)), qPrintable(pid));
    }
    // Successful rows have no expected line and must print nothing to standard error.
    if (line.isEmpty()) {
        QCOMPARE(r.errLines(), QStringList());
    } else {
        QCOMPARE(r.errLines().size(), 1);
        // Only the start is compared, so the text after "psql failed: " may differ between
        // systems. The line is wrapped in a list so that withTemp() can fill in its placeholder.
        QVERIFY2(r.errLines().constFirst().startsWith(withTemp({line}, tmp.path()).constFirst()),
                 qPrintable(r.err));
    }
}

#include "tst_codegen_sql.moc"
