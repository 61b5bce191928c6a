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

QByteArray &ScriptSections::begin(Section section)
{
    Buffer &buffer = m_sections[section];
    if (!buffer.starts.isEmpty())
        buffer.bytes += '\n';
    buffer.starts.append(buffer.bytes.size());
    return buffer.bytes;
}

void ScriptSections::append(Section section, QByteArrayView statement)
{
    begin(section).append(statement);
}

void ScriptSections::append(Section section, const QString &statement)
{
    begin(section).append(statement.toUtf8());
}

QStringList ScriptSections::statements(Section section) const
{
    const Buffer &buffer = m_sections[section];
    QStringList result;
    result.reserve(buffer.starts.size());
    for (qsizetype i = 0; i < buffer.starts.size(); ++i) {
        const qsizetype start = buffer.starts.at(i);
        // The line break between two statements belongs to neither.
        const qsizetype end =
            i + 1 < buffer.starts.size() ? buffer.starts.at(i + 1) - 1 : buffer.bytes.size();
        result.append(QString::fromUtf8(buffer.bytes.constData() + start, end - start));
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
