// Uses the installed library the way a generator program does; exits non-zero on any surprise.
//
//   consumer <service.xml>
#include <CodeGen/SqlGenerator.h>
#include <CodeGen/StructBuilder.h>
#include <CodeGen/XmlReader.h>
#include <WexLogger/IWexLogger.h>
#include <WexLogger/WexLogConfig.h>
#include <wextools/wextools_filesystem.h>

#include <QStringList>

#include <cstdio>

namespace {

int fail(const char *what)
{
    std::fprintf(stderr, "consumer: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return fail("usage: consumer <service.xml>");
    const QString serviceFile = QString::fromLocal8Bit(argv[1]);

    const QStringList dirs{QStringLiteral("/nonexistent/config")};
    Wex::setDirectories(Wex::ConfigFile, dirs);
    if (Wex::directories(Wex::ConfigFile) != dirs)
        return fail("configuration directories not kept");

    {
        Wex::LogCapture capture;
        Wex::IWexLogger &logger =
            Wex::WexLoggerBootstrap::getWexRootLogger().getLogger("consumer");
        WEX_LOG(logger, Info) << "tables" << 2;
        if (capture.texts(QStringLiteral("consumer")) != QStringList(QStringLiteral("tables 2 ")))
            return fail("log record not captured as written");
    }

    // A generator program reads the model through the reader's getters.
    CodeGen::XmlReader reader;
    if (!reader.readServiceFile(serviceFile, QString(), nullptr))
        return fail("service file not read");
    if (reader.getServiceNamespace() != QStringLiteral("Consumer.Demo")
        || reader.getServiceAbbr() != QStringLiteral("demo") || !reader.getTable(QStringLiteral("item")))
        return fail("service file read wrongly");
    if (CodeGen::XmlReader::string2ExerciseDependency(QStringLiteral("global")) != CodeGen::Global)
        return fail("exercise dependency text not read");

    std::printf("consumer: ok\n");
    return 0;
}
