// Helpers shared by the SqlGenerator sources; not installed, not part of the library's interface.
#pragma once

#include <QString>

namespace CodeGen {

struct CompleteStructInformation;
struct ViewInformation;

namespace SqlGen {

// PostgreSQL truncates identifiers past 63 bytes; cut here so the script names what it stores.
constexpr int maxIdentifierLength = 63;

// "ex_" + the exercise number in decimal: the exercise schema of every script and file name.
inline QString getExerciseSchemaName(int exerciseId)
{
    return QStringLiteral("ex_") + QString::number(exerciseId);
}

// One view's statements; create is empty when the view has no WHERE condition.
struct ViewStatements
{
    QString create;
    QString drop;
};

// The view of a table that extends a base table: joins the destinations of the structure's
// read-only foreign-key members. csi must have a primary table.
ViewStatements derivedStructureView(const QString &tableName, const CompleteStructInformation &csi);

} // namespace SqlGen
} // namespace CodeGen
