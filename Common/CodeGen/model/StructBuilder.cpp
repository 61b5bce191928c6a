/*
 * Turns what the XML reader has parsed into the service's model: tables, views, enumerations,
 * structures and topic types, which the getters at the end hand out. buildStructures() empties the
 * state, copies the tables and views, then handles enumerations, structures, own topic types and
 * external ones, and stops at the first of these that fails. While it runs, table columns gather
 * in m_sqlTableInformations or wait as pending members; takeTables() then moves the tables,
 * packed, into m_packed, where the table getters look. All packed lists share one text pool, so
 * they are emptied and filled together with it. m_lastColumnTableEntry points into the table map
 * and has to be reset whenever that map may have moved its entries.
 */
#include <CodeGen/StructBuilder.h>

#include "diagnostics/Report_p.h"
#include "diagnostics/Suggestion_p.h"
#include "model/PackedMembers_p.h"

#include <WexLogger/IWexLogger.h>

#include <QStringList>

namespace CodeGen {

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// An empty field keeps its place, so positions in the line stay fixed: "a", "" and "b" give a;;b.
QString joinFields(const QStringList &fields)
{
    return fields.join(QLatin1Char(';'));
}

} // namespace

// ---- Records --------------------------------------------------------------------------------

QString EaData::toString() const
{
    return joinFields({table, column, type});
}

// What this record adds to ColumnInformation besides the table name keeps its initial value.
FullQualifiedColumnInformation::FullQualifiedColumnInformation(const ColumnInformation &ci,
                                                               const QString &table)
    : ColumnInformation(ci), table(table)
{
}

QString FullQualifiedColumnInformation::getColumnNameView() const
{
    // An empty view name means that the view shows the column under its own name.
    return columnNameView.isEmpty() ? columnName : columnNameView;
}

QString FullQualifiedColumnInformation::toString() const
{
    return joinFields({table, columnName, datatype, boolText(isPrimaryKey), boolText(isForeignKey),
                       boolText(usedForInsert), boolText(usedForView)});
}

QString CppData::toString() const
{
    // The default value, the DDS type and the JSON fragments are left out, so two records with
    // equal lines may still differ.
    return joinFields({structName, memberName, boolText(usedForCppStruct), boolText(isReadOnly),
                       type, toVariantPre, toVariantPost, fromVariantPre1, fromVariantPre2,
                       fromVariantPost});
}

QString MemberInformation::toString() const
{
    // The three parts use the same separator and run together into one flat line of 3 + 7 + 10 =
    // 20 fields, as long as no text holds a semicolon itself.
    return joinFields({ea.toString(), db.toString(), cpp.toString()});
}

IdlData::IdlData(const IdlColumnInformation &ci) : IdlColumnInformation(ci)
{
}

QString IdlData::toString() const
{
    // Without type information the last field is empty rather than missing, so there are seven
    // either way.
    return joinFields({name, type, comment, boolText(isKey), boolText(isOptional),
                       boolText(isTranslatable),
                       dataTypeInfo ? dataTypeInfo->cppType() : QString()});
}

CompleteTopicTypeInformation::CompleteTopicTypeInformation(const TopicTypeInformationBase &b)
    : TopicTypeInformationBase(b)
{
}

CompleteTopicTypeInformation::~CompleteTopicTypeInformation() = default;

bool CompleteTopicTypeInformation::isValid() const
{
    // A type that has a name but no members yet does not count as valid.
    return !name.isEmpty() && !members.isEmpty();
}

CompleteTableInformation::CompleteTableInformation(const TableInformation &ti)
    : TableInformation(ti)
{
}

// The table is held by shared pointer, not copied: the record lives at least as long as this
// column refers to it.
StructBuilder::ColumnInformationEx::ColumnInformationEx(
    const ColumnInformation &ci, const QSharedPointer<TableInformation> &table)
    : ColumnInformation(ci), table(table)
{
}

// ---- Naming -----------------------------------------------------------------------------------

QString StructBuilder::firstCharLowercase(const QString &txt)
{
    QString result = txt;
    // Only the first character changes, "OrderId" to "orderId" but "ID" to "iD"; an empty text has
    // no character to index and comes back as it is.
    if (!result.isEmpty())
        result[0] = result.at(0).toLower();
    return result;
}

// Every member's name goes through these: the characters are written in place, ASCII letters
// changed without the Unicode tables (which give the same for them).
QString StructBuilder::camelCaseString(const QString &in, bool bFirstUppercase)
{
    // Each input character writes one character or none, so a buffer of the input's length is
    // enough: "order_id" fills 7 of its 8 places with "orderId".
    QString result(in.size(), Qt::Uninitialized);
    QChar *out = result.data();
    bool upper = bFirstUppercase;
    for (const QChar c : in) {
        // An underscore writes nothing and only raises the next character. Several in a row count
        // as one, one at the end vanishes, and a leading one gives a capital even without
        // bFirstUppercase: "_id" becomes "Id".
        if (c == QLatin1Char('_')) {
            upper = true;
            continue;
        }
        const char16_t u = c.unicode();
        if (!upper)
            *out++ = c;
        else if (u >= 'a' && u <= 'z')
            *out++ = QChar(char16_t(u - ('a' - 'A')));
        else
            *out++ = u < 0x80 ? c : c.toUpper();
        // Whatever character follows the underscore uses the flag up, a digit too: "a_1b" becomes
        // "a1b", not "a1B".
        upper = false;
    }
    // Cuts off the places that the skipped underscores left unwritten; their content is undefined.
    result.truncate(out - result.constData());
    return result;
}

QString StructBuilder::camelCaseToUnderline(const QString &in)
{
    QString result;
    if (in.isEmpty())
        return result;
    // The first character writes one place and each later one at most two, so n characters need no
    // more than 2n - 1.
    result.resize(in.size() * 2);
    QChar *out = result.data();
    const auto lower = [](QChar c) {
        const char16_t u = c.unicode();
        if (u >= 'A' && u <= 'Z')
            return QChar(char16_t(u + ('a' - 'A')));
        return u < 0x80 ? c : c.toLower();
    };
    *out++ = lower(in.at(0));
    for (qsizetype i = 1; i < in.size(); ++i) {
        const QChar c = in.at(i);
        const char16_t u = c.unicode();
        // Beyond ASCII, a letter counts as upper case unless it is a lower case one, so letters of
        // scripts without case get an underscore as well.
        const bool upperLetter = u < 0x80 ? (u >= 'A' && u <= 'Z') : (c.isLetter() && !c.isLower());
        // Each capital after the first character starts a new word, runs of capitals included:
        // "orderId" becomes "order_id", "orderID" becomes "order_i_d". The first character is
        // written before the loop, so no underscore leads the result.
        if (!upperLetter) {
            *out++ = c;
        } else {
            *out++ = QLatin1Char('_');
            *out++ = lower(c);
        }
    }
    result.truncate(out - result.constData());
    return result;
}

// ---- Construction and driver ------------------------------------------------------------------

StructBuilder::StructBuilder(XmlReader *xmlReader)
    : m_xmlReader(xmlReader),
      m_logger(Wex::WexLoggerBootstrap::getWexRootLogger().getLogger("CodeGen.StructBuilder")),
      m_loggerCSV(Wex::WexLoggerBootstrap::getWexRootLogger().getLogger("fileCSV"))
{
    // Made once and kept for the builder's life: a build empties its parts instead of replacing
    // it, and the getters use it without a test, even before the first build.
    m_packed = std::make_unique<Packed>();
}

// Defined here because destroying m_packed needs the full definition of Packed, which the
// installed header does not have.
StructBuilder::~StructBuilder() = default;

// Can be called again, as each run starts from emptied state. False means that an enumeration, a
// structure or a topic type was refused; what was made up to then stays in the model. Missing
// foreign services and views without a base table are only reported.
bool StructBuilder::buildStructures()
{
    m_diagnostics.clear();
    DiagnosticScope diagnostics(&m_diagnostics);
    m_structInfos.clear();
    m_packed->structMembers.clear();
    m_packed->clearPending();
    m_packed->collectTableColumns = false;
    m_topicTypeInfos.clear();
    m_enumInfos.clear();
    m_sqlTableInformations.clear();
    m_packed->dbTables.clear();
    // Packed lists name their texts by position in this pool. The lists are emptied in this same
    // block, before anything is packed again; one left over would read other texts once the pool
    // fills up anew.
    m_packed->texts.clear();
    m_packed->typeHints.clear();
    m_packed->builtTableColumns.clear();
    m_sqlTableInformationsAlreadyAvailable.clear();
    m_lastColumnTable.clear();
    // It pointed into the table map emptied above and must not outlive those entries.
    m_lastColumnTableEntry = nullptr;
    m_sqlViewInformations.clear();
    m_externalTopicTypes.clear();
    m_serializeFromToJsonTopics.clear();
    m_packed->json.clear();
    m_needPoint3d = false;
    m_needPgArrayInclude = false;
    m_enumIndexByName.clear();
    m_enumIndexByTableName.clear();
    m_structIndexByPrimaryTable.clear();
    m_topicTypesInProgress.clear();
    m_derivationsInProgress.clear();
    m_derivationsUnderWay.clear();
    m_walkedElementStructures.clear();
    m_derivationWork = 0;
    m_packed->recordingTables.clear();
    // Stays false if the build stops early, which keeps recordingTopicTablesDiagnostics() from
    // using a start position left by an earlier build.
    m_recordingTopicTablesDerived = false;
    m_recordingTopicTablesComplete = true;
    m_baseTables = m_xmlReader->getStruct2BaseClassRelations();
    // However the build ends, the getters find the tables packed.
    struct TakeTables
    {
        StructBuilder &builder;
        ~TakeTables()
        {
            // Packing the tables adds texts, so it comes before the look-up is let go of; the
            // other way round, the look-up would be built again for them.
            builder.takeTables();
            // Texts are added after the build only on request, such as a JSON description.
            builder.m_packed->texts.releaseLookUp();
        }
    } takeTables{*this};

    const ExerciseDependency defaultDependency = m_xmlReader->defaultExerciseDependency();

    // The reader's maps are keyed by the same names in the same order, so each record goes to
    // the end without searching for its place.
    const QMap<QString, QSharedPointer<TableInformation>> tables = m_xmlReader->getTables();
    for (const QSharedPointer<TableInformation> &table : tables) {
        CompleteTableInformation cti(*table);
        // The default goes into the model's copy; the reader's own record keeps Undefined.
        if (cti.exerciseDependency == Undefined)
            cti.exerciseDependency = defaultDependency;
        m_sqlTableInformations.insert(m_sqlTableInformations.cend(), cti.name, cti);
        checkForeignServices(*table);
    }

    const QMap<QString, QSharedPointer<ViewInformation>> views = m_xmlReader->getViews();
    for (const QSharedPointer<ViewInformation> &view : views) {
        ViewInformation vi = *view;
        if (vi.exerciseDependency == Undefined)
            vi.exerciseDependency = defaultDependency;
        // A view over a table that does not exist is generated nowhere.
        if (!vi.baseTable.isEmpty() && !tables.contains(vi.baseTable)) {
            const QString closest = closestName(vi.baseTable, tables.keys());
            CODEGEN_REPORT(m_logger, Warning)
                    .at(vi.location)
                    .about(QStringLiteral("view ") + vi.name)
                << QStringLiteral("Base table '%1' of the view does not exist; the view is not "
                                  "generated%2")
                       .arg(vi.baseTable,
                            closest.isEmpty()
                                ? QString()
                                : QStringLiteral("; did you mean '%1'?").arg(closest));
        }
        // A view whose base table is missing goes into the model too, after its warning, so
        // getDbViews() includes it.
        m_sqlViewInformations.insert(m_sqlViewInformations.cend(), vi.name, vi);
    }

    // enumInformationByType() finds the service's own enumerations only once handleEnum() has
    // registered them, so they come before the structures and topic types.
    const QList<EnumInformation> enumerations = m_xmlReader->getEnumerations();
    for (const EnumInformation &ei : enumerations) {
        if (!handleEnum(ei))
            return false;
    }

    const QList<ServiceStructInformation> serviceStructs = m_xmlReader->getStructToGenerate();
    for (const ServiceStructInformation &ssi : serviceStructs) {
        if (!handleTable(ssi))
            return false;
    }

    const QList<TopicTypeInformation> ownTopicTypes = m_xmlReader->getIdlStructToGenerate();
    for (const TopicTypeInformation &tti : ownTopicTypes) {
        WEX_LOG(m_loggerCSV, Debug) << tti.name;
        if (!handleIdlStructInfo(tti, m_topicTypeInfos, QString()))
            return false;
    }

    const QList<TopicTypeInformation> externalTopicTypes = m_xmlReader->getExternalTopicTypes();
    for (const TopicTypeInformation &tti : externalTopicTypes) {
        const ServiceTypeStruct sts = extractServiceAndTypeFromTypename(tti.name);
        // An external type has to name its service, since that name is handed on below; own topic
        // types pass an empty one instead.
        if (!sts.isExternalType()) {
            CODEGEN_REPORT(m_logger, Error).at(tti.location)
                << "Invalid external topic type name: '" << tti.name << "'";
            return false;
        }
        if (!handleIdlStructInfo(tti, m_externalTopicTypes, sts.service))
            return false;
    }

    // Last, as they need every topic type resolved; a refused one leaves its table short of
    // columns, which the model says rather than failing the build.
    const qint64 refusedBefore = m_refusedDerivations;
    // Reports from here on concern the recording tables: recordingTopicTablesDiagnostics() cuts
    // the list at this position.
    m_recordingDiagnosticsFrom = m_diagnostics.size();
    // The guard above calls this again when the function ends; by then the map is empty and the
    // packed tables stay as they are.
    this->takeTables();
    // A table of a name met before replaces it, as a map's insert does.
    QMap<QString, Packed::Table> recording;
    deriveRecordingTopicTables(
        [this, &recording](const QString &name, CompleteTableInformation &&table) {
            // Packed as soon as it is handed over, so the derived tables are not all held with
            // full columns at once.
            recording.insert(name, Packed::Table::pack(std::move(table), m_packed->texts));
        });
    // The map is walked in name order, which Tables relies on: its unpacked() puts each entry at
    // the end of a map without searching.
    for (auto it = recording.begin(); it != recording.end(); ++it)
        m_packed->recordingTables.append(it.key(), std::move(it.value()));
    m_recordingTopicTablesDerived = true;
    // The counter is not set back at the start of a build, so only its change tells: 3 before and
    // 5 after means two refusals and an incomplete set.
    m_recordingTopicTablesComplete = m_refusedDerivations == refusedBefore;
    return true;
}

// ---- Enumerations -----------------------------------------------------------------------------

bool StructBuilder::handleEnum(const EnumInformation &ei)
{
    // Both indexes below store positions in m_enumInfos, so its entries must not be removed or
    // reordered while the indexes are in use.
    const int index = int(m_enumInfos.size());
    m_enumInfos.append(ei);
    // The first enumeration of a name wins the look-up; a later one is still listed by
    // enumInformations().
    if (!m_enumIndexByName.contains(ei.enumName))
        m_enumIndexByName.insert(ei.enumName, index);
    if (ei.tableName.isEmpty())
        return true;
    if (!m_enumIndexByTableName.contains(ei.tableName))
        m_enumIndexByTableName.insert(ei.tableName, index);

    const QSharedPointer<TableInformation> table = m_xmlReader->getTable(ei.tableName);
    // Reported as a warning, yet the false returned makes buildStructures() stop. The enumeration
    // itself stays registered.
    if (!table) {
        CODEGEN_REPORT(m_logger, Warning).at(ei.location)
            << "Could not find table information for enum: " << ei.enumName
            << ", table: " << ei.tableName;
        return false;
    }

    CompleteTableInformation &cti = m_sqlTableInformations[ei.tableName];
    m_lastColumnTableEntry = nullptr; // the look-up above may have detached the map
    for (const ColumnInformation &column : table->plainColumns) {
        MemberInformation mi;
        // Only the database part is filled in; the C++ part and the rest of the member keep their
        // defaults.
        mi.db = FullQualifiedColumnInformation(column, ei.tableName);
        cti.columns.append(mi);
    }
    return true;
}

// Adds a member's column to its table, either as a copy at once or, while a structure collects its
// columns, as a note of where the member will be. In the second case the caller must append mi to
// the pending members before it adds another column.
void StructBuilder::addToSqlTableInformation(const MemberInformation &mi)
{
    // Nothing is added to these tables, and packBuiltTables() passes over them likewise.
    if (m_sqlTableInformationsAlreadyAvailable.contains(mi.db.table))
        return;
    // Columns tend to come in runs for one table, so the entry found last is used again. That
    // holds only while the map shares its data with no copy: writing through the old pointer would
    // change the copy too, whereas the look-up detaches first.
    if (!m_lastColumnTableEntry || mi.db.table != m_lastColumnTable ||
        !m_sqlTableInformations.isDetached()) {
        m_lastColumnTableEntry = &m_sqlTableInformations[mi.db.table];
        m_lastColumnTable = mi.db.table;
        // The count belongs to the previous table, so it has to be looked up again along with the
        // entry.
        m_packed->lastPendingCount = nullptr;
    }
    Packed &packed = *m_packed;
    if (!packed.collectTableColumns || !packed.pendingMembers) {
        m_lastColumnTableEntry->columns.append(mi);
        return;
    }
    // The column is the member that is appended to the structure's members next: it stays
    // there, the table record takes it when the structure is through.
    if (!packed.lastPendingCount)
        packed.lastPendingCount = &packed.pendingCounts[m_lastColumnTable];
    // The position the column will have in the finished table: those already in the record, then
    // those pending. With 2 in the record and 1 pending, this one gets index 3 and the count
    // becomes 2.
    const qsizetype index = m_lastColumnTableEntry->columns.size() + (*packed.lastPendingCount)++;
    packed.tableColumns.append({m_lastColumnTable, index, packed.pendingMembers->size()});
}

// A foreign key into a service whose file is not found would be written as a REFERENCES to a
// schema nothing creates: the script could never apply.
void StructBuilder::checkForeignServices(const TableInformation &table)
{
    const QString ownNamespace = m_xmlReader->getServiceNamespace();
    for (const QSharedPointer<ForeignKeyInformation> &fk : table.foreignKeys) {
        const ForeignKeyInformation::Endpoint &destination = fk->destination;
        // An empty service name, like the service's own, means a table of this service, with no
        // other file to find.
        if (destination.service.isEmpty() || destination.service == ownNamespace)
            continue;
        const QString subject =
            QStringLiteral("foreign key ") + fk->name + QStringLiteral(" in table ") + table.name;
        // What reading the other file reports is about this reference too.
        const DiagnosticContext context(destination.location, subject);
        if (m_xmlReader->findExternalService(destination.service))
            continue;
        CODEGEN_REPORT(m_logger, Error).at(destination.location).about(subject)
            << QStringLiteral("Could not find service '%1' that the foreign key refers to")
                   .arg(destination.service);
    }
}

// Gives an empty record when nothing is found, so callers have to check the result. verbose
// governs the report for the service's own enumerations and is passed on to the reader for
// external ones; the two reports about an external name made here come regardless of it.
EnumInformation StructBuilder::enumInformationByType(const QString &type, bool checkExternals,
                                                     bool verbose)
{
    if (type.isEmpty())
        return {};

    const ServiceTypeStruct sts = extractServiceAndTypeFromTypename(type);
    if (sts.isExternalType()) {
        if (!checkExternals) {
            CODEGEN_REPORT(m_logger, Error) << "Could not find enumeration '" << type << "'";
            return {};
        }
        if (sts.type.isEmpty()) {
            CODEGEN_REPORT(m_logger, Warning)
                << "Could not parse external enumeration '" << type << "'";
            return {};
        }
        return m_xmlReader->getExternalEnumeration(sts.service, sts.type, verbose);
    }

    const auto found = m_enumIndexByName.constFind(type);
    if (found != m_enumIndexByName.constEnd())
        return m_enumInfos.at(found.value());
    if (verbose) {
        CODEGEN_REPORT(m_logger, Error) << "Could not find enumeration '" << type << "'";
    }
    return {};
}

// ---- Getters ----------------------------------------------------------------------------------

CompleteStructInformation StructBuilder::unpackedStruct(qsizetype index) const
{
    // m_structInfos and structMembers run in parallel: position i in one belongs to position i in
    // the other, so both must grow together.
    CompleteStructInformation csi = m_structInfos.at(index);
    const PackedMembers &packed = m_packed->structMembers.at(index);
    QList<QList<MemberInformation>> columns;
    columns.reserve(packed.tables().size());
    // A packed member names its table by slot, so the column lists must be in the order of
    // tables(). They come from dbTables, so this works only after takeTables() has filled it.
    for (const QString &table : packed.tables())
        columns.append(m_packed->unpackedColumns(table));
    csi.member = packed.unpack(m_packed->texts, columns);
    return csi;
}

void StructBuilder::takeTables()
{
    // Packed::takeTables() starts by clearing dbTables, so a second call with an empty map would
    // throw away the tables taken before.
    if (!m_sqlTableInformations.isEmpty())
        m_packed->takeTables(m_sqlTableInformations);
    m_lastColumnTable.clear();
    m_lastColumnTableEntry = nullptr;
}

// Packs the columns of the tables a structure is through with. Pending columns are pointers into
// that structure's member list, which must therefore still be alive and unchanged here.
void StructBuilder::packBuiltTables(const QSet<QString> &tables)
{
    for (const QString &name : tables) {
        if (m_sqlTableInformationsAlreadyAvailable.contains(name))
            continue;
        // Uses find() rather than the index operator, which would create an empty record for an
        // unknown name.
        const auto entry = m_sqlTableInformations.find(name);
        if (entry == m_sqlTableInformations.end())
            continue;
        PackedMembers packed;
        if (entry->columns.isEmpty()) {
            // Packed from the structure's members they are copies of, never copied.
            const QList<const MemberInformation *> columns = m_packed->pendingColumns(name);
            if (columns.isEmpty())
                continue;
            packed.pack(columns, m_packed->texts);
        } else {
            // Emptying the record matters: takeTables() uses the list in builtTableColumns only
            // for a table whose own columns are empty. The pending ones follow the earlier ones,
            // which matches the index addToSqlTableInformation() gave them.
            QList<MemberInformation> columns = std::exchange(entry->columns, {});
            for (const MemberInformation *column : m_packed->pendingColumns(name))
                columns.append(*column);
            packed.pack(columns, m_packed->texts);
        }
        m_packed->builtTableColumns.insert(name, std::move(packed));
    }
    m_lastColumnTableEntry = nullptr; // the look-ups above may have detached the map
    m_packed->clearPending();
}

// Unpacks the members of every structure at once; structInformationAt() does so for a single one
// and suits a walk over a large model better.
QList<CompleteStructInformation> StructBuilder::structInformations() const
{
    QList<CompleteStructInformation> result;
    result.reserve(m_structInfos.size());
    for (qsizetype i = 0; i < m_structInfos.size(); ++i)
        result.append(unpackedStruct(i));
    return result;
}

QList<CompleteTopicTypeInformation> StructBuilder::topicTypeInformations() const
{
    return m_topicTypeInfos;
}

qsizetype StructBuilder::structInformationCount() const
{
    return m_structInfos.size();
}

CompleteStructInformation StructBuilder::structInformationAt(qsizetype index) const
{
    if (index < 0 || index >= m_structInfos.size())
        return {};
    return unpackedStruct(index);
}

CompleteStructInformation
StructBuilder::structInformationByTableName(const QString &tableName) const
{
    const auto found = m_structIndexByPrimaryTable.constFind(tableName);
    if (found == m_structIndexByPrimaryTable.constEnd())
        return {};
    return unpackedStruct(found.value());
}

// Spares the unpacking that structInformationByTableName() does, for callers that need the
// structure's record but not its packed members.
CompleteStructInformation StructBuilder::structHeaderByTableName(const QString &tableName) const
{
    const auto found = m_structIndexByPrimaryTable.constFind(tableName);
    if (found == m_structIndexByPrimaryTable.constEnd())
        return {};
    return m_structInfos.at(found.value());
}

QList<EnumInformation> StructBuilder::enumInformations() const
{
    return m_enumInfos;
}

// Reads the packed tables only, so it gives nothing until takeTables() has run.
QMap<QString, CompleteTableInformation> StructBuilder::getDbTables() const
{
    return m_packed->dbTables.unpacked(m_packed->texts);
}

qsizetype StructBuilder::dbTableCount() const
{
    return m_packed->dbTables.tables.size();
}

// Positions follow the tables' name order, as takeTables() walks a sorted map; an index out of
// range gives an empty record.
CompleteTableInformation StructBuilder::dbTableAt(qsizetype index) const
{
    return m_packed->dbTables.unpackedAt(index, m_packed->texts);
}

CompleteTableInformation StructBuilder::dbTableHeaderAt(qsizetype index) const
{
    if (index < 0 || index >= m_packed->dbTables.tables.size())
        return {};
    return m_packed->dbTables.tables.at(index).head;
}

qsizetype StructBuilder::dbTableColumnCount(qsizetype index) const
{
    if (index < 0 || index >= m_packed->dbTables.tables.size())
        return 0;
    // The number of packed members is the number of columns, so nothing is unpacked to count them.
    return m_packed->dbTables.tables.at(index).columns.size();
}

QMap<QString, ViewInformation> StructBuilder::getDbViews() const
{
    return m_sqlViewInformations;
}

bool StructBuilder::needPoint3d() const
{
    return m_needPoint3d;
}

bool StructBuilder::needPgArrayInclude() const
{
    return m_needPgArrayInclude;
}

Diagnostics StructBuilder::recordingTopicTablesDiagnostics() const
{
    return m_recordingTopicTablesDerived ? m_diagnostics.mid(m_recordingDiagnosticsFrom)
                                         : Diagnostics();
}

QString StructBuilder::baseTableOf(const QString &tableName) const
{
    // Empty for a table without a base, since value() gives a default text for a missing key.
    return m_baseTables.value(tableName);
}

QList<QSharedPointer<DataTypeInfo>> StructBuilder::getSerializeFromToJsonTopics() const
{
    return m_serializeFromToJsonTopics;
}

QMap<QString, QList<MemberInformation>> StructBuilder::jsonStructureInformation() const
{
    QMap<QString, QList<MemberInformation>> result;
    // Unpacked without any column lists, so these descriptions must have been packed without table
    // columns. The keys come in order, which makes the end the right place for each insertion.
    for (auto it = m_packed->json.cbegin(); it != m_packed->json.cend(); ++it)
        result.insert(result.cend(), it.key(), it.value().unpack(m_packed->texts));
    return result;
}

} // namespace CodeGen
