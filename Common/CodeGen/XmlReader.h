// Reader of service description files and the records it fills.
#pragma once

#include <CodeGen/Diagnostics.h>
#include <CodeGen/codegen_base_export.h>

#include <QHash>
#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <exception>

class QFile;

namespace Wex {
class IWexLogger;
}

namespace CodeGen {

class ReadContext;
class XmlElement;

namespace DescriptionFormat {
struct AttributeFormat;
}

// Raised by the reader for an element or attribute it can not take. readServiceFile turns the
// ones inside a section into its result and errorString(); those about the root element's
// attributes reach its caller.
class CODEGEN_BASE_EXPORT XmlReaderException : public std::exception
{
public:
    explicit XmlReaderException(const QString &msg, const SourceLocation &location = {},
                                const QString &subject = {})
        : m_msg(msg.toUtf8()), m_location(location), m_subject(subject)
    {
    }
    ~XmlReaderException() override;
    const char *what() const noexcept override { return m_msg.constData(); }
    // The element or attribute it is about; empty outside a read.
    const SourceLocation &location() const { return m_location; }
    // What the element belongs to where the message does not say it ("table convoy").
    const QString &subject() const { return m_subject; }

private:
    const QByteArray m_msg;
    SourceLocation m_location;
    QString m_subject;
};

// Bit set: bit 0 the global schema, bit 1 the exercise schema.
enum ExerciseDependency : unsigned int {
    Undefined = 0,
    Global = 1,
    Exercise = 2,
    GlobalAndExercise = 3
};

struct CODEGEN_BASE_EXPORT EnumKeyValuePair
{
    QString key;
    int value = 0;
};

struct CODEGEN_BASE_EXPORT EnumInformation
{
    QString enumName;
    QString tableName;
    QString serviceName;
    QList<EnumKeyValuePair> values;
    SourceLocation location; // where the element starts in its file

    bool isValid() const { return !enumName.isEmpty(); }
};

struct CODEGEN_BASE_EXPORT ColumnInformation
{
    QString columnName;
    QString datatype;
    QString comment;
    QString defaultValue;
    bool isPrimaryKey = false;
    // Never set or read inside the library; carried for the generator programs.
    bool isAssignmentForPrimaryTablePk = false;
    bool isForeignKey = false;
    bool generateSelectRemove = false;
    bool canBeNull = true;
    bool hasSequence = false;
    bool isOptional = false;
    int sequenceStart = 0;
    int sequenceIncrement = 0;
    // The name the column had in the version of the description this one upgrades; empty when
    // it kept its name (an upgrade renames the column instead of dropping it).
    QString previousName;
    SourceLocation location; // where the element starts in its file
};

struct CODEGEN_BASE_EXPORT IdlColumnInformation
{
    QString name;
    QString type;
    QString comment;
    bool isKey = false;
    bool isOptional = false;
    bool isTranslatable = false;
    SourceLocation location; // where the element starts in its file
};

struct CODEGEN_BASE_EXPORT ForeignKeyInformation
{
    struct Endpoint
    {
        QString service;
        QString serviceAbbr;
        QString schema;
        QString tableName;
        QString columnName;
        SourceLocation location; // where the endpoint's element starts in its file
    };

    enum OnDeleteAction : int {
        NoAction = 0,
        Cascade = 1,
        Restrict = 2,
        SetNull = 3,
        SetDefault = 4
    };

    QString name;
    Endpoint source;
    Endpoint destination;
    OnDeleteAction deleteAction = Cascade;
    SourceLocation location; // where the element starts in its file
};

struct CODEGEN_BASE_EXPORT CustomServiceFunctionInformation
{
    enum Type : int { Db = 0, DbNotify = 1, Dtc = 2 };

    QString methodName;
    QString returnValue;
    QString signature;
    bool isConst = false;
    QStringList paramTypes;
    QStringList paramNames;
    Type type = Db;
    SourceLocation location; // where the element starts in its file
};

// Spelling kept: generator programs compile against this name.
struct CODEGEN_BASE_EXPORT DbNotifcationInformation : public CustomServiceFunctionInformation
{
    enum NotificationType : int {
        BeforeInsert = 0,
        AfterInsert = 1,
        BeforeUpdate = 2,
        AfterUpdate = 3,
        BeforeDelete = 4,
        AfterDelete = 5
    };

    DbNotifcationInformation() = default;
    explicit DbNotifcationInformation(const CustomServiceFunctionInformation &function)
        : CustomServiceFunctionInformation(function)
    {
    }

    QList<NotificationType> notificationType;
};

struct CODEGEN_BASE_EXPORT ConstraintInformation
{
    enum Type : int { unknown = 0, unique = 1, index = 2 };

    Type type = unknown;
    QString name;
    QStringList affectedColumns;
    SourceLocation location; // where the element starts in its file
};

struct CODEGEN_BASE_EXPORT TableInformation
{
    QString name;
    QString structName;
    QString comment;
    QList<ColumnInformation> plainColumns;
    QList<QSharedPointer<ForeignKeyInformation>> foreignKeys;
    QList<ConstraintInformation> constraints;
    ExerciseDependency exerciseDependency = Undefined;
    // The name the table had in the version of the description this one upgrades; empty when it
    // kept its name.
    QString previousName;
    SourceLocation location; // where the element starts in its file

    // The first foreign key whose source table and column equal the arguments; null if none.
    QSharedPointer<ForeignKeyInformation> fkInformationForColumn(const QString &tableName,
                                                                 const QString &columnName) const;
};

struct CODEGEN_BASE_EXPORT ViewInformation
{
    QString name;
    QString comment;
    QString structName;
    QString baseTable;
    QString baseSchema;
    QString filter;
    ExerciseDependency exerciseDependency = Undefined;
    SourceLocation location; // where the element starts in its file
};

struct CODEGEN_BASE_EXPORT ServiceStructInformation
{
    QString name;
    QString primaryTable;
    bool hasStaticContent = false;
    QList<DbNotifcationInformation> dbNotifications;
    SourceLocation location; // where the element starts in its file

    // Non-static before static, then by name, then by primary table.
    bool operator<(const ServiceStructInformation &other) const;
};

struct CODEGEN_BASE_EXPORT TopicTypeInformationBase
{
    TopicTypeInformationBase() = default;
    TopicTypeInformationBase(const TopicTypeInformationBase &) = default;
    TopicTypeInformationBase(TopicTypeInformationBase &&) = default;
    TopicTypeInformationBase &operator=(const TopicTypeInformationBase &) = default;
    TopicTypeInformationBase &operator=(TopicTypeInformationBase &&) = default;
    virtual ~TopicTypeInformationBase();
    virtual bool isValid() const;

    // Orders by name.
    bool operator<(const TopicTypeInformationBase &other) const;

    QString name;
    QString baseValueType;
    QString comment;
    bool isDataObject = false;
    bool dtsAutogen = true;
    bool dtcAutogen = true;
    bool recordTopic = false;
    bool routeToClient = true;
    bool routeToServer = false;
    bool routeInReplay = true;
    bool autosubscribe = true;
    int extensibility = 0;
    SourceLocation location; // where the element starts in its file
};

struct CODEGEN_BASE_EXPORT TopicTypeInformation : public TopicTypeInformationBase
{
    TopicTypeInformation() = default;
    TopicTypeInformation(const TopicTypeInformation &) = default;
    TopicTypeInformation(TopicTypeInformation &&) = default;
    TopicTypeInformation &operator=(const TopicTypeInformation &) = default;
    TopicTypeInformation &operator=(TopicTypeInformation &&) = default;
    ~TopicTypeInformation() override;

    QList<IdlColumnInformation> columns;
};

struct CODEGEN_BASE_EXPORT FunctionTopic
{
    QString name;
    QString requestTopicType;
    QString replyTopicType;
    QString requestTopicName;
    QString replyTopicName;
    bool routeInReplay = false;
    SourceLocation location; // where the element starts in its file
};

class CODEGEN_BASE_EXPORT XmlReader
{
public:
    XmlReader();
    ~XmlReader();
    XmlReader(const XmlReader &) = delete;
    XmlReader &operator=(const XmlReader &) = delete;

    // True when every section was read. Throws XmlReaderException (a std::exception) when the
    // root lacks abbreviation or procNames or customRecordReplay is no integer.
    bool readServiceFile(const QString &svcFile, const QString &idlServiceInfoFile,
                         const XmlReader *parent);

    QString errorString() const { return m_errorString; }
    // The Warning and Error records of the last readServiceFile (with those of the other
    // services' files it read) and of the look-ups of other services since (Diagnostics.h).
    Diagnostics diagnostics() const { return m_diagnostics; }
    QString getServiceNamespace() const { return m_svcNamespace; }
    QString getServiceAbbr() const { return m_svcAbbr; }
    // Where the abbreviation attribute of the service element stands (what a refused
    // abbreviation is reported at).
    SourceLocation abbreviationLocation() const { return m_svcAbbrLocation; }
    QStringList getGroupNames() const { return m_groupNames; }
    int getPrio() const { return m_prio; }
    QStringList getProcNames() const { return m_svcProcNames; }
    bool hasCustomRecordReplayPlugin() const { return m_customRecordReplay; }
    bool getDevMode() const { return m_svcDevMode; }
    bool isServiceExerciseIndependent() const
    {
        return m_exerciseDependency == Global || m_exerciseDependency == GlobalAndExercise;
    }
    ExerciseDependency defaultExerciseDependency() const { return m_exerciseDependency; }
    QMap<QString, QStringList> getDbClass2TableMapping() const { return m_dbClassTables; }
    QMap<QString, QString> getStruct2BaseClassRelations() const { return m_struct2BaseClass; }
    QList<ServiceStructInformation> getStructToGenerate() const { return m_structsToGenerate; }
    QMap<QString, TopicTypeInformation> getIdlStructInformation() const
    {
        return m_idlStructsToGenerate;
    }
    QList<TopicTypeInformation> getIdlStructToGenerate() const
    {
        return m_idlStructsToGenerate.values();
    }
    QMap<QString, QSharedPointer<TableInformation>> getTables() const { return m_tables; }
    QMap<QString, QSharedPointer<ViewInformation>> getViews() const { return m_views; }
    // Null when the service has no table of that name.
    QSharedPointer<TableInformation> getTable(const QString &name) const
    {
        return m_tables.value(name);
    }
    QList<EnumInformation> getEnumerations() const { return m_enumerations; }
    QList<IdlColumnInformation> getIdlColumns(const QString &name) const
    {
        return m_idlStructsToGenerate.value(name).columns;
    }
    QList<FunctionTopic> getFunctionTopics() const { return m_functionTopics; }
    QList<TopicTypeInformation> getExternalTopicTypes() const { return m_externalTopicTypes; }
    QString idlFileForService(const QString &serviceName) const;
    QString xmlFileForService(const QString &serviceName) const;
    QMap<QString, bool> usedServices() const { return m_usedServices; }
    QList<CustomServiceFunctionInformation> getCustomFunctions() const { return m_customFunctions; }

    // Not found: a record with an empty name.
    TopicTypeInformation loadExternalTopicType(const QString &externalServiceName,
                                               const QString &topicTypeName);
    // Not found: a record with an empty enumName.
    EnumInformation getExternalEnumeration(const QString &externalServiceName,
                                           const QString &enumName, bool verbose);
    // The enumeration of another service stored in its table tableName, whatever its name,
    // once that service was read (getExternalEnumeration, findExternalService). Not found: a
    // record with an empty enumName.
    EnumInformation getExternalEnumerationByTable(const QString &externalServiceName,
                                                  const QString &tableName);
    // Whether the file of another service is found and read (it is read on first use); false
    // for an empty name and for this service's own name space.
    bool findExternalService(const QString &externalServiceName);
    // The reader of another service whose file this reader has read already (for a foreign key,
    // an enumeration or a topic type); null when it has not. Reads nothing.
    const XmlReader *readExternalService(const QString &externalServiceName) const
    {
        return m_externalXmlInformations.value(externalServiceName).data();
    }

    static ExerciseDependency string2ExerciseDependency(const QString &str);

private:
    // An attribute of the element read by its row of the description format: a missing
    // attribute fails the read when the row requires it; a missing or empty one reads as the
    // row's default where it has one; a boolean or integer that is no number fails the read,
    // a decimal reads as the default instead. Failures are XmlReaderException located at the
    // element or the attribute.
    QString getAttribute(const XmlElement &element,
                         const DescriptionFormat::AttributeFormat &attribute) const;
    bool getAttributeBool(const XmlElement &element,
                          const DescriptionFormat::AttributeFormat &attribute) const;
    // Integer and Decimal attributes.
    int getAttributeInt(const XmlElement &element,
                        const DescriptionFormat::AttributeFormat &attribute) const;
    // The element's (or attribute's) location in the file this reader is reading; empty
    // outside its read. An attribute's location is found in the file's text, which the first
    // such call reads whole: ask for it only for a record that is written, never on the way
    // through a valid file.
    SourceLocation locationOf(const XmlElement &element) const;
    SourceLocation locationOf(const XmlElement &element, const QString &attribute) const;

    void parseDBSserviceStructs(const XmlElement &rootElement);
    void parseDBTables(const XmlElement &rootElement);
    void parseDBViews(const XmlElement &rootElement);
    ColumnInformation parseTableColumn(const XmlElement &column, const QString &tableName) const;
    QSharedPointer<ForeignKeyInformation> parseForeignKey(const XmlElement &foreignKey) const;
    ForeignKeyInformation::Endpoint parseForeignKeyEndpoint(const QString &foreignKeyName,
                                                            const XmlElement &endpoint) const;
    ConstraintInformation parseConstraint(const XmlElement &constraint) const;

    void parseEnumerations(const XmlElement &rootElement);
    void parseCustomDtcFunctions(const XmlElement &rootElement);
    CustomServiceFunctionInformation
    parseCustomFunction(const XmlElement &customFunc,
                        CustomServiceFunctionInformation::Type funcType) const;
    DbNotifcationInformation parseDbNotification(const XmlElement &customFunc) const;

    void parseTopicTypes(const XmlElement &rootElement);
    IdlColumnInformation parseIdlStructColumn(const XmlElement &column) const;
    void parseFunctionTopics(const XmlElement &rootElement);

    bool loadExternalService(const QString &serviceName);
    void loadIdlInfofile(const QString &idlServiceInfoFile);
    QString getIdlFileForService(const QMap<QString, QString> &data,
                                 const QString &serviceName) const;
    QString serviceNameAbbreviation(const QString &serviceName) const;
    void getServiceNameInfoFromFilePath(const QStringList &parts);
    static QString serviceNamespaceFromFile(const QString &fn);

    // State shared by a reader and every reader created on its behalf during one read.
    struct SharedReadState;

    void reset();
    void readRootAttributes(const XmlElement &root);
    // The element's exerciseDependency (its row of the format), with an Error for each word it
    // does not know.
    ExerciseDependency
    readExerciseDependency(const XmlElement &element,
                           const DescriptionFormat::AttributeFormat &attribute) const;
    // A value of an attribute with a fixed set of values that is not one of them: a Warning
    // saying what it is read as, or, where the word decides what the scripts create or delete,
    // an Error that fails the read; both name the nearest known value.
    void warnUnknownValue(const XmlElement &element,
                          const DescriptionFormat::AttributeFormat &attribute,
                          const QString &value) const;
    bool readSections(const XmlElement &root);
    QString findServiceFileInConfigDirs(const QString &serviceName);
    void loadExternalReference(const QString &typeName, const QString &referredFrom,
                               const SourceLocation &location);
    void reportUnresolvableReference(const QString &typeName, const QString &referredFrom,
                                     const SourceLocation &location) const;

    Wex::IWexLogger &m_logger;
    QString m_svcNamespace;
    QString m_svcAbbr;
    SourceLocation m_svcAbbrLocation;
    QStringList m_svcProcNames;
    bool m_customRecordReplay = false;
    ExerciseDependency m_exerciseDependency = Exercise;
    QMap<QString, QStringList> m_dbClassTables;
    QMap<QString, QString> m_struct2BaseClass;
    QList<ServiceStructInformation> m_structsToGenerate;
    QMap<QString, TopicTypeInformation> m_idlStructsToGenerate;
    QList<FunctionTopic> m_functionTopics;
    QList<TopicTypeInformation> m_externalTopicTypes;
    QList<CustomServiceFunctionInformation> m_customFunctions;
    QMap<QString, QSharedPointer<TableInformation>> m_tables;
    QMap<QString, QSharedPointer<ViewInformation>> m_views;
    QList<EnumInformation> m_enumerations;
    QString m_errorString;
    QMap<QString, QSharedPointer<XmlReader>> m_externalXmlInformations;
    QMap<QString, QString> m_idlFiles;
    QMap<QString, QString> m_xmlFiles;
    QMap<QString, bool> m_usedServices;
    QMap<QString, QString> m_fullServiceName2Abbreviation;
    QStringList m_groupNames;
    int m_prio = 0;
    bool m_svcDevMode = false;

    QSharedPointer<SharedReadState> m_sharedState;
    // enumName -> index of its first entry in m_enumerations.
    QHash<QString, int> m_enumerationIndex;
    // tableName -> index of the first enumeration stored in that table.
    QHash<QString, int> m_enumerationTableIndex;
    // Services whose file was found but could not be read; not read again by this reader.
    QHash<QString, QString> m_unreadableServices;
    bool m_readInProgress = false;
    // The file under way and where its elements start, while readServiceFile runs.
    const ReadContext *m_readContext = nullptr;
    // Unknown words of this read that fail it (warnUnknownValue).
    mutable int m_unknownValueErrors = 0;
    Diagnostics m_diagnostics;
};

} // namespace CodeGen
