// libFuzzer target: arbitrary bytes as a service description, and as the description of a
// second service found in a configuration directory, through the whole road from file to
// scripts: read, build, generateData and the scripts of both schemas.
//
// Qt's own messages are findings too: the library reports through its log records, so a
// warning from Qt (a DOM operation on a null node, an argument missing from a text) means the
// library misused it. And the guarded reading of the input must give what a plain
// QDomDocument::setContent of the same bytes gives, wherever it stays within its limits.
//
// Built by fuzz/run.sh (CODEGEN_FUZZ=ON, clang); fuzz_replay runs the same function over files
// in every build, so the seed corpus and tests/data/fuzz stay covered without clang.
#include <CodeGen/SqlGenerator.h>
#include <CodeGen/StructBuilder.h>
#include <CodeGen/reader/CompactTree_p.h>
#include <CodeGen/reader/SourceText_p.h>
#include <CodeGen/reader/XmlGuard_p.h>
#include <CodeGen/XmlReader.h>

#include "../tests/TreeText.h"

#include <WexLogger/WexLogConfig.h>
#include <wextools/wextools_filesystem.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace CodeGen;
using namespace CodeGen::TreeText;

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

[[noreturn]] void finding(const char *what, const QString &detail)
{
    std::fprintf(stderr, "fuzz_service: %s: %s\n", what, qPrintable(detail));
    std::fflush(stderr);
    std::abort();
}

void abortOnQtMessage(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    finding("message from Qt",
            QStringLiteral("%1 (%2:%3)")
                .arg(message, QString::fromUtf8(context.file ? context.file : "?"))
                .arg(context.line));
}

// Failures that come from the guard's limits, its own decoding or its refusal of entities it
// cannot resolve; the plain parser has none of these.
bool isGuardsOwnFailure(const QString &reason)
{
    static const QRegularExpression own(QStringLiteral(
        "^(.* is longer than \\d+ characters\\.|Element has more than \\d+ attributes\\."
        "|Elements are nested deeper than \\d+ levels\\.|Document has more than \\d+ nodes\\."
        "|File is larger than \\d+ bytes\\.|Entities and attribute defaults expand to more "
        "than \\d+ characters\\.|Entity '.*' cannot be resolved\\.|External entity '.*' is "
        "not supported\\.|Encountered incorrectly encoded content\\.|Encoding .* is "
        "unsupported|Read error: .*)$"));
    return own.match(reason).hasMatch();
}

// Bytes that are no text in the document's encoding: the plain parser reads them as U+FFFD (and
// goes on), the guard refuses them, in whichever words the parser finds for what it gets.
bool hasIncorrectlyEncodedContent(const QByteArray &data)
{
    QString encoding;
    if (const auto detected = QStringConverter::encodingForData(data, u'<')) {
        encoding = QString::fromLatin1(QStringConverter::nameForEncoding(*detected));
    } else {
        QXmlStreamReader declaration(data);
        if (declaration.readNext() == QXmlStreamReader::StartDocument)
            encoding = declaration.documentEncoding().toString();
    }
    QStringDecoder decoder(encoding.isEmpty() ? "UTF-8" : qPrintable(encoding));
    if (!decoder.isValid())
        return false;
    const QString text = decoder.decode(data);
    if (decoder.hasError() || text.contains(QChar::ReplacementCharacter))
        return true;
    // UTF-16 passes unpaired surrogates on; the two readings split the text differently.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (text.at(i).isSurrogate())
            return true;
    }
    return false;
}

// The tree as text, node by node. Not QDomDocument::toString: saving warns about encodings
// that it cannot write, which is no fault of the reading.
void appendTree(const QDomNode &node, int depth, QString *out)
{
    *out += QString(depth, u' ') + QString::number(node.nodeType()) + u' ' + node.nodeName() +
            u'=' + node.nodeValue() + u'\n';
    if (node.isDocumentType()) {
        const QDomDocumentType type = node.toDocumentType();
        *out += type.publicId() + u'|' + type.systemId() + u'|' + type.internalSubset() + u'\n';
    }
    const QDomNamedNodeMap attributes = node.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomNode attribute = attributes.item(i);
        *out += QString(depth + 1, u' ') + u'@' + attribute.nodeName() + u'=' +
                attribute.nodeValue() + u'\n';
    }
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
        appendTree(child, depth + 1, out);
}

QString treeText(const QDomDocument &document)
{
    QString text;
    appendTree(document, 0, &text);
    return text;
}

void compareWithPlainParser(const QByteArray &data)
{
    QDomDocument guarded;
    XmlGuard::Failure failure;
    const bool ok = XmlGuard::readDocument(data, &guarded, &failure);
    // The element tree the reader reads takes, refuses and words failures as the document tree.
    CompactTree compact;
    XmlGuard::Failure compactFailure;
    const bool compactOk = XmlGuard::readTree(data, &compact, &compactFailure);
    if (compactOk != ok ||
        (!ok && (compactFailure.reason != failure.reason || compactFailure.line != failure.line ||
                 compactFailure.column != failure.column)))
        finding("element tree and document tree differ in acceptance or failure",
                compactOk ? failure.reason : compactFailure.reason);
    if (ok && compactOk && elementsOf(compact) != elementsOf(guarded))
        finding("element tree and document tree differ", elementsOf(compact));
    if (compactOk) {
        const QString fault = sourceMapFault(data, compact);
        if (!fault.isEmpty())
            finding("element tree positions and the text differ", fault);
    }
    if (!ok && isGuardsOwnFailure(failure.reason))
        return; // the plain parser may spend without bound where the guard stopped
    QDomDocument plain;
    QString message;
    int line = 0;
    int column = 0;
    const bool plainOk = plain.setContent(data, false, &message, &line, &column);
    // Where both refuse in the same words on the same line, the bytes no text are no excuse.
    const bool sameFailure = !ok && !plainOk && failure.reason == message && failure.line == line;
    if (!ok && !sameFailure && hasIncorrectlyEncodedContent(data))
        return;
    if (ok != plainOk) {
        finding("guarded and plain reading differ",
                ok ? QStringLiteral("plain: %1 at %2:%3").arg(message).arg(line).arg(column)
                   : QStringLiteral("guard: %1 at %2:%3")
                         .arg(failure.reason)
                         .arg(failure.line)
                         .arg(failure.column));
    }
    if (ok && treeText(guarded) != treeText(plain))
        finding("guarded and plain trees differ", treeText(guarded));
    if (ok && plainOk && compactOk && elementsOf(compact) != elementsOf(plain))
        finding("element tree and plain tree differ", elementsOf(compact));
    // Fed in pieces, the parser may place an error inside a token that crosses a piece boundary
    // a few columns away from where it places it in the whole text (an unterminated comment
    // holding "--", for one); text and line agree. Such a column is no finding unless
    // CODEGEN_FUZZ_EXACT_COLUMNS is set, which the work on that difference runs with.
    static const bool exactColumns = qEnvironmentVariableIsSet("CODEGEN_FUZZ_EXACT_COLUMNS");
    const bool columnsDiffer = failure.column != column && exactColumns;
    if (!ok && (failure.reason != message || failure.line != line || columnsDiffer)) {
        finding("guarded and plain failures differ",
                QStringLiteral("guard: %1 at %2:%3, plain: %4 at %5:%6")
                    .arg(failure.reason)
                    .arg(failure.line)
                    .arg(failure.column)
                    .arg(message)
                    .arg(line)
                    .arg(column));
    }
}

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
        qInstallMessageHandler(abortOnQtMessage);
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
    } catch (const XmlReaderException &) {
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
    compareWithPlainParser(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
