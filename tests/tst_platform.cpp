// The logging and directory services the library relies on: record texts, level checks and
// thresholds, the capturing sink, the stderr sink and the configuration directories.
#include <WexLogger/IWexLogger.h>
#include <WexLogger/WexLogConfig.h>
#include <wextools/wextools_filesystem.h>

#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>
#include <functional>
#include <unistd.h>

using StreamWriter = std::function<void(Wex::LogStreamHelper &)>;
// QTest::addColumn and QFETCH carry their values in a QVariant, which takes only types known to
// the meta-type system. The macro has to stand at global scope, so the alias is declared outside
// the unnamed namespace as well.
Q_DECLARE_METATYPE(StreamWriter)

namespace {

// The default category is given no threshold of its own in these tests, so a logger fetched
// without an argument follows the global threshold. Tests that set a category threshold use a name
// of their own.
Wex::IWexLogger &testLogger(const char *category = "test.platform")
{
    return Wex::WexLoggerBootstrap::getWexRootLogger().getLogger(category);
}

// One record per level through WEX_LOG; the captured levels show which checks passed.
void writeEveryLevel(Wex::IWexLogger &logger)
{
    WEX_LOG(logger, Debug) << "debug";
    WEX_LOG(logger, Info) << "info";
    WEX_LOG(logger, Warning) << "warning";
    WEX_LOG(logger, Error) << "error";
}

// Each level keeps a fixed position and a disabled one leaves a dash, so a threshold of Warning
// reads "--we". With the dashes removed the text has the form capturedLevels returns, which lets
// one expected string serve both comparisons.
QString enabledLevels(const Wex::IWexLogger &logger)
{
    QString result;
    result += logger.isDebugEnabled() ? QLatin1Char('d') : QLatin1Char('-');
    result += logger.isInfoEnabled() ? QLatin1Char('i') : QLatin1Char('-');
    result += logger.isWarningEnabled() ? QLatin1Char('w') : QLatin1Char('-');
    result += logger.isErrorEnabled() ? QLatin1Char('e') : QLatin1Char('-');
    return result;
}

// Levels of the captured records as letters, in record order.
QString capturedLevels(const Wex::LogCapture &capture, const QString &category)
{
    // The letters for Debug to Error match those of enabledLevels. Trace and Fatal appear here
    // alone because they have no enabled check to ask. A level outside the table becomes '?', so
    // an unexpected record shows up in the comparison.
    static const QHash<int, QChar> letters{{Wex::Trace, u't'}, {Wex::Debug, u'd'},
                                           {Wex::Info, u'i'},  {Wex::Warning, u'w'},
                                           {Wex::Error, u'e'}, {Wex::Fatal, u'f'}};
    QString result;
    for (const Wex::LogRecord &record : capture.filtered(category))
        result += letters.value(record.level, u'?');
    return result;
}

// The increment is the side effect that proves whether a log operand ran. The new count is
// returned, so the first evaluated operand also writes "1" into the record.
int touch(int &evaluations)
{
    return ++evaluations;
}

} // namespace

class TestPlatform : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();

    void spacing_data();
    void spacing();
    void rootAndCategoryLoggers();
    void defaultThreshold();
    void thresholds_data();
    void thresholds();
    void disabledOperandsNotEvaluated();
    void captureRecord();
    void captureFiltersAndNesting();
    void stderrSink();
    void directories();
};

// Qt Test calls this after each test function and data row, also after a failed one. Category
// thresholds and the spacing switch outlive a test: spacing() ends with spacing switched off, and
// stderrSink() leaves a threshold on its category. The global threshold needs no reset, because a
// LogCapture puts it back when it is destroyed.
void TestPlatform::cleanup()
{
    Wex::clearCategoryLogThresholds();
    Wex::setNoAutoSpacing(false);
}

void TestPlatform::spacing_data()
{
    QTest::addColumn<StreamWriter>("writer");
    QTest::addColumn<QString>("spaced");
    QTest::addColumn<QString>("unspaced");

    // With automatic spacing one blank follows each streamed piece, whatever the piece holds.
    // "Read " therefore ends in two blanks, " table(s)" brings one of its own after the blank
    // behind 3, and the record ends in a blank.
    QTest::newRow("pieces-keep-their-own-blanks")
        << StreamWriter([](Wex::LogStreamHelper &h) { h << "Read " << 3 << " table(s)"; })
        << "Read  3  table(s) "
        << "Read 3 table(s)";
    QTest::newRow("text-kinds") << StreamWriter([](Wex::LogStreamHelper &h) {
        h << QStringLiteral("Gr\u00f6\u00dfe") << QLatin1String("caf\xe9") << QByteArray("raw")
          << 'c' << QChar(0x20ac);
    }) << QString::fromUtf8("Größe café raw c € ")
                                << QString::fromUtf8("Größecaférawc€");
    QTest::newRow("booleans-as-digits")
        << StreamWriter([](Wex::LogStreamHelper &h) { h << true << false; }) << "1 0 "
        << "10";
    // One value per integer type, chosen where a narrower or signed conversion would show:
    // -9000000000 does not fit 32 bits, and 18446744073709551615 is the largest 64-bit unsigned
    // value.
    QTest::newRow("integers-decimal") << StreamWriter([](Wex::LogStreamHelper &h) {
        h << -7 << 42u << -9000000000LL << quint64(18446744073709551615ULL) << qsizetype(-1)
          << size_t(5) << short(-2);
    }) << "-7 42 -9000000000 18446744073709551615 -1 5 -2 "
                                      << "-742-900000000018446744073709551615-15-2";
    QTest::newRow("double") << StreamWriter([](Wex::LogStreamHelper &h) { h << 0.5 << 1e20; })
                            << "0.5 1e+20 "
                            << "0.51e+20";
    QTest::newRow("pointers-hex") << StreamWriter([](Wex::LogStreamHelper &h) {
        h << reinterpret_cast<const int *>(quintptr(0xbeef)) << static_cast<const void *>(nullptr);
    }) << "0xbeef 0x0 "
                                  << "0xbeef0x0";
    QTest::newRow("null-c-string")
        << StreamWriter([](Wex::LogStreamHelper &h) { h << static_cast<const char *>(nullptr); })
        << "(null) "
        << "(null)";
    // A helper that receives nothing still makes a record, so spacing() expects two records with
    // empty texts, not an empty list.
    QTest::newRow("no-values") << StreamWriter([](Wex::LogStreamHelper &) {}) << ""
                               << "";
}

void TestPlatform::spacing()
{
    QFETCH(StreamWriter, writer);
    QFETCH(QString, spaced);
    QFETCH(QString, unspaced);
    Wex::LogCapture capture;
    for (const bool noSpacing : {false, true}) {
        Wex::setNoAutoSpacing(noSpacing);
        QCOMPARE(testLogger().noAutoSpacing(), noSpacing);
        // The record is made when the helper is destroyed at the end of the loop body, so each
        // pass gives one record before the next pass changes the switch. The order false, true is
        // what puts the spaced text first in the comparison below.
        Wex::LogStreamHelper helper(testLogger(), Wex::Info, __FILE__, __LINE__, Q_FUNC_INFO);
        writer(helper);
    }
    QCOMPARE(capture.texts(QString()), QStringList({spaced, unspaced}));
}

void TestPlatform::rootAndCategoryLoggers()
{
    Wex::IWexLogger &root = Wex::WexLoggerBootstrap::getWexRootLogger();
    QCOMPARE(&Wex::WexLoggerBootstrap::getWexRootLogger(), &root);
    QVERIFY(root.category().isEmpty());

    // A category has one logger object, whichever logger is asked for it. The name is taken as the
    // full category, not relative to the logger asked: the reader's logger returns itself for its
    // own name.
    Wex::IWexLogger &reader = root.getLogger("CodeGen.XmlReader");
    QCOMPARE(reader.category(), QByteArray("CodeGen.XmlReader"));
    QCOMPARE(&root.getLogger("CodeGen.XmlReader"), &reader);
    QCOMPARE(&reader.getLogger("CodeGen.XmlReader"), &reader);
    QVERIFY(&root.getLogger("fileCSV") != &reader);
}

void TestPlatform::defaultThreshold()
{
    // No LogCapture here: creating one replaces the global threshold, and this test is about the
    // value in force without it.
    QCOMPARE(Wex::globalLogThreshold(), Wex::Warning);
    QCOMPARE(enabledLevels(testLogger()), QStringLiteral("--we"));
}

void TestPlatform::thresholds_data()
{
    QTest::addColumn<int>("global");
    QTest::addColumn<int>("category"); // Undefined: no threshold of its own
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("expectedOther");

    QTest::newRow("global-trace") << int(Wex::Trace) << int(Wex::Undefined) << "diwe"
                                  << "diwe";
    QTest::newRow("global-debug") << int(Wex::Debug) << int(Wex::Undefined) << "diwe"
                                  << "diwe";
    QTest::newRow("global-info") << int(Wex::Info) << int(Wex::Undefined) << "-iwe"
                                 << "-iwe";
    QTest::newRow("global-error") << int(Wex::Error) << int(Wex::Undefined) << "---e"
                                  << "---e";
    QTest::newRow("global-fatal-silences-all") << int(Wex::Fatal) << int(Wex::Undefined) << "----"
                                               << "----";
    QTest::newRow("category-lower-than-global") << int(Wex::Error) << int(Wex::Debug) << "diwe"
                                                << "---e";
    QTest::newRow("category-higher-than-global") << int(Wex::Debug) << int(Wex::Error) << "---e"
                                                 << "diwe";
    // Thresholds are compared as numbers, so a value between two levels works. Info + 1 drops Info
    // and lets Warning and Error pass, which is why both columns are int.
    QTest::newRow("category-between-levels") << int(Wex::Debug) << int(Wex::Info + 1) << "--we"
                                             << "diwe";
}

void TestPlatform::thresholds()
{
    QFETCH(int, global);
    QFETCH(int, category);
    QFETCH(QString, expected);
    QFETCH(QString, expectedOther);

    Wex::LogCapture capture{Wex::LogLevel(global)};
    if (category != Wex::Undefined)
        Wex::setCategoryLogThreshold("test.threshold", Wex::LogLevel(category));
    Wex::IWexLogger &logger = testLogger("test.threshold");
    Wex::IWexLogger &other = testLogger("test.other");

    QCOMPARE(enabledLevels(logger), expected);
    QCOMPARE(enabledLevels(other), expectedOther);
    writeEveryLevel(logger);
    writeEveryLevel(other);
    QCOMPARE(capturedLevels(capture, QStringLiteral("test.threshold")), expected.remove(u'-'));
    QCOMPARE(capturedLevels(capture, QStringLiteral("test.other")), expectedOther.remove(u'-'));

    // Levels without an enabled check obey the thresholds in the log operation itself.
    capture.clear();
    logger.log(Wex::Trace, "trace", __FILE__, __LINE__, Q_FUNC_INFO);
    logger.log(Wex::Fatal, "fatal", __FILE__, __LINE__, Q_FUNC_INFO);
    // A category's own threshold replaces the global one in both directions. With global Error and
    // category Debug the effective value is Debug, so Fatal is recorded and Trace is not.
    const int effective = category != Wex::Undefined ? category : global;
    QString expectedTraceFatal;
    if (effective <= Wex::Trace)
        expectedTraceFatal += QLatin1Char('t');
    if (effective <= Wex::Fatal)
        expectedTraceFatal += QLatin1Char('f');
    QCOMPARE(capturedLevels(capture, QString()), expectedTraceFatal);

    Wex::clearCategoryLogThreshold("test.threshold");
    QCOMPARE(enabledLevels(logger), enabledLevels(other));
}

void TestPlatform::disabledOperandsNotEvaluated()
{
    int evaluations = 0;
    Wex::LogCapture capture(Wex::Warning);
    WEX_LOG(testLogger(), Debug) << touch(evaluations);
    WEX_LOG(testLogger(), Info) << touch(evaluations);
    QCOMPARE(evaluations, 0);
    QVERIFY(capture.records().isEmpty());

    // The macro is one statement: it nests in an unbraced if/else without stealing the else.
    if (evaluations == 0)
        WEX_LOG(testLogger(), Warning) << touch(evaluations);
    else
        QFAIL("else bound to the macro's if");
    QCOMPARE(evaluations, 1);
    QCOMPARE(capture.texts(QString()), QStringList(QStringLiteral("1 ")));
}

void TestPlatform::captureRecord()
{
    Wex::LogCapture capture;
    // The expected line is counted from here, so the log statement must stay directly below.
    const int line = __LINE__ + 1;
    WEX_LOG(testLogger("CodeGen.Test"), Error) << "Table" << QStringLiteral("t_x");

    QCOMPARE(capture.records().size(), 1);
    const Wex::LogRecord record = capture.records().constFirst();
    QCOMPARE(record.category, QStringLiteral("CodeGen.Test"));
    QCOMPARE(record.level, Wex::Error);
    QCOMPARE(record.text, QStringLiteral("Table t_x "));
    QVERIFY2(record.file.endsWith(QLatin1String("tst_platform.cpp")), qPrintable(record.file));
    QCOMPARE(record.line, line);
    QCOMPARE(record.function, QStringLiteral("void TestPlatform::captureRecord()"));
}

void TestPlatform::captureFiltersAndNesting()
{
    Wex::LogCapture outer;
    WEX_LOG(testLogger("a"), Warning) << "a-warning";
    WEX_LOG(testLogger("a"), Error) << "a-error";
    WEX_LOG(testLogger("b"), Warning) << "b-warning";

    QCOMPARE(outer.texts(QStringLiteral("a")),
             QStringList({QStringLiteral("a-warning "), QStringLiteral("a-error ")}));
    QCOMPARE(outer.texts(QStringLiteral("a"), Wex::Error), QStringList(QStringLiteral("a-error ")));
    QCOMPARE(outer.texts(QString(), Wex::Warning),
             QStringList({QStringLiteral("a-warning "), QStringLiteral("b-warning ")}));
    QCOMPARE(outer.filtered(QStringLiteral("b")).size(), 1);
    QVERIFY(outer.contains(Wex::Warning, QStringLiteral("b-warning ")));
    QVERIFY(!outer.contains(Wex::Error, QStringLiteral("b-warning ")));

    {
        // A nested capture takes over both the records and the global threshold. "inner" reaches
        // only this object, and its end restores the outer threshold. The outer count of 4 below
        // is the three records from before plus "back".
        Wex::LogCapture inner(Wex::Error);
        QCOMPARE(Wex::globalLogThreshold(), Wex::Error);
        WEX_LOG(testLogger("a"), Warning) << "dropped";
        WEX_LOG(testLogger("a"), Error) << "inner";
        QCOMPARE(inner.texts(QString()), QStringList(QStringLiteral("inner ")));
    }
    QCOMPARE(Wex::globalLogThreshold(), Wex::Debug);
    WEX_LOG(testLogger("a"), Debug) << "back";
    QCOMPARE(outer.records().size(), 4);
    QCOMPARE(outer.records().constLast().text, QStringLiteral("back "));

    outer.clear();
    QVERIFY(outer.records().isEmpty());
}

void TestPlatform::stderrSink()
{
    QTemporaryFile file;
    QVERIFY(file.open());
    std::fflush(stderr);
    // The real stderr is kept under a second descriptor so it can be restored. No check stands
    // between the redirection and the restore, since a failing QVERIFY returns at once and would
    // leave stderr pointing at the temporary file.
    const int saved = ::dup(STDERR_FILENO);
    QVERIFY(saved >= 0);
    QVERIFY(::dup2(file.handle(), STDERR_FILENO) >= 0);

    Wex::setCategoryLogThreshold("test.sink", Wex::Debug);
    WEX_LOG(testLogger("test.sink"), Debug) << "value" << 7;
    WEX_LOG(testLogger("test.sink"), Error) << "two\nlines\r";
    WEX_LOG(Wex::WexLoggerBootstrap::getWexRootLogger(), Warning) << "from root";
    WEX_LOG(testLogger("test.quiet"), Info) << "below the default threshold";

    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);

    // The duplicated descriptor shares its file offset with the temporary file, so after the
    // sink's writes the position is at the end and reading must start over.
    file.seek(0);
    QCOMPARE(QString::fromUtf8(file.readAll()), QStringLiteral("DEBUG [test.sink] value 7 \n"
                                                               "ERROR [test.sink] two\\nlines\\r \n"
                                                               "WARNING [root] from root \n"));
}

void TestPlatform::directories()
{
    // Both lists are expected empty at the start, so nothing run earlier in this process may set
    // them. The steps below show that each kind has its own list, that setting one replaces it,
    // and that an empty list clears it.
    QVERIFY(Wex::directories(Wex::ConfigFile).isEmpty());
    QVERIFY(Wex::directories(Wex::ProjectConfigFile).isEmpty());

    const QStringList dirs{QStringLiteral("/etc/wex"), QStringLiteral("/opt/wex/config")};
    Wex::setDirectories(Wex::ConfigFile, dirs);
    QCOMPARE(Wex::directories(Wex::ConfigFile), dirs);
    QVERIFY(Wex::directories(Wex::ProjectConfigFile).isEmpty());

    Wex::setDirectories(Wex::ProjectConfigFile, {QStringLiteral("/project")});
    QCOMPARE(Wex::directories(Wex::ProjectConfigFile), QStringList(QStringLiteral("/project")));
    QCOMPARE(Wex::directories(Wex::ConfigFile), dirs);

    Wex::setDirectories(Wex::ConfigFile, {});
    QVERIFY(Wex::directories(Wex::ConfigFile).isEmpty());
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
