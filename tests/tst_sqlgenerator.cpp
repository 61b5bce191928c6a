// SqlGenerator: the scripts generated from service description files.
//
// Golden files: every directory under tests/data/sql holds a service.xml and, in expected/, the
// two scripts writeSql must write for it (<abbreviation>.sql and <abbreviation>_ex_<N>.sql; N is
// the exercise number the case is generated for). To accept new output after a deliberate change,
// run the test with CODEGEN_UPDATE_GOLDEN=1 and review the rewritten files with git diff. A new
// case needs only its files; start it with an empty expected/<abbreviation>_ex_<N>.sql.
#include <CodeGen/SqlGenerator.h>
#include <CodeGen/StructBuilder.h>
#include <CodeGen/XmlReader.h>
#include <CodeGen/sql/SqlParser_p.h>

#include <WexLogger/WexLogConfig.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <unistd.h>

using CodeGen::SqlGenerator;
using Statements = SqlGenerator::SqlStatements;

namespace {

// The build passes the data directory as a string literal, which the compiler joins with "/sql".
// Besides golden(), derivedViewKeys() and generatedTablesAreTheScriptsTables() read cases from
// here, so renaming one of their directories breaks those tests too.
const QString dataDir = QStringLiteral(CODEGEN_TEST_DATA_DIR "/sql");
// Captures are filtered by this category to leave out what the XML reader and the structure
// builder log, so a count of errors or warnings speaks of the generator alone.
const QString sqlCategory = QStringLiteral("CodeGen.SqlGenerator");

// A file that cannot be opened gives the same empty array as an empty file. golden() therefore
// compares the lists of file names before it compares contents, so a missing script is told as
// missing.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Truncates an existing file, which the update mode of golden() needs when a new script is shorter
// than the old one. A write that takes fewer bytes than given counts as a failure.
bool writeAll(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

// Only used for the text of a failure. The exit code is not looked at, because diff returns 1
// whenever the files differ, which is the normal case here. Without a diff program, or after ten
// seconds, a placeholder stands in its place and the test still fails for its real reason.
QString unifiedDiff(const QString &expectedPath, const QString &actualPath)
{
    QProcess diff;
    diff.start(QStringLiteral("diff"), {QStringLiteral("-u"), expectedPath, actualPath});
    if (!diff.waitForFinished(10000))
        return QStringLiteral("(diff did not run)");
    return QString::fromUtf8(diff.readAllStandardOutput());
}

// A service file around the given sections, abbreviation abc; root attributes may be added.
QByteArray serviceXml(const QString &sections, const QString &rootAttributes = QString())
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<service namespace=\"Abc\" abbreviation=\"abc\" procNames=\"abc_server\" "
               "%1>\n%2\n</service>\n")
        .arg(rootAttributes, sections)
        .toUtf8();
}

// One table "unit" with the given columns and further table children, used by struct Unit.
QString unitTable(const QString &columns, const QString &tableAttributes = QString())
{
    // The serviceStruct entry is what makes the generator handle the table at all;
    // tableWithoutStructure() shows the result without one. The columns argument is placed as it
    // is inside the table element, so callers also pass foreignKey and constraint elements through
    // it.
    return QStringLiteral(
               "<dbServiceStructs><serviceStruct name=\"Unit\" table=\"unit\"/>"
               "</dbServiceStructs>\n<tables><table name=\"unit\" %1>%2</table></tables>")
        .arg(tableAttributes, columns);
}

// The sections with one more table, `table`, whose integer key id foreign keys can point at.
QString withKeyTable(const QString &sections, const QString &table)
{
    // Works on a copy and puts the new elements in front of the closing tags, so the key table
    // comes last in both sections. QString::replace changes each occurrence, so the sections must
    // hold each closing tag exactly once; without the tag nothing is added.
    QString result = sections;
    result.replace(
        QStringLiteral("</dbServiceStructs>"),
        QStringLiteral("<serviceStruct name=\"Key\" table=\"%1\"/></dbServiceStructs>").arg(table));
    result.replace(QStringLiteral("</tables>"),
                   QStringLiteral("<table name=\"%1\"><column name=\"id\" datatype=\"integer\" "
                                  "isPrimaryKey=\"1\"/></table></tables>")
                       .arg(table));
    return result;
}

// Writes the service file into dir and generates from it.
std::unique_ptr<SqlGenerator> generatorFor(const QTemporaryDir &dir, const QByteArray &xml)
{
    // The path is the same on each call, so a second call with the same directory overwrites the
    // description. A null result means only that the file could not be written. A description that
    // cannot be used gives a generator whose isValid() is false, or lets the reader's exception
    // through, so callers check the pointer and isValid().
    const QString path = dir.filePath(QStringLiteral("service.xml"));
    if (!writeAll(path, xml))
        return nullptr;
    return std::make_unique<SqlGenerator>(path);
}

QStringList Statements::*listByName(const QString &name)
{
    // Maps the name in a data row to a pointer to member, because a test row can hold a string but
    // should not need a column type for member pointers. A new list in SqlStatements that is to be
    // tested by name needs an entry here.
    static const QHash<QString, QStringList Statements::*> lists{
        {QStringLiteral("dropViews"), &Statements::dropViews},
        {QStringLiteral("dropTables"), &Statements::dropTables},
        {QStringLiteral("dropConstraints"), &Statements::dropConstraints},
        {QStringLiteral("createTables"), &Statements::createTables},
        {QStringLiteral("createSequences"), &Statements::createSequences},
        {QStringLiteral("createPrimaryKeys"), &Statements::createPrimaryKeys},
        {QStringLiteral("createForeignKeys"), &Statements::createForeignKeys},
        {QStringLiteral("createViews"), &Statements::createViews},
        {QStringLiteral("createConstraints"), &Statements::createConstraints},
        {QStringLiteral("enumerationValues"), &Statements::enumerationValues},
        {QStringLiteral("dbFunctions"), &Statements::dbFunctions},
        {QStringLiteral("dbFunctionTrigger"), &Statements::dbFunctionTrigger},
    };
    // An unknown name gives a null member pointer, the default value of the mapped type.
    // singleStatements() checks for it before use, so a misspelt list name fails the row instead
    // of being dereferenced.
    return lists.value(name);
}

// The complete function for notification unitChanged with parameter id. The function name is
// folded to lower case and quoted together with the service abbreviation, while the channel keeps
// its capital letter, since a channel name given as a string literal is not folded. An update
// notifies with the old row and returns the new one; a delete uses the old row for both. The line
// of two blanks belongs to the expected text.
const char notifyFunctionUnitChanged[] =
    "CREATE OR REPLACE FUNCTION public.\"abc.unitchanged\"()\n"
    "RETURNS TRIGGER AS $$\n"
    "DECLARE\n"
    "  toNotify RECORD;\n"
    "  toReturn RECORD;\n"
    "BEGIN\n"
    "  IF (TG_OP = 'INSERT') THEN\n"
    "    toNotify = NEW;\n"
    "    toReturn = NEW;\n"
    "  ELSIF (TG_OP = 'UPDATE') THEN\n"
    "    toNotify = OLD;\n"
    "    toReturn = NEW;\n"
    "  ELSIF (TG_OP = 'DELETE') THEN\n"
    "    toNotify = OLD;\n"
    "    toReturn = OLD;\n"
    "  END IF;\n"
    "  \n"
    "  PERFORM pg_notify('unitChanged', CAST(toNotify.id AS text));\n"
    "  RETURN toReturn;\n"
    "END;\n"
    "$$ LANGUAGE plpgsql;";

} // namespace

// Each slot writes its description into a temporary directory of its own or reads a golden case,
// so the tests do not depend on their order. A slot whose name ends in _data fills the table of
// the slot with the same name; Qt Test pairs them by that name, so both must be renamed together.
class TestSqlGenerator : public QObject
{
    Q_OBJECT

private slots:
    void golden_data();
    void golden();

    void tableExample();
    void singleStatements_data();
    void singleStatements();
    void notificationFunction();
    void routing_data();
    void routing();
    void statementSetSelection();
    void tableWithoutStructure();
    void recordingTableWithoutSampleTime();
    void regenerationStartsFromScratch();
    void regenerationDerivesEqualTables();
    void recordingTableCutShortFailsGeneration();
    void createStatementsForTable();
    void enumerationInsertValues();
    void scriptWithoutHeader();
    void logRecords();

    void scriptNames();
    void fileConstructor();
    void readerAndBuilderConstructor();
    void repeatedColumns();
    void refusals_data();
    void refusals();
    void foreignServiceKeys_data();
    void foreignServiceKeys();
    void derivedViewKeys();
    void injectedText_data();
    void injectedText();
    void defaultsTheColumnTakes_data();
    void defaultsTheColumnTakes();
    void headerTakesOnlyCheckedNames();
    void largeScriptsJudgedAsOneText_data();
    void largeScriptsJudgedAsOneText();
    void functionsOfTwoServicesNeverMeet();
    void authorsExpressions();
    void oneMessageForARefusedName_data();
    void oneMessageForARefusedName();
    void schemaAbbreviations_data();
    void schemaAbbreviations();
    void timestampDefaults_data();
    void timestampDefaults();
    void identifierCut_data();
    void identifierCut();
    void negativeExercise();

    void writeSqlFailures_data();
    void writeSqlFailures();
    void emptySetTruncatesFile();
    void largeSections();
    void tablesOnWorkerThreads_data();
    void tablesOnWorkerThreads();
    void generatedTablesAreTheScriptsTables_data();
    void generatedTablesAreTheScriptsTables();
};

void TestSqlGenerator::golden_data()
{
    QTest::addColumn<QString>("caseDir");
    // One row per directory, sorted by name so that the rows run in the same order everywhere. The
    // directory name becomes the row name, by which a single case can be run alone.
    const QStringList cases =
        QDir(dataDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // An empty list points at a wrong data directory. Without this check the test would have no
    // rows and nothing would be compared.
    QVERIFY2(!cases.isEmpty(), qPrintable(QStringLiteral("no cases in ") + dataDir));
    for (const QString &name : cases)
        QTest::newRow(qPrintable(name)) << QDir(dataDir).filePath(name);
}

void TestSqlGenerator::golden()
{
    QFETCH(QString, caseDir);
    const QDir expectedDir(caseDir + QStringLiteral("/expected"));
    const QStringList expectedFiles =
        expectedDir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    // The exercise number comes from the name of the exercise script.
    int exercise = 0;
    // Takes the number from the end of the name: abc_ex_12.sql gives 12 and abc_ex_-1.sql gives
    // -1. abc.sql does not match and leaves the number as it is, so a case with only a global
    // script is generated for exercise 0. That is why a new case starts with an empty exercise
    // script.
    static const QRegularExpression exerciseFile(QStringLiteral("_ex_(-?\\d+)\\.sql$"));
    for (const QString &file : expectedFiles) {
        const auto match = exerciseFile.match(file);
        if (match.hasMatch())
            exercise = match.captured(1).toInt();
    }

    // Installed before the generator is made, so that what the reader and the builder report while
    // loading can be shown when the description turns out to be invalid.
    Wex::LogCapture capture(Wex::Warning);
    SqlGenerator generator(caseDir + QStringLiteral("/service.xml"));
    QVERIFY2(generator.isValid(), qPrintable(capture.texts(QString()).join(QLatin1Char('\n'))));
    QVERIFY(generator.generateData(exercise));

    QTemporaryDir out;
    QVERIFY(out.isValid());
    // writeSql puts the file name directly behind the prefix, so the prefix must end in the
    // separator. Writing into a temporary directory leaves the expected files untouched until the
    // update step below chooses to copy them.
    const QString prefix = out.path() + QLatin1Char('/');
    QVERIFY(generator.writeSql(prefix, CodeGen::Global));
    QVERIFY(generator.writeSql(prefix, CodeGen::Exercise));
    const QStringList written = QDir(out.path()).entryList(QDir::Files, QDir::Name);

    // Only the value 1 rewrites ("01" or "1 " compare as usual).
    if (qgetenv("CODEGEN_UPDATE_GOLDEN") == "1") {
        QVERIFY(expectedDir.exists() || QDir().mkpath(expectedDir.path()));
        // Expected scripts that are no longer written are removed first, for example after an
        // abbreviation changed. Otherwise the next normal run would fail on the list of names
        // although the contents were accepted.
        for (const QString &file : expectedFiles) {
            if (!written.contains(file))
                QVERIFY(QFile::remove(expectedDir.filePath(file)));
        }
        for (const QString &file : written)
            QVERIFY(writeAll(expectedDir.filePath(file), readAll(out.filePath(file))));
        qInfo("rewrote %s", qPrintable(expectedDir.path()));
        // Leaves before the comparisons, which would only compare the new files with themselves.
        return;
    }

    // Names first: a script too many or too few is reported as a difference of lists. It also
    // means that each name in the loop below exists on both sides, so an unreadable file cannot
    // pass for an empty one.
    QCOMPARE(written, expectedFiles);
    // The files are written from the statements as held, the lines decoded from them: both must
    // give one text (codegen-sql prints the lines as the file's content).
    for (const CodeGen::ExerciseDependency ed : {CodeGen::Global, CodeGen::Exercise}) {
        const QStringList lines = generator.getAllSqlStmts(generator.scriptSchema(ed), ed);
        // Lines are joined with line breaks and the file ends in one more. An empty script has no
        // lines and must give an empty file, not a file with a single line break, hence the
        // separate case.
        const QString text = lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + '\n';
        QCOMPARE(QString::fromUtf8(readAll(out.filePath(generator.scriptFileName(ed)))), text);
    }
    for (const QString &file : written) {
        const QString expectedPath = expectedDir.filePath(file);
        const QString actualPath = out.filePath(file);
        // Compared as bytes, so a changed line ending or encoding counts as well. QFAIL returns
        // from the test, so only the first differing script of a case is shown with its diff.
        if (readAll(actualPath) != readAll(expectedPath)) {
            QFAIL(qPrintable(QStringLiteral("%1 differs:\n%2")
                                 .arg(file, unifiedDiff(expectedPath, actualPath))));
        }
    }
}

// Every list a table with a sequence-fed key and a commented column contributes to.
void TestSqlGenerator::tableExample()
{
    QTemporaryDir dir;
    const auto generator = generatorFor(
        dir, serviceXml(
                 unitTable(QStringLiteral(
                     "<column name=\"id\" datatype=\"integer\" isPrimaryKey=\"1\">"
                     "<sequence start=\"1\" increment=\"1\"/></column>"
                     "<column name=\"name\" datatype=\"text\" comment=\"display name; short\"/>")),
                 QStringLiteral("exerciseDependency=\"global\"")));
    QVERIFY(generator && generator->isValid());
    QVERIFY(generator->generateData(0));
    // The service is global and the table names no dependency of its own, so the whole output
    // stands in the global set and the exercise set checked at the end stays empty.
    const Statements global = generator->getStatements(CodeGen::Global);
    // Column names are padded to the longest one, so "id" gets two more blanks to line up with
    // "name". The semicolon in the comment becomes a comma in the inline comment and in the
    // COMMENT statement. Only the commented column gets a COMMENT statement.
    QCOMPARE(global.createTables,
             (QStringList{"CREATE TABLE IF NOT EXISTS abc.unit (\n"
                          "  id   integer DEFAULT nextval(( 'abc.unit_id_seq'::text)::regclass),\n"
                          "  name text  -- display name, short\n"
                          ");",
                          "COMMENT ON COLUMN abc.unit.name IS 'display name, short';"}));
    QCOMPARE(global.createSequences,
             QStringList{
                 "CREATE SEQUENCE IF NOT EXISTS abc.unit_id_seq INCREMENT 1 START 1 MINVALUE 1;"});
    QCOMPARE(
        global.createPrimaryKeys,
        QStringList{"ALTER TABLE IF EXISTS abc.unit ADD CONSTRAINT PK_unit_id PRIMARY KEY (id);"});
    QCOMPARE(global.dropConstraints,
             QStringList{
                 "ALTER TABLE IF EXISTS abc.unit DROP CONSTRAINT IF EXISTS PK_unit_id CASCADE;"});
    QCOMPARE(global.dropTables, QStringList{"DROP TABLE IF EXISTS abc.unit CASCADE;"});
    QCOMPARE(global.dropViews, QStringList());
    // The items are the bare object names, without schema and without a statement around them. The
    // constraint name keeps its upper-case prefix here, as in the statement.
    const SqlGenerator::SqlItems items = generator->getSqlItems(CodeGen::Global);
    QCOMPARE(items.tables, QStringList{"unit"});
    QCOMPARE(items.sequences, QStringList{"unit_id_seq"});
    QCOMPARE(items.primaryKeys, QStringList{"PK_unit_id"});
    QVERIFY(generator->getStatements(CodeGen::Exercise).isEmpty());
}

// Single statements of one table "unit" (struct Unit), global service, exercise 0.
void TestSqlGenerator::singleStatements_data()
{
    // A row holds the sections of a service, the name of one statement list as listByName() knows
    // it, and the complete expected content of that list. The other lists are not looked at, so a
    // row stays valid when unrelated statements change.
    QTest::addColumn<QString>("sections");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("single-column-with-comment")
        << unitTable(QStringLiteral("<column name=\"id\" datatype=\"integer\" comment=\"key\"/>"))
        << "createTables"
        << QStringList{"CREATE TABLE IF NOT EXISTS abc.unit (\n  id integer  -- key\n);",
                       "COMMENT ON COLUMN abc.unit.id IS 'key';"};
    // Apostrophes are dropped and semicolons become commas, for the table's comment as for the
    // column's: the 'unit'; table turns into the unit, table. The COMMENT on the table comes
    // before the one on its column.
    QTest::newRow("comment-apostrophe-semicolon")
        << unitTable(
               QStringLiteral("<column name=\"id\" datatype=\"integer\" comment=\"it's; fine\"/>"),
               QStringLiteral("comment=\"the 'unit'; table\""))
        << "createTables"
        << QStringList{"CREATE TABLE IF NOT EXISTS abc.unit (\n  id integer  -- its, fine\n);",
                       "COMMENT ON TABLE abc.unit IS 'the unit, table';",
                       "COMMENT ON COLUMN abc.unit.id IS 'its, fine';"};
    // A line break would end the inline comment and make the rest of it SQL.
    QTest::newRow("comment-line-breaks")
        << unitTable(QStringLiteral("<column name=\"id\" datatype=\"integer\" "
                                    "comment=\"a&#13;&#10;DROP TABLE x;&#10;b\"/>"))
        << "createTables"
        << QStringList{
               "CREATE TABLE IF NOT EXISTS abc.unit (\n  id integer  -- a  DROP TABLE x, b\n);",
               "COMMENT ON COLUMN abc.unit.id IS 'a\r\nDROP TABLE x,\nb';"};
    // Column n has both a default and a sequence, and only the sequence's nextval is written.
    // Column m has the same default without a sequence and keeps its 7, which shows that the value
    // itself is not the reason.
    QTest::newRow("sequence-wins-over-default")
        << unitTable(QStringLiteral("<column name=\"n\" datatype=\"integer\" default=\"7\">"
                                    "<sequence start=\"3\" increment=\"1\"/></column>"
                                    "<column name=\"m\" datatype=\"integer\" default=\"7\"/>"))
        << "createTables"
        << QStringList{"CREATE TABLE IF NOT EXISTS abc.unit (\n"
                       "  n integer DEFAULT nextval(( 'abc.unit_n_seq'::text)::regclass),\n"
                       "  m integer DEFAULT 7\n);"};
    // PostgreSQL refuses a sequence that starts below its minimum value. Start 0 therefore needs
    // MINVALUE 0, while start 10 in the next row keeps the minimum 1.
    QTest::newRow("sequence-start-0")
        << unitTable(QStringLiteral("<column name=\"n\" datatype=\"integer\">"
                                    "<sequence start=\"0\" increment=\"4\"/></column>"))
        << "createSequences"
        << QStringList{
               "CREATE SEQUENCE IF NOT EXISTS abc.unit_n_seq INCREMENT 4 START 0 MINVALUE 0;"};
    QTest::newRow("sequence-start-10")
        << unitTable(QStringLiteral("<column name=\"n\" datatype=\"integer\">"
                                    "<sequence start=\"10\" increment=\"1\"/></column>"))
        << "createSequences"
        << QStringList{
               "CREATE SEQUENCE IF NOT EXISTS abc.unit_n_seq INCREMENT 1 START 10 MINVALUE 1;"};
    // A table takes one primary key: the key columns form it together, in column order.
    QTest::newRow("primary-key-over-all-key-columns")
        << unitTable(QStringLiteral("<column name=\"b\" datatype=\"integer\" isPrimaryKey=\"1\"/>"
                                    "<column name=\"x\" datatype=\"integer\"/>"
                                    "<column name=\"a\" datatype=\"integer\" isPrimaryKey=\"1\"/>"))
        << "createPrimaryKeys"
        << QStringList{
               "ALTER TABLE IF EXISTS abc.unit ADD CONSTRAINT PK_unit_b_a PRIMARY KEY (b, a);"};
    // The drop must use exactly the name the create statement gives the constraint, PK_unit_b_a
    // here. With a different name, DROP CONSTRAINT IF EXISTS would do nothing and creating the key
    // would fail the second time the script runs.
    QTest::newRow("primary-key-over-all-key-columns-drop")
        << unitTable(QStringLiteral("<column name=\"b\" datatype=\"integer\" isPrimaryKey=\"1\"/>"
                                    "<column name=\"a\" datatype=\"integer\" isPrimaryKey=\"1\"/>"))
        << "dropConstraints"
        << QStringList{
               "ALTER TABLE IF EXISTS abc.unit DROP CONSTRAINT IF EXISTS PK_unit_b_a CASCADE;"};

    // One delete rule: the row name, the value of the attribute referential_integrity, and the
    // clause expected behind the column list.
    struct DeleteRule
    {
        const char *row;
        const char *attribute;
        const char *clause;
    };
    // clang-format off
    const DeleteRule deleteRules[] = {
        {"fk-no-action",   "DeleteNoAction",   " ON DELETE NO ACTION"},
        {"fk-cascade",     "DeleteCascade",    " ON DELETE CASCADE ON UPDATE CASCADE"},
        {"fk-restrict",    "DeleteRestrict",   " ON DELETE RESTRICT"},
        {"fk-set-null",    "DeleteSetNull",    " ON DELETE SET NULL"},
        {"fk-set-default", "DeleteSetDefault", " ON DELETE SET DEFAULT"},
        {"fk-default",     "",                 " ON DELETE CASCADE ON UPDATE CASCADE"},
    };
    // clang-format on
    for (const DeleteRule &rule : deleteRules) {
        // Of these rules only DeleteCascade also brings ON UPDATE CASCADE, and an empty attribute
        // gives the same clause as DeleteCascade. withKeyTable supplies table owner with the
        // primary key id, because a key to a table the service does not have, or to a column that
        // is not unique, is refused.
        QTest::newRow(rule.row)
            << withKeyTable(
                   unitTable(QStringLiteral("<column name=\"owner_id\" datatype=\"integer\"/>"
                                            "<foreignKey name=\"f\" referential_integrity=\"%1\">"
                                            "<source table=\"unit\" column=\"owner_id\"/>"
                                            "<destination table=\"owner\" column=\"id\"/>"
                                            "</foreignKey>")
                                 .arg(QLatin1String(rule.attribute))),
                   QStringLiteral("owner"))
            << "createForeignKeys"
            << QStringList{
                   QStringLiteral("ALTER TABLE abc.unit ADD CONSTRAINT FK_unit_owner_id_owner_id "
                                  "FOREIGN KEY (owner_id) REFERENCES abc.owner (id)") +
                   QLatin1String(rule.clause) + QLatin1Char(';')};
    }
    // 64 characters generated: the declared name replaces it, whole.
    QTest::newRow("fk-name-too-long")
        << withKeyTable(
               unitTable(QStringLiteral(
                   "<column name=\"c\" datatype=\"integer\"/>"
                   "<foreignKey "
                   "name=\"declared_name_used_whole_even_when_it_is_longer_than_the_limi\">"
                   "<source table=\"unit\" column=\"c\"/>"
                   "<destination table=\"t23456789012345678901234567890123456789012345678901\" "
                   "column=\"id\"/></foreignKey>")),
               QStringLiteral("t23456789012345678901234567890123456789012345678901"))
        << "createForeignKeys"
        << QStringList{
               "ALTER TABLE abc.unit ADD CONSTRAINT "
               "declared_name_used_whole_even_when_it_is_longer_than_the_limi FOREIGN KEY "
               "(c) REFERENCES abc.t23456789012345678901234567890123456789012345678901 (id) "
               "ON DELETE CASCADE ON UPDATE CASCADE;"};
    // The generated name is exactly at the limit: "FK_unit_c_" has 10 characters, the table name
    // 50 and "_id" 3, together 63. It is kept, and the declared name goes unused. The row before
    // has one character more in the table name and so switches to the declared name.
    QTest::newRow("fk-name-at-limit")
        << withKeyTable(
               unitTable(QStringLiteral(
                   "<column name=\"c\" datatype=\"integer\"/>"
                   "<foreignKey name=\"declared\"><source table=\"unit\" column=\"c\"/>"
                   "<destination table=\"t2345678901234567890123456789012345678901234567890\" "
                   "column=\"id\"/></foreignKey>")),
               QStringLiteral("t2345678901234567890123456789012345678901234567890"))
        << "createForeignKeys"
        << QStringList{
               "ALTER TABLE abc.unit ADD CONSTRAINT "
               "FK_unit_c_t2345678901234567890123456789012345678901234567890_id FOREIGN KEY "
               "(c) REFERENCES abc.t2345678901234567890123456789012345678901234567890 (id) "
               "ON DELETE CASCADE ON UPDATE CASCADE;"};
    // The constraint's name is built from the table and the columns in their declared order; the
    // declared name x does not appear.
    QTest::newRow("unique-two-columns")
        << unitTable(QStringLiteral("<column name=\"a\" datatype=\"integer\"/>"
                                    "<column name=\"b\" datatype=\"integer\"/>"
                                    "<constraint name=\"x\" type=\"unique\"><column name=\"a\"/>"
                                    "<column name=\"b\"/></constraint>"))
        << "createConstraints"
        << QStringList{"ALTER TABLE abc.unit ADD CONSTRAINT UQ_unit_a_b UNIQUE (a, b);"};
    // The full name would have 68 characters; it is cut after 63, which drops "_name". The row
    // looks at the drop statement, which must carry the cut name, because that is the name the
    // constraint has in the database.
    QTest::newRow("unique-name-cut")
        << unitTable(QStringLiteral(
               "<column name=\"first_rather_long_column_name\" datatype=\"integer\"/>"
               "<column name=\"second_rather_long_column_name\" datatype=\"integer\"/>"
               "<constraint type=\"unique\"><column name=\"first_rather_long_column_name\"/>"
               "<column name=\"second_rather_long_column_name\"/></constraint>"))
        << "dropConstraints"
        << QStringList{"ALTER TABLE IF EXISTS abc.unit DROP CONSTRAINT IF EXISTS "
                       "UQ_unit_first_rather_long_column_name_second_rather_long_column CASCADE;"};
    // An index name is cut by the same rule: 70 characters become 63 and the name ends inside the
    // word "the". The column list behind it is not cut, since the column names are within the
    // limit themselves.
    QTest::newRow("index-name-cut")
        << unitTable(QStringLiteral(
               "<column name=\"sample_time\" datatype=\"bigint\"/>"
               "<column name=\"another_rather_long_column_name_to_pass_the_limit\" "
               "datatype=\"bigint\"/>"
               "<constraint type=\"index\"><column name=\"sample_time\"/>"
               "<column name=\"another_rather_long_column_name_to_pass_the_limit\"/></constraint>"))
        << "createConstraints"
        << QStringList{
               "CREATE INDEX IDX_unit_sample_time_another_rather_long_column_name_to_pass_th "
               "ON abc.unit (sample_time, another_rather_long_column_name_to_pass_the_limit);"};
    // Each enumerator becomes one insert of its value as id and its key as name. Keys lose
    // apostrophes and turn semicolons into commas as comments do, so it's;x is stored as its,x.
    // Negative values are written as they are.
    QTest::newRow("enumeration-inserts")
        << unitTable(QStringLiteral("<column name=\"id\" datatype=\"integer\"/>"
                                    "<column name=\"name\" datatype=\"text\"/>")) +
               QStringLiteral("<enumerations><enumeration name=\"Color\" table=\"unit\">"
                              "<attribute key=\"RED\" value=\"0\"/>"
                              "<attribute key=\"it's;x\" value=\"-3\"/>"
                              "</enumeration></enumerations>")
        << "enumerationValues"
        << QStringList{"INSERT INTO abc.unit (id, name) VALUES (0, 'RED');",
                       "INSERT INTO abc.unit (id, name) VALUES (-3, 'its,x');"};
    // Each notification type gives a drop and a create, so the script can be applied again. The
    // order is that of the attribute, and a type named twice gives its pair twice. The repeated
    // pair does no harm to the script, because its drop removes the trigger just created. Trigger
    // names keep their case, whereas the function is called by its quoted lower-case name.
    QTest::newRow("trigger-pairs")
        << QStringLiteral("<dbServiceStructs><serviceStruct name=\"Unit\" table=\"unit\">"
                          "<notification name=\"unitChanged\" "
                          "notificationTypes=\"AfterInsert,AfterUpdate,AfterInsert\">"
                          "<parameter pos=\"1\" name=\"id\" type=\"int\"/></notification>"
                          "</serviceStruct></dbServiceStructs>"
                          "<tables><table name=\"unit\"><column name=\"id\" datatype=\"integer\"/>"
                          "</table></tables>")
        << "dbFunctionTrigger"
        << QStringList{"DROP TRIGGER IF EXISTS trg_ai_unitChanged ON abc.unit;",
                       "CREATE TRIGGER trg_ai_unitChanged\n"
                       "AFTER INSERT ON abc.unit FOR EACH ROW EXECUTE PROCEDURE "
                       "public.\"abc.unitchanged\"();",
                       "DROP TRIGGER IF EXISTS trg_au_unitChanged ON abc.unit;",
                       "CREATE TRIGGER trg_au_unitChanged\n"
                       "AFTER UPDATE ON abc.unit FOR EACH ROW EXECUTE PROCEDURE "
                       "public.\"abc.unitchanged\"();",
                       "DROP TRIGGER IF EXISTS trg_ai_unitChanged ON abc.unit;",
                       "CREATE TRIGGER trg_ai_unitChanged\n"
                       "AFTER INSERT ON abc.unit FOR EACH ROW EXECUTE PROCEDURE "
                       "public.\"abc.unitchanged\"();"};
}

void TestSqlGenerator::singleStatements()
{
    QFETCH(QString, sections);
    QFETCH(QString, list);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    // Installed before loading, so the reasons for an invalid description can be printed. Rows are
    // expected to load, but a mistake in a row's XML would otherwise show only as a failed
    // isValid().
    Wex::LogCapture capture(Wex::Warning);
    const auto generator =
        generatorFor(dir, serviceXml(sections, QStringLiteral("exerciseDependency=\"global\"")));
    QVERIFY(generator);
    QVERIFY2(generator->isValid(), qPrintable(capture.texts(QString()).join(QLatin1Char('\n'))));
    QVERIFY(generator->generateData(0));
    // Turns the row's list name into a member pointer, which the comparison below applies to the
    // returned statements. It is checked first, because applying a null member pointer has no
    // defined result.
    const auto member = listByName(list);
    QVERIFY(member);
    QCOMPARE(generator->getStatements(CodeGen::Global).*member, expected);
}

void TestSqlGenerator::notificationFunction()
{
    QTemporaryDir dir;
    const auto generator = generatorFor(
        dir, serviceXml(QStringLiteral(
                 "<dbServiceStructs><serviceStruct name=\"Unit\" table=\"unit\">"
                 "<notification name=\"unitChanged\" notificationTypes=\"AfterInsert\">"
                 "<parameter pos=\"1\" name=\"id\" type=\"int\"/></notification>"
                 "</serviceStruct></dbServiceStructs>"
                 "<tables><table name=\"unit\" exerciseDependency=\"global,exercise\">"
                 "<column name=\"id\" datatype=\"integer\"/></table></tables>")));
    // The table names both dependencies while the service names none, so the function is expected
    // once in each set.
    QVERIFY(generator && generator->isValid());
    QVERIFY(generator->generateData(0));
    const QString function = QString::fromLatin1(notifyFunctionUnitChanged);
    // The template is 435 characters with its three two-character placeholders; the channel's
    // literal brings its quotes.
    QCOMPARE(function.size() - QStringLiteral("\"abc.unitchanged\"").size() -
                 QStringLiteral("'unitChanged'").size() - QStringLiteral("id").size() + 3 * 2,
             435);
    // In both schemas' scripts: the function lives in public.
    QCOMPARE(generator->getStatements(CodeGen::Global).dbFunctions, QStringList{function});
    // The text is the same in both sets because it names neither schema: the function stands in
    // public and carries the service's abbreviation in its name. CREATE OR REPLACE lets the two
    // scripts be applied one after the other.
    QCOMPARE(generator->getStatements(CodeGen::Exercise).dbFunctions, QStringList{function});
}

// Where a table's statements go, by the table's and the service's dependency.
void TestSqlGenerator::routing_data()
{
    // An empty string stands for an absent attribute, not for an attribute with an empty value;
    // routing() builds the XML accordingly.
    QTest::addColumn<QString>("serviceDependency");
    QTest::addColumn<QString>("tableDependency");
    QTest::addColumn<bool>("inGlobal");
    QTest::addColumn<bool>("inExercise");

    QTest::newRow("global") << ""
                            << "global" << true << false;
    QTest::newRow("exercise") << ""
                              << "exercise" << false << true;
    // The value is a list of words read without regard to case. "exercise,GLOBAL" and the single
    // word in the next row lead to the same result, the table in both sets.
    QTest::newRow("both-words") << ""
                                << "exercise,GLOBAL" << true << true;
    QTest::newRow("globalandexercise") << ""
                                       << "GlobalAndExercise" << true << true;
    // The service's value is used when the table has none; in the next row the table's own value
    // replaces it and is not added to it, so the table leaves the exercise set.
    QTest::newRow("service-default") << "exercise"
                                     << "" << false << true;
    QTest::newRow("table-over-service") << "exercise"
                                        << "global" << true << false;
    // With no value at either place the table lands in neither set, and generation still succeeds.
    QTest::newRow("undefined-everywhere") << ""
                                          << "" << false << false;
}

void TestSqlGenerator::routing()
{
    QFETCH(QString, serviceDependency);
    QFETCH(QString, tableDependency);
    QFETCH(bool, inGlobal);
    QFETCH(bool, inExercise);

    // Leaves the attribute out altogether when the row has no value, so the default is tested and
    // not an empty word.
    const QString root = serviceDependency.isEmpty()
                             ? QString()
                             : QStringLiteral("exerciseDependency=\"%1\"").arg(serviceDependency);
    const QString table = tableDependency.isEmpty()
                              ? QString()
                              : QStringLiteral("exerciseDependency=\"%1\"").arg(tableDependency);
    QTemporaryDir dir;
    const auto generator = generatorFor(
        dir, serviceXml(unitTable(QStringLiteral("<column name=\"id\" datatype=\"integer\" "
                                                 "isPrimaryKey=\"1\"/>"),
                                  table),
                        root));
    QVERIFY(generator && generator->isValid());
    // Exercise 2 shows up in the schema name ex_2, which tells the two drop statements below
    // apart.
    QVERIFY(generator->generateData(2));

    // Each set's drop names its own schema.
    const QStringList dropGlobal{QStringLiteral("DROP TABLE IF EXISTS abc.unit CASCADE;")};
    const QStringList dropExercise{QStringLiteral("DROP TABLE IF EXISTS ex_2.unit CASCADE;")};
    const QStringList pk{QStringLiteral("PK_unit_id")};
    const Statements global = generator->getStatements(CodeGen::Global);
    const Statements exercise = generator->getStatements(CodeGen::Exercise);
    QCOMPARE(global.dropTables, inGlobal ? dropGlobal : QStringList());
    QCOMPARE(exercise.dropTables, inExercise ? dropExercise : QStringList());
    // The whole set must be empty, not just the list of drops, so no key, sequence or comment of
    // the table may slip into the set it does not belong to.
    QCOMPARE(global.isEmpty(), !inGlobal);
    QCOMPARE(exercise.isEmpty(), !inExercise);
    // The list of items is filled by the same decision as the statements, so a constraint name
    // appears exactly where its statement does.
    QCOMPARE(generator->getSqlItems(CodeGen::Global).primaryKeys, inGlobal ? pk : QStringList());
    QCOMPARE(generator->getSqlItems(CodeGen::Exercise).primaryKeys,
             inExercise ? pk : QStringList());
}

void TestSqlGenerator::statementSetSelection()
{
    QTemporaryDir dir;
    const auto generator = generatorFor(
        dir, serviceXml(unitTable(QStringLiteral("<column name=\"id\" datatype=\"integer\"/>"),
                                  QStringLiteral("exerciseDependency=\"global\""))));
    QVERIFY(generator && generator->isValid());
    QVERIFY(generator->generateData(0));
    const QStringList drop{QStringLiteral("DROP TABLE IF EXISTS abc.unit CASCADE;")};
    // A caller may pass a combined or undefined value. Both answer with the global drop here,
    // while Exercise gives the exercise set, which is empty because the table is global.
    QCOMPARE(generator->getStatements(CodeGen::GlobalAndExercise).dropTables, drop);
    QCOMPARE(generator->getStatements(CodeGen::Undefined).dropTables, drop);
    QCOMPARE(generator->getStatements(CodeGen::Exercise).dropTables, QStringList());
}

void TestSqlGenerator::tableWithoutStructure()
{
    QTemporaryDir dir;
    const auto generator = generatorFor(
        dir, serviceXml(QStringLiteral("<tables><table name=\"lonely\" "
                                       "exerciseDependency=\"global\"><column name=\"id\" "
                                       "datatype=\"integer\"/></table></tables>")));
    QVERIFY(generator && generator->isValid());
    // Created after loading, so the two warnings counted below come from generateData.
    Wex::LogCapture capture(Wex::Warning);
    QVERIFY(generator->generateData(0));
    QVERIFY(generator->getStatements(CodeGen::Global).isEmpty());
    const QStringList warnings = capture.texts(sqlCategory, Wex::Warning);
    // One warning is for the table that is left out and one for the scripts that create no table
    // at all. Neither makes generateData fail, so a caller who wants to know has to read the
    // diagnostics.
    QCOMPARE(warnings.size(), 2);
    QVERIFY2(warnings.constFirst().startsWith(
                 QStringLiteral("Table  lonely  has no DatabaseServiceStruct - not generating "
                                "anything for this!")),
             qPrintable(warnings.constFirst()));
    // Scripts without a single table pass for a good run only with a word.
    QVERIFY2(warnings.constLast().startsWith(
                 QStringLiteral("The scripts of service 'abc' create no table: expected")),
             qPrintable(warnings.constLast()));
    // Also the warning about the service as a whole carries a line, so a tool can lead the author
    // to an element of the description.
    QVERIFY(generator->diagnostics().constLast().location.line > 0);
}

// An index over a column the table lacks would make PostgreSQL reject the whole script.
void TestSqlGenerator::recordingTableWithoutSampleTime()
{
    QTemporaryDir dir;
    const auto generator = generatorFor(
        dir,
        serviceXml(QStringLiteral("<topicTypes><topicType name=\"Alarm\" isDataObject=\"1\" "
                                  "recordTopic=\"1\"><column name=\"text\" idlType=\"string\"/>"
                                  "</topicType></topicTypes>")));
    // A recorded topic needs no table or structure in the description: its table is derived from
    // the topic type, named rec_ and the lower-case topic name, and put into the exercise schema.
    QVERIFY(generator && generator->isValid());
    Wex::LogCapture capture(Wex::Warning);
    QVERIFY(generator->generateData(1));
    const Statements exercise = generator->getStatements(CodeGen::Exercise);
    QCOMPARE(exercise.dropTables, QStringList{"DROP TABLE IF EXISTS ex_1.rec_alarm CASCADE;"});
    QCOMPARE(exercise.createConstraints, QStringList());
    // The table itself is still created; only its index is left out. The doubled blanks come from
    // the log stream, which adds one blank after each piece, next to those the message text holds.
    QCOMPARE(capture.texts(sqlCategory, Wex::Warning),
             QStringList{"Recorded topic  Alarm  has no column sample_time - no index on it in "
                         "table  rec_alarm "});
}

// Each recording table is derived within its own bound, and every generateData writes the
// same tables: the fifth run over 100 topics of 1,500 members gives the tables of the first.
void TestSqlGenerator::regenerationDerivesEqualTables()
{
    // Each topic has sampleTime and the members m0 to m1498, together 1,500. With the columns the
    // generator adds, a table still stays within the 1,600 columns PostgreSQL allows, so nothing
    // may be cut.
    QByteArray topics;
    for (int t = 0; t < 100; ++t) {
        topics += "<topicType name=\"T" + QByteArray::number(t) +
                  "\" isDataObject=\"1\" recordTopic=\"1\"><column name=\"sampleTime\" "
                  "idlType=\"long long\"/>";
        for (int i = 0; i < 1499; ++i)
            topics += "<column name=\"m" + QByteArray::number(i) + "\" idlType=\"long\"/>";
        topics += "</topicType>";
    }
    QTemporaryDir dir;
    const auto generator =
        generatorFor(dir, "<service namespace=\"Wide\" abbreviation=\"wd\" procNames=\"p\" "
                          "exerciseDependency=\"exercise\"><topicTypes>" +
                              topics + "</topicTypes></service>");
    QVERIFY(generator && generator->isValid());
    Wex::LogCapture capture(Wex::Error);
    QStringList first;
    for (int exercise = 1; exercise <= 5; ++exercise) {
        QVERIFY2(generator->generateData(exercise), qPrintable(QString::number(exercise)));
        // The filter leaves out any statement of the list that does not create a table, so the
        // count is one per topic.
        QStringList tables = generator->getStatements(CodeGen::Exercise)
                                 .createTables.filter(QStringLiteral("CREATE TABLE"));
        QCOMPARE(tables.size(), 100);
        // The schema name changes with the exercise number, ex_1 to ex_5. It is replaced by one
        // fixed word, so that the remaining text can be compared with the first run letter for
        // letter.
        tables.replaceInStrings(QStringLiteral("ex_%1.").arg(exercise), QStringLiteral("ex_N."));
        if (exercise == 1)
            first = tables;
        else
            QCOMPARE(tables, first);
    }
    // The last member stands in the first table as well, so equal results do not come from tables
    // that were all cut alike. The line break and the blanks in front make sure the name is
    // matched at the beginning of a column line.
    QVERIFY(first.constFirst().contains(QStringLiteral("\n  m1498 ")));
    QVERIFY(capture.records().isEmpty());
}

// A recording table cut at the columns of a PostgreSQL table is no complete script.
void TestSqlGenerator::recordingTableCutShortFailsGeneration()
{
    // Each type holds two members of the type before it, so the columns double from step to step:
    // L0 has 2, L1 has 4 and L10 has 2 to the power of 11, which is 2048. Only L10 is recorded, so
    // a short description gives more columns than the limit of 1600.
    QByteArray topics;
    for (int i = 0; i < 11; ++i) {
        const QByteArray inner = i == 0 ? QByteArray("long") : "L" + QByteArray::number(i - 1);
        topics += "<topicType name=\"L" + QByteArray::number(i) + "\"" +
                  (i == 10 ? " isDataObject=\"1\" recordTopic=\"1\"" : "") +
                  "><column name=\"a\" idlType=\"" + inner + "\"/><column name=\"b\" idlType=\"" +
                  inner + "\"/></topicType>";
    }
    QTemporaryDir dir;
    // Must exist before the generator is made, because the error is logged while the model is
    // built and not during generation.
    Wex::LogCapture capture(Wex::Error);
    const auto generator =
        generatorFor(dir, "<service namespace=\"Cut\" abbreviation=\"ct\" procNames=\"p\" "
                          "exerciseDependency=\"exercise\"><topicTypes>" +
                              topics + "</topicTypes></service>");
    QVERIFY(generator && generator->isValid());
    // The model was cut when it was built, which the log tells once; every generation refuses
    // it and tells it again in its diagnostics.
    const QString cut = QStringLiteral("Topic type 'L10' gives more than 1600 table columns; the "
                                       "rest are left out");
    // The log text ends in the blank the stream adds after each piece; the diagnostics compared
    // below hold the bare message.
    QCOMPARE(capture.texts(QString(), Wex::Error), QStringList(cut + QLatin1Char(' ')));
    for (int exercise = 1; exercise <= 2; ++exercise) {
        // Run twice to show that the refusal lasts: a second call must neither forget the cut
        // model nor report it twice in its diagnostics.
        QVERIFY(!generator->generateData(exercise));
        QStringList errors;
        for (const CodeGen::Diagnostic &d : generator->diagnostics()) {
            if (!d.isError())
                continue;
            errors << d.text;
            // Told at the topic type, as every refusal is told at its element.
            QVERIFY2(d.location.line > 0, qPrintable(d.toString()));
        }
        QCOMPARE(errors, QStringList(cut));
    }
    // Still the one record from building. The two failed generations speak through diagnostics()
    // and add nothing to the log.
    QCOMPARE(capture.texts(QString(), Wex::Error).size(), 1);
}

void TestSqlGenerator::regenerationStartsFromScratch()
{
    QTemporaryDir dir;
    const auto generator = generatorFor(
        dir, serviceXml(unitTable(
                 QStringLiteral("<column name=\"id\" datatype=\"integer\">"
                                "<sequence start=\"1\" increment=\"1\"/></column>"
                                "<column name=\"o\" datatype=\"integer\"/>"
                                "<foreignKey name=\"f\"><source table=\"unit\" column=\"o\"/>"
                                "<destination serviceAbbr=\"xyz\" schema=\"xyz\" "
                                "table=\"owner\" column=\"id\"/></foreignKey>"),
                 QStringLiteral("exerciseDependency=\"exercise\""))));
    QVERIFY(generator && generator->isValid());
    // Two runs with different exercise numbers on one object. If the second run added to the
    // first, each list below would hold two entries and the scripts would mix the schemas ex_3 and
    // ex_4.
    QVERIFY(generator->generateData(3));
    QVERIFY(generator->generateData(4));
    const Statements exercise = generator->getStatements(CodeGen::Exercise);
    QCOMPARE(exercise.dropTables.size(), 1);
    QCOMPARE(exercise.createSequences.size(), 1);
    // The default's sequence name carries the schema too, so it must follow the number of the last
    // run.
    QVERIFY(exercise.createTables.constFirst().contains(QStringLiteral("'ex_4.unit_id_seq'")));
    // The service a foreign key leads to is collected during generation and must also start anew,
    // so it is named once after two runs.
    QCOMPARE(generator->getReferencedServices(), QStringList{QStringLiteral("xyz")});
    QCOMPARE(generator->getSqlItems(CodeGen::Exercise).tables, QStringList{QStringLiteral("unit")});
}

void TestSqlGenerator::createStatementsForTable()
{
    QTemporaryDir dir;
    const auto generator = generatorFor(
        dir, serviceXml(unitTable(
                 QStringLiteral("<column name=\"id\" datatype=\"integer\" isPrimaryKey=\"1\">"
                                "<sequence start=\"1\" increment=\"1\"/></column>"
                                "<column name=\"c\" datatype=\"integer\" comment=\"note\"/>"
                                "<foreignKey name=\"f\"><source table=\"unit\" column=\"c\"/>"
                                "<destination table=\"owner\" column=\"id\"/></foreignKey>"
                                "<constraint type=\"index\"><column name=\"c\"/></constraint>"),
                 QStringLiteral("exerciseDependency=\"global\" comment=\"units\""))));
    QVERIFY(generator && generator->isValid());

    // The table name is compared with its letter case, so "Unit", the name of the structure, is
    // not found. The call then returns false and leaves the statements empty.
    QVERIFY(!generator->createStatementsForTable(QStringLiteral("Unit"), QStringLiteral("copy")));
    QVERIFY(generator->getStatements(CodeGen::Global).isEmpty());

    // A fresh object generates for exercise 0; only the table record is renamed.
    QVERIFY(
        generator->createStatementsForTable(QStringLiteral("unit"), QStringLiteral("unit_copy")));
    // The new name goes into the table, its sequence, the primary key, the index and the comments.
    // The foreign key still names table unit, because its source is written in the key element
    // itself, and owner stands without a schema since the service has no such table. Anyone who
    // applies these statements for a copy has to mind that key.
    const Statements global = generator->getStatements(CodeGen::Global);
    QCOMPARE(global.dropTables, QStringList{"DROP TABLE IF EXISTS abc.unit_copy CASCADE;"});
    QCOMPARE(
        global.createTables,
        (QStringList{"CREATE TABLE IF NOT EXISTS abc.unit_copy (\n"
                     "  id integer DEFAULT nextval(( 'abc.unit_copy_id_seq'::text)::regclass),\n"
                     "  c  integer  -- note\n);",
                     "COMMENT ON TABLE abc.unit_copy IS 'units';",
                     "COMMENT ON COLUMN abc.unit_copy.c IS 'note';"}));
    QCOMPARE(global.createPrimaryKeys, QStringList{"ALTER TABLE IF EXISTS abc.unit_copy ADD "
                                                   "CONSTRAINT PK_unit_copy_id PRIMARY KEY (id);"});
    QCOMPARE(global.createForeignKeys,
             QStringList{"ALTER TABLE abc.unit ADD CONSTRAINT FK_unit_c_owner_id FOREIGN KEY (c) "
                         "REFERENCES owner (id) ON DELETE CASCADE ON UPDATE CASCADE;"});
    QCOMPARE(global.createConstraints,
             QStringList{"CREATE INDEX IDX_unit_copy_c ON abc.unit_copy (c);"});
    QCOMPARE(generator->getSqlItems(CodeGen::Global).sequences, QStringList{"unit_copy_id_seq"});
}

void TestSqlGenerator::enumerationInsertValues()
{
    QTemporaryDir dir;
    const auto generator = generatorFor(
        dir, serviceXml(QStringLiteral(
                 "<enumerations>"
                 "<enumeration name=\"Color\" table=\"color\"><attribute key=\"RED\" value=\"0\"/>"
                 "<attribute key=\"GREEN\" value=\"1\"/></enumeration>"
                 "<enumeration name=\"Shade\" table=\"color\"><attribute key=\"DARK\" value=\"9\"/>"
                 "</enumeration>"
                 "</enumerations>"
                 "<tables><table name=\"color\"><column name=\"id\" datatype=\"integer\"/>"
                 "<column name=\"name\" datatype=\"text\"/></table></tables>")));
    // Two enumerations are stored in table color. The expected answer holds the enumerators of
    // Color, the one declared first, and not DARK of Shade.
    QVERIFY(generator && generator->isValid());
    // Needs no generateData: built from the description alone.
    QCOMPARE(generator->getEnumerationInsertValues(QStringLiteral("color"), QStringLiteral("abc")),
             (QStringList{"INSERT INTO abc.color (id, name) VALUES (0, 'RED');",
                          "INSERT INTO abc.color (id, name) VALUES (1, 'GREEN');"}));
    // An empty schema leaves the table name unqualified, without a dot in front of it.
    QCOMPARE(generator->getEnumerationInsertValues(QStringLiteral("color"), QString()).constFirst(),
             QStringLiteral("INSERT INTO color (id, name) VALUES (0, 'RED');"));
    // The argument is the table's name and its letter case counts: Color is the enumeration, not
    // the table, and gives an empty list.
    QCOMPARE(generator->getEnumerationInsertValues(QStringLiteral("Color"), QString()),
             QStringList());
}

void TestSqlGenerator::scriptWithoutHeader()
{
    QTemporaryDir dir;
    const auto generator = generatorFor(
        dir, serviceXml(unitTable(QStringLiteral("<column name=\"id\" datatype=\"integer\"/>"),
                                  QStringLiteral("exerciseDependency=\"exercise\""))));
    QVERIFY(generator && generator->isValid());
    QVERIFY(generator->generateData(5));
    // An empty schema argument asks for the script without its header. The check of the schema is
    // part of the body and takes its name from the exercise generated last, so it names ex_5
    // although the argument is empty.
    const QStringList script = generator->getAllSqlStmts(QString(), CodeGen::Exercise);
    // Without the header the body still starts by checking the schema its statements name.
    QVERIFY(script.size() > 1);
    QCOMPARE(script.constFirst(),
             QStringLiteral("DO $$BEGIN IF to_regnamespace('ex_5') IS NULL THEN RAISE EXCEPTION "
                            "'schema \"%\" does not exist', 'ex_5'; END IF; END$$;"));
    QCOMPARE(script.at(1), QStringLiteral("\n-- Drop tables/views/sequences/constraints"));
    // A set without statements gives no lines at all, even when a header schema is passed. This is
    // what makes writeSql write an empty file for it.
    QCOMPARE(generator->getAllSqlStmts(QStringLiteral("abc"), CodeGen::Global), QStringList());
    // These settings depend on the schema argument alone; the name passed here reaches the
    // statement as it is.
    QCOMPARE(
        generator->getDbSettings(QStringLiteral("ex_5")).constFirst(),
        QStringLiteral("ALTER DEFAULT PRIVILEGES IN SCHEMA ex_5\n"
                       "  GRANT SELECT,INSERT,UPDATE,DELETE,TRUNCATE ON TABLES TO kor_ex_00;"));
}

// The records of a whole run, in order; each piece is followed by one blank.
void TestSqlGenerator::logRecords()
{
    QTemporaryDir dir;
    const auto generator = generatorFor(
        dir, serviceXml(unitTable(QStringLiteral("<column name=\"id\" datatype=\"integer\" "
                                                 "isPrimaryKey=\"1\"/>"
                                                 "<column name=\"name\" datatype=\"text\"/>"
                                                 "<column name=\"exercise_id\" "
                                                 "datatype=\"integer\"/>"),
                                  QStringLiteral("exerciseDependency=\"global\"")) +
                        QStringLiteral("<views><view name=\"v\" base=\"unit\" "
                                       "filter=\"true\" exerciseDependency=\"global\"/>"
                                       "</views><enumerations><enumeration name=\"Free\">"
                                       "<attribute key=\"A\" value=\"1\"/></enumeration>"
                                       "</enumerations>")));
    QVERIFY(generator && generator->isValid());

    // The level Debug is needed, since most of the expected records are below the default
    // threshold. It is installed after loading, so the list begins with generateData.
    Wex::LogCapture capture(Wex::Debug);
    QVERIFY(generator->generateData(3));
    const QString prefix = dir.path() + QLatin1Char('/');
    QVERIFY(generator->writeSql(prefix, CodeGen::Global));
    QVERIFY(generator->writeSql(prefix, CodeGen::Exercise));

    // The object's address as the stream helper writes it.
    const QString address = QStringLiteral("0x") + QString::number(quintptr(generator.get()), 16);
    QStringList records;
    for (const Wex::LogRecord &record : capture.records()) {
        // Each record is kept as its level number and text, so a record that moves to another
        // level is noticed as well.
        if (record.category == sqlCategory)
            records << QStringLiteral("%1 %2").arg(QString::number(int(record.level)), record.text);
    }
    const QString debug = QString::number(int(Wex::Debug)) + QLatin1Char(' ');
    const QString info = QString::number(int(Wex::Info)) + QLatin1Char(' ');
    // The list is compared as a whole: a new log call, a changed order or another wording in the
    // generator has to be repeated here. The global script gives the Info record with its schema.
    // For the exercise script, which is empty, two Debug records are expected, the second with the
    // path of the empty file.
    QCOMPARE(
        records,
        (QStringList{
            debug + "Generating SQL data for service  abc  in exercise  3 , this:  " + address +
                ' ',
            debug + "Handle table  unit ",
            debug + "Handle view  v ",
            debug + "Parent =  unit ",
            debug + "csi.primaryTable =  unit ",
            debug + "fqColumnNames =  unit.id AS id, unit.name AS name, "
                    "unit.exercise_id AS exercise_id ",
            debug + "Handle enumeration  Free ",
            info + "No table for enumeration  Free  - not creating inserts for this enum ",
            info + "Creating sql-stmt for schema ( abc ) ",
            debug + "Creating statements for service  abc  in exercise  3 , this:  " + address +
                ' ',
            debug + "Sql file is emtpy:  " + prefix + "abc_ex_3.sql ",
        }));
}

// The names a caller shows for the scripts are the ones writeSql writes and the scripts use.
void TestSqlGenerator::scriptNames()
{
    QTemporaryDir dir;
    const auto generator = generatorFor(
        dir, serviceXml(unitTable(QStringLiteral("<column name=\"id\" datatype=\"integer\"/>"),
                                  QStringLiteral("exerciseDependency=\"globalandexercise\""))));
    QVERIFY(generator && generator->isValid());
    // Before the first generateData the exercise number is 0, so the schema is already answered,
    // as ex_0. A caller who shows names to the user has to ask after generating to get the final
    // one.
    QCOMPARE(generator->scriptSchema(CodeGen::Exercise), QStringLiteral("ex_0"));
    QVERIFY(generator->generateData(12));
    QVERIFY(generator->canNameScriptFiles());
    QCOMPARE(generator->scriptSchema(CodeGen::Global), QStringLiteral("abc"));
    QCOMPARE(generator->scriptSchema(CodeGen::Exercise), QStringLiteral("ex_12"));
    QCOMPARE(generator->scriptFileName(CodeGen::Global), QStringLiteral("abc.sql"));
    QCOMPARE(generator->scriptFileName(CodeGen::Exercise), QStringLiteral("abc_ex_12.sql"));

    const QString prefix = dir.path() + QLatin1Char('/');
    // Both files are written and read back through the names the generator gives, so a difference
    // between the shown name and the written one fails here.
    for (const CodeGen::ExerciseDependency ed : {CodeGen::Global, CodeGen::Exercise}) {
        QVERIFY(generator->writeSql(prefix, ed));
        const QByteArray script = readAll(prefix + generator->scriptFileName(ed));
        // The schema from scriptSchema() must be the one the script sets as its search path.
        // PUBLIC follows it, so names without a schema are looked up in the service's schema
        // first.
        const QByteArray searchPath =
            "SET SEARCH_PATH TO " + generator->scriptSchema(ed).toUtf8() + ", PUBLIC;";
        QVERIFY2(script.contains(searchPath), script.constData());
    }
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.sql")}, QDir::Files),
             (QStringList{QStringLiteral("abc.sql"), QStringLiteral("abc_ex_12.sql")}));
}

void TestSqlGenerator::fileConstructor()
{
    QTemporaryDir dir;
    Wex::LogCapture capture(Wex::Error);

    // The reader's exception for a root without abbreviation leaves the constructor.
    const QString path = dir.filePath(QStringLiteral("noabbr.xml"));
    QVERIFY(writeAll(path, "<service namespace=\"Abc\" procNames=\"p\"/>"));
    // The catch block alone would let the test pass if nothing were thrown, so the flag records
    // that the exception really came. The three failures differ: a root without abbreviation
    // throws, whereas a missing file and a model that cannot be built leave an object whose
    // isValid() is false.
    bool thrown = false;
    try {
        SqlGenerator generator(path);
    } catch (const std::exception &e) {
        thrown = true;
        QCOMPARE(QString::fromUtf8(e.what()),
                 QStringLiteral("Element service has no attribute abbreviation"));
    }
    QVERIFY(thrown);

    SqlGenerator missing(dir.filePath(QStringLiteral("missing.xml")));
    QVERIFY(!missing.isValid());

    // A model that cannot be built: the enumeration's table is unknown.
    const auto unbuildable = generatorFor(
        dir, serviceXml(QStringLiteral("<enumerations><enumeration name=\"E\" table=\"nowhere\"/>"
                                       "</enumerations>")));
    QVERIFY(unbuildable);
    QVERIFY(!unbuildable->isValid());
}

void TestSqlGenerator::readerAndBuilderConstructor()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("service.xml"));
    QVERIFY(writeAll(
        path, serviceXml(unitTable(QStringLiteral("<column name=\"id\" datatype=\"integer\"/>"),
                                   QStringLiteral("exerciseDependency=\"global\"")),
                         QStringLiteral("groups=\"Core\" exerciseDependency=\"global\""))));
    CodeGen::XmlReader reader;
    QVERIFY(reader.readServiceFile(path, QString(), nullptr));
    // The builder keeps working on the reader it is given, and the generator takes both. The order
    // is therefore reading, building, generating, and both objects must live as long as the
    // generator uses them.
    CodeGen::StructBuilder builder(&reader);
    QVERIFY(builder.buildStructures());
    {
        // The inner block ends the generator's life before the reader and the builder are asked
        // again below. Had it deleted them, those calls would work on destroyed objects.
        SqlGenerator generator(&reader, &builder);
        QVERIFY(generator.isValid());
        QVERIFY(generator.generateData(0));
        QCOMPARE(generator.getServiceAbbr(), QStringLiteral("abc"));
        QCOMPARE(generator.getGroupNames(), QStringList{QStringLiteral("Core")});
        // The service is global and not tied to an exercise, which gives true for both questions,
        // and the dependency itself is returned as Global.
        QVERIFY(generator.isServiceGlobal());
        QVERIFY(generator.isServiceExerciseIndependent());
        QCOMPARE(generator.getExerciseDependency(), CodeGen::Global);
    }
    // The generator owned neither: both still answer.
    QCOMPARE(reader.getServiceAbbr(), QStringLiteral("abc"));
    QCOMPARE(builder.getDbTables().size(), 1);
}

// Two enumerations in the struct's table hand the table's columns over three times; PostgreSQL
// takes each column and primary key once only.
void TestSqlGenerator::repeatedColumns()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("service.xml"));
    QVERIFY(writeAll(
        path,
        serviceXml(
            unitTable(QStringLiteral("<column name=\"id\" datatype=\"integer\" isPrimaryKey=\"1\">"
                                     "<sequence start=\"1\" increment=\"1\"/></column>"
                                     "<column name=\"name\" datatype=\"text\" comment=\"n\"/>"),
                      QStringLiteral("exerciseDependency=\"global\"")) +
            QStringLiteral("<enumerations>"
                           "<enumeration name=\"A\" table=\"unit\"/>"
                           "<enumeration name=\"B\" table=\"unit\"/>"
                           "</enumerations>"))));
    // Reader and builder are made by hand because the test has to look into the builder's model at
    // the end, which the constructor from a file does not offer here.
    CodeGen::XmlReader reader;
    QVERIFY(reader.readServiceFile(path, QString(), nullptr));
    CodeGen::StructBuilder builder(&reader);
    QVERIFY(builder.buildStructures());
    SqlGenerator generator(&reader, &builder);
    QVERIFY(generator.generateData(0));

    const Statements global = generator.getStatements(CodeGen::Global);
    // The columns come three times, once for the structure and once for each enumeration, and each
    // is written only once. The single sequence and primary key below follow from the same rule.
    // The model itself holds 2 columns times 3, the 6 checked last, so the repetition is removed
    // while generating and not while building.
    QCOMPARE(global.createTables,
             (QStringList{"CREATE TABLE IF NOT EXISTS abc.unit (\n"
                          "  id   integer DEFAULT nextval(( 'abc.unit_id_seq'::text)::regclass),\n"
                          "  name text  -- n\n);",
                          "COMMENT ON COLUMN abc.unit.name IS 'n';"}));
    QCOMPARE(global.createSequences.size(), 1);
    QCOMPARE(global.createPrimaryKeys.size(), 1);
    // The model keeps every member handed over.
    QCOMPARE(builder.getDbTables().value(QStringLiteral("unit")).columns.size(), 6);
}

void TestSqlGenerator::writeSqlFailures_data()
{
    // The setup column is a keyword that writeSqlFailures() turns into a situation in the
    // temporary directory. The second column is part of the system's reason for the failure.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("reasonPart");

    QTest::newRow("missing-directory") << "missing"
                                       << "No such file or directory";
    // The empty text is contained in any message, so this row checks that the error names the file
    // but does not fix the wording of the reason.
    QTest::newRow("target-is-directory") << "directory"
                                         << "";
    // The file can be opened and fails only when data is written, so this row covers a failure
    // that a check after opening would miss.
    QTest::newRow("full-disk") << "full"
                               << "No space left on device";
    // Refused already by generateData (no plain name); writeSql still guards the path.
    QTest::newRow("abbreviation-leaves-directory") << "abbreviation"
                                                   << "can not name a script file";
    // Would be the hidden file ".sql" of no service.
    QTest::newRow("abbreviation-empty") << "empty-abbreviation"
                                        << "can not name a script file";
    // Root writes whatever the permissions say: codegen.permissions.sqlgenerator runs this case
    // as an unprivileged user.
    if (::geteuid() != 0) {
        QTest::newRow("unwritable-directory") << "readonly"
                                              << "Permission denied";
    }
}

void TestSqlGenerator::writeSqlFailures()
{
    QFETCH(QString, setup);
    QFETCH(QString, reasonPart);

    QTemporaryDir dir;
    // Matches both keywords that end in this word. Those two rows expect generateData to refuse
    // the service already, the others expect it to succeed and only writeSql to fail.
    const bool badAbbreviation = setup.endsWith(QLatin1String("abbreviation"));
    const QString abbreviation = setup == QLatin1String("abbreviation") ? QStringLiteral("../abc")
                                 : badAbbreviation                      ? QString()
                                                                        : QStringLiteral("abc");
    QByteArray xml =
        serviceXml(unitTable(QStringLiteral("<column name=\"id\" datatype=\"integer\"/>"),
                             QStringLiteral("exerciseDependency=\"global\"")));
    // serviceXml always writes the abbreviation abc, so the attribute is exchanged in the finished
    // text. The pattern includes the attribute's name, so the other attributes of the root are
    // left alone.
    xml.replace("abbreviation=\"abc\"", "abbreviation=\"" + abbreviation.toUtf8() + '"');
    const auto generator = generatorFor(dir, xml);
    QVERIFY(generator && generator->isValid());
    {
        // Keeps the refusal by generateData out of the capture made further down, where exactly
        // one error is expected, the one from writeSql. The block ends this capture before the
        // second one begins.
        Wex::LogCapture refusal(Wex::Error);
        QCOMPARE(generator->generateData(0), !badAbbreviation);
    }
    // A caller can ask beforehand whether the abbreviation can name a file; the answer must agree
    // with what writeSql does below.
    QCOMPARE(generator->canNameScriptFiles(), !badAbbreviation);

    QString prefix = dir.path() + QLatin1Char('/');
    if (setup == QLatin1String("missing")) {
        prefix += QStringLiteral("no/such/dir/");
    } else if (setup == QLatin1String("directory")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("abc.sql")));
    } else if (setup == QLatin1String("full")) {
        if (!QFileInfo::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full on this system");
        // The script's own name becomes a link to the device that reports a full disk on each
        // write. writeSql follows the link and meets the failure with its normal path.
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), dir.filePath(QStringLiteral("abc.sql"))));
    } else if (setup == QLatin1String("readonly")) {
        prefix += QStringLiteral("readonly/");
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("readonly")));
        // The directory can be read and entered but not written, so creating abc.sql in it is
        // denied by the system.
        QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("readonly")),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    // What the Error record must name: the file, or the abbreviation that can not make one.
    // The stream of the log record sets each value off by blanks.
    const QString named = badAbbreviation ? QStringLiteral("abbreviation ' %1 '").arg(abbreviation)
                                          : prefix + QStringLiteral("abc.sql");

    Wex::LogCapture capture(Wex::Error);
    QVERIFY(!generator->writeSql(prefix, CodeGen::Global));
    const QStringList errors = capture.texts(sqlCategory, Wex::Error);
    // One failure gives one record. Two would mean that the failure is reported at several places
    // on its way out.
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.constFirst().contains(named), qPrintable(errors.constFirst()));
    QVERIFY2(errors.constFirst().contains(reasonPart), qPrintable(errors.constFirst()));
    // Neither a file one level above the directory, where ../abc would lead, nor a file named only
    // by its ending, as an empty abbreviation would give, may exist afterwards.
    QVERIFY(!QFileInfo::exists(dir.path() + QStringLiteral("/../abc.sql")));
    QVERIFY(!QFileInfo::exists(prefix + QStringLiteral(".sql")));
}

void TestSqlGenerator::emptySetTruncatesFile()
{
    QTemporaryDir dir;
    const auto generator = generatorFor(
        dir, serviceXml(unitTable(QStringLiteral("<column name=\"id\" datatype=\"integer\"/>"),
                                  QStringLiteral("exerciseDependency=\"global\""))));
    QVERIFY(generator && generator->isValid());
    QVERIFY(generator->generateData(7));
    const QString stale = dir.filePath(QStringLiteral("abc_ex_7.sql"));
    // An older script lies where the empty exercise script will be written. It has to be emptied,
    // since a file left as it was would look like the result of this run.
    QVERIFY(writeAll(stale, "old script\n"));
    QVERIFY(generator->writeSql(dir.path() + QLatin1Char('/'), CodeGen::Exercise));
    QCOMPARE(readAll(stale), QByteArray());
}

// Sections far longer than a few kilobytes, held in several chunks and written in several views,
// of statements holding line breaks of their own: each statement comes back whole and in order,
// and the file holds the same text.
void TestSqlGenerator::largeSections()
{
    QString structs;
    QString tables;
    QStringList drops;
    QStringList comments;
    for (int i = 0; i < 2000; ++i) {
        // Four digits keep the order by name equal to the order of declaration: table_0002 comes
        // before table_0010. The expected lists therefore hold in either order.
        const QString name = QStringLiteral("table_%1").arg(i, 4, 10, QLatin1Char('0'));
        structs += QStringLiteral("<serviceStruct name=\"S%1\" table=\"%2\"/>").arg(i).arg(name);
        // The line break is written as a character reference, because XML turns a plain line break
        // in an attribute into a blank. This way it reaches the COMMENT statement and makes one
        // statement span two lines.
        tables += QStringLiteral("<table name=\"%1\"><column name=\"id\" datatype=\"integer\" "
                                 "comment=\"first line&#10;second line of %1\"/></table>")
                      .arg(name);
        drops.append(QStringLiteral("DROP TABLE IF EXISTS abc.%1 CASCADE;").arg(name));
        comments.append(
            QStringLiteral("COMMENT ON COLUMN abc.%1.id IS 'first line\nsecond line of %1';")
                .arg(name));
    }
    QTemporaryDir dir;
    const auto generator = generatorFor(
        dir, serviceXml(QStringLiteral("<dbServiceStructs>%1</dbServiceStructs><tables>%2</tables>")
                            .arg(structs, tables),
                        QStringLiteral("exerciseDependency=\"global\"")));
    QVERIFY(generator && generator->isValid());
    QVERIFY(generator->generateData(0));
    const Statements global = generator->getStatements(CodeGen::Global);
    QCOMPARE(global.dropTables, drops);
    // Each table gives its CREATE TABLE and then its COMMENT, so 2000 tables give 4000 entries.
    // The create statements stand at the even positions and the comments at the odd ones, which
    // the loop below relies on.
    QCOMPARE(global.createTables.size(), 2 * drops.size());
    for (qsizetype i = 0; i < comments.size(); ++i)
        QCOMPARE(global.createTables.at(2 * i + 1), comments.at(i));

    const QString prefix = dir.path() + QLatin1Char('/');
    QVERIFY(generator->writeSql(prefix, CodeGen::Global));
    // The second way to the same text: the file was written from the held statements, the lines
    // are decoded from them. A statement split at a chunk's end would show as a difference here.
    const QStringList lines =
        generator->getAllSqlStmts(generator->scriptSchema(CodeGen::Global), CodeGen::Global);
    QCOMPARE(QString::fromUtf8(readAll(prefix + generator->scriptFileName(CodeGen::Global))),
             lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void TestSqlGenerator::tablesOnWorkerThreads_data()
{
    // The first two columns hold numbers of tables among the 400 that get faults: a whole group of
    // faults, or just a default naming a missing sequence. The third tells whether generation
    // succeeds.
    QTest::addColumn<QList<int>>("faultyTables");
    QTest::addColumn<QList<int>>("sequenceFaults");
    QTest::addColumn<bool>("generated");
    // Above the size from which a large service's tables are handled on worker threads, in
    // several turns of tables each.
    QTest::newRow("sound") << QList<int>{} << QList<int>{} << true;
    // Table 3 falls among the first to be handled and 390 among the last, with another kind of
    // fault at 200 between them, so the order of the messages is tested across the whole range.
    QTest::newRow("faults-early-and-late") << QList<int>{3, 390} << QList<int>{200} << false;
    QTest::newRow("fault-in-the-last-table") << QList<int>{399} << QList<int>{399} << false;
}

// A service large enough for worker threads gives the same scripts, records, diagnostics and
// problems as the walk on the calling thread alone, faults in late tables included: a table
// handled ahead of its turn leaves nothing of its own before the tables ahead of it.
void TestSqlGenerator::tablesOnWorkerThreads()
{
    QFETCH(QList<int>, faultyTables);
    QFETCH(QList<int>, sequenceFaults);
    QFETCH(bool, generated);
    QString structs;
    QString tables;
    for (int i = 0; i < 400; ++i) {
        const QString name = QStringLiteral("t_%1").arg(i);
        // Decides between two variants of the same table. The sound one has a notification on the
        // existing column id, the faulty one on a parameter that is no column.
        const bool faulty = faultyTables.contains(i);
        // A faulty table: a reserved column name, a notification parameter that is no column, a
        // second table PostgreSQL names alike and a table no structure uses. A default that
        // names no sequence of the scripts is judged from every table.
        structs += QStringLiteral("<serviceStruct name=\"S%1\" table=\"%2\">%3</serviceStruct>")
                       .arg(QString::number(i), name,
                            faulty ? QStringLiteral("<notification name=\"changed%1\" "
                                                    "notificationTypes=\"AfterInsert\">"
                                                    "<parameter pos=\"1\" name=\"nope\" "
                                                    "type=\"int\"/></notification>")
                                         .arg(i)
                                   : QStringLiteral("<notification name=\"n%1\" "
                                                    "notificationTypes=\"AfterUpdate\">"
                                                    "<parameter pos=\"1\" name=\"id\" "
                                                    "type=\"int\"/></notification>")
                                         .arg(i));
        QString columns = QStringLiteral(
            "<column name=\"id\" datatype=\"integer\" isPrimaryKey=\"1\" comment=\"key; it's\">"
            "<sequence start=\"1\" increment=\"1\"/></column>"
            "<column name=\"up\" datatype=\"integer\" default=\"7\"/>");
        if (i > 0) {
            // Each table refers to the one before it, so handling a table needs information about
            // another one that a different thread may be working on. The first table has no
            // predecessor and goes without the key.
            columns +=
                QStringLiteral("<foreignKey name=\"f%1\"><source table=\"%2\" column=\"up\"/>"
                               "<destination table=\"t_%3\" column=\"id\"/></foreignKey>"
                               "<constraint type=\"index\"><column name=\"up\"/></constraint>")
                    .arg(QString::number(i), name, QString::number(i - 1));
        }
        if (sequenceFaults.contains(i)) {
            // The default names a sequence in the service's own schema that no table creates.
            // Whether it exists can only be said with the sequences of all tables known, so this
            // fault tests a check across tables.
            columns += QStringLiteral(
                "<column name=\"n\" datatype=\"bigint\" default=\"nextval('abc.nowhere_seq')\"/>");
        }
        if (faulty) {
            columns += QStringLiteral("<column name=\"select\" datatype=\"integer\"/>");
            // T_3 and t_3 are two names in the description but one name in PostgreSQL, which folds
            // unquoted names to lower case. The second added table, lonely_3, has no structure and
            // so gives only a warning.
            structs += QStringLiteral("<serviceStruct name=\"Twin%1\" table=\"T_%1\"/>").arg(i);
            tables += QStringLiteral("<table name=\"T_%1\"><column name=\"id\" "
                                     "datatype=\"integer\"/></table><table name=\"lonely_%1\">"
                                     "<column name=\"id\" datatype=\"integer\"/></table>")
                          .arg(i);
        }
        tables += QStringLiteral("<table name=\"%1\">%2</table>").arg(name, columns);
    }
    QTemporaryDir dir;
    // One generator for both walks: its records name its address.
    const auto generator = generatorFor(
        dir, serviceXml(QStringLiteral("<dbServiceStructs>%1</dbServiceStructs><tables>%2</tables>")
                            .arg(structs, tables),
                        QStringLiteral("exerciseDependency=\"globalAndExercise\"")));
    QVERIFY(generator && generator->isValid());

    // All a caller can observe of one generation, in comparable form. Anything that could differ
    // between the two walks belongs in here.
    struct Run
    {
        bool generated = false;
        QStringList diagnostics;
        QStringList records;
        QStringList statements;
        QStringList tables;
    };
    const auto run = [&](const QByteArray &workers) {
        // The number of worker threads is taken from the environment and has to be set before
        // generateData runs. The value 0 keeps the walk on the calling thread, 3 spreads it over
        // threads.
        qputenv("CODEGEN_SQL_TABLE_WORKERS", workers);
        Run result;
        Wex::LogCapture capture(Wex::Debug);
        result.generated = generator->generateData(1);
        // The subject is added because the printed form alone may not show a difference in it.
        for (const CodeGen::Diagnostic &d : generator->diagnostics())
            result.diagnostics << d.toString() + QLatin1Char('|') + d.subject;
        for (const Wex::LogRecord &record : capture.records()) {
            // File, line and function are part of the comparison, so a record made on a worker
            // thread must still carry the place it was logged from, not the place where it was
            // handed on.
            result.records << QStringLiteral("%1 %2 %3 %4:%5 %6")
                                  .arg(record.category, QString::number(int(record.level)),
                                       record.text, record.file, QString::number(record.line),
                                       record.function);
        }
        for (const CodeGen::ExerciseDependency set : {CodeGen::Global, CodeGen::Exercise}) {
            result.statements << generator->getAllSqlStmts(generator->scriptSchema(set), set)
                              << generator->getReferencedServices();
        }
        for (const CodeGen::CompleteTableInformation &table : generator->generatedTables())
            result.tables << table.name;
        return result;
    };
    const Run alone = run("0");
    const Run threads = run("3");
    // The variable belongs to the process, so it is removed here, and later tests choose their
    // threads as usual.
    qunsetenv("CODEGEN_SQL_TABLE_WORKERS");

    // The walk on one thread is compared with the row's expectation, and the walk on threads with
    // that result. When both are wrong in the same way, the first line is the one that fails.
    QCOMPARE(alone.generated, generated);
    QCOMPARE(threads.generated, alone.generated);
    QCOMPARE(threads.diagnostics, alone.diagnostics);
    QCOMPARE(threads.records, alone.records);
    QCOMPARE(threads.statements, alone.statements);
    QCOMPARE(threads.tables, alone.tables);
    // Guards against two empty results being equal. It is a lower bound, because the faulty rows
    // add further tables beside the 400.
    QVERIFY(alone.tables.size() >= 400);
    // Each fault is told, the late ones included.
    for (const int i : faultyTables) {
        // One search text for each fault built into a faulty table: the notification's parameter,
        // the table without structure, the reserved column name and the name shared with the
        // second table.
        for (const QString &needle :
             {QStringLiteral("notification 'changed%1'"), QStringLiteral("lonely_%1 has no"),
              QStringLiteral("Column 'select' of table 't_%1'"), QStringLiteral("'t_%1'")}) {
            const QString text = needle.arg(i);
            QVERIFY2(alone.diagnostics.filter(text).size() > 0, qPrintable(text));
        }
    }
    for (const int i : sequenceFaults) {
        const QString text = QStringLiteral("of table 't_%1' names the sequence").arg(i);
        QVERIFY2(alone.diagnostics.filter(text).size() > 0, qPrintable(text));
    }
}

void TestSqlGenerator::generatedTablesAreTheScriptsTables_data()
{
    QTest::addColumn<QString>("caseName");
    // Names directories of the golden cases and so reuses their descriptions: recording tables,
    // wide variety of columns, keys with constraints, and enumerations.
    for (const char *name : {"recording", "table-columns", "keys-and-constraints", "enumerations"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// generatedTables() makes its records when called: each is the table its CREATE TABLE creates,
// column for column, a recording table with its bookkeeping columns and sample-time index.
void TestSqlGenerator::generatedTablesAreTheScriptsTables()
{
    QFETCH(QString, caseName);
    SqlGenerator generator(dataDir + QLatin1Char('/') + caseName + QStringLiteral("/service.xml"));
    QVERIFY(generator.isValid());
    QVERIFY(generator.generateData(1));
    const QList<CodeGen::CompleteTableInformation> tables = generator.generatedTables();
    QVERIFY(!tables.isEmpty());
    // One at a time, the same records; past the end none.
    QCOMPARE(generator.generatedTableCount(), tables.size());
    for (qsizetype i = 0; i < tables.size(); ++i) {
        const CodeGen::CompleteTableInformation one = generator.generatedTableAt(i);
        QCOMPARE(one.name, tables.at(i).name);
        QCOMPARE(one.constraints.size(), tables.at(i).constraints.size());
        QStringList oneColumns;
        QStringList listColumns;
        // The columns are compared through their text form, which also makes a failure readable.
        // The name and the number of constraints are compared on their own above.
        for (const CodeGen::MemberInformation &mi : one.columns)
            oneColumns.append(mi.toString());
        for (const CodeGen::MemberInformation &mi : tables.at(i).columns)
            listColumns.append(mi.toString());
        QCOMPARE(oneColumns, listColumns);
    }
    // A position past the end or below zero gives a record without a name and does not stop the
    // program, so a caller can recognise it by the empty name.
    QVERIFY(generator.generatedTableAt(tables.size()).name.isEmpty());
    QVERIFY(generator.generatedTableAt(-1).name.isEmpty());
    QStringList created;
    for (const CodeGen::ExerciseDependency ed : {CodeGen::Global, CodeGen::Exercise}) {
        // The pattern is anchored at the beginning, so a comment that happens to contain the words
        // CREATE TABLE is not taken for a statement.
        created += generator.getStatements(ed).createTables.filter(
            QRegularExpression(QStringLiteral("^CREATE TABLE ")));
    }
    for (const CodeGen::CompleteTableInformation &table : tables) {
        // The dependency is a set of bits. A table that belongs to both schemas is looked up in
        // the global script; one without the global bit in the exercise script.
        const CodeGen::ExerciseDependency set =
            table.exerciseDependency & CodeGen::Global ? CodeGen::Global : CodeGen::Exercise;
        const QString head = QStringLiteral("CREATE TABLE IF NOT EXISTS %1.%2 (")
                                 .arg(generator.scriptSchema(set), table.name);
        // Schema, name and the opening parenthesis are all part of the search text, so table unit
        // does not find the statement of table unit_state.
        const auto statement =
            std::find_if(created.cbegin(), created.cend(),
                         [&head](const QString &s) { return s.startsWith(head); });
        QVERIFY2(statement != created.cend(), qPrintable(head));
        QStringList columns;
        // Reads the columns back from the statement: behind its head, each line that begins with
        // two blanks is a column, and its first word is the name. The closing line is not indented
        // and drops out.
        const QStringList lines = statement->mid(head.size()).split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            if (line.startsWith(QLatin1String("  ")))
                columns.append(line.trimmed().section(QLatin1Char(' '), 0, 0));
        }
        QStringList recordColumns;
        for (const CodeGen::MemberInformation &mi : table.columns)
            recordColumns.append(mi.db.columnName);
        QCOMPARE(recordColumns, columns);
        // The column insert_time marks a recording table among these cases. Its record must hold
        // the index on sample_time exactly when it has that column, as
        // recordingTableWithoutSampleTime() shows for the script.
        if (recordColumns.contains(QLatin1String("insert_time"))) {
            const bool indexed = std::any_of(table.constraints.cbegin(), table.constraints.cend(),
                                             [](const CodeGen::ConstraintInformation &c) {
                                                 return c.affectedColumns ==
                                                        QStringList{QStringLiteral("sample_time")};
                                             });
            QCOMPARE(indexed, recordColumns.contains(QLatin1String("sample_time")));
        }
    }
}

// Descriptions whose scripts PostgreSQL would reject: generateData refuses them with a message
// naming the objects involved, and writeSql then writes nothing.
void TestSqlGenerator::refusals_data()
{
    // The first column holds everything inside the service element, the second a part of the one
    // error expected. Long messages are given only up to the part that tells the rule.
    QTest::addColumn<QString>("sections");
    QTest::addColumn<QString>("message");

    // The attributes come last although their placeholder stands before the body, so most calls
    // can leave them out.
    const auto table = [](const QString &name, const QString &body,
                          const QString &attributes = QString()) {
        return QStringLiteral("<table name=\"%1\" %3>%2</table>").arg(name, body, attributes);
    };
    // A name in structs becomes a serviceStruct for the table of that name. An entry that begins
    // with an angle bracket is taken as finished XML, which rows use for structures with a
    // notification and for the base of an extended table.
    const auto service = [](const QStringList &tables, const QStringList &structs,
                            const QString &more = QString()) {
        QString structText;
        for (const QString &name : structs)
            structText +=
                name.startsWith(QLatin1Char('<'))
                    ? name
                    : QStringLiteral("<serviceStruct name=\"S_%1\" table=\"%1\"/>").arg(name);
        return QStringLiteral("<dbServiceStructs>%1</dbServiceStructs><tables>%2</tables>%3")
            .arg(structText, tables.join(QString()), more);
    };
    // The column most tables begin with. As primary key it also makes the table a possible target
    // for a foreign key.
    const QString id =
        QStringLiteral("<column name=\"id\" datatype=\"integer\" isPrimaryKey=\"1\"/>");
    const auto column = [](const QString &name, const QString &type) {
        return QStringLiteral("<column name=\"%1\" datatype=\"%2\"/>").arg(name, type);
    };
    // The type is "index" or "unique". The constraint gets no name, so the messages call it by its
    // columns, joined with an underscore.
    const auto index = [](const QString &type, const QStringList &columns) {
        QString text = QStringLiteral("<constraint type=\"%1\">").arg(type);
        for (const QString &c : columns)
            text += QStringLiteral("<column name=\"%1\"/>").arg(c);
        return text + QStringLiteral("</constraint>");
    };
    // Source table and column are given separately from the table the key stands in, so that a row
    // can let the two disagree.
    const auto fk = [](const QString &name, const QString &from, const QString &fromColumn,
                       const QString &to, const QString &toColumn) {
        return QStringLiteral("<foreignKey name=\"%1\"><source table=\"%2\" column=\"%3\"/>"
                              "<destination table=\"%4\" column=\"%5\"/></foreignKey>")
            .arg(name, from, fromColumn, to, toColumn);
    };

    QTest::newRow("reserved-table")
        << service({table(QStringLiteral("order"), id)}, {QStringLiteral("order")})
        << "Table 'order': the name is a reserved word of PostgreSQL 15";
    // The column is written User but the reserved word is user: the check folds the name as
    // PostgreSQL does, while the message shows the author's spelling.
    QTest::newRow("reserved-column")
        << service({table(QStringLiteral("unit"),
                          id + column(QStringLiteral("User"), QStringLiteral("text")))},
                   {QStringLiteral("unit")})
        << "Column 'User' of table 'unit': the name is a reserved word of PostgreSQL 15";
    // The word left can name a function or a type in PostgreSQL but not a table's column, so a
    // check against fully reserved words alone would let it pass.
    QTest::newRow("type-func-keyword-column")
        << service({table(QStringLiteral("unit"),
                          id + column(QStringLiteral("left"), QStringLiteral("text")))},
                   {QStringLiteral("unit")})
        << "Column 'left' of table 'unit': the name is a reserved word";
    QTest::newRow("not-plain-column")
        << service({table(QStringLiteral("unit"),
                          id + column(QStringLiteral("a-b"), QStringLiteral("text")))},
                   {QStringLiteral("unit")})
        << "Column 'a-b' of table 'unit': the name is not a plain SQL identifier";
    QTest::newRow("digit-first-table")
        << service({table(QStringLiteral("1unit"), id)}, {QStringLiteral("1unit")})
        << "Table '1unit': the name is not a plain SQL identifier";
    // The types in this and the next row belong to C++ and IDL. PostgreSQL would fail with an
    // unknown type only when the script is applied, so the name is refused at its column.
    QTest::newRow("cpp-type")
        << service({table(QStringLiteral("unit"),
                          id + column(QStringLiteral("n"), QStringLiteral("qint32")))},
                   {QStringLiteral("unit")})
        << "Column 'n' of table 'unit' has the type 'qint32', which is no PostgreSQL type";
    QTest::newRow("cpp-type-two-words")
        << service({table(QStringLiteral("unit"),
                          id + column(QStringLiteral("s"), QStringLiteral("long long")))},
                   {QStringLiteral("unit")})
        << "Column 's' of table 'unit' has the type 'long long', which is no PostgreSQL type";
    // Index names are built by joining table and columns with underscores, so unit with state_code
    // and unit_state with code meet in one name. Indexes of a schema share one set of names, also
    // across tables, so the second CREATE INDEX would fail. The message shows the folded name.
    QTest::newRow("index-names-alike")
        << service({table(QStringLiteral("unit"),
                          id + column(QStringLiteral("state_code"), QStringLiteral("text")) +
                              index(QStringLiteral("index"), {QStringLiteral("state_code")})),
                    table(QStringLiteral("unit_state"),
                          id + column(QStringLiteral("code"), QStringLiteral("text")) +
                              index(QStringLiteral("index"), {QStringLiteral("code")}))},
                   {QStringLiteral("unit"), QStringLiteral("unit_state")})
        << "Table 'unit' and table 'unit_state' both give the index name 'idx_unit_state_code' in "
           "schema 'abc'";
    QTest::newRow("columns-alike")
        << service({table(QStringLiteral("unit"),
                          id + column(QStringLiteral("Code"), QStringLiteral("text")) +
                              column(QStringLiteral("code"), QStringLiteral("text")))},
                   {QStringLiteral("unit")})
        << "Table 'unit' gets two columns that PostgreSQL takes as one name 'code': column 'Code' "
           "and column 'code'";
    // A point column does not exist under its own name in the table; it becomes pos_x and pos_y.
    // The second of these meets the declared column, and the message tells which column it comes
    // from.
    QTest::newRow("point-meets-column")
        << service({table(QStringLiteral("unit"),
                          id + column(QStringLiteral("pos"), QStringLiteral("point_2d")) +
                              column(QStringLiteral("pos_y"), QStringLiteral("real")))},
                   {QStringLiteral("unit")})
        << "Table 'unit' gets two columns that PostgreSQL takes as one name 'pos_y': column 'pos' "
           "(stored as 'pos_y') and column 'pos_y'";
    // A misspelt column in a constraint. The constraint is called cod in the message because it
    // has no name and is named by its columns.
    QTest::newRow("index-missing-column")
        << service({table(QStringLiteral("unit"),
                          id + index(QStringLiteral("unique"), {QStringLiteral("cod")}))},
                   {QStringLiteral("unit")})
        << "The unique constraint cod of table 'unit' names column 'cod', which the table does not "
           "have";
    QTest::newRow("index-point-column")
        << service({table(QStringLiteral("unit"),
                          id + column(QStringLiteral("pos"), QStringLiteral("point_2d")) +
                              index(QStringLiteral("index"), {QStringLiteral("pos")}))},
                   {QStringLiteral("unit")})
        << "(a point column is stored as its coordinates pos_x, pos_y ...)";
    QTest::newRow("index-json-column")
        << service({table(QStringLiteral("unit"),
                          id + column(QStringLiteral("doc"), QStringLiteral("json")) +
                              index(QStringLiteral("index"), {QStringLiteral("doc")}))},
                   {QStringLiteral("unit")})
        << "names column 'doc' of type 'json', which can not be indexed";
    // Without a btree operator class PostgreSQL makes neither key nor index ("data type json has
    // no default operator class for access method btree").
    QTest::newRow("primary-key-json")
        << service({table(QStringLiteral("unit"),
                          QStringLiteral(
                              "<column name=\"id\" datatype=\"json\" isPrimaryKey=\"1\"/>"))},
                   {QStringLiteral("unit")})
        << "Column 'id' of table 'unit' is the primary key, but its type 'json' can not be "
           "indexed (no btree operator class)";
    QTest::newRow("unique-json-column")
        << service({table(QStringLiteral("unit"),
                          id + column(QStringLiteral("doc"), QStringLiteral("json")) +
                              index(QStringLiteral("unique"), {QStringLiteral("doc")}))},
                   {QStringLiteral("unit")})
        << "The unique constraint doc of table 'unit' names column 'doc' of type 'json', which "
           "can not be indexed (no btree operator class)";
    // The names id and ID are one column to PostgreSQL, so the comparison ignores the case,
    // whereas the message keeps both spellings in id_ID.
    QTest::newRow("index-column-twice")
        << service({table(QStringLiteral("unit"),
                          id + index(QStringLiteral("index"),
                                     {QStringLiteral("id"), QStringLiteral("ID")}))},
                   {QStringLiteral("unit")})
        << "The index id_ID of table 'unit' names column 'ID' twice";
    // A point is stored in several columns, so there is no single column the primary key could
    // name.
    QTest::newRow("point-key")
        << service({table(QStringLiteral("unit"),
                          QStringLiteral(
                              "<column name=\"pos\" datatype=\"point_2d\" isPrimaryKey=\"1\"/>"))},
                   {QStringLiteral("unit")})
        << "Column 'pos' of table 'unit' is a point (point_2d) and can not be the primary key";
    QTest::newRow("fk-source-column")
        << service({table(QStringLiteral("owner"), id),
                    table(QStringLiteral("unit"),
                          id + fk(QStringLiteral("f"), QStringLiteral("unit"),
                                  QStringLiteral("owner_id"), QStringLiteral("owner"),
                                  QStringLiteral("id")))},
                   {QStringLiteral("owner"), QStringLiteral("unit")})
        << "Foreign key 'f' of table 'unit': its source column 'owner_id' is no column of table "
           "'unit'";
    // The source table is written in the key element and may differ from the table around it. A
    // table that does not exist in the service would make ALTER TABLE fail.
    QTest::newRow("fk-source-table")
        << service({table(QStringLiteral("owner"), id),
                    table(QStringLiteral("unit"),
                          id + column(QStringLiteral("owner_id"), QStringLiteral("integer")) +
                              fk(QStringLiteral("f"), QStringLiteral("elsewhere"),
                                 QStringLiteral("owner_id"), QStringLiteral("owner"),
                                 QStringLiteral("id")))},
                   {QStringLiteral("owner"), QStringLiteral("unit")})
        << "Foreign key 'f' of table 'unit': its source table 'elsewhere' is not a table of this "
           "service in the same schema";
    QTest::newRow("fk-destination-table")
        << service({table(QStringLiteral("unit"),
                          id + column(QStringLiteral("owner_id"), QStringLiteral("integer")) +
                              fk(QStringLiteral("f"), QStringLiteral("unit"),
                                 QStringLiteral("owner_id"), QStringLiteral("owner"),
                                 QStringLiteral("id")))},
                   {QStringLiteral("unit")})
        << "Foreign key 'f' of table 'unit': its destination table 'owner' is no table of this "
           "service";
    // The types agree and the column exists, but PostgreSQL accepts a foreign key only to columns
    // that are a primary key or have a unique constraint. Column name of owner has neither.
    QTest::newRow("fk-destination-not-key")
        << service(
               {table(QStringLiteral("owner"),
                      id + column(QStringLiteral("name"), QStringLiteral("text"))),
                table(QStringLiteral("unit"),
                      id + column(QStringLiteral("owner"), QStringLiteral("text")) +
                          fk(QStringLiteral("f"), QStringLiteral("unit"), QStringLiteral("owner"),
                             QStringLiteral("owner"), QStringLiteral("name")))},
               {QStringLiteral("owner"), QStringLiteral("unit")})
        << "its destination column 'owner.name' is neither the primary key of 'owner' nor under a "
           "unique constraint of its own";
    // The destination is a proper primary key, so the only mistake left is the type: PostgreSQL
    // has no way to compare text with integer for a foreign key.
    QTest::newRow("fk-types")
        << service(
               {table(QStringLiteral("owner"), id),
                table(QStringLiteral("unit"),
                      id + column(QStringLiteral("owner"), QStringLiteral("text")) +
                          fk(QStringLiteral("f"), QStringLiteral("unit"), QStringLiteral("owner"),
                             QStringLiteral("owner"), QStringLiteral("id")))},
               {QStringLiteral("owner"), QStringLiteral("unit")})
        << "Foreign key 'f' of table 'unit': its source column 'owner' of type 'text' can not "
           "refer "
           "to 'owner.id' of type 'integer'";
    // The service is global and owner alone is moved to the exercise schema. The key would be
    // created in the global schema, where owner does not exist.
    QTest::newRow("fk-global-to-exercise")
        << service({table(QStringLiteral("owner"), id,
                          QStringLiteral("exerciseDependency=\"exercise\"")),
                    table(QStringLiteral("unit"),
                          id + column(QStringLiteral("owner_id"), QStringLiteral("integer")) +
                              fk(QStringLiteral("f"), QStringLiteral("unit"),
                                 QStringLiteral("owner_id"), QStringLiteral("owner"),
                                 QStringLiteral("id")))},
                   {QStringLiteral("owner"), QStringLiteral("unit")})
        << "its destination table 'owner' is not in the global schema 'abc', where the key is "
           "created";
    const QString longTable = QStringLiteral("t").repeated(60);
    // The generated name has 10 characters in front, 60 for the table and 3 behind, together 73.
    // The declared name that would replace it is empty, so no usable name remains.
    QTest::newRow("fk-fallback-empty")
        << service({table(longTable, id),
                    table(QStringLiteral("unit"),
                          id + column(QStringLiteral("c"), QStringLiteral("integer")) +
                              fk(QString(), QStringLiteral("unit"), QStringLiteral("c"), longTable,
                                 QStringLiteral("id")))},
                   {longTable, QStringLiteral("unit")})
        << "is longer than 63 bytes, and the key has no name of its own to use instead";
    // Has id but label in place of name. The inserts for an enumeration fill the columns id and
    // name, so both must exist.
    const QString enumTable = table(QStringLiteral("color"),
                                    id + column(QStringLiteral("label"), QStringLiteral("text")));
    QTest::newRow("enumeration-table-columns")
        << service(
               {enumTable}, {QStringLiteral("color")},
               QStringLiteral("<enumerations><enumeration name=\"Color\" table=\"color\">"
                              "<attribute key=\"RED\" value=\"0\"/></enumeration></enumerations>"))
        << "Enumeration 'Color' is stored in table 'color', which has no column name";
    // Both enumerations are stored in one table, where the value is the primary key. Two
    // enumerators with the value 0 would give two rows with the same id, although each enumeration
    // is correct on its own.
    QTest::newRow("enumeration-values")
        << service(
               {table(QStringLiteral("color"),
                      id + column(QStringLiteral("name"), QStringLiteral("text")))},
               {QStringLiteral("color")},
               QStringLiteral("<enumerations><enumeration name=\"Color\" table=\"color\">"
                              "<attribute key=\"RED\" value=\"0\"/></enumeration>"
                              "<enumeration name=\"Farbe\" table=\"color\">"
                              "<attribute key=\"ROT\" value=\"0\"/></enumeration></enumerations>"))
        << "Enumerator 'RED' of enumeration 'Color' and enumerator 'ROT' of enumeration 'Farbe' "
           "have "
           "the same value 0 in table 'color'";
    // Uses one fixed notification name for any table, so two calls give two notifications with the
    // same function name. The parameter decides the body of the function.
    const auto notification = [](const QString &table, const QString &parameter) {
        return QStringLiteral(
                   "<serviceStruct name=\"S_%1\" table=\"%1\"><notification name=\"changed\" "
                   "notificationTypes=\"AfterInsert\"><parameter pos=\"1\" name=\"%2\" "
                   "type=\"int\"/></notification></serviceStruct>")
            .arg(table, parameter);
    };
    // The function's name is made of the abbreviation and the notification, without the table. The
    // second CREATE OR REPLACE would silently replace the first function, and the trigger of table
    // a would then send id where it should send x.
    QTest::newRow("function-bodies")
        << service({table(QStringLiteral("a"),
                          id + column(QStringLiteral("x"), QStringLiteral("integer"))),
                    table(QStringLiteral("b"), id)},
                   {notification(QStringLiteral("a"), QStringLiteral("x")),
                    notification(QStringLiteral("b"), QStringLiteral("id"))})
        << "Notification 'changed' of table 'a' and notification 'changed' of table 'b' both give "
           "the function 'public.\"abc.changed\"', with different bodies";
    QTest::newRow("declared-view-exercise-table")
        << service({table(QStringLiteral("unit"),
                          id + column(QStringLiteral("exercise_id"), QStringLiteral("integer")),
                          QStringLiteral("exerciseDependency=\"exercise\""))},
                   {QStringLiteral("unit")},
                   QStringLiteral("<views><view name=\"v\" base=\"unit\" filter=\"exercise_id\" "
                                  "exerciseDependency=\"exercise\"/></views>"))
        << "Declared view 'v' (created as 'unit_view') selects from table 'unit', which is not in "
           "the global schema 'abc'";
    // The view is to show the rows of one exercise, which it selects by the column exercise_id;
    // without that column the statement would fail. The filter alone names it here.
    QTest::newRow("declared-view-without-exercise-column")
        << service({table(QStringLiteral("unit"), id)}, {QStringLiteral("unit")},
                   QStringLiteral("<views><view name=\"v\" base=\"unit\" filter=\"exercise_id\" "
                                  "exerciseDependency=\"exercise\"/></views>"))
        << "selects the rows of one exercise, but table 'unit' has no column exercise_id";
    // The entry with base makes unit extend the table base, and the derived view selects the
    // columns of both. Each table has its own column code, which PostgreSQL does not allow twice
    // in a view.
    QTest::newRow("derived-view-column-twice")
        << service(
               {table(QStringLiteral("base"),
                      id + column(QStringLiteral("code"), QStringLiteral("text"))),
                table(
                    QStringLiteral("unit"),
                    id + column(QStringLiteral("code"), QStringLiteral("text")) +
                        QStringLiteral(
                            "<column name=\"base_id\" datatype=\"integer\" isForeignKey=\"1\"/>") +
                        fk(QStringLiteral("f"), QStringLiteral("unit"), QStringLiteral("base_id"),
                           QStringLiteral("base"), QStringLiteral("id")))},
               {QStringLiteral("unit"), QStringLiteral("<table name=\"unit\" base=\"base\"/>")})
        << "View 'unit_view' of table 'unit' (which extends 'base') gives the column name 'code' "
           "twice: for base.code and for unit.code";
    // Each PostgreSQL table has hidden columns such as xmin, and a declared column of that name is
    // rejected. The column ymin shows the usual reason for such a name and is not refused itself.
    QTest::newRow("system-column")
        << service({table(QStringLiteral("box"),
                          id + column(QStringLiteral("xmin"), QStringLiteral("real")) +
                              column(QStringLiteral("ymin"), QStringLiteral("real")))},
                   {QStringLiteral("box")})
        << "Column 'xmin' of table 'box': the name is a system column of every PostgreSQL table";
    // The same spelling twice is told as a repeated declaration, unlike the row with Code and
    // code, whose message explains the folding.
    QTest::newRow("column-twice")
        << service({table(QStringLiteral("book"),
                          id + column(QStringLiteral("title"), QStringLiteral("text")) +
                              column(QStringLiteral("title"), QStringLiteral("text")))},
                   {QStringLiteral("book")})
        << "Table 'book' declares column 'title' twice";
    QString wide;
    for (int i = 0; i < 1600; ++i)
        wide += column(QStringLiteral("c%1").arg(i), QStringLiteral("integer"));
    // The 1600 generated columns and id together make 1601, the smallest number that is too large.
    QTest::newRow("table-columns")
        << service({table(QStringLiteral("wide"), id + wide)}, {QStringLiteral("wide")})
        << "Table 'wide' has 1601 columns; PostgreSQL takes at most 1600 in a table";
    QString half;
    QString otherHalf;
    for (int i = 0; i < 900; ++i) {
        half += column(QStringLiteral("a%1").arg(i), QStringLiteral("integer"));
        otherHalf += column(QStringLiteral("b%1").arg(i), QStringLiteral("integer"));
    }
    // Neither table is too wide: base has 901 columns and unit 902 with its key column. The view
    // takes both together, 1803, and is limited to 1664, a limit of its own for the result columns
    // of a query.
    QTest::newRow("derived-view-columns")
        << service(
               {table(QStringLiteral("base"), id + half),
                table(QStringLiteral("unit"),
                      id + otherHalf +
                          QStringLiteral("<column name=\"base_id\" datatype=\"integer\" "
                                         "isForeignKey=\"1\"/>") +
                          fk(QStringLiteral("f"), QStringLiteral("unit"), QStringLiteral("base_id"),
                             QStringLiteral("base"), QStringLiteral("id")))},
               {QStringLiteral("unit"), QStringLiteral("<table name=\"unit\" base=\"base\"/>")})
        << "View 'unit_view' of table 'unit' (which extends 'base') selects 1803 columns; "
           "PostgreSQL takes at most 1664 in a view";
    // A view filtered by one exercise belongs into an exercise schema. In the global schema it
    // would show the rows of the exercise the script happened to be made for.
    QTest::newRow("declared-view-global")
        << service({table(QStringLiteral("unit"),
                          id + column(QStringLiteral("exercise_id"), QStringLiteral("integer")))},
                   {QStringLiteral("unit")},
                   QStringLiteral("<views><view name=\"v\" base=\"unit\" filter=\"exercise_id\" "
                                  "exerciseDependency=\"global\"/></views>"))
        << "Declared view 'v' (created as 'unit_view') selects the rows of one exercise but "
           "stands in the global schema 'abc'";
    // The view compares exercise_id with a number, for which PostgreSQL has no operator when the
    // column is text.
    QTest::newRow("declared-view-text-exercise")
        << service({table(QStringLiteral("unit"),
                          id + column(QStringLiteral("exercise_id"), QStringLiteral("text")))},
                   {QStringLiteral("unit")},
                   QStringLiteral("<views><view name=\"v\" base=\"unit\" filter=\"exercise_id\" "
                                  "exerciseDependency=\"exercise\"/></views>"))
        << "by comparing column exercise_id of table 'unit' with the exercise number, but its "
           "type is 'text'; expected an integer type";
    // Builds a service with one table color for an enumeration of that name. The type of id, the
    // type of name, further table elements and the enumerators are the parts the rows vary.
    const auto enumeration = [&](const QString &idType, const QString &nameType,
                                 const QString &more, const QString &values) {
        return service(
            {table(QStringLiteral("color"),
                   QStringLiteral("<column name=\"id\" datatype=\"%1\" isPrimaryKey=\"1\"/>")
                           .arg(idType) +
                       column(QStringLiteral("name"), nameType) + more)},
            {QStringLiteral("color")},
            QStringLiteral("<enumerations><enumeration name=\"Color\" table=\"color\">%1"
                           "</enumeration></enumerations>")
                .arg(values));
    };
    // The highest smallint is 32767, so the insert of 40000 would fail although the column type is
    // a valid one.
    QTest::newRow("enumeration-smallint")
        << enumeration(QStringLiteral("smallint"), QStringLiteral("text"), QString(),
                       QStringLiteral("<attribute key=\"RED\" value=\"40000\"/>"))
        << "enumerator 'RED' has the value 40000, which its column id of type 'smallint' can "
           "not hold";
    // The keys differ in the description but lose their apostrophe before they are written, so
    // both inserts store its. The check must therefore compare the written names and not the
    // declared ones.
    QTest::newRow("enumeration-unique-name")
        << enumeration(QStringLiteral("integer"), QStringLiteral("text"),
                       index(QStringLiteral("unique"), {QStringLiteral("name")}),
                       QStringLiteral("<attribute key=\"it's\" value=\"1\"/>"
                                      "<attribute key=\"its\" value=\"2\"/>"))
        << "Enumerator 'it's' of enumeration 'Color' and enumerator 'its' of enumeration 'Color' "
           "both insert the name 'its' into table 'color', whose column name is unique";
    // The second key column kind gets no value from the inserts, and a primary key column takes no
    // NULL.
    QTest::newRow("enumeration-key-column")
        << enumeration(QStringLiteral("integer"), QStringLiteral("text"),
                       QStringLiteral("<column name=\"kind\" datatype=\"integer\" "
                                      "isPrimaryKey=\"1\"/>"),
                       QStringLiteral("<attribute key=\"RED\" value=\"1\"/>"))
        << "whose primary key holds column 'kind' as well: its inserts fill only id and name";
    // The type char without a length holds one character in PostgreSQL. R fits and is there to
    // show that only GREEN is refused.
    QTest::newRow("enumeration-char-name")
        << enumeration(QStringLiteral("integer"), QStringLiteral("char"), QString(),
                       QStringLiteral("<attribute key=\"R\" value=\"1\"/>"
                                      "<attribute key=\"GREEN\" value=\"2\"/>"))
        << "enumerator 'GREEN' is longer than its column name of type 'char' holds (expected at "
           "most 1 characters)";
    // The word begin is allowed as a column name in SQL, so the table itself is correct. In the
    // body of the trigger function it is a word of the language and cannot stand for the column.
    QTest::newRow("notification-plpgsql-word")
        << service({table(QStringLiteral("a"),
                          id + column(QStringLiteral("begin"), QStringLiteral("integer")))},
                   {notification(QStringLiteral("a"), QStringLiteral("begin"))})
        << "Parameter 'begin' of notification 'changed' of table 'a' is a reserved word of "
           "PL/pgSQL";
    // The letter takes two bytes in UTF-8, so 32 letters are 64 bytes, one more than allowed.
    // Counting characters would let the name pass.
    QTest::newRow("notification-long-channel")
        << service({table(QStringLiteral("a"), id)},
                   {QStringLiteral("<serviceStruct name=\"S_a\" table=\"a\"><notification "
                                   "name=\"%1\" notificationTypes=\"AfterInsert\"><parameter "
                                   "pos=\"1\" name=\"id\" type=\"int\"/></notification>"
                                   "</serviceStruct>")
                        .arg(QStringLiteral("ü").repeated(32))})
        << "names a channel of 64 bytes; PostgreSQL takes at most 63";
    // A chain of three whose middle table has no key to the top: the view would select
    // site.id from workshop and garage alone.
    const QString baseKey =
        QStringLiteral("<column name=\"up_id\" datatype=\"integer\" isForeignKey=\"1\"/>");
    QTest::newRow("derived-view-unjoined")
        << service({table(QStringLiteral("site"),
                          id + column(QStringLiteral("name"), QStringLiteral("text"))),
                    table(QStringLiteral("garage"),
                          id + column(QStringLiteral("capacity"), QStringLiteral("integer"))),
                    table(QStringLiteral("workshop"),
                          id + baseKey +
                              fk(QStringLiteral("f"), QStringLiteral("workshop"),
                                 QStringLiteral("up_id"), QStringLiteral("garage"),
                                 QStringLiteral("id")))},
                   {QStringLiteral("site"), QStringLiteral("garage"), QStringLiteral("workshop"),
                    QStringLiteral("<table name=\"garage\" base=\"site\"/>"
                                   "<table name=\"workshop\" base=\"garage\"/>")})
        << "View 'workshop_view' of table 'workshop' (which extends 'garage') selects columns of "
           "table 'site', which no foreign key of the chain joins";
    // Clashes with what the generator adds have no element of their own: they are told at the
    // recorded topic or the table.
    const auto recorded = [](const QString &topic, const QString &members) {
        // Produces only topic types, without tables. Inner is not recorded and serves as a member
        // type for the row that nests one; the recorded topic gets the given name and members.
        return QStringLiteral("<topicTypes><topicType name=\"Inner\"><column name=\"x\" "
                              "idlType=\"double\"/></topicType><topicType name=\"%1\" "
                              "isDataObject=\"1\" recordTopic=\"1\">%2</topicType></topicTypes>")
            .arg(topic, members);
    };
    // Member names are turned into column names by putting an underscore before each capital
    // letter: recId becomes rec_id, a column the generator adds to each recording table.
    QTest::newRow("recorded-rec-id")
        << recorded(QStringLiteral("A"),
                    QStringLiteral("<column name=\"recId\" idlType=\"long\"/>"))
        << "Table 'rec_a' of recorded topic 'A' gets two columns that PostgreSQL takes as one "
           "name 'rec_id': member 'recId' (column 'rec_id') and the generated column 'rec_id'";
    QTest::newRow("recorded-dds-is-alive")
        << recorded(QStringLiteral("A"),
                    QStringLiteral("<column name=\"ddsIsAlive\" idlType=\"boolean\"/>"))
        << "takes as one name 'dds_is_alive'";
    // A nested member is stored under the path joined with an underscore, so x inside pos gives
    // pos_x. The flat member posX becomes the same name.
    QTest::newRow("recorded-nested-and-flat")
        << recorded(QStringLiteral("A"),
                    QStringLiteral("<column name=\"pos\" idlType=\"Inner\"/>"
                                   "<column name=\"posX\" idlType=\"double\"/>"))
        << "member 'pos().x' (column 'pos_x') and member 'posX' (column 'pos_x')";
    // Each capital letter starts a new word, so forty of them give rec followed by forty times _e,
    // 83 characters. The names derived from the table are then longer than an identifier may be.
    QTest::newRow("recorded-long-name")
        << recorded(QStringLiteral("E").repeated(40),
                    QStringLiteral("<column name=\"v\" idlType=\"long\"/>"))
        << "the sequence name 'rec_e_e_e";
    // The table names have 62 characters and differ in the last one, so they are two valid tables.
    // The key name puts three characters in front and is cut at 63, which leaves 60 of the
    // repeated letter and drops the letter that told them apart.
    const QString cutTable = QStringLiteral("q").repeated(61);
    QTest::newRow("primary-keys-alike-after-cut")
        << service({table(cutTable + QLatin1Char('a'), id), table(cutTable + QLatin1Char('b'), id)},
                   {cutTable + QLatin1Char('a'), cutTable + QLatin1Char('b')})
        << "both give the primary-key name 'pk_qqq";
}

void TestSqlGenerator::refusals()
{
    QFETCH(QString, sections);
    QFETCH(QString, message);

    QTemporaryDir dir;
    const auto generator =
        generatorFor(dir, serviceXml(sections, QStringLiteral("exerciseDependency=\"global\"")));
    QVERIFY(generator && generator->isValid());
    // Starts after the description was accepted, so each row must be readable and buildable; the
    // refusal has to come from generateData.
    Wex::LogCapture capture(Wex::Error);
    QVERIFY(!generator->generateData(1));
    const QStringList errors = capture.texts(sqlCategory, Wex::Error);
    QVERIFY2(errors.join(QLatin1Char('\n')).contains(message),
             qPrintable(errors.join(QLatin1Char('\n'))));
    // Each case carries one mistake and is refused for it alone: without this refusal its script
    // would reach PostgreSQL.
    QCOMPARE(errors.size(), 1);
    // The refusal points at the element it is about.
    bool located = false;
    // The diagnostic is searched by its text, because warnings may stand beside the one error in
    // the list.
    for (const CodeGen::Diagnostic &diagnostic : generator->diagnostics()) {
        if (diagnostic.isError() && diagnostic.text.contains(message))
            located = located || (diagnostic.location.isValid() && diagnostic.location.line > 0);
    }
    QVERIFY2(located, qPrintable(message));
    const QString prefix = dir.path() + QLatin1Char('/');
    // After a refusal neither script may be written, also when the mistake concerns only one of
    // them. The statements of a refused generation are not a usable half.
    QVERIFY(!generator->writeSql(prefix, CodeGen::Global));
    QVERIFY(!generator->writeSql(prefix, CodeGen::Exercise));
    QVERIFY(!QFileInfo::exists(prefix + QStringLiteral("abc.sql")));
}

// Keys into another service are checked against its description once its file is read: the
// key's statement would fail on a table, column or schema the other scripts never create.
void TestSqlGenerator::foreignServiceKeys_data()
{
    // The row gives the attributes of the destination element. An empty message means that the key
    // is accepted.
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("message");

    QTest::newRow("valid") << "service=\"Other\" serviceAbbr=\"oth\" schema=\"oth\" "
                              "table=\"item\" column=\"id\""
                           << "";
    QTest::newRow("missing-table")
        << "service=\"Other\" serviceAbbr=\"oth\" schema=\"oth\" table=\"itme\" column=\"id\""
        << "Foreign key 'f' of table 'unit': its destination table 'itme' is no table of "
           "service 'Other'";
    QTest::newRow("missing-column")
        << "service=\"Other\" serviceAbbr=\"oth\" schema=\"oth\" table=\"item\" column=\"code\""
        << "its destination table 'item' of service 'Other' has no column 'code'";
    // The other service's item has a primary key id and a plain column label, so the rule for keys
    // within a service is shown to hold across services too.
    QTest::newRow("not-unique")
        << "service=\"Other\" serviceAbbr=\"oth\" schema=\"oth\" table=\"item\" column=\"label\""
        << "its destination column 'item.label' of service 'Other' is neither the primary key "
           "of 'item' nor under a unique constraint of its own";
    // Table log exists in the other service but only in its exercise schema, so the global schema
    // named here does not hold it.
    QTest::newRow("exercise-table-in-global-schema")
        << "service=\"Other\" serviceAbbr=\"oth\" schema=\"oth\" table=\"log\" column=\"id\""
        << "its destination 'oth.log' names the global schema of service 'Other', which does not "
           "hold table 'log'";
    // PostgreSQL would refuse the key: no such schema (the abbreviation names the schema).
    QTest::newRow("schema-of-no-service")
        << "service=\"Other\" serviceAbbr=\"oth\" schema=\"wrong\" table=\"item\" column=\"id\""
        << "its destination schema 'wrong' is no schema of service 'Other'; expected its global "
           "schema 'oth' or the exercise schema ex_2";
    QTest::newRow("abbreviation-of-no-service")
        << "service=\"Other\" serviceAbbr=\"wrong\" schema=\"oth\" table=\"item\" column=\"id\""
        << "its destination's serviceAbbr 'wrong' is not the abbreviation 'oth' of service "
           "'Other', whose description was read";
    // The scripts are generated for exercise 2, and this key leads into ex_1. No service is named
    // in this row, so the schema alone decides.
    QTest::newRow("another-exercise")
        << "schema=\"ex_1\" table=\"item\" column=\"id\""
        << "its destination schema 'ex_1' is the schema of another exercise; the scripts are "
           "made for ex_2";
}

void TestSqlGenerator::foreignServiceKeys()
{
    QFETCH(QString, destination);
    QFETCH(QString, message);

    QTemporaryDir dir;
    // Found by the IDL information file, which names a service by its file's folder.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Other")));
    // The folder is called Other like the namespace, since the information file finds a service by
    // the folder of its file. Renaming one without the other would leave the service unread.
    const QString other = dir.filePath(QStringLiteral("Other/other.xml"));
    QVERIFY(writeAll(other, "<service namespace=\"Other\" abbreviation=\"oth\" procNames=\"o\" "
                            "exerciseDependency=\"global\"><dbServiceStructs>"
                            "<serviceStruct name=\"Item\" table=\"item\"/>"
                            "<serviceStruct name=\"Log\" table=\"log\"/></dbServiceStructs>"
                            "<tables><table name=\"item\"><column name=\"id\" "
                            "datatype=\"integer\" isPrimaryKey=\"1\"/><column name=\"label\" "
                            "datatype=\"text\"/></table><table name=\"log\" "
                            "exerciseDependency=\"exercise\"><column name=\"id\" "
                            "datatype=\"integer\" isPrimaryKey=\"1\"/></table></tables>"
                            "</service>"));
    // One path per line. Given to readServiceFile, it lets the reader find the description of the
    // service the key names.
    const QString idlInfo = dir.filePath(QStringLiteral("idl-info.txt"));
    QVERIFY(writeAll(idlInfo, other.toUtf8() + '\n'));
    const QString path = dir.filePath(QStringLiteral("service.xml"));
    QVERIFY(writeAll(
        path, serviceXml(unitTable(QStringLiteral("<column name=\"id\" datatype=\"integer\" "
                                                  "isPrimaryKey=\"1\"/><column name=\"ref\" "
                                                  "datatype=\"integer\"/><foreignKey name=\"f\">"
                                                  "<source table=\"unit\" column=\"ref\"/>"
                                                  "<destination %1/></foreignKey>")
                                       .arg(destination),
                                   QStringLiteral("exerciseDependency=\"exercise\"")))));
    CodeGen::XmlReader reader;
    QVERIFY(reader.readServiceFile(path, idlInfo, nullptr));
    CodeGen::StructBuilder builder(&reader);
    QVERIFY(builder.buildStructures());
    // Checked before generating, so an error counted below is known to come from the generator and
    // not from building the model.
    QVERIFY(!CodeGen::hasErrors(builder.diagnostics()));
    SqlGenerator generator(&reader, &builder);
    Wex::LogCapture capture(Wex::Error);
    // The number 2 is the one in the expected texts that name ex_2.
    const bool generated = generator.generateData(2);
    const QStringList errors = capture.texts(sqlCategory, Wex::Error);
    if (message.isEmpty()) {
        QVERIFY2(generated, qPrintable(errors.join(QLatin1Char('\n'))));
        return;
    }
    QVERIFY(!generated);
    QVERIFY2(errors.join(QLatin1Char('\n')).contains(message),
             qPrintable(errors.join(QLatin1Char('\n'))));
    // An error about another service's table still points into this service's file, at the key,
    // where the author can correct it.
    for (const CodeGen::Diagnostic &d : generator.diagnostics()) {
        if (d.isError())
            QVERIFY2(d.location.line > 0, qPrintable(d.toString()));
    }
}

// The golden case derived-view-keys (its check.sql reads the rows on PostgreSQL): which key a
// view takes where several lead to the base, and the table that gets no view, are told at their
// elements.
void TestSqlGenerator::derivedViewKeys()
{
    SqlGenerator generator(dataDir + QStringLiteral("/derived-view-keys/service.xml"));
    QVERIFY(generator.isValid());
    Wex::LogCapture capture(Wex::Warning);
    QVERIFY(generator.generateData(0));
    QStringList warnings;
    for (const CodeGen::Diagnostic &d : generator.diagnostics()) {
        // Each diagnostic of this case has to be a warning: the choice of a key and the left-out
        // view are told, but they do not stop the scripts.
        QCOMPARE(d.level, CodeGen::Diagnostic::Warning);
        warnings.append(
            QStringLiteral("%1:%2 %3").arg(d.location.line).arg(d.location.column).arg(d.text));
    }
    // The positions are lines and columns in the case's service.xml, so an element added above
    // them moves these numbers. The order is the order in which the tables are told about.
    QCOMPARE(warnings,
             (QStringList{
                 "31:7 Table 'employee' is linked to its base table 'person' by 2 foreign keys "
                 "(employee.manager_id, employee.person_id): view employee_view joins 'person' by "
                 "employee.person_id (foreign key 'fk_employee_person'); expected one key to the "
                 "base, or the key on the table's primary key or on a column named person_id",
                 "54:5 Table 'vault' extends 'site' but has no foreign key to it (a column with "
                 "isForeignKey and a foreignKey to 'site'): it gets no view vault_view"}));
}

// Text of the description that would run as SQL statements or psql commands, or end the
// statement it stands in: refused with a record located at its element, and no script written.
void TestSqlGenerator::injectedText_data()
{
    // The columns go into the table element and the second text into the structure. The word VIEWS
    // in it is a marker: injectedText() then leaves the structure empty and adds a view with a
    // filter behind the tables.
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QString>("more");
    QTest::addColumn<int>("line"); // of the element the record is about
    QTest::addColumn<QString>("message");

    const auto withDefault = [](const QString &value) {
        return QStringLiteral("<column name=\"id\" datatype=\"integer\"/>\n"
                              "<column name=\"c\" datatype=\"text\" default=\"%1\"/>")
            .arg(value.toHtmlEscaped());
    };
    // The message repeats the refused value in full, followed by the row's fault. The value is
    // therefore put into the expected text as well as into the description.
    const QString prefix = QStringLiteral("Default '%1' of column 'c' of table 'unit' ");
    // Each entry has a row name, the default as the author would write it, and the end of the
    // message. Positions in the messages count characters from 1: in "0; DROP TABLE unit" the
    // semicolon is character 2.
    const struct
    {
        const char *name;
        const char *value;
        const char *fault;
    } defaults[] = {
        {"statements-after-the-default", "''); CREATE TABLE x (y int); CREATE TABLE z (z int",
         "is not one SQL expression"},
        {"separator", "0; DROP TABLE unit",
         "is not one SQL expression: syntax error at character 2"},
        {"line-comment", "0 -- rest", "is not one SQL expression: syntax error at its end"},
        {"open-block-comment", "0 /* rest",
         "is not one SQL expression: unterminated /* comment at character 3"},
        {"psql-meta-command", "0 \\! touch /tmp/x",
         "is not one SQL expression: syntax error at character 3"},
        {"after-an-escape-string", "E'a\\'' || \\! x",
         "is not one SQL expression: syntax error at character 11"},
        {"second-column", "0, evil integer", "is not one SQL expression"},
        {"open-parenthesis", "coalesce(1, 2", "is not one SQL expression: syntax error at its end"},
        {"open-literal", "'it''s",
         "is not one SQL expression: unterminated quoted string at character 1"},
        {"open-identifier", "\"x",
         "is not one SQL expression: unterminated quoted identifier at character 1"},
        {"open-dollar-quote", "$t$ a",
         "is not one SQL expression: unterminated dollar-quoted string at character 1"},
        {"backslash-in-a-plain-literal", "'C:\\data\\'",
         "reads otherwise where standard_conforming_strings is off (a backslash in a string "
         "literal): write the literal as E'...' with each backslash doubled"},
        {"column-constraint-after-the-default", "0 REFERENCES public.customer (id)",
         "carries column constraints after its expression"},
        {"column-reference", "abc", "names a column, which PostgreSQL takes in no default"},
        {"quoted-column-reference", "\"Col;umn\"",
         "names a column, which PostgreSQL takes in no default"},
        {"parameter", "$1", "holds a parameter ($1), which no default can have"},
        {"subquery", "(SELECT 1)", "holds a subquery, which PostgreSQL takes in no default"},
        {"nul-character", "E'a\\0b'",
         "is not one SQL expression: invalid byte sequence for encoding \"UTF8\": 0x00"},
    };
    for (const auto &row : defaults) {
        const QString value = QString::fromUtf8(row.value);
        QTest::newRow(row.name) << withDefault(value) << QString() << 11
                                << prefix.arg(value) + QString::fromUtf8(row.fault);
    }

    const auto notification = [](const QString &parameter) {
        return QStringLiteral(
                   "<notification name=\"unitChanged\" notificationTypes=\"AfterInsert\">"
                   "<parameter pos=\"1\" name=\"%1\" type=\"int\"/></notification>")
            .arg(parameter.toHtmlEscaped());
    };
    const QString injected =
        QStringLiteral("id AS text)); CREATE TABLE x (y int); PERFORM (CAST(1");
    // The text would close the CAST in the function's body and go on with statements of its own. A
    // parameter has to be a column of the table, so it is refused by the same rule as a misspelt
    // name.
    QTest::newRow("notification-parameter-statements")
        << QStringLiteral("<column name=\"id\" datatype=\"integer\"/>") << notification(injected)
        << 5
        << QStringLiteral("Parameter '%1' of notification 'unitChanged' of table 'unit' is not a "
                          "column of the table")
               .arg(injected);
    QTest::newRow("notification-parameter-misspelt")
        << QStringLiteral("<column name=\"id\" datatype=\"integer\"/>")
        << notification(QStringLiteral("ident")) << 5
        << "Parameter 'ident' of notification 'unitChanged' of table 'unit' is not a column of "
           "the table";
    // The column pos exists in the description but not in the table, where its coordinates stand.
    // The message therefore explains which names can be used.
    QTest::newRow("notification-parameter-point")
        << QStringLiteral("<column name=\"id\" datatype=\"integer\"/>"
                          "<column name=\"pos\" datatype=\"point_2d\"/>")
        << notification(QStringLiteral("pos")) << 5
        << "Parameter 'pos' of notification 'unitChanged' of table 'unit' is not a column of the "
           "table: a point is stored as its coordinate columns pos_x, pos_y ..., and a "
           "notification sends one value; name one of them";
    // The body of the function stands between two $$ marks, so the same marks inside a name would
    // end it early. The parameter is a proper column here, which leaves the name as the only
    // mistake.
    QTest::newRow("notification-name-ending-the-function-body")
        << QStringLiteral("<column name=\"id\" datatype=\"integer\"/>")
        << notification(QStringLiteral("id"))
               .replace(QStringLiteral("unitChanged"), QStringLiteral("unit$$Changed"))
        << 5
        << "Notification 'unit$$Changed' of table 'unit' with parameter 'id': '$$' in either "
           "would end the body of its trigger function";
    // Two attributes of the destination are no plain names here, and the message expected is the
    // one about the column. The next row has a proper column and expects the message about the
    // abbreviation.
    QTest::newRow("foreign-key-into-another-service")
        << QStringLiteral("<column name=\"id\" datatype=\"integer\"/>\n"
                          "<column name=\"c\" datatype=\"integer\" isForeignKey=\"1\"/>\n"
                          "<foreignKey name=\"f\"><source table=\"unit\" column=\"c\"/>"
                          "<destination serviceAbbr=\"xyz&#10;DROP TABLE abc.unit;\" "
                          "schema=\"xyz\" table=\"owner\" column=\"id) ON DELETE CASCADE; "
                          "DROP TABLE y; --\"/></foreignKey>")
        << QString() << 12
        << "Foreign key 'f' of table 'unit': its destination column 'id) ON DELETE CASCADE; DROP "
           "TABLE y; --' is not a plain SQL identifier";
    // The abbreviation would be written into a line of the script that names the services it
    // depends on. A line break in it would end that line and let the rest stand on its own.
    QTest::newRow("foreign-key-dependency-line")
        << QStringLiteral("<column name=\"id\" datatype=\"integer\"/>\n"
                          "<column name=\"c\" datatype=\"integer\" isForeignKey=\"1\"/>\n"
                          "<foreignKey name=\"f\"><source table=\"unit\" column=\"c\"/>"
                          "<destination serviceAbbr=\"xyz&#10;DROP TABLE abc.unit;\" "
                          "schema=\"xyz\" table=\"owner\" column=\"id\"/></foreignKey>")
        << QString() << 12
        << "Foreign key 'f' of table 'unit': its destination service abbreviation 'xyz\nDROP "
           "TABLE abc.unit;' is not a plain SQL identifier";
    QTest::newRow("view-filter")
        << QStringLiteral("<column name=\"id\" datatype=\"integer\"/>"
                          "<column name=\"exercise_id\" datatype=\"integer\"/>")
        << QStringLiteral("VIEWS") << 13
        << "Filter 'exercise_id = 1; DROP TABLE unit' of view 'unit_list' is not one SQL "
           "condition";
}

void TestSqlGenerator::injectedText()
{
    QFETCH(QString, columns);
    QFETCH(QString, more);
    QFETCH(int, line);
    QFETCH(QString, message);

    // One element per line, so that the record's line tells which element it is about.
    const bool view = more == QLatin1String("VIEWS");
    const QString sections =
        QStringLiteral("<dbServiceStructs>\n<serviceStruct name=\"Unit\" table=\"unit\">\n%1\n"
                       "</serviceStruct>\n</dbServiceStructs>\n<tables>\n<table name=\"unit\">\n"
                       "%2\n</table>\n</tables>\n%3")
            .arg(view ? QString() : more, columns,
                 view ? QStringLiteral("<views><view name=\"unit_list\" base=\"unit\" "
                                       "filter=\"exercise_id = 1; DROP TABLE unit\"/></views>")
                      : QString());
    QTemporaryDir dir;
    const auto generator =
        generatorFor(dir, serviceXml(sections, QStringLiteral("exerciseDependency=\"global\"")));
    QVERIFY(generator && generator->isValid());
    Wex::LogCapture capture(Wex::Error);
    QVERIFY(!generator->generateData(0));
    const QStringList errors = capture.texts(sqlCategory, Wex::Error);
    QVERIFY2(errors.join(QLatin1Char('\n')).contains(message),
             qPrintable(errors.join(QLatin1Char('\n'))));
    bool located = false;
    for (const CodeGen::Diagnostic &d : generator->diagnostics()) {
        // Each diagnostic with the expected text is checked for level and line, and at least one
        // must be found. A match in the log alone would not show that the message is tied to its
        // element.
        if (d.text.contains(message)) {
            QCOMPARE(d.level, CodeGen::Diagnostic::Error);
            QCOMPARE(d.location.line, line);
            located = true;
        }
    }
    QVERIFY(located);
    const QString prefix = dir.path() + QLatin1Char('/');
    // A refused description must leave no script behind, not even an empty file.
    QVERIFY(!generator->writeSql(prefix, CodeGen::Global));
    QVERIFY(!QFileInfo::exists(prefix + QStringLiteral("abc.sql")));
}

// Defaults PostgreSQL takes in CREATE TABLE but that fail every insert taking them (an integer
// beyond its column's type: "smallint out of range"), or that name a sequence the scripts do not
// create ("relation ... does not exist"). The limits, the service's own sequences and another
// service's are taken.
void TestSqlGenerator::defaultsTheColumnTakes_data()
{
    // The third column is a part of the expected fault; when it is empty, generation must succeed.
    QTest::addColumn<QString>("datatype");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("fault"); // empty: taken
    const QString range = QStringLiteral("is out of the range of the column's type");
    const QString sequence = QStringLiteral("which the scripts do not create");
    // The pairs of rows stand directly at the limits: -32768 and 32767 are taken, -32769 is not.
    // The limit must not be compared with the digits alone, since the lowest value has a larger
    // amount than the highest.
    QTest::newRow("smallint-highest") << "smallint"
                                      << "32767" << QString();
    QTest::newRow("smallint-lowest") << "smallint"
                                     << "-32768" << QString();
    QTest::newRow("smallint-over") << "smallint"
                                   << "70000" << range;
    QTest::newRow("smallint-under") << "smallint"
                                    << "-32769" << range;
    // A number in quotes is converted to the column's type when it is inserted, so it fails like
    // the plain number and is judged like it.
    QTest::newRow("smallint-text-over") << "smallint"
                                        << "'40000'" << range;
    QTest::newRow("integer-zero") << "integer"
                                  << "0" << QString();
    QTest::newRow("integer-over") << "integer"
                                  << "2147483648" << range;
    QTest::newRow("integer-lowest") << "integer"
                                    << "-2147483648" << QString();
    QTest::newRow("bigint-highest") << "bigint"
                                    << "9223372036854775807" << QString();
    QTest::newRow("bigint-over") << "bigint"
                                 << "9223372036854775808" << range;
    // A fraction is rounded when it is stored in an integer column, so it is no fault, whereas a
    // value beyond the range is.
    QTest::newRow("integer-fraction-rounds") << "integer"
                                             << "1.5" << QString();
    // The type numeric has no such range, so a number larger than any bigint is accepted.
    QTest::newRow("numeric-large") << "numeric"
                                   << "99999999999999999999" << QString();
    QTest::newRow("own-sequence") << "bigint"
                                  << "nextval('abc.unit_id_seq')" << QString();
    // Without a schema the name is looked up along the script's search path, which begins with the
    // service's own schema, so the sequence of column id is found.
    QTest::newRow("own-sequence-unqualified") << "bigint"
                                              << "nextval('unit_id_seq')" << QString();
    QTest::newRow("own-sequence-as-regclass")
        << "bigint"
        << "nextval('abc.unit_id_seq'::regclass)" << QString();
    // The sequence lies in a schema these scripts do not create, so its absence here says nothing
    // and the default is taken.
    QTest::newRow("another-service") << "bigint"
                                     << "nextval('other.item_id_seq')" << QString();
    QTest::newRow("missing-sequence") << "bigint"
                                      << "nextval('abc.nosuch_seq')" << sequence;
    QTest::newRow("missing-unqualified") << "bigint"
                                         << "nextval('nosuch_seq')" << sequence;
    // The call is found inside a larger expression too, not only when it is the whole default.
    QTest::newRow("missing-in-an-expression") << "bigint"
                                              << "nextval('nosuch_seq') * 2" << sequence;
}

void TestSqlGenerator::defaultsTheColumnTakes()
{
    QFETCH(QString, datatype);
    QFETCH(QString, value);
    QFETCH(QString, fault);
    const QString sections =
        QStringLiteral("<dbServiceStructs>\n<serviceStruct name=\"Unit\" table=\"unit\"/>\n"
                       "</dbServiceStructs>\n<tables>\n<table name=\"unit\">\n"
                       "<column name=\"id\" datatype=\"integer\" isPrimaryKey=\"1\">"
                       "<sequence start=\"1\" increment=\"1\"/></column>\n"
                       "<column name=\"c\" datatype=\"%1\" default=\"%2\"/>\n</table>\n"
                       "</tables>\n")
            .arg(datatype, value.toHtmlEscaped());
    QTemporaryDir dir;
    const auto generator =
        generatorFor(dir, serviceXml(sections, QStringLiteral("exerciseDependency=\"global\"")));
    QVERIFY(generator && generator->isValid());
    Wex::LogCapture capture(Wex::Error);
    // One row table serves both outcomes: without a fault generation must succeed and the test
    // ends, with a fault the diagnostic is looked for below.
    QCOMPARE(generator->generateData(0), fault.isEmpty());
    if (fault.isEmpty())
        return;
    bool located = false;
    for (const CodeGen::Diagnostic &d : generator->diagnostics()) {
        if (d.isError() && d.text.contains(fault)) {
            QCOMPARE(d.location.line, 9); // the column c
            located = true;
        }
    }
    QVERIFY2(located, qPrintable(capture.texts(sqlCategory, Wex::Error).join(QLatin1Char('\n'))));
}

// What stands inside literals, quoted identifiers, dollar quotes, parentheses and brackets is
// the author's SQL: written unchanged. A parameter names its column in any letter case, as
// PostgreSQL folds unquoted names.
// A table without schema reaches no script, and its key's service abbreviation was never
// checked: it must not reach the header either, where a line break would start a psql
// meta-command.
void TestSqlGenerator::largeScriptsJudgedAsOneText_data()
{
    // Scripts large enough to be read in pieces, with the trouble where the first piece ends: the
    // verdict must be the one on the whole text, fault and line included.
    QTest::addColumn<QStringList>("trouble");
    // Lines placed behind the trouble, so they begin the next piece. Together with the column
    // faulty they tell whether something left open at the cut is completed later.
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<bool>("faulty");
    const QStringList none;
    QTest::newRow("sound") << QStringList{QStringLiteral("CREATE TABLE s.a (x integer);")} << none
                           << false;
    // A piece may end after a line that ends in a semicolon, but this semicolon stands in a
    // comment and ends no statement. The CREATE TABLE before it runs on into the next line, which
    // makes the script faulty.
    QTest::newRow("statement-ended-only-in-a-comment")
        << QStringList{QStringLiteral("CREATE TABLE s.a (x integer)"), QStringLiteral("-- a;")}
        << none << true;
    QTest::newRow("statement-open-at-the-cut")
        << QStringList{QStringLiteral("CREATE VIEW s.v AS"), QStringLiteral("-- v;")} << none
        << true;
    // The same beginning as in the row before, but the next piece goes on with a SELECT that
    // completes the view. Judging each piece on its own would report a fault here that the whole
    // text does not have.
    QTest::newRow("statement-continued-by-the-next-piece")
        << QStringList{QStringLiteral("CREATE VIEW s.v AS"), QStringLiteral("-- v;")}
        << QStringList{QStringLiteral("SELECT 1;")} << false;
    // The literal is never closed where it should be, so it runs on to the next apostrophe in the
    // following lines. A reader that starts afresh with the next piece would miss it.
    QTest::newRow("open-literal") << QStringList{QStringLiteral("COMMENT ON TABLE s.a IS 'open;")}
                                  << none << true;
    QTest::newRow("open-comment") << QStringList{QStringLiteral("/* open;")} << none << true;
    QTest::newRow("meta-command") << QStringList{QStringLiteral("\\! true;")} << none << true;
    // In a plain literal the meaning of a backslash depends on a server setting, so it counts as a
    // fault. The next row writes the same character doubled in an E literal, where it is
    // unambiguous.
    QTest::newRow("backslash-in-a-plain-literal")
        << QStringList{QStringLiteral("COMMENT ON TABLE s.a IS 'a\\';")} << none << true;
    QTest::newRow("backslash-in-an-escape-literal")
        << QStringList{QStringLiteral("COMMENT ON TABLE s.a IS E'a\\\\';")} << none << false;
}

void TestSqlGenerator::largeScriptsJudgedAsOneText()
{
    QFETCH(QStringList, trouble);
    QFETCH(QStringList, after);
    QFETCH(bool, faulty);
    // The semicolon in the literal is there on purpose: it ends no statement, and each line still
    // ends in a real one, which is a possible place for a cut.
    const QString filler =
        QStringLiteral("CREATE TABLE s.t%1 (id bigint NOT NULL, name text DEFAULT 'x;y');");
    // A piece is cut after the first line ending in ';' once it holds ScriptPieceBytes
    // characters, line breaks counted: the padding makes that line the trouble's last.
    constexpr qsizetype pieceChars = CodeGen::SqlGen::ScriptPieceBytes;
    qsizetype troubleChars = 0;
    for (const QString &line : trouble)
        troubleChars += line.size() + 1;
    QStringList lines;
    qsizetype chars = 0;
    int n = 0;
    // Fills the first piece up to about 300 characters before its end. That room is enough for the
    // padding line and for each row's trouble, so the count passed to the padding below stays
    // positive.
    while (chars + 300 < pieceChars) {
        lines.append(filler.arg(n++));
        chars += lines.last().size() + 1;
    }
    // With its two dashes and its line break this line has exactly the length still missing before
    // the trouble: the 3 in the calculation stands for those characters. After the trouble the
    // piece is then full to the character. The padding ends in x, so it is no place for a cut
    // itself.
    lines.append(QStringLiteral("--") +
                 QString(pieceChars - troubleChars - chars - 3, QLatin1Char('x')));
    lines += trouble;
    lines += after;
    // Enough sound lines behind the trouble to make further pieces, so the faulty one is not
    // simply the last.
    for (int i = 0; i < 8000; ++i)
        lines.append(filler.arg(n++));

    int wholeLine = 0;
    // The verdict on the joined text is the reference. Fault text and line of the other form must
    // equal it, whatever the row expects in detail.
    const QString whole = CodeGen::SqlGen::scriptFault(lines.join(QLatin1Char('\n')), &wholeLine);
    QCOMPARE(!whole.isEmpty(), faulty);
    // Owns the bytes that the views below only point at, so it must stay unchanged and alive until
    // the last comparison.
    QList<QByteArray> encoded;
    for (const QString &text : std::as_const(lines))
        encoded.append(text.toUtf8());
    const QList<QByteArrayView> parts(encoded.cbegin(), encoded.cend());
    int line = 0;
    // The overload takes the script as separate parts and is the one that may read it in pieces.
    // Both the message and the line number must come out as for the whole text, so lines have to
    // be counted across the pieces.
    QCOMPARE(CodeGen::SqlGen::scriptFault(parts, &line), whole);
    QCOMPARE(line, wholeLine);

    // Judged on the same threads as sound scripts, each script keeps its own verdict.
    const QList<QByteArrayView> sound = parts.sliced(parts.size() - 8000);
    const QList<CodeGen::SqlGen::ScriptVerdict> verdicts =
        CodeGen::SqlGen::scriptFaults({sound, parts, sound});
    QCOMPARE(verdicts.size(), 3);
    QCOMPARE(verdicts.at(0).fault, QString());
    QCOMPARE(verdicts.at(1).fault, whole);
    QCOMPARE(verdicts.at(1).line, wholeLine);
    QCOMPARE(verdicts.at(2).fault, QString());
}

void TestSqlGenerator::headerTakesOnlyCheckedNames()
{
    QTemporaryDir dir;
    const auto generator = generatorFor(
        dir, serviceXml(QStringLiteral(
                 "<dbServiceStructs><serviceStruct name=\"Unit\" table=\"unit\"/>"
                 "<serviceStruct name=\"Track\" table=\"track\"/></dbServiceStructs><tables>"
                 "<table name=\"unit\"><column name=\"id\" datatype=\"integer\"/>"
                 "<column name=\"c\" datatype=\"integer\" isForeignKey=\"1\"/>"
                 "<foreignKey name=\"f\"><source table=\"unit\" column=\"c\"/>"
                 "<destination serviceAbbr=\"other&#10;\\! id &gt; f\" schema=\"other\" "
                 "table=\"owner\" column=\"id\"/></foreignKey></table>"
                 "<table name=\"track\" exerciseDependency=\"global\">"
                 "<column name=\"id\" datatype=\"integer\"/></table></tables>")));
    QVERIFY(generator && generator->isValid());
    // Generation succeeds: table unit has no dependency, neither of its own nor from the service,
    // so its key and the name in it are not judged. Table track is there so that a global script
    // with a header exists.
    QVERIFY(generator->generateData(0));
    const QString script =
        generator->getAllSqlStmts(QStringLiteral("abc"), CodeGen::Global).join(QLatin1Char('\n'));
    QVERIFY2(script.contains(QLatin1String("abc.track")), qPrintable(script));
    // Neither a backslash nor the line about dependencies may appear. The second condition makes
    // sure the name was left out as a whole and not merely changed.
    QVERIFY2(!script.contains(QLatin1Char('\\')) && !script.contains(QLatin1String("DEPENDS")),
             qPrintable(script));
    // The list a caller gets follows the same rule as the header: a service is named only when a
    // key that reaches a script leads to it.
    QVERIFY(generator->getReferencedServices().isEmpty());
}

// Every service writes its functions into PUBLIC: fleet's unit_moved and fleet_unit's moved
// must stay two functions, whichever script is applied last.
void TestSqlGenerator::functionsOfTwoServicesNeverMeet()
{
    // Returns the first line of the first trigger function, which holds its name. A service that
    // cannot be loaded or generated gives an empty string, so the comparison below fails and shows
    // it.
    const auto firstFunction = [](const QTemporaryDir &dir, const QString &abbreviation,
                                  const QString &notification) {
        QByteArray xml = serviceXml(
            QStringLiteral("<dbServiceStructs><serviceStruct name=\"Unit\" table=\"unit\">"
                           "<notification name=\"%1\" notificationTypes=\"AfterInsert\">"
                           "<parameter pos=\"1\" name=\"id\" type=\"int\"/></notification>"
                           "</serviceStruct></dbServiceStructs><tables><table name=\"unit\">"
                           "<column name=\"id\" datatype=\"integer\"/></table></tables>")
                .arg(notification),
            QStringLiteral("exerciseDependency=\"global\""));
        xml.replace("abbreviation=\"abc\"", "abbreviation=\"" + abbreviation.toUtf8() + '"');
        const auto generator = generatorFor(dir, xml);
        if (!generator || !generator->generateData(0))
            return QString();
        return generator->getStatements(CodeGen::Global)
            .dbFunctions.value(0)
            .section(QLatin1Char('\n'), 0, 0);
    };
    // Each service gets a directory of its own, because both descriptions are written under the
    // same file name.
    QTemporaryDir first;
    QTemporaryDir second;
    const QString fleet =
        firstFunction(first, QStringLiteral("fleet"), QStringLiteral("unit_moved"));
    const QString fleetUnit =
        firstFunction(second, QStringLiteral("fleet_unit"), QStringLiteral("moved"));
    // Joined with an underscore both names would be fleet_unit_moved. The dot cannot occur in a
    // plain identifier, so it marks the border between abbreviation and notification without
    // doubt; it is also the reason for the quotes.
    QCOMPARE(fleet, QStringLiteral("CREATE OR REPLACE FUNCTION public.\"fleet.unit_moved\"()"));
    QCOMPARE(fleetUnit, QStringLiteral("CREATE OR REPLACE FUNCTION public.\"fleet_unit.moved\"()"));
}

void TestSqlGenerator::authorsExpressions()
{
    // Each value holds characters that would mean something outside: semicolons, comment marks,
    // backslashes, commas, brackets. Inside literals, dollar quotes and parentheses they belong to
    // the expression and must not be refused.
    const QStringList values{
        QStringLiteral("'a;b -- c /* d e, f'"), QStringLiteral("E'it\\'s; \\\\ fine'"),
        QStringLiteral("$t$ ; -- \\ $t$"),      QStringLiteral("coalesce(NULL, 'x')"),
        QStringLiteral("(ARRAY['a', 'b'])[1]"), QStringLiteral("'{}'::jsonb ->> 'k'"),
        QStringLiteral("0 /* a comment */"),    QStringLiteral("upper('x')")};
    QString columns = QStringLiteral("<column name=\"id\" datatype=\"integer\"/>");
    for (int i = 0; i < values.size(); ++i) {
        columns += QStringLiteral("<column name=\"c%1\" datatype=\"text\" default=\"%2\"/>")
                       .arg(i)
                       .arg(values.at(i).toHtmlEscaped());
    }
    QTemporaryDir dir;
    // The parameter is written ID while the column is id, and the notification is accepted all the
    // same. The last check, one function in the list, is what confirms it.
    const auto generator = generatorFor(
        dir, serviceXml(QStringLiteral("<dbServiceStructs><serviceStruct name=\"Unit\" "
                                       "table=\"unit\"><notification name=\"unitChanged\" "
                                       "notificationTypes=\"AfterInsert\"><parameter pos=\"1\" "
                                       "name=\"ID\" type=\"int\"/></notification>"
                                       "</serviceStruct></dbServiceStructs><tables><table "
                                       "name=\"unit\">%1</table></tables>")
                            .arg(columns),
                        QStringLiteral("exerciseDependency=\"global\"")));
    QVERIFY(generator && generator->isValid());
    Wex::LogCapture capture(Wex::Error);
    QVERIFY(generator->generateData(0));
    QCOMPARE(capture.texts(sqlCategory, Wex::Error), QStringList());
    const QString create = generator->getStatements(CodeGen::Global).createTables.constFirst();
    // The value must stand unchanged between DEFAULT and the end of its column. A comma follows
    // each column but the last, which is followed by a line break.
    for (const QString &value : values)
        QVERIFY2(create.contains(QStringLiteral(" DEFAULT ") + value + QLatin1Char(',')) ||
                     create.contains(QStringLiteral(" DEFAULT ") + value + QLatin1Char('\n')),
                 qPrintable(create));
    QCOMPARE(generator->getStatements(CodeGen::Global).dbFunctions.size(), 1);
}

// A name that psql would cut short at a backslash is refused at the name, alone: the
// statements the name stands in (and the check that no statement holds such a backslash) add
// nothing an author needs.
void TestSqlGenerator::oneMessageForARefusedName_data()
{
    QTest::addColumn<QString>("abbreviation");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QString>("message");

    // The table has a key of its own and a column c for the foreign key of the first row, so the
    // name in question is the only thing wrong in each row.
    const QString keyColumns = QStringLiteral(
        "<column name=\"id\" datatype=\"integer\" isPrimaryKey=\"1\"/><column name=\"c\" "
        "datatype=\"integer\" isForeignKey=\"1\"/>");
    const QString plain =
        QStringLiteral(": the name is not a plain SQL identifier (letters, digits, _ and $, "
                       "beginning with a letter or _)");
    // The key's declared name replaces its generated name, which is longer than 63 bytes.
    QTest::newRow("foreign-key") << QStringLiteral("abc")
                                 << keyColumns + QStringLiteral(
                                                     "<foreignKey name=\"k\\! rm -rf x\"><source "
                                                     "table=\"unit\" column=\"c\"/><destination "
                                                     "table=\"@KEY@\" column=\"id\"/></foreignKey>")
                                 << QStringLiteral("Foreign key 'k\\! rm -rf x' of table 'unit'") +
                                        plain;
    QTest::newRow("column") << QStringLiteral("abc")
                            << keyColumns + QStringLiteral(
                                                "<column name=\"call\\!sign\" datatype=\"text\"/>")
                            << QStringLiteral("Column 'call\\!sign' of table 'unit'") + plain;
    // The abbreviation is part of nearly each statement as the schema's name, which makes this the
    // row where the one fault could be reported most often.
    QTest::newRow("abbreviation") << QStringLiteral("fl\\!eet") << keyColumns
                                  << QStringLiteral("Service abbreviation 'fl\\!eet'") + plain;
}

void TestSqlGenerator::oneMessageForARefusedName()
{
    QFETCH(QString, abbreviation);
    QFETCH(QString, columns);
    QFETCH(QString, message);
    // With 55 characters in the table's name the generated key name has 10 + 55 + 3 = 68, over the
    // limit of 63. Only then is the declared name used, and only a name that is used gets into the
    // script.
    const QString keyTable = QStringLiteral("t") + QString(54, QLatin1Char('k'));
    columns.replace(QLatin1String("@KEY@"), keyTable);
    // Generated for both schemas, so the same name stands in two scripts and could be told twice.
    QByteArray xml = serviceXml(withKeyTable(unitTable(columns), keyTable),
                                QStringLiteral("exerciseDependency=\"global,exercise\""));
    xml.replace("abbreviation=\"abc\"", "abbreviation=\"" + abbreviation.toUtf8() + '"');
    QTemporaryDir dir;
    const auto generator = generatorFor(dir, xml);
    QVERIFY(generator && generator->isValid());
    Wex::LogCapture capture(Wex::Error);
    QVERIFY(!generator->generateData(1));
    QStringList errors;
    for (const CodeGen::Diagnostic &diagnostic : generator->diagnostics()) {
        if (diagnostic.isError()) {
            errors.append(diagnostic.text);
            QVERIFY2(diagnostic.location.line > 0, qPrintable(diagnostic.text));
        }
    }
    // The complete list must be this one message. Any further error about a statement that holds
    // the name would make the lists differ.
    QCOMPARE(errors, QStringList{message});
}

// The abbreviation is the global schema's name: never a schema PostgreSQL keeps for itself or
// every database shares, nor one of the exercise schemas.
void TestSqlGenerator::schemaAbbreviations_data()
{
    // An empty fault means that the abbreviation is accepted.
    QTest::addColumn<QString>("abbreviation");
    QTest::addColumn<QString>("fault"); // empty: generated

    const QString system = QStringLiteral("the prefix pg_ is kept for the system schemas");
    const QString shared = QStringLiteral("is a schema every database shares");
    const QString exercise = QStringLiteral("has the form of an exercise schema (ex_<number>)");
    // The next row has the same prefix in capitals. Names are folded before they are judged, since
    // unquoted PG_Fleet is pg_fleet to PostgreSQL.
    QTest::newRow("pg-prefix") << "pg_fleet" << system;
    QTest::newRow("pg-prefix-upper-case") << "PG_Fleet" << system;
    QTest::newRow("public") << "public" << shared;
    QTest::newRow("public-upper-case") << "Public" << shared;
    QTest::newRow("information-schema") << "information_schema" << shared;
    // Exercise 1 is the one generated, ex_12 in the next row belongs to another. Both are refused,
    // because the script of that exercise would write into the same schema.
    QTest::newRow("this-exercise") << "ex_1" << exercise;
    QTest::newRow("other-exercise") << "ex_12" << exercise;
    // The last three rows come close to a refused form without having it: no underscore after pg,
    // letters instead of a number after ex_, and public only as a beginning. They keep the check
    // from refusing too much.
    QTest::newRow("pg-without-underscore") << "pgfleet" << QString();
    QTest::newRow("ex-with-letters") << "ex_fleet" << QString();
    QTest::newRow("public-prefix") << "public_fleet" << QString();
}

void TestSqlGenerator::schemaAbbreviations()
{
    QFETCH(QString, abbreviation);
    QFETCH(QString, fault);
    QByteArray xml = serviceXml(
        unitTable(QStringLiteral("<column name=\"id\" datatype=\"integer\" isPrimaryKey=\"1\"/>")),
        QStringLiteral("exerciseDependency=\"global,exercise\""));
    xml.replace("abbreviation=\"abc\"", "abbreviation=\"" + abbreviation.toUtf8() + '"');
    QTemporaryDir dir;
    const auto generator = generatorFor(dir, xml);
    QVERIFY(generator && generator->isValid());
    Wex::LogCapture capture(Wex::Error);
    QCOMPARE(generator->generateData(1), fault.isEmpty());
    QStringList errors;
    for (const CodeGen::Diagnostic &diagnostic : generator->diagnostics()) {
        if (!diagnostic.isError())
            continue;
        errors.append(diagnostic.text);
        // At the service element, line 2 of the file.
        QCOMPARE(diagnostic.location.line, 2);
    }
    if (fault.isEmpty()) {
        QCOMPARE(errors, QStringList());
        return;
    }
    QCOMPARE(errors.size(), 1);
    // The message shows the abbreviation folded to lower case, so the row PG_Fleet expects
    // pg_fleet. Checking the beginning also makes sure the message is about the abbreviation and
    // not about a table that carries it.
    QVERIFY2(errors.first().startsWith(
                 QStringLiteral("Service abbreviation '%1': ").arg(abbreviation.toLower())),
             qPrintable(errors.first()));
    QVERIFY2(errors.first().contains(fault), qPrintable(errors.first()));
}

// A timestamp column holds milliseconds since 1970 (bigint): the current time in the spellings
// PostgreSQL takes becomes milliseconds; a number stays; anything else would be a timestamp
// PostgreSQL does not put into the column, and is refused at the column.
void TestSqlGenerator::timestampDefaults_data()
{
    // The value is the default in the description, the third column the text expected behind
    // DEFAULT. With an empty text the default must be refused.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("optional");
    QTest::addColumn<QString>("written"); // empty: refused

    // The function extract gives seconds with a fraction; multiplied by 1000 they become
    // milliseconds, the unit of the column.
    const QString now = QStringLiteral("(extract(epoch from now()) * 1000)");
    QTest::newRow("now") << "now()"
                         << "0" << now;
    QTest::newRow("now-blank-before-parentheses") << "now ()"
                                                  << "0" << now;
    QTest::newRow("now-blanks-inside") << " NOW( ) "
                                       << "0" << now;
    // A precision of 3 digits keeps the milliseconds, and 6 digits in the next row keeps even
    // more, so nothing is lost by writing the common form with now().
    QTest::newRow("current-timestamp-milliseconds") << "current_timestamp(3)"
                                                    << "0" << now;
    QTest::newRow("localtimestamp-microseconds") << "LOCALTIMESTAMP ( 6 )"
                                                 << "0" << now;
    QTest::newRow("optional-column") << "current_timestamp (3)"
                                     << "1" << now;
    // A precision of 0 asks for whole seconds. Replacing it by now() would bring back the
    // fraction, so the author's call is kept inside the conversion.
    QTest::newRow("current-timestamp-seconds")
        << "current_timestamp(0)"
        << "0"
        << "(extract(epoch from current_timestamp(0)) * 1000)";
    QTest::newRow("milliseconds") << "1600000000000"
                                  << "0"
                                  << "1600000000000";
    QTest::newRow("null") << "NULL"
                          << "0"
                          << "NULL";
    // It gives a time too, but it is not among the spellings that are converted, so it is refused
    // and not written as it stands.
    QTest::newRow("statement-timestamp") << "statement_timestamp()"
                                         << "0" << QString();
    QTest::newRow("date-literal") << "'2020-01-01'"
                                  << "0" << QString();
    // The precision of a timestamp goes up to 6 digits, so 7 is not treated as a spelling of the
    // current time.
    QTest::newRow("precision-out-of-range") << "current_timestamp(7)"
                                            << "0" << QString();
    QTest::newRow("optional-date-literal") << "'2020-01-01'"
                                           << "1" << QString();
}

void TestSqlGenerator::timestampDefaults()
{
    QFETCH(QString, value);
    QFETCH(QString, optional);
    QFETCH(QString, written);
    QTemporaryDir dir;
    const auto generator = generatorFor(
        dir, serviceXml(QStringLiteral("<dbServiceStructs>\n<serviceStruct name=\"Unit\" "
                                       "table=\"unit\"/>\n</dbServiceStructs>\n<tables>\n<table "
                                       "name=\"unit\">\n<column name=\"id\" datatype=\"integer\" "
                                       "isPrimaryKey=\"1\"/>\n<column name=\"last_report\" "
                                       "datatype=\"timestamp\" isOptional=\"%1\" "
                                       "default=\"%2\"/>\n</table>\n</tables>")
                            .arg(optional, value.toHtmlEscaped()),
                        QStringLiteral("exerciseDependency=\"global\"")));
    QVERIFY(generator && generator->isValid());
    Wex::LogCapture capture(Wex::Error);
    QCOMPARE(generator->generateData(0), !written.isEmpty());
    QStringList errors;
    for (const CodeGen::Diagnostic &diagnostic : generator->diagnostics()) {
        if (!diagnostic.isError())
            continue;
        errors.append(diagnostic.text);
        QCOMPARE(diagnostic.location.line, 9);
    }
    // Accepted rows have to give the exact text behind the column's stored type bigint. The rows
    // that are refused go on to the message, which lists the spellings that are possible.
    if (!written.isEmpty()) {
        QCOMPARE(errors, QStringList());
        const QString create =
            generator->getStatements(CodeGen::Global).createTables.join(QLatin1Char('\n'));
        QVERIFY2(create.contains(QStringLiteral("last_report bigint DEFAULT ") + written),
                 qPrintable(create));
        return;
    }
    QCOMPARE(errors,
             QStringList{QStringLiteral(
                             "Default '%1' of column 'last_report' of table 'unit' is no number: "
                             "the column holds its time as milliseconds since 1970 (bigint), so "
                             "its default must be now(), current_timestamp or localtimestamp "
                             "(made milliseconds), a number of milliseconds or NULL")
                             .arg(value)});
}

// Generated names are cut as PostgreSQL cuts identifiers: at 63 bytes of UTF-8, never inside a
// character.
// PostgreSQL cuts a name at 63 bytes of UTF-8, never inside a character; the key's name is
// "PK_" and the table's name cut so.
void TestSqlGenerator::identifierCut_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("keyName");

    const QString twoBytes(QChar(0x00e4));
    const QString threeBytes(QChar(0x8eca));
    const QString fourBytes = QString::fromUcs4(U"\U00020BB7"); // a surrogate pair in UTF-16
    // With "PK_" taking 3 bytes, 60 remain. The uncut table names need 80, 90 and 80 bytes, and
    // the cut keeps 30 letters of two bytes, 20 of three and 15 of four, each filling the 60
    // exactly.
    QTest::newRow("two-byte-letters") << twoBytes.repeated(40) << twoBytes.repeated(30);
    QTest::newRow("three-byte-letters") << threeBytes.repeated(30) << threeBytes.repeated(20);
    QTest::newRow("four-byte-letters") << fourBytes.repeated(20) << fourBytes.repeated(15);
    // 3 + 1 + 14 * 4 = 60 bytes; the fifteenth letter would end at byte 64.
    QTest::newRow("four-byte-letter-across-the-cut")
        << QStringLiteral("a") + fourBytes.repeated(20)
        << QStringLiteral("a") + fourBytes.repeated(14);
    // 3 + 2 + 19 * 3 = 62 bytes: no room for a twentieth.
    QTest::newRow("three-byte-letter-across-the-cut")
        << twoBytes + threeBytes.repeated(25) << twoBytes + threeBytes.repeated(19);
    // Exactly 63 bytes with the prefix, so nothing is cut. A comparison that cut at 63 instead of
    // above it would lose the last letter.
    QTest::newRow("at-the-cut") << threeBytes.repeated(20) << threeBytes.repeated(20);
}

void TestSqlGenerator::identifierCut()
{
    QFETCH(QString, table);
    QFETCH(QString, keyName);
    QTemporaryDir dir;
    const auto generator = generatorFor(
        dir, serviceXml(QStringLiteral("<dbServiceStructs><serviceStruct name=\"S\" table=\"%1\"/>"
                                       "</dbServiceStructs><tables><table name=\"%1\">"
                                       "<column name=\"id\" datatype=\"integer\" "
                                       "isPrimaryKey=\"1\"/></table></tables>")
                            .arg(table),
                        QStringLiteral("exerciseDependency=\"global\"")));
    QVERIFY(generator && generator->isValid());
    QVERIFY(generator->generateData(0));
    // The name is read from the list of items, where it must already be cut: it is the name under
    // which the key can be found in the database.
    QCOMPARE(generator->getSqlItems(CodeGen::Global).primaryKeys,
             QStringList{QStringLiteral("PK_") + keyName});
}

// A negative exercise number names a schema PostgreSQL does not take unquoted: refused when the
// exercise script holds anything, harmless otherwise.
void TestSqlGenerator::negativeExercise()
{
    // The same table once in the exercise schema and once in the global one, both generated for
    // exercise -1.
    for (const char *dependency : {"exercise", "global"}) {
        QTemporaryDir dir;
        const auto generator = generatorFor(
            dir, serviceXml(unitTable(
                     QStringLiteral("<column name=\"id\" datatype=\"integer\"/>"),
                     QStringLiteral("exerciseDependency=\"%1\"").arg(QLatin1String(dependency)))));
        QVERIFY(generator && generator->isValid());
        Wex::LogCapture capture(Wex::Error);
        const bool exercise = QLatin1String(dependency) == QLatin1String("exercise");
        // For the global table the exercise script is empty and the schema ex_-1 is named nowhere,
        // so generation succeeds. For the exercise table the minus sign makes the name no plain
        // identifier.
        QCOMPARE(generator->generateData(-1), !exercise);
        if (exercise) {
            QVERIFY2(capture.texts(sqlCategory, Wex::Error)
                         .join(QLatin1Char('\n'))
                         .contains(QStringLiteral("Exercise schema 'ex_-1' (exercise number -1): "
                                                  "the name is not a plain SQL identifier")),
                     qPrintable(capture.texts(sqlCategory, Wex::Error).join(QLatin1Char('\n'))));
        }
    }
}

// Runs the tests with a QCoreApplication, so no display is needed. The class is declared in a
// source file, which is why the moc output is included behind it.
QTEST_GUILESS_MAIN(TestSqlGenerator)
#include "tst_sqlgenerator.moc"
