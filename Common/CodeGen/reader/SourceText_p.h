// The characters of a description file as the guard decodes them, and pieces of them decoded
// again later; not installed.
#pragma once

#include <CodeGen/codegen_base_export.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringConverter>
#include <QStringView>

#include <optional>

namespace CodeGen {

// Bytes enough to hold the XML declaration that names the encoding.
constexpr qint64 DeclarationBytes = 1024;

// An encoding name as XML allows it: [A-Za-z] ([A-Za-z0-9._] | '-')*.
bool isEncodingName(const QByteArray &name);

// The encoding named by the XML declaration at the start of raw, or empty text.
QByteArray declaredEncoding(const QByteArray &raw);

// The encoding of a file whose text a decoder of its own can take up at a point inside the file
// and decode as the decoder from its start did: one that Qt converts itself, keeps no state
// beyond a character and has its byte order fixed. Empty for any other (converters of other
// libraries, UTF-16 and UTF-32 of the machine's byte order).
std::optional<QStringConverter::Encoding>
restartableEncoding(std::optional<QStringConverter::Encoding> detected, const QByteArray &declared);

// The text of bytes that start at a source point (`byte` of the whole file's), decoded as the
// whole file was. Exported for the tests and the fuzz target.
CODEGEN_BASE_EXPORT QString decodeAt(QByteArrayView bytes, qint64 byte,
                                     QStringConverter::Encoding encoding);

// At least `characters` characters of the file from `byte` on, where the file has them, decoded
// as from the file's start: `byte` must be a point where the first decoder held no part of a
// character. Empty text when the file can not be read there.
QString decodeFrom(const QString &fileName, qint64 byte, QStringConverter::Encoding encoding,
                   qint64 characters);

// How many line feeds the text holds, as QStringView::count(u'\n') but several characters at
// a time: every character of a description is counted once as the guard drops judged text.
// Exported for the tests.
CODEGEN_BASE_EXPORT qsizetype countLineFeeds(QStringView text);

} // namespace CodeGen
