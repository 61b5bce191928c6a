// How PostgreSQL and psql read a piece of SQL text: what stands inside string literals, quoted
// identifiers and dollar quotes, and what outside them ends a statement, starts a comment or a
// psql meta-command. Not installed, not part of the library's interface.
#pragma once

#include <QString>

namespace CodeGen {
namespace SqlGen {

// Why an SQL expression from a service description (a column default, a view filter) would not
// stay one expression where the script pastes it; empty when it does. The expression is the
// author's SQL and its meaning is not judged: only statement separators, comment starts,
// backslashes (psql meta-commands) and commas outside its literals and parentheses, and
// parentheses and quotes that do not balance, are faults.
QString expressionFault(const QString &expression);

// True when a generated statement holds a backslash outside its string literals, quoted
// identifiers, dollar quotes and comments: psql would read it as the start of a meta-command
// (\! runs a shell command).
bool holdsMetaCommand(const QString &statement);

} // namespace SqlGen
} // namespace CodeGen
