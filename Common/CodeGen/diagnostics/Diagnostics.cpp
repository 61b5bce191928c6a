/*
 * Turns diagnostics into text and gathers them per thread. Scopes and contexts form stacks linked
 * through thread-local pointers: constructors push and destructors pop, so they must end in
 * reverse order on the thread that made them. A report fills its diagnostic while it lives; its
 * destructor takes missing details from the innermost context and adds the result to the innermost
 * scope's list.
 */
#include <CodeGen/Diagnostics.h>

#include "diagnostics/Report_p.h"

namespace CodeGen {

QString SourceLocation::toString() const
{
    if (file.isEmpty())
        return QString();
    // Without a line the column is dropped too.
    if (line <= 0)
        return file;
    if (column <= 0)
        return QStringLiteral("%1:%2").arg(file, QString::number(line));
    return QStringLiteral("%1:%2:%3").arg(file, QString::number(line), QString::number(column));
}

QString Diagnostic::toString() const
{
    QString result = location.toString();
    if (!result.isEmpty())
        result += QLatin1String(": ");
    result += isError() ? QLatin1String("error: ") : QLatin1String("warning: ");
    result += text;
    if (!subject.isEmpty())
        result += QLatin1String(" (") + subject + QLatin1Char(')');
    return result;
}

bool hasErrors(const Diagnostics &diagnostics)
{
    for (const Diagnostic &d : diagnostics) {
        if (d.isError())
            return true;
    }
    return false;
}

namespace {

thread_local DiagnosticScope *t_innermost = nullptr;
thread_local const DiagnosticContext *t_context = nullptr;

} // namespace

DiagnosticScope::DiagnosticScope(Diagnostics *target)
    : m_target(target), m_first(target->size()), m_outer(t_innermost)
{
    t_innermost = this;
}

DiagnosticScope::~DiagnosticScope()
{
    t_innermost = m_outer;
    // A scope sharing the outer one's list has already put its records there, so copying would
    // double them. With m_first 2 and a final size of 5, entries 2 to 4 are handed on.
    if (m_outer && m_outer->m_target != m_target) {
        for (qsizetype i = m_first; i < m_target->size(); ++i)
            m_outer->m_target->append(m_target->at(i));
    }
}

void DiagnosticScope::add(Diagnostic diagnostic)
{
    if (t_innermost)
        t_innermost->m_target->append(std::move(diagnostic));
}

// Only the subject is copied; location stays a reference, so the caller's object must outlive this
// context.
DiagnosticContext::DiagnosticContext(const SourceLocation &location, const QString &subject)
    : location(location), subject(subject), m_outer(t_context)
{
    t_context = this;
}

DiagnosticContext::~DiagnosticContext()
{
    t_context = m_outer;
}

const DiagnosticContext *DiagnosticContext::current()
{
    return t_context;
}

Report::Report(Wex::IWexLogger &logger, Diagnostic::Level level, const char *file, int line,
               const char *function)
{
    m_diagnostic.level = level;
    const bool enabled =
        level >= Diagnostic::Error ? logger.isErrorEnabled() : logger.isWarningEnabled();
    if (enabled)
        m_log.emplace(logger, level >= Diagnostic::Error ? Wex::Error : Wex::Warning, file, line,
                      function);
}

Report::~Report()
{
    m_log.reset(); // the record goes out first
    if (m_ownText)
        m_diagnostic.text = *m_ownText;
    // The context's subject comes only along with its location: a report with its own valid
    // location keeps an empty subject.
    if (!m_diagnostic.location.isValid() && t_context && t_context->location.isValid()) {
        m_diagnostic.location = t_context->location;
        if (m_diagnostic.subject.isEmpty())
            m_diagnostic.subject = t_context->subject;
    }
    DiagnosticScope::add(std::move(m_diagnostic));
}

} // namespace CodeGen
