// Tests of the diagnostics the library hands to its callers: levels, texts, and the file, line
// and column of the element or attribute each one is about.
#include <CodeGen/Diagnostics.h>
#include <CodeGen/SqlGenerator.h>
#include <CodeGen/StructBuilder.h>
#include <CodeGen/XmlReader.h>

#include <WexLogger/WexLogConfig.h>

#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

using namespace CodeGen;

namespace {

// A service file with the given content inside its root element.
QByteArray service(const QByteArray &body, const QByteArray &rootAttributes = QByteArray())
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<service namespace=\"Diag\" abbreviation=\"dia\" procNames=\"diag\"" +
           rootAttributes + ">\n" + body + "</service>\n";
}

// Gives the short "line:column" form in which expected positions are written, such as "5:7". The
// file name is left out, so tests that care about it compare location.file on its own.
QString location(const SourceLocation &where)
{
    return QStringLiteral("%1:%2").arg(QString::number(where.line), QString::number(where.column));
}

} // namespace

// The tests write a small service file to m_file, run XmlReader, StructBuilder or SqlGenerator on
// it, and compare the diagnostics with literal texts and positions. QtTest uses one object for the
// whole run, so directory and path are shared; a test that needs other content overwrites the
// file. The expected positions are counted by hand from the XML in the literals, so a change to
// the indentation or line breaks there changes the expected values too.
class TestDiagnostics : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls a slot of this name before each test function and before each data row, so an
    // unusable temporary directory is reported there and not as a confusing read error later.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_file = m_dir.filePath(QStringLiteral("diag.xml"));
    }

    // QtTest finds the rows of a test by name, through the slot with the suffix _data, and does
    // not run that slot as a test. The order of declarations here therefore need not keep the
    // pairs together.
    void sectionErrorsAreLocated_data();
    void sectionErrorsAreLocated();
    void recordsCarryTheirLocation();
    void keptWhenTheLoggerShowsNothing();
    void eachReadStartsAfresh();
    void builderAndGeneratorKeepTheirs();
    void exceptionFromRootIsLocated();
    void unknownNamesWarn_data();
    void lookUpsAreLocatedAtTheirMember();
    void unresolvedTypesHintWhatIsKnownThen();
    void unknownNamesWarn();
    void silentMistakesAreReported_data();
    void silentMistakesAreReported();
    void attributesAreLocatedInEveryEncoding_data();
    void attributesAreLocatedInEveryEncoding();

private:
    // Replaces the content of m_file. The file is opened without QIODevice::Text, so the bytes
    // land on disk as given, which the CRLF and UTF-16 rows depend on. QFile closes and flushes
    // when f goes out of scope, before the caller starts reading.
    void write(const QByteArray &content)
    {
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    // Owns the directory on disk and removes it with its content when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    // The full path handed to the readers, which is also what location.file must equal.
    QString m_file;
};

void TestDiagnostics::sectionErrorsAreLocated_data()
{
    // The column holds a complete file and not just a body, because the CRLF row brings its own
    // declaration and root element. The types named here must match those in the QFETCH lines of
    // the test.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("subject");

    QTest::newRow("missing attribute: the element")
        << service("  <tables>\n    <table name=\"unit\">\n      <column name=\"id\"/>\n"
                   "    </table>\n  </tables>\n")
        << "5:7"
        << "Element column has no attribute datatype"
        << "column id in table unit";
    // The subject is built from names. The column has none here, so the subject falls back to the
    // enclosing table.
    QTest::newRow("unnamed element: its named ancestors")
        << service("  <tables>\n    <table name=\"convoy\">\n      <column datatype=\"text\"/>\n"
                   "    </table>\n  </tables>\n")
        << "5:7"
        << "Element column has no attribute name"
        << "table convoy";
    QTest::newRow("bad value: the attribute, on a later line of the tag")
        << service("  <tables>\n    <table name=\"unit\">\n      <column name=\"id\"\n"
                   "              datatype=\"integer\"\n"
                   "\t\tisPrimaryKey=\"yes\"/>\n    </table>\n  </tables>\n")
        << "7:3"
        << "Can not parse boolean value: yes"
        << "column id in table unit";
    // The value of key contains the text value= at column 23, ahead of the real attribute at
    // column 31. A plain text search for the name would stop too early and report 5:23.
    QTest::newRow("attribute name inside another value is not taken")
        << service("  <enumerations>\n    <enumeration name=\"E\">\n"
                   "      <attribute key=\"value=\" value=\"x\"/>\n"
                   "    </enumeration>\n  </enumerations>\n")
        << "5:31"
        << "Can not parse int value: x"
        << "enumeration E";
    QTest::newRow("CRLF line ends")
        << QByteArray("<?xml version=\"1.0\"?>\r\n<service namespace=\"D\" abbreviation=\"d\" "
                      "procNames=\"p\">\r\n<tables>\r\n  <table name=\"t\"><column "
                      "name=\"c\"/></table>\r\n</tables>\r\n</service>\r\n")
        << "4:19"
        << "Element column has no attribute datatype"
        << "column c in table t";
    // The destination is missing, so the whole foreignKey element is reported. Its name is already
    // in the text, and the subject names just the table around it.
    QTest::newRow("foreign key without endpoint")
        << service("  <tables>\n    <table name=\"unit\">\n"
                   "      <foreignKey name=\"fk_a\"><source table=\"unit\" column=\"a\"/>"
                   "</foreignKey>\n    </table>\n  </tables>\n")
        << "5:7"
        << "No endpoint for foreign key fk_a"
        << "table unit";
    // Columns count characters and not bytes. The ü takes two bytes in UTF-8 and each euro sign
    // three, five more than the number of characters, so counting bytes would give column 42 and
    // not 37.
    QTest::newRow("multi-byte characters count once")
        << service("  <tables>\n    <table name=\"ünit\" comment=\"€€\"><column name=\"a\"/>\n"
                   "    </table>\n  </tables>\n")
        << "4:37"
        << "Element column has no attribute datatype"
        << "column a in table ünit";
    QTest::newRow("malformed file: the parser's position")
        << service("  <tables>\n    <table name=\"unit\">\n  </tables>\n") << "5:12"
        << "Opening and ending tag mismatch."
        << "";
}

void TestDiagnostics::sectionErrorsAreLocated()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, where);
    QFETCH(QString, text);
    QFETCH(QString, subject);
    write(content);

    Wex::LogCapture capture(Wex::Debug);
    XmlReader reader;
    // A mistake in a section makes the read return false; a missing attribute of the root element
    // throws instead, as exceptionFromRootIsLocated shows. Exactly one record is expected, so the
    // error must not be recorded again on its way out through the enclosing elements.
    QVERIFY(!reader.readServiceFile(m_file, QString(), nullptr));
    const Diagnostics diagnostics = reader.diagnostics();
    QCOMPARE(diagnostics.size(), 1);
    // The reference points into the local list above, so that list has to stay in scope for the
    // checks that follow.
    const Diagnostic &d = diagnostics.first();
    QCOMPARE(d.level, Diagnostic::Error);
    QCOMPARE(d.text, text);
    QCOMPARE(d.location.file, m_file);
    QCOMPARE(location(d.location), where);
    QCOMPARE(d.subject, subject);
    // The log record keeps its own text.
    QCOMPARE(capture.filtered(QString(), Wex::Error).size(), 1);
    // The logged text may hold more than the diagnostic, so it is searched for the text and not
    // compared as a whole.
    QVERIFY(capture.filtered(QString(), Wex::Error).first().text.contains(text));
    QVERIFY(reader.errorString().endsWith(text) || reader.errorString().contains(text));
}

// Reads a file without mistakes and checks that the records built from it know where their
// elements stand, so that later stages can report a problem at the right place after the XML
// itself has been read.
void TestDiagnostics::recordsCarryTheirLocation()
{
    // The dbServiceStructs section names the table unit before the tables section defines it. The
    // read must accept that order without a diagnostic.
    write(service("  <dbServiceStructs>\n    <serviceStruct name=\"S\" table=\"unit\"/>\n"
                  "  </dbServiceStructs>\n"
                  "  <tables>\n    <table name=\"unit\">\n"
                  "      <column name=\"id\" datatype=\"integer\"/>\n"
                  "      <foreignKey name=\"fk\"><source table=\"unit\" column=\"id\"/>"
                  "<destination table=\"unit\" column=\"id\"/></foreignKey>\n"
                  "      <constraint type=\"unique\"><column name=\"id\"/></constraint>\n"
                  "    </table>\n  </tables>\n"
                  "  <views><view name=\"v\" base=\"unit\" filter=\"\"/></views>\n"
                  "  <enumerations><enumeration name=\"E\"/></enumerations>\n"
                  "  <topicTypes>\n    <topicType name=\"T\">\n"
                  "      <column name=\"m\" idlType=\"long\"/>\n    </topicType>\n"
                  "  </topicTypes>\n"
                  "  <functionTopics><functionTopic name=\"f\" requestTopicType=\"T\" "
                  "replyTopicType=\"T\" requestTopicName=\"a\" replyTopicName=\"b\"/>"
                  "</functionTopics>\n"));
    XmlReader reader;
    QVERIFY(reader.readServiceFile(m_file, QString(), nullptr));
    QVERIFY(reader.diagnostics().isEmpty());
    const QSharedPointer<TableInformation> table = reader.getTable(QStringLiteral("unit"));
    QVERIFY(table);
    QCOMPARE(table->location.file, m_file);
    QCOMPARE(location(reader.getStructToGenerate().first().location), QStringLiteral("4:5"));
    QCOMPARE(location(table->location), QStringLiteral("7:5"));
    QCOMPARE(location(table->plainColumns.first().location), QStringLiteral("8:7"));
    QCOMPARE(location(table->foreignKeys.first()->location), QStringLiteral("9:7"));
    QCOMPARE(location(table->constraints.first().location), QStringLiteral("10:7"));
    QCOMPARE(location(reader.getViews().first()->location), QStringLiteral("13:10"));
    QCOMPARE(location(reader.getEnumerations().first().location), QStringLiteral("14:17"));
    // A lookup by a name that is not there gives a default record, whose position would not match
    // 16:5, so the comparison below also proves that T was read.
    const TopicTypeInformation topic = reader.getIdlStructInformation().value(QStringLiteral("T"));
    QCOMPARE(location(topic.location), QStringLiteral("16:5"));
    QCOMPARE(location(topic.columns.first().location), QStringLiteral("17:7"));
    QCOMPARE(location(reader.getFunctionTopics().first().location), QStringLiteral("20:19"));
}

// The log level must not decide what callers get to see: the same read that leaves the captured
// log empty still has to return its two warnings.
void TestDiagnostics::keptWhenTheLoggerShowsNothing()
{
    // The file holds two mistakes that are just warnings: a group without the mark for exercise
    // independence on the root, and a column name with an upper-case letter. The read therefore
    // still succeeds.
    write(service("  <tables>\n    <table name=\"unit\">\n"
                  "      <column name=\"Id\" datatype=\"integer\"/>\n    </table>\n  </tables>\n",
                  " groups=\"Core\""));
    // With the capture set to Fatal, the warnings of this read do not appear among its records.
    Wex::LogCapture capture(Wex::Fatal);
    XmlReader reader;
    QVERIFY(reader.readServiceFile(m_file, QString(), nullptr));
    QVERIFY(capture.records().isEmpty());
    const Diagnostics diagnostics = reader.diagnostics();
    QCOMPARE(diagnostics.size(), 2);
    QCOMPARE(diagnostics.at(0).level, Diagnostic::Warning);
    QCOMPARE(diagnostics.at(0).text,
             QStringLiteral("Service Diag is not marked as exercise independent but should be "
                            "started in group Core/Master"));
    // The warning is about a mark that is absent from the root, so it points at the root element.
    // The one after it is about a value that is present, so it points at the name attribute, at
    // column 15 and not at the tag in column 7.
    QCOMPARE(location(diagnostics.at(0).location), QStringLiteral("2:1"));
    QCOMPARE(diagnostics.at(1).text,
             QStringLiteral("Column Id in Table unit has has upper-case chars which is not "
                            "allowed!"));
    QCOMPARE(location(diagnostics.at(1).location), QStringLiteral("5:15"));
    QVERIFY(!hasErrors(diagnostics));
    // The one-line form is file, line, column, level and text, parted by colons. The file has to
    // be the same path that was passed to the reader.
    QCOMPARE(diagnostics.at(1).toString(),
             m_file + QStringLiteral(":5:15: warning: Column Id in Table unit has has upper-case "
                                     "chars which is not allowed!"));
}

// Uses one reader twice, first on a file that does not exist and then on a good one. If the first
// record were kept, the second read would look as if it had failed.
void TestDiagnostics::eachReadStartsAfresh()
{
    Wex::LogCapture capture(Wex::Fatal);
    XmlReader reader;
    QVERIFY(
        !reader.readServiceFile(m_dir.filePath(QStringLiteral("missing.xml")), QString(), nullptr));
    QCOMPARE(reader.diagnostics().size(), 1);
    QCOMPARE(reader.diagnostics().first().text,
             QStringLiteral("Service file '%1' not found!")
                 .arg(m_dir.filePath(QStringLiteral("missing.xml"))));
    QCOMPARE(reader.diagnostics().first().location.line, 0);
    write(service(QByteArray()));
    QVERIFY(reader.readServiceFile(m_file, QString(), nullptr));
    QVERIFY(reader.diagnostics().isEmpty());
}

// Follows a warning from the stage that finds it into the generator, and then checks that running
// the generator again does not pile up records.
void TestDiagnostics::builderAndGeneratorKeepTheirs()
{
    // An enumeration whose table does not exist: the builder's Warning.
    write(service("  <enumerations>\n    <enumeration name=\"Kind\" table=\"kind\">\n"
                  "      <attribute key=\"a\" value=\"1\"/>\n    </enumeration>\n"
                  "  </enumerations>\n"));
    Wex::LogCapture capture(Wex::Fatal);
    XmlReader reader;
    QVERIFY(reader.readServiceFile(m_file, QString(), nullptr));
    // The builder takes a pointer to the reader, so the reader is declared first and is destroyed
    // after the builder.
    StructBuilder builder(&reader);
    builder.buildStructures();
    const Diagnostics built = builder.diagnostics();
    QVERIFY(!built.isEmpty());
    QCOMPARE(built.first().level, Diagnostic::Warning);
    QCOMPARE(built.first().text,
             QStringLiteral("Could not find table information for enum: Kind, table: kind"));

    // The constructor alone already brings the generator to the state reached by hand above:
    // before generateData is called, it holds as many records as the builder, and the same first
    // one.
    SqlGenerator generator(m_file);
    QCOMPARE(generator.diagnostics().size(), built.size());
    QCOMPARE(generator.diagnostics().first().text, built.first().text);
    // Generating keeps what reading and building said.
    generator.generateData(0);
    // Generating may add records of its own, so the size is only required not to shrink, and the
    // builder's warning has to stay first.
    generator.generateData(0);
    QVERIFY(generator.diagnostics().size() >= built.size());
    QCOMPARE(generator.diagnostics().first().text, built.first().text);
    // Taken after two runs. The third run must leave the number as it is, so what a run adds has
    // to replace the additions of the run before and not follow them.
    const qsizetype once = generator.diagnostics().size();
    generator.generateData(0);
    QCOMPARE(generator.diagnostics().size(), once);
}

// A missing attribute of the root element leaves the reader as an exception, which has to carry
// the position itself.
void TestDiagnostics::exceptionFromRootIsLocated()
{
    // There is no XML declaration, so the root stands at 1:1. Its tag runs on to a second line,
    // but the place reported is where the tag starts.
    write("<service namespace=\"D\"\n         procNames=\"p\"/>\n");
    XmlReader reader;
    try {
        reader.readServiceFile(m_file, QString(), nullptr);
        // Reached when nothing was thrown; without it the test would pass silently in that case.
        QFAIL("no exception");
    } catch (const XmlReaderException &e) {
        QCOMPARE(QString::fromUtf8(e.what()),
                 QStringLiteral("Element service has no attribute abbreviation"));
        QCOMPARE(e.location().file, m_file);
        QCOMPARE(location(e.location()), QStringLiteral("1:1"));
    }
}

void TestDiagnostics::unknownNamesWarn_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("rootAttributes");
    QTest::addColumn<QStringList>("expected"); // "line:column text (subject)"

    const QByteArray table = "  <tables>\n    <table name=\"unit\">\n";
    const QByteArray end = "    </table>\n  </tables>\n";
    // One record is expected for the misspelt element. Its attributes are not reported as well,
    // since the element is ignored as a whole.
    QTest::newRow("element")
        << table + "      <colum name=\"id\" datatype=\"integer\"/>\n" + end << QByteArray()
        << QStringList{"5:7 Unknown element colum in table is ignored; did you mean 'column'? "
                       "(table unit)"};
    // Attributes are reported at their own start: the tag begins at column 7, name at 15, datatype
    // at 25 and the unknown attribute at 44.
    QTest::newRow("attribute")
        << table + "      <column name=\"id\" datatype=\"integer\" isPrimaryKy=\"1\"/>\n" + end
        << QByteArray()
        << QStringList{"5:44 Unknown attribute isPrimaryKy of column is ignored; did you mean "
                       "'isPrimaryKey'? (column id in table unit)"};
    // Names are matched with regard to letter case, so this spelling is unknown, yet it is near
    // enough to the right one for a hint.
    QTest::newRow("letter case")
        << table + "      <column name=\"id\" datatype=\"integer\" isprimarykey=\"1\"/>\n" + end
        << QByteArray()
        << QStringList{"5:44 Unknown attribute isprimarykey of column is ignored; did you mean "
                       "'isPrimaryKey'? (column id in table unit)"};
    // The misspelt nme inside the section would be worth a warning too, but nothing below an
    // ignored element is looked at, so there is a single record. There is no subject, as no named
    // element surrounds the section.
    QTest::newRow("section, and nothing inside it")
        << QByteArray("  <enumeratons>\n    <enumeration nme=\"E\"/>\n  </enumeratons>\n")
        << QByteArray()
        << QStringList{"3:3 Unknown element enumeratons in service is ignored; did you mean "
                       "'enumerations'?"};
    // Without a similar name the text ends after "is ignored", with no hint.
    QTest::newRow("nothing near")
        << table + "      <whatever/>\n" + end << QByteArray()
        << QStringList{"5:7 Unknown element whatever in table is ignored (table unit)"};
    // Which names are known depends on the parent: datatype is right for a column of a table, as
    // the rows above use it, but not for a column of a topicType. That it is valid elsewhere gives
    // no hint.
    QTest::newRow("same name, other place")
        << QByteArray("  <topicTypes><topicType name=\"T\"><column name=\"a\" idlType=\"long\" "
                      "datatype=\"integer\"/></topicType></topicTypes>\n")
        << QByteArray()
        << QStringList{"3:67 Unknown attribute datatype of column is ignored (column a in "
                       "topicType T)"};
    // Namespace declarations and attributes with the xsi prefix belong to XML tools and not to the
    // service, so they must give no warning.
    QTest::newRow("name spaces of an editor's schema")
        << QByteArray()
        << QByteArray(" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                      "xsi:noNamespaceSchemaLocation=\"service-description.xsd\"")
        << QStringList();
    QTest::newRow("root attribute")
        << QByteArray() << QByteArray(" exerciseDependncy=\"global\"")
        << QStringList{"2:63 Unknown attribute exerciseDependncy of service is ignored; did you "
                       "mean 'exerciseDependency'?"};
}

void TestDiagnostics::unknownNamesWarn()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, rootAttributes);
    QFETCH(QStringList, expected);
    write(service(body, rootAttributes));
    // Captured from Warning on, so that the number of log records can be compared with the number
    // of diagnostics at the end.
    Wex::LogCapture capture(Wex::Warning);
    XmlReader reader;
    QVERIFY(reader.readServiceFile(m_file, QString(), nullptr));
    QStringList actual;
    for (const Diagnostic &d : reader.diagnostics()) {
        QCOMPARE(d.level, Diagnostic::Warning);
        actual << location(d.location) + QLatin1Char(' ') + d.text +
                      (d.subject.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(d.subject));
    }
    // Comparing the whole lists also catches surplus records and a changed order, which matters
    // most for the row that expects none.
    QCOMPARE(actual, expected);
    QCOMPARE(capture.records().size(), expected.size());
}

// What a topic member's type looks up in another service is reported at the member, and a
// type that names nothing is an error there.
void TestDiagnostics::lookUpsAreLocatedAtTheirMember()
{
    write(service("  <topicTypes>\n    <topicType name=\"T\">\n"
                  "      <column name=\"where\" idlType=\"Other::Place\"/>\n"
                  "      <column name=\"speed\" idlType=\"duble\"/>\n"
                  "    </topicType>\n  </topicTypes>\n"));
    Wex::LogCapture capture(Wex::Fatal);
    XmlReader reader;
    // The read succeeds although neither type exists, because members are resolved when the
    // structures are built.
    QVERIFY(reader.readServiceFile(m_file, QString(), nullptr));
    StructBuilder builder(&reader);
    builder.buildStructures();
    // Joined after building, so the test does not depend on whether the reader or the builder
    // holds a record of the lookup.
    Diagnostics all = reader.diagnostics() + builder.diagnostics();
    QVERIFY(hasErrors(all));
    QStringList atWhere;
    for (const Diagnostic &d : all) {
        // The name Other points to another service, but the place reported must still be in the
        // file that uses the name.
        QCOMPARE(d.location.file, m_file);
        if (d.location.line == 5)
            atWhere << d.text;
    }
    QVERIFY2(atWhere.contains(QStringLiteral("Could not find service Other referenced by "
                                             "external topic Place")),
             qPrintable(atWhere.join(QLatin1Char('\n'))));
    QVERIFY(atWhere.contains(QStringLiteral(
        "Can not resolve type 'Other::Place' of member where of topic type T: it is no basic "
        "type, topic type or enumeration")));
    // Other records may stand at the same line, so the search also asks for the start of the text.
    // The check that follows must come before speed is dereferenced.
    const auto speed = std::find_if(all.cbegin(), all.cend(), [](const Diagnostic &d) {
        return d.location.line == 6 && d.text.startsWith(QLatin1String("Can not resolve"));
    });
    QVERIFY(speed != all.cend());
    QCOMPARE(speed->text, QStringLiteral("Can not resolve type 'duble' of member speed of topic "
                                         "type T: it is no basic type, topic type or enumeration; "
                                         "did you mean 'double'?"));
    // Column 7 is the start of the member's element; its idlType attribute would be at column 28.
    QCOMPARE(speed->location.column, 7);
}

// The hint for a type that names nothing is the nearest name known when its member is resolved:
// a topic type built in between is offered to the later members, and of a topic type and an
// enumeration equally near, the topic type.
void TestDiagnostics::unresolvedTypesHintWhatIsKnownThen()
{
    // Shap is one letter away from both Shapa and Shape, and Pointx is one away from Point. AFirst
    // comes first and ZLast last in the file as well as by name, so Point and Shape lie between
    // them in either order of building.
    write(service("  <enumerations>\n    <enumeration name=\"Shapa\"><attribute key=\"A\" "
                  "value=\"0\"/></enumeration>\n  </enumerations>\n"
                  "  <topicTypes>\n"
                  "    <topicType name=\"AFirst\"><column name=\"p\" idlType=\"Pointx\"/>"
                  "<column name=\"s\" idlType=\"Shap\"/></topicType>\n"
                  "    <topicType name=\"Point\"><column name=\"x\" idlType=\"double\"/>"
                  "</topicType>\n"
                  "    <topicType name=\"Shape\"><column name=\"x\" idlType=\"double\"/>"
                  "</topicType>\n"
                  "    <topicType name=\"ZLast\"><column name=\"p\" idlType=\"Pointx\"/>"
                  "<column name=\"s\" idlType=\"Shap\"/></topicType>\n"
                  "  </topicTypes>\n"));
    Wex::LogCapture capture(Wex::Fatal);
    XmlReader reader;
    QVERIFY(reader.readServiceFile(m_file, QString(), nullptr));
    StructBuilder builder(&reader);
    builder.buildStructures();
    QStringList unresolved;
    for (const Diagnostic &d : builder.diagnostics()) {
        if (d.text.startsWith(QLatin1String("Can not resolve")))
            unresolved << location(d.location) + QLatin1Char(' ') + d.text;
    }
    const QString tail = QStringLiteral(": it is no basic type, topic type or enumeration");
    // At AFirst neither Point nor Shape is known, so Pointx gets no hint and Shap gets the
    // enumeration Shapa. At ZLast both have been built: Pointx gets Point, and Shape wins over the
    // equally near Shapa.
    QCOMPARE(
        unresolved,
        QStringList({"7:30 Can not resolve type 'Pointx' of member p of topic type AFirst" + tail,
                     "7:65 Can not resolve type 'Shap' of member s of topic type AFirst" + tail +
                         "; did you mean 'Shapa'?",
                     "10:29 Can not resolve type 'Pointx' of member p of topic type ZLast" + tail +
                         "; did you mean 'Point'?",
                     "10:64 Can not resolve type 'Shap' of member s of topic type ZLast" + tail +
                         "; did you mean 'Shape'?"}));
}

// Mistakes the scripts would otherwise carry without a word: each gives one record, at the
// element or attribute that holds it.
void TestDiagnostics::silentMistakesAreReported_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("expected"); // "level line:column text (subject)"

    const QByteArray table = "  <tables>\n    <table name=\"trip\">\n"
                             "      <column name=\"id\" datatype=\"integer\" isPrimaryKey=\"1\"";
    const QByteArray end = "    </table>\n  </tables>\n";
    QTest::newRow("view over a table that does not exist")
        << table + "/>\n" + end +
               "  <views>\n    <view name=\"v\" base=\"tripp\" filter=\"\"/>\n"
               "  </views>\n"
        << QStringList{"W 9:5 Base table 'tripp' of the view does not exist; the view is not "
                       "generated; did "
                       "you mean 'trip'? (view v)"};
    // The value is accepted as hexadecimal and the warning tells the result: abc is 10 * 256 + 11
    // * 16 + 12 = 2748.
    QTest::newRow("sequence start that is no decimal")
        << table + ">\n        <sequence start=\"abc\" increment=\"1\"/>\n      </column>\n" + end
        << QStringList{"W 6:19 Value 'abc' of sequence start is no decimal number; it is read as "
                       "hexadecimal "
                       "2748 (column id in table trip)"};
    // The attribute's place is found in the file's text, read only as far as the tag: far
    // into a file it is found all the same.
    QTest::newRow("attribute far into the file")
        << "  <!-- " + QByteArray(300000, 'x') + " -->\n" + table +
               ">\n        <sequence start=\"abc\" increment=\"1\"/>\n      </column>\n" + end
        << QStringList{"W 7:19 Value 'abc' of sequence start is no decimal number; it is read as "
                       "hexadecimal "
                       "2748 (column id in table trip)"};
    QTest::newRow("foreign key into a service that is not found")
        << table +
               "/>\n      <foreignKey name=\"fk\"><source table=\"trip\" column=\"id\"/>\n"
               "        <destination service=\"Dpot\" table=\"bay\" column=\"id\"/>\n"
               "      </foreignKey>\n" +
               end
        << QStringList{"E 7:9 Could not find service 'Dpot' that the foreign key refers to "
                       "(foreign key fk in "
                       "table trip)"};
    // The text names the attribute at fault, while the position is that of the functionTopic
    // element. replyTopicType uses the right name and gives no record.
    QTest::newRow("function topic whose type is none of the service's")
        << QByteArray("  <topicTypes><topicType name=\"Order\"><column name=\"m\" "
                      "idlType=\"long\"/></topicType></topicTypes>\n"
                      "  <functionTopics>\n    <functionTopic name=\"f\" requestTopicType=\"Ordr\" "
                      "replyTopicType=\"Order\" requestTopicName=\"a\" replyTopicName=\"b\"/>\n"
                      "  </functionTopics>\n")
        << QStringList{"W 5:5 Topic type 'Ordr' of requestTopicType is not found; did you mean "
                       "'Order'? (functionTopic f)"};
    QTest::newRow("misspelt base table of a structure")
        << "  <dbServiceStructs>\n    <serviceStruct name=\"S\" table=\"trip\"/>\n"
           "    <table name=\"trip\" base=\"trp\"/>\n  </dbServiceStructs>\n" +
               table + "/>\n" + end
        << QStringList{"W 4:5 Could not retrieve columns from table trip (base trp not found)"};
    // Looked up once for the table and once for the JSON description: both at the topic type.
    QTest::newRow("base type that does not exist")
        << QByteArray("  <topicTypes>\n    <topicType name=\"T\" baseValueType=\"Bse\" "
                      "isDataObject=\"1\" recordTopic=\"1\">\n"
                      "      <column name=\"m\" idlType=\"long\"/>\n    </topicType>\n"
                      "  </topicTypes>\n")
        << QStringList(2, QStringLiteral("E 4:5 Could not find type 'Bse' in idlStructs (base "
                                         "type of topic type T)"));
}

void TestDiagnostics::silentMistakesAreReported()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, expected);
    write(service(body));
    Wex::LogCapture capture(Wex::Fatal);
    // The generator is used because the mistakes come to light at different stages; its list
    // gathers what reading, building and generating say.
    SqlGenerator generator(m_file);
    generator.generateData(0);
    QStringList actual;
    QStringList all;
    for (const Diagnostic &d : generator.diagnostics()) {
        const QString line =
            QLatin1String(d.level == Diagnostic::Error ? "E " : "W ") + location(d.location) +
            QLatin1Char(' ') + d.text +
            (d.subject.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(d.subject));
        // Keeps every record for the failure message, so that a wrong text or position can be seen
        // there beside the expected one.
        all << line;
        // Other records of the small file (a table without structure, ...) are not the point.
        if (expected.contains(line))
            actual << line;
    }
    // Since actual holds just the lines that were expected, this fails when one is missing, comes
    // too often or stands out of order. The row for the base type needs its line exactly twice.
    QVERIFY2(actual == expected, qPrintable(all.join(QLatin1Char('\n'))));
}

// An attribute's place is found in the file's text again, decoded anew from a point near its
// tag where the encoding allows it, else from the file's start: the same place either way, in
// any encoding and with any line ends, far into the file and on a line after its tag's.
void TestDiagnostics::attributesAreLocatedInEveryEncoding_data()
{
    QTest::addColumn<QByteArray>("content");

    // Far more than the pieces the file is read in, with characters of two, three and four
    // bytes in UTF-8.
    QString padding;
    // One round is a, b, é, € and a surrogate pair: 1 + 1 + 2 + 3 + 4 = 11 bytes in UTF-8, so 6000
    // rounds make 66000 bytes. Bytes, UTF-16 units and characters all differ in number, so an
    // offset counted in the wrong unit ends up far from the tag.
    for (int i = 0; i < 6000; ++i)
        padding += QStringLiteral("ab\u00e9\u20ac") + QChar(0xd834) + QChar(0xdd1e);
    const auto text = [&](const char *encoding, const QString &pad) {
        return QStringLiteral(
                   "<?xml version=\"1.0\" encoding=\"%1\"?>\n"
                   "<service namespace=\"Diag\" abbreviation=\"dia\" procNames=\"diag\">\n"
                   "  <!-- %2 -->\n"
                   "  <tables>\n"
                   "    <table name=\"unit\">\n"
                   "      <column name=\"id\" datatype=\"integer\" isPrimaryKy=\"1\"/>\n"
                   "      <column name=\"b\"\n"
                   "          datatype=\"integer\" isForeignKy=\"1\"/>\n"
                   "      <column name=\"s\" datatype=\"integer\">\n"
                   "        <sequence start=\"abc\" increment=\"1\"/>\n"
                   "      </column>\n"
                   "    </table>\n"
                   "  </tables>\n"
                   "</service>\n")
            .arg(QLatin1String(encoding), pad);
    };
    // The declaration says UTF-16 or UTF-32 without a byte order, so the byte-order mark has to
    // tell it. The result of encode refers to the encoder and is converted to a QByteArray before
    // that local object goes away.
    const auto encoded = [](const QString &s, QStringConverter::Encoding encoding) {
        QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
        return QByteArray(encoder.encode(s));
    };
    QTest::newRow("utf-8") << text("UTF-8", padding).toUtf8();
    QTest::newRow("utf-8 with a byte-order mark")
        << encoded(text("UTF-8", padding), QStringConverter::Utf8);
    // Line ends are replaced in the finished text, so those inside the column tag that spans two
    // lines change as well. The expected positions stay the same.
    QTest::newRow("utf-8, crlf line ends")
        << text("UTF-8", padding).replace(u'\n', QLatin1String("\r\n")).toUtf8();
    QTest::newRow("utf-16le") << encoded(text("UTF-16", padding), QStringConverter::Utf16LE);
    QTest::newRow("utf-16be") << encoded(text("UTF-16", padding), QStringConverter::Utf16BE);
    QTest::newRow("utf-32le") << encoded(text("UTF-32", padding), QStringConverter::Utf32LE);
    // Neither 8-bit character set can hold the surrogate pair, so both halves are taken out, from
    // a copy because remove changes the string in place. The euro sign stays for ISO-8859-15,
    // which has it, and is removed separately for ISO-8859-1, which has not.
    const QString latin = QString(padding).remove(QChar(0xd834)).remove(QChar(0xdd1e));
    QTest::newRow("latin-1") << text("ISO-8859-1", QString(latin).remove(u'\u20ac')).toLatin1();
    // Decoded by a converter of another library, from the file's start.
    QStringEncoder latin9("ISO-8859-15");
    // Whether this converter exists depends on how Qt was built. Where it is missing the row is
    // left out, so the test does not fail there.
    if (latin9.isValid())
        QTest::newRow("iso-8859-15") << QByteArray(latin9.encode(text("ISO-8859-15", latin)));
}

void TestDiagnostics::attributesAreLocatedInEveryEncoding()
{
    QFETCH(QByteArray, content);
    write(content);
    Wex::LogCapture capture(Wex::Warning);
    XmlReader reader;
    // Shows the reader's own message on failure, which tells an encoding that could not be decoded
    // from a wrong position.
    QVERIFY2(reader.readServiceFile(m_file, QString(), nullptr), qPrintable(reader.errorString()));
    QStringList actual;
    for (const Diagnostic &d : reader.diagnostics())
        actual << location(d.location) + QLatin1Char(' ') + d.text;
    QCOMPARE(actual, QStringList({
                         "6:44 Unknown attribute isPrimaryKy of column is ignored; did you mean "
                         "'isPrimaryKey'?",
                         "8:30 Unknown attribute isForeignKy of column is ignored; did you mean "
                         "'isForeignKey'?",
                         "10:19 Value 'abc' of sequence start is no decimal number; it is read as "
                         "hexadecimal 2748",
                     }));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDiagnostics)
#include "tst_diagnostics.moc"
