// Generation model: naming helpers, type mapping, table-backed structures and their tables.
#include <CodeGen/StructBuilder.h>
#include <CodeGen/XmlReader.h>

#include <WexLogger/WexLogConfig.h>
#include <wextools/wextools_filesystem.h>

#include <QtTest>

#include <initializer_list>

using namespace CodeGen;

namespace {

// The data directory is a macro that has to expand to a string literal, because it is joined with
// the rest of the path at compile time.
QString fixture(const QString &name)
{
    return QStringLiteral(CODEGEN_TEST_DATA_DIR "/structbuilder/%1/service.xml").arg(name);
}

// One line per member: names, types and flags, so whole member lists compare at a glance.
// Flags: C C++ struct, J JSON, V view, I insert, K primary key, F foreign key, R read-only,
// O optional, X select/remove index, A assignment of the primary table's key.
QString summary(const MemberInformation &mi)
{
    // Letters are appended in the order of the table below, so a member of the C++ struct that is
    // in the view and is a key reads CVK. The expected lists rely on that order; moving an entry
    // would change them throughout.
    QString flags;
    const std::pair<bool, char> bits[] = {
        {mi.cpp.usedForCppStruct, 'C'},    {mi.cpp.usedForJson, 'J'},
        {mi.db.usedForView, 'V'},          {mi.db.usedForInsert, 'I'},
        {mi.db.isPrimaryKey, 'K'},         {mi.db.isForeignKey, 'F'},
        {mi.cpp.isReadOnly, 'R'},          {mi.cpp.isOptional, 'O'},
        {mi.db.generateSelectRemove, 'X'}, {mi.db.isAssignmentForPrimaryTablePk, 'A'},
    };
    for (const auto &bit : bits) {
        if (bit.first)
            flags.append(QLatin1Char(bit.second));
    }
    // A dash stands for a member without flags, which keeps the last field visible. The second
    // coordinate of a point's JSON entry is such a case.
    if (flags.isEmpty())
        flags = QStringLiteral("-");
    // An example is id|abc_single.id|integer|qint32|CVK. Members without a C++ side leave their
    // fields empty, as in |abc_color.id|integer||K.
    QString line = QStringLiteral("%1|%2.%3|%4|%5|%6")
                       .arg(mi.cpp.memberName, mi.db.table, mi.db.columnName, mi.db.datatype,
                            mi.cpp.type, flags);
    // The three suffixes appear only where they are set, in the order view, enum, fk, so plain
    // members keep short lines.
    if (!mi.db.columnNameView.isEmpty())
        line += QLatin1String(" view=") + mi.db.columnNameView;
    if (mi.enumeration)
        line += QLatin1String(" enum=") + mi.enumeration->enumName;
    if (mi.fk)
        line += QLatin1String(" fk=") + mi.fk->name;
    return line;
}

// Keeps the order of the members, which makes a comparison of two lists check order and count too.
QStringList summaries(const QList<MemberInformation> &members)
{
    QStringList result;
    for (const MemberInformation &mi : members)
        result.append(summary(mi));
    return result;
}

// The fields the type mapping may touch, in a fixed order.
QStringList mappedFields(const MemberInformation &mi)
{
    // The position of a field counts: the timestamp rows overwrite entry 4, the column default, by
    // its index. A field added before it would shift that index and the written-out expectations.
    return {mi.cpp.type,
            mi.cpp.defaultValue,
            mi.cpp.ddsType,
            mi.db.datatype,
            mi.db.defaultValue,
            mi.cpp.toVariantPre,
            mi.cpp.toVariantPost,
            mi.cpp.fromVariantPre1,
            mi.cpp.fromVariantPre2,
            mi.cpp.fromVariantPost,
            mi.cpp.toJsonPre,
            mi.cpp.toJsonPost,
            mi.cpp.fromJsonPre2,
            mi.cpp.fromJsonPost};
}

// Markers for fields a mapping must leave as the caller set them.
const QString keepDefault = QStringLiteral("<default>");
// The brackets make the markers impossible to confuse with a type or a code fragment, so a marker
// found in a result proves the mapping did not touch that field, and an empty string proves it was
// cleared.
const QString keepDds = QStringLiteral("<dds>");
const QString keepDb = QStringLiteral("<db>");
const QString keepToJsonPre = QStringLiteral("<toJsonPre>");
const QString keepToJsonPost = QStringLiteral("<toJsonPost>");
const QString keepFromJsonPre2 = QStringLiteral("<fromJsonPre2>");
const QString keepFromJsonPost = QStringLiteral("<fromJsonPost>");

MemberInformation memberToMap(const QString &type, const QString &columnDefault)
{
    // toVariantPost is deliberately left empty here. A member that has it filled counts as
    // converted already and is skipped, as typeMappingOfConvertedMembers shows, so a marker in it
    // would switch the mapping off.
    MemberInformation mi;
    mi.cpp.type = type;
    mi.cpp.defaultValue = keepDefault;
    mi.cpp.ddsType = keepDds;
    mi.db.datatype = keepDb;
    // Comes from the row rather than being a marker, since the mapping reads this field: for
    // timestamps it rewrites some defaults.
    mi.db.defaultValue = columnDefault;
    // Stale database fragments from an earlier mapping are always replaced.
    mi.cpp.toVariantPre = QStringLiteral("<stale>");
    mi.cpp.fromVariantPre1 = QStringLiteral("<stale>");
    mi.cpp.fromVariantPre2 = QStringLiteral("<stale>");
    mi.cpp.fromVariantPost = QStringLiteral("<stale>");
    // Unlike the database fragments, these JSON fields have to survive unless the selected row has
    // something to put there.
    mi.cpp.toJsonPre = keepToJsonPre;
    mi.cpp.toJsonPost = keepToJsonPost;
    mi.cpp.fromJsonPre2 = keepFromJsonPre2;
    mi.cpp.fromJsonPost = keepFromJsonPost;
    return mi;
}

} // namespace

// Tests that need a model read a fixture into a local XmlReader and build over it. The reader is
// declared before the builder that holds its address, so it is destroyed after it.
class tst_StructBuilder : public QObject
{
    Q_OBJECT

private slots:
    void records();
    void emptyService();
    void naming_data();
    void naming();
    void typeMapping_data();
    void typeMapping();
    void typeMappingOfConvertedMembers();

    void memberLists_data();
    void memberLists();
    void optionalColumns();
    void tableColumns();
    void compositeAndSpecialFragments_data();
    void compositeAndSpecialFragments();
    void crossServiceEnumerations();
    void compositeKeys();
    void traceRecords();
    void lookups();
    void buildFailures_data();
    void buildFailures();

private:
    // Not among the slots, so Qt Test does not run it as a test.
    bool build(const QString &fixtureName, XmlReader &reader, StructBuilder &builder);
};

// The builder has to be constructed over the same reader that is passed in; the reader is filled
// here and then read by the builder. False can mean that either step failed.
bool tst_StructBuilder::build(const QString &fixtureName, XmlReader &reader, StructBuilder &builder)
{
    if (!reader.readServiceFile(fixture(fixtureName), QString(), nullptr)) {
        // The caller sees only a bool, so a fixture that can not be read names its path and the
        // reader's reason in the test output.
        qWarning("%s: %s", qPrintable(fixture(fixtureName)), qPrintable(reader.errorString()));
        return false;
    }
    return builder.buildStructures();
}

void tst_StructBuilder::records()
{
    const MemberInformation empty;
    QVERIFY(empty.isEmpty());
    QVERIFY(empty.db.canBeNull);
    // Twenty fields and nineteen separators: six texts, four flags, two texts, two flags, six
    // texts. The printed flags are false although canBeNull is true, so canBeNull is not part of
    // the text form.
    QCOMPARE(empty.toString(), QStringLiteral(";;;;;;false;false;false;false;;;false;false;;;;;;"));

    // The text form writes fields unchanged, separators included.
    MemberInformation mi;
    // Three fields come out as four parts because the last one holds a separator, so the text can
    // be read by people but not split back into fields.
    mi.ea = {QStringLiteral("t"), QStringLiteral("c"), QStringLiteral("a;b")};
    QCOMPARE(mi.ea.toString(), QStringLiteral("t;c;a;b"));

    FullQualifiedColumnInformation column;
    column.columnName = QStringLiteral("id");
    // Without a name of its own in the view, a column goes by its column name. Once the view name
    // is set it wins, also when the column name changes afterwards.
    QCOMPARE(column.getColumnNameView(), QStringLiteral("id"));
    column.columnNameView = QStringLiteral("abc_vehicle_id");
    column.columnName = QStringLiteral("other");
    QCOMPARE(column.getColumnNameView(), QStringLiteral("abc_vehicle_id"));

    // A topic needs both a name and at least one member. The three checks cover a name alone,
    // both, and a member alone.
    CompleteTopicTypeInformation topic;
    topic.name = QStringLiteral("Pos");
    QVERIFY(!topic.isValid());
    topic.members.append(IdlData());
    QVERIFY(topic.isValid());
    topic.name.clear();
    QVERIFY(!topic.isValid());

    // With nothing but a type name set, the type belongs to the service itself and is qualified
    // from the global namespace.
    StructBuilder::ServiceTypeStruct sts;
    sts.type = QStringLiteral("Pos");
    QVERIFY(!sts.isExternalType());
    QCOMPARE(sts.fqType(), QStringLiteral("::Pos"));
}

void tst_StructBuilder::emptyService()
{
    // A service without tables or structures is a valid input: the build succeeds and gives an
    // empty model, and neither of the include flags is raised.
    XmlReader reader;
    StructBuilder builder(&reader);
    QVERIFY(build(QStringLiteral("empty"), reader, builder));
    QVERIFY(builder.structInformations().isEmpty());
    QVERIFY(builder.getDbTables().isEmpty());
    QVERIFY(builder.getDbViews().isEmpty());
    QVERIFY(builder.enumInformations().isEmpty());
    QVERIFY(builder.topicTypeInformations().isEmpty());
    QVERIFY(!builder.needPoint3d());
    QVERIFY(!builder.needPgArrayInclude());
}

void tst_StructBuilder::naming_data()
{
    // Selects the helper to call. camel and Camel are the same function, with the first letter
    // left alone or raised.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    // Camel case drops an underline and raises the character after it, so _id becomes Id even when
    // the first letter is not to be raised, and ABC_def keeps its capitals. The way back puts an
    // underline before a capital except at the start: ABC gives a_b_c, and a_B gives a__b because
    // the underline already there stays.
    const struct
    {
        const char *name;
        const char *operation;
        const char *input;
        const char *expected;
    } rows[] = {
        {"camel-words", "camel", "vehicle_type_id", "vehicleTypeId"},
        {"camel-first-upper", "Camel", "vehicle_type_id", "VehicleTypeId"},
        {"camel-id-suffix", "camel", "owner_id", "ownerId"},
        {"camel-leading-underline", "camel", "_id", "Id"},
        {"camel-double-underline", "camel", "a__b", "aB"},
        {"camel-trailing-underline", "camel", "abc_", "abc"},
        {"camel-keeps-capitals", "camel", "mixedCase_name", "mixedCaseName"},
        {"camel-never-lowers", "camel", "ABC_def", "ABCDef"},
        {"camel-digit-after-underline", "camel", "col_1x", "col1x"},
        {"camel-empty", "camel", "", ""},
        {"camel-upper-empty", "Camel", "", ""},
        {"underline-camel", "underline", "vehicleTypeId", "vehicle_type_id"},
        {"underline-first-upper", "underline", "VehicleType", "vehicle_type"},
        {"underline-all-capitals", "underline", "ABC", "a_b_c"},
        {"underline-already-lower", "underline", "already_lower", "already_lower"},
        {"underline-digit", "underline", "x1Y", "x1_y"},
        {"underline-existing-underline", "underline", "a_B", "a__b"},
        {"underline-empty", "underline", "", ""},
        {"lower-first", "lower", "VehicleType", "vehicleType"},
        {"lower-digit-first", "lower", "1Abc", "1Abc"},
        {"lower-empty", "lower", "", ""},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << QString::fromLatin1(row.operation)
                                << QString::fromLatin1(row.input)
                                << QString::fromLatin1(row.expected);
}

void tst_StructBuilder::naming()
{
    QFETCH(QString, operation);
    QFETCH(QString, input);
    QFETCH(QString, expected);

    QString result;
    // The last branch takes whatever is not named above it, so a misspelt operation would silently
    // run firstCharLowercase.
    if (operation == QLatin1String("camel"))
        result = StructBuilder::camelCaseString(input, false);
    else if (operation == QLatin1String("Camel"))
        result = StructBuilder::camelCaseString(input, true);
    else if (operation == QLatin1String("underline"))
        result = StructBuilder::camelCaseToUnderline(input);
    else
        result = StructBuilder::firstCharLowercase(input);
    QCOMPARE(result, expected);
}

void tst_StructBuilder::typeMapping_data()
{
    QTest::addColumn<QString>("typeName");
    QTest::addColumn<QString>("columnDefault");
    QTest::addColumn<QStringList>("enumeration"); // service, name, keys...
    // The value the mapping has to return. False goes together with exactly one error record.
    QTest::addColumn<bool>("ok");
    // A list of one entry means that only the C++ type is compared; otherwise it holds the fields
    // of mappedFields in their order.
    QTest::addColumn<QStringList>("expected");

    // Given as the column default to types that are not timestamps too. The rows that compare the
    // full field list thereby show that the default is rewritten for timestamps alone.
    const QString now = QStringLiteral("now()");
    const QString nowMs = QStringLiteral("(extract(epoch from now()) * 1000)");
    const QStringList none;

    // Which spellings select which row of the mapping, in any case. What a row writes, its
    // fragments, is proven by codegen.generator.roundtrip: generated code compiles them, and
    // values at the edges of every type go through them into PostgreSQL and JSON and back.
    const struct
    {
        // Spellings that have to lead to the same C++ type. IDL, PostgreSQL, Qt and C++ names are
        // mixed, since a type may be written in either manner.
        std::initializer_list<const char *> names;
        const char *cppType;
    } lookups[] = {
        {{"bigint", "qint64", "long long"}, "qint64"},
        {{"boolean", "bool"}, "bool"},
        {{"bytea", "QByteArray", "sequence<octet>"}, "QByteArray"},
        {{"char"}, "char"},
        {{"integer", "qint32", "long"}, "qint32"},
        {{"real", "double", "double precision", "float", "numeric", "decimal"}, "double"},
        {{"smallint", "qint16", "short"}, "qint16"},
        {{"octet", "quint8"}, "quint8"},
        {{"unsigned short", "quint16"}, "quint16"},
        {{"unsigned long", "quint32"}, "quint32"},
        {{"unsigned long long", "quint64"}, "quint64"},
        {{"text", "QString", "json", "jsonb"}, "QString"},
        {{"string", "string<32>"}, "std::string"},
        {{"wstring", "wstring<8>", "std::wstring"}, "std::wstring"},
        {{"wchar", "wchar_t"}, "wchar_t"},
        {{"qint8"}, "qint8"},
        {{"timestamp", "QDateTime"}, "QDateTime"},
    };
    // Turns the table into test rows. Only the resulting type is expected here, which is why the
    // list given as expected has a single entry.
    for (const auto &lookup : lookups) {
        for (const char *name : lookup.names) {
            const QString type = QString::fromLatin1(name);
            // Tries the name as listed, in capitals and in small letters. For bigint the first and
            // the last are equal, so removing duplicates leaves two rows; QString gives three.
            // Without it two rows would share a name.
            QStringList spellings = {type, type.toUpper(), type.toLower()};
            spellings.removeDuplicates();
            for (const QString &spelling : std::as_const(spellings)) {
                // The spelling is passed as an argument and not as the format itself, so its
                // characters are not read as format instructions.
                QTest::addRow("%s", qPrintable(spelling))
                    << spelling << now << none << true
                    << QStringList{QString::fromLatin1(lookup.cppType)};
            }
        }
    }
    // A row's empty field leaves what the caller set; the database fragments of an earlier
    // mapping never stay.
    QTest::newRow("QVariant") << QStringLiteral("QVariant") << now << none << true
                              << QStringList{QStringLiteral("QVariant"),
                                             keepDefault,
                                             keepDds,
                                             keepDb,
                                             now,
                                             QString(),
                                             QString(),
                                             QString(),
                                             QString(),
                                             QString(),
                                             keepToJsonPre,
                                             keepToJsonPost,
                                             keepFromJsonPre2,
                                             keepFromJsonPost};

    // The column becomes a bigint while the member is a QDateTime, so the value passes through a
    // conversion both ways. The toJson fields are expected empty, not as markers: this row clears
    // what the caller had set there. The fifth entry is a placeholder that the loop below fills.
    const QStringList timestampBase = {QStringLiteral("QDateTime"),
                                       keepDefault,
                                       keepDds,
                                       QStringLiteral("bigint"),
                                       QString(),
                                       QStringLiteral("WexSqlQuery::qDateTimeToQVariant("),
                                       QStringLiteral(")"),
                                       QString(),
                                       QStringLiteral("WexSqlQuery::qVariantToQDateTime("),
                                       QStringLiteral(")"),
                                       QString(),
                                       QString(),
                                       QStringLiteral("fromJson<QDateTime>("),
                                       QStringLiteral(")")};
    // Only a default that consists of nothing but the current time is rewritten. An expression
    // that merely contains now(), such as the one with an interval, stays as it is, and a missing
    // default stays missing.
    const struct
    {
        const char *name;
        const char *columnDefault;
        const char *expectedDefault;
    } timestampDefaults[] = {
        {"timestamp-default-NOW()", "NOW()", "(extract(epoch from now()) * 1000)"},
        // Every spelling of the current time, in any case and with blanks around, becomes the
        // same instant in milliseconds: the bigint column can not take a timestamp.
        {"timestamp-default-now()-blank", " now() ", "(extract(epoch from now()) * 1000)"},
        {"timestamp-default-now()-blanks-inside", "Now ( \t)",
         "(extract(epoch from now()) * 1000)"},
        {"timestamp-default-current_timestamp", "Current_Timestamp",
         "(extract(epoch from now()) * 1000)"},
        {"timestamp-default-localtimestamp", "\tLOCALTIMESTAMP ",
         "(extract(epoch from now()) * 1000)"},
        {"timestamp-default-other-expression", "now() - interval '1 day'",
         "now() - interval '1 day'"},
        {"timestamp-no-default", "", ""},
    };
    for (const auto &row : timestampDefaults) {
        QStringList expected = timestampBase;
        // Entry 4 is db.defaultValue in the order of mappedFields.
        expected[4] = QString::fromLatin1(row.expectedDefault);
        QTest::newRow(row.name) << QStringLiteral("timestamp")
                                << QString::fromLatin1(row.columnDefault) << none << true
                                << expected;
    }

    // The serial types stay unknown: the SQL checks take no column of them (with a sequence or a
    // default of its own, PostgreSQL would refuse it). Only string and its bounded forms are
    // strings; the IDL 4 integers come as their C++ names (int8 as a column type is PostgreSQL's
    // bigint).
    for (const char *unknown : {"numeric(10,2)", "varchar", "int", "unsigned int", "long double",
                                "VarChar", "serial", "bigserial", "smallserial", "strings",
                                "stringPair", "string<", "wstringx", "int8", "uint64"}) {
        const QString type = QString::fromLatin1(unknown);
        // A failed mapping still clears the old database fragments, but leaves the type name, the
        // default and the JSON fields alone. The prefix tells these rows apart from the ones that
        // succeed.
        QTest::addRow("unknown-%s", unknown)
            << type << now << none << false
            << QStringList{
                   type,          keepDefault,    keepDds,          keepDb,          now,
                   QString(),     QString(),      QString(),        QString(),       QString(),
                   keepToJsonPre, keepToJsonPost, keepFromJsonPre2, keepFromJsonPost};
    }

    // Expectation for a member bound to an enumeration: it goes to the database as an int and
    // comes back through the enumeration's _def::type. For Svc::Color the cast reads
    // static_cast<Svc::Color_def::type>( ... .toInt()). The column's own type and default stay
    // untouched.
    const auto enumExpectation = [&](const QString &type, const QString &defaultValue) {
        return QStringList{type,
                           defaultValue,
                           keepDds,
                           keepDb,
                           now,
                           QStringLiteral("static_cast<int>("),
                           QStringLiteral(".underlying())"),
                           QString(),
                           QLatin1String("static_cast<") + type + QLatin1String("_def::type>("),
                           QStringLiteral(".toInt())"),
                           keepToJsonPre,
                           keepToJsonPost,
                           keepFromJsonPre2,
                           keepFromJsonPost};
    };
    // The enumeration decides before the type name does, so a name that would fail by itself is
    // accepted here. The first key, Red, becomes the C++ default.
    QTest::newRow("enum-other-service")
        << QStringLiteral("not a known type") << now
        << QStringList{QStringLiteral("Svc"), QStringLiteral("Color"), QStringLiteral("Red"),
                       QStringLiteral("Green")}
        << true << enumExpectation(QStringLiteral("Svc::Color"), QStringLiteral("Svc::Color::Red"));
    // With an empty service name the enumeration's name stays unqualified, both in the type and in
    // the default.
    QTest::newRow("enum-own-service")
        << QStringLiteral("integer") << now
        << QStringList{QString(), QStringLiteral("Color"), QStringLiteral("Red")} << true
        << enumExpectation(QStringLiteral("Color"), QStringLiteral("Color::Red"));
    // Without keys there is nothing to name as a default, so the caller's value stays.
    QTest::newRow("enum-without-values")
        << QStringLiteral("integer") << now
        << QStringList{QStringLiteral("Svc"), QStringLiteral("Color")} << true
        << enumExpectation(QStringLiteral("Svc::Color"), keepDefault);
    // The C++ member of an optional column keeps NULL apart from every enumerator.
    QTest::newRow("enum-optional-column-stays-variant")
        << QStringLiteral("QVariant") << now
        << QStringList{QStringLiteral("Svc"), QStringLiteral("Color"), QStringLiteral("Red")}
        << true
        << QStringList{QStringLiteral("QVariant"),
                       keepDefault,
                       keepDds,
                       keepDb,
                       now,
                       QString(),
                       QString(),
                       QString(),
                       QString(),
                       QString(),
                       keepToJsonPre,
                       keepToJsonPost,
                       keepFromJsonPre2,
                       keepFromJsonPost};
}

void tst_StructBuilder::typeMapping()
{
    QFETCH(QString, typeName);
    QFETCH(QString, columnDefault);
    QFETCH(QStringList, enumeration);
    QFETCH(bool, ok);
    QFETCH(QStringList, expected);

    MemberInformation mi = memberToMap(typeName, columnDefault);
    // An empty list means no enumeration. Otherwise the first two entries are service and name, so
    // a row that sets the list needs at least these two.
    if (!enumeration.isEmpty()) {
        EnumInformation ei;
        ei.serviceName = enumeration.at(0);
        ei.enumName = enumeration.at(1);
        // The keys start at index 2 and take that index as their number: Red gets 2 and Green 3.
        // The numbers do not show in any expected field; only the first key's name does.
        for (qsizetype i = 2; i < enumeration.size(); ++i)
            ei.values.append({enumeration.at(i), int(i)});
        mi.enumeration = QSharedPointer<EnumInformation>::create(ei);
    }

    // Has to exist before the mapping runs, since the records checked at the end are written
    // during it.
    Wex::LogCapture capture;
    // The mapping works on the member alone, so no reader is needed. The tests that build
    // structures can not do without one.
    StructBuilder builder(nullptr);
    QCOMPARE(builder.fixupQVariantConversions(mi), ok);
    if (expected.size() == 1)
        QCOMPARE(mi.cpp.type, expected.first()); // the row a spelling selects
    else
        QCOMPARE(mappedFields(mi), expected);
    // Errors are checked in both directions: a successful mapping has to be silent, and a failed
    // one leaves exactly one record. The record names the type as the caller spelled it, and the
    // blanks in it are part of the comparison.
    const QStringList errors = capture.texts(QStringLiteral("CodeGen.StructBuilder"), Wex::Error);
    if (ok)
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    else
        QCOMPARE(errors, QStringList{QStringLiteral("Unknown cpp datatype:  %1 ").arg(typeName)});
}

void tst_StructBuilder::typeMappingOfConvertedMembers()
{
    StructBuilder builder(nullptr);

    // A member that already carries its fragments is left alone, whatever its type name says.
    MemberInformation converted = memberToMap(QStringLiteral("no such type"), QString());
    // This one field makes the difference. The same unknown type without it is refused and loses
    // its stale fragments; with it the call succeeds, and even the stale markers have to remain.
    converted.cpp.toVariantPost = QStringLiteral(".x()");
    const QStringList before = mappedFields(converted);
    QVERIFY(builder.fixupQVariantConversions(converted));
    QCOMPARE(mappedFields(converted), before);

    // The C++ type names map onto themselves, so a second mapping changes nothing.
    for (const char *type :
         {"text", "bigint", "boolean", "smallint", "real", "json", "bytea", "char", "string<8>",
          "integer", "octet", "unsigned short", "unsigned long", "unsigned long long"}) {
        // Maps a column type first, for example bigint to qint64, and then maps the result again.
        // The copy is taken after the first pass, so both states can be compared field by field.
        MemberInformation once = memberToMap(QString::fromLatin1(type), QString());
        QVERIFY(builder.fixupQVariantConversions(once));
        MemberInformation twice = once;
        QVERIFY(builder.fixupQVariantConversions(twice));
        QCOMPARE(mappedFields(twice), mappedFields(once));
    }
}

void tst_StructBuilder::memberLists_data()
{
    QTest::addColumn<QString>("structName");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("single-table-sequence-key")
        << QStringLiteral("Single")
        << QStringList{
               QStringLiteral("id|abc_single.id|integer|qint32|CVK"),
               QStringLiteral("id|abc_single.id|integer|qint32|K"),
               QStringLiteral("id|abc_single.id|integer|qint32|JK"),
               QStringLiteral("a|abc_single.a|text|QString|CVI"),
               QStringLiteral("a|abc_single.a|text|QString|J"),
               QStringLiteral("b|abc_single.b|bigint|qint64|CVI"),
               QStringLiteral("b|abc_single.b|bigint|qint64|J"),
           };
    // Differs from the row above in the key's second entry: without a sequence the value has to be
    // supplied, so it reads IK instead of K.
    QTest::newRow("single-table-plain-key")
        << QStringLiteral("Plain")
        << QStringList{
               QStringLiteral("id|abc_plain.id|integer|qint32|CVK"),
               QStringLiteral("id|abc_plain.id|integer|qint32|IK"),
               QStringLiteral("id|abc_plain.id|integer|qint32|JK"),
               QStringLiteral("a|abc_plain.a|text|QString|CVI"),
               QStringLiteral("a|abc_plain.a|text|QString|J"),
           };

    // Base table first; foreign keys inside the chain and to an enumeration table; optional,
    // timestamp, JSON, point and array columns; the derived table's key at the end.
    const QStringList vehicle = {
        QStringLiteral("id|abc_base.id|bigint|qint64|CVK"),
        QStringLiteral("id|abc_base.id|bigint|qint64|K"),
        QStringLiteral("id|abc_base.id|bigint|qint64|JK"),
        QStringLiteral("name|abc_base.name|text|QString|CVI"),
        QStringLiteral("name|abc_base.name|text|QString|J"),
        QStringLiteral("created|abc_base.created|bigint|QDateTime|CVI"),
        QStringLiteral("created|abc_base.created|bigint|QDateTime|J"),
        QStringLiteral("colorId|abc_base.color_id|integer|Abc::Color|CVIF enum=Color"),
        QStringLiteral("colorId|abc_base.color_id|integer|Abc::Color|J enum=Color"),
        QStringLiteral("code|abc_base.code|text|QString|CVIX"),
        QStringLiteral("code|abc_base.code|text|QString|J"),
        QStringLiteral("label|abc_base.label|text|QString|CVI"),
        QStringLiteral("label|abc_base.label|text|QString|J"),
        QStringLiteral("info|abc_base.info|jsonb|QString|CVI"),
        QStringLiteral("info|abc_base.info|jsonb|QString|J"),
        QStringLiteral("id|abc_vehicle.id|bigint|qint64|IK"),
        QStringLiteral("id|abc_vehicle.id|bigint|qint64|JK"),
        QStringLiteral("priv_baseId|abc_vehicle.base_id|bigint|qint64|CVIFR fk=fk_vehicle_base"),
        QStringLiteral("priv_baseId|abc_vehicle.base_id|bigint|qint64|JR fk=fk_vehicle_base"),
        QStringLiteral("ownerId|abc_vehicle.owner_id|integer|qint32|CVIF"),
        QStringLiteral("ownerId|abc_vehicle.owner_id|integer|qint32|J"),
        QStringLiteral("remark|abc_vehicle.remark|text|QVariant|CVIO"),
        QStringLiteral("remark|abc_vehicle.remark|text|QString|JO"),
        QStringLiteral("pos|abc_vehicle.pos_x|double precision|QPointF|CVI"),
        QStringLiteral("pos|abc_vehicle.pos_x|double precision|QPointF|J"),
        QStringLiteral("pos|abc_vehicle.pos_y|double precision|QPointF|VI"),
        QStringLiteral("pos|abc_vehicle.pos_y|double precision|QPointF|-"),
        QStringLiteral("loc|abc_vehicle.loc_x|double precision|TarnUtils::QPoint3D|CVI"),
        QStringLiteral("loc|abc_vehicle.loc_y|double precision|TarnUtils::QPoint3D|VI"),
        QStringLiteral("loc|abc_vehicle.loc_x|double precision|TarnUtils::QPoint3D|J"),
        QStringLiteral("loc|abc_vehicle.loc_y|double precision|TarnUtils::QPoint3D|-"),
        QStringLiteral("loc|abc_vehicle.loc_z|double precision|TarnUtils::QPoint3D|VI"),
        QStringLiteral("loc|abc_vehicle.loc_z|double precision|TarnUtils::QPoint3D|-"),
        QStringLiteral("samples|abc_vehicle.samples|integer[]|TarnUtils::IntArray|CVI"),
        QStringLiteral("samples|abc_vehicle.samples|integer[]|TarnUtils::IntArray|J"),
        QStringLiteral("grid|abc_vehicle.grid|bigint[][]|TarnUtils::BigintArray2D|CVI"),
        QStringLiteral("grid|abc_vehicle.grid|bigint[][]|TarnUtils::BigintArray2D|J"),
        QStringLiteral("speed|abc_vehicle.speed|double precision|double|CVI"),
        QStringLiteral("speed|abc_vehicle.speed|double precision|double|J"),
        QStringLiteral("privVehicleId|abc_vehicle.id|bigint|qint64|CVKA view=abc_vehicle_id"),
    };
    // The position of an entry in this list is used again by compositeAndSpecialFragments_data,
    // which picks members by index. An entry added or removed in the middle shifts the indexes
    // there.
    QTest::newRow("base-table-chain") << QStringLiteral("Vehicle") << vehicle;
    // A second structure over the same primary table has to get the full list as well, not what
    // the first one left over.
    QTest::newRow("same-primary-table-again") << QStringLiteral("VehicleToo") << vehicle;
}

void tst_StructBuilder::memberLists()
{
    QFETCH(QString, structName);
    QFETCH(QStringList, expected);

    XmlReader reader;
    StructBuilder builder(&reader);
    QVERIFY(build(QStringLiteral("model"), reader, builder));

    const QList<CompleteStructInformation> structs = builder.structInformations();
    QStringList names;
    for (const CompleteStructInformation &csi : structs)
        names.append(csi.structName);
    // Fixes the order too. The lookups test relies on it when it takes the structure at index 3,
    // which is Vehicle.
    QCOMPARE(names, (QStringList{QStringLiteral("ColorRow"), QStringLiteral("Plain"),
                                 QStringLiteral("Single"), QStringLiteral("Vehicle"),
                                 QStringLiteral("VehicleToo")}));

    // indexOf finds the name because the comparison above has already left the test if the list is
    // any different.
    const CompleteStructInformation csi = structs.at(names.indexOf(structName));
    QCOMPARE(summaries(csi.member), expected);
    // Members that come from a base table carry the name of the structure they were collected for,
    // not one of the base table's own.
    for (const MemberInformation &mi : csi.member)
        QCOMPARE(mi.cpp.structName, structName);
    // The view is named after the primary table and not after the structure, so Vehicle and
    // VehicleToo come to the same name.
    QCOMPARE(csi.viewName, csi.primaryTable->name + QLatin1String("_view"));
    // Comparing the two sets checks both directions: no table is listed without a member, and no
    // member comes from a table that is not listed. For Vehicle these are abc_base and
    // abc_vehicle; the tables its other foreign keys point to do not join in.
    QSet<QString> tableNames;
    for (const QSharedPointer<TableInformation> &table : csi.tables)
        tableNames.insert(table->name);
    QSet<QString> memberTables;
    for (const MemberInformation &mi : csi.member)
        memberTables.insert(mi.db.table);
    QCOMPARE(tableNames, memberTables);
}

// An optional column's C++ member is a QVariant, but its column is the one a plain column of its
// type gets: a point becomes its coordinate columns, a real number double precision, a timestamp
// a bigint of milliseconds with the current-time default rewritten.
void tst_StructBuilder::optionalColumns()
{
    XmlReader reader;
    StructBuilder builder(&reader);
    QVERIFY(build(QStringLiteral("optional"), reader, builder));

    const QList<CompleteStructInformation> structs = builder.structInformations();
    QCOMPARE(structs.size(), 1);
    // The entry for the struct is a QVariant while its JSON twin keeps the plain type, such as
    // QPointF. A point has C on its first coordinate only: two or three columns, but one C++
    // member. The third coordinate follows the JSON entries of the first two, and the comparison
    // holds that order fixed.
    QCOMPARE(summaries(structs.constFirst().member),
             (QStringList{
                 QStringLiteral("id|sighting.id|integer|qint32|CVK"),
                 QStringLiteral("id|sighting.id|integer|qint32|IK"),
                 QStringLiteral("id|sighting.id|integer|qint32|JK"),
                 QStringLiteral("pos|sighting.pos_x|double precision|QVariant|CVIO"),
                 QStringLiteral("pos|sighting.pos_x|double precision|QPointF|JO"),
                 QStringLiteral("pos|sighting.pos_y|double precision|QVariant|VIO"),
                 QStringLiteral("pos|sighting.pos_y|double precision|QPointF|O"),
                 QStringLiteral("loc|sighting.loc_x|double precision|QVariant|CVIO"),
                 QStringLiteral("loc|sighting.loc_y|double precision|QVariant|VIO"),
                 QStringLiteral("loc|sighting.loc_x|double precision|TarnUtils::QPoint3D|JO"),
                 QStringLiteral("loc|sighting.loc_y|double precision|TarnUtils::QPoint3D|O"),
                 QStringLiteral("loc|sighting.loc_z|double precision|QVariant|VIO"),
                 QStringLiteral("loc|sighting.loc_z|double precision|TarnUtils::QPoint3D|O"),
                 QStringLiteral("speed|sighting.speed|double precision|QVariant|CVIO"),
                 QStringLiteral("speed|sighting.speed|double precision|double|JO"),
                 QStringLiteral("heading|sighting.heading|double precision|QVariant|CVIO"),
                 QStringLiteral("heading|sighting.heading|double precision|double|JO"),
                 QStringLiteral("seen|sighting.seen|bigint|QVariant|CVIO"),
                 QStringLiteral("seen|sighting.seen|bigint|QDateTime|JO"),
                 QStringLiteral("noted|sighting.noted|bigint|QVariant|CVIO"),
                 QStringLiteral("noted|sighting.noted|bigint|QDateTime|JO"),
                 QStringLiteral("remark|sighting.remark|text|QVariant|CVIO"),
                 QStringLiteral("remark|sighting.remark|text|QString|JO"),
             }));

    // The C++ member carries no conversion: the QVariant is bound and read as it is.
    for (const MemberInformation &mi : structs.constFirst().member) {
        // The JSON twins are passed over, because they do carry the conversions of their plain
        // type.
        if (mi.cpp.type == QLatin1String("QVariant")) {
            QVERIFY2(mi.cpp.toVariantPost.isEmpty() && mi.cpp.fromVariantPost.isEmpty() &&
                         mi.cpp.fromVariantPre1.isEmpty(),
                     qPrintable(summary(mi)));
        }
    }

    QStringList columns;
    // value gives an empty table if the name is unknown. The loop then collects nothing and the
    // comparison below fails, so no separate check is needed.
    const CompleteTableInformation table = builder.getDbTables().value(QStringLiteral("sighting"));
    for (const MemberInformation &mi : table.columns) {
        // Writes the column as name and type and adds the default only where there is one, as in
        // id integer.
        columns.append(
            mi.db.columnName + QLatin1Char(' ') + mi.db.datatype +
            (mi.db.defaultValue.isEmpty() ? QString() : QLatin1String(" = ") + mi.db.defaultValue));
    }
    const QString millis = QStringLiteral(" = (extract(epoch from now()) * 1000)");
    // The 23 member entries above come down to eleven columns: a column is listed once, without a
    // JSON twin, and the two points account for five of them.
    QCOMPARE(columns,
             (QStringList{
                 QStringLiteral("id integer"), QStringLiteral("pos_x double precision"),
                 QStringLiteral("pos_y double precision"), QStringLiteral("loc_x double precision"),
                 QStringLiteral("loc_y double precision"), QStringLiteral("loc_z double precision"),
                 QStringLiteral("speed double precision"),
                 QStringLiteral("heading double precision"), QStringLiteral("seen bigint") + millis,
                 QStringLiteral("noted bigint") + millis, QStringLiteral("remark text")}));
}

void tst_StructBuilder::tableColumns()
{
    XmlReader reader;
    StructBuilder builder(&reader);
    QVERIFY(build(QStringLiteral("model"), reader, builder));

    const QMap<QString, CompleteTableInformation> tables = builder.getDbTables();
    // A QMap returns its keys sorted, so the order here says nothing about the description.
    // abc_owner is among them although no structure holds it.
    QCOMPARE(tables.keys(),
             (QStringList{QStringLiteral("abc_base"), QStringLiteral("abc_color"),
                          QStringLiteral("abc_owner"), QStringLiteral("abc_plain"),
                          QStringLiteral("abc_single"), QStringLiteral("abc_vehicle")}));

    // Each table gets its columns once, from the first structure whose chain holds it; an
    // enumeration's table gets bare database members.
    const QMap<QString, QStringList> expected = {
        {QStringLiteral("abc_base"),
         {QStringLiteral("id|abc_base.id|bigint|qint64|K"),
          QStringLiteral("name|abc_base.name|text|QString|CVI"),
          QStringLiteral("created|abc_base.created|bigint|QDateTime|CVI"),
          QStringLiteral("colorId|abc_base.color_id|integer|Abc::Color|CVIF enum=Color"),
          QStringLiteral("code|abc_base.code|text|QString|CVIX"),
          QStringLiteral("label|abc_base.label|text|QString|CVI"),
          QStringLiteral("info|abc_base.info|jsonb|QString|CVI")}},
        {QStringLiteral("abc_color"),
         {QStringLiteral("|abc_color.id|integer||K"), QStringLiteral("|abc_color.name|text||-"),
          QStringLiteral("id|abc_color.id|integer|qint32|IK"),
          QStringLiteral("name|abc_color.name|text|QString|CVI")}},
        {QStringLiteral("abc_owner"), {}},
        {QStringLiteral("abc_plain"),
         {QStringLiteral("id|abc_plain.id|integer|qint32|IK"),
          QStringLiteral("a|abc_plain.a|text|QString|CVI")}},
        {QStringLiteral("abc_single"),
         {QStringLiteral("id|abc_single.id|integer|qint32|K"),
          QStringLiteral("a|abc_single.a|text|QString|CVI"),
          QStringLiteral("b|abc_single.b|bigint|qint64|CVI")}},
        {QStringLiteral("abc_vehicle"),
         {QStringLiteral("id|abc_vehicle.id|bigint|qint64|IK"),
          QStringLiteral("priv_baseId|abc_vehicle.base_id|bigint|qint64|CVIFR fk=fk_vehicle_base"),
          QStringLiteral("ownerId|abc_vehicle.owner_id|integer|qint32|CVIF"),
          QStringLiteral("remark|abc_vehicle.remark|text|QVariant|CVIO"),
          QStringLiteral("pos|abc_vehicle.pos_x|double precision|QPointF|CVI"),
          QStringLiteral("pos|abc_vehicle.pos_y|double precision|QPointF|VI"),
          QStringLiteral("loc|abc_vehicle.loc_x|double precision|TarnUtils::QPoint3D|CVI"),
          QStringLiteral("loc|abc_vehicle.loc_y|double precision|TarnUtils::QPoint3D|VI"),
          QStringLiteral("loc|abc_vehicle.loc_z|double precision|TarnUtils::QPoint3D|VI"),
          QStringLiteral("samples|abc_vehicle.samples|integer[]|TarnUtils::IntArray|CVI"),
          QStringLiteral("grid|abc_vehicle.grid|bigint[][]|TarnUtils::BigintArray2D|CVI"),
          QStringLiteral("speed|abc_vehicle.speed|double precision|double|CVI")}},
    };
    // Looks the tables up by name. The list for abc_owner is empty because no structure's chain
    // reaches it; a foreign key that points to it is not enough. abc_color holds the enumeration's
    // two bare members followed by those of ColorRow.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(summaries(tables.value(it.key()).columns), it.value());

    // The service default replaces only an undefined schema dependency.
    QCOMPARE(tables.value(QStringLiteral("abc_base")).exerciseDependency, Global);
    // The two tables of one chain may lie in different schemas: the base table is global while
    // this one belongs to the exercise.
    QCOMPARE(tables.value(QStringLiteral("abc_vehicle")).exerciseDependency, Exercise);
    QCOMPARE(builder.getDbViews().value(QStringLiteral("abc_vehicle_list")).exerciseDependency,
             Exercise);
    QCOMPARE(tables.value(QStringLiteral("abc_base")).constraints.size(), 3);

    // The model holds a three-dimensional point and array columns, so both flags are raised;
    // emptyService checks the opposite case.
    QVERIFY(builder.needPoint3d());
    QVERIFY(builder.needPgArrayInclude());
}

void tst_StructBuilder::compositeAndSpecialFragments_data()
{
    // Position in the member list of Vehicle as memberLists_data writes it out, counted from 0.
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("expected");

    // cpp.type, defaultValue, db.datatype, db.defaultValue, toVariantPre, toVariantPost,
    // fromVariantPre1, fromVariantPre2, fromVariantPost, toJsonPre, toJsonPost, fromJsonPre2,
    // fromJsonPost, memberName
    const auto row = [](const char *name, int index, const QStringList &expected) {
        QTest::newRow(name) << index << expected;
    };
    // The default was written as the current time and appears here in its rewritten form,
    // milliseconds for a bigint column.
    row("timestamp-now-default", 5,
        {"QDateTime", "", "bigint", "(extract(epoch from now()) * 1000)",
         "WexSqlQuery::qDateTimeToQVariant(", ")", "", "WexSqlQuery::qVariantToQDateTime(", ")", "",
         "", "fromJson<QDateTime>(", ")", "created"});
    // The enumeration belongs to the service itself, yet type, default and cast are qualified with
    // its namespace. The column stays an integer.
    row("local-enumeration-table", 7,
        {"Abc::Color", "Abc::Color::Red", "integer", "", "static_cast<int>(", ".underlying())", "",
         "static_cast<Abc::Color_def::type>(", ".toInt())", "", "", "", "", "colorId"});
    // The default is C++ source text, quotes included, since it is meant for generated code. Both
    // directions pass through a helper instead of a plain cast.
    row("json-column", 13,
        {"QString", "QLatin1String(\"{}\")", "jsonb", "", "fixupEmptyJsonString(", ")", "",
         "qVariantToJsonString(", ")", "", "", "jsonValueToJsonString(", ")", "info"});
    // An optional member is bound as a QVariant and needs no fragment in any direction. Its JSON
    // twin in the next row has the plain type and so needs .toString() to be read.
    row("optional-column", 21,
        {"QVariant", "", "text", "", "", "", "", "", "", "", "", "", "", "remark"});
    row("optional-column-json-twin", 22,
        {"QString", "", "text", "", "", "", "", "", ".toString()", "", "", "", "", "remark"});
    // Reading and writing differ: x() gives the coordinate's value, while rx() gives a reference
    // that can be assigned to. The JSON fragments sit on the first coordinate only, so the point
    // is converted once as a whole and not once per column.
    row("point-2d-x", 23,
        {"QPointF", "", "double precision", "", "", ".x()", ".rx()", "", ".toDouble()", "toJson(",
         ")", "fromJson<QPointF>(", ")", "pos"});
    row("point-2d-y", 25,
        {"QPointF", "", "double precision", "", "", ".y()", ".ry()", "", ".toDouble()", "", "", "",
         "", "pos"});
    row("point-3d-x", 27,
        {"TarnUtils::QPoint3D", "", "double precision", "", "", ".x()", ".rx()", "", ".toDouble()",
         "toJson(", ")", "fromJson<TarnUtils::QPoint3D>(", ")", "loc"});
    row("point-3d-y", 28,
        {"TarnUtils::QPoint3D", "", "double precision", "", "", ".y()", ".ry()", "", ".toDouble()",
         "", "", "", "", "loc"});
    // The index jumps from 28 to 31 because the JSON entries of the first two coordinates lie
    // between y and z.
    row("point-3d-z", 31,
        {"TarnUtils::QPoint3D", "", "double precision", "", "", ".z()", ".rz()", "", ".toDouble()",
         "", "", "", "", "loc"});
    // Arrays travel as PostgreSQL's text form: toPgString writes it, and the static fromPgString
    // of the same class reads it back. The JSON fields stay empty for them.
    row("integer-array", 33,
        {"TarnUtils::IntArray", "", "integer[]", "", "", ".toPgString()", "",
         "TarnUtils::IntArray::fromPgString(", ".toString())", "", "", "", "", "samples"});
    row("bigint-array-2d", 35,
        {"TarnUtils::BigintArray2D", "", "bigint[][]", "", "", ".toPgString()", "",
         "TarnUtils::BigintArray2D::fromPgString(", ".toString())", "", "", "", "", "grid"});
    // A real column is double precision in the database and starts from 0.0 in C++; only reading
    // needs a conversion.
    row("real-column", 37,
        {"double", "0.0", "double precision", "", "", "", "", "", ".toDouble()", "", "", "", "",
         "speed"});
}

void tst_StructBuilder::compositeAndSpecialFragments()
{
    QFETCH(int, index);
    QFETCH(QStringList, expected);

    XmlReader reader;
    StructBuilder builder(&reader);
    QVERIFY(build(QStringLiteral("model"), reader, builder));
    // Two structures lie over this table and the first, Vehicle, is returned. value gives a
    // default member for an index past the end, so a list that has become too short fails the
    // comparison instead of crashing.
    const MemberInformation mi =
        builder.structInformationByTableName(QStringLiteral("abc_vehicle")).member.value(index);
    // Has to keep the order named above the rows. The member name at the end shows at once when an
    // index has slipped to a neighbouring member.
    const QStringList actual = {mi.cpp.type,
                                mi.cpp.defaultValue,
                                mi.db.datatype,
                                mi.db.defaultValue,
                                mi.cpp.toVariantPre,
                                mi.cpp.toVariantPost,
                                mi.cpp.fromVariantPre1,
                                mi.cpp.fromVariantPre2,
                                mi.cpp.fromVariantPost,
                                mi.cpp.toJsonPre,
                                mi.cpp.toJsonPost,
                                mi.cpp.fromJsonPre2,
                                mi.cpp.fromJsonPost,
                                mi.cpp.memberName};
    QCOMPARE(actual, expected);
}

void tst_StructBuilder::crossServiceEnumerations()
{
    // The setting holds for the whole process, not just for this reader, so it has to be taken
    // back before the test can end.
    Wex::setDirectories(Wex::ConfigFile, {QStringLiteral(CODEGEN_TEST_DATA_DIR
                                                         "/structbuilder/cross-service/config")});
    Wex::LogCapture capture;
    XmlReader reader;
    StructBuilder builder(&reader);
    // Kept in a variable and checked only after the directories are reset. QVERIFY leaves the
    // function on failure, and checking here would let the changed directories reach the tests
    // that follow.
    const bool built = build(QStringLiteral("cross-service"), reader, builder);
    Wex::setDirectories(Wex::ConfigFile, {});
    QVERIFY(built);

    // The enumeration is named after the destination table, with or without its service
    // prefix, and counts only when it fills exactly that table; one named otherwise is found by
    // its table.
    QCOMPARE(
        summaries(builder.structInformations().value(0).member),
        (QStringList{
            QStringLiteral("id|abc_thing.id|integer|qint32|CVK"),
            QStringLiteral("id|abc_thing.id|integer|qint32|IK"),
            QStringLiteral("id|abc_thing.id|integer|qint32|JK"),
            QStringLiteral("shapeId|abc_thing.shape_id|integer|Xyz::XyzShape|CVIF enum=XyzShape"),
            QStringLiteral("shapeId|abc_thing.shape_id|integer|Xyz::XyzShape|J enum=XyzShape"),
            QStringLiteral("kindId|abc_thing.kind_id|integer|Xyz::ColorKind|CVIF enum=ColorKind"),
            QStringLiteral("kindId|abc_thing.kind_id|integer|Xyz::ColorKind|J enum=ColorKind"),
            QStringLiteral("sizeId|abc_thing.size_id|integer|qint32|CVIF"),
            QStringLiteral("sizeId|abc_thing.size_id|integer|qint32|J"),
            QStringLiteral("plainId|abc_thing.plain_id|integer|qint32|CVIF"),
            QStringLiteral("plainId|abc_thing.plain_id|integer|qint32|J"),
            QStringLiteral("moodId|abc_thing.mood_id|integer|Xyz::Feeling|CVIF enum=Feeling"),
            QStringLiteral("moodId|abc_thing.mood_id|integer|Xyz::Feeling|J enum=Feeling"),
        }));

    // Picks the attempts at finding an enumeration out of the debug records, in the order they
    // were made.
    QStringList checks;
    const QStringList debug = capture.texts(QStringLiteral("CodeGen.StructBuilder"), Wex::Debug);
    for (const QString &text : debug) {
        if (text.startsWith(QLatin1String("Checking if ")))
            checks.append(text);
    }
    // The name with the service prefix is tried first, the one without it only if that fails:
    // ColorKind needs two attempts and XyzShape one. XyzSize is found and still not used, since
    // size_id stays a plain qint32 above. Feeling does not show up here because it is found
    // through its table after both names have failed.
    QCOMPARE(checks, (QStringList{
                         QStringLiteral("Checking if  Xyz::XyzShape  is an enum:  1 "),
                         QStringLiteral("Checking if  Xyz::XyzColorKind  is an enum:  0 "),
                         QStringLiteral("Checking if  Xyz::ColorKind  is an enum:  1 "),
                         QStringLiteral("Checking if  Xyz::XyzSize  is an enum:  1 "),
                         QStringLiteral("Checking if  Xyz::XyzPlain  is an enum:  0 "),
                         QStringLiteral("Checking if  Xyz::Plain  is an enum:  0 "),
                         QStringLiteral("Checking if  Xyz::XyzMood  is an enum:  0 "),
                         QStringLiteral("Checking if  Xyz::Mood  is an enum:  0 "),
                     }));
    // A foreign key whose table has no enumeration is an ordinary case and must not raise a
    // warning.
    QVERIFY(capture.texts(QString(), Wex::Warning).isEmpty());
}

// Every column of a key over several columns is a member, also one a sequence fills; in a chain
// the primary table's key columns are named after table and column.
void tst_StructBuilder::compositeKeys()
{
    XmlReader reader;
    StructBuilder builder(&reader);
    QVERIFY(build(QStringLiteral("composite-key"), reader, builder));
    const QList<CompleteStructInformation> structs = builder.structInformations();
    QCOMPARE(structs.size(), 2); // Stub, Ticket
    // The struct entries of both key columns come first, then the insert and JSON entries column
    // by column. Only batch has an I: serial is filled by its sequence, so the insert leaves it
    // out.
    QCOMPARE(summaries(structs.at(1).member),
             (QStringList{
                 QStringLiteral("batch|ticket.batch|integer|qint32|CVK"),
                 QStringLiteral("serial|ticket.serial|bigint|qint64|CVK"),
                 QStringLiteral("batch|ticket.batch|integer|qint32|IK"),
                 QStringLiteral("batch|ticket.batch|integer|qint32|JK"),
                 QStringLiteral("serial|ticket.serial|bigint|qint64|K"),
                 QStringLiteral("serial|ticket.serial|bigint|qint64|JK"),
                 QStringLiteral("note|ticket.note|text|QString|CVI"),
                 QStringLiteral("note|ticket.note|text|QString|J"),
             }));
    // Takes only the key entries that reach the C++ struct or assign the primary table's key. The
    // entries for insert and JSON are keys as well, but have no C and are left out.
    QStringList chainKeys;
    for (const MemberInformation &mi : structs.at(0).member) {
        if (mi.db.isAssignmentForPrimaryTablePk || (mi.db.isPrimaryKey && mi.cpp.usedForCppStruct))
            chainKeys.append(summary(mi));
    }
    // The base table's key columns keep their short names. Those of the primary table are renamed,
    // so that two columns named id could live in one view: ck_stub.part becomes ck_stub_part there
    // and privStubPart in C++.
    QCOMPARE(chainKeys,
             (QStringList{
                 QStringLiteral("batch|ticket.batch|integer|qint32|CVK"),
                 QStringLiteral("serial|ticket.serial|bigint|qint64|CVK"),
                 QStringLiteral("privStubPart|ck_stub.part|smallint|qint16|CVKA view=ck_stub_part"),
                 QStringLiteral("privStubId|ck_stub.id|integer|qint32|CVKA view=ck_stub_id"),
             }));
}

void tst_StructBuilder::traceRecords()
{
    Wex::LogCapture capture;
    XmlReader reader;
    StructBuilder builder(&reader);
    QVERIFY(build(QStringLiteral("model"), reader, builder));

    // The trace is a log category of its own, so it can be read here without the builder's other
    // messages.
    const QStringList trace = capture.texts(QStringLiteral("fileCSV"), Wex::Debug);
    // indexOf compares whole records, so the blank at the end belongs to the text. The records of
    // a structure follow its heading, which lets the checks below count on from here.
    const qsizetype start = trace.indexOf(QStringLiteral("StructInfo name: # Single "));
    QVERIFY(start >= 0);
    // The address differs from run to run, so only the beginning can be compared. value gives an
    // empty text past the end and lets the check fail without a crash.
    QVERIFY(trace.value(start + 1).startsWith(QLatin1String("primaryTable:  0x")));
    // One record for the static content and then one per column: three for Single, although its
    // member list has seven entries. The columns follow the field order of the text form checked
    // in records.
    QCOMPARE(trace.mid(start + 2, 4),
             (QStringList{
                 QStringLiteral("hasStaticContent:  0 "),
                 QStringLiteral("abc_single;id;integer;abc_single;id;integer;true;false;false;"
                                "false;Single;id;false;false;qint32;;;;;.toInt() "),
                 QStringLiteral("abc_single;a;text;abc_single;a;text;false;false;true;true;Single;"
                                "a;true;false;QString;;;;;.toString() "),
                 QStringLiteral("abc_single;b;bigint;abc_single;b;bigint;false;false;true;true;"
                                "Single;b;true;false;qint64;;;;;.toLongLong() "),
             }));

    // Points trace their first coordinate as it is split off.
    QVERIFY(trace.contains(
        QStringLiteral("abc_vehicle;pos;Point_2D;abc_vehicle;pos_x;double precision;false;false;"
                       "true;true;Vehicle;pos;true;false;QPointF;;.x();.rx();;.toDouble() ")));

    const QStringList debug = capture.texts(QStringLiteral("CodeGen.StructBuilder"), Wex::Debug);
    // Counts the whole chain before points are split: seven columns of abc_base and nine of
    // abc_vehicle, with pos and loc counted as one column each.
    QVERIFY(debug.contains(QStringLiteral("Got  16  columns for table  abc_vehicle ")));
    QVERIFY(debug.contains(QStringLiteral("handling column  speed ")));
}

void tst_StructBuilder::lookups()
{
    XmlReader reader;
    StructBuilder builder(&reader);
    QVERIFY(build(QStringLiteral("model"), reader, builder));

    // The first structure over a table wins; a table that is only a base table has none.
    QCOMPARE(builder.structInformationByTableName(QStringLiteral("abc_vehicle")).structName,
             QStringLiteral("Vehicle"));
    // A miss is reported by an empty structure, so callers have to look at its name.
    QVERIFY(builder.structInformationByTableName(QStringLiteral("abc_base")).structName.isEmpty());
    // The table relations are the model's, as the reader gave them to the build.
    QCOMPARE(builder.baseTableOf(QStringLiteral("abc_vehicle")), QStringLiteral("abc_base"));
    // An empty name marks the end of a chain.
    QVERIFY(builder.baseTableOf(QStringLiteral("abc_base")).isEmpty());

    const QList<EnumInformation> enums = builder.enumInformations();
    QCOMPARE(enums.size(), 2);
    QCOMPARE(enums.at(0).enumName, QStringLiteral("Shade"));

    // Created after the build, so it holds nothing but what the lookups below write.
    Wex::LogCapture capture;
    const QString category = QStringLiteral("CodeGen.StructBuilder");
    QCOMPARE(builder.enumInformationByType(QStringLiteral("Color"), false, true).tableName,
             QStringLiteral("abc_color"));
    // Names are compared with their case. The third argument decides whether a miss is logged:
    // with false this one stays silent, while the same kind of miss further down leaves an error.
    QVERIFY(!builder.enumInformationByType(QStringLiteral("color"), false, false).isValid());
    // An empty name is a miss without a record, even though logging is asked for. It must not
    // reach the error that a wrong name gets.
    QVERIFY(!builder.enumInformationByType(QString(), true, true).isValid());
    QVERIFY(capture.records().isEmpty());

    // The second argument allows a name to be taken as one of another service. Without it
    // Svc::Color is looked up like any local name and reported as not found; with it Svc:: is
    // split, and fails because nothing follows the colons.
    QVERIFY(!builder.enumInformationByType(QStringLiteral("Nope"), false, true).isValid());
    QVERIFY(!builder.enumInformationByType(QStringLiteral("Svc::Color"), false, true).isValid());
    QVERIFY(!builder.enumInformationByType(QStringLiteral("Svc::"), true, true).isValid());
    // Exactly two errors, in the order of the calls: the name that could not be split leaves a
    // warning and no error on top of it.
    QCOMPARE(capture.texts(category, Wex::Error),
             (QStringList{QStringLiteral("Could not find enumeration ' Nope ' "),
                          QStringLiteral("Could not find enumeration ' Svc::Color ' ")}));
    QCOMPARE(capture.texts(category, Wex::Warning),
             QStringList{QStringLiteral("Could not parse external enumeration ' Svc:: ' ")});

    // A second build starts from scratch and gives the same model.
    const QStringList before = summaries(builder.structInformations().at(3).member);
    // Builds over the same reader again. Had the first model not been dropped, the counts below
    // would double: ten structures instead of five, and six columns instead of three for
    // abc_single.
    QVERIFY(builder.buildStructures());
    QCOMPARE(builder.structInformations().size(), 5);
    QCOMPARE(builder.enumInformations().size(), 2);
    QCOMPARE(summaries(builder.structInformations().at(3).member), before);
    QCOMPARE(builder.getDbTables().value(QStringLiteral("abc_single")).columns.size(), 3);
}

void tst_StructBuilder::buildFailures_data()
{
    QTest::addColumn<QString>("fixtureName");
    // Stored as a plain int, which test data can hold without registering the log level as a type;
    // the test casts it back.
    QTest::addColumn<int>("level");
    // The complete record, blanks included, since the test compares whole entries.
    QTest::addColumn<QString>("record");
    QTest::addColumn<int>("structCount");

    // A cycle in the base tables has to end in a failure and not in an endless walk. It is
    // reported just like a base table that does not exist: either way the columns of abc_a can not
    // be gathered.
    QTest::newRow("base-table-cycle")
        << QStringLiteral("cycle") << int(Wex::Warning)
        << QStringLiteral("Could not retrieve columns from table  abc_a ") << 0;
    QTest::newRow("base-table-missing")
        << QStringLiteral("base-table-missing") << int(Wex::Warning)
        << QStringLiteral("Could not retrieve columns from table  abc_a ") << 0;
    // The record keeps the type's spelling from the description, capitals included, so it can be
    // searched for there.
    QTest::newRow("unknown-data-type") << QStringLiteral("unknown-type") << int(Wex::Error)
                                       << QStringLiteral("Unknown cpp datatype:  VarChar ") << 0;
    QTest::newRow("enumeration-table-missing")
        << QStringLiteral("enum-table-missing") << int(Wex::Warning)
        << QStringLiteral("Could not find table information for enum:  Color , table:  abc_color ")
        << 0;
}

void tst_StructBuilder::buildFailures()
{
    QFETCH(QString, fixtureName);
    QFETCH(int, level);
    QFETCH(QString, record);
    QFETCH(int, structCount);

    // Created before the build, because the record in question is written while it runs.
    Wex::LogCapture capture;
    XmlReader reader;
    // Reading has to succeed, since these faults are meant to be found by the builder. The helper
    // build is not used because its false would not tell which of the two steps had failed.
    QVERIFY2(reader.readServiceFile(fixture(fixtureName), QString(), nullptr),
             qPrintable(reader.errorString()));
    StructBuilder builder(&reader);
    QVERIFY(!builder.buildStructures());
    // Other records may be present as well; only the expected one is required. On failure the
    // category's records are printed without limiting them to the level, which also shows a record
    // that came with the wrong one.
    QVERIFY2(capture.texts(QStringLiteral("CodeGen.StructBuilder"), Wex::LogLevel(level))
                 .contains(record),
             qPrintable(capture.texts(QStringLiteral("CodeGen.StructBuilder")).join(u'\n')));
    // The failed builds leave no half-finished structure behind: the count is 0 in the rows above.
    QCOMPARE(builder.structInformations().size(), structCount);
    // An enumeration is kept even when its table is missing.
    if (fixtureName == QLatin1String("enum-table-missing"))
        QCOMPARE(builder.enumInformations().size(), 1);
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc file has to be
// included below because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_StructBuilder)
#include "tst_structbuilder.moc"
