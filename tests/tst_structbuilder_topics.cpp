// Topic types of the builder: member data types, resolution across services, cycles, the table
// columns and JSON descriptions derived from topic types, and recording tables.
//
// Fixtures live in tests/data/topics/: one service file per case; the services Alpha and Beta
// under external/xml/ are found through the configuration directories or an IDL information file
// written by the test.
#include <CodeGen/StructBuilder.h>
#include <CodeGen/XmlReader.h>

#include <WexLogger/WexLogConfig.h>
#include <wextools/wextools_filesystem.h>

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace CodeGen;

namespace {

// The relative path is appended as it stands to a compile-time directory, so it must not begin
// with a slash. CODEGEN_TEST_DATA_DIR has to be a string literal for the concatenation to compile.
// Files made by writeGenerated() already have a full path and must not go through here.
QString dataPath(const QString &relative)
{
    return QStringLiteral(CODEGEN_TEST_DATA_DIR "/topics/") + relative;
}

// A reader and a builder over one service file.
struct Model
{
    // The reader is declared before the builder, which takes its address. Members are constructed
    // in declaration order and destroyed in reverse, so the pointer stays valid for the builder's
    // whole life. Swapping the two lines would hand the builder a reader that is not constructed
    // yet.
    XmlReader reader;
    StructBuilder builder{&reader};

    // Reads without building, for tests that want to tell the log of the two steps apart, as
    // recordingTables() does. The file is relative to the fixture directory. Generated files go
    // straight to reader.readServiceFile() instead.
    bool read(const QString &file, const QString &idlInfoFile = QString())
    {
        return reader.readServiceFile(dataPath(file), idlInfoFile, nullptr);
    }
    // False means that either step failed, and the builder is not run after a failed read. A test
    // that expects a refused build therefore calls the two steps on its own, so that an unreadable
    // fixture is not mistaken for the refusal.
    bool build(const QString &file, const QString &idlInfoFile = QString())
    {
        return read(file, idlInfoFile) && builder.buildStructures();
    }
};

// One line per column, so a whole table compares at once and a failure shows the difference.
QString columnText(const MemberInformation &mi)
{
    // The fields are column name, database type, C++ type, member name and key mark. Empty fields
    // keep their separators: a key column gives "id|integer|qint32|id|key", an ordinary one ends
    // in a bar as in "speed|double precision|double|speed|", and rec_id, which has no C++ member,
    // gives "rec_id|bigint|qint64||".
    return QStringList{mi.db.columnName, mi.db.datatype, mi.cpp.type, mi.cpp.memberName,
                       mi.isDdsKey ? QStringLiteral("key") : QString()}
        .join(QLatin1Char('|'));
}

// Keeps the order of the list, so comparing the result tests the column order as well as the
// columns.
QStringList columnTexts(const QList<MemberInformation> &members)
{
    QStringList texts;
    for (const MemberInformation &mi : members)
        texts << columnText(mi);
    return texts;
}

// Each pointer is dereferenced without a test, so the list must not hold null entries. The order
// is that of registration, which the callers compare too.
QStringList cppTypes(const QList<QSharedPointer<DataTypeInfo>> &types)
{
    QStringList texts;
    for (const QSharedPointer<DataTypeInfo> &type : types)
        texts << type->cppType();
    return texts;
}

// Gives the first member of that name, or a null pointer when there is none. Tests that go on into
// a structure check the pointer with QVERIFY first, because a null one would end the whole test
// program instead of failing one test.
QSharedPointer<DataTypeInfo> memberType(const CompleteTopicTypeInformation &ctti,
                                        const QString &member)
{
    for (const IdlData &m : ctti.members) {
        if (m.name == member)
            return m.dataTypeInfo;
    }
    return {};
}

// All Warnings come before all Errors, whatever the order in which they were logged. Comparing
// with an empty list therefore asserts that neither level was used, and a failure prints the
// texts.
QStringList problems(const Wex::LogCapture &capture)
{
    return capture.texts(QString(), Wex::Warning) + capture.texts(QString(), Wex::Error);
}

// Numbers are padded to three digits but not cut: 7 gives T007, 257 gives T257 and 2999 gives
// T2999. The tests compute the expected names from this rule, so the padding is part of what they
// rely on.
QByteArray chainName(int i)
{
    return QByteArray::number(i).rightJustified(3, '0').prepend('T');
}

// Topic types T000, T001, ... with one member each, typed by memberType(i) (an IDL type text)
// and based on baseType(i) when that is not empty: chains longer than any fixture would hold.
template <typename MemberType, typename BaseType>
QByteArray topicTypeChain(int count, MemberType memberType, BaseType baseType)
{
    // Both isDataObject and recordTopic are set, so that each type of the chain gets a recording
    // table in the build. The type texts are pasted into the XML unescaped, which is why callers
    // write a sequence with &lt; and &gt;.
    QByteArray xml = "<service namespace='Deep' abbreviation='dp' procNames='p'><topicTypes>\n";
    for (int i = 0; i < count; ++i) {
        // An empty base leaves the attribute out altogether. That is how a chain of base types
        // ends: its last type has no baseValueType.
        const QByteArray base = baseType(i);
        xml += "<topicType name='" + chainName(i) + "' isDataObject='1' recordTopic='1'" +
               (base.isEmpty() ? QByteArray() : " baseValueType='" + base + "'") +
               "><column name='m" + QByteArray::number(i) + "' idlType='" + memberType(i) +
               "'/></topicType>\n";
    }
    return xml + "</topicTypes></service>\n";
}

} // namespace

// Each test works on a Model of its own, so builder state does not pass from one to the next. What
// they do share is the process-wide list of configuration directories, the directory in m_tempDir
// and the files in m_generated. Slots ending in _data supply the rows for the slot of the same
// name without that ending.
class TestStructBuilderTopics : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot by its name after each test function and, for tests with data, after
    // each row.
    void cleanup();

    void dataTypeInfo_data();
    void dataTypeInfo();
    void ownTopicTypesInDependencyOrder();
    void otherServices_data();
    void otherServices();
    void foreignKeyIntoOtherServiceEnumeration_data();
    void foreignKeyIntoOtherServiceEnumeration();
    void cyclesEnd_data();
    void cyclesEnd();
    void derivationOfBaseTypeCycleEnds();
    void derivationOfLongBaseChainsEnds();
    void derivationsAreBoundedEachOnTheirOwn();

    void topicTableColumns();
    void idlTypeColumns_data();
    void idlTypeColumns();
    void unsupportedIdlTypesRefused_data();
    void unsupportedIdlTypesRefused();
    void tableColumnsBeyondTableLimitAreCut();
    void wideSequenceElementCutsNothing();
    void jsonColumnTypesRegisteredOnce();
    void jsonStructureInformation();
    void derivedTopicType();
    void sequenceOfMissingStructure();
    void recordingTables();
    void recordingTableByName();
    void modelCompleteAfterBuild();

private:
    // The way the services Alpha and Beta are found: "idl-info" or "config-dirs".
    QString prepareOtherServices(const QString &way);
    // Writes a service file for this test run; returns its path.
    QString writeGenerated(const QString &name, const QByteArray &content);

    // Holds the copies of Alpha and Beta with their information file. It exists only for rows that
    // take the "idl-info" way and is replaced per row, so a copy never meets a file left by an
    // earlier row.
    std::unique_ptr<QTemporaryDir> m_tempDir;
    // Lives as long as the test object and is left alone by cleanup(). It has to: cyclesEnd_data()
    // writes its files before the first row runs, and later rows still read them.
    QTemporaryDir m_generated;
};

// Gives the full path of the written file, or an empty string when it could not be opened or
// written. A name used twice overwrites the earlier content, so rows whose files must exist side
// by side need different names. The file is closed when the local QFile goes out of scope, before
// the caller reads it.
QString TestStructBuilderTopics::writeGenerated(const QString &name, const QByteArray &content)
{
    QFile file(m_generated.filePath(name));
    // The size comparison covers both a partial write and a failed one, for which write() returns
    // -1.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    return file.fileName();
}

void TestStructBuilderTopics::cleanup()
{
    // The directories are process-wide. Left set, they would let a later test find Alpha and Beta
    // without its own preparation, and the "idl-info" rows would no longer show that the
    // information file alone is enough.
    Wex::setDirectories(Wex::ConfigFile, {});
    m_tempDir.reset();
}

// Returns the path of the information file for "idl-info". For "config-dirs" the result is empty
// on success, since the directories do the work and there is no file to pass on. An empty result
// is thus a failure only for "idl-info", which is why otherServices() looks at the way before
// judging it.
QString TestStructBuilderTopics::prepareOtherServices(const QString &way)
{
    if (way == QLatin1String("config-dirs")) {
        Wex::setDirectories(Wex::ConfigFile, {dataPath(QStringLiteral("external"))});
        return QString();
    }
    // The directory of a listed file names its service; the file name gives the abbreviation.
    m_tempDir = std::make_unique<QTemporaryDir>();
    const QDir root(m_tempDir->path());
    // The two lists run in parallel: the copy at index i gets its new name from the first and its
    // content from the second. The copies are renamed on purpose, from alpha.xml to Alpha/alp.xml,
    // because here the path carries the service name and the abbreviation.
    const QStringList files{QStringLiteral("Alpha/alp.xml"), QStringLiteral("Beta/bet.xml")};
    const QStringList sources{QStringLiteral("alpha.xml"), QStringLiteral("beta.xml")};
    // The first line names no file, so the reader also has to get past a line that is not a path.
    QByteArray lines = "-- services used by Own\n";
    for (int i = 0; i < files.size(); ++i) {
        // QFile::copy() creates no directories, so Alpha and Beta must be made first. It does not
        // overwrite either, which the fresh temporary directory takes care of.
        root.mkpath(QFileInfo(files.at(i)).path());
        const QString target = root.filePath(files.at(i));
        if (!QFile::copy(dataPath(QStringLiteral("external/xml/") + sources.at(i)), target))
            return QString();
        lines += target.toLocal8Bit() + '\n';
    }
    QFile info(root.filePath(QStringLiteral("idl.info")));
    if (!info.open(QIODevice::WriteOnly) || info.write(lines) != lines.size())
        return QString();
    return info.fileName();
}

// ---- Member data types --------------------------------------------------------------------------

void TestStructBuilderTopics::dataTypeInfo_data()
{
    // The kind is "simple", "sequence" or "structure" and decides what isSequence() and
    // isStructure() must return. memberCount is above zero only for structures. An empty
    // innerIdlType means that the type must have no element type at all.
    QTest::addColumn<QString>("idlType");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("ddsType");
    QTest::addColumn<QString>("sqlType");
    QTest::addColumn<QString>("cppType");
    QTest::addColumn<QString>("cppTypeConstRef");
    QTest::addColumn<bool>("isPod");
    QTest::addColumn<int>("memberCount");
    QTest::addColumn<QString>("innerIdlType");

    // clang-format off
    QTest::newRow("long") << "long" << "simple" << "int32_t" << "integer" << "qint32" << "qint32" << true << 0 << "";
    // The DDS type and the C++ type are separate columns because they differ for many IDL types:
    // here rti::core::int64 on the DDS side and qint64 in the generated C++. cppTypeConstRef is
    // the plain type for values that are cheap to copy and a const reference for the others, in
    // step with isPod.
    QTest::newRow("long-long") << "long long" << "simple" << "rti::core::int64" << "bigint" << "qint64" << "qint64" << true << 0 << "";
    QTest::newRow("short") << "short" << "simple" << "int16_t" << "smallint" << "qint16" << "qint16" << true << 0 << "";
    QTest::newRow("boolean") << "boolean" << "simple" << "bool" << "boolean" << "bool" << "bool" << true << 0 << "";
    QTest::newRow("char") << "char" << "simple" << "char" << "char" << "char" << "char" << true << 0 << "";
    QTest::newRow("double") << "double" << "simple" << "double" << "double precision" << "double" << "double" << true << 0 << "";
    QTest::newRow("string") << "string" << "simple" << "std::string" << "text" << "std::string" << "const std::string &" << false << 0 << "";
    QTest::newRow("string-bounded") << "string<64>" << "simple" << "std::string" << "text" << "std::string" << "const std::string &" << false << 0 << "";
    // A sequence of octets counts as one binary value, not as a sequence: it is a bytea column and
    // a QByteArray, and it has no element type. The bound changes nothing but the IDL text.
    QTest::newRow("octet-sequence") << "sequence<octet>" << "simple" << "std::vector<uint8_t>" << "bytea" << "QByteArray" << "const QByteArray &" << false << 0 << "";
    QTest::newRow("octet-sequence-bounded") << "sequence<octet, 16>" << "simple" << "std::vector<uint8_t>" << "bytea" << "QByteArray" << "const QByteArray &" << false << 0 << "";
    // Other sequences become a jsonb column whatever their element is. The element type is built
    // like a type of its own, and its DDS and C++ names are put into std::vector.
    QTest::newRow("sequence-long") << "sequence<long>" << "sequence" << "std::vector<int32_t>" << "jsonb" << "std::vector<qint32>" << "const std::vector<qint32> &" << false << 0 << "long";
    QTest::newRow("sequence-long-bounded") << "sequence<long, 16>" << "sequence" << "std::vector<int32_t>" << "jsonb" << "std::vector<qint32>" << "const std::vector<qint32> &" << false << 0 << "long";
    // The bound is split off at the comma that belongs to the outer sequence. From
    // sequence<sequence<short, 4>,8> the 8 is dropped and the element keeps its own text,
    // "sequence<short, 4>". Cutting at the first comma would tear the inner type apart.
    QTest::newRow("sequence-nested-bounded") << "sequence<sequence<short, 4>,8>" << "sequence" << "std::vector<std::vector<int16_t>>" << "jsonb" << "std::vector<std::vector<qint16>>" << "const std::vector<std::vector<qint16>> &" << false << 0 << "sequence<short, 4>";
    QTest::newRow("sequence-string-bounded") << "sequence<string<8>, 4>" << "sequence" << "std::vector<std::string>" << "jsonb" << "std::vector<std::string>" << "const std::vector<std::string> &" << false << 0 << "string<8>";
    // The DDS name of a structure is qualified with its service, Types::Pos, while the C++ name of
    // an own structure stays bare. Both forms are carried on into the vector types.
    QTest::newRow("sequence-structure-bounded") << "sequence<Pos, 3>" << "sequence" << "std::vector<Types::Pos>" << "jsonb" << "std::vector<Pos>" << "const std::vector<Pos> &" << false << 0 << "Pos";
    QTest::newRow("sequence-nested") << "sequence<sequence<short>>" << "sequence" << "std::vector<std::vector<int16_t>>" << "jsonb" << "std::vector<std::vector<qint16>>" << "const std::vector<std::vector<qint16>> &" << false << 0 << "sequence<short>";
    QTest::newRow("sequence-string") << "sequence<string>" << "sequence" << "std::vector<std::string>" << "jsonb" << "std::vector<std::string>" << "const std::vector<std::string> &" << false << 0 << "string";
    QTest::newRow("sequence-structure") << "sequence<Pos>" << "sequence" << "std::vector<Types::Pos>" << "jsonb" << "std::vector<Pos>" << "const std::vector<Pos> &" << false << 0 << "Pos";
    // An enumeration is a simple type stored as integer and passed by value. Its DDS name stays
    // bare here, unlike that of an own structure.
    QTest::newRow("enumeration") << "Color" << "simple" << "Color" << "integer" << "Color" << "Color" << true << 0 << "";
    QTest::newRow("structure") << "Pos" << "structure" << "Types::Pos" << "Pos" << "Pos" << "const Pos &" << false << 2 << "";
    // The name begins with "sequence" but is not one. Recognition by that prefix alone would turn
    // this structure into a JSON column; stringPair below tests the same for "string".
    QTest::newRow("structure-named-sequence") << "sequenceInfo" << "structure" << "Types::sequenceInfo" << "sequenceInfo" << "sequenceInfo" << "const sequenceInfo &" << false << 1 << "";
    // Type names are case sensitive: Boolean is not the IDL boolean. It keeps its name as C++ type
    // and is stored as integer, where boolean gives bool and a boolean column.
    QTest::newRow("capital-boolean") << "Boolean" << "simple" << "Boolean" << "integer" << "Boolean" << "Boolean" << true << 0 << "";
    QTest::newRow("structure-named-string") << "stringPair" << "structure" << "Types::stringPair" << "stringPair" << "stringPair" << "const stringPair &" << false << 1 << "";
    // A float is kept as float on the DDS side but becomes double in C++. The next row shows the
    // same split inside a vector: std::vector<float> against std::vector<double>.
    QTest::newRow("float") << "float" << "simple" << "float" << "double precision" << "double" << "double" << true << 0 << "";
    QTest::newRow("sequence-float") << "sequence<float>" << "sequence" << "std::vector<float>" << "jsonb" << "std::vector<double>" << "const std::vector<double> &" << false << 0 << "float";
    QTest::newRow("wchar") << "wchar" << "simple" << "wchar_t" << "char" << "wchar_t" << "wchar_t" << true << 0 << "";
    QTest::newRow("wstring") << "wstring" << "simple" << "std::wstring" << "text" << "std::wstring" << "const std::wstring &" << false << 0 << "";
    QTest::newRow("wstring-bounded") << "wstring<8>" << "simple" << "std::wstring" << "text" << "std::wstring" << "const std::wstring &" << false << 0 << "";
    QTest::newRow("int8") << "int8" << "simple" << "int8_t" << "smallint" << "qint8" << "qint8" << true << 0 << "";
    QTest::newRow("uint8") << "uint8" << "simple" << "uint8_t" << "smallint" << "quint8" << "quint8" << true << 0 << "";
    QTest::newRow("int16") << "int16" << "simple" << "int16_t" << "smallint" << "qint16" << "qint16" << true << 0 << "";
    // PostgreSQL has no unsigned integers, so an unsigned type takes the next column type that
    // holds its largest value: 65535 does not fit smallint and needs integer, 4294967295 needs
    // bigint. For 64 bits the largest value, 18446744073709551615, has 20 digits, hence
    // numeric(20).
    QTest::newRow("uint16") << "uint16" << "simple" << "uint16_t" << "integer" << "quint16" << "quint16" << true << 0 << "";
    QTest::newRow("int32") << "int32" << "simple" << "int32_t" << "integer" << "qint32" << "qint32" << true << 0 << "";
    QTest::newRow("uint32") << "uint32" << "simple" << "uint32_t" << "bigint" << "quint32" << "quint32" << true << 0 << "";
    QTest::newRow("int64") << "int64" << "simple" << "rti::core::int64" << "bigint" << "qint64" << "qint64" << true << 0 << "";
    QTest::newRow("uint64") << "uint64" << "simple" << "rti::core::uint64" << "numeric(20)" << "quint64" << "quint64" << true << 0 << "";
    QTest::newRow("octet") << "octet" << "simple" << "uint8_t" << "smallint" << "quint8" << "quint8" << true << 0 << "";
    QTest::newRow("unsigned-short") << "unsigned short" << "simple" << "uint16_t" << "integer" << "quint16" << "quint16" << true << 0 << "";
    QTest::newRow("unsigned-long") << "unsigned long" << "simple" << "uint32_t" << "bigint" << "quint32" << "quint32" << true << 0 << "";
    QTest::newRow("unsigned-long-long") << "unsigned long long" << "simple" << "rti::core::uint64" << "numeric(20)" << "quint64" << "quint64" << true << 0 << "";
    // Only the innermost octet sequence is binary. The outer one is an ordinary sequence, so the
    // column is jsonb and its elements are QByteArray.
    QTest::newRow("sequence-octet-element") << "sequence<sequence<octet>>" << "sequence" << "std::vector<std::vector<uint8_t>>" << "jsonb" << "std::vector<QByteArray>" << "const std::vector<QByteArray> &" << false << 0 << "sequence<octet>";
    QTest::newRow("sequence-unsigned") << "sequence<unsigned long long>" << "sequence" << "std::vector<rti::core::uint64>" << "jsonb" << "std::vector<quint64>" << "const std::vector<quint64> &" << false << 0 << "unsigned long long";
    // From here on the texts are not well-formed sequences: no element, brackets the wrong way
    // round, or a bound alone. Each is treated as an unknown simple name with its text unchanged
    // and has no element type. The bracket search must not read past the text or end in an empty
    // element.
    QTest::newRow("sequence-without-element") << "sequence" << "simple" << "sequence" << "integer" << "sequence" << "sequence" << true << 0 << "";
    QTest::newRow("sequence-brackets-reversed") << "sequence>long<" << "simple" << "sequence>long<" << "integer" << "sequence>long<" << "sequence>long<" << true << 0 << "";
    QTest::newRow("sequence-empty-element") << "sequence<>" << "simple" << "sequence<>" << "integer" << "sequence<>" << "sequence<>" << true << 0 << "";
    QTest::newRow("sequence-bound-without-element") << "sequence<, 16>" << "simple" << "sequence<, 16>" << "integer" << "sequence<, 16>" << "sequence<, 16>" << true << 0 << "";
    // clang-format on
}

void TestStructBuilderTopics::dataTypeInfo()
{
    QFETCH(QString, idlType);
    QFETCH(QString, kind);
    QFETCH(QString, ddsType);
    QFETCH(QString, sqlType);
    QFETCH(QString, cppType);
    QFETCH(QString, cppTypeConstRef);
    QFETCH(bool, isPod);
    QFETCH(int, memberCount);
    QFETCH(QString, innerIdlType);

    Wex::LogCapture capture;
    Model model;
    QVERIFY(model.build(QStringLiteral("types/service.xml")));

    // The build has to come first, because structure names are looked up in the builder's topic
    // types. The empty service name stands for the own service, whose bare names Pos and Color are
    // meant.
    const QSharedPointer<DataTypeInfo> type =
        DataTypeInfo::fromIdlDataType(QStringLiteral("member"), idlType, &model.builder, QString());
    QVERIFY(type);
    // The name and the IDL text come back as they were given; only the derived types are
    // normalised, so a bound such as the 16 in sequence<long, 16> is still found in idlType().
    QCOMPARE(type->name(), QStringLiteral("member"));
    QCOMPARE(type->idlType(), idlType);
    QCOMPARE(type->ddsType(), ddsType);
    QCOMPARE(type->sqlType(), sqlType);
    QCOMPARE(type->cppType(), cppType);
    QCOMPARE(type->cppTypeConstRef(), cppTypeConstRef);
    QCOMPARE(type->isPod(), isPod);
    QCOMPARE(type->isSequence(), kind == QLatin1String("sequence"));
    QCOMPARE(type->isStructure(), kind == QLatin1String("structure"));
    QCOMPARE(type->member().size(), memberCount);
    QCOMPARE(type->innerDataType().isNull(), innerIdlType.isEmpty());
    if (type->innerDataType()) {
        // The element type is named "inner" whatever the member is called.
        // jsonColumnTypesRegisteredOnce() uses this to tell from which member a data type was
        // registered.
        QCOMPARE(type->innerDataType()->name(), QStringLiteral("inner"));
        QCOMPARE(type->innerDataType()->idlType(), innerIdlType);
    }
}

// A topic type has to come after the types it contains, since code generated in list order needs
// them declared. Alarm holds a Zone and Zone holds a sequence of Yard, which leaves Yard, Zone,
// Alarm as the order.
void TestStructBuilderTopics::ownTopicTypesInDependencyOrder()
{
    Model model;
    QVERIFY(model.build(QStringLiteral("order/service.xml")));

    const QList<CompleteTopicTypeInformation> topicTypes = model.builder.topicTypeInformations();
    QStringList names;
    for (const CompleteTopicTypeInformation &ctti : topicTypes) {
        names << ctti.name;
        QCOMPARE(ctti.serviceName, QStringLiteral("Order"));
    }
    QCOMPARE(names, (QStringList{"Yard", "Zone", "Alarm"}));

    // The comparison above has established that the last entry is Alarm, so the zone member is
    // looked up in the right type.
    const QSharedPointer<DataTypeInfo> zone = memberType(topicTypes.last(), QStringLiteral("zone"));
    QVERIFY(zone && zone->isStructure());
    QCOMPARE(zone->ddsType(), QStringLiteral("Order::Zone"));
    const QList<QSharedPointer<DataTypeInfo>> zoneMembers = zone->member();
    QCOMPARE(zoneMembers.size(), 3);
    // Resolution goes down through the levels: the structure inside Zone has its own members
    // filled in, not just its name. The sequence at index 2 takes the qualified DDS name for its
    // element.
    QVERIFY(zoneMembers.at(0)->isStructure());
    QCOMPARE(zoneMembers.at(0)->member().size(), 1);
    QCOMPARE(zoneMembers.at(2)->ddsType(), QStringLiteral("std::vector<Order::Yard>"));
}

// ---- Other services -----------------------------------------------------------------------------

void TestStructBuilderTopics::otherServices_data()
{
    // Both ways of finding the services must lead to the same model, so the rows carry no
    // expectations of their own.
    QTest::addColumn<QString>("way");
    QTest::newRow("idl-info") << "idl-info";
    QTest::newRow("config-dirs") << "config-dirs";
}

void TestStructBuilderTopics::otherServices()
{
    QFETCH(QString, way);
    const QString idlInfo = prepareOtherServices(way);
    // An empty path is the normal result for "config-dirs" and a failed preparation for
    // "idl-info".
    QVERIFY(way == QLatin1String("config-dirs") || !idlInfo.isEmpty());

    Wex::LogCapture capture;
    Model model;
    QVERIFY(model.build(QStringLiteral("crossservice/service.xml"), idlInfo));

    const QList<CompleteTopicTypeInformation> own = model.builder.topicTypeInformations();
    // The list holds the types of the own service alone. Alpha's and Beta's types are resolved as
    // well but are reached through the members or by their qualified names.
    QCOMPARE(own.size(), 2);
    const CompleteTopicTypeInformation vehicle = own.last();
    QCOMPARE(vehicle.name, QStringLiteral("VehiclePosition"));

    // A structure of another service, with members that name that service's types bare.
    const QSharedPointer<DataTypeInfo> position = memberType(vehicle, QStringLiteral("position"));
    QVERIFY(position && position->isStructure());
    QCOMPARE(position->ddsType(), QStringLiteral("Alpha::Position"));
    QCOMPARE(position->cppType(), QStringLiteral("Alpha::Position"));
    const QList<QSharedPointer<DataTypeInfo>> positionMembers = position->member();
    QCOMPARE(positionMembers.size(), 5);
    // Alpha's Inner, not the own service's structure of that name; its C++ type says so, as
    // does that of Alpha's enumeration, also inside a sequence.
    QVERIFY(positionMembers.at(2)->isStructure());
    // The IDL text stays bare as Alpha wrote it, while the DDS and C++ names gain the service. The
    // two members counted below confirm the choice, because the own service's Inner has only one.
    QCOMPARE(positionMembers.at(2)->ddsType(), QStringLiteral("Alpha::Inner"));
    QCOMPARE(positionMembers.at(2)->idlType(), QStringLiteral("Inner"));
    QCOMPARE(positionMembers.at(2)->cppType(), QStringLiteral("Alpha::Inner"));
    QCOMPARE(positionMembers.at(2)->cppTypeConstRef(), QStringLiteral("const Alpha::Inner &"));
    QCOMPARE(positionMembers.at(2)->member().size(), 2);
    QCOMPARE(positionMembers.at(3)->cppType(), QStringLiteral("Alpha::Color"));
    QCOMPARE(positionMembers.at(3)->ddsType(), QStringLiteral("Alpha::Color"));
    QCOMPARE(positionMembers.at(3)->sqlType(), QStringLiteral("integer"));
    QCOMPARE(positionMembers.at(4)->cppType(), QStringLiteral("std::vector<Alpha::Inner>"));

    QCOMPARE(memberType(vehicle, QStringLiteral("color"))->cppType(),
             QStringLiteral("Alpha::Color"));
    QCOMPARE(memberType(vehicle, QStringLiteral("mode"))->cppType(), QStringLiteral("Beta::Mode"));
    const QSharedPointer<DataTypeInfo> palette = memberType(vehicle, QStringLiteral("palette"));
    // The qualification has to reach the element of a sequence. In contrast, depths is a sequence
    // of the own Inner and keeps the bare C++ name.
    QCOMPARE(palette->cppType(), QStringLiteral("std::vector<Alpha::Color>"));
    QCOMPARE(palette->ddsType(), QStringLiteral("std::vector<Alpha::Color>"));
    QCOMPARE(memberType(vehicle, QStringLiteral("depths"))->cppType(),
             QStringLiteral("std::vector<Inner>"));

    // Beta's Track uses Beta's own types and a structure of Alpha.
    const QSharedPointer<DataTypeInfo> track = memberType(vehicle, QStringLiteral("track"));
    QVERIFY(track && track->isStructure());
    QCOMPARE(track->ddsType(), QStringLiteral("Beta::Track"));
    const QList<QSharedPointer<DataTypeInfo>> trackMembers = track->member();
    QCOMPARE(trackMembers.size(), 4);
    QCOMPARE(trackMembers.at(1)->cppType(), QStringLiteral("Beta::Mode"));
    QCOMPARE(trackMembers.at(2)->ddsType(), QStringLiteral("Beta::Fix"));
    QCOMPARE(trackMembers.at(3)->ddsType(), QStringLiteral("std::vector<Alpha::Position>"));
    QVERIFY(trackMembers.at(3)->innerDataType()->isStructure());

    const CompleteTopicTypeInformation cachedTrack =
        model.builder.topicTypeInformationByStructType(QStringLiteral("Beta::Track"), true);
    // Types of another service are entered under their qualified name, so they cannot collide with
    // own types such as Inner. Own types keep the bare name.
    QCOMPARE(cachedTrack.name, QStringLiteral("Beta::Track"));
    QCOMPARE(cachedTrack.serviceName, QStringLiteral("Beta"));
    const CompleteTopicTypeInformation fix =
        model.builder.topicTypeInformationByStructType(QStringLiteral("Beta::Fix"), true);
    // The base type is qualified too. Left as Stamp, it would later be looked up in the own
    // service.
    QCOMPARE(fix.baseValueType, QStringLiteral("Beta::Stamp"));
    // Each type of another service was taken from the reader once, Fix's base Stamp by the
    // JSON descriptions of the recording tables.
    QStringList taken;
    for (const TopicTypeInformation &tti : model.reader.getExternalTopicTypes())
        taken << tti.name;
    // The order in which the types were fetched is not under test. Sorting keeps duplicates, so a
    // type taken twice would still show up as an extra entry.
    taken.sort();
    QCOMPARE(taken, (QStringList{"Alpha::Inner", "Alpha::Position", "Beta::Fix", "Beta::Stamp",
                                 "Beta::Track"}));

    // A bare member type is looked up in the given service; a qualified one as written.
    const QSharedPointer<DataTypeInfo> bare = DataTypeInfo::fromIdlDataType(
        QStringLiteral("p"), QStringLiteral("Inner"), &model.builder, QStringLiteral("Alpha"));
    QVERIFY(bare->isStructure());
    QCOMPARE(bare->idlType(), QStringLiteral("Inner"));
    QCOMPARE(bare->cppType(), QStringLiteral("Alpha::Inner"));
    QCOMPARE(bare->ddsType(), QStringLiteral("Alpha::Inner"));
    QCOMPARE(bare->member().size(), 2);
    // With an empty service name the same text means the own structure. The member count tells the
    // two apart: one here, two for Alpha's.
    const QSharedPointer<DataTypeInfo> local = DataTypeInfo::fromIdlDataType(
        QStringLiteral("p"), QStringLiteral("Inner"), &model.builder, QString());
    QCOMPARE(local->ddsType(), QStringLiteral("Own::Inner"));
    QCOMPARE(local->member().size(), 1);
    // Beta is passed as the service, but the qualification in the text wins and Alpha::Position is
    // found.
    const QSharedPointer<DataTypeInfo> qualified =
        DataTypeInfo::fromIdlDataType(QStringLiteral("p"), QStringLiteral("Alpha::Position"),
                                      &model.builder, QStringLiteral("Beta"));
    QVERIFY(qualified->isStructure());
    QCOMPARE(qualified->ddsType(), QStringLiteral("Alpha::Position"));

    // Flattened through two levels of another service's structures.
    const QMap<QString, CompleteTableInformation> tables = model.builder.getRecordingTopicTables();
    // A structure member that is neither optional nor in a sequence is spread over columns. The
    // path is joined with underscores for the column and with calls for the accessor: origin
    // inside position gives position_origin_east and position().origin().east. The optional track
    // stays one jsonb column, as spread columns could not tell an absent structure from empty
    // values. Vectors carry the DDS element name here, hence Own::Inner although cppType() gives
    // the bare Inner.
    QCOMPARE(tables.keys(), QStringList{"VehiclePosition"});
    QCOMPARE(columnTexts(tables.first().columns),
             (QStringList{
                 "id|integer|qint32|id|key",
                 "sample_time|bigint|qint64|sampleTime|",
                 "position_x|double precision|double|position().x|",
                 "position_y|double precision|double|position().y|",
                 "position_origin_east|double precision|double|position().origin().east|",
                 "position_origin_north|double precision|double|position().origin().north|",
                 "position_tint|integer|Alpha::Color|position().tint|",
                 "position_marks|jsonb|std::vector<Alpha::Inner>|position().marks|",
                 "color|integer|Alpha::Color|color|",
                 "mode|integer|Beta::Mode|mode|",
                 "track|jsonb|std::optional<Beta::Track>|track|",
                 "waypoints|jsonb|std::vector<Alpha::Position>|waypoints|",
                 "palette|jsonb|std::vector<Alpha::Color>|palette|",
                 "depths|jsonb|std::vector<Own::Inner>|depths|",
                 "rec_id|bigint|qint64||",
             }));
    // Alpha's Inner and Color are registered apart from the own Inner.
    QCOMPARE(
        cppTypes(model.builder.getSerializeFromToJsonTopics()),
        (QStringList{"Alpha::Inner", "Beta::Track", "Alpha::Position", "Alpha::Color", "Inner"}));
    // Descriptions follow structures, sequences and base types: Beta::Fix comes in through Track
    // and Beta::Stamp as the base of Fix. QMap returns its keys sorted, so this order says nothing
    // about the order of derivation.
    QCOMPARE(model.builder.jsonStructureInformation().keys(),
             (QStringList{"Alpha::Inner", "Alpha::Position", "Beta::Fix", "Beta::Stamp",
                          "Beta::Track", "Inner", "VehiclePosition"}));
    QCOMPARE(problems(capture), QStringList());
}

void TestStructBuilderTopics::foreignKeyIntoOtherServiceEnumeration_data()
{
    // Takes over the column and both rows, so a further way of finding services is tested here
    // without another change.
    otherServices_data();
}

void TestStructBuilderTopics::foreignKeyIntoOtherServiceEnumeration()
{
    QFETCH(QString, way);
    const QString idlInfo = prepareOtherServices(way);

    Model model;
    QVERIFY(model.build(QStringLiteral("crossservice/fleet.xml"), idlInfo));

    const QList<CompleteStructInformation> structs = model.builder.structInformations();
    // Only the own table is a structure of the model. The foreign table is known just well enough
    // to give its enumeration.
    QCOMPARE(structs.size(), 1);
    int withEnumeration = 0;
    for (const MemberInformation &mi : structs.first().member) {
        if (mi.db.columnName != QLatin1String("color_id"))
            continue;
        // QVERIFY2 leaves the test function when the pointer is null, which protects the
        // dereferences below. The member's text is printed to tell which of the two entries it
        // was.
        QVERIFY2(mi.enumeration, qPrintable(mi.toString()));
        QCOMPARE(mi.enumeration->enumName, QStringLiteral("Color"));
        QCOMPARE(mi.enumeration->serviceName, QStringLiteral("Alpha"));
        // The prefix alp is the service's abbreviation. It comes out the same for both ways,
        // although one finds the service in alpha.xml and the other in a copy named alp.xml.
        QCOMPARE(mi.enumeration->tableName, QStringLiteral("alp_color"));
        QCOMPARE(mi.cpp.type, QStringLiteral("Alpha::Color"));
        ++withEnumeration;
    }
    QCOMPARE(withEnumeration, 2); // the C++ member and its JSON twin
}

// ---- Cycles -------------------------------------------------------------------------------------

void TestStructBuilderTopics::cyclesEnd_data()
{
    // The error is the whole logged text, including the space at its end. The same messages appear
    // without it in diagnostics(), as modelCompleteAfterBuild() expects. The path begins and ends
    // with the type that is named in quotes.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("error");

    // clang-format off
    QTest::newRow("own-types-mutual") << "own-mutual.xml" << "Topic type 'A' refers to itself: A -> B -> A ";
    QTest::newRow("structure-contains-itself") << "self-direct.xml" << "Topic type 'Node' refers to itself: Node -> Node ";
    // Neither an optional member nor, in the next rows, a sequence breaks a cycle. Resolving a
    // member needs the full description of the structure, whether or not a value of it is present
    // at run time.
    QTest::newRow("optional-structure-contains-itself") << "optional-self.xml" << "Topic type 'Link' refers to itself: Link -> Link ";
    QTest::newRow("sequence-of-itself") << "self-sequence.xml" << "Topic type 'Node' refers to itself: Node -> Node ";
    QTest::newRow("through-sequence-of-other") << "through-sequence.xml" << "Topic type 'Branch' refers to itself: Branch -> Tree -> Branch ";
    // The cycle lies entirely in another service, so the path shows the qualified names.
    // cyclesEnd() sets the configuration directory in which that service is found.
    QTest::newRow("other-service-types-mutual") << "external-mutual.xml" << "Topic type 'Cyc::P' refers to itself: Cyc::P -> Cyc::Q -> Cyc::P ";
    // clang-format on

    // Chains one level deeper than allowed; without the bound they overflowed the stack.
    const auto none = [](int) { return QByteArray(); };
    const QString tooDeep =
        QStringLiteral("Topic type '%1' nests structures and sequences more than 256 levels deep ");
    // T000 contains T001 and so on down to T257, which holds a long. Resolving T000 first pulls in
    // the 257 structures below it, one more than allowed, so the error names T000.
    QTest::newRow("nesting-too-deep-resolved-on-demand")
        << writeGenerated(
               QStringLiteral("on-demand.xml"),
               topicTypeChain(
                   258, [](int i) { return i == 257 ? QByteArray("long") : chainName(i + 1); },
                   none))
        << tooDeep.arg(QStringLiteral("T000"));
    // The same depth built from the other end: each type finds the one it contains already
    // resolved, so no call goes deep. T256 has 256 levels below it and passes, T257 has 257 and is
    // refused. The depth therefore has to be kept with the resolved types, not just counted during
    // recursion.
    QTest::newRow("nesting-too-deep-in-dependency-order")
        << writeGenerated(
               QStringLiteral("in-order.xml"),
               topicTypeChain(
                   258, [](int i) { return i == 0 ? QByteArray("long") : chainName(i - 1); }, none))
        << tooDeep.arg(QStringLiteral("T257"));
    // One topic type with 257 nested sequences around a long. Sequence levels count against the
    // same limit as structures, even without any second type.
    QTest::newRow("sequence-nesting-too-deep")
        << writeGenerated(QStringLiteral("sequences.xml"),
                          topicTypeChain(
                              1,
                              [](int) {
                                  return QByteArray("sequence&lt;").repeated(257) + "long" +
                                         QByteArray("&gt;").repeated(257);
                              },
                              none))
        << tooDeep.arg(QStringLiteral("T000"));
}

void TestStructBuilderTopics::cyclesEnd()
{
    QFETCH(QString, file);
    QFETCH(QString, error);
    // Set for every row, though only the one about another service needs it. cleanup() takes it
    // back.
    Wex::setDirectories(Wex::ConfigFile, {dataPath(QStringLiteral("cycles/config"))});

    Wex::LogCapture capture;
    Model model;
    // Rows name either a fixture in cycles/ or a generated file with an absolute path.
    const QString path =
        QDir::isAbsolutePath(file) ? file : dataPath(QStringLiteral("cycles/") + file);
    QVERIFY(model.reader.readServiceFile(path, QString(), nullptr));
    QVERIFY(!model.builder.buildStructures());
    QVERIFY2(capture.contains(Wex::Error, error), qPrintable(problems(capture).join('\n')));
    // An exact count, because a cycle can be entered from each of its types. The failure must be
    // told once and not again for every member of the cycle.
    QCOMPARE(capture.texts(QString(), Wex::Error).count(error), 1);

    // Nothing of the cycle was entered, so asking again ends the same way.
    for (const CompleteTopicTypeInformation &ctti : model.builder.topicTypeInformations())
        QVERIFY2(!error.contains(QLatin1Char('\'') + ctti.name + QLatin1Char('\'')),
                 qPrintable(ctti.name));
    // Clearing the capture makes sure that the last check sees the error of the second request and
    // not the one left by the build.
    capture.clear();
    // Splitting at the apostrophes makes field 1 the quoted name: "Topic type 'Branch' refers to
    // itself" gives Branch.
    const QString first = error.section(QLatin1Char('\''), 1, 1);
    QVERIFY(!model.builder.topicTypeInformationByStructType(first, true).isValid());
    QVERIFY(capture.contains(Wex::Error, error));
}

void TestStructBuilderTopics::derivationOfBaseTypeCycleEnds()
{
    Wex::LogCapture capture;
    Model model;
    // Unlike a cycle of members, a cycle of base types does not fail the build. Base types are
    // followed only when columns are derived, so that is where the refusal shows.
    QVERIFY(model.build(QStringLiteral("cycles/base-cycle.xml")));

    const QString error = QStringLiteral("Topic type 'A' refers to itself: A -> B -> A ");
    const QMap<QString, CompleteTableInformation> tables = model.builder.getRecordingTopicTables();
    QCOMPARE(tables.keys(), QStringList{"A"});
    // A refused derivation gives no columns, not the ones before the cycle.
    QCOMPARE(columnTexts(tables.value("A").columns), (QStringList{"rec_id|bigint|qint64||"}));
    // The same text is expected twice. modelCompleteAfterBuild() finds both right after the build,
    // so asking for the tables here adds no third.
    QCOMPARE(capture.texts(QString(), Wex::Error), (QStringList{error, error}));
    QVERIFY(model.builder.jsonStructureInformation().isEmpty());

    // A chain of base types one deeper than allowed ends the same way: no column from the
    // chain, and no JSON description is stored for it.
    capture.clear();
    // T000 is based on T001 and so on up to T257, which has no base. That puts 257 base types
    // under T000, one above the limit, while T001 with 256 is still accepted.
    Model deep;
    QVERIFY(deep.reader.readServiceFile(
        writeGenerated(QStringLiteral("bases.xml"),
                       topicTypeChain(
                           258, [](int) { return QByteArray("long"); },
                           [](int i) { return i == 257 ? QByteArray() : chainName(i + 1); })),
        QString(), nullptr));
    QVERIFY(deep.builder.buildStructures());
    const CompleteTableInformation table =
        deep.builder.getRecordingTopicTable(QStringLiteral("T000"));
    QCOMPARE(columnTexts(table.columns), (QStringList{"rec_id|bigint|qint64||"}));
    const QString tooDeep = QStringLiteral(
        "Topic type 'T000' nests structures and base types more than 256 levels deep ");
    QCOMPARE(capture.texts(QString(), Wex::Error), (QStringList{tooDeep, tooDeep}));
    // Asked for T000 alone, because the shorter chains below it are within the limit and may be
    // described.
    QVERIFY(!deep.builder.jsonStructureInformation().contains(QStringLiteral("T000")));
}

// Every type of a long chain of base types takes the columns of up to 256 levels; each
// derivation is bounded on its own, so a table does not depend on the tables derived before it.
void TestStructBuilderTopics::derivationOfLongBaseChainsEnds()
{
    Wex::LogCapture capture(Wex::Warning);
    Model model;
    // Each type has one long column, so the number of columns equals the number of types in its
    // chain, plus one for rec_id.
    QVERIFY(model.reader.readServiceFile(
        writeGenerated(QStringLiteral("long-bases.xml"),
                       topicTypeChain(
                           3000, [](int) { return QByteArray("long"); },
                           [](int i) { return i == 2999 ? QByteArray() : chainName(i + 1); })),
        QString(), nullptr));
    QVERIFY(model.builder.buildStructures());
    const QMap<QString, CompleteTableInformation> tables = model.builder.getRecordingTopicTables();
    // Refused types keep their entry in the map. Their tables are short, not absent.
    QCOMPARE(tables.size(), 3000);
    // Up to T2742 the chain below is more than 256 levels deep.
    QCOMPARE(tables.value(QStringLiteral("T000")).columns.size(), 1);
    QCOMPARE(tables.value(QStringLiteral("T2742")).columns.size(), 1);
    // From T2743 to T2999 there are 257 types: the type itself and 256 levels of bases, exactly
    // the limit. Its table has 257 columns and rec_id. T2742 has one base more, is refused and
    // keeps rec_id alone.
    QCOMPARE(tables.value(QStringLiteral("T2743")).columns.size(), 257 + 1);
    QCOMPARE(tables.value(QStringLiteral("T2999")).columns.size(), 1 + 1);
    QVERIFY(capture.contains(
        Wex::Error,
        QStringLiteral("Topic type 'T2742' nests structures and base types more than 256 levels "
                       "deep ")));
    QVERIFY(!capture.contains(
        Wex::Error,
        QStringLiteral("Topic type 'T2743' nests structures and base types more than 256 levels "
                       "deep ")));
    // Asking by name after all the other derivations gives the same count as the map, so the limit
    // does not depend on what was derived before.
    QCOMPARE(model.builder.getRecordingTopicTable(QStringLiteral("T2743")).columns.size(), 257 + 1);
}

// The table of a topic type is the same however many tables were derived before it.
void TestStructBuilderTopics::derivationsAreBoundedEachOnTheirOwn()
{
    // One type with 1000 columns stays below the limit of 1600 for a single table. The 600
    // requests below add up to 600000 columns, so a budget shared between derivations would run
    // out and shorten a later table.
    QByteArray xml = "<service namespace='W' abbreviation='w' procNames='p'><topicTypes>"
                     "<topicType name='Wide' isDataObject='1' recordTopic='1'>";
    for (int i = 0; i < 1000; ++i)
        xml += "<column name='m" + QByteArray::number(i) + "' idlType='long'/>";
    Model model;
    QVERIFY(model.reader.readServiceFile(
        writeGenerated(QStringLiteral("wide.xml"), xml + "</topicType></topicTypes></service>"),
        QString(), nullptr));
    QVERIFY(model.builder.buildStructures());
    Wex::LogCapture capture(Wex::Warning);
    for (int i = 0; i < 600; ++i) {
        const CompleteTableInformation table =
            model.builder.getRecordingTopicTable(QStringLiteral("Wide"));
        // QFAIL with the round in its text is used instead of QCOMPARE, because the point of
        // interest is at which repetition the result changes.
        if (table.columns.size() != 1000 + 1)
            QFAIL(qPrintable(
                QStringLiteral("derivation %1: %2 columns").arg(i + 1).arg(table.columns.size())));
    }
    QCOMPARE(model.builder.refusedDerivations(), 0);
    QVERIFY(capture.records().isEmpty());
}

// ---- Columns and JSON descriptions
// ----------------------------------------------------------------

void TestStructBuilderTopics::topicTableColumns()
{
    Model model;
    QVERIFY(model.build(QStringLiteral("recording/service.xml")));
    const CompleteTableInformation table =
        model.builder.getRecordingTopicTable(QStringLiteral("VehiclePosition"));

    // Column names are the member names in snake case, while accessors keep the IDL spelling:
    // maxSpeed gives max_speed. startPoint is spread down to inner().x, but the optional extra
    // stays a single jsonb column. Missing has no service in front because no such structure was
    // found.
    QCOMPARE(columnTexts(table.columns),
             (QStringList{
                 "id|integer|qint32|id|key",
                 "sample_time|bigint|qint64|sampleTime|",
                 "max_speed|double precision|double|maxSpeed|",
                 "speed|double precision|double|speed|",
                 "name|text|std::string|name|",
                 "blob|bytea|QByteArray|blob|",
                 "samples|jsonb|std::vector<int32_t>|samples|",
                 "counts|jsonb|std::vector<int32_t>|counts|",
                 "kind|integer|Rec::Kind|kind|",
                 "start_point_inner_x|double precision|double|startPoint().inner().x|",
                 "start_point_inner_y|double precision|double|startPoint().inner().y|",
                 "start_point_heading|double precision|double|startPoint().heading|",
                 "extra|jsonb|std::optional<Rec::Vector>|extra|",
                 "route|jsonb|std::vector<Rec::Vector>|route|",
                 "lost|jsonb|std::vector<Missing>|lost|",
                 "rec_id|bigint|qint64||",
             }));

    for (const MemberInformation &mi : table.columns) {
        // The topic's own columns carry the name of the recording table, while rec_id carries that
        // of the topic type. Every column accepts NULL, the key member id included. rec_id stays
        // out of the view and the C++ structure since it belongs to the recording and not to the
        // topic.
        QCOMPARE(mi.db.table, mi.db.columnName == QLatin1String("rec_id")
                                  ? QStringLiteral("VehiclePosition")
                                  : QStringLiteral("rec_vehicle_position"));
        QVERIFY(mi.db.canBeNull);
        QCOMPARE(mi.db.usedForView, mi.db.columnName != QLatin1String("rec_id"));
        QCOMPARE(mi.cpp.usedForCppStruct, mi.db.columnName != QLatin1String("rec_id"));
    }
    // The indexes used from here on refer to the list compared above: 5 is blob, 6 samples, 8 kind
    // and 12 extra. A new member in the fixture shifts them.
    const MemberInformation samples = table.columns.at(6);
    QCOMPARE(samples.cpp.toJsonPre, QStringLiteral("toJson("));
    QCOMPARE(samples.cpp.toJsonPost, QStringLiteral(")"));
    // The fragments are text placed before and after a value. For a sequence they make a call of
    // the form fromJson<std::vector<int32_t>>(value), so the template argument must be the DDS
    // type of the member.
    QCOMPARE(samples.cpp.fromVariantPre2, QStringLiteral("fromJson<std::vector<int32_t>>("));
    QCOMPARE(samples.cpp.fromVariantPost, QStringLiteral(")"));
    const MemberInformation blob = table.columns.at(5);
    QCOMPARE(blob.cpp.toVariantPre, QStringLiteral("octetSequenceToQVariant("));
    QCOMPARE(blob.cpp.ddsType, QStringLiteral("std::vector<uint8_t>"));
    const MemberInformation kind = table.columns.at(8);
    QVERIFY(kind.enumeration);
    QCOMPARE(kind.enumeration->enumName, QStringLiteral("Kind"));
    // The column is an integer and the member an enumeration, so the value is cast on its way into
    // the QVariant.
    QCOMPARE(kind.cpp.toVariantPre, QStringLiteral("static_cast<int>("));
    QVERIFY(table.columns.at(12).cpp.isOptional);
}

void TestStructBuilderTopics::idlTypeColumns_data()
{
    // Each row is one member of the fixture's topic type Sample, named as in C++. The expected
    // texts hold for the table and for the JSON description alike.
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("column"); // in the recording table and in the JSON description
    // This is C++ source text: "'\\0'" stands for the four characters of a null character literal.
    // It is empty for types that start in a usable state by themselves, such as strings, vectors
    // and std::optional.
    QTest::addColumn<QString>("defaultValue");
    QTest::addColumn<QStringList>("fragments"); // toVariantPre/Post, fromVariantPre2/Post,
                                                // toJsonPre/Post, fromJsonPre2/Post

    const QStringList jsonColumn{"toJson(", ")", "", ")", "toJson(", ")", "", ""};
    // Sequences differ only in the template argument of the call that reads them back, which is
    // entry 2, fromVariantPre2. asJson("std::vector<float>") puts "fromJson<std::vector<float>>("
    // there and leaves the other seven entries alone.
    const auto asJson = [&](const QString &ddsType) {
        QStringList fragments = jsonColumn;
        fragments[2] = QLatin1String("fromJson<") + ddsType + QLatin1String(">(");
        return fragments;
    };
    // clang-format off
    QTest::newRow("char") << "letter" << "letter|char|char|letter|" << "'\\0'"
                          << QStringList{"", "", "", ".toChar().toLatin1()", "", "", "", ".toInt()"};
    QTest::newRow("bounded-sequence") << "recent" << "recent|jsonb|std::vector<int32_t>|recent|" << ""
                                      << asJson("std::vector<int32_t>");
    // An octet sequence has its own pair of conversions for the database, because the column is
    // bytea and not JSON. For JSON it uses the same toJson and fromJson calls as other types, with
    // the DDS vector as template argument.
    QTest::newRow("bounded-octet-sequence") << "digest" << "digest|bytea|QByteArray|digest|" << ""
                                            << QStringList{"octetSequenceToQVariant(", ")", "qVariantToOctetSequence(", ")",
                                                           "toJson(", ")", "fromJson<std::vector<uint8_t>>(", ")"};
    QTest::newRow("bounded-structure-sequence") << "path" << "path|jsonb|std::vector<Idl::Point>|path|" << ""
                                                << asJson("std::vector<Idl::Point>");
    QTest::newRow("bounded-string-sequence") << "names" << "names|jsonb|std::vector<std::string>|names|" << ""
                                             << asJson("std::vector<std::string>");
    // Unsigned types: a signed column wide enough for every value.
    QTest::newRow("octet") << "byte" << "byte|smallint|quint8|byte|" << "0"
                           << QStringList{"", "", "", ".toUInt()", "", "", "", ""};
    QTest::newRow("unsigned-short") << "port" << "port|integer|quint16|port|" << "0"
                                    << QStringList{"", "", "", ".toUInt()", "", "", "", ""};
    QTest::newRow("unsigned-long") << "counter" << "counter|bigint|quint32|counter|" << "0"
                                   << QStringList{"", "", "", ".toUInt()", "", "", "", ""};
    // The 64-bit value needs toULongLong(); toUInt(), which serves the smaller unsigned types,
    // would lose its upper half.
    QTest::newRow("unsigned-long-long") << "total" << "total|numeric(20)|quint64|total|" << "0"
                                        << QStringList{"", "", "", ".toULongLong()", "", "", "", ""};
    QTest::newRow("unsigned-sequence") << "counters" << "counters|jsonb|std::vector<uint32_t>|counters|" << ""
                                       << asJson("std::vector<uint32_t>");
    // A single float is widened to double in C++ and in the database. The sequence in the next row
    // keeps float, because its template argument is the DDS type.
    QTest::newRow("float") << "single" << "single|double precision|double|single|" << "0.0"
                           << QStringList{"", "", "", ".toDouble()", "", "", "", ""};
    QTest::newRow("float-sequence") << "singles" << "singles|jsonb|std::vector<float>|singles|" << ""
                                    << asJson("std::vector<float>");
    // QVariant has no ready conversion for wchar_t, so both directions go through helper functions
    // that wrap the value. The default is a wide character literal to match the type.
    QTest::newRow("wchar") << "wide" << "wide|char|wchar_t|wide|" << "L' '"
                           << QStringList{"wcharToQVariant(", ")", "qVariantToWchar(", ")", "", "", "", ""};
    QTest::newRow("wstring-bounded") << "wideName" << "wide_name|text|std::wstring|wideName|" << ""
                                     << QStringList{"QString::fromStdWString(", ")", "", ".toString().toStdWString()",
                                                    "", "", "fromJson<std::wstring>(", ")"};
    // The IDL 4 integers are the classic ones of their size.
    QTest::newRow("int8") << "tiny" << "tiny|smallint|qint8|tiny|" << "0"
                          << QStringList{"", "", "", ".toInt()", "", "", "", ""};
    QTest::newRow("uint64") << "huge" << "huge|numeric(20)|quint64|huge|" << "0"
                            << QStringList{"", "", "", ".toULongLong()", "", "", "", ""};
    // An optional member is a std::optional of its type, NULL and null when absent.
    QTest::newRow("optional-long") << "maybe" << "maybe|integer|std::optional<qint32>|maybe|" << ""
                                   << QStringList{"optionalToQVariant(", ", [](const qint32 &v) { return v; })",
                                                  "qVariantToOptional<qint32>(",
                                                  ", [](const QVariant &v) { return v.toInt(); })", "", "",
                                                  "fromJson<std::optional<qint32>>(", ")"};
    // The conversion of the contained type is passed as a lambda, so that it runs only for a value
    // that is present. It is the conversion the plain type would use: toStdString() for a string,
    // toInt() for a long in the row above.
    QTest::newRow("optional-string") << "maybeName" << "maybe_name|text|std::optional<std::string>|maybeName|" << ""
                                     << QStringList{"optionalToQVariant(",
                                                    ", [](const std::string &v) { return QString::fromStdString(v); })",
                                                    "qVariantToOptional<std::string>(",
                                                    ", [](const QVariant &v) { return v.toString().toStdString(); })",
                                                    "", "", "fromJson<std::optional<std::string>>(", ")"};
    // clang-format on
}

void TestStructBuilderTopics::idlTypeColumns()
{
    QFETCH(QString, member);
    QFETCH(QString, column);
    QFETCH(QString, defaultValue);
    QFETCH(QStringList, fragments);

    Wex::LogCapture capture;
    Model model;
    QVERIFY(model.build(QStringLiteral("idltypes/service.xml")));
    const CompleteTopicTypeInformation sample =
        model.builder.topicTypeInformationByStructType(QStringLiteral("Sample"), false);
    // The description is asked for directly, so the test does not depend on whether the build
    // already made one for Sample.
    QVERIFY(model.builder.buildJSonStructureInformationFromIdlData(sample));
    const QList<MemberInformation> tableColumns =
        model.builder.getRecordingTopicTable(QStringLiteral("Sample")).columns;
    const QList<MemberInformation> jsonMembers =
        model.builder.jsonStructureInformation().value(QStringLiteral("Sample"));
    QCOMPARE(problems(capture), QStringList());

    // Table and JSON description must agree for these members. The two kinds of list differ only
    // for structures, which jsonStructureInformation() covers.
    for (const QList<MemberInformation> &members : {tableColumns, jsonMembers}) {
        // Searching by member name passes over rec_id, whose member name is empty. The check for
        // end() has to come before the iterator is used.
        const auto found =
            std::find_if(members.begin(), members.end(),
                         [&](const MemberInformation &mi) { return mi.cpp.memberName == member; });
        QVERIFY(found != members.end());
        QCOMPARE(columnText(*found), column);
        QCOMPARE(found->cpp.defaultValue, defaultValue);
        const CppData &cpp = found->cpp;
        QCOMPARE((QStringList{cpp.toVariantPre, cpp.toVariantPost, cpp.fromVariantPre2,
                              cpp.fromVariantPost, cpp.toJsonPre, cpp.toJsonPost, cpp.fromJsonPre2,
                              cpp.fromJsonPost}),
                 fragments);
    }
}

void TestStructBuilderTopics::unsupportedIdlTypesRefused_data()
{
    // The texts go into generated XML unescaped, so the angle brackets are written as entities.
    QTest::addColumn<QByteArray>("idlType");
    QTest::newRow("long-double") << QByteArray("long double");
    QTest::newRow("sequence-of-long-double") << QByteArray("sequence&lt;long double&gt;");
    QTest::newRow("bounded-sequence-of-long-double")
        << QByteArray("sequence&lt;sequence&lt;long double&gt;, 4&gt;");
}

void TestStructBuilderTopics::unsupportedIdlTypesRefused()
{
    QFETCH(QByteArray, idlType);
    // Naming the file after the row keeps the generated files of the rows apart.
    const QString file =
        writeGenerated(QStringLiteral("%1.xml").arg(QString::fromLatin1(QTest::currentDataTag())),
                       "<service namespace='Idl' abbreviation='idl' procNames='p'><topicTypes>"
                       "<topicType name='Sample' recordTopic='1'><column name='id' idlType='long'/>"
                       "<column name='ratio' idlType='" +
                           idlType + "'/></topicType></topicTypes></service>");

    Wex::LogCapture capture;
    Model model;
    QVERIFY(model.reader.readServiceFile(file, QString(), nullptr));
    // Reading succeeds and the build refuses, since the type is judged when the member is
    // resolved. The message names the innermost type, 'long double', even when the column holds it
    // inside one or two sequences.
    QVERIFY(!model.builder.buildStructures());
    QVERIFY(capture.contains(Wex::Error, "Topic type 'Sample', member 'ratio': the IDL type "
                                         "'long double' is not supported, no database column or "
                                         "JSON value keeps its values; use double "));
    // One member without a usable type refuses the whole topic type; it is not entered with the
    // remaining id.
    QVERIFY(model.builder.topicTypeInformations().isEmpty());
}

void TestStructBuilderTopics::tableColumnsBeyondTableLimitAreCut()
{
    // Each level holds the level below twice: 2^levels columns. Past the 1600 columns of a
    // PostgreSQL table the derivation stops instead of going on doubling.
    const auto doubling = [this](int levels) {
        // T000 has two long members and each further type holds the one before it twice, so T009
        // flattens to 2^10 = 1024 columns and T010 to 2^11 = 2048.
        QByteArray xml = "<service namespace='Wide' abbreviation='w' procNames='p'><topicTypes>";
        for (int i = 0; i < levels; ++i) {
            const QByteArray inner = i == 0 ? QByteArray("long") : chainName(i - 1);
            xml += "<topicType name='" + chainName(i) +
                   "' isDataObject='1' recordTopic='1'>"
                   "<column name='a' idlType='" +
                   inner + "'/><column name='b' idlType='" + inner + "'/></topicType>";
        }
        return writeGenerated(QStringLiteral("wide%1.xml").arg(levels),
                              xml + "</topicTypes></service>");
    };
    // The two depths lie on either side of the limit: 1024 columns pass, 2048 are cut.
    for (const int levels : {10, 11}) {
        Wex::LogCapture capture;
        Model model;
        QVERIFY(model.reader.readServiceFile(doubling(levels), QString(), nullptr));
        QVERIFY(model.builder.buildStructures());
        const QString top = QString::fromLatin1(chainName(levels - 1));
        const CompleteTableInformation table = model.builder.getRecordingTopicTable(top);
        // The limit applies to the derived columns, and rec_id is added after them. That gives
        // 1025 entries for 10 levels and 1601 for 11.
        QCOMPARE(table.columns.size(), qMin(1 << levels, 1600) + 1);
        // The first column follows member a through every level. For 10 levels that is "a_" nine
        // times and then "a".
        QCOMPARE(table.columns.constFirst().db.columnName,
                 QStringLiteral("a_").repeated(levels - 1) + QLatin1Char('a'));
        // rec_id is still the last column after a cut, so the key is not among what is left out.
        QCOMPARE(table.columns.constLast().db.columnName, QStringLiteral("rec_id"));
        // The cut is a failure of the derivation, which operations without a result of their
        // own tell through the count.
        QCOMPARE(model.builder.refusedDerivations(), levels == 10 ? 0 : 1);
        QCOMPARE(capture.texts(QString(), Wex::Error),
                 levels == 10 ? QStringList()
                              : QStringList(QStringLiteral("Topic type '%1' gives more than 1600 "
                                                           "table columns; the rest are left out ")
                                                .arg(top)));
    }
}

// The walk over a sequence's element structure only registers JSON data types; an element
// wider than a table (2^11 columns) leaves the members after the sequence in place.
void TestStructBuilderTopics::wideSequenceElementCutsNothing()
{
    // These types carry neither isDataObject nor recordTopic, so no table is derived for T010
    // itself. Otherwise its 2048 columns would count as a refusal and spoil the check at the end.
    QByteArray xml = "<service namespace='Wide' abbreviation='w' procNames='p'><topicTypes>";
    for (int i = 0; i < 11; ++i) {
        const QByteArray inner = i == 0 ? QByteArray("long") : chainName(i - 1);
        xml += "<topicType name='" + chainName(i) + "'><column name='a' idlType='" + inner +
               "'/><column name='b' idlType='" + inner + "'/></topicType>";
    }
    // The member after the sequence is the one at risk: if the walk over T010 used up the table's
    // column limit, "after" would be missing.
    xml += "<topicType name='Rec' isDataObject='1' recordTopic='1'><column name='id' "
           "idlType='long'/><column name='items' idlType='sequence&lt;T010&gt;'/>"
           "<column name='after' idlType='long'/></topicType></topicTypes></service>";
    Wex::LogCapture capture(Wex::Warning);
    Model model;
    QVERIFY(model.reader.readServiceFile(writeGenerated(QStringLiteral("wide-element.xml"), xml),
                                         QString(), nullptr));
    QVERIFY(model.builder.buildStructures());
    // The second round finds the JSON data types already registered and must still give the same
    // columns.
    for (int i = 0; i < 2; ++i) {
        const CompleteTableInformation table =
            model.builder.getRecordingTopicTable(QStringLiteral("Rec"));
        QCOMPARE(columnTexts(table.columns),
                 (QStringList{"id|integer|qint32|id|", "items|jsonb|std::vector<Wide::T010>|items|",
                              "after|integer|qint32|after|", "rec_id|bigint|qint64||"}));
    }
    QCOMPARE(model.builder.refusedDerivations(), 0);
    QCOMPARE(capture.texts(QString(), Wex::Error), QStringList());
}

void TestStructBuilderTopics::jsonColumnTypesRegisteredOnce()
{
    Model model;
    QVERIFY(model.build(QStringLiteral("recording/service.xml")));
    // The build has derived the tables once already. Two more requests must not register the data
    // types again.
    model.builder.getRecordingTopicTables();
    model.builder.getRecordingTopicTables();

    // sequence<long> twice, the optional Vector and the sequence of Vector: each C++ type once.
    const QList<QSharedPointer<DataTypeInfo>> types = model.builder.getSerializeFromToJsonTopics();
    // What is registered is the element of a sequence, not the vector: sequence<long> gives
    // qint32. Missing is registered by name although its structure is unknown.
    QCOMPARE(cppTypes(types), (QStringList{"qint32", "Vector", "Missing"}));
    QCOMPARE(types.at(0)->name(), QStringLiteral("inner"));
    // Vector comes from the optional member extra, the first one to need it. The later sequence of
    // Vector would have registered it as "inner", so the name shows that the first entry is kept.
    QCOMPARE(types.at(1)->name(), QStringLiteral("extra"));
    QVERIFY(types.at(1)->isStructure());
    QCOMPARE(types.at(1)->member().size(), 2);

    // A new build starts the list again.
    QVERIFY(model.builder.buildStructures());
    QCOMPARE(cppTypes(model.builder.getSerializeFromToJsonTopics()),
             (QStringList{"qint32", "Vector", "Missing"}));
}

void TestStructBuilderTopics::jsonStructureInformation()
{
    Model model;
    QVERIFY(model.build(QStringLiteral("recording/service.xml")));
    // The build described the recorded types and what they need; a description asked for again
    // stays as it is.
    const QStringList jsonTypes = cppTypes(model.builder.getSerializeFromToJsonTopics());
    // An own type is looked up by its bare name, as it stands in the model.
    const CompleteTopicTypeInformation vehicle =
        model.builder.topicTypeInformationByStructType(QStringLiteral("VehiclePosition"), false);
    QVERIFY(model.builder.buildJSonStructureInformationFromIdlData(vehicle));
    // The second call finds the description in place. That counts as success, and the comparisons
    // below show that nothing was appended to it.
    QVERIFY(model.builder.buildJSonStructureInformationFromIdlData(vehicle));

    const QMap<QString, QList<MemberInformation>> json = model.builder.jsonStructureInformation();
    // Base is present because Derived builds on it, Pose and Vector because VehiclePosition
    // contains them. Hollow has no members and gets no description.
    QCOMPARE(json.keys(), (QStringList{"Base", "Derived", "Pose", "Vector", "VehiclePosition"}));
    // In contrast to the table, a structure stays one entry with the structure's name as its type:
    // start_point is a Pose and extra a Vector, not jsonb. There is no rec_id, as that column
    // belongs to the table alone.
    QCOMPARE(columnTexts(json.value("VehiclePosition")),
             (QStringList{
                 "id|integer|qint32|id|key",
                 "sample_time|bigint|qint64|sampleTime|",
                 "max_speed|double precision|double|maxSpeed|",
                 "speed|double precision|double|speed|",
                 "name|text|std::string|name|",
                 "blob|bytea|QByteArray|blob|",
                 "samples|jsonb|std::vector<int32_t>|samples|",
                 "counts|jsonb|std::vector<int32_t>|counts|",
                 "kind|integer|Rec::Kind|kind|",
                 "start_point|Pose|Rec::Pose|startPoint|",
                 "extra|Vector|std::optional<Rec::Vector>|extra|",
                 "route|jsonb|std::vector<Rec::Vector>|route|",
                 "lost|jsonb|std::vector<Missing>|lost|",
             }));
    const MemberInformation startPoint = json.value("VehiclePosition").at(9);
    // The entries name the topic type as their table, where the columns of the recording table say
    // rec_vehicle_position.
    QCOMPARE(startPoint.db.table, QStringLiteral("VehiclePosition"));
    QCOMPARE(startPoint.cpp.fromVariantPre2, QStringLiteral("fromJson<Rec::Pose>("));
    QCOMPARE(columnTexts(json.value("Pose")),
             (QStringList{"inner|Vector|Rec::Vector|inner|",
                          "heading|double precision|double|heading|"}));
    // The JSON description registers no data types of its own.
    QCOMPARE(cppTypes(model.builder.getSerializeFromToJsonTopics()), jsonTypes);

    // A description without a name or members is refused instead of being stored under an empty
    // key.
    QVERIFY(
        !model.builder.buildJSonStructureInformationFromIdlData(CompleteTopicTypeInformation()));
}

void TestStructBuilderTopics::derivedTopicType()
{
    Model model;
    QVERIFY(model.build(QStringLiteral("recording/service.xml")));
    const QMap<QString, CompleteTableInformation> tables = model.builder.getRecordingTopicTables();

    // The columns of the base come first, then the type's own, so sample_time and id precede
    // speed. The key mark of id is inherited with the column.
    QCOMPARE(columnTexts(tables.value("Derived").columns),
             (QStringList{"sample_time|bigint|qint64|sampleTime|", "id|integer|qint32|id|key",
                          "speed|double precision|double|speed|", "rec_id|bigint|qint64||"}));
    // Without members of its own a topic type has no columns, whatever its base has.
    QCOMPARE(columnTexts(tables.value("Hollow").columns), QStringList{"rec_id|bigint|qint64||"});

    const QMap<QString, QList<MemberInformation>> json = model.builder.jsonStructureInformation();
    // The JSON description holds only the type's own members and leaves those of the base to the
    // description of Base. The table has to repeat them because a row stands alone.
    QCOMPARE(columnTexts(json.value("Derived")),
             QStringList{"speed|double precision|double|speed|"});
    QCOMPARE(columnTexts(json.value("Base")),
             (QStringList{"sample_time|bigint|qint64|sampleTime|", "id|integer|qint32|id|key"}));
    QVERIFY(!json.contains("Hollow"));
}

void TestStructBuilderTopics::sequenceOfMissingStructure()
{
    // Missing when the member is resolved: a sequence of a plain type, still a JSON column.
    {
        Wex::LogCapture capture;
        Model model;
        QVERIFY(model.build(QStringLiteral("recording/service.xml")));
        // The spaces around the name come from the logging, which separates the parts of a
        // message. The build succeeds in spite of this Error.
        QVERIFY(capture.contains(Wex::Error, "Could not find type ' Missing ' in idlStructs "));
    }

    // Missing only when the table is derived: the table has no column for it, the JSON
    // description has one.
    Model withVector;
    // Two builders are needed: this one knows Vector and resolves the member, while the second
    // one, without Vector, derives the table. Within a single model the structure could not vanish
    // between the two steps.
    QVERIFY(withVector.build(QStringLiteral("recording/service.xml")));
    CompleteTopicTypeInformation orphan;
    orphan.name = QStringLiteral("Orphan");
    IdlColumnInformation route;
    route.name = QStringLiteral("route");
    route.type = QStringLiteral("sequence<Vector>");
    // The member is put together by hand, so its data type has to be set here. In a model that was
    // read from a file the builder does this.
    IdlData member(route);
    member.dataTypeInfo =
        DataTypeInfo::fromIdlDataType(route.name, route.type, &withVector.builder, QString());
    // Guards the premise. Were the element not a structure, the sequence would take the path of
    // the plain types tested above and still get its column.
    QVERIFY(member.dataTypeInfo->innerDataType()->isStructure());
    orphan.members << member;

    Wex::LogCapture capture;
    Model without;
    QVERIFY(without.build(QStringLiteral("types/service.xml")));
    const CompleteTableInformation table = without.builder.completeTableInformation(orphan);
    QCOMPARE(table.name, QStringLiteral("rec_orphan"));
    // Not even rec_id is here: completeTableInformation() gives the derived columns alone, and the
    // key is added where recording tables are asked for.
    QVERIFY(table.columns.isEmpty());
    // The failure is told at both levels, once as an Error and once as a Warning.
    QVERIFY(capture.contains(Wex::Error, "Can not find structure ' sequence<Vector> ' "));
    QVERIFY(capture.contains(Wex::Warning, "Can not find structure ' sequence<Vector> ' "));
    // The description is made from the data type stored in the member, so no lookup is needed.
    // That is why the name still begins with Rec, the service of the first builder.
    QCOMPARE(columnTexts(without.builder.jsonStructureInformation().value("Orphan")),
             QStringList{"route|jsonb|std::vector<Rec::Vector>|route|"});
}

// ---- Recording tables
// -----------------------------------------------------------------------------

void TestStructBuilderTopics::recordingTables()
{
    Wex::LogCapture capture;
    Model model;
    // Read and built separately so that the capture can be cleared in between. The exact
    // comparison of the Warnings below then covers the build alone.
    QVERIFY(model.read(QStringLiteral("recording/service.xml")));
    capture.clear();
    QVERIFY(model.builder.buildStructures());
    // Derived by the build, which tells what it skipped.
    QCOMPARE(capture.texts(QString(), Wex::Warning),
             QStringList{"Trying to record topic ' NotPublished ' which is not directly "
                         "published - ignoring! "});
    QVERIFY(capture.contains(Wex::Debug, "Rec table:  VehiclePosition "));
    // Cleared again to show that the getter logs nothing: it returns what the build derived,
    // without deriving or warning a second time.
    capture.clear();

    const QMap<QString, CompleteTableInformation> tables = model.builder.getRecordingTopicTables();
    // Base is not listed, though its columns are part of Derived. A table needs recordTopic on the
    // type itself, and NotPublished was left out for not being published.
    QCOMPARE(tables.keys(), (QStringList{"Derived", "Hollow", "VehiclePosition"}));
    QVERIFY(capture.records().isEmpty());

    const CompleteTableInformation table = tables.value("VehiclePosition");
    QCOMPARE(table.name, QStringLiteral("rec_vehicle_position"));
    QCOMPARE(table.structName, QStringLiteral("VehiclePosition"));
    QCOMPARE(table.comment, QStringLiteral("recorded data for topic VehiclePosition"));
    QCOMPARE(table.exerciseDependency, Exercise);
    // Recording tables stand apart from the rest of the schema: they have no foreign keys and no
    // constraints, even where a member such as kind is an enumeration.
    QVERIFY(table.plainColumns.isEmpty());
    QVERIFY(table.foreignKeys.isEmpty());
    QVERIFY(table.constraints.isEmpty());

    // The key is appended after the topic's columns. Its values come from a sequence that starts
    // at 1 in steps of 1, so it is left out of inserts; otherwise an insert would have to supply a
    // value.
    const MemberInformation key = table.columns.last();
    QCOMPARE(key.db.columnName, QStringLiteral("rec_id"));
    QCOMPARE(key.db.datatype, QStringLiteral("bigint"));
    QCOMPARE(key.db.table, QStringLiteral("VehiclePosition"));
    QVERIFY(key.db.isPrimaryKey);
    QVERIFY(key.db.hasSequence);
    QCOMPARE(key.db.sequenceStart, 1);
    QCOMPARE(key.db.sequenceIncrement, 1);
    QVERIFY(key.db.canBeNull);
    QVERIFY(!key.db.usedForInsert);
    QVERIFY(!key.db.usedForView);
    QVERIFY(!key.cpp.usedForCppStruct);
    QCOMPARE(key.cpp.type, QStringLiteral("qint64"));
    QCOMPARE(key.cpp.fromVariantPost, QStringLiteral(".toLongLong()"));
    // The key has no counterpart in the topic, so it counts as an empty member in spite of its
    // filled column data. Code that walks the columns to fill a C++ structure has to skip it.
    QVERIFY(key.isEmpty());
    QVERIFY(key.cpp.memberName.isEmpty());
    QCOMPARE(tables.value("Derived").columns.last().db.table, QStringLiteral("Derived"));

    // The JSON descriptions of the recorded types are there too.
    QVERIFY(model.builder.jsonStructureInformation().contains("VehiclePosition"));
    QVERIFY(model.builder.jsonStructureInformation().contains("Derived"));
}

void TestStructBuilderTopics::recordingTableByName()
{
    Model model;
    QVERIFY(model.build(QStringLiteral("recording/service.xml")));

    // Neither recordTopic nor isDataObject matter when a table is asked for by name.
    const CompleteTableInformation quiet =
        model.builder.getRecordingTopicTable(QStringLiteral("Quiet"));
    QCOMPARE(quiet.name, QStringLiteral("rec_quiet"));
    QCOMPARE(columnTexts(quiet.columns),
             (QStringList{"id|integer|qint32|id|", "rec_id|bigint|qint64||"}));
    QCOMPARE(quiet.columns.last().db.table, QStringLiteral("Quiet"));

    // An unknown name gives an empty table instead of a failure, so callers have to test the name.
    // Alpha::Position is unknown as well here, because nothing in this model refers to it.
    QVERIFY(model.builder.getRecordingTopicTable(QStringLiteral("Unknown")).name.isEmpty());
    QVERIFY(model.builder.getRecordingTopicTable(QStringLiteral("Alpha::Position")).name.isEmpty());

    // A topic type of another service counts once it was resolved.
    const QString idlInfo = prepareOtherServices(QStringLiteral("config-dirs"));
    Model own;
    QVERIFY(own.build(QStringLiteral("crossservice/service.xml"), idlInfo));
    const CompleteTableInformation position =
        own.builder.getRecordingTopicTable(QStringLiteral("Alpha::Position"));
    QCOMPARE(position.structName, QStringLiteral("Alpha::Position"));
    // Asked for on its own, the structure has the same columns as inside VehiclePosition but
    // without the position_ prefix and the position(). accessor. The nested origin is still
    // spread.
    QCOMPARE(
        columnTexts(position.columns),
        (QStringList{"x|double precision|double|x|", "y|double precision|double|y|",
                     "origin_east|double precision|double|origin().east|",
                     "origin_north|double precision|double|origin().north|",
                     "tint|integer|Alpha::Color|tint|",
                     "marks|jsonb|std::vector<Alpha::Inner>|marks|", "rec_id|bigint|qint64||"}));
}

// A generator program reads the getters right after building: the recording tables, the JSON
// descriptions and data types they need are there, and so are the records of their derivation.
void TestStructBuilderTopics::modelCompleteAfterBuild()
{
    Model model;
    QVERIFY(model.build(QStringLiteral("recording/service.xml")));
    QCOMPARE(model.builder.jsonStructureInformation().keys(),
             (QStringList{"Base", "Derived", "Pose", "Vector", "VehiclePosition"}));
    QCOMPARE(cppTypes(model.builder.getSerializeFromToJsonTopics()),
             (QStringList{"qint32", "Vector", "Missing"}));
    // Taken before the next getter call, so the comparison below would show whether
    // getRecordingTopicTables() changes what the build left behind.
    const QMap<QString, CompleteTableInformation> built = model.builder.recordingTopicTables();
    QCOMPARE(built.keys(), (QStringList{"Derived", "Hollow", "VehiclePosition"}));
    QCOMPARE(columnTexts(model.builder.getRecordingTopicTables().value("VehiclePosition").columns),
             columnTexts(built.value("VehiclePosition").columns));
    QVERIFY(model.builder.recordingTopicTablesComplete());
    const Diagnostics diagnostics = model.builder.diagnostics();
    // Diagnostics hold the message without the padding spaces of the log: 'NotPublished' here, '
    // NotPublished ' in recordingTables().
    QVERIFY(std::any_of(diagnostics.cbegin(), diagnostics.cend(), [](const Diagnostic &d) {
        return d.level == Diagnostic::Warning &&
               d.text == QLatin1String("Trying to record topic 'NotPublished' which is not "
                                       "directly published - ignoring!");
    }));

    // A refused derivation does not fail the build; its Errors are the build's, and the model
    // says that its tables are short.
    Model cycle;
    QVERIFY(cycle.build(QStringLiteral("cycles/base-cycle.xml")));
    // The return value of the build does not tell about refused derivations. A generator has to
    // ask here before it writes the tables.
    QVERIFY(!cycle.builder.recordingTopicTablesComplete());
    QStringList errors;
    for (const Diagnostic &d : cycle.builder.diagnostics()) {
        if (d.isError())
            errors << d.text;
    }
    // Two copies of the same text, one for each refusal of type A. Other Errors would make the
    // lists differ.
    QCOMPARE(errors,
             QStringList(2, QStringLiteral("Topic type 'A' refers to itself: A -> B -> A")));
    // The short table is still handed out, with the key as its only column.
    QCOMPARE(columnTexts(cycle.builder.recordingTopicTables().value("A").columns),
             QStringList{"rec_id|bigint|qint64||"});
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc file has to be
// included below because the Q_OBJECT class is defined in this source file and not in a header;
// without it the meta-object code would be missing at link time.
QTEST_GUILESS_MAIN(TestStructBuilderTopics)
#include "tst_structbuilder_topics.moc"
