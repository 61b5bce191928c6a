// The statements of one schema's script as UTF-8, the form the script file takes. Not installed,
// not part of the library's interface.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

namespace CodeGen {
namespace SqlGen {

// Appends text as UTF-8, without a string of its own for the bytes.
void appendUtf8(QByteArray &out, QStringView text);

// The statements of each section of the script joined by line breaks, in UTF-8: the bytes the
// script file takes, written as they are. A million statements of a large service would
// otherwise stay alive as as many UTF-16 strings, twice their size and an allocation each.
// A section is held in chunks of whole statements, each chunk twice the size of the one before
// up to a megabyte, so that a large section wastes at most one chunk's room and is never copied
// to grow. Where each statement starts is kept as well, for the callers that want them one by
// one (a statement may hold line breaks of its own).
class ScriptSections
{
public:
    // In the order of the members of SqlGenerator::SqlStatements.
    enum Section {
        DropViews,
        DropTables,
        DropSequences,
        DropConstraints,
        CreateTables,
        CreateSequences,
        CreatePrimaryKeys,
        CreateForeignKeys,
        CreateViews,
        CreateConstraints,
        EnumerationValues,
        DbFunctions,
        DbFunctionTrigger,
        SectionCount
    };

    void append(Section section, const QString &statement);
    // A statement in UTF-8 already.
    void append(Section section, QByteArrayView statement);
    // A statement written in place: begin() starts it (the bytes written to the returned buffer
    // after it are the statement), nothing else may be appended to the section until then.
    QByteArray &begin(Section section);

    qsizetype count(Section section) const { return m_sections[section].count; }
    // The section's statements joined by line breaks, as views to be joined by line breaks:
    // each of whole statements, about ViewBytes long unless one statement is longer. The
    // script's grammar check reads a large script in pieces of such views on several threads.
    QList<QByteArrayView> chunks(Section section) const;
    static constexpr qsizetype ViewBytes = 1 << 16;
    // The section's statements one by one, decoded.
    QStringList statements(Section section) const;
    // Only the drop sections count: every generated table or view leaves a drop statement.
    bool isEmpty() const;
    void clear() { *this = ScriptSections(); }

private:
    struct Chunk
    {
        QByteArray bytes;
        QList<qsizetype> starts; // of its statements, within bytes
    };
    struct Buffer
    {
        QList<Chunk> chunks;
        qsizetype count = 0;
    };
    std::array<Buffer, SectionCount> m_sections;
};

} // namespace SqlGen
} // namespace CodeGen
