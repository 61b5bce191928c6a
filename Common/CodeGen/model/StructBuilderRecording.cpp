// Recording tables: one exercise table per recorded topic type, a row per received sample.
#include <CodeGen/StructBuilder.h>

#include "diagnostics/Report_p.h"
#include "model/PackedMembers_p.h"

#include <WexLogger/IWexLogger.h>

#include <utility>

namespace CodeGen {

// Turns topic type descriptions into tables that hold one row per received sample: the topic's own
// data columns first, then a generated rec_id key. Two sources feed the accessors, the packed
// tables in m_packed and a fresh derivation from the cached topic types. Lookup by name tries the
// packed tables before it builds from a cache, while the const accessors only unpack what is
// already there. Both building routes stamp the topic's name on the key before they append it.
CompleteTableInformation
StructBuilder::completeTableInformation(const CompleteTopicTypeInformation &ctti)
{
    CompleteTableInformation cti;
    cti.structName = ctti.name;
    cti.name = QLatin1String("rec_") + camelCaseToUnderline(ctti.name);
    cti.location = ctti.location;
    cti.comment = QLatin1String("recorded data for topic ") + ctti.name;
    cti.columns = buildDbTableInformationFromIdlData(ctti, cti.name, QString(), QString());
    // Generated recorders also need the topic's JSON description.
    buildJSonStructureInformationFromIdlData(ctti);
    cti.exerciseDependency = Exercise;
    return cti;
}

// The database numbers the rows itself: the sequence yields 1, 2, 3 and so on, so the key is left
// out of inserts, the view and the C++ struct. The db.table field stays unset here and must be
// filled in by the caller for each topic.
MemberInformation StructBuilder::getRecordPrimaryKey() const
{
    MemberInformation mi;
    mi.db.columnName = QStringLiteral("rec_id");
    mi.db.datatype = QStringLiteral("bigint");
    mi.db.isPrimaryKey = true;
    mi.db.hasSequence = true;
    mi.db.sequenceStart = 1;
    mi.db.sequenceIncrement = 1;
    mi.db.usedForInsert = false;
    mi.db.usedForView = false;
    mi.cpp.type = QStringLiteral("bigint");
    mi.cpp.usedForCppStruct = false;
    fixupQVariantConversions(mi);
    return mi;
}

CompleteTableInformation
StructBuilder::getRecordingTopicTable(const CompleteTopicTypeInformation &ctti,
                                      const MemberInformation &miPrimaryKey)
{
    CompleteTableInformation cti = completeTableInformation(ctti);
    cti.columns.append(miPrimaryKey);
    return cti;
}

CompleteTableInformation StructBuilder::getRecordingTopicTable(const QString &structName)
{
    if (const Packed::Table *built = m_packed->recordingTables.find(structName))
        return built->unpack(m_packed->texts);
    // Only what was resolved before counts; nothing is loaded or built here.
    const QList<CompleteTopicTypeInformation> &cache =
        structName.contains(QLatin1String("::")) ? m_externalTopicTypes : m_topicTypeInfos;
    // A qualified name such as A::B is searched only among the external types, a plain one only
    // among the service's own.
    const int position = topicTypePosition(cache, structName);
    // An unknown name gives a default-constructed table, not an error.
    if (position < 0)
        return {};
    // Held as a copy because building the table may add types to the cache, which could invalidate
    // a reference into it.
    const CompleteTopicTypeInformation ctti = cache.at(position);
    MemberInformation primaryKey = getRecordPrimaryKey();
    primaryKey.db.table = ctti.name;
    return getRecordingTopicTable(ctti, primaryKey);
}

QMap<QString, CompleteTableInformation> StructBuilder::getRecordingTopicTables()
{
    // Until the flag is set, each call derives the tables again; the result is not stored here.
    return m_recordingTopicTablesDerived ? m_packed->recordingTables.unpacked(m_packed->texts)
                                         : deriveRecordingTopicTables();
}

QMap<QString, CompleteTableInformation> StructBuilder::recordingTopicTables() const
{
    return m_packed->recordingTables.unpacked(m_packed->texts);
}

qsizetype StructBuilder::recordingTopicTableCount() const
{
    return m_packed->recordingTables.tables.size();
}

CompleteTableInformation StructBuilder::recordingTopicTableAt(qsizetype index) const
{
    return m_packed->recordingTables.unpackedAt(index, m_packed->texts);
}

QString StructBuilder::recordingTopicTableNameAt(qsizetype index) const
{
    return m_packed->recordingTables.names.value(index);
}

bool StructBuilder::recordingTopicTablesComplete() const
{
    return m_recordingTopicTablesComplete;
}

QMap<QString, CompleteTableInformation> StructBuilder::deriveRecordingTopicTables()
{
    QMap<QString, CompleteTableInformation> tables;
    // The map orders the tables by topic name, and a repeated name would replace the earlier
    // entry.
    deriveRecordingTopicTables([&tables](const QString &name, CompleteTableInformation &&table) {
        tables.insert(name, std::move(table));
    });
    return tables;
}

// Hands over each table as soon as it is built, so a caller can process them one by one without
// holding them all.
void StructBuilder::deriveRecordingTopicTables(
    const std::function<void(const QString &, CompleteTableInformation &&)> &take)
{
    MemberInformation primaryKey = getRecordPrimaryKey();
    // A copy: deriving a table may resolve further topic types into the cache.
    const QList<CompleteTopicTypeInformation> ownTopicTypes = m_topicTypeInfos;
    for (const CompleteTopicTypeInformation &ctti : ownTopicTypes) {
        if (!ctti.recordTopic)
            continue;
        if (!ctti.isDataObject) {
            CODEGEN_REPORT(m_logger, Warning).at(ctti.location)
                << "Trying to record topic '" << ctti.name
                << "' which is not directly published - ignoring!";
            continue;
        }
        WEX_LOG(m_logger, Debug) << "Rec table: " << ctti.name;
        // One key object serves all topics, so its table must be reset before each build; the
        // append copies it.
        primaryKey.db.table = ctti.name;
        take(ctti.name, getRecordingTopicTable(ctti, primaryKey));
    }
}

} // namespace CodeGen
