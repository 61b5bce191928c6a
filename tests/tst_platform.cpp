#include <WexLogger/IWexLogger.h>
#include <WexLogger/WexLogConfig.h>
#include <wextools/wextools_filesystem.h>

#include <QtTest>

class TestPlatform : public QObject
{
    Q_OBJECT
private slots:
    void spacing();
};

void TestPlatform::spacing()
{
    Wex::LogCapture capture;
    Wex::IWexLogger &logger = Wex::WexLoggerBootstrap::getWexRootLogger().getLogger("test.cat");
    WEX_LOG(logger, Info) << "Read " << 3 << " table(s)";
    QCOMPARE(capture.records().size(), 1);
    QCOMPARE(capture.records().first().text, QStringLiteral("Read  3  table(s) "));
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
