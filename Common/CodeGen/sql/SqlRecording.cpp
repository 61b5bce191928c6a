// Tables that store the samples of recorded topics.
#include "diagnostics/Report_p.h"
#include "sql/SqlGenerator_p.h"

#include <CodeGen/StructBuilder.h>

#include <WexLogger/IWexLogger.h>

#include <algorithm>
#include <utility>

namespace CodeGen {
namespace SqlGen {

QList<CompleteTableInformation> recordingTablesToGenerate(const StructBuilder &builder,
                                                          Wex::IWexLogger &logger)
{
    // Its own map, so the tables can be moved out instead of copied member by member.
    QMap<QString, CompleteTableInformation> recordingTables = builder.recordingTopicTables();
    QList<CompleteTableInformation> tables;
    if (recordingTables.isEmpty())
        return tables;

    MemberInformation miColumnIsValid;
    miColumnIsValid.db.columnName = QStringLiteral("dds_is_alive");
    miColumnIsValid.db.datatype = QStringLiteral("boolean");
    miColumnIsValid.db.defaultValue = QStringLiteral("true");

    // Milliseconds since the epoch, filled by the database; the type mapping turns the
    // timestamp into its bigint column and the default into the matching expression.
    MemberInformation miInsertionTime;
    miInsertionTime.db.columnName = QStringLiteral("insert_time");
    miInsertionTime.db.defaultValue = QStringLiteral("now()");
    miInsertionTime.db.usedForInsert = false;
    miInsertionTime.cpp.type = QStringLiteral("timestamp");
    builder.fixupQVariantConversions(miInsertionTime);

    ConstraintInformation ci;
    ci.type = ConstraintInformation::index;
    ci.name = QStringLiteral("IDX_sample_time");
    ci.affectedColumns = QStringList{QStringLiteral("sample_time")};

    tables.reserve(recordingTables.size());
    for (auto it = recordingTables.begin(); it != recordingTables.end(); ++it) {
        CompleteTableInformation table = std::move(it.value());
        const bool hasSampleTime = std::any_of(
            table.columns.cbegin(), table.columns.cend(), [](const MemberInformation &mi) {
                return mi.db.columnName == QLatin1String("sample_time");
            });
        table.columns.append(miColumnIsValid);
        table.columns.append(miInsertionTime);
        // An index over a column the table lacks would make PostgreSQL reject the whole script.
        if (hasSampleTime) {
            table.constraints.append(ci);
        } else {
            CODEGEN_REPORT(logger, Warning).at(table.location)
                << "Recorded topic " << it.key()
                << " has no column sample_time - no index on it in table " << table.name;
        }
        tables.append(std::move(table));
    }
    return tables;
}

} // namespace SqlGen
} // namespace CodeGen
