// PostgreSQL script generation for one service: the global schema's script and the exercise
// schema's script, built in memory by generateData() and written by writeSql().
#pragma once

#include <CodeGen/codegen_base_export.h>
#include <CodeGen/StructBuilder.h>
#include <CodeGen/XmlReader.h>

#include <QByteArrayView>
#include <QHash>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <utility>

namespace Wex {
class IWexLogger;
}

namespace CodeGen {

class StructBuilder;
struct CompleteTableInformation;
struct FullQualifiedColumnInformation;
struct MemberInformation;
namespace SqlGen {
class ScriptChecks;
class ScriptSections;
class RecordingTableCompletion;
class TableOutcome;
} // namespace SqlGen

class CODEGEN_BASE_EXPORT SqlGenerator
{
public:
    // The statements of one schema; each entry is one complete statement (or comment line), in
    // the order generation appended it.
    struct CODEGEN_BASE_EXPORT SqlStatements
    {
        QStringList dropViews;
        QStringList dropTables;
        QStringList dropSequences; // nothing generates DROP SEQUENCE; stays empty
        QStringList dropConstraints;
        QStringList createTables;
        QStringList createSequences;
        QStringList createPrimaryKeys;
        QStringList createForeignKeys;
        QStringList createViews;
        QStringList createConstraints;
        QStringList enumerationValues;
        QStringList dbFunctions;
        QStringList dbFunctionTrigger;

        // Only the drop lists count: every generated table or view leaves a drop statement.
        bool isEmpty() const;
    };

    // Names of the objects created in one schema.
    struct CODEGEN_BASE_EXPORT SqlItems
    {
        QStringList tables;
        QStringList sequences;
        QStringList primaryKeys;
        QStringList foreignKeys;
        QStringList constraints;
    };

    // Uses a reader that has read the service file and a builder that has built on it; owns
    // neither, and both must outlive this object.
    explicit SqlGenerator(XmlReader *xmlReader, StructBuilder *structBuilder);
    // Creates and owns a reader and a builder, reads xmlFile and builds the model; isValid()
    // tells whether both succeeded. Lets the reader's XmlReaderException (a std::exception)
    // through for a root element without abbreviation or procNames.
    explicit SqlGenerator(const QString &xmlFile);
    ~SqlGenerator();
    SqlGenerator(const SqlGenerator &) = delete;
    SqlGenerator &operator=(const SqlGenerator &) = delete;

    bool isValid() const { return m_isValid; }
    // The Warning and Error records of reading and building when this object did both, else
    // of the last generateData, and of writeSql and writeSqlToFile since (Diagnostics.h). Those
    // of deriving the recording tables (StructBuilder::recordingTopicTablesDiagnostics()) come
    // with each generateData, which takes the tables.
    Diagnostics diagnostics() const { return m_diagnostics; }

    // Rebuilds both statement sets from nothing for exercise exerciseId. False, with one Error
    // record per problem, when PostgreSQL would reject the scripts (names it can not take or
    // takes as one, unknown column types, keys, constraints, enumerations or views it can not
    // create); writeSql then writes nothing.
    bool generateData(int exerciseId);
    // Generates the statements of table tableName once more under the name tableNameOut and
    // adds them to the current sets; false when there is no such table.
    bool createStatementsForTable(const QString &tableName, const QString &tableNameOut);

    // Exercise: the exercise set; any other value: the global set.
    SqlStatements getStatements(ExerciseDependency ed) const;
    // Exercise: the exercise names; any other value: the global names.
    SqlItems getSqlItems(ExerciseDependency ed) const;
    // The INSERT statements of the first enumeration stored in table, the table prefixed with
    // dbSchema + "." when dbSchema is not empty; empty when no enumeration has that table.
    QStringList getEnumerationInsertValues(const QString &table, const QString &dbSchema) const;
    // Abbreviations of the other services that foreign keys point into, in order of first use.
    QStringList getReferencedServices() const { return m_referencedSevices; }
    // Dependency lines, default privileges and search path for dbSchema.
    QStringList getDbSettings(const QString &dbSchema) const;
    // Writes the script of ed (Global or Exercise) to filePath + scriptFileName(ed); an empty
    // set writes an empty file. False, with an Error record, on any failure, and without
    // writing when canNameScriptFiles() is false.
    bool writeSql(const QString &filePath, ExerciseDependency ed);
    // The name of the file writeSql writes the script of ed (Global or Exercise) to, without
    // directory: "<abbreviation>.sql" for Global, "<abbreviation>_<scriptSchema(Exercise)>.sql"
    // for Exercise (so it depends on the exercise of the last generateData).
    QString scriptFileName(ExerciseDependency ed) const;
    // Whether the service abbreviation can name the script files: false when it is empty or
    // holds a '/' or a NUL, which would lead the file out of the directory given to writeSql or
    // cut its path short. generateData refuses such an abbreviation too; this tells a caller
    // before it prepares a directory.
    bool canNameScriptFiles() const;
    // The schema the script of ed creates its objects in and its settings name: the service
    // abbreviation for Global (and any value but Exercise), the exercise schema "ex_<N>" of the
    // last generateData for Exercise ("ex_0" before the first).
    QString scriptSchema(ExerciseDependency ed) const;
    bool writeSqlToFile(const QString &dbSchema, const QString &sqlFile,
                        ExerciseDependency ed) const;
    QString getServiceAbbr() const;
    bool isServiceExerciseIndependent() const;
    // True when the service's default dependency includes the global schema.
    bool isServiceGlobal() const;
    ExerciseDependency getExerciseDependency() const;
    QStringList getGroupNames() const;
    // The whole script of the set ed selects; no header when dbSchema is empty, no entries at
    // all when the set is empty.
    QStringList getAllSqlStmts(const QString &dbSchema, ExerciseDependency ed) const;
    // The tables the last generateData wrote a CREATE TABLE for (recording tables included), in
    // the order it wrote them: the model's records, each column once.
    QList<CompleteTableInformation> generatedTables() const;
    // generatedTables().size() and generatedTables().at(index), one table at a time: the records
    // are put together from the model for each call, so a caller that walks them one by one
    // holds only one table's columns. Out of range: a default-constructed record.
    qsizetype generatedTableCount() const;
    CompleteTableInformation generatedTableAt(qsizetype index) const;
    // The exercise of the last generateData.
    int exerciseId() const { return m_exerciseId; }

private:
    // Tables, sequences, primary keys.
    bool handleTables();
    // What generatedTables() makes its records of: a table of the model or a recording table to
    // be completed, by position in the model; or a record of its own, by position in
    // m_generatedRecords.
    struct GeneratedTable
    {
        enum Source { ModelTable, RecordingTable, OwnRecord };
        qsizetype index = 0;
        Source source = ModelTable;
    };
    // A table of the caller's, not the model's: generatedTables() keeps a record of its own.
    bool handleTable(const CompleteTableInformation &cti);
    // The model's tables (recorded: the recording tables) one after the other; false where a
    // table is refused, with none of the later tables handled.
    bool handleTablesInOrder(qsizetype count, bool recorded);
    // Table `index` of the model (or of the recording tables) into out: its checks and its
    // statements.
    bool tableOutcome(qsizetype index, bool recorded, SqlGen::TableOutcome &out) const;
    // The statements of a table, into out; the generator's state is only read. index: where
    // the model keeps cti (recorded: the recording table cti completes); -1 for a record of its
    // own.
    bool tableStatements(const CompleteTableInformation &cti, qsizetype index, bool recorded,
                         SqlGen::TableOutcome &out) const;
    // Files the table of out into the scripts, the checks and the generator's lists.
    int fileTable(SqlGen::TableOutcome &out, qsizetype table,
                  const CompleteTableInformation *ownRecord = nullptr);
    // columns: each column name once.
    // Appends the column lines of the table's CREATE TABLE statement to block. columnComments,
    // when given, receives each commented column with its comment as an SQL literal.
    void getTableColumnCreateStatements(QByteArray &block, const QString &tableName,
                                        const QVector<const MemberInformation *> &columns,
                                        QList<std::pair<QString, QString>> *columnComments,
                                        ExerciseDependency ed, SqlGen::TableOutcome &out) const;
    QString generateSequence(const QString &tableName, const FullQualifiedColumnInformation &ci,
                             ExerciseDependency ed, SqlGen::TableOutcome &out) const;
    // One primary key over all key columns of the table, in column order.
    void generatePrimaryKey(const QString &tableName, const QStringList &keyColumns,
                            ExerciseDependency ed, SqlGen::TableOutcome &out) const;
    // Makes text safe inside a single-quoted SQL literal.
    static QString fixupComment(const QString &comment);

    // Foreign keys, unique constraints, indexes.
    void generateForeignKeys(const QVector<QSharedPointer<ForeignKeyInformation>> &foreignKeys,
                             ExerciseDependency ed, SqlGen::TableOutcome &out) const;
    void generateForeignKey(const QSharedPointer<ForeignKeyInformation> &foreignKey,
                            ExerciseDependency ed, SqlGen::TableOutcome &out) const;
    void generateConstraints(const QString &tableName,
                             const QVector<ConstraintInformation> &constraints,
                             ExerciseDependency ed, SqlGen::TableOutcome &out) const;
    void generateConstraint(const QString &tableName, const ConstraintInformation &constraint,
                            ExerciseDependency ed, SqlGen::TableOutcome &out) const;

    // Views.
    bool handleViews();
    bool handleView(const ViewInformation &vi);

    // Enumeration content.
    bool handleEnumerations();
    bool handleEnumeration(const EnumInformation &ei);
    QStringList handleEnumeration(const EnumInformation &ei, const QString &dbSchema) const;

    // Notification functions and triggers.
    // columns: the table's column names as PostgreSQL folds them; a parameter must be one.
    bool generateDbNotifications(const QString &tableName,
                                 const QVector<DbNotifcationInformation> &notifications,
                                 const QSet<QString> &columns, ExerciseDependency ed,
                                 SqlGen::TableOutcome &out) const;
    void generateDbNotification(const QString &tableName,
                                const DbNotifcationInformation &notification, ExerciseDependency ed,
                                SqlGen::TableOutcome &out) const;
    bool generateDbNotificationTrigger(const QString &tableName,
                                       const DbNotifcationInformation &notification,
                                       ExerciseDependency ed, SqlGen::TableOutcome &out) const;
    // "<abbreviation>.<notification>", folded; quotedFunctionName as the scripts write it.
    QString getNotificationFunctionName(const DbNotifcationInformation &notification) const;
    QString quotedFunctionName(const DbNotifcationInformation &notification) const;
    static QString getNotificationFunctionName(const DbNotifcationInformation &notification,
                                               const QString &abbreviation);
    static QString quotedFunctionName(const DbNotifcationInformation &notification,
                                      const QString &abbreviation);

    bool writeFile(const QString &fn, const QString &content) const;
    // Every refusal the generator finds on its own goes through here: an Error record located
    // at the element it is about (subject names the object where the text does not); the
    // scripts of this generateData are then not written.
    void refuse(const SourceLocation &location, const QString &subject, const QString &text);
    // The same for a table's handling, into out.
    static void refuse(const SourceLocation &location, const QString &subject, const QString &text,
                       SqlGen::TableOutcome &out);
    // Refuses each script that psql and PostgreSQL would not read as the statements it holds.
    void refuseBrokenScripts();
    // getAllSqlStmts without its log record.
    QStringList scriptLines(const QString &dbSchema, ExerciseDependency ed) const;
    struct ScriptPart;
    QList<ScriptPart> scriptParts(const QString &dbSchema, ExerciseDependency ed) const;
    // The script's parts in UTF-8, to be joined by line breaks: the file's bytes but its last
    // line break. Views into the sections and into *encoded, which holds the encoded lines.
    QList<QByteArrayView> scriptBytes(const QString &dbSchema, ExerciseDependency ed,
                                      QList<QByteArray> *encoded) const;
    // Writes the script getAllSqlStmts gives to fileName; failures are logged.
    bool writeScriptFile(const QString &dbSchema, const QString &fileName,
                         ExerciseDependency ed) const;
    // Why the column defaults of a generated table would not stay expressions; refused.
    void refuseDefaults(const CompleteTableInformation &cti, SqlGen::TableOutcome &out) const;
    // Why a nextval() in a default names no sequence the scripts create; empty when it does.
    QString sequenceFault(const QString &defaultValue, SqlGen::TableOutcome &out) const;
    // The names a foreign key gives of another service (abbreviation, schema, table, column)
    // stand in the script as they are: each must be a plain identifier; refused otherwise.
    void refuseForeignNames(const CompleteTableInformation &cti, SqlGen::TableOutcome &out) const;
    // Logs the problems the last generateData found; false when there were any.
    bool reportProblems();
    // True, with an Error record, when the last generateData found problems.
    bool refusedToWrite(const QString &fileName) const;

    // Fills m_ownTableSchemas and m_foreignKeyTargets.
    void collectOwnTables();
    // True when the key's destination is a table of this service named without another schema.
    bool pointsIntoOwnService(const ForeignKeyInformation::Endpoint &destination) const;
    // abbreviation: the service's, folded.
    static bool pointsIntoOwnService(const ForeignKeyInformation::Endpoint &destination,
                                     const QString &abbreviation);
    // A table of this service as the script of set names it, with the schema that holds it;
    // as given when the service has no such table.
    QString ownTableIn(ExerciseDependency set, const QString &table) const;
    QString ownTableIn(ExerciseDependency set, const QString &table,
                       const SqlGen::TableOutcome &out) const;

    // The statements of set (Global or Exercise), for those written into place.
    SqlGen::ScriptSections &sections(ExerciseDependency set);
    // Every statement and name enters the sets here; Undefined drops it.
    void addToDropViews(const QString &stmt, ExerciseDependency ed);
    void addToDropTables(const QString &stmt, ExerciseDependency ed);
    void addToDropConstraints(const QString &stmt, ExerciseDependency ed);
    void addToCreateTables(const QString &stmt, ExerciseDependency ed);
    void addToCreateTables(const QStringList &stmts, ExerciseDependency ed);
    void addToCreateSequences(const QString &stmt, ExerciseDependency ed);
    void addToCreatePks(const QString &stmt, ExerciseDependency ed);
    void addToCreateFks(const QString &stmt, ExerciseDependency ed);
    void addToCreateViews(const QString &stmt, ExerciseDependency ed);
    void addToCreateConstraints(const QString &stmt, ExerciseDependency ed);
    void addToDbFunctions(const QString &stmt, ExerciseDependency ed);
    void addToDbFunctionTrigger(const QString &stmt, ExerciseDependency ed);
    void addToTables(const QString &name, ExerciseDependency ed);
    void addToSequences(const QString &name, ExerciseDependency ed);
    void addToPks(const QString &name, ExerciseDependency ed);
    void addToFks(const QString &name, ExerciseDependency ed);
    void addToConstraints(const QString &name, ExerciseDependency ed);

    Wex::IWexLogger &m_logger;
    // The description's service-wide facts (abbreviation, groups, default schema) and names,
    // read only.
    const XmlReader *m_xmlReader = nullptr;
    // The finished model: generation only reads it.
    const StructBuilder *m_structBuilder = nullptr;
    bool m_createdByXmlFile = false;
    // The statements of each script, as the script files hold them; getStatements decodes them.
    std::unique_ptr<SqlGen::ScriptSections> m_sqlGlobal;
    std::unique_ptr<SqlGen::ScriptSections> m_sqlExercise;
    SqlItems m_sqlItemsGlobal;
    SqlItems m_sqlItemsExercise;
    QStringList m_referencedSevices;
    // The entries of m_referencedSevices, so that every foreign key checks them at once.
    QSet<QString> m_referencedServiceSet;
    bool m_isValid = false;
    int m_exerciseId = 0;
    // scriptSchema(Exercise), made once per generateData: every statement of the exercise script
    // names it.
    QString m_exerciseSchema = QStringLiteral("ex_0");
    // The names of SqlItems::tables of each set, taken when the enumeration pass starts: every
    // enumeration looks its table up there instead of walking the lists.
    QSet<QString> m_tableNamesGlobal;
    QSet<QString> m_tableNamesExercise;
    // What the scripts of the last generateData create, checked for what PostgreSQL rejects.
    std::unique_ptr<SqlGen::ScriptChecks> m_checks;
    // Taken from the model before the table pass, by the name PostgreSQL folds an unquoted
    // name to: the schemas each of the service's generated tables lives in, and the columns
    // (table + '.' + column) that the service's own foreign keys point at.
    QHash<QString, ExerciseDependency> m_ownTableSchemas;
    QSet<QString> m_foreignKeyTargets;
    QList<GeneratedTable> m_generatedTables;
    QList<CompleteTableInformation> m_generatedRecords;
    std::unique_ptr<SqlGen::RecordingTableCompletion> m_recordingCompletion;
    // Filled by the const writeSqlToFile too.
    mutable Diagnostics m_diagnostics;
    // How many of them the reading and building of the constructor wrote; generateData keeps them.
    qsizetype m_setupDiagnostics = 0;
};

} // namespace CodeGen
