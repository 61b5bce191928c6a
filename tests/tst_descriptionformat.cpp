// Tests of the table of known names of the service description format, and of the reference
// and the schema that describe the same format.
//
// The readers read every attribute through its row of the table; readerAgreesOnEveryAttribute
// drops each attribute of data/format/every-attribute.xml (every element and attribute) in turn
// and reads the file, so a row the readers do not take as it says shows; readerResolvesEveryWord
// sets each word of the value sets the reader resolves itself and reads what it stands for.
// docs/service-description.md and schema/service-description.xsd must list the same elements,
// attributes and values as the table (referenceAgreesWithTable, schemaAgreesWithTable), and every
// description under examples/ and tests/data/ must pass the schema with xmllint, except the
// fixtures of mistakes listed in outsideTheFormat (codegen.schema runs the schema tests).
#include <CodeGen/reader/DescriptionFormat_p.h>
#include <CodeGen/XmlReader.h>

#include <WexLogger/WexLogConfig.h>

#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <exception>

using namespace CodeGen;
namespace DF = CodeGen::DescriptionFormat;

// The two enums are columns of test tables. QTest::addColumn and QFETCH pass column values through
// the metatype system, and the macro has to stand at global scope with the fully qualified name,
// so it comes before the unnamed namespace.
Q_DECLARE_METATYPE(CodeGen::DescriptionFormat::ValueType)
Q_DECLARE_METATYPE(CodeGen::DescriptionFormat::Occurs)

namespace {

// Joins by literal concatenation, so CODEGEN_SOURCE_DIR must be a string literal without a closing
// slash and the relative path has none in front. schemaAcceptsEveryDescription compares such paths
// as text, so one file must get one spelling.
QString sourcePath(const QString &relative)
{
    return QStringLiteral(CODEGEN_SOURCE_DIR "/") + relative;
}

// A file that can not be opened reads as empty. The callers notice that through their next check:
// setContent fails, a marker is not found, or the text or the entries taken from it are empty.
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
    // Walks the path one step at a time and keeps all matches of a step, so
    // "service/tables/table/column" gives the columns of the first table, then those of the
    // second. A step that matches nothing leaves the list empty to the end.
    const QStringList steps = path.split(QLatin1Char('/'));
    QList<QDomElement> current;
    // The first step names the root itself, not a child of it; a document with another root gives
    // an empty list.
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
        // The reader can fail in two ways, by returning false with an error text or by throwing.
        // Both end as a non-empty text, so callers can compare the result with one message.
        if (reader.readServiceFile(path, QString(), nullptr))
            return QString();
        // An error without text must not look like success, which is the empty string.
        return reader.errorString().isEmpty() ? QStringLiteral("failed") : reader.errorString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

// The one path for both uses of the schema: schemaAgreesWithTable parses this file, and validating
// hands it to xmllint.
const QString schemaPath = sourcePath(QStringLiteral("schema/service-description.xsd"));

// Fixtures that stand for mistakes of an author, and the mistake the schema refuses.
// clang-format off
const char *const outsideTheFormat[][2] = {
    {"tests/data/cli/column-without-datatype.xml",                  "a column without datatype"},
    {"tests/data/cli/doctype-in-section.xml",                       "not well-formed"},
    {"tests/data/cli/malformed.xml",                                "not well-formed"},
    {"tests/data/cli/no-abbreviation.xml",                          "no abbreviation"},
    {"tests/data/cli/bad-reference/xml/dpot.xml",                  "no abbreviation"},
    {"tests/data/cli/no-namespace.xml",                             "no namespace"},
    {"tests/data/cli/typos.xml",                                    "two misspelt attributes"},
    {"tests/data/cli/unknown-root-dependency.xml",                  "unknown schema word"},
    {"tests/data/random/unknown-root-dependency/main.xml",          "unknown schema word"},
    {"tests/data/cli/unknown-type.xml",                             "unknown column type"},
    {"tests/data/structbuilder/unknown-type/service.xml",           "unknown column type"},
    {"tests/data/xmlreader/external/broken/xml/broken.xml",         "no abbreviation"},
    {"tests/data/xmlreader/external/broken/xml/malformed.xml",      "a table without name"},
    {"tests/data/xmlreader/external/config1/xml/wrapped.xml",       "root is not service"},
    {"tests/data/xmlreader/full.xml",                               "an unknown element"},
};
// clang-format on

QString occursWords(DF::Occurs occurs)
{
    // These words are compared with the text in parentheses on the "Children:" lines of the
    // reference, as in "column (any number)". A change of wording here has to be made in
    // docs/service-description.md too.
    switch (occurs) {
    case DF::Occurs::Optional:
        return QStringLiteral("at most one");
    case DF::Occurs::One:
        return QStringLiteral("exactly one");
    case DF::Occurs::Any:
        return QStringLiteral("any number");
    case DF::Occurs::AtLeastOne:
        return QStringLiteral("one or more");
    }
    // Reached only by a value outside the enumeration; the switch has no default label, so a
    // compiler that checks switches can point at a new enumerator left out above.
    return QString();
}

// What the reference says about one element.
struct DocumentedElement
{
    QStringList attributeRows; // "name|required|type|default" per row
    // Set by the line "Attributes: none." and required exactly when the table gives the element no
    // attributes, so an empty list has to be stated and not just left out.
    bool attributesNone = false;
    QString children; // "name (occurs), ..." or "none"
    // Counted because a second "Children:" line would replace the text of the first unnoticed; the
    // test wants exactly one.
    int childrenLines = 0;
};

// Puts text between backticks, the way Markdown marks code; the reference writes defaults and ids
// of value sets like this.
QString code(const QString &text)
{
    return QLatin1Char('`') + text + QLatin1Char('`');
}

// How the reference writes the type of an attribute.
bool typeCellAgrees(const DF::AttributeFormat &a, const QString &cell)
{
    // A plain type must fill the cell alone. A choice has more in its cell: the type name, a
    // blank, and somewhere the id of the value set in backticks. The blank keeps a longer word
    // that merely starts with the type name from passing. The two choice types need a.values to be
    // set.
    switch (a.type) {
    case DF::ValueType::Text:
    case DF::ValueType::Integer:
    case DF::ValueType::Decimal:
    case DF::ValueType::Boolean:
        return cell == DF::valueTypeName(a.type);
    case DF::ValueType::Choice:
    case DF::ValueType::ChoiceList:
        return cell.startsWith(DF::valueTypeName(a.type) + QLatin1Char(' ')) &&
               cell.contains(code(a.values->id));
    }
    return false;
}

// The schema's content model of one complex type: attributes in order, child elements with
// their effective occurrence.
struct SchemaElement
{
    // Kept in the order of the schema, because the names are compared with attributeNames() as a
    // list and a different order counts as a difference.
    QList<QDomElement> attributes;
    struct Child
    {
        QString name;
        QString type;
        // The effective count after the occurrences of the enclosing groups are multiplied in, not
        // the minOccurs written on the element.
        int min;
        int max; // -1 unbounded
    };
    QList<Child> children;
};

// XML Schema takes a missing minOccurs or maxOccurs as 1. The word "unbounded" becomes -1, the
// same mark occursRange uses, so the two can be compared directly.
int occursAttribute(const QDomElement &e, const char *name)
{
    const QString text = e.attribute(QLatin1String(name), QStringLiteral("1"));
    return text == QLatin1String("unbounded") ? -1 : text.toInt();
}

// Flattens nested groups into one list of child elements. The min and max passed in are those of
// the group, already multiplied with the groups around it. A sequence of 1..1 holding an element
// with maxOccurs="unbounded" gives 1..-1 for that element, which is what occursRange returns for
// AtLeastOne.
void collectParticles(const QDomElement &group, int min, int max, QList<SchemaElement::Child> &out)
{
    // Where a choice offers several elements, a document may pick another one, so none of them is
    // required and each gets the minimum 0. A choice with a single element leaves nothing to pick
    // and keeps its count. elementsByTagName also counts elements in groups nested below the
    // choice.
    const bool choiceOfMany = group.tagName() == QLatin1String("xs:choice") &&
                              group.elementsByTagName(QStringLiteral("xs:element")).size() > 1;
    for (QDomElement p = group.firstChildElement(); !p.isNull(); p = p.nextSiblingElement()) {
        // Example: a choice of two elements with minOccurs="1" and maxOccurs="unbounded" gives
        // 0..-1 for each, although the product of the minimums would be 1.
        const int pMin = choiceOfMany ? 0 : min * occursAttribute(p, "minOccurs");
        const int pMaxOwn = occursAttribute(p, "maxOccurs");
        // Unbounded at either level makes the product unbounded. Plain multiplication would go
        // wrong with the mark: -1 times -1 is 1, which would read as at most one.
        const int pMax = (max < 0 || pMaxOwn < 0) ? -1 : max * pMaxOwn;
        // Elements end the recursion and are recorded; the three kinds of group are entered with
        // the multiplied counts. Other tags, such as an annotation, add nothing.
        if (p.tagName() == QLatin1String("xs:element"))
            out.append({p.attribute(QStringLiteral("name")), p.attribute(QStringLiteral("type")),
                        pMin, pMax});
        else if (p.tagName() == QLatin1String("xs:all") ||
                 p.tagName() == QLatin1String("xs:choice") ||
                 p.tagName() == QLatin1String("xs:sequence"))
            collectParticles(p, pMin, pMax, out);
    }
}

// Splits a complex type into attributes and content model. Only direct children are looked at, so
// the attributes have to be declared in the type itself to be found.
SchemaElement schemaElement(const QDomElement &complexType)
{
    SchemaElement result;
    for (QDomElement c = complexType.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        // Whatever is neither an attribute nor an annotation is taken as the content group, and
        // its own occurrence is the start for collectParticles.
        if (c.tagName() == QLatin1String("xs:attribute"))
            result.attributes.append(c);
        else if (c.tagName() != QLatin1String("xs:annotation"))
            collectParticles(c, occursAttribute(c, "minOccurs"), occursAttribute(c, "maxOccurs"),
                             result.children);
    }
    return result;
}

// The pair is minimum and maximum, with -1 for no upper limit, as in SchemaElement::Child.
// AtLeastOne is thus 1..-1 and Optional 0..1.
QPair<int, int> occursRange(DF::Occurs occurs)
{
    switch (occurs) {
    case DF::Occurs::Optional:
        return {0, 1};
    case DF::Occurs::One:
        return {1, 1};
    case DF::Occurs::Any:
        return {0, -1};
    case DF::Occurs::AtLeastOne:
        return {1, -1};
    }
    return {};
}

// Runs xmllint with the schema over the files; the files that validate, and its output.
QSet<QString> validating(const QStringList &files, QString *output)
{
    QProcess lint;
    // xmllint writes its verdicts and its messages to standard error; without merging, readAll
    // would return standard output and miss them.
    lint.setProcessChannelMode(QProcess::MergedChannels);
    lint.start(QStringLiteral(CODEGEN_XMLLINT),
               QStringList{QStringLiteral("--noout"), QStringLiteral("--schema"), schemaPath} +
                   files);
    // All files go to one process, which has two minutes. If it does not start or does not end in
    // time, the set is empty and the output stays as the caller passed it. Both callers then fail:
    // one wants a non-empty set, the other wants either a valid file or a certain word in the
    // output.
    if (!lint.waitForFinished(120000))
        return {};
    *output = QString::fromLocal8Bit(lint.readAll());
    QSet<QString> result;
    for (const QString &line : output->split(QLatin1Char('\n'))) {
        // xmllint prints the path and " validates" for a file that passes, and a line with another
        // ending for one that does not. Cutting the 10 characters of " validates" leaves the path
        // as it was passed in, so callers can look up the same string.
        if (line.endsWith(QLatin1String(" validates")))
            result.insert(line.chopped(int(qstrlen(" validates"))));
    }
    return result;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot with the suffix _data
// first to fill the rows of the slot it is named after. The class has no data members: each test
// loads what it needs, so the tests can be run one by one.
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

    // From here on the table is compared with something outside it: the reader, the IDL type
    // model, the fuzzer's dictionary and the reference.
    void readerAgreesOnEveryAttribute();
    void readerResolvesEveryWord_data();
    void readerResolvesEveryWord();
    void idlTypesAgreeWithTypeModel();
    void fuzzDictionaryHoldsEveryName();
    void referenceAgreesWithTable();

    // The schema tests build on each other in meaning, not in state: first the declarations match
    // the table, then xmllint accepts the real descriptions, then it refuses single mistakes.
    void schemaAgreesWithTable();
    void schemaAcceptsEveryDescription();
    void schemaRefusesMistakes_data();
    void schemaRefusesMistakes();
};

void TestDescriptionFormat::elementsByPlace_data()
{
    // The values streamed into a row must follow the order of these columns. For an unknown child,
    // "occurs" holds what childOccurs returns for a name it does not know, which is Any, and the
    // attributes are not compared.
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("known");
    QTest::addColumn<DF::Occurs>("occurs");
    QTest::addColumn<QStringList>("attributes");

    const QString table = QStringLiteral("service/tables/table");
    QTest::newRow("section") << "service"
                             << "tables" << true << DF::Occurs::Optional << QStringList();
    // The name "column" appears under three parents in these rows with three different attribute
    // lists. An element is therefore identified by its place, and the lists are in the order of
    // the table.
    QTest::newRow("column of a table")
        << table << "column" << true << DF::Occurs::Any
        << QStringList{"name",         "datatype",     "default",    "comment",
                       "isPrimaryKey", "isForeignKey", "isOptional", "previousName"};
    QTest::newRow("column of a constraint")
        << table + "/constraint"
        << "column" << true << DF::Occurs::AtLeastOne << QStringList{"name"};
    QTest::newRow("column of a topic type")
        << "service/topicTypes/topicType"
        << "column" << true << DF::Occurs::Any
        << QStringList{"name", "idlType", "comment", "isKey", "isOptional", "isTranslatable"};
    QTest::newRow("relation table")
        << "service/dbServiceStructs"
        << "table" << true << DF::Occurs::Any << QStringList{"name", "base"};
    QTest::newRow("sequence") << table + "/column"
                              << "sequence" << true << DF::Occurs::Optional
                              << QStringList{"start", "increment"};
    QTest::newRow("endpoint") << table + "/foreignKey"
                              << "destination" << true << DF::Occurs::One
                              << QStringList{"service", "serviceAbbr", "schema", "table", "column"};
    QTest::newRow("dtc function parameter")
        << "service/customDtcFunctions/customDtcFunction/function"
        << "parameter" << true << DF::Occurs::Any << QStringList{"pos", "name", "type", "default"};
    // Same name and same attributes as the parameter of a function above, but One in place of Any:
    // how often an element occurs depends on its parent.
    QTest::newRow("the one parameter of a notification")
        << "service/dbServiceStructs/serviceStruct/notification"
        << "parameter" << true << DF::Occurs::One << QStringList{"pos", "name", "type", "default"};
    QTest::newRow("misspelled") << table << "colum" << false << DF::Occurs::Any << QStringList();
    QTest::newRow("case matters") << "service"
                                  << "Tables" << false << DF::Occurs::Any << QStringList();
    // "table" exists below "tables" and below "dbServiceStructs", but not directly below the root.
    // The lookup must not find a name that belongs to another place.
    QTest::newRow("known elsewhere only") << "service"
                                          << "table" << false << DF::Occurs::Any << QStringList();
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
    // Compared before the early return, so the result for unknown names is tested as well.
    QCOMPARE(p->childOccurs(name), occurs);
    if (!e)
        return;
    QCOMPARE(e->name, name);
    // Compares pointers: the child must point back to the very object it was found through, not to
    // an equal one.
    QCOMPARE(e->parent, p);
    QCOMPARE(e->attributeNames(), attributes);
}

void TestDescriptionFormat::attributes_data()
{
    // The default is the text as it stands in the table, and the last column is the id of the
    // value set, left empty for a type without one. Rows with known set to false fill the
    // remaining columns with placeholders, because the test returns before it reads them.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("known");
    QTest::addColumn<bool>("required");
    QTest::addColumn<DF::ValueType>("type");
    QTest::addColumn<QString>("defaultValue");
    QTest::addColumn<QString>("valueSet");

    QTest::newRow("required text") << "service"
                                   << "abbreviation" << true << true << DF::ValueType::Text << ""
                                   << "";
    QTest::newRow("root exercise dependency")
        << "service"
        << "exerciseDependency" << true << false << DF::ValueType::ChoiceList << ""
        << "exerciseDependency";
    QTest::newRow("delete rule") << "service/tables/table/foreignKey"
                                 << "referential_integrity" << true << false
                                 << DF::ValueType::Choice << "DeleteCascade"
                                 << "referentialIntegrity";
    QTest::newRow("column type") << "service/tables/table/column"
                                 << "datatype" << true << true << DF::ValueType::Choice << ""
                                 << "datatype";
    QTest::newRow("member type") << "service/topicTypes/topicType/column"
                                 << "idlType" << true << true << DF::ValueType::Choice << ""
                                 << "idlType";
    QTest::newRow("constraint type") << "service/tables/table/constraint"
                                     << "type" << true << true << DF::ValueType::Choice << ""
                                     << "constraintType";
    QTest::newRow("events") << "service/dbServiceStructs/serviceStruct/notification"
                            << "notificationTypes" << true << true << DF::ValueType::ChoiceList
                            << ""
                            << "notificationTypes";
    QTest::newRow("flag on by default")
        << "service/topicTypes/topicType"
        << "autogenDTS" << true << false << DF::ValueType::Boolean << "1"
        << "";
    // Two flags of the same element with different defaults, "1" for autogenDTS above and "0"
    // here, so the default can not be derived from the type.
    QTest::newRow("flag off by default, unlike the record")
        << "service/topicTypes/topicType"
        << "routeInReplay" << true << false << DF::ValueType::Boolean << "0"
        << "";
    QTest::newRow("sequence start") << "service/tables/table/column/sequence"
                                    << "start" << true << false << DF::ValueType::Integer << "-1"
                                    << "";
    // everyPathLeadsBackToItsElement lets "returns" alone among the text attributes have a
    // default.
    QTest::newRow("function result") << "service/customDtcFunctions/customDtcFunction/function"
                                     << "returns" << true << false << DF::ValueType::Text << "bool"
                                     << "";
    // Required and with a default at once: the default serves an attribute that is present but
    // empty, while a missing one is an error. readerAgreesOnEveryAttribute checks both cases
    // against the reader.
    QTest::newRow("enumeration value") << "service/enumerations/enumeration/attribute"
                                       << "value" << true << true << DF::ValueType::Integer << "0"
                                       << "";
    QTest::newRow("misspelled") << "service/tables/table/column"
                                << "isPrimaryKy" << false << false << DF::ValueType::Text << ""
                                << "";
    // idlType is an attribute of the column of a topic type; the column of a table shares only the
    // element name and must not know it.
    QTest::newRow("attribute of another element")
        << "service/tables/table/column"
        << "idlType" << false << false << DF::ValueType::Text << ""
        << "";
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
    // The table keeps this in both directions: a choice has a value set, and another type has
    // none. typeCellAgrees and schemaAgreesWithTable rely on it when they use values of a choice
    // without a check.
    const bool takesSet = type == DF::ValueType::Choice || type == DF::ValueType::ChoiceList;
    QCOMPARE(a->values != nullptr, takesSet);
}

void TestDescriptionFormat::valueSets_data()
{
    // "known" is the answer of isKnown and "canonical" that of canonical, the spelling the set
    // itself uses. The two are separate columns because a word can be known without having a
    // canonical spelling.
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
    QTest::newRow("delete rule") << fk << "referential_integrity"
                                 << "DeleteSetNull" << true << "DeleteSetNull";
    // Whether case counts is a matter of the set: delete rules and IDL types are matched exactly,
    // while schema words, events, constraint types and column types are matched in any case and
    // given back in the spelling of the set.
    QTest::newRow("delete rule is compared exactly") << fk << "referential_integrity"
                                                     << "deletesetnull" << false << "";
    QTest::newRow("misspelled delete rule") << fk << "referential_integrity"
                                            << "DeleteRestirct" << false << "";
    QTest::newRow("schema word in any case") << "service"
                                             << "exerciseDependency"
                                             << "GLOBAL" << true << "global";
    // The set judges one word as it is and trims nothing, so taking blanks off the parts of a list
    // is up to whoever splits it.
    QTest::newRow("schema word with a blank is not a word") << "service"
                                                            << "exerciseDependency"
                                                            << " exercise" << false << "";
    QTest::newRow("event in any case") << notification << "notificationTypes"
                                       << "afterupdate" << true << "AfterUpdate";
    QTest::newRow("constraint type") << "service/tables/table/constraint"
                                     << "type"
                                     << "Unique" << true << "unique";
    QTest::newRow("not a constraint type") << "service/tables/table/constraint"
                                           << "type"
                                           << "primary" << false << "";
    QTest::newRow("column type of two words") << column << "datatype"
                                              << "Double Precision" << true << "double precision";
    QTest::newRow("point type") << column << "datatype"
                                << "Point_2D" << true << "point_2d";
    QTest::newRow("array type") << column << "datatype"
                                << "INTEGER[]" << true << "integer[]";
    QTest::newRow("not a column type") << column << "datatype"
                                       << "varchar" << false << "";
    QTest::newRow("idl type") << member << "idlType"
                              << "long long" << true << "long long";
    QTest::newRow("unsigned idl type") << member << "idlType"
                                       << "unsigned long long" << true << "unsigned long long";
    QTest::newRow("idl types are compared exactly") << member << "idlType"
                                                    << "Long" << false << "";
    // Forms with an argument are accepted although they are not listed one by one, and canonical
    // gives nothing for them. An empty canonical word therefore does not mean an unknown one;
    // isKnown has to be asked.
    QTest::newRow("bounded string") << member << "idlType"
                                    << "string<32>" << true << "";
    QTest::newRow("sequence") << member << "idlType"
                              << "sequence<Alpha::Position>" << true << "";
}

void TestDescriptionFormat::valueSets()
{
    QFETCH(QString, path);
    QFETCH(QString, attribute);
    QFETCH(QString, word);
    QFETCH(bool, known);
    QFETCH(QString, canonical);

    // The path of a row has to exist in the table, since its element is used at once; the
    // attribute and its value set are checked on the next line.
    const DF::AttributeFormat *a = DF::element(path)->attribute(attribute);
    QVERIFY(a && a->values);
    QCOMPARE(a->values->isKnown(word), known);
    QCOMPARE(a->values->canonical(word), canonical);
}

void TestDescriptionFormat::everyPathLeadsBackToItsElement()
{
    // Paths are the keys by which the other tests find elements, so two elements with one path
    // would hide each other.
    QSet<QString> paths;
    for (const DF::ElementFormat *e : DF::elements()) {
        QVERIFY2(!paths.contains(e->path), qPrintable(e->path));
        paths.insert(e->path);
        // Compares addresses: looking up the path must lead to this very entry of the table and
        // not to one that looks the same.
        QCOMPARE(DF::element(e->path), e);
        if (e->parent) {
            // A path is the parent's path, a slash and the name, as in "service/tables" and
            // "table" giving "service/tables/table". elementsAt depends on this when it splits a
            // path into the tag names to follow.
            QCOMPARE(e->path, e->parent->path + QLatin1Char('/') + e->name);
            QCOMPARE(e->parent->child(e->name), e);
        } else {
            // An element without a parent must be the root, so the table is one tree.
            // schemaAgreesWithTable starts at the root and reaches the rest through the children.
            QCOMPARE(e, &DF::root());
        }
        for (const DF::AttributeFormat &a : e->attributes) {
            // By address as well: were a name listed twice in one element, the lookup could return
            // only one of the two entries, and the check would fail at the other.
            QCOMPARE(e->attribute(a.name), &a);
            // Only a value the reader takes in place of a missing one is a default.
            if (a.type == DF::ValueType::Text)
                QVERIFY2(a.defaultValue.isEmpty() || a.name == QLatin1String("returns"),
                         qPrintable(e->path + QLatin1Char('@') + a.name));
            // An empty number or flag reads as the default: each must have one.
            if (a.type == DF::ValueType::Integer || a.type == DF::ValueType::Decimal ||
                a.type == DF::ValueType::Boolean)
                QVERIFY2(!a.defaultValue.isEmpty() &&
                             a.defaultValue == QString::number(a.defaultNumber),
                         qPrintable(e->path + QLatin1Char('@') + a.name));
        }
    }
    // Two values of a set must differ by more than case, otherwise a lookup in any case could not
    // tell which one is meant. This is asked of the sets compared exactly too.
    for (const DF::ValueSet *set : DF::valueSets()) {
        QSet<QString> folded;
        for (const QString &value : set->values) {
            QVERIFY2(!folded.contains(value.toLower()),
                     qPrintable(set->id + QLatin1Char(' ') + value));
            folded.insert(value.toLower());
            // A listed value is its own canonical spelling, so applying canonical twice changes
            // nothing.
            QCOMPARE(set->canonical(value), value);
        }
    }
    QCOMPARE(DF::root().name, QStringLiteral("service"));
    // The attributes that belong to XML are told apart by their prefix and not by the first
    // letters: "xmlnsish" starts like xmlns but is an ordinary name, and "namespace" is an
    // attribute of the format itself.
    QVERIFY(DF::isXmlAttribute(QStringLiteral("xsi:noNamespaceSchemaLocation")));
    QVERIFY(DF::isXmlAttribute(QStringLiteral("xmlns:xsi")));
    QVERIFY(!DF::isXmlAttribute(QStringLiteral("xmlnsish")));
    QVERIFY(!DF::isXmlAttribute(QStringLiteral("namespace")));
    // An unknown path gives null, so callers can test the result.
    QVERIFY(!DF::element(QStringLiteral("service/colum")));
}

void TestDescriptionFormat::readerAgreesOnEveryAttribute()
{
    const QString fixture = QStringLiteral(CODEGEN_TEST_DATA_DIR "/format/every-attribute.xml");
    QDomDocument doc;
    QVERIFY(doc.setContent(readAll(fixture)));
    // The unchanged fixture has to read without an error first; only then can a later failure be
    // put down to the one attribute that was changed.
    QCOMPARE(readFailure(fixture), QString());

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // One file is written anew for each attempt; the directory and the copy go away with dir at
    // the end of the test.
    const QString copy = dir.filePath(QStringLiteral("service.xml"));
    for (const DF::ElementFormat *format : DF::elements()) {
        const QList<QDomElement> found = elementsAt(doc, format->path);
        // A new element in the table fails here until the fixture has it, so the coverage can not
        // shrink unnoticed.
        QVERIFY2(!found.isEmpty(),
                 qPrintable(format->path + QStringLiteral(" missing in the fixture")));
        for (const DF::AttributeFormat &a : format->attributes) {
            const QString where = format->path + QLatin1Char('@') + a.name;
            QDomElement holder;
            // Elements at one path need not all carry the attribute, so the first one that does is
            // used. The QDomElement refers to the node inside doc, not to a copy of it: a change
            // made through holder shows up when doc is written out.
            for (const QDomElement &e : found) {
                if (e.hasAttribute(a.name)) {
                    holder = e;
                    break;
                }
            }
            QVERIFY2(!holder.isNull(),
                     qPrintable(where + QStringLiteral(" missing in the fixture")));

            // Kept so that readWith can put the attribute back after each attempt, also after it
            // was removed.
            const QString value = holder.attribute(a.name);
            // Reads the fixture with the attribute set to text, or without it for a null text.
            const auto readWith = [&](const QString &text) {
                if (text.isNull())
                    holder.removeAttribute(a.name);
                else
                    holder.setAttribute(a.name, text);
                QFile out(copy);
                // This text is neither empty nor one of the messages expected below, so a failed
                // write fails the check and is shown in it.
                if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    return QStringLiteral("can not write ") + copy;
                out.write(doc.toByteArray());
                out.close();
                // The changed document is already in the file, so the fixture in memory is
                // restored before the read. Each attempt thus differs from the fixture by a single
                // attribute.
                holder.setAttribute(a.name, value);
                return readFailure(copy);
            };

            // A number or flag is read as its type says, and an empty one as the default.
            const QString notANumber = QStringLiteral("x1");
            // The switch tests what the table calls the type against what the reader does with a
            // text that is no number. A row with the wrong type gets the wrong message or none: an
            // integer must end in "Can not parse int value: x1", a flag in the boolean
            // counterpart.
            switch (a.type) {
            case DF::ValueType::Integer:
            case DF::ValueType::Boolean: {
                const QString message = (a.type == DF::ValueType::Integer
                                             ? QStringLiteral("Can not parse int value: ")
                                             : QStringLiteral("Can not parse boolean value: ")) +
                                        notANumber;
                const QString failure = readWith(notANumber);
                // endsWith and not equality, so the reader may put something of its own in front
                // of the message.
                QVERIFY2(failure.endsWith(message),
                         qPrintable(where + QStringLiteral(": ") + failure));
                break;
            }
            // Unlike integers and flags, a decimal that can not be parsed does not fail the read.
            // The test holds on to that difference but does not look at the value that results.
            case DF::ValueType::Decimal: {
                const QString failure = readWith(notANumber);
                QVERIFY2(failure.isEmpty(), qPrintable(where + QStringLiteral(": ") + failure));
                break;
            }
            // Words are not tried here: any text is fine for Text, and readerResolvesEveryWord
            // covers the sets the reader resolves.
            case DF::ValueType::Text:
            case DF::ValueType::Choice:
            case DF::ValueType::ChoiceList:
                break;
            }
            if (a.type == DF::ValueType::Integer || a.type == DF::ValueType::Decimal ||
                a.type == DF::ValueType::Boolean) {
                const QString failure = readWith(QStringLiteral(""));
                QVERIFY2(failure.isEmpty(), qPrintable(where + QStringLiteral(": ") + failure));
            }

            // The null text removes the attribute. The result decides whether "required" in the
            // table is true: an optional attribute must not be missed, a required one must be
            // named in the error.
            const QString failure = readWith(QString());
            if (!a.required) {
                // The namespace of the root is the one required attribute with its own message;
                // the others share the general one, for example "Element column has no attribute
                // datatype".
                QVERIFY2(failure.isEmpty(), qPrintable(where + QStringLiteral(": ") + failure));
            } else if (format == &DF::root() && a.name == QLatin1String("namespace")) {
                QVERIFY2(failure.endsWith(QLatin1String("service name/namespace is missing")),
                         qPrintable(where + QStringLiteral(": ") + failure));
            } else {
                const QString message =
                    QStringLiteral("Element %1 has no attribute %2").arg(format->name, a.name);
                QVERIFY2(failure.endsWith(message),
                         qPrintable(where + QStringLiteral(": ") + failure));
            }
        }
    }
}

void TestDescriptionFormat::readerResolvesEveryWord_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<int>("nothing"); // the value of a word the reader does not resolve

    // The attributes whose words the reader turns into values itself; the column and member
    // types are the type mapping's (idlTypesAgreeWithTypeModel, the type mapping's tests).
    QStringList resolvedByReader;
    // Adds the row and also notes "path@attribute", so the loop below can tell which attributes
    // are covered. The attribute is the name of the row as well.
    const auto row = [&](const char *path, const char *attribute, int nothing) {
        QTest::newRow(attribute) << QString::fromLatin1(path) << QString::fromLatin1(attribute)
                                 << nothing;
        resolvedByReader.append(QLatin1String(path) + QLatin1Char('@') + QLatin1String(attribute));
    };
    // A delete rule the reader does not resolve keeps the record's default, another word's.
    row("service/tables/table/foreignKey", "referential_integrity", -1);
    // For a constraint, an unresolved word shows as a value of the enumeration itself, so that
    // value stands here and not -1.
    row("service/tables/table/constraint", "type", ConstraintInformation::unknown);
    // Here -1 is what the test gets when the list of events read from the file is empty.
    row("service/dbServiceStructs/serviceStruct/notification", "notificationTypes", -1);
    row("service/tables/table", "exerciseDependency", Undefined);
    // Guards the rows above. Each attribute with a value set, apart from the datatype and idlType
    // sets, needs a row or has to use the set exerciseDependency, which the row for tables covers.
    // An attribute with a new set fails here until it has a row, and it then needs its own branch
    // in readerResolvesEveryWord too, whose last branch reads exerciseDependency.
    for (const DF::ElementFormat *e : DF::elements()) {
        for (const DF::AttributeFormat &a : e->attributes) {
            if (!a.values || a.values->id == QLatin1String("datatype") ||
                a.values->id == QLatin1String("idlType"))
                continue;
            // The service and views read the schema words as tables do.
            if (!resolvedByReader.contains(e->path + QLatin1Char('@') + a.name) &&
                a.values->id != QLatin1String("exerciseDependency"))
                QFAIL(qPrintable(e->path + QLatin1Char('@') + a.name +
                                 QStringLiteral(": a row of readerResolvesEveryWord is missing")));
        }
    }
}

// Every word of a value set the reader resolves stands for a value of its own: a word added to a
// set but not to the reader's mapping would read as another one, or as nothing.
void TestDescriptionFormat::readerResolvesEveryWord()
{
    QFETCH(QString, path);
    QFETCH(QString, attribute);
    QFETCH(int, nothing);
    const DF::AttributeFormat *a = DF::element(path)->attribute(attribute);
    QVERIFY(a && a->values);

    const QString fixture = QStringLiteral(CODEGEN_TEST_DATA_DIR "/format/every-attribute.xml");
    QDomDocument doc;
    QVERIFY(doc.setContent(readAll(fixture)));
    const QList<QDomElement> found = elementsAt(doc, path);
    QVERIFY(!found.isEmpty());
    // The first element at the path is changed, and the value is read back with constFirst. The
    // fixture therefore has to keep the two in step, for example by having the first foreign key
    // of the file also be the first one its table holds.
    QDomElement holder = found.first();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString copy = dir.filePath(QStringLiteral("service.xml"));

    // The values seen so far, to find two words that lead to the same one.
    QSet<int> values;
    for (const QString &word : a->values->values) {
        // No restoring is needed: the next word overwrites this one, and doc is local to the row.
        // For a list such as notificationTypes the word stands alone, so each is tested by itself.
        holder.setAttribute(attribute, word);
        QFile out(copy);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(doc.toByteArray());
        out.close();

        // Made anew for each word, so a record belongs to the word just read. A word the reader
        // does not know may leave the read successful and show only as a message with "Unknown ",
        // which is why the records are searched as well.
        Wex::LogCapture capture(Wex::Warning);
        XmlReader reader;
        QVERIFY2(reader.readServiceFile(copy, QString(), nullptr), qPrintable(word));
        for (const Wex::LogRecord &record : capture.records())
            QVERIFY2(!record.text.contains(QStringLiteral("Unknown ")), qPrintable(record.text));
        // The parent of a foreign key or constraint is its table, looked up here by name. For the
        // other two attributes the parent is no table; the pointer is then not used, as their
        // branches below fetch the value in another way.
        const QSharedPointer<TableInformation> table = reader.getTables().value(
            holder.parentNode().toElement().attribute(QStringLiteral("name")));
        int value = -1;
        // Picks the field of the record that the attribute fills. The events are a list, so its
        // first entry is taken, with -1 if there is none.
        if (attribute == QLatin1String("referential_integrity"))
            value = int(table->foreignKeys.constFirst()->deleteAction);
        else if (attribute == QLatin1String("type"))
            value = int(table->constraints.constFirst().type);
        else if (attribute == QLatin1String("notificationTypes"))
            value =
                int(reader.getStructToGenerate()
                        .constFirst()
                        .dbNotifications.constFirst()
                        .notificationType.value(0, DbNotifcationInformation::NotificationType(-1)));
        else
            value = int(reader.getTables()
                            .value(holder.attribute(QStringLiteral("name")))
                            ->exerciseDependency);
        // "nothing" comes from the row and is the value that means the word was not resolved.
        QVERIFY2(value != nothing, qPrintable(word + QStringLiteral(" reads as nothing")));
        // This catches a delete rule missing from the reader's mapping: it would keep the default
        // of the record, and the word that really stands for this default gives the same value.
        QVERIFY2(!values.contains(value),
                 qPrintable(word + QStringLiteral(" reads as another word")));
        values.insert(value);
    }
}

void TestDescriptionFormat::idlTypesAgreeWithTypeModel()
{
    // The basic types of the IDL type model, from its table of fixed translations.
    const QString text = QString::fromUtf8(
        readAll(sourcePath(QStringLiteral("Common/CodeGen/model/DataTypeInfo.cpp"))));
    // The table is cut out of the source as text, from its declaration to the first line that
    // starts with "};". If either marker is gone, the test says that the table moved and does not
    // compare a wrong piece.
    const qsizetype begin = text.indexOf(QLatin1String("basicTypes[] = {"));
    const qsizetype end = text.indexOf(QLatin1String("\n};"), begin);
    QVERIFY2(begin >= 0 && end > begin, "the table basicTypes of DataTypeInfo.cpp moved");
    // Matches the start of a row, a brace, a quoted name and then true or false, and captures the
    // name. The raw string needs the delimiter "re" because the pattern contains a parenthesis
    // followed by a quote, which would end a plain raw string early.
    static const char rowPattern[] = R"re(\{"([^"]+)",\s*(true|false),)re";
    const QRegularExpression row(QString::fromLatin1(rowPattern));
    QStringList modelTypes;
    for (auto it = row.globalMatch(text.mid(begin, end - begin)); it.hasNext();) {
        const auto m = it.next();
        // A prefix row ("string") stands for the bounded forms too.
        modelTypes.append(m.captured(1));
    }
    // A new layout of the rows would make the pattern match few of them or none; this check tells
    // that apart from types that really differ.
    QVERIFY(modelTypes.size() >= 8);

    const DF::ValueSet *idl = DF::element(QStringLiteral("service/topicTypes/topicType/column"))
                                  ->attribute(QStringLiteral("idlType"))
                                  ->values;
    // Compared in both directions, with a message of its own for each: first the types of the
    // model missing in the value set, then the values that the model does not have.
    for (const QString &type : std::as_const(modelTypes))
        QVERIFY2(idl->values.contains(type),
                 qPrintable(QStringLiteral("IDL type '%1' of DataTypeInfo.cpp is missing in the "
                                           "value set idlType of DescriptionFormat.cpp")
                                .arg(type)));
    for (const QString &type : idl->values)
        QVERIFY2(
            modelTypes.contains(type),
            qPrintable(QStringLiteral("'%1' is not a basic type of DataTypeInfo.cpp").arg(type)));
}

void TestDescriptionFormat::fuzzDictionaryHoldsEveryName()
{
    // The fuzzer builds descriptions from these pieces: a name it lacks is one it hardly finds.
    const QString text =
        QString::fromUtf8(readAll(sourcePath(QStringLiteral("fuzz/service.dict"))));
    // One entry per quoted line of the dictionary; comments and blank lines do not start and end
    // with a quote and are skipped.
    QSet<QString> entries;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        // Takes off the outer quotes and turns an escaped quote back into a plain one. The line
        // made of a quote, a blank, name=, an escaped quote and the closing quote becomes the
        // blank, name= and one quote, the form need asks for below.
        if (line.startsWith(QLatin1Char('"')) && line.endsWith(QLatin1Char('"')))
            entries.insert(
                line.mid(1, line.size() - 2).replace(QLatin1String("\\\""), QLatin1String("\"")));
    }
    QVERIFY(!entries.isEmpty());
    QStringList missing;
    // Collects what is missing in place of stopping at the first, and lists a name once although
    // elements such as "column" occur in several places.
    const auto need = [&](const QString &entry) {
        if (!entries.contains(entry) && !missing.contains(entry))
            missing.append(entry);
    };
    for (const DF::ElementFormat *e : DF::elements()) {
        // Elements are wanted with the opening bracket and attributes with a blank in front and
        // the start of the value behind, so an entry can be put into a document as it is. The bare
        // name does not count.
        need(QLatin1Char('<') + e->name);
        for (const DF::AttributeFormat &a : e->attributes)
            need(QLatin1Char(' ') + a.name + QStringLiteral("=\""));
    }
    for (const DF::ValueSet *set : DF::valueSets()) {
        for (const QString &value : set->values)
            need(value);
        // Prefixes are the beginnings of forms that are not listed in full, so the dictionary
        // needs them besides the values.
        for (const QString &prefix : set->prefixes)
            need(prefix);
    }
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("fuzz/service.dict lacks: ") +
                                           missing.join(QStringLiteral(" | "))));
}

void TestDescriptionFormat::referenceAgreesWithTable()
{
    const QString reference =
        QString::fromUtf8(readAll(sourcePath(QStringLiteral("docs/service-description.md"))));
    QVERIFY(!reference.isEmpty());

    QMap<QString, DocumentedElement> documented;
    QMap<QString, QStringList> documentedSets;
    // The reference is read line by line, and these two say which section a line belongs to. At
    // most one is set: a heading clears both, then a "Path:" line sets the element or a value set
    // heading sets the set. Lines outside such a section are ignored.
    QString element;
    QString set;
    const QRegularExpression pathLine(QStringLiteral("^Path: `([^`]+)`$"));
    const QRegularExpression setHeading(QStringLiteral("^### Value set `([^`]+)`$"));
    const QRegularExpression valueRow(QStringLiteral("^\\| `([^`]+)` \\|"));
    const QRegularExpression childName(QStringLiteral("`(\\w+)` \\(([^)]+)\\)"));
    for (const QString &line : reference.split(QLatin1Char('\n'))) {
        // Has to come before the matches below: the heading of a value set starts with "#" too, so
        // it first ends the old section and then, on the same line, begins its own.
        if (line.startsWith(QLatin1Char('#'))) {
            element.clear();
            set.clear();
        }
        if (const auto m = pathLine.match(line); m.hasMatch()) {
            element = m.captured(1);
            QVERIFY2(!documented.contains(element), qPrintable(element + QStringLiteral(" twice")));
            // Creates the entry even if nothing follows, so an element counts as documented from
            // its "Path:" line on.
            documented[element];
        } else if (const auto m = setHeading.match(line); m.hasMatch()) {
            set = m.captured(1);
            // Creates the empty list, so a set whose heading has no values under it is still among
            // the keys compared at the end.
            documentedSets[set];
        } else if (!element.isEmpty()) {
            DocumentedElement &d = documented[element];
            // Rows of attributes have a name in backticks in the first cell; the header and the
            // line of dashes do not and are passed over.
            if (line.startsWith(QLatin1String("| `"))) {
                // | `name` | required | type | default | meaning |
                QStringList cells = line.split(QLatin1Char('|'));
                // Splitting at the bars gives an empty cell before the first bar, so the four
                // cells of interest are at 1 to 4, and the meaning follows at 5. A bar inside the
                // meaning only adds cells behind them and does no harm.
                QVERIFY2(cells.size() >= 6, qPrintable(line));
                cells = cells.mid(1, 4);
                for (QString &cell : cells)
                    cell = cell.trimmed();
                // Takes the backticks off the name. A row then reads like "name|yes|type|", with
                // the default last and empty if there is none.
                cells[0] = cells.at(0).mid(1).chopped(1);
                d.attributeRows.append(cells.join(QLatin1Char('|')));
            } else if (line == QLatin1String("Attributes: none.")) {
                d.attributesNone = true;
            } else if (line.startsWith(QLatin1String("Children: "))) {
                ++d.childrenLines;
                if (line == QLatin1String("Children: none.")) {
                    d.children = QStringLiteral("none");
                } else {
                    // Rebuilds the list from the name and parentheses pairs, so other words on the
                    // line do not matter. Two children give "column (any number), sequence (at
                    // most one)", the form built from the table further down.
                    QStringList names;
                    for (auto it = childName.globalMatch(line); it.hasNext();) {
                        const auto c = it.next();
                        names.append(c.captured(1) + QStringLiteral(" (") + c.captured(2) +
                                     QLatin1Char(')'));
                    }
                    d.children = names.join(QStringLiteral(", "));
                }
            }
        } else if (!set.isEmpty()) {
            if (const auto m = valueRow.match(line); m.hasMatch())
                documentedSets[set].append(m.captured(1));
        }
    }

    QStringList paths;
    for (const DF::ElementFormat *e : DF::elements()) {
        paths.append(e->path);
        QVERIFY2(documented.contains(e->path),
                 qPrintable(e->path + QStringLiteral(" is not in the reference")));
        const DocumentedElement &d = documented.value(e->path);
        QStringList expected;
        for (const DF::AttributeFormat &a : e->attributes) {
            // Rows are compared by position, so the order of the reference has to be that of the
            // table. Past the last row, value gives an empty text, which splits into a single cell
            // and fails the next check with the attribute named.
            const QString row = d.attributeRows.value(int(expected.size()));
            const QStringList cells = row.split(QLatin1Char('|'));
            const QString where = e->path + QLatin1Char('@') + a.name + QStringLiteral(": ") + row;
            QVERIFY2(cells.size() == 4 && cells.at(0) == a.name, qPrintable(where));
            QVERIFY2(cells.at(1) == (a.required ? QLatin1String("yes") : QLatin1String("no")),
                     qPrintable(where));
            QVERIFY2(typeCellAgrees(a, cells.at(2)), qPrintable(where));
            // The default must be in backticks, and the cell must be empty if the table has none.
            QVERIFY2(cells.at(3) == (a.defaultValue.isEmpty() ? QString() : code(a.defaultValue)),
                     qPrintable(where));
            expected.append(row);
        }
        // The loop has found each attribute of the table; a larger count means the reference has
        // rows beyond them.
        QCOMPARE(d.attributeRows.size(), expected.size());
        QVERIFY2(d.attributesNone == e->attributes.isEmpty(), qPrintable(e->path));
        QStringList children;
        for (const DF::ChildFormat &c : e->children)
            children.append(c.element->name + QStringLiteral(" (") + occursWords(c.occurs) +
                            QLatin1Char(')'));
        QVERIFY2(d.childrenLines == 1, qPrintable(e->path));
        QCOMPARE(d.children,
                 children.isEmpty() ? QStringLiteral("none") : children.join(QStringLiteral(", ")));
    }
    // The loop above shows that no element is missing; this shows that the reference has none the
    // table lacks. The keys of a QMap come sorted, so the paths are sorted to match.
    QCOMPARE(QStringList(documented.keys()), [&paths] {
        QStringList p = paths;
        p.sort();
        return p;
    }());

    QStringList sets;
    for (const DF::ValueSet *v : DF::valueSets()) {
        sets.append(v->id);
        // Compares the lists, so the order of the values has to agree as well. A set that is not
        // documented gives an empty list.
        QCOMPARE(documentedSets.value(v->id), v->values);
    }
    sets.sort();
    QCOMPARE(QStringList(documentedSets.keys()), sets);
}

void TestDescriptionFormat::schemaAgreesWithTable()
{
    QDomDocument xsd;
    QVERIFY(xsd.setContent(readAll(schemaPath)));
    // Named types at the top level of the schema, by name. Elements refer to them through their
    // "type" attribute, so a type declared in place, without a name, would not be found.
    QHash<QString, QDomElement> complexTypes;
    QHash<QString, QDomElement> simpleTypes;
    QDomElement rootDeclaration;
    const QDomElement schema = xsd.documentElement();
    for (QDomElement c = schema.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        if (c.tagName() == QLatin1String("xs:complexType"))
            complexTypes.insert(c.attribute(QStringLiteral("name")), c);
        else if (c.tagName() == QLatin1String("xs:simpleType"))
            simpleTypes.insert(c.attribute(QStringLiteral("name")), c);
        else if (c.tagName() == QLatin1String("xs:element"))
            rootDeclaration = c;
    }
    QCOMPARE(rootDeclaration.attribute(QStringLiteral("name")), DF::root().name);

    // Collects the places reached by the walk; compared with the size of the table at the end, it
    // shows whether some element was never visited.
    QSet<QString> seenPaths;
    struct Step
    {
        const DF::ElementFormat *format;
        QString type;
    };
    // A queue of pairs, an element of the table and the schema type declared for that place.
    // Walking both trees together lets one schema type serve several places, each checked against
    // its own entry. The walk ends because each step goes down to a child in the table.
    QList<Step> todo{{&DF::root(), rootDeclaration.attribute(QStringLiteral("type"))}};
    while (!todo.isEmpty()) {
        const Step step = todo.takeFirst();
        const DF::ElementFormat *e = step.format;
        seenPaths.insert(e->path);
        QVERIFY2(complexTypes.contains(step.type),
                 qPrintable(e->path + QStringLiteral(": type ") + step.type));
        const SchemaElement declared = schemaElement(complexTypes.value(step.type));

        QStringList declaredAttributes;
        for (const QDomElement &a : declared.attributes)
            declaredAttributes.append(a.attribute(QStringLiteral("name")));
        // Same names in the same order. Once this holds, the lookup of each declared attribute
        // below can not return null.
        QCOMPARE(declaredAttributes, e->attributeNames());
        for (const QDomElement &declaredAttribute : declared.attributes) {
            const DF::AttributeFormat *a =
                e->attribute(declaredAttribute.attribute(QStringLiteral("name")));
            const QString where = e->path + QLatin1Char('@') + a->name;
            QVERIFY2((declaredAttribute.attribute(QStringLiteral("use")) ==
                      QLatin1String("required")) == a->required,
                     qPrintable(where));
            // Schema defaults are not allowed; the default is given in the documentation text,
            // checked next.
            QVERIFY2(!declaredAttribute.hasAttribute(QStringLiteral("default")), qPrintable(where));
            // Editors show the documentation: it states the default in the table's words.
            const QString documentation =
                declaredAttribute.firstChildElement(QStringLiteral("xs:annotation"))
                    .firstChildElement(QStringLiteral("xs:documentation"))
                    .text();
            QVERIFY2(!documentation.isEmpty(), qPrintable(where));
            // Finds a closing "Default X." where X has no blank, so "Default -1." gives "-1"
            // without the final dot. The default has to be the last thing in the text.
            static const QRegularExpression statedDefault(QStringLiteral("\\bDefault ([^ ]+)\\.$"));
            const auto stated = statedDefault.match(documentation);
            // The sentence must be there exactly when the table has a default, and must then name
            // the same value.
            QVERIFY2(stated.hasMatch() != a->defaultValue.isEmpty() &&
                         stated.captured(1) == a->defaultValue,
                     qPrintable(where + QStringLiteral(": ") + documentation));
            const QString type = declaredAttribute.attribute(QStringLiteral("type"));
            // Each value type has one schema type: xs:string for text, the schema's own "flag",
            // "number" and "decimalNumber" for the parsed ones, and for choices a simple type
            // named like the id of the value set.
            switch (a->type) {
            case DF::ValueType::Text:
                QVERIFY2(type == QLatin1String("xs:string"), qPrintable(where));
                break;
            case DF::ValueType::Boolean:
                QVERIFY2(type == QLatin1String("flag"), qPrintable(where));
                break;
            case DF::ValueType::Integer:
                QVERIFY2(type == QLatin1String("number"), qPrintable(where));
                break;
            case DF::ValueType::Decimal:
                QVERIFY2(type == QLatin1String("decimalNumber"), qPrintable(where));
                break;
            case DF::ValueType::Choice:
            case DF::ValueType::ChoiceList: {
                QVERIFY2(type == a->values->id && simpleTypes.contains(type), qPrintable(where));
                // The values editors offer: every known value, and only known words.
                QStringList offered;
                // elementsByTagName searches at any depth, so values are also found when the
                // simple type nests them, for instance in a union.
                const QDomNodeList enumerations =
                    simpleTypes.value(type).elementsByTagName(QStringLiteral("xs:enumeration"));
                for (int i = 0; i < enumerations.size(); ++i)
                    offered.append(
                        enumerations.at(i).toElement().attribute(QStringLiteral("value")));
                for (const QString &value : a->values->values)
                    QVERIFY2(offered.contains(value),
                             qPrintable(where + QStringLiteral(": ") + value));
                for (const QString &value : std::as_const(offered)) {
                    // An offered value of a list may join several words: "global,exercise" is
                    // split and each word looked up. For a single choice the whole value is the
                    // word.
                    const QStringList words = a->type == DF::ValueType::ChoiceList
                                                  ? value.split(QLatin1Char(','))
                                                  : QStringList{value};
                    for (const QString &word : words)
                        QVERIFY2(!a->values->canonical(word).isEmpty(),
                                 qPrintable(where + QStringLiteral(": ") + value));
                }
                break;
            }
            }
        }

        QStringList declaredChildren;
        for (const SchemaElement::Child &c : declared.children)
            declaredChildren.append(c.name);
        // As with the attributes, equal lists in equal order; child and childOccurs below are then
        // asked only for names the table has.
        QCOMPARE(declaredChildren, e->childNames());
        for (const SchemaElement::Child &c : declared.children) {
            // Compares the effective counts from collectParticles with the range of the table; the
            // message shows them as min..max, with -1 for unbounded.
            const QPair<int, int> range = occursRange(e->childOccurs(c.name));
            QVERIFY2(
                c.min == range.first && c.max == range.second,
                qPrintable(
                    QStringLiteral("%1/%2: %3..%4").arg(e->path, c.name).arg(c.min).arg(c.max)));
            todo.append({e->child(c.name), c.type});
        }
    }
    // Paths are unique in the table, so equal counts mean that the walk has come by each element.
    QCOMPARE(seenPaths.size(), DF::elements().size());
}

void TestDescriptionFormat::schemaAcceptsEveryDescription()
{
    QVERIFY2(QFile::exists(QStringLiteral(CODEGEN_XMLLINT)),
             "xmllint not found: install libxml2-utils (scripts/common.sh installs it)");
    QStringList files;
    for (const char *dir : {"examples", "tests/data"}) {
        // The iterator returns paths that begin with the directory it was given. They are
        // therefore spelled like the results of sourcePath, which the lookup in mistakes further
        // down depends on.
        QDirIterator it(sourcePath(QLatin1String(dir)), {QStringLiteral("*.xml")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            // Inputs the fuzzer found, kept as they were found: no description of an author.
            if (!file.startsWith(sourcePath(QStringLiteral("tests/data/fuzz/"))))
                files.append(file);
        }
    }
    // The iterator promises no order; sorting makes the run and its first failure the same each
    // time.
    files.sort();
    // Guards against a wrong source directory, where a handful of files or none would pass without
    // testing much.
    QVERIFY(files.size() > 40);
    QString output;
    const QSet<QString> valid = validating(files, &output);
    // An empty set means that xmllint did not run or could not use the schema, which its output
    // then explains; otherwise the first file would be blamed.
    QVERIFY2(!valid.isEmpty(), qPrintable(output));

    // Maps full paths to the reasons. The reason is only shown in the message; what the test
    // checks is that the file is refused, not why.
    QHash<QString, QString> mistakes;
    for (const auto &row : outsideTheFormat)
        mistakes.insert(sourcePath(QLatin1String(row[0])), QLatin1String(row[1]));
    for (const QString &file : std::as_const(files)) {
        if (mistakes.contains(file)) {
            QVERIFY2(!valid.contains(file),
                     qPrintable(file + QStringLiteral(" is listed as ") + mistakes.value(file) +
                                QStringLiteral(" but passes the schema")));
        } else if (!valid.contains(file)) {
            // The output covers all files of the run, so only the lines that start with this path
            // are shown.
            QStringList lines;
            for (const QString &line : output.split(QLatin1Char('\n'))) {
                if (line.startsWith(file))
                    lines.append(line);
            }
            QFAIL(qPrintable(
                lines.join(QLatin1Char('\n')) +
                QStringLiteral("\nA fixture of a mistake belongs in outsideTheFormat.")));
        }
    }
    // Keeps the list current: an entry for a file that was moved or deleted fails in place of
    // staying there without effect.
    for (auto it = mistakes.cbegin(); it != mistakes.cend(); ++it)
        QVERIFY2(files.contains(it.key()),
                 qPrintable(it.key() + QStringLiteral(" does not exist")));
}

void TestDescriptionFormat::schemaRefusesMistakes_data()
{
    // Each row is an edit of examples/xml/fleet.xml. A bar in "from" and "to" separates several
    // replacements, matched by position, so both need the same number of parts.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("named"); // in xmllint's message; empty: the file must pass

    QTest::newRow("misspelled element") << "<column name=\"registration\""
                                        << "<colum name=\"registration\""
                                        << "colum";
    // Both the opening and the closing tag are changed, so the file stays well-formed and is
    // refused for the name and not for its syntax.
    QTest::newRow("misspelled section") << "<enumerations>|</enumerations>"
                                        << "<enumeratons>|</enumeratons>"
                                        << "enumeratons";
    // Moves the sequence behind the end tag of its column, into the table. The text to find
    // includes the line break and the indentation, so it has to follow the layout of fleet.xml.
    QTest::newRow("element in the wrong place")
        << "<sequence start=\"1\" increment=\"1\"/>\n      </column>"
        << "</column>\n<sequence start=\"1\" increment=\"1\"/>"
        << "sequence";
    QTest::newRow("misspelled attribute") << "isPrimaryKey=\"1\""
                                          << "isPrimaryKy=\"1\""
                                          << "isPrimaryKy";
    QTest::newRow("missing required attribute")
        << "<view name=\"exercise_trip\" base=\"trip\" filter=\"exercise_id\""
        << "<view name=\"exercise_trip\" base=\"trip\""
        << "filter";
    QTest::newRow("misspelled delete rule") << "DeleteRestrict"
                                            << "DeleteRestirct"
                                            << "DeleteRestirct";
    QTest::newRow("unknown schema word") << "exerciseDependency=\"exercise\""
                                         << "exerciseDependency=\"exercize\""
                                         << "exercize";
    // A blank after the comma is refused in a list of events but accepted in exerciseDependency,
    // as the row "schema words in any case, with blanks" below shows.
    QTest::newRow("event with a blank") << "AfterInsert,AfterUpdate"
                                        << "AfterInsert, AfterUpdate"
                                        << "AfterInsert, AfterUpdate";
    QTest::newRow("flag as a word") << "isPrimaryKey=\"1\""
                                    << "isPrimaryKey=\"true\""
                                    << "true";
    // Puts an empty section in front of the real one, so "views" occurs twice and only the count
    // is wrong.
    QTest::newRow("section twice") << "<views>"
                                   << "<views></views><views>"
                                   << "views";
    // From here on the rows have no word to be named and must pass: they are forms the schema has
    // to allow although they are not among the values it lists.
    QTest::newRow("column type in capitals") << "datatype=\"integer\""
                                             << "datatype=\"INTEGER\""
                                             << "";
    QTest::newRow("schema words in any case, with blanks")
        << "exerciseDependency=\"global,exercise\""
        << "exerciseDependency=\"Global, Exercise\""
        << "";
    // An author can name the schema in the file for an editor. These attributes belong to XML and
    // are not in the table, and must not make the description invalid.
    QTest::newRow("schema named in the file")
        << "<service namespace=\"Fleet\""
        << "<service xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xsi:noNamespaceSchemaLocation=\"../../schema/service-description.xsd\" "
           "namespace=\"Fleet\""
        << "";
    // 3E8 is 1000 in base 16 (3 * 256 + 14 * 16 + 8), so the edit keeps the number and changes
    // only the way it is written.
    QTest::newRow("hexadecimal number") << "start=\"1000\""
                                        << "start=\"3E8\""
                                        << "";
}

void TestDescriptionFormat::schemaRefusesMistakes()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, named);

    QString text = QString::fromUtf8(readAll(sourcePath(QStringLiteral("examples/xml/fleet.xml"))));
    const QStringList froms = from.split(QLatin1Char('|'));
    const QStringList tos = to.split(QLatin1Char('|'));
    for (qsizetype i = 0; i < froms.size(); ++i) {
        // Replaces the first occurrence only and leaves later ones as they are, so the file gets
        // one mistake for each part.
        const qsizetype at = text.indexOf(froms.at(i));
        // A part that is no longer in the example has to fail here. Otherwise the file would stay
        // unchanged, and the rows that expect it to pass would prove nothing.
        QVERIFY2(at >= 0, qPrintable(froms.at(i)));
        text.replace(at, froms.at(i).size(), tos.at(i));
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString copy = dir.filePath(QStringLiteral("fleet.xml"));
    QFile out(copy);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(text.toUtf8());
    // Closing writes out what is buffered; xmllint is another process and would otherwise find an
    // incomplete file.
    out.close();

    QString output;
    const bool valid = validating({copy}, &output).contains(copy);
    // Works both ways: a row that names a word must be refused, a row without one must pass.
    QVERIFY2(valid == named.isEmpty(), qPrintable(output));
    // Being refused is not enough: the message has to contain the word of the row, so that the
    // file fails for the intended mistake and not for something else.
    if (!named.isEmpty())
        QVERIFY2(output.contains(named), qPrintable(output));
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDescriptionFormat)
#include "tst_descriptionformat.moc"
