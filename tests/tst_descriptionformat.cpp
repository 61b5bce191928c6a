// Tests of the table of known names of the service description format.
//
// The table must say what the reader does: readerAgreesOnEveryAttribute drops each attribute of
// data/format/every-attribute.xml (every element and attribute) in turn and reads the file,
// and readerSourcesNameNothingElse looks for names the readers' sources read that the table
// lacks.
#include <CodeGen/DescriptionFormat_p.h>
#include <CodeGen/XmlReader.h>

#include <WexLogger/WexLogConfig.h>

#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <exception>

using namespace CodeGen;
namespace DF = CodeGen::DescriptionFormat;

Q_DECLARE_METATYPE(CodeGen::DescriptionFormat::ValueType)
Q_DECLARE_METATYPE(CodeGen::DescriptionFormat::Occurs)

namespace {

QString sourcePath(const QString &relative)
{
    return QStringLiteral(CODEGEN_SOURCE_DIR "/") + relative;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Every element of the document at the path, in document order.
QList<QDomElement> elementsAt(const QDomDocument &doc, const QString &path)
{
    const QStringList steps = path.split(QLatin1Char('/'));
    QList<QDomElement> current;
    if (doc.documentElement().tagName() == steps.first())
        current.append(doc.documentElement());
    for (qsizetype i = 1; i < steps.size(); ++i) {
        QList<QDomElement> next;
        for (const QDomElement &e : std::as_const(current)) {
            for (QDomElement c = e.firstChildElement(steps.at(i)); !c.isNull();
                 c = c.nextSiblingElement(steps.at(i)))
                next.append(c);
        }
        current = next;
    }
    return current;
}

// Reads the file; the error text on failure, empty text on success.
QString readFailure(const QString &path)
{
    // Most of these reads fail on purpose; their records would only fill the log.
    Wex::LogCapture quiet(Wex::Error);
    XmlReader reader;
    try {
        if (reader.readServiceFile(path, QString(), nullptr))
            return QString();
        return reader.errorString().isEmpty() ? QStringLiteral("failed") : reader.errorString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

} // namespace

class TestDescriptionFormat : public QObject
{
    Q_OBJECT

private slots:
    void elementsByPlace_data();
    void elementsByPlace();
    void attributes_data();
    void attributes();
    void valueSets_data();
    void valueSets();
    void everyPathLeadsBackToItsElement();

    void readerAgreesOnEveryAttribute();
    void readerSourcesNameNothingElse();
};

void TestDescriptionFormat::elementsByPlace_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("known");
    QTest::addColumn<DF::Occurs>("occurs");
    QTest::addColumn<QStringList>("attributes");

    const QString table = QStringLiteral("service/tables/table");
    QTest::newRow("section") << "service" << "tables" << true << DF::Occurs::Optional
                             << QStringList();
    QTest::newRow("column of a table")
        << table << "column" << true << DF::Occurs::Any
        << QStringList{"name", "datatype", "default", "comment", "isPrimaryKey", "isForeignKey",
                       "isOptional"};
    QTest::newRow("column of a constraint") << table + "/constraint" << "column" << true
                                            << DF::Occurs::AtLeastOne << QStringList{"name"};
    QTest::newRow("column of a topic type")
        << "service/topicTypes/topicType" << "column" << true << DF::Occurs::Any
        << QStringList{"name", "idlType", "comment", "isKey", "isOptional", "isTranslatable"};
    QTest::newRow("relation table") << "service/dbServiceStructs" << "table" << true
                                    << DF::Occurs::Any << QStringList{"name", "base"};
    QTest::newRow("sequence") << table + "/column" << "sequence" << true << DF::Occurs::Optional
                              << QStringList{"start", "increment"};
    QTest::newRow("endpoint") << table + "/foreignKey" << "destination" << true << DF::Occurs::One
                              << QStringList{"service", "serviceAbbr", "schema", "table", "column"};
    QTest::newRow("dtc function parameter")
        << "service/customDtcFunctions/customDtcFunction/function" << "parameter" << true
        << DF::Occurs::Any << QStringList{"pos", "name", "type", "default"};
    QTest::newRow("the one parameter of a notification")
        << "service/dbServiceStructs/serviceStruct/notification" << "parameter" << true
        << DF::Occurs::One << QStringList{"pos", "name", "type", "default"};
    QTest::newRow("misspelled") << table << "colum" << false << DF::Occurs::Any << QStringList();
    QTest::newRow("case matters") << "service" << "Tables" << false << DF::Occurs::Any
                                  << QStringList();
    QTest::newRow("known elsewhere only") << "service" << "table" << false << DF::Occurs::Any
                                          << QStringList();
}

void TestDescriptionFormat::elementsByPlace()
{
    QFETCH(QString, parent);
    QFETCH(QString, name);
    QFETCH(bool, known);
    QFETCH(DF::Occurs, occurs);
    QFETCH(QStringList, attributes);

    const DF::ElementFormat *p = DF::element(parent);
    QVERIFY(p);
    const DF::ElementFormat *e = p->child(name);
    QCOMPARE(e != nullptr, known);
    QCOMPARE(p->childOccurs(name), occurs);
    if (!e)
        return;
    QCOMPARE(e->name, name);
    QCOMPARE(e->parent, p);
    QCOMPARE(e->attributeNames(), attributes);
}

void TestDescriptionFormat::attributes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("known");
    QTest::addColumn<bool>("required");
    QTest::addColumn<DF::ValueType>("type");
    QTest::addColumn<QString>("defaultValue");
    QTest::addColumn<QString>("valueSet");

    QTest::newRow("required text") << "service" << "abbreviation" << true << true
                                   << DF::ValueType::Text << "" << "";
    QTest::newRow("root exercise dependency")
        << "service" << "exerciseDependency" << true << false << DF::ValueType::ChoiceList << ""
        << "exerciseDependency";
    QTest::newRow("delete rule") << "service/tables/table/foreignKey" << "referential_integrity"
                                 << true << false << DF::ValueType::Choice << "DeleteCascade"
                                 << "referentialIntegrity";
    QTest::newRow("column type") << "service/tables/table/column" << "datatype" << true << true
                                 << DF::ValueType::Choice << "" << "datatype";
    QTest::newRow("member type") << "service/topicTypes/topicType/column" << "idlType" << true
                                 << true << DF::ValueType::Choice << "" << "idlType";
    QTest::newRow("constraint type") << "service/tables/table/constraint" << "type" << true
                                     << true << DF::ValueType::Choice << "" << "constraintType";
    QTest::newRow("events") << "service/dbServiceStructs/serviceStruct/notification"
                            << "notificationTypes" << true << true << DF::ValueType::ChoiceList
                            << "" << "notificationTypes";
    QTest::newRow("flag on by default") << "service/topicTypes/topicType" << "autogenDTS" << true
                                        << false << DF::ValueType::Boolean << "1" << "";
    QTest::newRow("flag off by default, unlike the record")
        << "service/topicTypes/topicType" << "routeInReplay" << true << false
        << DF::ValueType::Boolean << "0" << "";
    QTest::newRow("sequence start") << "service/tables/table/column/sequence" << "start" << true
                                    << false << DF::ValueType::Integer << "-1" << "";
    QTest::newRow("function result") << "service/customDtcFunctions/customDtcFunction/function"
                                     << "returns" << true << false << DF::ValueType::Text
                                     << "bool" << "";
    QTest::newRow("enumeration value") << "service/enumerations/enumeration/attribute" << "value"
                                       << true << true << DF::ValueType::Integer << "0" << "";
    QTest::newRow("misspelled") << "service/tables/table/column" << "isPrimaryKy" << false
                                << false << DF::ValueType::Text << "" << "";
    QTest::newRow("attribute of another element")
        << "service/tables/table/column" << "idlType" << false << false << DF::ValueType::Text
        << "" << "";
}

void TestDescriptionFormat::attributes()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(bool, known);
    QFETCH(bool, required);
    QFETCH(DF::ValueType, type);
    QFETCH(QString, defaultValue);
    QFETCH(QString, valueSet);

    const DF::ElementFormat *e = DF::element(path);
    QVERIFY(e);
    const DF::AttributeFormat *a = e->attribute(name);
    QCOMPARE(a != nullptr, known);
    if (!a)
        return;
    QCOMPARE(a->name, name);
    QCOMPARE(a->required, required);
    QCOMPARE(a->type, type);
    QCOMPARE(a->defaultValue, defaultValue);
    QCOMPARE(a->values ? a->values->id : QString(), valueSet);
    const bool takesSet = type == DF::ValueType::Choice || type == DF::ValueType::ChoiceList;
    QCOMPARE(a->values != nullptr, takesSet);
}

void TestDescriptionFormat::valueSets_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("canonical");

    const QString fk = QStringLiteral("service/tables/table/foreignKey");
    const QString column = QStringLiteral("service/tables/table/column");
    const QString member = QStringLiteral("service/topicTypes/topicType/column");
    const QString notification =
        QStringLiteral("service/dbServiceStructs/serviceStruct/notification");
    QTest::newRow("delete rule") << fk << "referential_integrity" << "DeleteSetNull" << true
                                 << "DeleteSetNull";
    QTest::newRow("delete rule is compared exactly")
        << fk << "referential_integrity" << "deletesetnull" << false << "";
    QTest::newRow("misspelled delete rule")
        << fk << "referential_integrity" << "DeleteRestirct" << false << "";
    QTest::newRow("schema word in any case") << "service" << "exerciseDependency" << "GLOBAL"
                                             << true << "global";
    QTest::newRow("schema word with a blank is not a word")
        << "service" << "exerciseDependency" << " exercise" << false << "";
    QTest::newRow("event in any case") << notification << "notificationTypes" << "afterupdate"
                                       << true << "AfterUpdate";
    QTest::newRow("constraint type") << "service/tables/table/constraint" << "type" << "Unique"
                                     << true << "unique";
    QTest::newRow("not a constraint type")
        << "service/tables/table/constraint" << "type" << "primary" << false << "";
    QTest::newRow("column type of two words")
        << column << "datatype" << "Double Precision" << true << "double precision";
    QTest::newRow("point type") << column << "datatype" << "Point_2D" << true << "point_2d";
    QTest::newRow("array type") << column << "datatype" << "INTEGER[]" << true << "integer[]";
    QTest::newRow("not a column type") << column << "datatype" << "varchar" << false << "";
    QTest::newRow("idl type") << member << "idlType" << "long long" << true << "long long";
    QTest::newRow("idl types are compared exactly")
        << member << "idlType" << "Long" << false << "";
    QTest::newRow("bounded string") << member << "idlType" << "string<32>" << true << "";
    QTest::newRow("sequence") << member << "idlType" << "sequence<Alpha::Position>" << true << "";
}

void TestDescriptionFormat::valueSets()
{
    QFETCH(QString, path);
    QFETCH(QString, attribute);
    QFETCH(QString, word);
    QFETCH(bool, known);
    QFETCH(QString, canonical);

    const DF::AttributeFormat *a = DF::element(path)->attribute(attribute);
    QVERIFY(a && a->values);
    QCOMPARE(a->values->isKnown(word), known);
    QCOMPARE(a->values->canonical(word), canonical);
}

void TestDescriptionFormat::everyPathLeadsBackToItsElement()
{
    QSet<QString> paths;
    for (const DF::ElementFormat *e : DF::elements()) {
        QVERIFY2(!paths.contains(e->path), qPrintable(e->path));
        paths.insert(e->path);
        QCOMPARE(DF::element(e->path), e);
        if (e->parent) {
            QCOMPARE(e->path, e->parent->path + QLatin1Char('/') + e->name);
            QCOMPARE(e->parent->child(e->name), e);
        } else {
            QCOMPARE(e, &DF::root());
        }
        for (const DF::AttributeFormat &a : e->attributes) {
            QCOMPARE(e->attribute(a.name), &a);
            // Only a value the reader takes in place of a missing one is a default.
            if (a.type == DF::ValueType::Text)
                QVERIFY2(a.defaultValue.isEmpty() || a.name == QLatin1String("returns"),
                         qPrintable(e->path + QLatin1Char('@') + a.name));
        }
    }
    QCOMPARE(DF::root().name, QStringLiteral("service"));
    QVERIFY(!DF::element(QStringLiteral("service/colum")));
}

void TestDescriptionFormat::readerAgreesOnEveryAttribute()
{
    const QString fixture = QStringLiteral(CODEGEN_TEST_DATA_DIR "/format/every-attribute.xml");
    QDomDocument doc;
    QVERIFY(doc.setContent(readAll(fixture)));
    QCOMPARE(readFailure(fixture), QString());

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString copy = dir.filePath(QStringLiteral("service.xml"));
    for (const DF::ElementFormat *format : DF::elements()) {
        const QList<QDomElement> found = elementsAt(doc, format->path);
        QVERIFY2(!found.isEmpty(), qPrintable(format->path + QStringLiteral(" missing in the fixture")));
        for (const DF::AttributeFormat &a : format->attributes) {
            const QString where = format->path + QLatin1Char('@') + a.name;
            QDomElement holder;
            for (const QDomElement &e : found) {
                if (e.hasAttribute(a.name)) {
                    holder = e;
                    break;
                }
            }
            QVERIFY2(!holder.isNull(), qPrintable(where + QStringLiteral(" missing in the fixture")));

            const QString value = holder.attribute(a.name);
            holder.removeAttribute(a.name);
            QFile out(copy);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(doc.toByteArray());
            out.close();
            holder.setAttribute(a.name, value);

            const QString failure = readFailure(copy);
            if (!a.required) {
                QVERIFY2(failure.isEmpty(), qPrintable(where + QStringLiteral(": ") + failure));
            } else if (format == &DF::root() && a.name == QLatin1String("namespace")) {
                QVERIFY2(failure.endsWith(QLatin1String("service name/namespace is missing")),
                         qPrintable(where + QStringLiteral(": ") + failure));
            } else {
                const QString message =
                    QStringLiteral("Element %1 has no attribute %2").arg(format->name, a.name);
                QVERIFY2(failure.endsWith(message), qPrintable(where + QStringLiteral(": ") + failure));
            }
        }
    }
}

void TestDescriptionFormat::readerSourcesNameNothingElse()
{
    QSet<QString> elementNames;
    QSet<QString> attributeNames;
    for (const DF::ElementFormat *e : DF::elements()) {
        elementNames.insert(e->name);
        for (const DF::AttributeFormat &a : e->attributes)
            attributeNames.insert(a.name);
    }

    static const char attributePattern[] =
        R"re(getAttribute(?:Bool|Int)?\(\s*\w+,\s*QStringLiteral\("([^"]+)"\))re";
    static const char elementPattern[] =
        R"re((?:forEachChildElement\(\s*\w+,\s*|firstChildElement\()QStringLiteral\("([^"]+)"\))re";
    static const char sectionPattern[] = R"re(\{"(\w+)",\s*"Error parsing )re";
    const QRegularExpression attributeRead(QString::fromLatin1(attributePattern));
    const QRegularExpression elementRead(QString::fromLatin1(elementPattern));
    const QRegularExpression sectionRead(QString::fromLatin1(sectionPattern));
    int attributesSeen = 0;
    int elementsSeen = 0;
    for (const char *file : {"XmlReader.cpp", "XmlReaderDatabase.cpp", "XmlReaderFunctions.cpp",
                             "XmlReaderTopics.cpp"}) {
        const QString text = QString::fromUtf8(
            readAll(sourcePath(QStringLiteral("Common/CodeGen/") + QLatin1String(file))));
        QVERIFY2(!text.isEmpty(), file);
        for (auto it = attributeRead.globalMatch(text); it.hasNext(); ++attributesSeen) {
            const QString name = it.next().captured(1);
            QVERIFY2(attributeNames.contains(name), qPrintable(QLatin1String(file) + QLatin1Char(' ') + name));
        }
        for (const QRegularExpression *re : {&elementRead, &sectionRead}) {
            for (auto it = re->globalMatch(text); it.hasNext(); ++elementsSeen) {
                const QString name = it.next().captured(1);
                QVERIFY2(elementNames.contains(name), qPrintable(QLatin1String(file) + QLatin1Char(' ') + name));
            }
        }
    }
    // The patterns still find the reads: a rewrite of the readers must not make this pass empty.
    QVERIFY(attributesSeen > 60);
    QVERIFY(elementsSeen > 20);
}

QTEST_GUILESS_MAIN(TestDescriptionFormat)
#include "tst_descriptionformat.moc"
