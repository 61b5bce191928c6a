// Configuration directories of the product's tools. The library asks for them and reads no
// environment variable or file of its own; programs set them (codegen-sql from --config-dir).
#pragma once

#include <wextools/wextools_export.h>

#include <QStringList>

namespace Wex {

enum FileType : int { ProjectConfigFile = 0, ConfigFile = 1 };

// Directories to search for files of `type`, in search order; empty unless set.
WEXTOOLS_EXPORT QStringList directories(FileType type);
WEXTOOLS_EXPORT void setDirectories(FileType type, const QStringList &dirs);

} // namespace Wex
