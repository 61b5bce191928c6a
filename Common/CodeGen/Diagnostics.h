// What the library found wrong, handed to its callers as data.
//
// Every Warning and Error record the library writes about a service description (and every
// other Error it writes: a script that can not be written, ...) is also kept as a Diagnostic by
// the operation that wrote it, whether or not the logger shows that level, so that a program can
// tell why a step failed and point the author at the place in the file without installing a log
// sink:
//
//     CodeGen::XmlReader reader;
//     const bool read = reader.readServiceFile(file, QString(), nullptr);
//     CodeGen::StructBuilder builder(&reader);
//     const bool built = read && builder.buildStructures();
//     for (const CodeGen::Diagnostic &d : reader.diagnostics() + builder.diagnostics())
//         std::cerr << qPrintable(d.toString()) << '\n';   // fleet.xml:117:7: error: ...
//
// XmlReader::diagnostics() holds those of the last readServiceFile (with those of the other
// services' files it read) and of the look-ups of other services' types since;
// StructBuilder::diagnostics() those of the last buildStructures (including the reader's records
// written on its behalf); SqlGenerator::diagnostics() those of its reading and building (when it
// owns the reader), of the last generateData and of writeSql since.
#pragma once

#include <CodeGen/codegen_base_export.h>

#include <QList>
#include <QString>

namespace CodeGen {

// Where in a description file a record comes from: the element's start tag, or the attribute
// itself where the record is about one. line and column count from 1; 0 where unknown (a record
// made by a program, or a diagnostic about a whole file).
struct CODEGEN_BASE_EXPORT SourceLocation
{
    QString file; // the path as the reader was given it
    int line = 0;
    int column = 0;

    bool isValid() const { return !file.isEmpty(); }
    // "file:line:column", "file" without a line, empty without a file.
    QString toString() const;
};

struct CODEGEN_BASE_EXPORT Diagnostic
{
    // The values of the logger's levels.
    enum Level : int { Warning = 150, Error = 182 };

    Level level = Error;
    // The record's text. For an error inside a section of the description the text without the
    // section prefix that errorString() and the log record carry ("Element column has no
    // attribute datatype"): the location tells where.
    QString text;
    SourceLocation location;
    // What the record is about, where its text does not say it ("table convoy"); may be empty.
    QString subject;

    bool isError() const { return level >= Error; }
    // Compiler style: "fleet.xml:117:7: error: <text> (<subject>)"; the location part is left
    // out when there is none.
    QString toString() const;
};

using Diagnostics = QList<Diagnostic>;

// True when any of them is an Error.
CODEGEN_BASE_EXPORT bool hasErrors(const Diagnostics &diagnostics);

} // namespace CodeGen
