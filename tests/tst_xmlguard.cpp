// Tests of the limits in front of the DOM: hostile files end in a clear failure with a
// position, and everything a real description may hold reads as the parser alone reads it
// (every fixture under tests/data is compared, tree or failure).
//
// Hostile inputs are generated while they are read (GeneratedDevice), so a 200 MB attribute
// costs no memory in the test itself. Set CODEGEN_XMLGUARD_FIGURES=1 to print the time each
// hostile row takes; scripts give each row its own process for its peak memory.
#include <CodeGen/reader/CompactTree_p.h>
#include <CodeGen/reader/SourceText_p.h>
#include <CodeGen/reader/XmlGuard_p.h>
#include <CodeGen/XmlReader.h>

#include "TreeText.h"

#include <WexLogger/WexLogConfig.h>
#include <wextools/wextools_filesystem.h>

#include <QBuffer>
#include <QDirIterator>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTemporaryFile>
#include <QXmlStreamReader>
#include <QtTest>

#include <sys/resource.h>

using namespace CodeGen;
using namespace CodeGen::TreeText;

namespace {

// A document given as parts, each repeated a number of times.
using Parts = QList<QPair<QByteArray, qint64>>;

// The common case of Parts: one text delivered a single time, for inputs small enough to be
// written out in full.
Parts once(const QByteArray &text)
{
    return {{text, 1}};
}

// Streams Parts without ever holding more than one part.
class GeneratedDevice : public QIODevice
{
public:
    explicit GeneratedDevice(const Parts &parts) : m_parts(parts)
    {
        // Unbuffered keeps QIODevice from holding a buffer of its own, so each read goes through
        // to readData and the parts stay the whole memory cost.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    // A sequential device has no total size to ask for, so an input that is too large can be
    // refused here only after that many bytes have been read.
    bool isSequential() const override { return true; }

protected:
    // Fills the buffer across the borders of copies and parts. With "ab" twice and "c" once, a
    // first read of 3 bytes gives "aba" and stops at offset 1 of the second copy; the next gives
    // "bc" and returns 2. After the last part it returns 0.
    qint64 readData(char *data, qint64 maxSize) override
    {
        qint64 written = 0;
        while (written < maxSize && m_part < m_parts.size()) {
            const QPair<QByteArray, qint64> &part = m_parts.at(m_part);
            // Moves on when all copies are delivered. A count of zero or an empty text yields
            // nothing and is passed over here, so the copy below always has at least one byte to
            // take.
            if (m_repeat >= part.second || part.first.isEmpty()) {
                ++m_part;
                m_repeat = 0;
                m_offset = 0;
                continue;
            }
            const qint64 n = std::min<qint64>(maxSize - written, part.first.size() - m_offset);
            memcpy(data + written, part.first.constData() + m_offset, size_t(n));
            written += n;
            m_offset += n;
            // A copy ended exactly here. Resetting the offset now keeps it below the part's size
            // at the top of the loop, so the length computed there is never zero.
            if (m_offset == part.first.size()) {
                m_offset = 0;
                ++m_repeat;
            }
        }
        return written;
    }
    // QIODevice leaves this pure virtual, so it has to exist; -1 reports an error to whoever tries
    // to write.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    Parts m_parts;
    qsizetype m_part = 0;
    // Copies of the current part already delivered in full; it counts up to the part's second
    // member.
    qint64 m_repeat = 0;
    // Bytes of the current copy already delivered, so that a read can stop in the middle of a copy
    // and the next one can resume there.
    qint64 m_offset = 0;
};

// A complete document type for a root named s with one internal entity. The value goes between
// double quotes unescaped, so it must not contain a double quote itself.
QByteArray entityDtd(const QByteArray &name, const QByteArray &value)
{
    return "<!DOCTYPE s [<!ENTITY " + name + " \"" + value + "\">]>";
}

// An empty root element with the attributes a0, a1 and so on. The names have to differ because a
// repeated attribute is an error of its own. The tag ends in exactly two characters, a slash and a
// bracket, which callers cut off with chopped(2) to continue the tag.
QByteArray manyAttributes(int count)
{
    QByteArray tag = "<s";
    for (int i = 0; i < count; ++i)
        tag += " a" + QByteArray::number(i) + "=\"\"";
    return tag + "/>";
}

// Ten entities, where each after the first refers ten times to the one before. l0 has 3
// characters, l1 has 30, and l9 stands for 10^9 copies of l0, or 3 billion characters, although
// its own literal is just 40 characters long.
QByteArray billionLaughs()
{
    QByteArray dtd = "<!DOCTYPE s [<!ENTITY l0 \"lol\">";
    for (int i = 1; i < 10; ++i)
        dtd += "<!ENTITY l" + QByteArray::number(i) + " \"" +
               QByteArray("&l" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
    return dtd + "]><s>&l9;</s>";
}

// The encoder adds no byte order mark by default. Rows that need one put U+FEFF in front of the
// text, which is then encoded like any other character.
QByteArray encode(const char *encoding, const QString &text)
{
    QStringEncoder encoder(encoding);
    return encoder.encode(text);
}

// Gives an empty string when the root or its attribute is missing, so the value a caller expects
// must not be empty if the comparison is to prove anything.
QString attributeOfRoot(const QDomDocument &document)
{
    return document.documentElement().attribute(QStringLiteral("a"));
}

// Written with the stream's encoding: saving with the declared one warns about encodings it
// cannot write (UTF-7).
QString treeOf(const QDomDocument &document)
{
    QString text;
    QTextStream stream(&text);
    // Both trees under comparison are written by this one call, with an indent of 1, so a
    // difference in the text comes from the trees and not from the way they are written.
    document.save(stream, 1, QDomNode::EncodingFromTextStream);
    return text;
}

// On Linux ru_maxrss is in kilobytes. It is the highest use since the process started and never
// falls again, so within one process a small row shows the peak of a larger one before it.
QString peakMemory()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return QStringLiteral("%1 MB").arg(usage.ru_maxrss / 1024);
}

// Bytes that are no text in the document's encoding, as the plain parser would decode them.
bool hasIncorrectlyEncodedContent(const QByteArray &data)
{
    QString encoding;
    // A byte order mark, or the byte pattern a leading '<' has in UTF-16 and UTF-32, decides
    // first. The declaration is asked for a name only when neither is there, since in a wide
    // encoding it could not be read as plain bytes.
    if (const auto detected = QStringConverter::encodingForData(data, u'<')) {
        encoding = QString::fromLatin1(QStringConverter::nameForEncoding(*detected));
    } else {
        // A document without a declaration also starts with StartDocument but names no encoding.
        // If the first token is an error instead, the name stays empty as well, and both cases
        // fall back to UTF-8 below.
        QXmlStreamReader declaration(data);
        if (declaration.readNext() == QXmlStreamReader::StartDocument)
            encoding = declaration.documentEncoding().toString();
    }
    QStringDecoder decoder(encoding.isEmpty() ? "UTF-8" : qPrintable(encoding));
    // An encoding name no converter knows says nothing about the bytes. Answering false keeps such
    // a document in the strict comparison, where guard and parser must fail in the same words.
    if (!decoder.isValid())
        return false;
    // Some converters put U+FFFD in the text without raising their error flag, so both are looked
    // at. A genuine U+FFFD in the document therefore counts as well.
    const QString text = decoder.decode(data);
    if (decoder.hasError() || text.contains(QChar::ReplacementCharacter))
        return true;
    // UTF-16 passes unpaired surrogates on; the two readings split the text differently.
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate followed by a low one is a whole character and is stepped over as a
        // pair, so any surrogate the next test meets stands alone. D83D DE00 passes; D83D followed
        // by a letter, or DE00 first, does not.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (text.at(i).isSurrogate())
            return true;
    }
    return false;
}

// Each three-character reference to a value of this length brings 3000 characters, so 350 of them
// pass 1048576 while the source grows by just 1050 bytes.
const QByteArray longValue(3000, 'a');
// 1024 uses of this value give 1024 * 1024 = 1048576 characters, exactly the limit on expansion.
const QByteArray limitValue(1024, 'v');

} // namespace

// The macro has to stand at global scope, outside the unnamed namespace, and ahead of the
// functions that use Parts as a column of test data.
Q_DECLARE_METATYPE(Parts)

class TestXmlGuard : public QObject
{
    Q_OBJECT

private slots:
    // Qt's DOM and parser report misuse by warnings; the guarded reading must give none.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }
    // Qt Test pairs a slot with the one of the same name plus _data: the data slot fills the
    // table, then the test runs once for each row, with init before each of these runs.
    void hostileInputFails_data();
    void hostileInputFails();
    void limitsHoldAtTheirEdge_data();
    void limitsHoldAtTheirEdge();
    void equalsSignsInValuesAreNoAttributes();
    void realContentReads_data();
    void realContentReads();
    void treeEqualsParserAlone_data();
    void treeEqualsParserAlone();
    void failureHasPosition();
    void lineFeedsCounted_data();
    void lineFeedsCounted();
    void oversizedFileFailsBeforeReading();
    void scanFindsFirstStartElement();
    void scanStopsAtHostileInput_data();
    void scanStopsAtHostileInput();
    void readerReportsHostileServiceFile_data();
    void readerReportsHostileServiceFile();
    void readerGuardsOtherServicesFiles();
};

// The reasons are compared as whole strings with their numbers written out, so changing a limit or
// a wording shows up here and has to be made in both places.
void TestXmlGuard::hostileInputFails_data()
{
    QTest::addColumn<Parts>("parts");
    QTest::addColumn<QString>("reason");

    const QString expansion =
        QStringLiteral("Entities and attribute defaults expand to more than 1048576 characters.");
    const QString unresolved = QStringLiteral("Entity 'x' cannot be resolved.");
    // The value of p is a comment of 4 + 1000 + 3 = 1007 characters, so 66 references already pass
    // 65536. The internal subset is left open on purpose: the rows add their references inside it
    // and close it in a later part.
    const QByteArray pe = "<!DOCTYPE s [<!ENTITY % p \"<!--" + QByteArray(1000, 'a') + "-->\">";

    QTest::newRow("entity-expansion-text")
        << Parts{{entityDtd("e", longValue) + "<s>", 1}, {"&e;", 100000}, {"</s>", 1}} << expansion;
    // The same expansion inside one attribute value. The parser hands out a start tag only when it
    // is complete, so the limit must take hold before there is any token to look at.
    QTest::newRow("entity-expansion-attribute")
        << Parts{{entityDtd("e", longValue) + "<s a=\"", 1}, {"&e;", 100000}, {"\"/>", 1}}
        << expansion;
    // No single literal is long here, so a check on the length of each entity's own value would
    // let it through; the nested expansion has to be counted.
    QTest::newRow("entity-expansion-nested") << once(billionLaughs()) << expansion;
    // Entity a refers to b and b back to a, with 500 characters added on each round. The expected
    // words are the parser's own: a cycle is refused as such and not as an expansion that grew too
    // large.
    QTest::newRow("entity-cycle") << Parts{{"<!DOCTYPE s [<!ENTITY a \"" + longValue.left(500) +
                                                "&b;\"><!ENTITY b \"&a;\">]><s>",
                                            1},
                                           {"&b;", 10},
                                           {"</s>", 1}}
                                  << QStringLiteral("Self-referencing entity detected.");
    // Contains no reference at all: each four-byte element receives a default value of 3000
    // characters from the attribute list, so defaults must count toward the same total as
    // entities.
    QTest::newRow("attribute-default-expansion")
        << Parts{{"<!DOCTYPE s [<!ATTLIST a x CDATA \"" + longValue + "\">]><s>", 1},
                 {"<a/>", 100000},
                 {"</s>", 1}}
        << expansion;
    QTest::newRow("parameter-entity-expansion")
        << Parts{{pe, 1}, {"%p;", 1000000}, {"]><s/>", 1}}
        << QStringLiteral("Document type declaration is longer than 65536 characters.");
    // The parser reports comments inside the declaration as tokens of their own.
    QTest::newRow("parameter-entity-expansion-between-comments")
        << Parts{{pe, 1}, {"%p;<!---->", 300000}, {"]><s/>", 1}}
        << QStringLiteral("Document type declaration is longer than 65536 characters.");
    // The entity names a file on the machine. It must fail with the entity's name; reading the
    // file or quietly leaving a gap between a and b would both be wrong.
    QTest::newRow("external-entity")
        << once("<!DOCTYPE s [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><s>a&x;b</s>")
        << QStringLiteral("External entity 'x' is not supported.");
    QTest::newRow("external-entity-public")
        << once("<!DOCTYPE s [<!ENTITY x PUBLIC \"-//x//y\" \"x.ent\">]><s>&x;</s>")
        << QStringLiteral("External entity 'x' is not supported.");
    // A parameter entity is used inside the declaration itself, so the refusal must come although
    // the document's content contains no reference.
    QTest::newRow("external-parameter-entity")
        << once("<!DOCTYPE s [<!ENTITY % x SYSTEM \"file:///etc/passwd\"> %x;]><s/>")
        << QStringLiteral("External entity 'x' is not supported.");
    // With an external subset named, the entity could be declared there, so the parser reports it
    // as unresolved and not as undeclared. The row undeclared-entity has no document type and gets
    // the other wording.
    QTest::newRow("unresolved-entity-text")
        << once("<!DOCTYPE s SYSTEM \"service.dtd\"><s>a&x;b</s>") << unresolved;
    QTest::newRow("unresolved-entity-attribute")
        << once("<!DOCTYPE s SYSTEM \"service.dtd\"><s a=\"1&x;2\"/>") << unresolved;
    QTest::newRow("undeclared-entity")
        << once("<s a=\"&x;\"/>") << QStringLiteral("Entity 'x' not declared.");
    QTest::newRow("deep-nesting") << Parts{{"<a>", 100000}, {"</a>", 100000}}
                                  << QStringLiteral("Elements are nested deeper than 256 levels.");
    // 200 million characters in a tag that is not finished until the very end, so the length has
    // to be measured while the tag is still coming in.
    QTest::newRow("huge-attribute")
        << Parts{{"<s a=\"", 1}, {QByteArray(1000, 'x'), 200000}, {"\"/>", 1}}
        << QStringLiteral("Start tag is longer than 65536 characters.");
    QTest::newRow("huge-text") << Parts{{"<s>", 1}, {QByteArray(1000, 'x'), 200000}, {"</s>", 1}}
                               << QStringLiteral("Text is longer than 1048576 characters.");
    QTest::newRow("huge-cdata")
        << Parts{{"<s><![CDATA[", 1}, {QByteArray(1000, 'x'), 200000}, {"]]></s>", 1}}
        << QStringLiteral("CDATA section is longer than 1048576 characters.");
    // Comments have no length limit of their own, as the row large-comment shows with 3 MB. What
    // stops this one is the number of bytes read from the device.
    QTest::newRow("huge-comment") << Parts{{"<s><!--", 1},
                                           {QByteArray(1000, 'x'), 200000},
                                           {"--></s>", 1}}
                                  << QStringLiteral("File is larger than 67108864 bytes.");
    QTest::newRow("many-attributes")
        << once(manyAttributes(100000)) << QStringLiteral("Element has more than 1024 attributes.");
    // The parser reports text, and whitespace in the prolog, only after it has seen what
    // follows; the start tag must be measured as one all the same.
    QTest::newRow("many-attributes-after-prolog-comment")
        << Parts{{"<!--" + QByteArray(8180, 'c') + "-->\n", 1}, {manyAttributes(100000), 1}}
        << QStringLiteral("Element has more than 1024 attributes.");
    // The text in front ends at byte 3 + 8185 = 8188, and the comment in the row above at 4 + 8180
    // + 3 + 1 = 8188. The long tag thus begins four bytes before the end of the first 8192-byte
    // piece, and the rest of it comes in later ones.
    QTest::newRow("many-attributes-after-text")
        << Parts{{"<s>" + QByteArray(8185, 'x'), 1}, {manyAttributes(100000) + "</s>", 1}}
        << QStringLiteral("Element has more than 1024 attributes.");
    // A start tag the parser has not finished is measured as it comes: the 1025th attribute
    // counts while its value is still being read (the document ends inside it).
    const QByteArray unfinished = manyAttributes(1024).chopped(2) + " z=\"" + longValue.repeated(7);
    // The tag has 1025 attributes but is only about 29000 characters long, so the limit on tag
    // length cannot be what refuses it.
    QTest::newRow("attributes-over-limit-in-unfinished-tag")
        << once(unfinished) << QStringLiteral("Element has more than 1024 attributes.");
    // z is the 1024th attribute and still allowed. The only thing wrong is that the document ends,
    // and the reason must say so.
    QTest::newRow("attributes-at-limit-in-unfinished-tag")
        << once(manyAttributes(1023).chopped(2) + " z=\"" + longValue.repeated(7))
        << QStringLiteral("Premature end of document.");
    QByteArray quoted = "<s";
    // Both kinds of quotes take turns, and the values hold equals signs and the other kind of
    // quote. There are 1100 attributes but 2750 equals signs, so the count has to follow the
    // quoting.
    for (int i = 0; i < 1100; ++i)
        quoted += " a" + QByteArray::number(i) + (i % 2 ? "='=\"='" : "=\"x=y\"");
    QTest::newRow("many-attributes-with-equals-in-values")
        << once(quoted + "/>") << QStringLiteral("Element has more than 1024 attributes.");
    // A million elements alone stay below 3000000, so the three attributes of each must count as
    // nodes too. At 45 bytes an element the input is about 45 MB, which keeps the limit on file
    // size from being reached first.
    QTest::newRow("million-elements")
        << Parts{{"<s>", 1},
                 {"<column name=\"c\" datatype=\"int\" comment=\"x\"/>", 1000000},
                 {"</s>", 1}}
        << QStringLiteral("Document has more than 3000000 nodes.");
    // C3 opens a two-byte sequence, but 28 is an opening parenthesis and no continuation byte.
    QTest::newRow("invalid-utf8") << once("<s a=\"\xc3\x28\"/>")
                                  << QStringLiteral("Encountered incorrectly encoded content.");
    // E2 82 are the first two bytes of a three-byte character, and then the input ends. The
    // incomplete character must be reported and not the comment that is never closed.
    QTest::newRow("truncated-utf8")
        << once("<s/><!-- \xe2\x82") << QStringLiteral("Encountered incorrectly encoded content.");
    // ICU's UTF-7 does not report '~' as an error, but gives U+0000 for it.
    QTest::newRow("utf7-invalid-character-in-name")
        << once("<?xml version=\"1.0\" encoding=\"UTF-7\"?><s a~b=\"1\"/>")
        << QStringLiteral("Encountered incorrectly encoded content.");
    // The length has to be given because the literal holds a NUL byte, at which a plain conversion
    // from a C string would stop.
    QTest::newRow("nul-byte") << once(QByteArray("<s a=\"x\0y\"/>", 12))
                              << QStringLiteral("Encountered incorrectly encoded content.");
    QTest::newRow("unsupported-encoding")
        << once("<?xml version=\"1.0\" encoding=\"no-such-encoding\"?><s/>")
        << QStringLiteral("Encoding no-such-encoding is unsupported");
}

void TestXmlGuard::hostileInputFails()
{
    QFETCH(Parts, parts);
    QFETCH(QString, reason);
    GeneratedDevice device(parts);
    QDomDocument document;
    XmlGuard::Failure failure;
    QElapsedTimer timer;
    timer.start();
    const bool ok = XmlGuard::readDocument(&device, &document, &failure);
    // Printed before the checks below, because a failing check returns from the function and the
    // figures would be lost for just the row they are needed for.
    if (qEnvironmentVariableIsSet("CODEGEN_XMLGUARD_FIGURES"))
        qInfo().noquote() << QTest::currentDataTag() << timer.elapsed() << "ms, peak"
                          << peakMemory() << "-" << failure.reason << "at" << failure.line << ":"
                          << failure.column;
    QVERIFY(!ok);
    QCOMPARE(failure.reason, reason);
    QVERIFY(failure.line >= 1);
    // A failed read must leave no root behind, so a caller who misses the return value cannot take
    // half a tree for a description.
    QVERIFY(document.documentElement().isNull());
}

// Rows come in pairs around a limit: the largest input that must read and the next larger one that
// must not. An off-by-one in a limit fails one row of its pair.
void TestXmlGuard::limitsHoldAtTheirEdge_data()
{
    QTest::addColumn<Parts>("parts");
    QTest::addColumn<bool>("ok");

    // The root stays open here; the rows put their references into it and close it. 1024
    // references give exactly 1048576 characters, and 1025 give 1049600.
    const QByteArray dtd = entityDtd("e", limitValue) + "<s>";
    QTest::newRow("expansion-at-limit") << Parts{{dtd, 1}, {"&e;", 1024}, {"</s>", 1}} << true;
    QTest::newRow("expansion-over-limit") << Parts{{dtd, 1}, {"&e;", 1025}, {"</s>", 1}} << false;
    // One reference may add 1024 characters to its own three.
    QTest::newRow("reference-at-limit")
        << once(entityDtd("e", limitValue + "vvv") + "<s>&e;</s>") << true;
    QTest::newRow("reference-over-limit")
        << once(entityDtd("e", limitValue + "vvvv") + "<s>&e;</s>") << false;
    QTest::newRow("depth-at-limit") << Parts{{"<a>", 256}, {"</a>", 256}} << true;
    QTest::newRow("depth-over-limit") << Parts{{"<a>", 257}, {"</a>", 257}} << false;
    QTest::newRow("attributes-at-limit") << once(manyAttributes(1024)) << true;
    QTest::newRow("attributes-over-limit") << once(manyAttributes(1025)) << false;
    // 1024 * 1024 characters are exactly the limit; the row below adds a single x in front of the
    // end tag.
    QTest::newRow("text-at-limit")
        << Parts{{"<s>", 1}, {QByteArray(1024, 'x'), 1024}, {"</s>", 1}} << true;
    QTest::newRow("text-over-limit")
        << Parts{{"<s>", 1}, {QByteArray(1024, 'x'), 1024}, {"x</s>", 1}} << false;
    // The value has 63 * 1024 + 1017 = 65529 characters. With the name, the blank, the attribute
    // and its quotes that makes 65535 between the angle brackets and 65537 including them, and it
    // must still read. In the next row the value alone fills 65536.
    QTest::newRow("tag-at-limit") << Parts{{"<s a=\"", 1},
                                           {QByteArray(1024, 'x'), 63},
                                           {QByteArray(1017, 'x') + "\">", 1},
                                           {"</s>", 1}}
                                  << true;
    QTest::newRow("tag-over-limit")
        << Parts{{"<s a=\"", 1}, {QByteArray(1024, 'x'), 64}, {"\">", 1}, {"</s>", 1}} << false;
}

void TestXmlGuard::limitsHoldAtTheirEdge()
{
    QFETCH(Parts, parts);
    QFETCH(bool, ok);
    GeneratedDevice device(parts);
    QDomDocument document;
    XmlGuard::Failure failure;
    QCOMPARE(XmlGuard::readDocument(&device, &document, &failure), ok);
    // Success with no root would mean that the tree was dropped on the way, so the flag alone is
    // not enough.
    if (ok)
        QVERIFY2(!document.documentElement().isNull(), qPrintable(failure.reason));
}

// A value may hold any number of '=': a view's filter over thousands of terms, a comment. The
// start tag crosses the boundary between two pieces of the input at every offset of the first
// two pieces.
void TestXmlGuard::equalsSignsInValuesAreNoAttributes()
{
    // 2000 terms hold 2000 equals signs, nearly twice the limit on attributes, in about 29000
    // characters, well below the limit on tag length. Taking signs for attributes is the way this
    // could fail.
    QByteArray filter = "kind = 0";
    for (int i = 1; i < 2000; ++i)
        filter += " OR kind = " + QByteArray::number(i);
    const QByteArray view = "<s><view name=\"v\" comment=\"c\" exerciseDependency=\"global\" "
                            "filter=\"" +
                            filter + "\"/></s>";
    QDomDocument document;
    XmlGuard::Failure failure;
    QVERIFY2(XmlGuard::readDocument(view, &document, &failure), qPrintable(failure.reason));
    QCOMPARE(document.documentElement().firstChildElement().attribute(QStringLiteral("filter")),
             QString::fromLatin1(filter));

    // 1100 repeats of a name followed by an equals sign, which is what the start of an attribute
    // looks like, inside a value.
    const QByteArray equals = QByteArray("a=").repeated(1100);
    // Each step makes the first element one byte longer and so moves the second tag by one byte
    // across the borders of the pieces. Document and failure are reused, so each read must also
    // replace what the last one left.
    for (int offset = 0; offset < 2 * 8192; ++offset) {
        const QByteArray data = "<s><p a=\"" + QByteArray(offset, 'x') + "\"/><t c=\"" + equals +
                                "\" d='b=\"=\"' e=\"'='\"/></s>";
        // The message names the offset, since 16384 reads share one row and the failing one could
        // not be told otherwise.
        if (!XmlGuard::readDocument(data, &document, &failure))
            QFAIL(qPrintable(QStringLiteral("offset %1: %2").arg(offset).arg(failure.reason)));
        const QDomElement t = document.documentElement().lastChildElement();
        QCOMPARE(t.attribute(QStringLiteral("c")).size(), equals.size());
        // A value in single quotes may contain double quotes. Losing track of which quote opened
        // the value would cut it short or run into the next attribute.
        QCOMPARE(t.attribute(QStringLiteral("d")), QStringLiteral("b=\"=\""));
    }
}

void TestXmlGuard::realContentReads_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("value");

    const QString euro = QStringLiteral("\u20ac");
    // The three characters take two, three and four bytes in UTF-8, and the last is a surrogate
    // pair in UTF-16, so each length of sequence is covered.
    const QString text = QStringLiteral("<s a=\"\u00e9\u20ac\U0001F600\"/>");

    // The named DTD does not exist anywhere near the test. That must not matter as long as the
    // document uses no entity that would have to come from it.
    QTest::newRow("doctype-system")
        << QByteArray("<!DOCTYPE s SYSTEM \"service.dtd\"><s a=\"v\"/>") << QStringLiteral("v");
    QTest::newRow("doctype-public")
        << QByteArray("<!DOCTYPE s PUBLIC \"-//x//DTD y//EN\" \"y.dtd\"><s a=\"v\"/>")
        << QStringLiteral("v");
    QTest::newRow("internal-entity")
        << QByteArray(entityDtd("ns", "A::B") + "<s a=\"&ns;-&ns;\">&ns;</s>")
        << QStringLiteral("A::B-A::B");
    QTest::newRow("predefined-entities")
        << QByteArray("<s a=\"&lt;&gt;&amp;&apos;&quot;\">&lt;&amp;</s>")
        << QStringLiteral("<>&'\"");
    QTest::newRow("character-references") << QByteArray("<s a=\"&#65;&#x42;&#x20AC;&#128512;\"/>")
                                          << QStringLiteral("AB\u20ac\U0001F600");
    QTest::newRow("comments-instructions-cdata")
        << QByteArray("<?xml version=\"1.0\"?>\n<!-- head -->\n<?pi x?>\n<!DOCTYPE s>\n"
                      "<!-- c --><s a=\"v\"><![CDATA[<&>]]><!-- in --></s>\n<!-- tail -->\n")
        << QStringLiteral("v");
    // 3 MB is more than the limits on text, tags and document types allow; a real description may
    // hold a long comment, so it must read.
    QTest::newRow("large-comment")
        << QByteArray("<s a=\"v\"><!--" + QByteArray(3 * 1024 * 1024, 'x') + "--></s>")
        << QStringLiteral("v");
    QTest::newRow("utf8-bom") << QByteArray("\xef\xbb\xbf" + text.toUtf8())
                              << QStringLiteral("\u00e9\u20ac\U0001F600");
    QTest::newRow("utf16le-bom") << encode("UTF-16LE", QChar(0xfeff) + text)
                                 << QStringLiteral("\u00e9\u20ac\U0001F600");
    QTest::newRow("utf16be-bom") << encode("UTF-16BE", QChar(0xfeff) + text)
                                 << QStringLiteral("\u00e9\u20ac\U0001F600");
    // Nothing marks the encoding but the zero byte after the leading '<'.
    QTest::newRow("utf16le-no-bom")
        << encode("UTF-16LE", text) << QStringLiteral("\u00e9\u20ac\U0001F600");
    QTest::newRow("utf32le-bom") << encode("UTF-32LE", QChar(0xfeff) + text)
                                 << QStringLiteral("\u00e9\u20ac\U0001F600");
    QTest::newRow("latin1-declared")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><s a=\"\xe9\"/>")
        << QStringLiteral("\u00e9");
    // Euro signs tell similar tables apart: 80 is a control code in ISO-8859-1, and A4 in the next
    // row is the currency sign there. Falling back to ISO-8859-1 would read without an error but
    // give a different value.
    QTest::newRow("windows1252-declared")
        << QByteArray("<?xml version='1.0' encoding='windows-1252'?><s a=\"\x80\"/>") << euro;
    QTest::newRow("iso8859-15-declared")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-15\" ?><s a=\"\xa4\"/>") << euro;
    // Each character takes two bytes, and the last byte, 7B, would be an opening brace if it were
    // read alone.
    QTest::newRow("shift-jis-declared")
        << QByteArray("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><s a=\"\x93\xfa\x96\x7b\"/>")
        << QStringLiteral("\u65e5\u672c");
}

void TestXmlGuard::realContentReads()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, value);
    QDomDocument document;
    XmlGuard::Failure failure;
    QVERIFY2(XmlGuard::readDocument(data, &document, &failure),
             qPrintable(QStringLiteral("%1 at %2:%3")
                            .arg(failure.reason, QString::number(failure.line),
                                 QString::number(failure.column))));
    QCOMPARE(attributeOfRoot(document), value);
}

void TestXmlGuard::treeEqualsParserAlone_data()
{
    QTest::addColumn<QByteArray>("data");

    QDirIterator it(QStringLiteral(CODEGEN_TEST_DATA_DIR), {QStringLiteral("*.xml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The path below the data directory serves as the row's name, so files of the same name in
        // different directories stay apart in the output.
        QTest::newRow(
            qPrintable(QDir(QStringLiteral(CODEGEN_TEST_DATA_DIR)).relativeFilePath(path)))
            << file.readAll();
    }

    // Characters, references and markup across the boundaries of the pieces the input is read
    // in (8 KiB of raw bytes), in one- to four-byte encodings.
    const QString tail = QStringLiteral(
        "\u00e9\U0001F600&e;&#x1F600;<b c=\"&e;\u20ac\"/>&amp;<![CDATA[x]]><!--y--><?z w?>");
    // Each shift takes one character from the filler and so moves the border of a piece one place
    // further into the markup behind it. The prolog rows below run the same way, from just after
    // the comment's line to just behind the root's start tag.
    for (int shift = 0; shift < 12; ++shift) {
        // Document type and root take 34 characters and the filler 8144 - shift, so the tail
        // starts at 8178 - shift. In UTF-8 the border at byte 8192 falls 13 + shift bytes into the
        // tail, within the character reference or the tag of b. In UTF-16 and UTF-32 the end of
        // the second and the fourth piece falls 13 + shift units into it.
        const QString doc = QStringLiteral("<!DOCTYPE s [<!ENTITY e \"\u00e9e\">]><s>") +
                            QString(8192 - 48 - shift, u'x') + tail.repeated(3) +
                            QStringLiteral("</s>");
        for (const char *encoding : {"UTF-8", "UTF-16LE", "UTF-32BE"}) {
            // UTF-8 is the default and is left unmarked; the wide encodings start with their byte
            // order mark, which also moves their text by one unit.
            const QByteArray bom =
                QByteArray(encoding) == "UTF-8" ? QByteArray() : encode(encoding, QChar(0xfeff));
            QTest::addRow("boundary-%s-%d", encoding, shift) << bom + encode(encoding, doc);
        }
        // A comment, then blanks and the root, around the end of the first piece.
        QTest::addRow("prolog-boundary-%d", shift)
            << QByteArray("<?xml version=\"1.0\"?>\n<!--" + QByteArray(8192 - 30 - shift, 'c') +
                          "-->\n  <s a=\"v\">text</s>\n");
    }

    // Tokens the parser reports where the tree has no place for them: a document type past the
    // prolog, and what may follow the root.
    const QByteArray doctype = "<!DOCTYPE s [<!ENTITY e \"v\">]>";
    // These rows carry no expected result. Whatever the parser alone makes of the input, a tree or
    // a failure with its words and position, is what the guarded reading must give.
    QTest::newRow("doctype-in-element") << QByteArray("<s><!DOCTYPE service></s>");
    QTest::newRow("doctype-in-nested-element")
        << QByteArray("<s>\n  <a>\n<!DOCTYPE service>\n    <b/>\n  </a>\n  <c/>\n</s>");
    QTest::newRow("doctype-before-first-child") << QByteArray("<s>" + doctype + "<a/>&e;</s>");
    QTest::newRow("doctype-after-root") << QByteArray("<s></s>\n" + doctype);
    QTest::newRow("second-doctype-in-element")
        << QByteArray(doctype + "<s>&e;<!DOCTYPE t [<!ENTITY f \"w\">]>&f;</s>");
    QTest::newRow("doctype-after-prolog-comment-and-instruction")
        << QByteArray("<?xml version='1.0'?><!--c--><?pi d?>" + doctype + "<s>&e;</s>");
    QTest::newRow("two-doctypes-in-prolog") << QByteArray("<!DOCTYPE s><!DOCTYPE t><s/>");
    QTest::newRow("markup-declaration-in-element") << QByteArray("<s><!ENTITY x \"y\"></s>");
    QTest::newRow("markup-declaration-after-root") << QByteArray("<s/><!ELEMENT x ANY>");
    QTest::newRow("instruction-after-root") << QByteArray("<s/><?pi x?>\n<?pi y?>");
    QTest::newRow("comment-after-root") << QByteArray("<s/><!-- c -->");
    QTest::newRow("text-after-root") << QByteArray("<s/>text");
    QTest::newRow("reference-after-root") << QByteArray("<s/>&amp;");
    QTest::newRow("blanks-after-root") << QByteArray("<s/>\n  \n");
    QTest::newRow("cdata-after-root") << QByteArray("<s/><![CDATA[x]]>");
    QTest::newRow("cdata-before-root") << QByteArray("<![CDATA[x]]><s/>");
    QTest::newRow("text-before-root") << QByteArray("x<s/>");
    QTest::newRow("second-root") << QByteArray("<s/><t/>");
    QTest::newRow("second-root-with-content") << QByteArray("<s/><t>x</t>");
    QTest::newRow("end-tag-after-root") << QByteArray("<s/></s>");
    QTest::newRow("declaration-after-root") << QByteArray("<s/><?xml version='1.0'?>");
    // The converter would take these names for UTF-8; the parser refuses them first.
    QTest::newRow("encoding-name-not-well-formed")
        << QByteArray("<?xml version='1.0' encoding='UTF\xa6\xa6-8'?><s/>");
    QTest::newRow("encoding-name-with-blank")
        << QByteArray("<?xml version='1.0' encoding='UTF 8'?><s/>");
    // Fewer than four bytes: the parser decides on no encoding.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("two-bytes") << QByteArray("x>");
    // The explicit length is needed because a NUL byte sits in the middle.
    QTest::newRow("three-bytes-with-nul") << QByteArray("\x1c\x00>", 3);
    QTest::newRow("three-bytes-element") << QByteArray("<a>");
    // The target merely begins like the declaration's. Its encoding text belongs to an ordinary
    // instruction and must not be taken for the document's encoding.
    QTest::newRow("instruction-named-like-declaration")
        << QByteArray("<?xmlfoo encoding=\"x y\"?>text<s/>");
    // Holds two errors, a bad encoding name and an end tag that does not match. The one reported
    // has to be the one the parser alone reports.
    QTest::newRow("encoding-name-bad-then-content")
        << QByteArray("<?xml version='1.0' encoding='a b'?>\n<s><t></s>");
    QTest::newRow("encoding-name-starting-with-digit")
        << QByteArray("<?xml version='1.0' encoding='8859-1'?><s/>");

    // The trees share recurring names and values (the document tree through a cache of fixed
    // size, the element tree by interning them): far more distinct texts than the cache has
    // room for, of equal and different lengths, empty ones, and texts recurring at once and
    // much later, must each keep their own text.
    QByteArray many = "<s>";
    for (int i = 0; i < 40000; ++i) {
        // Numbers recur after 20000 elements, which is the late recurrence. As 20000 is divisible
        // by 8, the padding of c recurs with them, so the second half repeats the first half's
        // texts exactly. The values of b and d repeat from one element to the next.
        const QByteArray n = QByteArray::number(i % 20000);
        many += "<e" + n + " a" + n + "=\"v" + n + "\" b=\"int\" c=\"" +
                QByteArray(60 + i % 8, 'x') + n + "\" d=\"\"/>";
    }
    QTest::newRow("recurring-and-distinct-texts") << many + "</s>";
}

void TestXmlGuard::treeEqualsParserAlone()
{
    QFETCH(QByteArray, data);
    QDomDocument plain;
    QString message;
    int line = 0;
    int column = 0;
    // The reference reading: the same bytes given straight to QDomDocument, without namespace
    // processing, and with its message and position kept for comparison.
    const bool ok = plain.setContent(data, false, &message, &line, &column);
    QDomDocument guarded;
    XmlGuard::Failure failure;
    const bool guardedOk = XmlGuard::readDocument(data, &guarded, &failure);
    // The element tree takes and refuses what the document tree does, in its words.
    CompactTree compact;
    XmlGuard::Failure compactFailure;
    QCOMPARE(XmlGuard::readTree(data, &compact, &compactFailure), guardedOk);
    if (guardedOk) {
        // An empty string means that no fault was found. The comparison prints the fault itself
        // when there is one, which a plain check would not.
        QCOMPARE(sourceMapFault(data, compact), QString());
        QCOMPARE(elementsOf(compact), elementsOf(guarded));
        if (ok)
            QCOMPARE(elementsOf(compact), elementsOf(plain));
    } else {
        // The element tree is held to the guarded document tree and not to the plain parser, so
        // these lines also apply to rows where guard and parser are allowed to differ below.
        QCOMPARE(compactFailure.reason, failure.reason);
        QCOMPARE(compactFailure.line, failure.line);
        QCOMPARE(compactFailure.column, failure.column);
    }
    // The parser reads bytes that are no text in some encodings (UTF-7) as U+FFFD and goes on,
    // or stops later on what it made of them; the guard refuses them where it meets them, in
    // whichever words the parser finds for what it gets. Where both refuse alike, they compare
    // as any other failure.
    const bool sameFailure =
        !ok && failure.reason == message && failure.line == line && failure.column == column;
    // The one permitted difference, and a narrow one: the guard refused, not in the parser's words
    // and place, and the bytes really are no text in their encoding. Anything else goes on to the
    // strict comparison.
    if (!guardedOk && !sameFailure && hasIncorrectlyEncodedContent(data)) {
        QVERIFY2(failure.line > 0, qPrintable(failure.reason));
        // Where the parser accepted the bytes, its tree must show a trace of the damage. Without
        // one the guard would have refused a document that reads properly.
        if (ok) {
            const QString plainTree = treeOf(plain);
            bool substituted = plainTree.contains(QChar::ReplacementCharacter);
            for (const QChar c : plainTree)
                substituted = substituted || c.isSurrogate();
            QVERIFY2(substituted, "the parser read the text without a substitute");
        } else {
            // Where both refuse, the guard must stop at the parser's position or ahead of it.
            // Columns count only on the same line: 3:40 is ahead of 4:2.
            QVERIFY2(failure.line < line || (failure.line == line && failure.column <= column),
                     qPrintable(QStringLiteral("guard: %1 at %2:%3, plain: %4 at %5:%6")
                                    .arg(failure.reason)
                                    .arg(failure.line)
                                    .arg(failure.column)
                                    .arg(message)
                                    .arg(line)
                                    .arg(column)));
        }
        // The strict comparison below cannot hold for these bytes, so the row ends here.
        return;
    }
    QCOMPARE(guardedOk, ok);
    if (ok) {
        QCOMPARE(treeOf(guarded), treeOf(plain));
    } else {
        QCOMPARE(failure.reason, message);
        QCOMPARE(failure.line, line);
        QCOMPARE(failure.column, column);
    }
}

void TestXmlGuard::failureHasPosition()
{
    QByteArray deep;
    for (int i = 0; i < 300; ++i)
        deep += "  <a>\n";
    QDomDocument document;
    XmlGuard::Failure failure;
    QVERIFY(!XmlGuard::readDocument(deep, &document, &failure));
    QCOMPARE(failure.line, 257);
    QCOMPARE(failure.column, 5);

    const QByteArray bad = "<s>\n  <t a=\"ok\"/>\n  <t a=\"\xff\"/>\n</s>";
    QVERIFY(!XmlGuard::readDocument(bad, &document, &failure));
    QCOMPARE(failure.reason, QStringLiteral("Encountered incorrectly encoded content."));
    QCOMPARE(failure.line, 3);
    // Eight characters stand in front of the bad byte on its line, so the column counts what was
    // read before the failure.
    QCOMPARE(failure.column, 8);

    const QByteArray big =
        "<s>\n<t/>\n<t a=\"" + QByteArray(XmlGuard::MaxTagChars, 'x') + "\"/>\n</s>";
    QVERIFY(!XmlGuard::readDocument(big, &document, &failure));
    QCOMPARE(failure.reason, QStringLiteral("Start tag is longer than 65536 characters."));
    QCOMPARE(failure.line, 3);
    QCOMPARE(failure.column, 0);

    // Far behind text already dropped: its lines still count.
    const QByteArray late = "<s>\n" + QByteArray("<t/>\n").repeated(100000) + "  <t a=\"" +
                            QByteArray(XmlGuard::MaxTagChars, 'x') + "\"/>\n</s>";
    QVERIFY(!XmlGuard::readDocument(late, &document, &failure));
    QCOMPARE(failure.reason, QStringLiteral("Start tag is longer than 65536 characters."));
    // One line for the root, 100000 for the small elements, and then the line of the long tag;
    // column 2 is its start behind the indentation.
    QCOMPARE(failure.line, 100002);
    QCOMPARE(failure.column, 2);
}

void TestXmlGuard::lineFeedsCounted_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("short tail") << QStringLiteral("a\nb");
    QTest::newRow("one word") << QStringLiteral("\n\n\n\n");
    // Seven characters: one word of four and a tail of three, with line feeds in both.
    QTest::newRow("word and tail") << QStringLiteral("\nab\ncd\n");
    // Characters that share bits with a line feed in either byte, and the highest ones.
    QTest::newRow("near misses") << QString::fromUtf16(
        u"\u0a0a\n\u800a\u000b\uffff\n\u0008\u0002\n");
    // Every seventh character is a line feed, 42858 in all, mixed with units that differ from one
    // in the top bit alone.
    QString many;
    for (int i = 0; i < 300000; ++i)
        many += QChar(char16_t(i % 7 == 0 ? u'\n' : i % 5 == 0 ? 0x800a : u'x'));
    // Past the count one lane of a word holds before the lanes are added up.
    QTest::newRow("long") << many;
    // 524288 line feeds in words of four give 131072 for each position in the word, more than 16
    // bits can count, and three more are left over as a tail.
    QTest::newRow("all line feeds") << QString(8 * 0x10000 + 3, u'\n');
}

void TestXmlGuard::lineFeedsCounted()
{
    QFETCH(QString, text);
    // Starting at up to five characters in shifts the text against the words and makes the tail
    // longer or shorter. An empty text still gets one pass, with an empty view, and short texts
    // end with an empty view too.
    for (qsizetype from = 0; from < std::min<qsizetype>(text.size(), 5) + 1; ++from) {
        const QStringView view = QStringView(text).mid(from);
        QCOMPARE(countLineFeeds(view), view.count(u'\n'));
    }
}

void TestXmlGuard::oversizedFileFailsBeforeReading()
{
    QTemporaryFile file;
    QVERIFY(file.open());
    QVERIFY(file.write("<s>") == 3);
    QVERIFY(file.resize(XmlGuard::MaxFileBytes + 1)); // sparse: nothing is written
    // Writing left the position at 3, and the guard has to see the file from its start.
    QVERIFY(file.seek(0));
    QDomDocument document;
    XmlGuard::Failure failure;
    QVERIFY(!XmlGuard::readDocument(&file, &document, &failure));
    QCOMPARE(failure.reason, QStringLiteral("File is larger than 67108864 bytes."));
    // Position 1:0 is the point before any input. The content would not be well-formed either, so
    // reading it first would bring out another reason.
    QCOMPARE(failure.line, 1);
    QCOMPARE(failure.column, 0);
}

void TestXmlGuard::scanFindsFirstStartElement()
{
    // Far more than the scan keeps of the text, before and inside the element looked for.
    const Parts parts{{"<?xml version=\"1.0\"?><!--", 1},
                      {QByteArray(1000, 'c'), 2000},
                      {"--><root>", 1},
                      {"<x a=\"1\">text</x>\n", 100000},
                      {"<service namespace=\"A::B\"><service namespace=\"C::D\"/>", 1},
                      {"not well-formed <<<", 1}};
    // A comment of 2 MB and 1.8 MB of small elements come before the service element. The last
    // part is malformed: the scan must end successfully at the element asked for and not go on to
    // that part.
    GeneratedDevice device(parts);
    QStringList seen;
    QString ns;
    XmlGuard::Failure failure;
    QVERIFY2(XmlGuard::scanStartElements(
                 &device,
                 [&](const QXmlStreamReader &reader) {
                     // Records the first three names only, enough to show that elements arrive in
                     // document order from the root on, without collecting 100000 entries.
                     if (seen.size() < 3)
                         seen << reader.qualifiedName().toString();
                     if (reader.qualifiedName() != QLatin1String("service"))
                         return true;
                     ns = reader.attributes().value(QLatin1String("namespace")).toString();
                     // Returning false ends the scan. If it went on, the nested service element
                     // would overwrite the namespace with C::D.
                     return false;
                 },
                 &failure),
             qPrintable(failure.reason));
    QCOMPARE(ns, QStringLiteral("A::B"));
    QCOMPARE(seen, QStringList({QStringLiteral("root"), QStringLiteral("x"), QStringLiteral("x")}));
}

void TestXmlGuard::scanStopsAtHostileInput_data()
{
    QTest::addColumn<Parts>("parts");
    QTest::addColumn<QString>("reason");

    QTest::newRow("parameter-entity-expansion")
        << Parts{{"<!DOCTYPE s [<!ENTITY % p \"<!--" + QByteArray(1000, 'a') + "-->\">", 1},
                 {"%p;", 1000000},
                 {"]><service namespace=\"A\"/>", 1}}
        << QStringLiteral("Document type declaration is longer than 65536 characters.");
    QTest::newRow("entity-expansion")
        << Parts{{entityDtd("e", longValue) + "<s>", 1},
                 {"&e;", 100000},
                 {"<service namespace=\"A\"/></s>", 1}}
        << QStringLiteral("Entities and attribute defaults expand to more than 1048576 "
                          "characters.");
    // Cutting off the last two characters leaves the tag open, so the bracket that follows turns
    // the element into the parent of the service element.
    QTest::newRow("many-attributes")
        << once(manyAttributes(100000).chopped(2) + "><service namespace=\"A\"/></s>")
        << QStringLiteral("Element has more than 1024 attributes.");
    // One gigabyte with no end tag: the scan has to give up after about a megabyte instead of
    // reading on in search of an element.
    QTest::newRow("endless-text") << Parts{{"<s>", 1}, {QByteArray(1000, 'x'), 1000000}}
                                  << QStringLiteral("Text is longer than 1048576 characters.");
    QTest::newRow("endless-comment") << Parts{{"<s><!--", 1}, {QByteArray(1000, 'x'), 1000000}}
                                     << QStringLiteral("File is larger than 67108864 bytes.");
}

void TestXmlGuard::scanStopsAtHostileInput()
{
    QFETCH(Parts, parts);
    QFETCH(QString, reason);
    GeneratedDevice device(parts);
    // The visitor would end the scan successfully at a service element. With the flag still false,
    // the failure is known to have come before that element was handed over.
    bool visitedService = false;
    XmlGuard::Failure failure;
    QVERIFY(!XmlGuard::scanStartElements(
        &device,
        [&](const QXmlStreamReader &reader) {
            visitedService = reader.qualifiedName() == QLatin1String("service");
            return !visitedService;
        },
        &failure));
    QVERIFY(!visitedService);
    QCOMPARE(failure.reason, reason);
}

void TestXmlGuard::readerReportsHostileServiceFile_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("reason");

    // 54 characters long, which the columns expected below build on.
    const QByteArray root = "<service namespace='S' abbreviation='s' procNames='p'>";
    QTest::newRow("deep-nesting") << QByteArray(root + "\n" + QByteArray("<a>").repeated(300))
                                  << QStringLiteral(
                                         "Elements are nested deeper than 256 levels. at 2:768");
    // The document type takes 3029 characters and the root 54. 349 references of three characters
    // end at 3083 + 1047 = 4130 and expand to 1047000; one more would make 1050000, past the
    // limit.
    QTest::newRow("entity-expansion")
        << QByteArray(entityDtd("e", longValue) + root + QByteArray("&e;").repeated(1000))
        << QStringLiteral("Entities and attribute defaults expand to more than 1048576 "
                          "characters. at 1:4130");
    QTest::newRow("external-entity")
        << QByteArray("<!DOCTYPE service [<!ENTITY x SYSTEM '/etc/passwd'>]>\n" + root + "&x;")
        << QStringLiteral("External entity 'x' is not supported. at 1:53");
    // Column 18 is the end of the misplaced document type on its own line.
    QTest::newRow("doctype-inside-a-section")
        << QByteArray(root + "\n<tables>\n<!DOCTYPE service>\n<table name='t'/></tables></service>")
        << QStringLiteral("Unexpected token at 3:18");
    // The input ends after the root's 54 characters and the 8 of the section's tag.
    QTest::newRow("malformed") << QByteArray(root + "<tables>")
                               << QStringLiteral("Premature end of document. at 1:62");
}

void TestXmlGuard::readerReportsHostileServiceFile()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("service.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(data) == data.size());
    // Flushes the data to disk; the reader opens the same path by itself and would otherwise find
    // the file empty or incomplete.
    file.close();

    // Has to exist before the reader runs, so that the messages of the read are among those it
    // holds.
    Wex::LogCapture capture;
    XmlReader reader;
    QVERIFY(!reader.readServiceFile(path, QString(), nullptr));
    const QString expected =
        QStringLiteral("Error parsing service file '%1': %2").arg(path, reason);
    QCOMPARE(reader.errorString(), expected);
    // The same text must reach the log as an error; there it is followed by a blank, which the
    // error string does not have.
    QVERIFY(capture.contains(Wex::Error, expected + QLatin1Char(' ')));
}

// Files met while searching the configuration directories are scanned, and the file of
// another service is read, within the same limits.
void TestXmlGuard::readerGuardsOtherServicesFiles()
{
    QTemporaryDir dir;
    // False when the file cannot be opened or is written short. The file closes when the lambda
    // returns, so its content is complete before the reader starts.
    const auto write = [&](const QString &name, const QByteArray &data) {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
    };
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("config/xml")));
    // Searched before the others in most listings; a plain stream scan would spend minutes and
    // gigabytes on it.
    QVERIFY(write(QStringLiteral("config/xml/a-bomb.xml"),
                  "<!DOCTYPE s [<!ENTITY % p \"<!--" + QByteArray(1000, 'a') + "-->\">" +
                      QByteArray("%p;").repeated(200000) + "]><service namespace='Deep'/>"));
    // The root is well-formed and names the wanted service, so the scan finds it there. The
    // nesting fails only afterwards, when the file is read as a whole.
    QVERIFY(write(QStringLiteral("config/xml/deep.xml"),
                  "<service namespace='Deep' abbreviation='dp' procNames='p'>" +
                      QByteArray("<a>").repeated(300)));
    QVERIFY(write(QStringLiteral("config/xml/good.xml"),
                  "<service namespace='Good' abbreviation='gd' procNames='p'><topicTypes>"
                  "<topicType name='T'/></topicTypes></service>"));
    // One type from each service, so a single read shows that a refused file costs its own type
    // and leaves the other one usable.
    QVERIFY(write(QStringLiteral("main.xml"),
                  "<service namespace='Main' abbreviation='mn' procNames='p'><topicTypes>"
                  "<topicType name='A' baseValueType='Deep::T'/>"
                  "<topicType name='B' baseValueType='Good::T'/></topicTypes></service>"));
    // The directories are a setting for the whole process, so they are kept here to be put back
    // for whatever runs later.
    const QStringList directories = Wex::directories(Wex::ConfigFile);
    Wex::setDirectories(Wex::ConfigFile, {dir.filePath(QStringLiteral("config"))});

    Wex::LogCapture capture;
    XmlReader reader;
    const bool ok =
        reader.readServiceFile(dir.filePath(QStringLiteral("main.xml")), QString(), nullptr);
    // Put back before the first check, because a failing check returns at once and would leave the
    // temporary directory configured.
    Wex::setDirectories(Wex::ConfigFile, directories);
    QVERIFY2(ok, qPrintable(reader.errorString()));
    // Deep::T could not be looked up and is missing from the list, yet reading the main file
    // succeeded.
    QCOMPARE(reader.getExternalTopicTypes().size(), 1);
    QCOMPARE(reader.getExternalTopicTypes().value(0).name, QStringLiteral("Good::T"));
    const QString deep = dir.filePath(QStringLiteral("config/xml/deep.xml"));
    // The root has 58 characters here, and 256 nested tags of three add 768, which gives column
    // 826.
    QVERIFY(capture.contains(Wex::Error,
                             QStringLiteral("Error parsing service file '%1': Elements are nested "
                                            "deeper than 256 levels. at 1:826 ")
                                 .arg(deep)));
    // A second message at a lower level ties the unreadable file to the service it was searched
    // for; the doubled blanks are part of the text compared.
    QVERIFY(capture.contains(
        Wex::Warning,
        QStringLiteral("Error reading service file  %1  for service  Deep ").arg(deep)));
}

QTEST_GUILESS_MAIN(TestXmlGuard)
#include "tst_xmlguard.moc"
