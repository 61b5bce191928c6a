// The database side of a built service as a Graphviz graph (codegen-model --format dot).
#pragma once

#include <CodeGen/StructBuilder.h>

#include <QByteArray>
#include <QMap>

namespace CodeGenTools {

// Tables (the structures', the recording tables, the enumeration tables) with their columns,
// keys marked; foreign keys as edges from column to column, to another service's table too;
// views and structure views as nodes with edges to what they read. Node ids and the order of
// everything follow the model, so that one model gives one text.
QByteArray modelDot(const CodeGen::XmlReader &reader, const CodeGen::StructBuilder &builder,
                    const QMap<QString, CodeGen::CompleteTableInformation> &recordingTables);

} // namespace CodeGenTools
