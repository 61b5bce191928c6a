#include "sql/ScriptSections_p.h"

namespace CodeGen {
namespace SqlGen {

void appendUtf8(QByteArray &out, QStringView text)
{
    // Names and keywords are ASCII: those are copied unit by unit, the rest is encoded.
    const qsizetype start = out.size();
    out.resize(start + text.size());
    char *bytes = out.data() + start;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit >= 0x80) {
            out.truncate(start + i);
            out += text.sliced(i).toUtf8();
            return;
        }
        bytes[i] = char(unit);
    }
}

namespace {

constexpr qsizetype FirstChunkBytes = 4 << 10;
constexpr qsizetype LargestChunkBytes = 1 << 20;

} // namespace

QByteArray &ScriptSections::begin(Section section)
{
    Buffer &buffer = m_sections[section];
    ++buffer.count;
    if (!buffer.chunks.isEmpty()) {
        // A statement is begun in the chunk while an eighth of it is left: a longer one grows
        // the chunk, which is copied then.
        Chunk &last = buffer.chunks.last();
        if (last.bytes.capacity() - last.bytes.size() > last.bytes.capacity() / 8) {
            last.bytes += '\n';
            last.starts.append(last.bytes.size());
            return last.bytes;
        }
    }
    Chunk chunk;
    chunk.bytes.reserve(buffer.chunks.isEmpty()
                            ? FirstChunkBytes
                            : qMin(LargestChunkBytes, buffer.chunks.constLast().bytes.size() * 2));
    chunk.starts.append(0);
    buffer.chunks.append(std::move(chunk));
    return buffer.chunks.last().bytes;
}

void ScriptSections::append(Section section, QByteArrayView statement)
{
    begin(section).append(statement);
}

void ScriptSections::append(Section section, const QString &statement)
{
    appendUtf8(begin(section), statement);
}

QList<QByteArrayView> ScriptSections::chunks(Section section) const
{
    QList<QByteArrayView> result;
    for (const Chunk &chunk : m_sections[section].chunks) {
        const QByteArrayView bytes(chunk.bytes);
        qsizetype from = 0;
        for (const qsizetype start : chunk.starts) {
            // The line break before a statement belongs to neither view.
            if (start - from >= ViewBytes) {
                result.append(bytes.sliced(from, start - 1 - from));
                from = start;
            }
        }
        result.append(bytes.sliced(from));
    }
    return result;
}

QStringList ScriptSections::statements(Section section) const
{
    const Buffer &buffer = m_sections[section];
    QStringList result;
    result.reserve(buffer.count);
    for (const Chunk &chunk : buffer.chunks) {
        for (qsizetype i = 0; i < chunk.starts.size(); ++i) {
            const qsizetype start = chunk.starts.at(i);
            // The line break between two statements belongs to neither.
            const qsizetype end =
                i + 1 < chunk.starts.size() ? chunk.starts.at(i + 1) - 1 : chunk.bytes.size();
            result.append(QString::fromUtf8(chunk.bytes.constData() + start, end - start));
        }
    }
    return result;
}

bool ScriptSections::isEmpty() const
{
    for (const Section section : {DropViews, DropTables, DropSequences, DropConstraints}) {
        if (count(section) > 0)
            return false;
    }
    return true;
}

} // namespace SqlGen
} // namespace CodeGen
