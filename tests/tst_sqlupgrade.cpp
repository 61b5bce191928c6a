// SqlUpgrade on pairs of small descriptions: what loses data is refused at the element it is
// about unless allowed, and then carried out; what keeps the data is planned in place. That the
// statements do on PostgreSQL what they promise is codegen.postgres.upgrade's part.
#include <CodeGen/SqlGenerator.h>
#include <CodeGen/SqlUpgrade.h>

#include <QtTest>

namespace {

// A global service with one service struct per table; tables is the body of <tables>.
QString service(const QString &tables)
{
    // Builds one serviceStruct line for a table found in the text, so a row only has to write its
    // tables. Table t gives <serviceStruct name="St" table="t"/>.
    QString structs;
    // Matches only when name is the first attribute and holds nothing but lower-case letters and
    // underlines. A table written otherwise would get no service struct, so rows that add
    // attributes put them after the name.
    static const QRegularExpression tableName(QStringLiteral("<table name=\"([a-z_]+)\""));
    QRegularExpressionMatchIterator it = tableName.globalMatch(tables);
    while (it.hasNext()) {
        const QString name = it.next().captured(1);
        structs += QStringLiteral("    <serviceStruct name=\"S%1\" table=\"%1\"/>\n").arg(name);
    }
    // Passing both texts in one arg call fills them in a single pass, so a percent sign inside a
    // table description is not taken for a place marker.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<service namespace=\"Abc\" abbreviation=\"abc\" procNames=\"abc_server\" "
               "exerciseDependency=\"global\">\n"
               "  <dbServiceStructs>\n%1  </dbServiceStructs>\n"
               "  <tables>\n%2  </tables>\n</service>\n")
        .arg(structs, tables);
}

// The line of the first line of text holding marker.
int lineOf(const QString &text, const QString &marker)
{
    // Counts the newlines before the marker and adds one, since locations count from 1. With table
    // t alone, six lines come before its <table> element, so lineOf gives 7 for it and 9 for a
    // column that follows id. A marker that is not there gives -1.
    const qsizetype at = text.indexOf(marker);
    return at < 0 ? -1 : int(text.left(at).count(QLatin1Char('\n'))) + 1;
}

// Holds two descriptions on disk and the generators read from them. The generators are declared
// after the directory and so are destroyed before it, and the directory takes its files along when
// it goes. from and to are null until make has succeeded.
struct Pair
{
    QTemporaryDir dir;
    // Both paths are kept because a refusal is compared with the file it is located in.
    QString oldFile;
    QString newFile;
    std::unique_ptr<CodeGen::SqlGenerator> from;
    std::unique_ptr<CodeGen::SqlGenerator> to;

    // Returns false as soon as a step fails, so a caller has to check the result before it
    // dereferences from or to.
    bool make(const QString &oldText, const QString &newText)
    {
        oldFile = dir.filePath(QStringLiteral("old.xml"));
        newFile = dir.filePath(QStringLiteral("new.xml"));
        // The file object lives for one pass of the loop. Its destructor closes the file and
        // flushes what is still buffered, so both texts are on disk before the generators open
        // them.
        for (const auto &[file, text] :
             {std::pair{oldFile, oldText}, std::pair{newFile, newText}}) {
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0)
                return false;
        }
        from = std::make_unique<CodeGen::SqlGenerator>(oldFile);
        to = std::make_unique<CodeGen::SqlGenerator>(newFile);
        // The chain stops at the first failure: data is generated only once both descriptions have
        // proven valid.
        return from->isValid() && to->isValid() && from->generateData(0) && to->generateData(0);
    }
};

// Left open on purpose: a row appends its further columns and then the closing tag. Two rows also
// replace the text name="t"> in it, so that spelling has to stay in step with them.
const QString tableT = QStringLiteral("    <table name=\"t\">\n"
                                      "      <column name=\"id\" datatype=\"integer\" "
                                      "isPrimaryKey=\"1\"/>\n");

} // namespace

// Qt Test runs a slot once per row of the slot with the same name and the suffix _data. A row
// makes its own Pair, so nothing carries over from one row to the next.
class TestSqlUpgrade : public QObject
{
    Q_OBJECT
private slots:
    void refusesWhatLosesData_data();
    void refusesWhatLosesData();
    void keepsTheData_data();
    void keepsTheData();
    void sameDescriptionChangesNothing();
};

// A row holds one lossy change between otherwise equal descriptions, since the test expects
// exactly one diagnostic.
void TestSqlUpgrade::refusesWhatLosesData_data()
{
    QTest::addColumn<QString>("oldTables");
    QTest::addColumn<QString>("newTables");
    QTest::addColumn<bool>("atOld"); // the refusal is located in the old description
    // Start of the element the refusal has to point at. It includes the opening bracket and the
    // tag name, so it can not match a serviceStruct line further up.
    QTest::addColumn<QString>("marker");
    // Only the beginning of the message; the test looks for the rest, the option's name,
    // separately.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("allowed"); // the statement that carries it out

    const QString end = QStringLiteral("    </table>\n");
    const auto column = [](const QString &name, const QString &type) {
        return QStringLiteral("      <column name=\"%1\" datatype=\"%2\"/>\n").arg(name, type);
    };
    QTest::newRow("column removed")
        << tableT + column(QStringLiteral("a"), QStringLiteral("text")) + end << tableT + end
        << true << QStringLiteral("<column name=\"a\"")
        << QStringLiteral("Column 'a' of table 't' is not in the new description")
        << QStringLiteral("ALTER TABLE abc.t DROP COLUMN a;");
    const QString tableU = QStringLiteral("    <table name=\"u\">\n") +
                           column(QStringLiteral("id"), QStringLiteral("integer")) + end;
    QTest::newRow("table removed")
        << tableT + end + tableU << tableT + end << true << QStringLiteral("<table name=\"u\"")
        << QStringLiteral("Table 'u' is not in the new description")
        << QStringLiteral("DROP TABLE abc.u;");
    // Conversions that can drop part of a value: 3000000000 fits bigint but not integer, 1.5 loses
    // its fraction as an integer, and numeric can hold more digits than double precision.
    const struct
    {
        const char *name;
        const char *from;
        const char *to;
    } narrower[] = {
        {"bigint to integer", "bigint", "integer"},
        {"text to integer", "text", "integer"},
        {"double precision to integer", "double precision", "integer"},
        {"numeric to double precision", "numeric", "double precision"},
    };
    // The column is in both descriptions, so the refusal points at the new one, where the narrower
    // type is written. The type goes into the statement twice, as in TYPE integer USING
    // a::integer.
    for (const auto &row : narrower) {
        const QString from = QLatin1String(row.from);
        const QString to = QLatin1String(row.to);
        QTest::newRow(row.name)
            << tableT + column(QStringLiteral("a"), from) + end
            << tableT + column(QStringLiteral("a"), to) + end << false
            << QStringLiteral("<column name=\"a\"")
            << QStringLiteral("Column 'a' of table 't' changes its type from %1 to %2")
                   .arg(from, to)
            << QStringLiteral("ALTER TABLE abc.t ALTER COLUMN a TYPE %1 USING a::%1;").arg(to);
    }
    // The attribute on the table overrides the service's global default. Seen from the global
    // script the table disappears, which is why the statement looked for there is a DROP TABLE.
    // The copy is needed because replace changes the string it is called on.
    QTest::newRow("table moves to the exercise schema")
        << tableT + end
        << QString(tableT).replace(QStringLiteral("name=\"t\">"),
                                   QStringLiteral("name=\"t\" exerciseDependency=\"exercise\">")) +
               end
        << false << QStringLiteral("<table name=\"t\"")
        << QStringLiteral("Table 't' moves from the global schema to the exercise schema")
        << QStringLiteral("DROP TABLE abc.t;");
}

void TestSqlUpgrade::refusesWhatLosesData()
{
    QFETCH(QString, oldTables);
    QFETCH(QString, newTables);
    QFETCH(bool, atOld);
    QFETCH(QString, marker);
    QFETCH(QString, message);
    QFETCH(QString, allowed);
    Pair pair;
    QVERIFY(pair.make(service(oldTables), service(newTables)));

    // One upgrade object serves both halves of the test: first it refuses, then the same object
    // has to carry the change out.
    CodeGen::SqlUpgrade upgrade(*pair.from, *pair.to);
    QVERIFY(!upgrade.generate());
    // Copied into a local list, so the reference taken from it below does not depend on what the
    // upgrade object does later.
    const CodeGen::Diagnostics diagnostics = upgrade.diagnostics();
    QCOMPARE(diagnostics.size(), 1);
    const CodeGen::Diagnostic &refusal = diagnostics.first();
    QVERIFY(refusal.isError());
    QVERIFY2(refusal.text.startsWith(message), qPrintable(refusal.text));
    QVERIFY2(refusal.text.contains(QLatin1String("--allow-data-loss")), qPrintable(refusal.text));
    QCOMPARE(refusal.location.file, atOld ? pair.oldFile : pair.newFile);
    // service gives the same text for the same tables, so building it again yields the line
    // numbers of the file on disk.
    QCOMPARE(refusal.location.line, lineOf(service(atOld ? oldTables : newTables), marker));
    // A refusal leaves no partial plan, and the attempt to write it must fail without leaving a
    // file. The missing file also matters below: once it exists, it can only come from the second,
    // allowed run.
    QVERIFY(upgrade.getStatements(CodeGen::Global).isEmpty());
    QVERIFY(!upgrade.writeSql(pair.dir.path() + QLatin1Char('/'), CodeGen::Global));
    QVERIFY(!QFile::exists(pair.dir.filePath(QStringLiteral("abc_upgrade.sql"))));

    upgrade.setAllowDataLoss(true);
    QVERIFY(upgrade.generate());
    // contains compares whole list entries, so the expected statement has to match to the last
    // character, semicolon included. On failure the planned statements are printed.
    QVERIFY2(upgrade.getStatements(CodeGen::Global).contains(allowed),
             qPrintable(upgrade.getStatements(CodeGen::Global).join(QLatin1Char('\n'))));
    QVERIFY(upgrade.writeSql(pair.dir.path() + QLatin1Char('/'), CodeGen::Global));
    QVERIFY(QFile::exists(pair.dir.filePath(QStringLiteral("abc_upgrade.sql"))));
}

void TestSqlUpgrade::keepsTheData_data()
{
    QTest::addColumn<QString>("oldTables");
    QTest::addColumn<QString>("newTables");
    QTest::addColumn<QStringList>("statements"); // after the guard, in order

    const QString end = QStringLiteral("    </table>\n");
    // Widening uses the same ALTER COLUMN form as narrowing; the difference is that it needs no
    // permission.
    QTest::newRow("wider type")
        << tableT + QStringLiteral("      <column name=\"a\" datatype=\"integer\"/>\n") + end
        << tableT + QStringLiteral("      <column name=\"a\" datatype=\"bigint\"/>\n") + end
        << QStringList{QStringLiteral("ALTER TABLE abc.t ALTER COLUMN a TYPE bigint USING "
                                      "a::bigint;")};
    // previousName ties b to the old a, so the values move along. The rename has to come first
    // because the statement after it already speaks of b.
    QTest::newRow("column renamed, default changed")
        << tableT + QStringLiteral("      <column name=\"a\" datatype=\"integer\"/>\n") + end
        << tableT +
               QStringLiteral("      <column name=\"b\" previousName=\"a\" datatype=\"integer\" "
                              "default=\"3\"/>\n") +
               end
        << QStringList{QStringLiteral("ALTER TABLE abc.t RENAME COLUMN a TO b;"),
                       QStringLiteral("ALTER TABLE abc.t ALTER COLUMN b SET DEFAULT 3;")};
    // The default is SQL text: the single quotes inside the attribute are part of it and arrive
    // unchanged in the statement.
    QTest::newRow("column added with a default")
        << tableT + end
        << tableT +
               QStringLiteral("      <column name=\"a\" datatype=\"text\" default=\"'x'\"/>\n") +
               end
        << QStringList{QStringLiteral("ALTER TABLE abc.t ADD COLUMN a text DEFAULT 'x';")};
    // The primary key's name holds the table's: it is made anew under the new name.
    QTest::newRow("table renamed")
        << tableT + end
        << QString(tableT).replace(QStringLiteral("name=\"t\">"),
                                   QStringLiteral("name=\"v\" previousName=\"t\">")) +
               end
        << QStringList{QStringLiteral("ALTER TABLE abc.t DROP CONSTRAINT PK_t_id;"),
                       QStringLiteral("ALTER TABLE abc.t RENAME TO v;"),
                       QStringLiteral("ALTER TABLE IF EXISTS abc.v ADD CONSTRAINT PK_v_id PRIMARY "
                                      "KEY (id);")};
}

void TestSqlUpgrade::keepsTheData()
{
    QFETCH(QString, oldTables);
    QFETCH(QString, newTables);
    QFETCH(QStringList, statements);
    Pair pair;
    QVERIFY(pair.make(service(oldTables), service(newTables)));
    CodeGen::SqlUpgrade upgrade(*pair.from, *pair.to);
    QVERIFY(upgrade.generate());
    // Not even a warning may be reported for a change that keeps the data.
    QCOMPARE(upgrade.diagnostics().size(), 0);
    QStringList got = upgrade.getStatements(CodeGen::Global);
    // Checked first because removeFirst must not be called on an empty list.
    QVERIFY(!got.isEmpty());
    got.removeFirst(); // the guard
    // Compares the full list, so a superfluous statement or a changed order fails as well as a
    // missing one.
    QCOMPARE(got, statements);
}

void TestSqlUpgrade::sameDescriptionChangesNothing()
{
    // Takes in a comment, a sequence and an index besides plain columns, so that a part compared
    // wrongly would show up as an unwanted statement.
    const QString tables =
        tableT +
        QStringLiteral("      <column name=\"a\" datatype=\"text\" comment=\"note\">\n"
                       "        <sequence start=\"1\" increment=\"1\"/>\n      </column>\n"
                       "      <constraint type=\"index\"><column name=\"a\"/></constraint>\n"
                       "    </table>\n");
    Pair pair;
    QVERIFY(pair.make(service(tables), service(tables)));
    CodeGen::SqlUpgrade upgrade(*pair.from, *pair.to);
    QVERIFY(upgrade.generate());
    const QStringList global = upgrade.getStatements(CodeGen::Global);
    // The single statement left is the guard, recognised by its text below; it is there even when
    // nothing has to change.
    QCOMPARE(global.size(), 1);
    QVERIFY(global.first().contains(QLatin1String("upgrade refused")));
    // Neither description has anything for the exercise schema: no script at all.
    QVERIFY(upgrade.getStatements(CodeGen::Exercise).isEmpty());
    // The script's name can be asked for although there is no statement to put into it.
    QCOMPARE(upgrade.scriptFileName(CodeGen::Exercise), QStringLiteral("abc_ex_0_upgrade.sql"));
}

QTEST_GUILESS_MAIN(TestSqlUpgrade)
#include "tst_sqlupgrade.moc"
