// libFuzzer target: arbitrary bytes as a service description, and as the description of a
// second service found in a configuration directory, through the whole road from file to
// scripts: read, build, generateData and the scripts of both schemas.
//
// Built by fuzz/run.sh (CODEGEN_FUZZ=ON, clang); fuzz_replay runs the same function over files
// in every build, so the seed corpus and tests/data/fuzz stay covered without clang.
#include <CodeGen/SqlGenerator.h>
#include <CodeGen/StructBuilder.h>
#include <CodeGen/XmlReader.h>

#include <WexLogger/WexLogConfig.h>
#include <wextools/wextools_filesystem.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <exception>

using namespace CodeGen;

namespace {

// Refers to the second service ("Fuzz") in every way a description can: topic types it
// derives from, members of its topic types and enumerations, function topics.
const char mainService[] = R"(<service namespace="Main" abbreviation="mn" procNames="p"
    exerciseDependency="global,exercise">
  <tables>
    <table name="holder" comment="c">
      <column name="id" datatype="integer" isPrimaryKey="1"><sequence start="1" increment="1"/></column>
      <column name="other" datatype="integer" isForeignKey="1"/>
      <foreignKey name="holder_other" referential_integrity="DeleteCascade">
        <source table="holder" column="other"/>
        <destination service="Fuzz" table="t" column="id"/>
      </foreignKey>
    </table>
  </tables>
  <dbServiceStructs><serviceStruct name="Holder" table="holder"/></dbServiceStructs>
  <topicTypes>
    <topicType name="A" baseValueType="Fuzz::T" isDataObject="1" recordTopic="1">
      <column name="id" idlType="long" isKey="1"/>
      <column name="e" idlType="Fuzz::E"/>
      <column name="s" idlType="Fuzz::S"/>
      <column name="q" idlType="sequence&lt;Fuzz::T&gt;"/>
    </topicType>
    <topicType name="B" baseValueType="Fuzz::S" recordTopic="1">
      <column name="id" idlType="long" isKey="1"/>
    </topicType>
  </topicTypes>
  <functionTopics>
    <functionTopic name="f" requestTopicType="Fuzz::T" replyTopicType="Fuzz::S"
                   requestTopicName="req" replyTopicName="rep"/>
  </functionTopics>
</service>
)";

struct Workspace
{
    QTemporaryDir dir;
    QString inputFile = dir.filePath(QStringLiteral("input.xml"));
    QString secondServiceFile = dir.filePath(QStringLiteral("config/xml/fuzz.xml"));
    QString mainFile = dir.filePath(QStringLiteral("main.xml"));

    Workspace()
    {
        QFile main(mainFile);
        if (!dir.isValid() || !QDir(dir.path()).mkpath(QStringLiteral("config/xml")) ||
            !main.open(QIODevice::WriteOnly) || main.write(mainService) < 0) {
            std::abort();
        }
        Wex::setDirectories(Wex::ConfigFile, {dir.filePath(QStringLiteral("config"))});
    }
};

Workspace &workspace()
{
    static Workspace w;
    return w;
}

void writeInput(const QString &path, const uint8_t *data, size_t size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size)) {
        std::abort();
    }
}

void runPipeline(const QString &serviceFile)
{
    XmlReader reader;
    try {
        if (!reader.readServiceFile(serviceFile, QString(), nullptr))
            return;
    } catch (const std::exception &) {
        return; // a root without abbreviation or procNames: the documented exception
    }
    StructBuilder builder(&reader);
    if (!builder.buildStructures())
        return;
    SqlGenerator generator(&reader, &builder);
    generator.generateData(7);
    generator.getAllSqlStmts(generator.getServiceAbbr(), Global);
    generator.getAllSqlStmts(QStringLiteral("ex_7"), Exercise);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Workspace &w = workspace();
    // Every record is composed, none is printed.
    Wex::LogCapture capture(Wex::Debug);
    writeInput(w.secondServiceFile, data, size);
    writeInput(w.inputFile, data, size);
    runPipeline(w.inputFile);
    runPipeline(w.mainFile);
    return 0;
}
