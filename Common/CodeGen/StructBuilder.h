// Generation model built from a read service description: members seen from the model, the
// database and the C++ side, resolved topic types and the tables derived from them.
#pragma once

#include <CodeGen/XmlReader.h>
#include <CodeGen/codegen_base_export.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class QIODevice;

namespace Wex {
class IWexLogger;
}

namespace CodeGen {

class StructBuilder;

// Type of a topic type member. Objects come only from fromIdlDataType and never change; they are
// shared between members, sequences and the builder's JSON topic list.
class CODEGEN_BASE_EXPORT DataTypeInfo
{
public:
    DataTypeInfo(const QString &name, bool isPod);
    virtual ~DataTypeInfo();
    DataTypeInfo(const DataTypeInfo &) = delete;
    DataTypeInfo &operator=(const DataTypeInfo &) = delete;

    virtual QString name() const;
    virtual QString idlType() const = 0;
    virtual QString ddsType() const = 0;
    virtual QString sqlType() const = 0;
    virtual QString cppType() const = 0;
    virtual QString cppTypeConstRef() const;
    virtual bool isPod() const;
    virtual bool isSequence() const;
    virtual bool isStructure() const;
    virtual QList<QSharedPointer<DataTypeInfo>> member() const;
    virtual QSharedPointer<DataTypeInfo> innerDataType() const;

    // Never returns null: a text that names no known type becomes a plain value type.
    static QSharedPointer<DataTypeInfo> fromIdlDataType(const QString &name, const QString &idlType,
                                                        StructBuilder *structBuilder,
                                                        const QString &svcName);

private:
    const QString m_name;
    const bool m_isPod;
};

// The model side of a member. An empty column marks an empty member.
struct CODEGEN_BASE_EXPORT EaData
{
    QString table;
    QString column;
    QString type;

    QString toString() const;
};

// The database side of a member.
struct CODEGEN_BASE_EXPORT FullQualifiedColumnInformation : public ColumnInformation
{
    FullQualifiedColumnInformation() = default;
    FullQualifiedColumnInformation(const ColumnInformation &ci, const QString &table);

    QString table;
    bool usedForInsert = false;
    bool usedForView = false;
    QString columnNameView;
    // A point in time kept as milliseconds since 1970 (a bigint column): its default is the
    // current time rewritten to milliseconds, or a number.
    bool holdsMilliseconds = false;

    // The name the structure's view exposes the column under.
    QString getColumnNameView() const;
    QString toString() const;
};

// The C++ side of a member. A generator writes toVariantPre + M + toVariantPost to get a database
// value, lets (M + fromVariantPre1) receive fromVariantPre2 + V + fromVariantPost, and uses the
// JSON fragments the same way. A non-empty toVariantPost marks the member as already converted.
struct CODEGEN_BASE_EXPORT CppData
{
    QString structName;
    QString memberName;
    QString defaultValue;
    bool usedForCppStruct = false;
    bool usedForJson = false;
    bool isReadOnly = false;
    bool isOptional = false;
    QString type;
    QString ddsType;
    QString toVariantPre;
    QString toVariantPost;
    QString fromVariantPre1;
    QString fromVariantPre2;
    QString fromVariantPost;
    QString toJsonPre;
    QString toJsonPost;
    QString fromJsonPre2;
    QString fromJsonPost;

    QString toString() const;
};

struct CODEGEN_BASE_EXPORT MemberInformation
{
    EaData ea;
    FullQualifiedColumnInformation db;
    CppData cpp;
    bool isDdsKey = false;
    // Shared with the owning table's foreignKeys list.
    QSharedPointer<ForeignKeyInformation> fk;
    // A private copy of the enumeration the member's values come from.
    QSharedPointer<EnumInformation> enumeration;

    bool isEmpty() const { return ea.column.isEmpty(); }
    // Trace form: the ea, db and cpp forms joined by ";".
    QString toString() const;
};

// One member of a topic type with its resolved type (null until resolved).
struct CODEGEN_BASE_EXPORT IdlData : public IdlColumnInformation
{
    IdlData() = default;
    explicit IdlData(const IdlColumnInformation &ci);

    QSharedPointer<DataTypeInfo> dataTypeInfo;

    QString toString() const;
};

struct CODEGEN_BASE_EXPORT CompleteStructInformation
{
    QString structName;
    QString viewName;
    QSet<QSharedPointer<TableInformation>> tables;
    QSharedPointer<TableInformation> primaryTable;
    QList<MemberInformation> member;
    QList<DbNotifcationInformation> dbNotifications;
    bool hasStaticContent = false;

    bool isEmpty() const { return member.isEmpty(); }
};

struct CODEGEN_BASE_EXPORT CompleteTopicTypeInformation : public TopicTypeInformationBase
{
    CompleteTopicTypeInformation() = default;
    explicit CompleteTopicTypeInformation(const TopicTypeInformationBase &b);
    CompleteTopicTypeInformation(const CompleteTopicTypeInformation &) = default;
    CompleteTopicTypeInformation(CompleteTopicTypeInformation &&) = default;
    CompleteTopicTypeInformation &operator=(const CompleteTopicTypeInformation &) = default;
    CompleteTopicTypeInformation &operator=(CompleteTopicTypeInformation &&) = default;
    ~CompleteTopicTypeInformation() override;
    // A name and at least one member.
    bool isValid() const override;

    bool hasBaseValue() const { return !baseValueType.isEmpty(); }

    QString serviceName;
    QList<IdlData> members;
};

struct CODEGEN_BASE_EXPORT CompleteTableInformation : public TableInformation
{
    CompleteTableInformation() = default;
    explicit CompleteTableInformation(const TableInformation &ti);

    // The members that become the table's columns.
    QList<MemberInformation> columns;

    bool isEmpty() const { return columns.isEmpty(); }
};

// Builds the generation model of one service from its reader. The reader is not owned and must
// outlive the builder: lookups keep asking it for other services' types after building.
// buildStructures derives the whole model at once (tables, structures, topic types, the
// recording tables with the JSON descriptions and data types they need): the getters return what
// it built, and their readers never ask the reader for it again.
class CODEGEN_BASE_EXPORT StructBuilder
{
public:
    // A type name split into its service (empty for the own service) and the type.
    struct CODEGEN_BASE_EXPORT ServiceTypeStruct
    {
        QString service;
        QString type;
        bool bIsSequence = false;

        bool isExternalType() const { return !service.isEmpty(); }
        QString fqType() const { return service + QLatin1String("::") + type; }
        bool isSequence() const { return bIsSequence; }
    };

    // A column of a table chain with the table it belongs to.
    struct CODEGEN_BASE_EXPORT ColumnInformationEx : public ColumnInformation
    {
        ColumnInformationEx() = default;
        ColumnInformationEx(const ColumnInformation &ci,
                            const QSharedPointer<TableInformation> &table);

        QSharedPointer<TableInformation> table;
    };

    explicit StructBuilder(XmlReader *xmlReader);
    ~StructBuilder();
    StructBuilder(const StructBuilder &) = delete;
    StructBuilder &operator=(const StructBuilder &) = delete;

    // Rebuilds the whole model from the reader. False at the first failing step; the model then
    // holds the partial state reached, without recording tables. A recording table whose
    // derivation is refused does not fail the build: its Error is in diagnostics() and
    // recordingTopicTablesComplete() is false.
    bool buildStructures();
    // The Warning and Error records of the last buildStructures, the reader's records written
    // on its behalf and those of deriving the recording tables included (Diagnostics.h).
    Diagnostics diagnostics() const { return m_diagnostics; }
    // The records that deriving the recording tables wrote: the last ones of diagnostics(),
    // empty when the build did not get that far. SqlGenerator reports them again where it takes
    // the tables, so a caller that reports the build's records and then the generation's leaves
    // these out of the first.
    Diagnostics recordingTopicTablesDiagnostics() const;

    QList<CompleteStructInformation> structInformations() const;
    // structInformations().size() and structInformations().at(index), one structure at a time:
    // the members are put together for each call, so a caller that walks the structures one by
    // one holds only one structure's members. An index out of range gives a default-constructed
    // record.
    qsizetype structInformationCount() const;
    CompleteStructInformation structInformationAt(qsizetype index) const;
    QList<CompleteTopicTypeInformation> topicTypeInformations() const;
    // Not found: a default-constructed record.
    CompleteStructInformation structInformationByTableName(const QString &tableName) const;
    // The same record without its members (member empty): the members are put together for each
    // call of the getters above, the other fields are kept as they are.
    CompleteStructInformation structHeaderByTableName(const QString &tableName) const;
    // Not found: an invalid record; test isValid().
    EnumInformation enumInformationByType(const QString &type, bool checkExternals, bool verbose);
    // Not found: an invalid record; test isValid(). May build or load the topic type first.
    CompleteTopicTypeInformation topicTypeInformationByStructType(const QString &type,
                                                                  bool checkExternals);
    CompleteTopicTypeInformation externalTopicTypeByStructType(const ServiceTypeStruct &sts);
    QList<EnumInformation> enumInformations() const;
    QMap<QString, CompleteTableInformation> getDbTables() const;
    // getDbTables().size() and its tables by position in key order, one at a time: the columns
    // are put together for each call, as the members of structInformationAt() are, so a caller
    // that walks the tables one by one holds only one table's columns, where getDbTables() puts
    // every table's together. dbTableHeaderAt gives the same record without its columns
    // (columns empty) and dbTableColumnCount how many it has, both without putting them
    // together. An index out of range gives a default-constructed record and no columns.
    qsizetype dbTableCount() const;
    CompleteTableInformation dbTableAt(qsizetype index) const;
    CompleteTableInformation dbTableHeaderAt(qsizetype index) const;
    qsizetype dbTableColumnCount(qsizetype index) const;
    QMap<QString, ViewInformation> getDbViews() const;
    bool needPoint3d() const;
    bool needPgArrayInclude() const;

    // Recording tables of topic types. completeTableInformation derives the table of any topic
    // type when called. getRecordingTopicTable returns the table buildStructures derived for a
    // recorded topic type, and derives the table of any other resolved one when called.
    CompleteTableInformation completeTableInformation(const CompleteTopicTypeInformation &ctti);
    CompleteTableInformation getRecordingTopicTable(const QString &structName);
    // The recording tables of the recorded own topic types, keyed by topic type name, as the last
    // buildStructures derived them (after a failed build, derived from the partial state when
    // called).
    QMap<QString, CompleteTableInformation> getRecordingTopicTables();
    // The tables the last successful buildStructures derived; empty after a failed one.
    QMap<QString, CompleteTableInformation> recordingTopicTables() const;
    // recordingTopicTables() one table at a time, the cheap path as for dbTableAt(): its size,
    // the table at a position in key order and its key (the topic type name). Out of range: a
    // default-constructed record, an empty name.
    qsizetype recordingTopicTableCount() const;
    CompleteTableInformation recordingTopicTableAt(qsizetype index) const;
    QString recordingTopicTableNameAt(qsizetype index) const;
    // False when the last buildStructures refused or cut short the derivation of a recording
    // table (an Error in diagnostics() says which): that table lacks columns.
    bool recordingTopicTablesComplete() const;
    // The table that tableName extends (the base of its entry in the service structs' table
    // relations), as read when the model was built; empty when it extends none.
    QString baseTableOf(const QString &tableName) const;

    QList<QSharedPointer<DataTypeInfo>> getSerializeFromToJsonTopics() const;
    bool buildJSonStructureInformationFromIdlData(const CompleteTopicTypeInformation &ctti);
    // Derivations of a table's columns or of a JSON description that were refused or cut short
    // since the builder was made (a bound of their work, depth or columns, or a structure that
    // contains itself; each wrote an Error), those of the recording tables by buildStructures
    // included. Operations without a result of their own, such as completeTableInformation(),
    // tell their failure through it: compare before and after.
    qint64 refusedDerivations() const;
    QMap<QString, QList<MemberInformation>> jsonStructureInformation() const;

    // Fills the C++ type, initial value and conversion fragments from mi.cpp.type (or from the
    // attached enumeration). False when the type name is unknown.
    bool fixupQVariantConversions(MemberInformation &mi) const;

    static QString firstCharLowercase(const QString &txt);
    static QString camelCaseString(const QString &in, bool bFirstUppercase);
    static QString camelCaseToUnderline(const QString &in);

private:
    bool handleEnum(const EnumInformation &ei);
    void addToSqlTableInformation(const MemberInformation &mi);
    // Packs the columns of the tables a structure has just filled (those not filled before).
    void packBuiltTables(const QSet<QString> &tables);
    // Moves m_sqlTableInformations into m_packed, packed, once the build is through.
    void takeTables();

    bool handleTable(const ServiceStructInformation &ssi);
    bool getColumnsFromTable(const QString &tableName, QList<ColumnInformationEx> &columns,
                             QList<QString> &tableNames) const;
    // The enumeration whose table a foreign key outside the structure refers to; null if none.
    QSharedPointer<EnumInformation> enumerationForForeignKey(const ForeignKeyInformation &fk);
    void checkForeignServices(const TableInformation &table);

    bool handleIdlStructInfo(const TopicTypeInformation &tti,
                             QList<CompleteTopicTypeInformation> &destination,
                             const QString &svcName);
    bool loadExternalTopicType(const ServiceTypeStruct &sts);
    ServiceTypeStruct extractServiceAndTypeFromTypename(const QString &type) const;

    CompleteTableInformation getRecordingTopicTable(const CompleteTopicTypeInformation &ctti,
                                                    const MemberInformation &miPrimaryKey);
    MemberInformation getRecordPrimaryKey() const;
    // The recording tables of the recorded own topic types, derived from what is resolved now.
    QMap<QString, CompleteTableInformation> deriveRecordingTopicTables();
    // The same, handing each table to take as it is derived.
    void deriveRecordingTopicTables(
        const std::function<void(const QString &, CompleteTableInformation &&)> &take);

    bool fixupCustomDbDatatypes(MemberInformation &memberInfo, QVector<MemberInformation> &members);
    bool fixupDatatypePoint2d(MemberInformation &memberInfo, QVector<MemberInformation> &members);
    bool fixupDatatypePoint3d(MemberInformation &memberInfo, QVector<MemberInformation> &members);
    bool fixupDatatypeIntegerArray(MemberInformation &memberInfo);
    // The column side of an optional column's C++ member, whose C++ type stays QVariant: the
    // column gets the SQL type and default a plain column of columnType gets, and a point
    // becomes its coordinate columns (the first carries the member, as for a plain point).
    void fixupOptionalColumn(MemberInformation &memberInfo, const QString &columnType,
                             QVector<MemberInformation> &members);

    QVector<MemberInformation>
    buildDbTableInformationFromIdlData(const CompleteTopicTypeInformation &ctti,
                                       const QString &tableName, const QString &columnNamePrefix,
                                       const QString &cppStructure);
    void addToSerializeFromToJsonTopics(const QSharedPointer<DataTypeInfo> &toAdd);

    QHash<QString, int> *topicTypeIndex(const QList<CompleteTopicTypeInformation> &cache) const;
    int topicTypePosition(const QList<CompleteTopicTypeInformation> &cache,
                          const QString &name) const;
    void enterTopicType(QList<CompleteTopicTypeInformation> &cache,
                        const CompleteTopicTypeInformation &ctti);
    bool topicTypeCycle(const QString &name);
    bool derivationCycle(const QString &name);
    bool derivationTooDeep();
    bool derivationTooLarge(const QString &name, bool budgetRoot);
    void walkElementStructure(const CompleteTopicTypeInformation &elementType,
                              const QString &tableName, const QString &prefix,
                              const QString &memberName);
    QString memberTypeName(const CompleteTopicTypeInformation &owner, const QString &type) const;
    CompleteTopicTypeInformation memberStructure(const CompleteTopicTypeInformation &owner,
                                                 const QString &type);
    CompleteTopicTypeInformation baseStructure(const CompleteTopicTypeInformation &owner);
    QSharedPointer<EnumInformation> memberEnumeration(const CompleteTopicTypeInformation &owner,
                                                      const IdlData &member);

    // The structures without their members: those are kept packed (m_packed) and put back
    // into the records when a getter hands them out.
    QList<CompleteStructInformation> m_structInfos;
    struct Packed;
    std::unique_ptr<Packed> m_packed;
    CompleteStructInformation unpackedStruct(qsizetype index) const;
    QList<CompleteTopicTypeInformation> m_topicTypeInfos;
    QList<CompleteTopicTypeInformation> m_externalTopicTypes;
    QList<EnumInformation> m_enumInfos;
    // The tables while buildStructures builds them; then they are kept packed in m_packed.
    QMap<QString, CompleteTableInformation> m_sqlTableInformations;
    QMap<QString, ViewInformation> m_sqlViewInformations;
    QSet<QString> m_sqlTableInformationsAlreadyAvailable;
    // The table that took the last column, and its entry: the columns of one table come one
    // after another. Valid while the map is not shared (no detach can move the entry).
    QString m_lastColumnTable;
    CompleteTableInformation *m_lastColumnTableEntry = nullptr;
    QList<QSharedPointer<DataTypeInfo>> m_serializeFromToJsonTopics;
    // Whether buildStructures got as far as the recording tables (kept in m_packed), and whether
    // every derivation of them was complete.
    bool m_recordingTopicTablesDerived = false;
    bool m_recordingTopicTablesComplete = true;
    // Where the records of that derivation start in m_diagnostics.
    qsizetype m_recordingDiagnosticsFrom = 0;
    // Table name -> the table it extends, taken from the reader by buildStructures.
    QMap<QString, QString> m_baseTables;
    bool m_needPoint3d = false;
    bool m_needPgArrayInclude = false;
    XmlReader *m_xmlReader = nullptr;
    Wex::IWexLogger &m_logger;
    Wex::IWexLogger &m_loggerCSV;

    // Indexes into m_enumInfos and m_structInfos, first entry per key, so lookups keep the
    // first-match rule without scanning the lists.
    QHash<QString, int> m_enumIndexByName;
    QHash<QString, int> m_enumIndexByTableName;
    QHash<QString, int> m_structIndexByPrimaryTable;
    // Topic types whose members are being resolved, outermost first; a name met again is a
    // cycle.
    QStringList m_topicTypesInProgress;
    // Topic types whose table columns or JSON description are being derived, outermost first;
    // guards against structures that contain themselves.
    QStringList m_derivationsInProgress;
    QSet<QString> m_derivationsUnderWay; // the same names, for the cycle test
    // Members and nested structures visited by the table derivation under way (see
    // derivationTooLarge), counted from the level m_derivationBudgetDepth of
    // m_derivationsInProgress on.
    qint64 m_derivationWork = 0;
    int m_derivationBudgetDepth = 0;
    // The derivation under way met a bound or a cycle; and how many derivations did so.
    bool m_derivationRefused = false;
    qint64 m_refusedDerivations = 0;
    // Cycles met while resolving; a topic type whose resolution met one is not entered.
    int m_topicTypeCycles = 0;
    // Positions in m_topicTypeInfos and m_externalTopicTypes by name (see topicTypeIndex).
    mutable QHash<QString, int> m_topicTypeIndex;
    mutable QHash<QString, int> m_externalTopicTypeIndex;
    // The cppType() texts of m_serializeFromToJsonTopics.
    QSet<QString> m_serializeFromToJsonCppTypes;
    // Element structures of sequences already walked for the JSON data types they register.
    QSet<QString> m_walkedElementStructures;
    // The table columns being derived reached the limit and the rest was left out.
    bool m_derivedColumnsCut = false;
    Diagnostics m_diagnostics;
};

// The version of the document modelJson writes; raised when a key changes its meaning or goes.
constexpr int modelJsonFormatVersion = 1;

// The whole generation model of a built service as one JSON document, what codegen-model writes
// (schema/codegen-model.schema.json describes it). Every object holds the fields of its record
// above, in their order and under their names; enumerations are written as their enumerators'
// names, shared records (a member's fk and enumeration) in full, a structure's tables by name.
//
// prepareModelJson derives what the builder makes only on request, the JSON description of
// every topic type (and the recording tables after a failed build), and appends the records
// those derivations write to *diagnostics unless it holds them already; false when one is an
// Error. writeModelJson then writes the document, with `diagnostics` in it, to an open device in
// pieces, never holding it whole; false when the device refused a write (what was written
// stays: write to a QSaveFile to replace a file only whole). modelJson does both into memory;
// empty when either fails.
CODEGEN_BASE_EXPORT bool prepareModelJson(StructBuilder &builder, Diagnostics *diagnostics);
CODEGEN_BASE_EXPORT bool writeModelJson(const XmlReader &reader, StructBuilder &builder,
                                        const Diagnostics &diagnostics, QIODevice *device);
CODEGEN_BASE_EXPORT QByteArray modelJson(const XmlReader &reader, StructBuilder &builder,
                                         Diagnostics *diagnostics);

} // namespace CodeGen
