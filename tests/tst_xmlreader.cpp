// Tests of the service description reader.
//
// readsEveryElement compares a text dump of everything read from data/xmlreader/full.xml with
// data/xmlreader/full.expected; after an intended change of the reader, rewrite the expected
// file with CODEGEN_UPDATE_GOLDEN=1 and review the diff.
#include <CodeGen/XmlReader.h>

#include <WexLogger/IWexLogger.h>
#include <WexLogger/WexLogConfig.h>
#include <wextools/wextools_filesystem.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <exception>

using namespace CodeGen;

// Lets ExerciseDependency be stored in a QVariant, which addColumn and QFETCH in the
// exerciseDependencyText tests rely on. The macro has to stand at global scope and before the
// first use of the type as a test column.
Q_DECLARE_METATYPE(CodeGen::ExerciseDependency)

namespace {

// The capture.texts calls in these tests ask for this category, and most of them compare the
// complete list of a level. A new or reworded record of the reader in this category therefore
// breaks tests even where the data read stays the same.
const QString category = QStringLiteral("CodeGen.XmlReader");

// CODEGEN_TEST_DATA_DIR must expand to a plain string literal, because it is joined with the
// suffix at compile time. The result ends in a slash, so the relative part is passed without one.
QString dataPath(const QString &relative)
{
    return QStringLiteral(CODEGEN_TEST_DATA_DIR "/xmlreader/") + relative;
}

// Flags print as a single digit, so a changed flag shows up as one changed character in the dump.
QString b(bool v)
{
    return v ? QStringLiteral("1") : QStringLiteral("0");
}

// One line per record, every field, in the reader's order.
QString dump(const XmlReader &r)
{
    // The layout built here is fixed by full.expected: adding, moving or renaming a field changes
    // the text and needs a rewritten expected file. A new field of a record stays untested until
    // it is printed here.
    QStringList out;
    // Numbers go through QString::number so that QString::arg gets strings only. That overload
    // fills the markers in one pass, so a value that itself holds "%1" is printed as it is and not
    // replaced by the next argument.
    out << QStringLiteral("service %1|%2|%3|rr=%4|dev=%5|groups=%6|ed=%7|prio=%8")
               .arg(r.getServiceNamespace(), r.getServiceAbbr(),
                    r.getProcNames().join(QLatin1Char(',')), b(r.hasCustomRecordReplayPlugin()),
                    b(r.getDevMode()), r.getGroupNames().join(QLatin1Char(',')),
                    QString::number(r.defaultExerciseDependency()), QString::number(r.getPrio()));
    // The map is held in a local so that both iterators come from the same object. QMap runs in
    // key order, which keeps the dump the same from run to run. The base name is quoted because an
    // empty one would otherwise be invisible.
    const QMap<QString, QString> bases = r.getStruct2BaseClassRelations();
    for (auto it = bases.cbegin(); it != bases.cend(); ++it)
        out << QStringLiteral("base %1 -> '%2'").arg(it.key(), it.value());
    // Shared by the functions and the notifications, which are passed as their base record. Types
    // and names are joined with ';' so that a comma inside a type is not mistaken for a separator.
    // The kind is the plain enum number, so reordering that enum changes the dump.
    const auto functionText = [](const CustomServiceFunctionInformation &f) {
        return QStringLiteral("%1|%2|(%3)|const=%4|types=%5|names=%6|kind=%7")
            .arg(f.methodName, f.returnValue, f.signature, b(f.isConst),
                 f.paramTypes.join(QLatin1Char(';')), f.paramNames.join(QLatin1Char(';')),
                 QString::number(f.type));
    };
    for (const ServiceStructInformation &s : r.getStructToGenerate()) {
        out << QStringLiteral("struct %1|%2|static=%3")
                   .arg(s.name, s.primaryTable, b(s.hasStaticContent));
        // The events are printed as enum numbers in the order the reader stored them. Nothing is
        // sorted here, so a change of that order shows up as a difference.
        for (const DbNotifcationInformation &n : s.dbNotifications) {
            QStringList events;
            for (DbNotifcationInformation::NotificationType t : n.notificationType)
                events << QString::number(t);
            out << QStringLiteral("  notification %1|events=%2")
                       .arg(functionText(n), events.join(QLatin1Char(',')));
        }
    }
    for (const CustomServiceFunctionInformation &f : r.getCustomFunctions())
        out << QStringLiteral("function ") + functionText(f);
    // A const local keeps the range-for from detaching the container and keeps it alive for the
    // whole loop.
    const auto tables = r.getTables();
    for (const QSharedPointer<TableInformation> &t : tables) {
        out << QStringLiteral("table %1|%2|%3|ed=%4")
                   .arg(t->name, t->structName, t->comment, QString::number(t->exerciseDependency));
        for (const ColumnInformation &c : t->plainColumns) {
            // The record has more fields than the nine markers of one format string, so the line
            // is made of two strings. Each .arg binds to its own literal before the + joins them,
            // which is why the second part starts again at %1. A further field belongs in the
            // second part.
            out << QStringLiteral("  column %1|%2|%3|default=%4|pk=%5|fk=%6|opt=%7|null=%8|seq=%9")
                           .arg(c.columnName, c.datatype, c.comment, c.defaultValue,
                                b(c.isPrimaryKey), b(c.isForeignKey), b(c.isOptional),
                                b(c.canBeNull), b(c.hasSequence)) +
                       QStringLiteral(",%1,%2|sel=%3|assign=%4")
                           .arg(QString::number(c.sequenceStart),
                                QString::number(c.sequenceIncrement), b(c.generateSelectRemove),
                                b(c.isAssignmentForPrimaryTablePk));
        }
        // Prints an endpoint as service/abbreviation/schema/table.column. Empty parts leave
        // adjacent slashes, so it stays visible which part was not filled.
        const auto endpoint = [](const ForeignKeyInformation::Endpoint &e) {
            return QStringLiteral("%1/%2/%3/%4.%5")
                .arg(e.service, e.serviceAbbr, e.schema, e.tableName, e.columnName);
        };
        for (const QSharedPointer<ForeignKeyInformation> &fk : t->foreignKeys)
            out << QStringLiteral("  fk %1|%2 -> %3|action=%4")
                       .arg(fk->name, endpoint(fk->source), endpoint(fk->destination),
                            QString::number(fk->deleteAction));
        // The name is quoted because a constraint may have none: tablesAndViews reads constraints
        // without a name attribute and expects an empty string.
        for (const ConstraintInformation &c : t->constraints)
            out << QStringLiteral("  constraint '%1'|type=%2|%3")
                       .arg(c.name, QString::number(c.type),
                            c.affectedColumns.join(QLatin1Char(',')));
    }
    // As with the tables, a const local avoids a detach while looping. Base schema and base table
    // are printed with a dot between them although the reader keeps them as separate fields, so a
    // table name that holds a dot itself gives a text with two dots.
    const auto views = r.getViews();
    for (const QSharedPointer<ViewInformation> &v : views)
        out << QStringLiteral("view %1|%2|%3|%4.%5|filter=%6|ed=%7")
                   .arg(v->name, v->structName, v->comment, v->baseSchema, v->baseTable, v->filter,
                        QString::number(v->exerciseDependency));
    for (const EnumInformation &e : r.getEnumerations()) {
        QStringList values;
        for (const EnumKeyValuePair &p : e.values)
            values << QStringLiteral("%1=%2").arg(p.key, QString::number(p.value));
        out << QStringLiteral("enum %1|table=%2|service=%3|%4")
                   .arg(e.enumName, e.tableName, e.serviceName, values.join(QLatin1Char(',')));
    }
    for (const TopicTypeInformation &t : r.getIdlStructToGenerate()) {
        // Split into two format strings for the same reason as the columns: twelve fields do not
        // fit the markers %1 to %9. The second literal counts from %1 again.
        out << QStringLiteral("topic %1|base=%2|%3|obj=%4|dts=%5|dtc=%6|rec=%7|client=%8|server=%9")
                       .arg(t.name, t.baseValueType, t.comment, b(t.isDataObject), b(t.dtsAutogen),
                            b(t.dtcAutogen), b(t.recordTopic), b(t.routeToClient),
                            b(t.routeToServer)) +
                   QStringLiteral("|replay=%1|sub=%2|ext=%3")
                       .arg(b(t.routeInReplay), b(t.autosubscribe),
                            QString::number(t.extensibility));
        for (const IdlColumnInformation &c : t.columns)
            out << QStringLiteral("  member %1|%2|%3|key=%4|opt=%5|tr=%6")
                       .arg(c.name, c.type, c.comment, b(c.isKey), b(c.isOptional),
                            b(c.isTranslatable));
    }
    for (const FunctionTopic &f : r.getFunctionTopics())
        out << QStringLiteral("functionTopic %1|%2->%3|%4->%5|replay=%6")
                   .arg(f.name, f.requestTopicType, f.replyTopicType, f.requestTopicName,
                        f.replyTopicName, b(f.routeInReplay));
    // Only name and base type are printed for external types. Their comments are looked at by
    // externalNames in the tests of references between services.
    for (const TopicTypeInformation &t : r.getExternalTopicTypes())
        out << QStringLiteral("external %1|base=%2").arg(t.name, t.baseValueType);
    const QMap<QString, bool> used = r.usedServices();
    for (auto it = used.cbegin(); it != used.cend(); ++it)
        out << QStringLiteral("used %1=%2").arg(it.key(), b(it.value()));
    // join puts no newline after the last line, so one is added. The expected file has to end with
    // exactly one newline to compare equal.
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// A file that can not be opened gives a null string. That can not equal a dump, because a dump has
// at least its service line, so a lost expected file fails the comparison. The file is opened
// without text translation: carriage returns stay in the text and would count as differences.
QString readText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

} // namespace

// QtTest runs the private slots in the order of their declaration on one object, and a slot ending
// in _data supplies the rows for the slot of the same name. The temporary directory and the file
// counter are therefore shared by all tests, while each test makes its own reader. Directories set
// with Wex::setDirectories outlive a test and are reset in cleanup.
class TestXmlReader : public QObject
{
    Q_OBJECT

private:
    // Writes a service file with the given root attributes and content; returns its path.
    QString writeService(const QString &body,
                         const QString &rootAttributes = QStringLiteral(
                             "namespace=\"Test\" abbreviation=\"TST\" procNames=\"p\""));
    // Writes a file below the temporary directory and returns its full path. The name must be
    // relative and may contain folders, which are created; an existing file of that name is
    // replaced.
    QString writeFile(const QString &name, const QByteArray &content);

    // Lives as long as the test object, and its destructor removes the folder with everything
    // written into it. Files made in a _data slot are thus still there when the rows run.
    QTemporaryDir m_tmp;
    // Counts over all tests and is not set back, so each writeService call gets a new file name
    // and can not hand a reader the content of an earlier call.
    int m_fileCount = 0;

private slots:
    void records();
    void exerciseDependencyText_data();
    void exerciseDependencyText();

    void readsEveryElement();
    void sectionErrors_data();
    void sectionErrors();
    void fileErrors_data();
    void fileErrors();
    void rootAttributeErrorsThrow_data();
    void rootAttributeErrorsThrow();
    void rootAttributes_data();
    void rootAttributes();
    void coreGroupWarning();
    void failedSectionStopsReading();
    void missingFileLeavesItsOwnErrorString();
    void values_data();
    void values();
    void structOrder();
    void tablesAndViews();
    void functionsAndNotifications();
    void topicTypes();

    void cleanup();
    void idlInfoFile();
    void externalThroughIdlInfoFile();
    void externalThroughConfigDirectories();
    void externalLookupsAfterReading();
    void serviceCycleEnds();
    void serviceNameLeadingBackToOwnFile();
    void brokenExternalService();
    void namespaceWithColonsCannotBeReferenced();
};

QString TestXmlReader::writeFile(const QString &name, const QByteArray &content)
{
    const QString path = m_tmp.filePath(name);
    // QFile does not create folders, so a name such as colons/xml/ext.xml needs them made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // QVERIFY can not be used here because it returns without a value, and this function returns a
    // string. qFatal ends the whole run, which keeps later tests from reading a file that was not
    // written.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    // The data reaches the disk when f is destroyed at the end of the function. The caller can
    // therefore open the returned path at once.
    f.write(content);
    return path;
}

QString TestXmlReader::writeService(const QString &body, const QString &rootAttributes)
{
    // The body is put in as raw XML, so callers have to escape characters such as & and < in
    // attribute values themselves. It is appended after .arg has run, which leaves percent signs
    // in it untouched. Attributes passed by a caller replace the default ones completely, so the
    // required ones have to be repeated unless their absence is what is tested.
    return writeFile(
        QStringLiteral("svc%1.xml").arg(++m_fileCount),
        (QStringLiteral("<service %1>").arg(rootAttributes) + body + QStringLiteral("</service>"))
            .toUtf8());
}

// Checks the records without any file: the values a new record starts with, the search for a
// foreign key and the order of the structs. The reader starts from such records, so a changed
// default changes what an absent attribute means.
void TestXmlReader::records()
{
    // Cascade is also what remains when the attribute holds an unknown word; tablesAndViews
    // depends on that.
    QCOMPARE(ForeignKeyInformation().deleteAction, ForeignKeyInformation::Cascade);
    const ColumnInformation column;
    QVERIFY(column.canBeNull);
    QVERIFY(!column.hasSequence);
    QCOMPARE(column.sequenceStart + column.sequenceIncrement, 0);
    const TopicTypeInformation topic;
    // Failed lookups hand back a record whose isValid is false, so a freshly made one has to count
    // as invalid.
    QVERIFY(!topic.isValid());
    QVERIFY(topic.dtsAutogen && topic.dtcAutogen && topic.routeToClient && topic.routeInReplay &&
            topic.autosubscribe);
    QVERIFY(!EnumInformation().isValid());

    TableInformation table;
    // Fills only the name and the source endpoint, since the search compares the source table and
    // column. The destination stays empty on purpose.
    const auto fk = [](const QString &t, const QString &c, const QString &name) {
        auto k = QSharedPointer<ForeignKeyInformation>::create();
        k->name = name;
        k->source.tableName = t;
        k->source.columnName = c;
        return k;
    };
    table.foreignKeys << fk(QStringLiteral("other"), QStringLiteral("c"),
                            QStringLiteral("wrongTable"))
                      << fk(QStringLiteral("t"), QStringLiteral("c"), QStringLiteral("first"))
                      << fk(QStringLiteral("t"), QStringLiteral("c"), QStringLiteral("second"));
    // Two keys share the source t.c. The first one in list order is returned, and the one with
    // another table in front of them is passed over although its column matches.
    QCOMPARE(table.fkInformationForColumn(QStringLiteral("t"), QStringLiteral("c"))->name,
             QStringLiteral("first"));
    // The comparison respects letter case: "C" does not find "c". No match gives a null pointer,
    // so callers must test the result before using it.
    QVERIFY(table.fkInformationForColumn(QStringLiteral("t"), QStringLiteral("C")).isNull());
    QVERIFY(table.fkInformationForColumn(QStringLiteral("x"), QStringLiteral("c")).isNull());

    // The order has three steps: structs without static content come first, then the name decides,
    // then the primary table. a and z share the name "A", so "t1" before "t2" puts z first. s is
    // named "0", which sorts before "A" as text, but its static content puts it behind.
    ServiceStructInformation a, z, s;
    a.name = QStringLiteral("A");
    a.primaryTable = QStringLiteral("t2");
    z.name = QStringLiteral("A");
    z.primaryTable = QStringLiteral("t1");
    s.name = QStringLiteral("0");
    s.hasStaticContent = true;
    QVERIFY(z < a && !(a < z));
    QVERIFY(a < s && !(s < a));
    // A strict order must not place an element before itself, or sorting with it has undefined
    // behaviour.
    QVERIFY(!(a < a));
}

// Each row pairs a text with the value it stands for. Words are separated by commas; letter case
// and the order of the words do not matter.
void TestXmlReader::exerciseDependencyText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<ExerciseDependency>("expected");
    QTest::newRow("empty") << QString() << Undefined;
    QTest::newRow("exercise") << QStringLiteral("exercise") << Exercise;
    QTest::newRow("global-upper") << QStringLiteral("GLOBAL") << Global;
    QTest::newRow("both-words-reversed") << QStringLiteral("Exercise,global") << GlobalAndExercise;
    QTest::newRow("combined-word") << QStringLiteral("GlobalAndExercise") << GlobalAndExercise;
    // Blanks and tabs around a word are removed before it is compared. The event names of
    // notifications are not treated this way, see the row notification-blank-after-comma.
    QTest::newRow("blanks-around-words")
        << QStringLiteral(" global ,\texercise") << GlobalAndExercise;
    // The static function gives Undefined for a word it does not know and reports nothing through
    // its result. When a whole file is read, such a word is an error, as tablesAndViews shows.
    QTest::newRow("unknown") << QStringLiteral("local") << Undefined;
    QTest::newRow("empty-parts") << QStringLiteral(",,exercise,") << Exercise;
}

void TestXmlReader::exerciseDependencyText()
{
    QFETCH(QString, text);
    QFETCH(ExerciseDependency, expected);
    QCOMPARE(XmlReader::string2ExerciseDependency(text), expected);
}

void TestXmlReader::readsEveryElement()
{
    // The capture has to exist before the read starts, because the checks further down compare the
    // complete list of records.
    Wex::LogCapture capture;
    XmlReader reader;
    QVERIFY2(reader.readServiceFile(dataPath(QStringLiteral("full.xml")), QString(), nullptr),
             qPrintable(reader.errorString()));
    const QString actual = dump(reader);
    const QString expectedPath = dataPath(QStringLiteral("full.expected"));
    // Only the value 1 rewrites: a variable left set to anything else must not turn the
    // comparison into a pass.
    if (qgetenv("CODEGEN_UPDATE_GOLDEN") == "1") {
        // The file lives in this block only, so it is closed and its content is written out before
        // readText opens the same path again.
        QFile f(expectedPath);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // write returns a number of bytes. The size is taken from the UTF-8 form, because the
        // length of the string would be smaller as soon as the dump holds a character outside
        // ASCII.
        QCOMPARE(f.write(actual.toUtf8()), qint64(actual.toUtf8().size()));
        qInfo("rewrote %s", qPrintable(expectedPath));
    }
    // Read again after a rewrite as well, so the comparison runs against what is really in the
    // file.
    const QString expected = readText(expectedPath);
    // On a difference the dump is written to a file and a unified diff goes to the log, since a
    // failed QCOMPARE of two long texts hardly shows which line differs. The QCOMPARE below still
    // decides the result.
    if (actual != expected) {
        const QString actualPath = m_tmp.filePath(QStringLiteral("full.actual"));
        writeFile(QStringLiteral("full.actual"), actual.toUtf8());
        QProcess diff;
        // Needs a diff program in the search path. Without one the output is empty and only this
        // help is lost; the test fails just the same.
        diff.start(QStringLiteral("diff"), {QStringLiteral("-u"), expectedPath, actualPath});
        diff.waitForFinished();
        // noquote keeps the line breaks of the diff; QDebug would otherwise print them as escape
        // sequences within one quoted string.
        qWarning().noquote() << diff.readAllStandardOutput();
    }
    QCOMPARE(actual, expected);

    // Nothing of this file refers to another service; the one element the format does not
    // know is skipped with a warning, the sequence start written in hexadecimal is read so with
    // one, and the function topics name topic types the file does not define.
    QCOMPARE(capture.texts(category, Wex::Warning),
             QStringList({QStringLiteral("Unknown element ignored in enumeration is ignored "),
                          QStringLiteral("Value 'ff' of sequence start is no decimal number; it "
                                         "is read as hexadecimal 255 "),
                          QStringLiteral("Topic type 'ComputeRequest' of requestTopicType is not "
                                         "found "),
                          QStringLiteral("Topic type 'ComputeReply' of replyTopicType is not "
                                         "found "),
                          QStringLiteral("Topic type 'ComputeReply' of replyTopicType is not "
                                         "found ")}));
    // The whole list is compared, so the order of the steps and their counts are both fixed. The
    // groups record shows the attribute as written, with its empty part, while getGroupNames
    // leaves empty parts out.
    QCOMPARE(capture.texts(category, Wex::Info),
             QStringList({QStringLiteral("SvcFile:  %1 ").arg(dataPath(QStringLiteral("full.xml"))),
                          QStringLiteral("devMode:  1 "), QStringLiteral("groups:  Core,,Extra "),
                          QStringLiteral("exerciseDependency:  3 "),
                          QStringLiteral("Read  2  database service struct(s) "),
                          QStringLiteral("Read  2  database table(s) "),
                          QStringLiteral("Read  1  database view(s) "),
                          QStringLiteral("Read  2  enumeration(s) "),
                          QStringLiteral("Read  3  customDtcFunction(s) "),
                          QStringLiteral("Read  2  idl struct(s) ")}));
    QCOMPARE(capture.texts(category, Wex::Debug),
             QStringList({QStringLiteral("Base table =  orders ")}));
}

// Each body has one section that can not be read, and the error names that section before the
// cause. The prefixes, such as "dbtables" or "idl strucs", are the reader's own texts and differ
// from the element names, so they must be kept letter for letter.
void TestXmlReader::sectionErrors_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("error");

    // Takes plain C strings so that a row fits on few lines. The bodies use single quotes around
    // attribute values to avoid escaping in C++.
    const auto row = [](const char *name, const char *body, const char *error) {
        QTest::newRow(name) << QString::fromUtf8(body) << QString::fromUtf8(error);
    };
    // clang-format off
    row("struct-missing-table", "<dbServiceStructs><serviceStruct name='S'/></dbServiceStructs>",
        "Error parsing dbServiceStructs: Element serviceStruct has no attribute table");
    // Flags in sections are written as numbers. Words such as yes, true, false and on are errors
    // and do not count as either value; several rows check this for other elements.
    row("struct-static-word", "<dbServiceStructs><serviceStruct name='S' table='t' static='yes'/></dbServiceStructs>",
        "Error parsing dbServiceStructs: Can not parse boolean value: yes");
    // Positions are compared as numbers, not as text: '1' and '0x1' both give 1, and the second
    // one is refused as doubled.
    row("struct-function-doubled-pos", "<dbServiceStructs><serviceStruct name='S' table='t'><function name='f'>"
        "<parameter pos='1' name='a' type='int'/><parameter pos='0x1' name='b' type='int'/></function></serviceStruct></dbServiceStructs>",
        "Error parsing dbServiceStructs: Doubled position entry for custom function f");
    // The event name is put into lower case before it is looked up, so the message shows
    // "oncommit" although the file says "OnCommit".
    row("notification-unknown-event", "<dbServiceStructs><serviceStruct name='S' table='t'><notification name='n' notificationTypes='AfterInsert,OnCommit'>"
        "<parameter pos='1' name='a' type='int'/></notification></serviceStruct></dbServiceStructs>",
        "Error parsing dbServiceStructs: Can not find notification type oncommit in type map for function n");
    // The parts of this list are not trimmed. The part after the comma is " afterupdate" with its
    // blank, which is no known event, and the message therefore has two blanks after "type".
    row("notification-blank-after-comma", "<dbServiceStructs><serviceStruct name='S' table='t'><notification name='n' notificationTypes='AfterInsert, afterUpdate'>"
        "<parameter pos='1' name='a' type='int'/></notification></serviceStruct></dbServiceStructs>",
        "Error parsing dbServiceStructs: Can not find notification type  afterupdate in type map for function n");
    // A trailing comma leaves an empty last part, which is looked up like the others and fails.
    // The message then has nothing between its two blanks.
    row("notification-trailing-comma", "<dbServiceStructs><serviceStruct name='S' table='t'><notification name='n' notificationTypes='AfterInsert,'>"
        "<parameter pos='1' name='a' type='int'/></notification></serviceStruct></dbServiceStructs>",
        "Error parsing dbServiceStructs: Can not find notification type  in type map for function n");
    // This notification has an unknown event and also no parameter. The event is reported, so the
    // event list is checked before the number of parameters.
    row("notification-event-error-first", "<dbServiceStructs><serviceStruct name='S' table='t'><notification name='n' notificationTypes='x'/>"
        "</serviceStruct></dbServiceStructs>",
        "Error parsing dbServiceStructs: Can not find notification type x in type map for function n");
    row("notification-two-parameters", "<dbServiceStructs><serviceStruct name='S' table='t'><notification name='n' notificationTypes='BeforeDelete'>"
        "<parameter pos='1' name='a' type='int'/><parameter pos='2' name='b' type='int'/></notification></serviceStruct></dbServiceStructs>",
        "Error parsing dbServiceStructs: Notification function 'n' must have exactly one parameter");
    row("notification-no-parameter", "<dbServiceStructs><serviceStruct name='S' table='t'><notification name='n' notificationTypes='BeforeDelete'/>"
        "</serviceStruct></dbServiceStructs>",
        "Error parsing dbServiceStructs: Notification function 'n' must have exactly one parameter");
    row("notification-missing-types", "<dbServiceStructs><serviceStruct name='S' table='t'><notification name='n'/></serviceStruct></dbServiceStructs>",
        "Error parsing dbServiceStructs: Element notification has no attribute notificationTypes");
    row("base-relation-missing-name", "<dbServiceStructs><table base='x'/></dbServiceStructs>",
        "Error parsing dbServiceStructs: Element table has no attribute name");
    row("table-missing-name", "<tables><table/></tables>",
        "Error parsing dbtables: Element table has no attribute name");
    row("column-missing-datatype", "<tables><table name='t'><column name='c'/></table></tables>",
        "Error parsing dbtables: Element column has no attribute datatype");
    row("column-bool-word", "<tables><table name='t'><column name='c' datatype='int' isPrimaryKey='true'/></table></tables>",
        "Error parsing dbtables: Can not parse boolean value: true");
    // A number that is not decimal is tried as hexadecimal. 'zz' is neither, whereas 'ff' would be
    // taken as 255.
    row("sequence-not-a-number", "<tables><table name='t'><column name='c' datatype='int'><sequence start='1' increment='zz'/></column></table></tables>",
        "Error parsing dbtables: Can not parse int value: zz");
    row("fk-missing-name", "<tables><table name='t'><foreignKey/></table></tables>",
        "Error parsing dbtables: Element foreignKey has no attribute name");
    // A foreign key needs both endpoints. This row and the next leave out one each and get the
    // same text, so only the key's name helps to find the place.
    row("fk-without-source", "<tables><table name='t'><foreignKey name='fk1'><destination table='d' column='id'/></foreignKey></table></tables>",
        "Error parsing dbtables: No endpoint for foreign key fk1");
    row("fk-without-destination", "<tables><table name='t'><foreignKey name='fk2'><source table='t' column='c'/></foreignKey></table></tables>",
        "Error parsing dbtables: No endpoint for foreign key fk2");
    row("fk-endpoint-missing-column", "<tables><table name='t'><foreignKey name='fk'><source table='t'/><destination table='d' column='id'/></foreignKey></table></tables>",
        "Error parsing dbtables: Element source has no attribute column");
    row("constraint-missing-type", "<tables><table name='t'><constraint name='c'><column name='a'/></constraint></table></tables>",
        "Error parsing dbtables: Element constraint has no attribute type");
    // The name follows the word "constraint" directly, without a blank. The text is compared
    // exactly.
    row("constraint-without-column", "<tables><table name='t'><constraint name='uq' type='unique'/></table></tables>",
        "Error parsing dbtables: No column for constraintuq");
    row("constraint-column-missing-name", "<tables><table name='t'><constraint type='unique'><column/></constraint></table></tables>",
        "Error parsing dbtables: Element column has no attribute name");
    row("view-missing-filter", "<views><view name='v' base='t'/></views>",
        "Error parsing dbviews: Element view has no attribute filter");
    // The filter is given but empty, and the error is about base. An attribute that is present
    // with an empty value satisfies the check, only a missing one does not.
    row("view-missing-base", "<views><view name='v' filter=''/></views>",
        "Error parsing dbviews: Element view has no attribute base");
    row("enum-missing-name", "<enumerations><enumeration/></enumerations>",
        "Error parsing enumerations: Element enumeration has no attribute name");
    row("enum-value-missing", "<enumerations><enumeration name='E'><attribute key='k'/></enumeration></enumerations>",
        "Error parsing enumerations: Element attribute has no attribute value");
    row("enum-value-not-a-number", "<enumerations><enumeration name='E'><attribute key='k' value='1.5'/></enumeration></enumerations>",
        "Error parsing enumerations: Can not parse int value: 1.5");
    row("dtc-function-missing-name", "<customDtcFunctions><customDtcFunction><function/></customDtcFunction></customDtcFunctions>",
        "Error parsing custom dtc functions: Element function has no attribute name");
    row("dtc-isconst-word", "<customDtcFunctions><customDtcFunction><function name='f' isConst='false'/></customDtcFunction></customDtcFunctions>",
        "Error parsing custom dtc functions: Can not parse boolean value: false");
    row("dtc-parameter-missing-pos", "<customDtcFunctions><customDtcFunction><function name='f'><parameter name='a' type='int'/></function></customDtcFunction></customDtcFunctions>",
        "Error parsing custom dtc functions: Element parameter has no attribute pos");
    row("dtc-parameter-bad-pos", "<customDtcFunctions><customDtcFunction><function name='f'><parameter pos='x' name='a' type='int'/></function></customDtcFunction></customDtcFunctions>",
        "Error parsing custom dtc functions: Can not parse int value: x");
    row("dtc-parameter-missing-type", "<customDtcFunctions><customDtcFunction><function name='f'><parameter pos='1' name='a'/></function></customDtcFunction></customDtcFunctions>",
        "Error parsing custom dtc functions: Element parameter has no attribute type");
    // Negative positions are accepted as numbers. The error comes from using -1 twice, not from
    // the sign.
    row("dtc-doubled-pos", "<customDtcFunctions><customDtcFunction><function name='g'><parameter pos='-1' name='a' type='int'/>"
        "<parameter pos='-1' name='b' type='int'/></function></customDtcFunction></customDtcFunctions>",
        "Error parsing custom dtc functions: Doubled position entry for custom function g");
    row("topic-missing-name", "<topicTypes><topicType/></topicTypes>",
        "Error parsing idl strucs: Element topicType has no attribute name");
    row("topic-flag-word", "<topicTypes><topicType name='T' autogenDTS='true'/></topicTypes>",
        "Error parsing idl strucs: Can not parse boolean value: true");
    row("topic-column-missing-type", "<topicTypes><topicType name='T'><column name='m'/></topicType></topicTypes>",
        "Error parsing idl strucs: Element column has no attribute idlType");
    // The other four attributes are given, so the missing reply name is the only cause left for
    // the error.
    row("function-topic-missing-reply-name", "<functionTopics><functionTopic name='f' requestTopicType='A' replyTopicType='B' requestTopicName='a'/></functionTopics>",
        "Error parsing function topics: Element functionTopic has no attribute replyTopicName");
    row("function-topic-flag-word", "<functionTopics><functionTopic name='f' requestTopicType='A' replyTopicType='B' requestTopicName='a' replyTopicName='b' routeInReplay='on'/></functionTopics>",
        "Error parsing function topics: Can not parse boolean value: on");
    // clang-format on
}

// A section error is handed to the caller in three ways that have to agree: the result false, the
// error string and one log record. The log list is compared as a whole, so a second error record
// for the same cause would fail the test.
void TestXmlReader::sectionErrors()
{
    QFETCH(QString, body);
    QFETCH(QString, error);
    Wex::LogCapture capture;
    XmlReader reader;
    QVERIFY(!reader.readServiceFile(writeService(body), QString(), nullptr));
    QCOMPARE(reader.errorString(), error);
    QCOMPARE(capture.texts(category, Wex::Error), QStringList(error + QLatin1Char(' ')));
}

// Covers files that fail before any section is read. The files are made here, while the rows are
// being built, and stay in the temporary directory until the rows run.
void TestXmlReader::fileErrors_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("error");

    // The root has a name attribute but no namespace, so the name does not stand in for it.
    // Abbreviation and procNames are there, which leaves the missing namespace as the only cause.
    const QString noNamespace =
        writeFile(QStringLiteral("nonamespace.xml"),
                  "<service abbreviation='x' procNames='p' name='Test'><tables/></service>");
    QTest::newRow("root-without-namespace")
        << noNamespace
        << QStringLiteral("Xml file '%1' is not a valid service file: service name/namespace is "
                          "missing")
               .arg(noNamespace);
    // The text ends after the second line break, so the parser stops at the start of the third
    // line, which gives "3:0". The words before the position come from QXmlStreamReader and may
    // change with Qt.
    const QString truncated =
        writeFile(QStringLiteral("truncated.xml"), "<service namespace='x'>\n  <tables>\n");
    QTest::newRow("not-well-formed")
        << truncated
        << QStringLiteral("Error parsing service file '%1': Premature end of document. at 3:0")
               .arg(truncated);
    // A directory with the name of a service file passes a test for existence but can not be
    // opened as a file. The second half of the message is the text that QFile gives for it.
    const QString directory = m_tmp.filePath(QStringLiteral("adirectory.xml"));
    QDir().mkpath(directory);
    QTest::newRow("not-openable")
        << directory
        << QStringLiteral("Can not open service file '%1' for reading: file to open is a directory")
               .arg(directory);
}

void TestXmlReader::fileErrors()
{
    QFETCH(QString, path);
    QFETCH(QString, error);
    Wex::LogCapture capture;
    XmlReader reader;
    QVERIFY(!reader.readServiceFile(path, QString(), nullptr));
    QCOMPARE(reader.errorString(), error);
    QCOMPARE(capture.texts(category, Wex::Error), QStringList(error + QLatin1Char(' ')));
}

// With the namespace present, a missing or unreadable root attribute leaves readServiceFile as an
// exception, unlike a missing namespace, which gives false. Code that calls the reader has to
// handle both.
void TestXmlReader::rootAttributeErrorsThrow_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("message");
    // Two required attributes are missing here and abbreviation is the one reported, so it is read
    // before procNames.
    QTest::newRow("namespace-only")
        << QStringLiteral("namespace='N'")
        << QStringLiteral("Element service has no attribute abbreviation");
    QTest::newRow("no-procNames") << QStringLiteral("namespace='N' abbreviation='n'")
                                  << QStringLiteral("Element service has no attribute procNames");
    QTest::newRow("customRecordReplay-word")
        << QStringLiteral("namespace='N' abbreviation='n' procNames='p' customRecordReplay='true'")
        << QStringLiteral("Can not parse boolean value: true");
}

void TestXmlReader::rootAttributeErrorsThrow()
{
    QFETCH(QString, attributes);
    QFETCH(QString, message);
    Wex::LogCapture capture;
    XmlReader reader;
    // The body holds a valid table, so the empty table list checked at the end shows that no
    // section was read before the exception.
    const QString path =
        writeService(QStringLiteral("<tables><table name='t'/></tables>"), attributes);
    try {
        reader.readServiceFile(path, QString(), nullptr);
        // Reached only when the read returns normally, whatever its result.
        QFAIL("no exception");
    } catch (const std::exception &e) {
        QCOMPARE(QString::fromUtf8(e.what()), message);
    }
    // The exception is the only report: no error string is set and nothing is logged. A caller
    // that drops it loses the cause.
    QVERIFY(reader.errorString().isEmpty());
    QVERIFY(capture.texts(category, Wex::Error).isEmpty());
    QVERIFY(reader.getTables().isEmpty());
}

void TestXmlReader::rootAttributes_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("expected"); // abbr|procNames|groups|rr|dev|ed|prio

    // The namespace is put in front of each row's attributes, because without it the read would
    // fail before looking at the others.
    const auto row = [](const char *name, const char *extra, const char *expected) {
        QTest::newRow(name) << QStringLiteral("namespace='N' ") + QString::fromUtf8(extra)
                            << QString::fromUtf8(expected);
    };
    // The abbreviation is stored in lower case. An empty procNames is split into one empty name,
    // not into an empty list, hence "[]".
    row("defaults", "abbreviation='ABC' procNames=''", "abc|[]||0|0|0|0");
    // 'x,,y,' gives four names, of which the second and the last are empty. The groups in the next
    // row are split differently: there, empty parts are left out.
    row("proc-names-keep-empty-parts", "abbreviation='a' procNames='x,,y,'",
        "a|[x][][y][]||0|0|0|0");
    // The 1 in the sixth field is the number of Global; the row with both words gives 3.
    row("groups-drop-empty-parts",
        "abbreviation='a' procNames='p' groups=',,Core,' exerciseDependency='global'",
        "a|[p]|<Core>|0|0|1|0");
    // Group names keep their blanks: the second group is " B" and would not equal "B" in a
    // comparison.
    row("groups-untrimmed", "abbreviation='a' procNames='p' groups='A, B'",
        "a|[p]|<A>< B>|0|0|0|0");
    // This flag is read as a number: any value such as 2 counts as set, and an empty value as not
    // set. The word true is an error here and throws, see rootAttributeErrorsThrow_data.
    row("record-replay-number", "abbreviation='a' procNames='p' customRecordReplay='2'",
        "a|[p]||1|0|0|0");
    row("record-replay-empty", "abbreviation='a' procNames='p' customRecordReplay=''",
        "a|[p]||0|0|0|0");
    // devMode follows its own rule: exactly "true" or "1" turns it on. Every other text in these
    // rows, such as "True" or "2", gives off without an error.
    row("devmode-true", "abbreviation='a' procNames='p' devMode='true'", "a|[p]||0|1|0|0");
    row("devmode-one", "abbreviation='a' procNames='p' devMode='1'", "a|[p]||0|1|0|0");
    row("devmode-capital-true", "abbreviation='a' procNames='p' devMode='True'", "a|[p]||0|0|0|0");
    row("devmode-two", "abbreviation='a' procNames='p' devMode='2'", "a|[p]||0|0|0|0");
    row("exercise-dependency-both",
        "abbreviation='a' procNames='p' exerciseDependency='exercise,GLOBAL'", "a|[p]||0|0|3|0");
    row("prio-number", "abbreviation='a' procNames='p' prio='42'", "a|[p]||0|0|0|42");
    // The priority is read as a decimal number only, and a text that is none gives 0 without
    // failing the read. Sequence values and positions differ: they fall back to hexadecimal.
    row("prio-hex-is-not-a-number", "abbreviation='a' procNames='p' prio='ff'", "a|[p]||0|0|0|0");
    row("empty-required-text", "abbreviation='' procNames='p'", "|[p]||0|0|0|0");
}

void TestXmlReader::rootAttributes()
{
    QFETCH(QString, attributes);
    QFETCH(QString, expected);
    Wex::LogCapture capture;
    XmlReader reader;
    QVERIFY(reader.readServiceFile(writeService(QString(), attributes), QString(), nullptr));
    QString procs, groups;
    // The brackets around each name make empty names and blanks visible and show how many there
    // are, which a joined text would hide.
    for (const QString &p : reader.getProcNames())
        procs += QLatin1Char('[') + p + QLatin1Char(']');
    for (const QString &g : reader.getGroupNames())
        groups += QLatin1Char('<') + g + QLatin1Char('>');
    QCOMPARE(QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                 .arg(reader.getServiceAbbr(), procs, groups,
                      b(reader.hasCustomRecordReplayPlugin()), b(reader.getDevMode()),
                      QString::number(reader.defaultExerciseDependency()),
                      QString::number(reader.getPrio())),
             expected);
    // Tests one bit, so a service marked with both words, value 3, counts as independent too. A
    // comparison with Global for equality would miss it.
    QCOMPARE(reader.isServiceExerciseIndependent(),
             bool(reader.defaultExerciseDependency() & Global));
    QCOMPARE(reader.getServiceNamespace(), QStringLiteral("N"));
    QVERIFY(reader.getDbClass2TableMapping().isEmpty());
    // The groups record only for a non-empty attribute.
    QCOMPARE(capture.texts(category, Wex::Info).filter(QStringLiteral("groups:")).size(),
             attributes.contains(QLatin1String("groups")) ? 1 : 0);
}

void TestXmlReader::coreGroupWarning()
{
    const QString warning = QStringLiteral(
        "Service  N  is not marked as exercise independent but should be started in group "
        "Core/Master ");
    struct Case
    {
        const char *attributes;
        bool warns;
    };
    // The warning needs a group named exactly Core or Master, in any place of the list, and a
    // dependency without Global. 'core' in lower case does not count as that group, and marking
    // the service with Exercise alone does not prevent the warning.
    const Case cases[] = {
        {"groups='Master'", true},
        {"groups='X,Core' exerciseDependency='Exercise'", true},
        {"groups='Core' exerciseDependency='Global'", false},
        {"groups='core'", false},
        {"groups='Master' exerciseDependency='exercise,global'", false},
    };
    for (const Case &c : cases) {
        // Capture and reader are made anew for each case, so a warning from one case can not be
        // counted in the next.
        Wex::LogCapture capture;
        XmlReader reader;
        QVERIFY(reader.readServiceFile(
            writeService(QString(),
                         QStringLiteral("namespace='N' abbreviation='n' procNames='p' ") +
                             QString::fromUtf8(c.attributes)),
            QString(), nullptr));
        QCOMPARE(capture.texts(category, Wex::Warning),
                 c.warns ? QStringList(warning) : QStringList());
    }
}

void TestXmlReader::failedSectionStopsReading()
{
    Wex::LogCapture capture;
    XmlReader reader;
    // The sections are placed in another order than the reader handles them in. The views come
    // first in the file but are still unread when the tables fail, while the structs at the end
    // have already been read.
    const QString path = writeService(QStringLiteral(
        "<views><view name='v' base='t' filter=''/></views>"
        "<tables><table name='good'/><table/></tables>"
        "<tables><table name='second'/></tables>"
        "<dbServiceStructs><serviceStruct name='S' table='good'/></dbServiceStructs>"));
    QVERIFY(!reader.readServiceFile(path, QString(), nullptr));
    QVERIFY(reader.errorString().startsWith(QLatin1String("Error parsing dbtables: ")));
    // What was read before the error stays in the reader: the struct, and the table in front of
    // the faulty one. After a failed read the getters can thus return part of a file.
    QCOMPARE(reader.getStructToGenerate().size(), 1);
    QCOMPARE(reader.getTables().keys(), QStringList(QStringLiteral("good")));
    QVERIFY(reader.getViews().isEmpty());

    // A later read starts from scratch; only the first tables section counts.
    const QString ok = writeService(QStringLiteral("<tables><table name='first'/></tables>"
                                                   "<tables><table name='second'/></tables>"));
    QVERIFY(reader.readServiceFile(ok, QString(), nullptr));
    QCOMPARE(reader.getTables().keys(), QStringList(QStringLiteral("first")));
    QVERIFY(reader.getStructToGenerate().isEmpty());
}

void TestXmlReader::missingFileLeavesItsOwnErrorString()
{
    Wex::LogCapture capture;
    XmlReader reader;
    // Fails on purpose so that an error string is left over; the next read has to replace it.
    QVERIFY(!reader.readServiceFile(writeService(QStringLiteral("<tables><table/></tables>")),
                                    QString(), nullptr));
    QVERIFY(!reader.errorString().isEmpty());
    const QString missing = m_tmp.filePath(QStringLiteral("does-not-exist.xml"));
    capture.clear();
    QVERIFY(!reader.readServiceFile(missing, QString(), nullptr));
    QCOMPARE(reader.errorString(), QStringLiteral("Service file '%1' not found!").arg(missing));
    // The record and the error string are two texts. In the record the streamed path has blanks
    // around it inside the quotes, in the error string it has none.
    QCOMPARE(capture.texts(category, Wex::Error),
             QStringList(QStringLiteral("Service file ' %1 ' not found! ").arg(missing)));
    QVERIFY(reader.getTables().isEmpty());
}

void TestXmlReader::values_data()
{
    // One column element; the row checks what the reader made of it.
    QTest::addColumn<QString>("column");
    // In these rows the flag is 1 exactly where both numbers are above zero, for example 1 and 1
    // or 255 and 26. A sequence element alone does not set it.
    QTest::addColumn<QString>("expected"); // hasSequence,start,increment

    QTest::newRow("no-sequence") << QStringLiteral("<column name='c' datatype='int'/>")
                                 << QStringLiteral("0,0,0");
    // An absent value is stored as -1, not as 0, so it can be told from a start that was written
    // as 0.
    QTest::newRow("sequence-start-zero-no-increment")
        << QStringLiteral("<column name='c' datatype='int'><sequence start='0'/></column>")
        << QStringLiteral("0,0,-1");
    QTest::newRow("sequence-one-one")
        << QStringLiteral(
               "<column name='c' datatype='int'><sequence start='1' increment='1'/></column>")
        << QStringLiteral("1,1,1");
    QTest::newRow("sequence-negative-start")
        << QStringLiteral(
               "<column name='c' datatype='int'><sequence start='-1' increment='1'/></column>")
        << QStringLiteral("0,-1,1");
    QTest::newRow("sequence-zero-increment")
        << QStringLiteral(
               "<column name='c' datatype='int'><sequence start='1' increment='0'/></column>")
        << QStringLiteral("0,1,0");
    // Both values hold letters, so they are read as hexadecimal: ff is 15*16 + 15 = 255 and 1A is
    // 1*16 + 10 = 26.
    QTest::newRow("sequence-hex")
        << QStringLiteral(
               "<column name='c' datatype='int'><sequence start='ff' increment='1A'/></column>")
        << QStringLiteral("1,255,26");
    // Empty values are treated like absent ones and give -1 instead of an error.
    QTest::newRow("sequence-empty-values")
        << QStringLiteral(
               "<column name='c' datatype='int'><sequence start='' increment=''/></column>")
        << QStringLiteral("0,-1,-1");
    // With all 32 bits set the hexadecimal value ends up as -1 in a signed integer. It then looks
    // like an absent increment, and the column has no sequence.
    QTest::newRow("sequence-hex-high-bit")
        << QStringLiteral("<column name='c' datatype='int'><sequence start='1' "
                          "increment='FFFFFFFF'/></column>")
        << QStringLiteral("0,1,-1");
    // The first sequence element counts. The start 9 of the second one is dropped, and its missing
    // increment does not overwrite the 3.
    QTest::newRow("second-sequence-ignored")
        << QStringLiteral("<column name='c' datatype='int'><sequence start='2' "
                          "increment='3'/><sequence start='9'/></column>")
        << QStringLiteral("1,2,3");
}

void TestXmlReader::values()
{
    QFETCH(QString, column);
    QFETCH(QString, expected);
    XmlReader reader;
    QVERIFY2(
        reader.readServiceFile(
            writeService(QStringLiteral("<tables><table name='t'>%1</table></tables>").arg(column)),
            QString(), nullptr),
        qPrintable(reader.errorString()));
    // value(0) gives a default column when none was read, which is the same result as the row
    // no-sequence expects. The other rows would notice a lost column.
    const ColumnInformation c = reader.getTable(QStringLiteral("t"))->plainColumns.value(0);
    QCOMPARE(QStringLiteral("%1,%2,%3")
                 .arg(b(c.hasSequence), QString::number(c.sequenceStart),
                      QString::number(c.sequenceIncrement)),
             expected);
}

// Reads the structs in a mixed order and expects the order that records checks on single pairs.
// Static structs go to the end even though "0" sorts before "A", and the two structs named A are
// ordered by their table.
void TestXmlReader::structOrder()
{
    XmlReader reader;
    QVERIFY(reader.readServiceFile(
        writeService(QStringLiteral("<dbServiceStructs>"
                                    "<serviceStruct name='S1' table='a' static='1'/>"
                                    "<serviceStruct name='B' table='z'/>"
                                    "<serviceStruct name='A' table='y'/>"
                                    "<serviceStruct name='A' table='x'/>"
                                    "<serviceStruct name='0' table='x' static='1'/>"
                                    "</dbServiceStructs>")),
        QString(), nullptr));
    QStringList order;
    for (const ServiceStructInformation &s : reader.getStructToGenerate())
        order << s.name + QLatin1Char('/') + s.primaryTable;
    QCOMPARE(order,
             QStringList({QStringLiteral("A/x"), QStringLiteral("A/y"), QStringLiteral("B/z"),
                          QStringLiteral("0/x"), QStringLiteral("S1/a")}));
}

// One file with many odd values shows what is kept, what is replaced and what is reported. The
// read returns false because of the unknown words, and still all tables and views are filled.
void TestXmlReader::tablesAndViews()
{
    Wex::LogCapture capture;
    XmlReader reader;
    QVERIFY(!reader.readServiceFile(
        writeService(
            QStringLiteral(
                "<tables>"
                "<table name='t' comment='first'/>"
                "<table name='t' comment='second'><column name='Mixed' datatype='int'/>"
                "<foreignKey name='a' referential_integrity='deletesetnull'><source table='t' "
                "column='Mixed'/><destination table='u' column='id'/></foreignKey>"
                "<foreignKey name='b' referential_integrity='DeleteRestrict'><source table='t' "
                "column='Mixed'/><destination table='u' column='id'/></foreignKey>"
                "<foreignKey name='c' referential_integrity='DeleteNoAction'><source table='t' "
                "column='Mixed'/><destination table='u' column='id'/></foreignKey>"
                "<foreignKey name='d' referential_integrity='DeleteSetDefault'><source table='t' "
                "column='Mixed'/><destination table='u' column='id'/></foreignKey>"
                "<constraint type='primary'><column name='Mixed'/></constraint>"
                "<constraint type='INDEX'><column name='Mixed'/></constraint>"
                "</table></tables>"
                "<views><view name='v' base='other.t' filter='' "
                "exerciseDependency='bogus'/></views>"),
            QStringLiteral("namespace='N' abbreviation='MiXed' procNames='p'")),
        QString(), nullptr));
    // Both table elements are named t. The later one replaces the earlier one completely, so the
    // comment is "second" and the count is 1.
    QCOMPARE(reader.getTables().size(), 1);
    const auto t = reader.getTable(QStringLiteral("t"));
    QCOMPARE(t->comment, QStringLiteral("second"));
    QCOMPARE(t->plainColumns.value(0).columnName, QStringLiteral("Mixed"));
    QList<int> actions;
    for (const auto &fk : t->foreignKeys)
        actions << fk->deleteAction;
    // Key a is written 'deletesetnull'. These words respect letter case, so it is unknown and the
    // key keeps the default Cascade; the other three are read as written.
    QCOMPARE(actions,
             QList<int>({ForeignKeyInformation::Cascade, ForeignKeyInformation::Restrict,
                         ForeignKeyInformation::NoAction, ForeignKeyInformation::SetDefault}));
    // 'primary' is no known constraint type and leaves the type unknown, but the constraint stays
    // in the list. 'INDEX' is accepted, so letter case does not matter here, unlike for
    // referential_integrity.
    QCOMPARE(t->constraints.value(0).type, ConstraintInformation::unknown);
    QCOMPARE(t->constraints.value(0).name, QString());
    QCOMPARE(t->constraints.value(1).type, ConstraintInformation::index);
    // The values these attributes do not know decide what the scripts create or delete: each
    // is an error, and the read reads on to report them all, but fails.
    QCOMPARE(capture.texts(category, Wex::Warning),
             QStringList({QStringLiteral(
                 "Column  Mixed  in Table  t  has has upper-case chars which is not "
                 "allowed! ")}));
    QCOMPARE(capture.texts(category, Wex::Error),
             QStringList({QStringLiteral("Unknown referential_integrity 'deletesetnull': expected "
                                         "DeleteNoAction, DeleteCascade, DeleteRestrict, "
                                         "DeleteSetNull, DeleteSetDefault; did you mean "
                                         "'DeleteSetNull'? "),
                          QStringLiteral("Unknown type 'primary': expected unique, index "),
                          QStringLiteral("Unknown exerciseDependency 'bogus': expected global, "
                                         "exercise, globalandexercise ")}));
    // The three words are deletesetnull, primary and bogus. The error string holds their number,
    // while the single messages are in the log.
    QVERIFY2(reader.errorString().contains(QLatin1String("3 unknown value word(s)")),
             qPrintable(reader.errorString()));
    // Each diagnostic must name a line of the file, so the reader has to record the position while
    // the element is being parsed.
    for (const CodeGen::Diagnostic &d : reader.diagnostics())
        QVERIFY(d.location.line > 0);
    QVERIFY(capture.contains(Wex::Info, QStringLiteral("Read  1  database table(s) ")));
    const auto v = reader.getViews().value(QStringLiteral("v"));
    // The schema is the service's abbreviation in lower case. A base with a dot in it is not
    // split: "other.t" stays whole as the table name.
    QCOMPARE(v->baseSchema, QStringLiteral("mixed"));
    QCOMPARE(v->baseTable, QStringLiteral("other.t"));
    QCOMPARE(v->exerciseDependency, Undefined);
    // An unknown table gives a null pointer, so the result has to be checked before it is used.
    QVERIFY(reader.getTable(QStringLiteral("nope")).isNull());
}

void TestXmlReader::functionsAndNotifications()
{
    Wex::LogCapture capture;
    XmlReader reader;
    // A template for two functions in one element. It is filled once per struct, and the results
    // then go into the larger text, whose own %1 and %2 are replaced in a single step.
    const QString function2 = QStringLiteral("<function name='%1'/><function name='%2'/>");
    QVERIFY(reader.readServiceFile(
        writeService(
            QStringLiteral("<customDtcFunctions><customDtcFunction>"
                           "<function name='d1'><parameter pos='3' name='c' type='T*'/>"
                           "<parameter pos='1' name='a' type='int&amp;' default='x'/></function>"
                           "<function name='d2'/><function name='d3'/>"
                           "</customDtcFunction></customDtcFunctions>"
                           "<dbServiceStructs>"
                           "<serviceStruct name='B' table='t'>%1</serviceStruct>"
                           "<serviceStruct name='A' table='t'>%2"
                           "<notification name='n' notificationTypes='afterdelete,BEFOREINSERT'>"
                           "<parameter pos='7' name='p' type='int'/></notification>"
                           "</serviceStruct></dbServiceStructs>")
                .arg(function2.arg(QStringLiteral("b1"), QStringLiteral("b2")),
                     function2.arg(QStringLiteral("a1"), QStringLiteral("a2")))),
        QString(), nullptr));
    QStringList names;
    for (const CustomServiceFunctionInformation &f : reader.getCustomFunctions())
        names << f.methodName + QLatin1Char(':') + QString::number(f.type);
    // File order of the structs, not their sorted order; struct functions before DTC ones.
    QCOMPARE(names,
             QStringList({QStringLiteral("b1:0"), QStringLiteral("b2:0"), QStringLiteral("a1:0"),
                          QStringLiteral("a2:0"), QStringLiteral("d1:2"), QStringLiteral("d2:2"),
                          QStringLiteral("d3:2")}));
    // Index 4 is the first function after the four of the structs.
    const CustomServiceFunctionInformation d1 = reader.getCustomFunctions().value(4);
    // The parameters are ordered by pos, so the one at 1 comes before the one at 3 although the
    // file has them the other way round. A type ending in & is followed by the name without a
    // blank, one ending in * with a blank, and a default value is added as " = x".
    QCOMPARE(d1.signature, QStringLiteral("int&a = x, T* c"));
    // No return type is given in the file, so bool is the default.
    QCOMPARE(d1.returnValue, QStringLiteral("bool"));
    // The number covers the functions of the structs as well: 2 + 2 from the structs and 3 from
    // the DTC section.
    QVERIFY(capture.contains(Wex::Info, QStringLiteral("Read  7  customDtcFunction(s) ")));
    // The struct list is sorted, so index 0 is A with the notification, although B comes first in
    // the file. The function list above is not sorted.
    const DbNotifcationInformation n =
        reader.getStructToGenerate().value(0).dbNotifications.value(0);
    // Event names are matched without regard to letter case and keep the order of the attribute.
    // The single parameter has pos 7: positions only order the parameters and need not start at 1.
    QCOMPARE(n.notificationType,
             QList<DbNotifcationInformation::NotificationType>(
                 {DbNotifcationInformation::AfterDelete, DbNotifcationInformation::BeforeInsert}));
    QCOMPARE(n.type, CustomServiceFunctionInformation::DbNotify);
    QCOMPARE(n.signature, QStringLiteral("int p"));
}

void TestXmlReader::topicTypes()
{
    Wex::LogCapture capture;
    XmlReader reader;
    QVERIFY(reader.readServiceFile(
        writeService(
            QStringLiteral("<topicTypes>"
                           "<topicType name='Zeta' comment='first'/>"
                           "<topicType name='Beta' baseValueType='Zeta'/>"
                           "<topicType name='Zeta' comment='second'>"
                           "<column name='k' idlType='long' isKey='1' isOptional='1'/></topicType>"
                           "</topicTypes>")),
        QString(), nullptr));
    const QList<TopicTypeInformation> types = reader.getIdlStructToGenerate();
    // Zeta is declared twice and the second declaration replaces the first. The result is sorted
    // by name, so Beta comes first. Its base type Zeta has no "::", so it belongs to the same
    // service and no external type is listed.
    QCOMPARE(types.size(), 2);
    QCOMPARE(types.at(0).name, QStringLiteral("Beta"));
    QCOMPARE(types.at(1).comment, QStringLiteral("second"));
    // Absent flags do not all keep the defaults of the record: a new TopicTypeInformation has
    // routeInReplay set, but the reader clears it when the attribute is missing. dtsAutogen stays
    // on.
    QVERIFY(!types.at(0).routeInReplay && types.at(0).dtsAutogen);
    // A member may be key and optional at once; both flags are kept and no warning is given.
    QCOMPARE(reader.getIdlColumns(QStringLiteral("Zeta")).value(0).isOptional, true);
    QVERIFY(reader.getIdlColumns(QStringLiteral("Nope")).isEmpty());
    QVERIFY(reader.getExternalTopicTypes().isEmpty());
    QVERIFY(capture.texts(category, Wex::Warning).isEmpty());
}

// QtTest calls this after every test function and every data row, also when a check has failed and
// left the test early. Without it, directories set by one test would let a later one find external
// services there.
void TestXmlReader::cleanup()
{
    Wex::setDirectories(Wex::ConfigFile, {});
}

namespace {

QString externalPath(const QString &relative)
{
    return dataPath(QStringLiteral("external/") + relative);
}

// Prints the comment next to the name because the test data use it to mark which copy of a service
// file a type came from. A type that is listed twice appears twice.
QString externalNames(const XmlReader &reader)
{
    QStringList names;
    for (const TopicTypeInformation &t : reader.getExternalTopicTypes())
        names << QStringLiteral("%1(%2)").arg(t.name, t.comment);
    return names.join(QLatin1Char(' '));
}

// Lists the service files in the order in which reading them began. The tests use it to show that
// a file is taken from the cache and not read again, which the types alone would not reveal.
QStringList serviceFilesRead(const Wex::LogCapture &capture)
{
    return capture.texts(category, Wex::Info).filter(QStringLiteral("SvcFile: "));
}

QString svcFileRecord(const QString &path)
{
    return QStringLiteral("SvcFile:  %1 ").arg(path);
}

// Shared by the tests that find services through an information file and through directories: the
// same main.xml must give the same warnings on both ways.
const QStringList mainWarnings = {
    QStringLiteral("Could not find service  Gamma  referenced by external topic  G "),
    QStringLiteral("Could not find service  Main  referenced by external topic  T1 "),
    QStringLiteral(
        "Could not find topic  Missing  in external service definition for service  Beta "),
};

} // namespace

void TestXmlReader::idlInfoFile()
{
    const QString d = externalPath(QStringLiteral("idl"));
    // The lines cover the special cases: a comment, both kinds of line ends, blank lines and a
    // last line without a line break. A line is a comment only when "--" stands at its very start,
    // so the indented one is read as the path --indented/odd.idl.
    const QString info =
        writeFile(QStringLiteral("services.info"), QStringLiteral("-- services used by main\n"
                                                                  "%1/Beta/bet.xml\n"
                                                                  "%1/Beta/bet.idl\r\n"
                                                                  "%1/Beta/bet_enums.idl\n"
                                                                  "\n  \r\n"
                                                                  "  --indented/odd.idl\n"
                                                                  "plain.idl\n"
                                                                  "%1/Delta/Del.xml\n"
                                                                  "%1/Delta/Del.idl\n"
                                                                  "%1/Delta/Del_extra.idl")
                                                       .arg(d)
                                                       .toUtf8());
    Wex::LogCapture capture;
    XmlReader reader;
    QVERIFY(reader.readServiceFile(writeService(QString()), info, nullptr));
    QStringList records;
    // Keeps the three kinds of records that show how a line was understood and drops other debug
    // records, so those may change without breaking this list.
    for (const QString &t : capture.texts(category, Wex::Debug)) {
        if (t.startsWith(QLatin1String("serviceName:")) || t.startsWith(QLatin1String("xml:")) ||
            t.startsWith(QLatin1String("idl:")))
            records << t;
    }
    const auto pair = [](const char *what, const QString &key, const QString &value) {
        return QStringLiteral("%1  %2  =  %3 ").arg(QLatin1String(what), key, value);
    };
    // The folder gives the service name, and the file name up to its first underscore gives the
    // abbreviation: bet_enums.idl belongs to "bet" and Del_extra.idl to "Del". bet_enums.idl adds
    // no idl entry, Del_extra.idl does, under its full name in lower case. plain.idl has no folder
    // and so no service name.
    QCOMPARE(records,
             QStringList({pair("serviceName:", QStringLiteral("Beta"), QStringLiteral("bet")),
                          pair("xml:", QStringLiteral("bet"), d + QStringLiteral("/Beta/bet.xml")),
                          pair("serviceName:", QStringLiteral("Beta"), QStringLiteral("bet")),
                          pair("idl:", QStringLiteral("bet"), d + QStringLiteral("/Beta/bet.idl")),
                          pair("serviceName:", QStringLiteral("Beta"), QStringLiteral("bet")),
                          pair("serviceName:", QStringLiteral("--indented"), QStringLiteral("odd")),
                          pair("idl:", QStringLiteral("odd"), QStringLiteral("--indented/odd.idl")),
                          pair("idl:", QStringLiteral("plain"), QStringLiteral("plain.idl")),
                          pair("serviceName:", QStringLiteral("Delta"), QStringLiteral("Del")),
                          pair("xml:", QStringLiteral("Del"), d + QStringLiteral("/Delta/Del.xml")),
                          pair("serviceName:", QStringLiteral("Delta"), QStringLiteral("Del")),
                          pair("idl:", QStringLiteral("del"), d + QStringLiteral("/Delta/Del.idl")),
                          pair("serviceName:", QStringLiteral("Delta"), QStringLiteral("Del")),
                          pair("idl:", QStringLiteral("del_extra"),
                               d + QStringLiteral("/Delta/Del_extra.idl"))}));
    // A lookup goes in two steps, from the service name to the abbreviation and from there to the
    // path.
    QCOMPARE(reader.xmlFileForService(QStringLiteral("Beta")), d + QStringLiteral("/Beta/bet.xml"));
    QCOMPARE(reader.idlFileForService(QStringLiteral("Beta")), d + QStringLiteral("/Beta/bet.idl"));
    // The abbreviation keeps the file's letter case, the IDL key is lower case.
    QCOMPARE(reader.idlFileForService(QStringLiteral("Delta")),
             d + QStringLiteral("/Delta/Del.idl"));
    QCOMPARE(reader.idlFileForService(QStringLiteral("--indented")),
             QStringLiteral("--indented/odd.idl"));
    // Both lookups give an empty string when there is no entry. "plain" has an IDL entry, but no
    // service name leads to it.
    QVERIFY(reader.xmlFileForService(QStringLiteral("Unknown")).isEmpty());
    QVERIFY(reader.idlFileForService(QStringLiteral("plain")).isEmpty());

    // An unreadable information file only warns; the service file is still read.
    capture.clear();
    const QString missing = m_tmp.filePath(QStringLiteral("missing.info"));
    QVERIFY(reader.readServiceFile(writeService(QString()), missing, nullptr));
    QCOMPARE(capture.texts(category, Wex::Warning),
             QStringList(QStringLiteral("Could not read idl service info file  %1 ").arg(missing)));
    // The entries from the earlier information file are gone after the second read, although its
    // own file could not be read.
    QVERIFY(reader.xmlFileForService(QStringLiteral("Beta")).isEmpty());
}

void TestXmlReader::externalThroughIdlInfoFile()
{
    const QString d = externalPath(QStringLiteral("idl"));
    const QString info = writeFile(
        QStringLiteral("main.info"),
        QStringLiteral("%1/Beta/bet.xml\n%1/Delta/Del.xml\n%1/Beta/bet.idl\n").arg(d).toUtf8());
    // Directories that hold the same services must not be consulted.
    Wex::setDirectories(Wex::ConfigFile, {externalPath(QStringLiteral("config1"))});
    Wex::LogCapture capture;
    XmlReader reader;
    QVERIFY2(reader.readServiceFile(externalPath(QStringLiteral("main.xml")), info, nullptr),
             qPrintable(reader.errorString()));
    // BetaType is listed once for each reference, not once per type. The comment "info file" shows
    // that the copy named in the information file was taken and not the one in the directory.
    QCOMPARE(externalNames(reader),
             QStringLiteral("Beta::BetaType(info file) Beta::BetaType(info file) Delta::Req()"));
    QCOMPARE(reader.usedServices(), (QMap<QString, bool>{{QStringLiteral("Beta"), true},
                                                         {QStringLiteral("Delta"), true}}));
    QCOMPARE(capture.texts(category, Wex::Warning), mainWarnings);
    // Delta's reader takes Beta from Main's cache: every file is read once.
    QCOMPARE(serviceFilesRead(capture),
             QStringList({svcFileRecord(externalPath(QStringLiteral("main.xml"))),
                          svcFileRecord(d + QStringLiteral("/Beta/bet.xml")),
                          svcFileRecord(d + QStringLiteral("/Delta/Del.xml"))}));
    // The base type of an external type keeps the spelling of its own file, without the service
    // name in front.
    QCOMPARE(reader.getExternalTopicTypes().value(0).baseValueType, QStringLiteral("BetaRoot"));
}

void TestXmlReader::externalThroughConfigDirectories()
{
    // The order of the directories matters, and one that does not exist is passed over without a
    // warning. The service files are looked for in the folder xml of each directory.
    Wex::setDirectories(Wex::ConfigFile, {externalPath(QStringLiteral("config1")),
                                          externalPath(QStringLiteral("config2")),
                                          externalPath(QStringLiteral("nonexistent"))});
    Wex::LogCapture capture;
    XmlReader reader;
    QVERIFY2(reader.readServiceFile(externalPath(QStringLiteral("main.xml")), QString(), nullptr),
             qPrintable(reader.errorString()));
    // The first directory wins; Gamma exists only as GAMMA.XML and in a subfolder.
    QCOMPARE(externalNames(reader), QStringLiteral("Beta::BetaType(first directory) "
                                                   "Beta::BetaType(first directory) Delta::Req()"));
    QCOMPARE(capture.texts(category, Wex::Warning), mainWarnings);
    // Delta is not in the first directory, so the search goes on to the second. Beta is read from
    // the first one only.
    QCOMPARE(serviceFilesRead(capture),
             QStringList({svcFileRecord(externalPath(QStringLiteral("main.xml"))),
                          svcFileRecord(externalPath(QStringLiteral("config1/xml/beta.xml"))),
                          svcFileRecord(externalPath(QStringLiteral("config2/xml/delta.xml")))}));
    // This lookup knows the entries of an information file only. A service found through the
    // directories is not entered there.
    QCOMPARE(reader.xmlFileForService(QStringLiteral("Beta")), QString());
}

void TestXmlReader::externalLookupsAfterReading()
{
    Wex::setDirectories(Wex::ConfigFile, {externalPath(QStringLiteral("config1"))});
    Wex::LogCapture capture;
    XmlReader reader;
    QVERIFY(reader.readServiceFile(
        writeService(QString(), QStringLiteral("namespace='Own' abbreviation='own' procNames='p'")),
        QString(), nullptr));
    // Drops the records of reading the own file, so the lists below hold only what the lookups
    // cause.
    capture.clear();

    // Lookups work after the read too and load the other service's file when it is first needed.
    // The enumeration comes back with the name of the service it was found in.
    const EnumInformation level =
        reader.getExternalEnumeration(QStringLiteral("Beta"), QStringLiteral("Level"), true);
    QCOMPARE(level.enumName, QStringLiteral("Level"));
    QCOMPARE(level.serviceName, QStringLiteral("Beta"));
    QCOMPARE(level.tableName, QStringLiteral("level"));
    const TopicTypeInformation type =
        reader.loadExternalTopicType(QStringLiteral("Beta"), QStringLiteral("BetaType"));
    QCOMPARE(type.name, QStringLiteral("Beta::BetaType"));
    QCOMPARE(type.baseValueType, QStringLiteral("BetaRoot"));
    QCOMPARE(type.columns.size(), 1);
    // Two files of one folder declare Dup: the first by file name is taken.
    QCOMPARE(reader.getExternalEnumeration(QStringLiteral("Dup"), QStringLiteral("Which"), true)
                 .values.value(0)
                 .key,
             QStringLiteral("a"));
    // With false as the last argument a missing enumeration is not reported, which the empty
    // warning list below confirms. The same call with true further down gives a warning.
    QVERIFY(!reader.getExternalEnumeration(QStringLiteral("Other"), QStringLiteral("Level"), false)
                 .isValid());
    QVERIFY(capture.texts(category, Wex::Warning).isEmpty());
    // A service is listed as used even when the lookup in it found nothing: Other is there, with
    // the value false.
    QCOMPARE(reader.usedServices(), (QMap<QString, bool>{{QStringLiteral("Beta"), true},
                                                         {QStringLiteral("Dup"), true},
                                                         {QStringLiteral("Other"), false}}));

    QVERIFY(!reader.getExternalEnumeration(QStringLiteral("Other"), QStringLiteral("Level"), true)
                 .isValid());
    // The last argument silences only a missing enumeration. A missing service is reported in
    // spite of false.
    QVERIFY(!reader.getExternalEnumeration(QStringLiteral("Gamma"), QStringLiteral("X"), false)
                 .isValid());
    // The reader's own service is not looked up as an external one, so "Own" counts as not found.
    // The empty name is handled the same way and leaves four blanks in a row in its warning.
    QVERIFY(!reader.loadExternalTopicType(QStringLiteral("Own"), QStringLiteral("T")).isValid());
    QVERIFY(!reader.loadExternalTopicType(QStringLiteral(""), QStringLiteral("T")).isValid());
    // Its service element is not the root, so the file is found but cannot be read.
    const QString wrapped = externalPath(QStringLiteral("config1/xml/wrapped.xml"));
    QVERIFY(!reader.getExternalEnumeration(QStringLiteral("Wrapped"), QStringLiteral("E"), true)
                 .isValid());
    // The warnings come in the order of the calls above. Wrapped gives two: one for the file that
    // could not be read and one for the enumeration that is therefore missing.
    QCOMPARE(
        capture.texts(category, Wex::Warning),
        QStringList(
            {QStringLiteral("Could not find enumeration  Level  in external service definition for "
                            "' Other ' "),
             QStringLiteral(
                 "Could not find service ' Gamma '  referenced by external enumeration  X "),
             QStringLiteral("Could not find service  Own  referenced by external topic  T "),
             QStringLiteral("Could not find service    referenced by external topic  T "),
             QStringLiteral("Error reading service file  %1  for service  Wrapped ").arg(wrapped),
             QStringLiteral(
                 "Could not find service ' Wrapped '  referenced by external enumeration  E ")}));
    // Found files only; never another service's file in place of a missing one.
    QCOMPARE(serviceFilesRead(capture),
             QStringList({svcFileRecord(externalPath(QStringLiteral("config1/xml/beta.xml"))),
                          svcFileRecord(externalPath(QStringLiteral("config1/xml/dup_a.xml"))),
                          svcFileRecord(externalPath(QStringLiteral("config1/xml/other.xml"))),
                          svcFileRecord(wrapped)}));
}

void TestXmlReader::serviceCycleEnds()
{
    Wex::setDirectories(Wex::ConfigFile, {externalPath(QStringLiteral("cycle"))});
    Wex::LogCapture capture;
    XmlReader reader;
    QVERIFY(reader.readServiceFile(externalPath(QStringLiteral("cycle/xml/a.xml")), QString(),
                                   nullptr));
    // A reference that closes a circle is treated as not found and reported, and the read as a
    // whole still succeeds. The type of CycB, which A refers to directly, is complete.
    QCOMPARE(externalNames(reader), QStringLiteral("CycB::TB()"));
    QCOMPARE(
        capture.texts(category, Wex::Warning),
        QStringList(
            {QStringLiteral(
                 "Service  CycA  is referenced while its file is being read (reference cycle) "),
             QStringLiteral("Could not find service  CycA  referenced by external topic  TA ")}));
    QCOMPARE(serviceFilesRead(capture).size(), 3);

    // After reading, nothing is under way: C's reader reads A again, which takes B from the
    // cache handed down, and the lookup ends.
    capture.clear();
    QCOMPARE(reader.loadExternalTopicType(QStringLiteral("CycC"), QStringLiteral("TC")).name,
             QStringLiteral("CycC::TC"));
    QVERIFY(capture.texts(category, Wex::Warning).isEmpty());
    QCOMPARE(serviceFilesRead(capture),
             QStringList({svcFileRecord(externalPath(QStringLiteral("cycle/xml/c.xml"))),
                          svcFileRecord(externalPath(QStringLiteral("cycle/xml/a.xml")))}));

    // A chain of services each based on the next one's type ends after 256 files under way;
    // a longer chain overflowed the stack.
    const QString chainDir = m_tmp.filePath(QStringLiteral("chain"));
    QVERIFY(QDir().mkpath(chainDir + QStringLiteral("/xml")));
    // Pads the number to three digits, so 7 becomes "S007". The file names are plain numbers; a
    // service is found by the namespace inside the file, not by the file's name.
    const auto serviceName = [](int i) {
        return QByteArray::number(i).rightJustified(3, '0').prepend('S');
    };
    // 257 files are written, S000 to S256. The file of S256 exists, so the failure expected below
    // comes from the limit and not from a missing file. The type it refers to, in S257, is not
    // reached.
    for (int i = 0; i <= 256; ++i) {
        QFile file(chainDir + QStringLiteral("/xml/%1.xml").arg(i));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<service namespace='" + serviceName(i) +
                   "' abbreviation='s' procNames='p'><topicTypes>"
                   "<topicType name='T' baseValueType='" +
                   serviceName(i + 1) + "::T'/></topicTypes></service>");
    }
    // Replaces the directory of the cycle test, so that only the chain is searched.
    Wex::setDirectories(Wex::ConfigFile, {chainDir});
    capture.clear();
    QVERIFY(reader.readServiceFile(chainDir + QStringLiteral("/xml/0.xml"), QString(), nullptr));
    QCOMPARE(externalNames(reader), QStringLiteral("S001::T()"));
    // Files 0 to 255 are read and are all under way at the same time, because each waits for the
    // next. S256 would be number 257 and is refused.
    QCOMPARE(serviceFilesRead(capture).size(), 256);
    QCOMPARE(capture.texts(category, Wex::Warning),
             QStringList({QStringLiteral("Service  S256  is referenced through more than  256  "
                                         "services whose files are being read "),
                          QStringLiteral(
                              "Could not find service  S256  referenced by external topic  T ")}));
}

void TestXmlReader::serviceNameLeadingBackToOwnFile()
{
    // The information file names the reading service's own file for the service "Alias".
    const QString own = externalPath(QStringLiteral("selfref/Alias/alias.xml"));
    const QString info = writeFile(QStringLiteral("selfref.info"), own.toUtf8());
    Wex::LogCapture capture;
    XmlReader reader;
    QVERIFY(reader.readServiceFile(own, info, nullptr));
    // The file is first read as itself and then once more for the name Alias, whose own reference
    // to Alias is stopped. References under way are told apart by service name, so the same file
    // can be read twice and the count below is 2.
    QCOMPARE(externalNames(reader), QStringLiteral("Alias::T()"));
    QCOMPARE(
        capture.texts(category, Wex::Warning),
        QStringList(
            {QStringLiteral(
                 "Service  Alias  is referenced while its file is being read (reference cycle) "),
             QStringLiteral("Could not find service  Alias  referenced by external topic  T ")}));
    QCOMPARE(serviceFilesRead(capture).size(), 2);
}

void TestXmlReader::brokenExternalService()
{
    Wex::setDirectories(Wex::ConfigFile, {externalPath(QStringLiteral("broken"))});
    Wex::LogCapture capture;
    XmlReader reader;
    // The other file's root error ends the section that referred to it.
    QVERIFY(!reader.readServiceFile(
        writeService(QStringLiteral(
            "<topicTypes><topicType name='T' baseValueType='Broken::X'/></topicTypes>")),
        QString(), nullptr));
    QCOMPARE(
        reader.errorString(),
        QStringLiteral("Error parsing idl strucs: Element service has no attribute abbreviation"));
    // The section's error does not say which file lacks the attribute; the record before it
    // does.
    const QString broken = externalPath(QStringLiteral("broken/xml/broken.xml"));
    // Only the first two records are compared; their order puts the file name before the general
    // message.
    QCOMPARE(capture.texts(category, Wex::Error).mid(0, 2),
             QStringList({QStringLiteral("Error reading service file  %1  for service  Broken :  "
                                         "Element service has no attribute abbreviation ")
                              .arg(broken),
                          QStringLiteral("Error parsing idl strucs: Element service has no "
                                         "attribute abbreviation ")}));

    // After reading, a lookup answers "not found" instead of throwing.
    QVERIFY(reader.readServiceFile(writeService(QString()), QString(), nullptr));
    capture.clear();
    QVERIFY(!reader.getExternalEnumeration(QStringLiteral("Broken"), QStringLiteral("E"), true)
                 .isValid());
    QCOMPARE(capture.texts(category, Wex::Error),
             QStringList(QStringLiteral("Element service has no attribute abbreviation ")));
    QCOMPARE(
        capture.texts(category, Wex::Warning),
        QStringList(
            {QStringLiteral("Error reading service file  %1  for service  Broken ").arg(broken),
             QStringLiteral(
                 "Could not find service ' Broken '  referenced by external enumeration  E ")}));

    // A file that fails to read is not read again by the same reader.
    capture.clear();
    const QString malformed = externalPath(QStringLiteral("broken/xml/malformed.xml"));
    // Three lookups read the file once, so a failed read is remembered too. The warning is still
    // given each time, and the last check expects it three times.
    for (int i = 0; i < 3; ++i)
        QVERIFY(!reader.loadExternalTopicType(QStringLiteral("Malformed"), QStringLiteral("T"))
                     .isValid());
    QCOMPARE(serviceFilesRead(capture), QStringList(svcFileRecord(malformed)));
    QCOMPARE(capture.texts(category, Wex::Warning)
                 .filter(QStringLiteral("Error reading service file  %1  for service  Malformed ")
                             .arg(malformed))
                 .size(),
             3);
}

// Names are split at every "::", so Ext::B::BT is no reference to the type BT of the service
// Ext::B; the reader says so instead of dropping the reference.
void TestXmlReader::namespaceWithColonsCannotBeReferenced()
{
    const QString dir = m_tmp.filePath(QStringLiteral("colons"));
    // This file does define the type BT, and the directory set below makes it findable. The
    // reference fails because of its form alone.
    writeFile(QStringLiteral("colons/xml/ext.xml"),
              "<service namespace='Ext::B' abbreviation='eb' procNames='p'><topicTypes>"
              "<topicType name='BT'><column name='x' idlType='long'/></topicType>"
              "</topicTypes></service>");
    Wex::setDirectories(Wex::ConfigFile, {dir});
    Wex::LogCapture capture;
    XmlReader reader;
    // The read succeeds although three errors are logged: an unresolved reference of this kind
    // does not fail it, unlike an unknown word in tablesAndViews.
    QVERIFY(reader.readServiceFile(
        writeService(QStringLiteral(
            "<topicTypes><topicType name='A' baseValueType='Ext::B::BT'>"
            "<column name='m' idlType='sequence&lt;Ext::B::BT&gt;'/></topicType></topicTypes>"
            "<functionTopics><functionTopic name='f' requestTopicType='Ext::B::BT' "
            "replyTopicType='A' requestTopicName='q' replyTopicName='r'/></functionTopics>")),
        QString(), nullptr));
    QVERIFY(reader.getExternalTopicTypes().isEmpty());
    // The base type keeps the text from the file, so later steps still see the unresolved name.
    QCOMPARE(reader.getIdlStructInformation().value(QStringLiteral("A")).baseValueType,
             QStringLiteral("Ext::B::BT"));
    const QString why = QStringLiteral(
        " can not be resolved: it holds \"::\" more than once, but a reference to another "
        "service's type is <service>::<type>, so a service whose name space contains \"::\" can "
        "not be referred to ");
    // The check covers three places: the base type, the type of a member, also inside
    // sequence<...>, and the request type of a function topic. The reply type 'A' is defined in
    // this file and gives no record.
    QCOMPARE(
        capture.texts(category, Wex::Error),
        QStringList({QStringLiteral("Type 'Ext::B::BT' (baseValueType of topic type 'A')") + why,
                     QStringLiteral("Type 'sequence<Ext::B::BT>' (member 'm' of topic type "
                                    "'A')") +
                         why,
                     QStringLiteral("Type 'Ext::B::BT' (requestTopicType of function topic "
                                    "'f')") +
                         why}));
}

// Makes a main function with a QCoreApplication, so the tests run without a display. The .moc file
// has to be included after the class, because a class with Q_OBJECT defined in a .cpp file gets
// its meta-object code only this way.
QTEST_GUILESS_MAIN(TestXmlReader)
#include "tst_xmlreader.moc"
