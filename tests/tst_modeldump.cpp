// What a built model hands out, every field of every getter's result, over every description the
// tests and examples hold: a change in how the model is stored must leave all of it as it was.
//
// Golden files: tests/data/model-dump/<description path with '/' as '~'>.txt, one per
// description. CODEGEN_UPDATE_GOLDEN=1 rewrites them; review every rewritten file with git diff.
#include <CodeGen/StructBuilder.h>
#include <CodeGen/XmlReader.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>

using namespace CodeGen;

namespace {

// Both paths come from macros defined outside this file. dataDir is the root of the test
// descriptions and of the golden files; sourceDir leads to the examples. text() also uses the two
// as the prefixes to blank out.
const QString dataDir = QStringLiteral(CODEGEN_TEST_DATA_DIR);
const QString sourceDir = QStringLiteral(CODEGEN_SOURCE_DIR);

// Paths of the checkout are left out, so the files do not depend on where it lies.
QString text(const QString &value)
{
    // A null string prints as a bare ~ and an empty one as a pair of quotes, so a change from one
    // to the other shows up as a difference.
    if (value.isNull())
        return QStringLiteral("~");
    QString result = value;
    // dataDir has to go before sourceDir: if the data directory lies below the source directory,
    // replacing the shorter prefix first would leave nothing for this line to match, and the
    // output would depend on the layout of the checkout.
    result.replace(dataDir, QStringLiteral("<data>"));
    result.replace(sourceDir, QStringLiteral("<source>"));
    // Backslashes are doubled before the next two lines add their own, which would otherwise be
    // doubled too. A real line break ends up as \n and a literal backslash followed by n as \\n,
    // so the two stay distinct. Escaping line breaks keeps each record on one line, which the
    // comparison by line relies on; escaping | keeps it usable as the field separator.
    result.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    result.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    result.replace(QLatin1Char('|'), QLatin1String("\\|"));
    return QLatin1Char('"') + result + QLatin1Char('"');
}

QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString location(const SourceLocation &l)
{
    return QStringLiteral("%1:%2:%3").arg(text(l.file)).arg(l.line).arg(l.column);
}

// The shared records a member points to: by content, and by identity with the table's own
// foreign keys (-1: none of them).
QString foreignKey(const QSharedPointer<ForeignKeyInformation> &fk,
                   const QList<QSharedPointer<ForeignKeyInformation>> &tableKeys)
{
    if (!fk)
        return QStringLiteral("-");
    // indexOf compares the shared pointers, not what they point to. A member holding the table's
    // second key ends in @1, while a separate copy with the same content ends in @-1, so lost
    // sharing becomes visible.
    return QStringLiteral("%1>%2.%3.%4@%5")
        .arg(text(fk->name), text(fk->destination.service), text(fk->destination.tableName),
             text(fk->destination.columnName))
        .arg(tableKeys.indexOf(fk));
}

QString enumeration(const QSharedPointer<EnumInformation> &ei)
{
    if (!ei)
        return QStringLiteral("-");
    QStringList values;
    // The values keep the order in which they are stored, so a reordering counts as a change. Keys
    // A and B with 0 and 1 print as {"A"=0,"B"=1}.
    for (const EnumKeyValuePair &v : ei->values)
        values.append(text(v.key) + QLatin1Char('=') + QString::number(v.value));
    return QStringLiteral("%1/%2/%3{%4}")
        .arg(text(ei->serviceName), text(ei->enumName), text(ei->tableName),
             values.join(QLatin1Char(',')));
}

// Every field of a member, in the order of the records.
QString member(const MemberInformation &mi,
               const QList<QSharedPointer<ForeignKeyInformation>> &tableKeys = {})
{
    const EaData &ea = mi.ea;
    const FullQualifiedColumnInformation &db = mi.db;
    const CppData &cpp = mi.cpp;
    // Fields carry no labels; the position is all that identifies them. Adding, removing or moving
    // an entry changes every member line in every golden file. Flags run together as digits in the
    // order written: a column that is only a primary key gives 1000000 in the group of seven.
    const QStringList fields = {
        text(ea.table),
        text(ea.column),
        text(ea.type),
        text(db.columnName),
        text(db.datatype),
        text(db.comment),
        text(db.defaultValue),
        flag(db.isPrimaryKey) + flag(db.isAssignmentForPrimaryTablePk) + flag(db.isForeignKey) +
            flag(db.generateSelectRemove) + flag(db.canBeNull) + flag(db.hasSequence) +
            flag(db.isOptional),
        QString::number(db.sequenceStart) + QLatin1Char('/') +
            QString::number(db.sequenceIncrement),
        text(db.previousName),
        location(db.location),
        text(db.table),
        flag(db.usedForInsert) + flag(db.usedForView) + flag(db.holdsMilliseconds),
        text(db.columnNameView),
        text(cpp.structName),
        text(cpp.memberName),
        text(cpp.defaultValue),
        flag(cpp.usedForCppStruct) + flag(cpp.usedForJson) + flag(cpp.isReadOnly) +
            flag(cpp.isOptional),
        text(cpp.type),
        text(cpp.ddsType),
        text(cpp.toVariantPre),
        text(cpp.toVariantPost),
        text(cpp.fromVariantPre1),
        text(cpp.fromVariantPre2),
        text(cpp.fromVariantPost),
        text(cpp.toJsonPre),
        text(cpp.toJsonPost),
        text(cpp.fromJsonPre2),
        text(cpp.fromJsonPost),
        flag(mi.isDdsKey),
        foreignKey(mi.fk, tableKeys),
        enumeration(mi.enumeration),
    };
    return QStringLiteral("    ") + fields.join(QLatin1Char('|'));
}

// Without tableKeys, every foreign key that is set prints @-1, because there is no table to look
// it up in. The json structures are printed that way.
void members(QStringList &out, const QList<MemberInformation> &list,
             const QList<QSharedPointer<ForeignKeyInformation>> &tableKeys = {})
{
    for (const MemberInformation &mi : list)
        out.append(member(mi, tableKeys));
}

void structure(QStringList &out, const CompleteStructInformation &csi)
{
    QStringList tables;
    for (const QSharedPointer<TableInformation> &t : csi.tables)
        tables.append(t ? t->name : QStringLiteral("null"));
    // Sorting keeps the order of csi.tables out of the dump. The notifications below are not
    // sorted, so their order is part of what is compared.
    tables.sort();
    QStringList notifications;
    for (const DbNotifcationInformation &n : csi.dbNotifications)
        notifications.append(text(n.methodName));
    out.append(QStringLiteral("  struct %1 view %2 primary %3 tables [%4] notifications [%5] "
                              "static %6 empty %7")
                   .arg(text(csi.structName), text(csi.viewName),
                        csi.primaryTable ? text(csi.primaryTable->name) : QStringLiteral("null"),
                        tables.join(QLatin1Char(',')), notifications.join(QLatin1Char(',')),
                        flag(csi.hasStaticContent), flag(csi.isEmpty())));
    // Identity is judged against the primary table's keys only. A member whose key belongs to
    // another table, or a structure without a primary table, prints @-1.
    const QList<QSharedPointer<ForeignKeyInformation>> keys =
        csi.primaryTable ? csi.primaryTable->foreignKeys
                         : QList<QSharedPointer<ForeignKeyInformation>>();
    members(out, csi.member, keys);
}

void tables(QStringList &out, const QString &title,
            const QMap<QString, CompleteTableInformation> &map)
{
    out.append(title);
    // QMap iterates in key order, which makes the output stable. The key is printed next to the
    // table's own name because the two are separate values and may differ.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const CompleteTableInformation &cti = it.value();
        // exerciseDependency is written as its number, so renumbering that enumeration changes the
        // golden files even if no description changed.
        out.append(QStringLiteral("  table %1=%2 struct %3 dependency %4 columns %5 keys %6 at %7")
                       .arg(text(it.key()), text(cti.name), text(cti.structName))
                       .arg(int(cti.exerciseDependency))
                       .arg(cti.columns.size())
                       .arg(cti.foreignKeys.size())
                       .arg(location(cti.location)));
        members(out, cti.columns, cti.foreignKeys);
    }
}

// Everything the builder's getters return after building, in one text.
QString dump(XmlReader &reader, StructBuilder &builder, bool built)
{
    // This also runs when building failed, so the diagnostics and whatever the getters return in
    // that state are compared as well. Lines saying "differs" or "not empty" are added only when
    // two getters disagree or an index out of range yields something; a golden file containing one
    // records that disagreement as expected.
    QStringList out;
    out.append(QStringLiteral("built %1 needPoint3d %2 needPgArrayInclude %3 recording complete %4 "
                              "refused %5")
                   .arg(flag(built), flag(builder.needPoint3d()),
                        flag(builder.needPgArrayInclude()),
                        flag(builder.recordingTopicTablesComplete()))
                   .arg(builder.refusedDerivations()));
    out.append(QStringLiteral("diagnostics"));
    for (const Diagnostic &d : builder.diagnostics())
        out.append(QStringLiteral("  ") + text(d.toString()));

    out.append(QStringLiteral("structures"));
    const QList<CompleteStructInformation> structs = builder.structInformations();
    for (const CompleteStructInformation &csi : structs)
        structure(out, csi);
    // One at a time, the same records; past the end none.
    if (builder.structInformationCount() != structs.size())
        out.append(QStringLiteral(" count differs: %1").arg(builder.structInformationCount()));
    // The loop goes one step beyond the list at both ends. With three structures i runs from -1 to
    // 3, and both -1 and 3 must print like a default-constructed record.
    for (qsizetype i = -1; i <= structs.size(); ++i) {
        QStringList one;
        QStringList expected;
        // Records are compared through their printed form, so a field added to structure() or
        // member() is covered here without further work.
        structure(one, builder.structInformationAt(i));
        structure(expected,
                  i >= 0 && i < structs.size() ? structs.at(i) : CompleteStructInformation());
        if (one != expected)
            out.append(QStringLiteral(" at %1 differs: ").arg(i) + one.join(QLatin1Char(' ')));
    }

    // A look-up by table hands out the same record as the list, and nothing for another name.
    out.append(QStringLiteral("structures by table"));
    const QMap<QString, CompleteTableInformation> dbTables = builder.getDbTables();
    QStringList names = dbTables.keys();
    // This name is meant to miss. If the look-up returned a filled record for it, a " by" section
    // would appear in the dump and the comparison with the golden file would fail.
    names.append(QStringLiteral("no_such_table"));
    for (const QString &name : std::as_const(names)) {
        const CompleteStructInformation csi = builder.structInformationByTableName(name);
        // Both must be empty to skip the name; a record with members but no structure name is
        // still printed.
        if (csi.structName.isEmpty() && csi.member.isEmpty())
            continue;
        out.append(QStringLiteral(" by ") + text(name));
        structure(out, csi);
        // The record without members is the same record otherwise.
        CompleteStructInformation header = csi;
        header.member.clear();
        QStringList headerText;
        QStringList expectedText;
        structure(headerText, builder.structHeaderByTableName(name));
        structure(expectedText, header);
        if (headerText != expectedText)
            out.append(QStringLiteral(" header differs: ") + headerText.join(QLatin1Char(' ')));
    }

    tables(out, QStringLiteral("tables"), dbTables);
    const QMap<QString, CompleteTableInformation> recordingTables = builder.recordingTopicTables();
    tables(out, QStringLiteral("recording tables"), recordingTables);

    // One at a time, the same tables in the same order, their headers the same records without
    // columns; past the end none.
    QMap<QString, CompleteTableInformation> dbTablesOneByOne;
    for (qsizetype i = -1; i <= builder.dbTableCount(); ++i) {
        const CompleteTableInformation cti = builder.dbTableAt(i);
        const bool inRange = i >= 0 && i < builder.dbTableCount();
        // Keyed by the table's own name, so the comparison further down also shows a table whose
        // name differs from its key in getDbTables().
        if (inRange)
            dbTablesOneByOne.insert(cti.name, cti);
        else if (!cti.name.isEmpty() || !cti.columns.isEmpty())
            out.append(QStringLiteral(" table at %1 not empty").arg(i));
        CompleteTableInformation header = cti;
        header.columns.clear();
        QStringList headerText;
        QStringList expectedText;
        // Both maps use the same key, so only the records themselves can differ. The headers print
        // a column count of 0 on both sides, which is why the real count is checked separately:
        // for a table with five columns dbTableColumnCount(i) must return 5, and out of range it
        // must return 0.
        tables(headerText, QString(), {{cti.name, builder.dbTableHeaderAt(i)}});
        tables(expectedText, QString(), {{cti.name, header}});
        if (headerText != expectedText || builder.dbTableColumnCount(i) != cti.columns.size())
            out.append(QStringLiteral(" table header at %1 differs: ").arg(i) +
                       headerText.join(QLatin1Char(' ')));
    }
    QStringList oneByOne;
    QStringList expected;
    tables(oneByOne, QString(), dbTablesOneByOne);
    tables(expected, QString(), dbTables);
    if (oneByOne != expected)
        out.append(QStringLiteral(" tables one at a time differ: ") +
                   oneByOne.join(QLatin1Char(' ')));
    QMap<QString, CompleteTableInformation> recordingOneByOne;
    for (qsizetype i = -1; i <= builder.recordingTopicTableCount(); ++i) {
        const CompleteTableInformation cti = builder.recordingTopicTableAt(i);
        // Here the key comes from its own getter, which is thereby compared with the keys of
        // recordingTopicTables().
        if (i >= 0 && i < builder.recordingTopicTableCount())
            recordingOneByOne.insert(builder.recordingTopicTableNameAt(i), cti);
        else if (!cti.name.isEmpty() || !builder.recordingTopicTableNameAt(i).isEmpty())
            out.append(QStringLiteral(" recording table at %1 not empty").arg(i));
    }
    // tables() appends, so both lists must be emptied first. Otherwise a difference already
    // reported for the database tables would be reported again as one of the recording tables.
    oneByOne.clear();
    expected.clear();
    tables(oneByOne, QString(), recordingOneByOne);
    tables(expected, QString(), recordingTables);
    if (oneByOne != expected)
        out.append(QStringLiteral(" recording tables one at a time differ: ") +
                   oneByOne.join(QLatin1Char(' ')));

    out.append(QStringLiteral("views"));
    for (const ViewInformation &vi : builder.getDbViews())
        out.append(QStringLiteral("  view %1 base %2 dependency %3")
                       .arg(text(vi.name), text(vi.baseTable))
                       .arg(int(vi.exerciseDependency)));

    out.append(QStringLiteral("enumerations"));
    // Only the names are listed here; the keys and values of an enumeration appear in the lines of
    // the members that use it.
    for (const EnumInformation &ei : builder.enumInformations())
        out.append(QStringLiteral("  ") + text(ei.enumName) + QLatin1Char(' ') +
                   text(ei.tableName));

    out.append(QStringLiteral("topic types"));
    for (const CompleteTopicTypeInformation &ctti : builder.topicTypeInformations()) {
        out.append(QStringLiteral("  topic %1 base %2 record %3")
                       .arg(text(ctti.name), text(ctti.baseValueType), flag(ctti.recordTopic)));
        for (const IdlData &d : ctti.members)
            out.append(QStringLiteral("    ") + text(d.toString()));
    }

    out.append(QStringLiteral("json topics"));
    for (const QSharedPointer<DataTypeInfo> &type : builder.getSerializeFromToJsonTopics())
        out.append(QStringLiteral("  ") + text(type->cppType()));
    out.append(QStringLiteral("json structures"));
    const QMap<QString, QList<MemberInformation>> json = builder.jsonStructureInformation();
    for (auto it = json.cbegin(); it != json.cend(); ++it) {
        out.append(QStringLiteral("  json ") + text(it.key()));
        members(out, it.value());
    }
    Q_UNUSED(reader);
    // The final line break gives the split text an empty last element, in the golden file and in
    // the new dump alike.
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test pairs the two slots by name: everyGetter_data() fills the table, then everyGetter() runs
// once per row.
class tst_ModelDump : public QObject
{
    Q_OBJECT

private slots:
    void everyGetter_data();
    void everyGetter();
};

void tst_ModelDump::everyGetter_data()
{
    QTest::addColumn<QString>("path");
    for (const QString &root : {dataDir, sourceDir + QStringLiteral("/examples")}) {
        QStringList paths;
        QDirIterator it(root, {QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            paths.append(it.next());
        // QDirIterator promises no order, so the paths are sorted to keep the rows in the same
        // sequence on every machine.
        paths.sort();
        for (const QString &path : std::as_const(paths)) {
            // The row name is relative and later becomes the name of the golden file. Below
            // dataDir, a/b.xml stays a/b.xml, the + 1 dropping the slash; for an example the slash
            // is kept, giving examples/a/b.xml.
            const QString name = path.startsWith(dataDir)
                                     ? path.mid(dataDir.size() + 1)
                                     : QStringLiteral("examples") + path.mid(root.size());
            QTest::newRow(qPrintable(name)) << path;
        }
    }
}

void tst_ModelDump::everyGetter()
{
    QFETCH(QString, path);
    // The builder is given a pointer to the reader, so the reader is declared first and destroyed
    // last.
    XmlReader reader;
    StructBuilder builder(&reader);
    // A description the reader refuses has no model; its row only says so.
    bool read = false;
    try {
        read = reader.readServiceFile(path, QString(), nullptr);
    } catch (const XmlReaderException &) {
        read = false;
    }
    // buildStructures() is called only after a successful read. A failed build still yields a full
    // dump, whereas a failed read yields just one line of text.
    const bool built = read && builder.buildStructures();
    const QString actual = read ? dump(reader, builder, built) : QStringLiteral("not read\n");

    QString name = QString::fromLatin1(QTest::currentDataTag());
    // Golden files lie in one flat directory, so examples/a/b.xml is stored as
    // examples~a~b.xml.txt.
    name.replace(QLatin1Char('/'), QLatin1Char('~'));
    const QString goldenPath = dataDir + QStringLiteral("/model-dump/") + name + ".txt";
    // Only the exact value 1 switches to rewriting. The row then returns before any comparison, so
    // it passes whatever the dump contains, as long as the file can be written.
    if (qgetenv("CODEGEN_UPDATE_GOLDEN") == "1") {
        QVERIFY(QDir().mkpath(dataDir + QStringLiteral("/model-dump")));
        QFile file(goldenPath);
        // Opened without QIODevice::Text, as in readAll(), so line ends are written and read
        // unchanged on every platform.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.write(actual.toUtf8()) >= 0);
        return;
    }
    const QStringList expected = QString::fromUtf8(readAll(goldenPath)).split(QLatin1Char('\n'));
    const QStringList lines = actual.split(QLatin1Char('\n'));
    // Stops at the shorter of the two texts, so neither at() leaves its list. QFAIL returns from
    // the function, so a row reports its first differing line only, counted from 1.
    for (qsizetype i = 0; i < qMin(expected.size(), lines.size()); ++i) {
        if (expected.at(i) != lines.at(i))
            QFAIL(qPrintable(QStringLiteral("%1:%2 differs:\n- %3\n+ %4")
                                 .arg(goldenPath)
                                 .arg(i + 1)
                                 .arg(expected.at(i), lines.at(i))));
    }
    // Reached only when all shared lines agree; it catches the case where one text is the
    // beginning of the other, such as a section added at the end.
    QCOMPARE(lines.size(), expected.size());
}

QTEST_GUILESS_MAIN(tst_ModelDump)
#include "tst_modeldump.moc"
