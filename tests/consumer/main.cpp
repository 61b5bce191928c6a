// Uses the installed library the way a generator program and a script tool do; exits non-zero
// on any surprise.
//
//   consumer <service.xml> <output dir>
#include <CodeGen/Diagnostics.h>
#include <CodeGen/SqlGenerator.h>
#include <CodeGen/StructBuilder.h>
#include <CodeGen/XmlReader.h>
#include <WexLogger/IWexLogger.h>
#include <WexLogger/WexLogConfig.h>
#include <wextools/wextools_filesystem.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <cstring>

namespace {

// Returns 1 after printing, so a check in main can end the program with one statement, return
// fail(...), and give a non-zero exit code.
int fail(const char *what)
{
    std::fprintf(stderr, "consumer: %s\n", what);
    return 1;
}

QByteArray fileContent(const QString &path)
{
    // A file that can not be opened gives an empty array, the same as an empty file. The check on
    // the exercise script then fails with "lacks the table" instead of a read error.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        return fail("usage: consumer <service.xml> <output dir>");
    const QString serviceFile = QString::fromLocal8Bit(argv[1]);
    const QString outputDir = QString::fromLocal8Bit(argv[2]);

    // The directory does not have to exist: the check only asks that the list comes back as it was
    // set.
    const QStringList dirs{QStringLiteral("/nonexistent/config")};
    Wex::setDirectories(Wex::ConfigFile, dirs);
    if (Wex::directories(Wex::ConfigFile) != dirs)
        return fail("configuration directories not kept");

    {
        // The capture has to stand before the record is written. The expected text "tables 2 "
        // shows the form of a record: a space follows each streamed value, also the last one.
        Wex::LogCapture capture;
        Wex::IWexLogger &logger = Wex::WexLoggerBootstrap::getWexRootLogger().getLogger("consumer");
        WEX_LOG(logger, Info) << "tables" << 2;
        if (capture.texts(QStringLiteral("consumer")) != QStringList(QStringLiteral("tables 2 ")))
            return fail("log record not captured as written");
    }

    // A generator program reads the model through the reader and the builder.
    CodeGen::XmlReader reader;
    if (!reader.readServiceFile(serviceFile, QString(), nullptr))
        return fail("service file not read");
    if (!reader.diagnostics().isEmpty() ||
        reader.getTable(QStringLiteral("item"))->location.line != 4)
        return fail("a valid file gave diagnostics, or its table no location");
    if (reader.getServiceNamespace() != QStringLiteral("Consumer.Demo") ||
        reader.getServiceAbbr() != QStringLiteral("demo") ||
        !reader.getTable(QStringLiteral("item")))
        return fail("service file read wrongly");
    if (CodeGen::XmlReader::string2ExerciseDependency(QStringLiteral("global")) != CodeGen::Global)
        return fail("exercise dependency text not read");
    // The builder works on the model the reader holds, so it can run only after readServiceFile
    // has succeeded, and the reader has to outlive it.
    CodeGen::StructBuilder builder(&reader);
    if (!builder.buildStructures())
        return fail("structures not built");

    // A script tool: both PostgreSQL scripts of the service.
    CodeGen::SqlGenerator generator(serviceFile);
    // This generator is given the file path and not the reader from above. The 1 is the exercise
    // number, which comes back in the file name demo_ex_1.sql and in the schema ex_1.
    if (!generator.isValid() || !generator.generateData(1))
        return fail("scripts not generated");
    if (!QDir().mkpath(outputDir))
        return fail("output directory not created");
    // The file name is put directly behind the prefix, so the slash must be part of it: "out/"
    // gives out/demo.sql.
    const QString prefix = outputDir + QLatin1Char('/');
    if (!generator.writeSql(prefix, CodeGen::Global) ||
        !generator.writeSql(prefix, CodeGen::Exercise))
        return fail("scripts not written");
    const QByteArray exerciseScript = fileContent(prefix + QStringLiteral("demo_ex_1.sql"));
    if (!exerciseScript.contains("CREATE TABLE IF NOT EXISTS ex_1.item ("))
        return fail("exercise script lacks the table");
    if (!QFile::exists(prefix + QStringLiteral("demo.sql")))
        return fail("global script missing");

    // A root without abbreviation: the exception is caught by its type, with its location.
    const QString broken = outputDir + QStringLiteral("/broken.xml");
    {
        // The block ends the life of the file object, which closes the file and writes out its
        // buffer before the reader opens the same path.
        QFile file(broken);
        if (!file.open(QIODevice::WriteOnly))
            return fail("broken file not written");
        file.write("<service namespace=\"X\" procNames=\"p\"/>\n");
    }
    try {
        CodeGen::XmlReader other;
        other.readServiceFile(broken, QString(), nullptr);
        // Reached only when nothing was thrown. An exception of another type is not caught below
        // and ends the program abnormally, which is a failure too.
        return fail("no exception for a root without abbreviation");
    } catch (const CodeGen::XmlReaderException &e) {
        if (std::strcmp(e.what(), "Element service has no attribute abbreviation") != 0 ||
            e.location().file != broken || e.location().line != 1)
            return fail("exception without its text or location");
    }

    std::printf("consumer: ok\n");
    return 0;
}
