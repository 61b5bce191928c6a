/*
 * Keeps search directories per file type in one process-wide table.
 */
#include <wextools/wextools_filesystem.h>

#include <QHash>

namespace Wex {

namespace {
QHash<int, QStringList> &directoryTable()
{
    // Built on first use, so static initialization order doesn't matter.
    static QHash<int, QStringList> table;
    return table;
}
} // namespace

QStringList directories(FileType type)
{
    return directoryTable().value(type);
}

void setDirectories(FileType type, const QStringList &dirs)
{
    // Replaces the type's earlier list, never appends.
    directoryTable().insert(type, dirs);
}

} // namespace Wex
