// The one way the library writes a Warning or Error record; not installed.
//
//     CODEGEN_REPORT(m_logger, Error).at(table.location).about(QStringLiteral("table ") + name)
//         << "Could not find table " << name;
//
// writes the record on the logger exactly as WEX_LOG would (when the level is enabled), and
// keeps it as a Diagnostic (Diagnostics.h) for the public operation under way, whether or not
// the level is enabled. The diagnostic's text is the pieces joined as they are, without the
// logger's automatic blanks.
#pragma once

#include <CodeGen/Diagnostics.h>

#include <WexLogger/IWexLogger.h>

#include <QLatin1String>
#include <QString>

#include <optional>

namespace CodeGen {

// Collects the diagnostics of one public operation into its object's list. Scopes nest (an
// operation that calls another); what an inner scope collects is also handed on to the
// enclosing one when it ends. One thread's scopes only see that thread's records.
class DiagnosticScope
{
public:
    // Records go to the end of *target; the caller clears it first where the operation starts
    // afresh.
    explicit DiagnosticScope(Diagnostics *target);
    ~DiagnosticScope();
    DiagnosticScope(const DiagnosticScope &) = delete;
    DiagnosticScope &operator=(const DiagnosticScope &) = delete;

    // Into the innermost scope of this thread; nowhere when there is none.
    static void add(Diagnostic diagnostic);

private:
    Diagnostics *m_target;
    qsizetype m_first;
    DiagnosticScope *m_outer;
};

// Where the records written while it lives are about, when they do not say so themselves: the
// element whose handling leads to deeper look-ups (a column's foreign key into another
// service, a topic member's type). Innermost wins.
class DiagnosticContext
{
public:
    DiagnosticContext(const SourceLocation &location, const QString &subject = QString());
    ~DiagnosticContext();
    DiagnosticContext(const DiagnosticContext &) = delete;
    DiagnosticContext &operator=(const DiagnosticContext &) = delete;

    static const DiagnosticContext *current();

    const SourceLocation &location;
    const QString subject;

private:
    const DiagnosticContext *m_outer;
};

class Report
{
public:
    Report(Wex::IWexLogger &logger, Diagnostic::Level level, const char *file, int line,
           const char *function);
    ~Report();
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;

    Report &at(const SourceLocation &location)
    {
        m_diagnostic.location = location;
        return *this;
    }
    Report &about(const QString &subject)
    {
        m_diagnostic.subject = subject;
        return *this;
    }
    // The diagnostic gets this text instead of the record's (a section error without its
    // prefix).
    Report &withText(const QString &text)
    {
        m_ownText = text;
        return *this;
    }

    template <typename T> Report &operator<<(const T &value)
    {
        if (m_log)
            *m_log << value;
        append(value);
        return *this;
    }

private:
    void append(const QString &text) { m_diagnostic.text += text; }
    void append(QLatin1String text) { m_diagnostic.text += text; }
    void append(const char *text) { m_diagnostic.text += QString::fromUtf8(text); }
    void append(const QByteArray &text) { m_diagnostic.text += QString::fromUtf8(text); }
    void append(QChar c) { m_diagnostic.text += c; }
    void append(char c) { m_diagnostic.text += QLatin1Char(c); }
    void append(bool value) { m_diagnostic.text += QLatin1Char(value ? '1' : '0'); }
    void append(int value) { m_diagnostic.text += QString::number(value); }
    void append(unsigned int value) { m_diagnostic.text += QString::number(value); }
    void append(long value) { m_diagnostic.text += QString::number(value); }
    void append(unsigned long value) { m_diagnostic.text += QString::number(value); }
    void append(long long value) { m_diagnostic.text += QString::number(value); }
    void append(unsigned long long value) { m_diagnostic.text += QString::number(value); }

    std::optional<Wex::LogStreamHelper> m_log;
    Diagnostic m_diagnostic;
    std::optional<QString> m_ownText;
};

} // namespace CodeGen

// A Warning or Error record with its diagnostic; LEVEL is Warning or Error.
#define CODEGEN_REPORT(logger, LEVEL)                                                              \
    ::CodeGen::Report((logger), ::CodeGen::Diagnostic::LEVEL, __FILE__, __LINE__, Q_FUNC_INFO)
