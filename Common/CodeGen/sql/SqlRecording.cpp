// Tables that store the samples of recorded topics.
#include "diagnostics/Report_p.h"
#include "sql/SqlGenerator_p.h"

#include <CodeGen/StructBuilder.h>

#include <WexLogger/IWexLogger.h>

#include <algorithm>

namespace CodeGen {
namespace SqlGen {

RecordingTableCompletion::RecordingTableCompletion(const StructBuilder &builder)
{
    MemberInformation isAlive;
    isAlive.db.columnName = QStringLiteral("dds_is_alive");
    isAlive.db.datatype = QStringLiteral("boolean");
    isAlive.db.defaultValue = QStringLiteral("true");
    m_columns.append(isAlive);

    // Milliseconds since the epoch, filled by the database; the type mapping turns the
    // timestamp into its bigint column and the default into the matching expression.
    MemberInformation insertionTime;
    insertionTime.db.columnName = QStringLiteral("insert_time");
    insertionTime.db.defaultValue = QStringLiteral("now()");
    insertionTime.db.usedForInsert = false;
    insertionTime.cpp.type = QStringLiteral("timestamp");
    builder.fixupQVariantConversions(insertionTime);
    m_columns.append(insertionTime);

    m_sampleTimeIndex.type = ConstraintInformation::index;
    m_sampleTimeIndex.name = QStringLiteral("IDX_sample_time");
    m_sampleTimeIndex.affectedColumns = QStringList{QStringLiteral("sample_time")};
}

bool RecordingTableCompletion::hasSampleTime(const CompleteTableInformation &table)
{
    return std::any_of(table.columns.cbegin(), table.columns.cend(),
                       [](const MemberInformation &mi) {
                           return mi.db.columnName == QLatin1String("sample_time");
                       });
}

CompleteTableInformation
RecordingTableCompletion::complete(const CompleteTableInformation &recorded) const
{
    CompleteTableInformation table = recorded;
    table.columns.reserve(table.columns.size() + m_columns.size());
    table.columns.append(m_columns);
    // An index over a column the table lacks would make PostgreSQL reject the whole script.
    if (hasSampleTime(recorded))
        table.constraints.append(m_sampleTimeIndex);
    return table;
}

void warnAboutRecordingTable(const QString &topic, const CompleteTableInformation &table,
                             Wex::IWexLogger &logger)
{
    if (!RecordingTableCompletion::hasSampleTime(table)) {
        CODEGEN_REPORT(logger, Warning).at(table.location)
            << "Recorded topic " << topic << " has no column sample_time - no index on it in table "
            << table.name;
    }
}

} // namespace SqlGen
} // namespace CodeGen
