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

// One buffer per section of the script, each holding its statements joined by line breaks:
// the bytes the script file takes, written as they are. A million statements of a large service
// would otherwise stay alive as as many UTF-16 strings, twice their size and an allocation each.
// Where each statement starts is kept as well, for the callers that want them one by one (a
// statement may hold line breaks of its own).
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

    qsizetype count(Section section) const { return m_sections[section].starts.size(); }
    // The section's statements joined by line breaks.
    const QByteArray &bytes(Section section) const { return m_sections[section].bytes; }
    // The section's statements one by one, decoded.
    QStringList statements(Section section) const;
    // Only the drop sections count: every generated table or view leaves a drop statement.
    bool isEmpty() const;
    void clear() { *this = ScriptSections(); }

private:
    struct Buffer
    {
        QByteArray bytes;
        QList<qsizetype> starts;
    };
    std::array<Buffer, SectionCount> m_sections;
};

} // namespace SqlGen
} // namespace CodeGen
