// Synthetic service descriptions for the benchmarks: a main service scaled by its table count
// and a small second service it refers to, both valid for the reader and the builder.
#pragma once

#include <QString>

namespace Bench {

struct GeneratedFiles
{
    QString mainServiceFile;   // <dir>/services/BenchMain/bm.xml
    QString secondServiceFile; // <dir>/services/BenchRef/br.xml
    QString idlInfoFile;       // <dir>/services.lst, lists both files (and an IDL file each)
    QString configDir;         // <dir>/config: its "xml" folder holds a copy of the second service
};

// Writes the files for `tableCount` tables of the main service into `dir` (created when
// missing). Tables come in groups of eight that use every feature of the format; a remainder
// below eight becomes plain tables. False, with a message in *error, when a file cannot be
// written.
bool generateServices(const QString &dir, int tableCount, GeneratedFiles *files, QString *error);

// The paths generateServices() uses for `dir`, without writing anything.
GeneratedFiles filesFor(const QString &dir);

} // namespace Bench
