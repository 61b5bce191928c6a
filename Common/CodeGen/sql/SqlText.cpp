// A scanner of SQL text as PostgreSQL 15 and psql split it: string literals (with the E'' escape
// form), quoted identifiers, dollar quotes, comments, and what stands outside them.
#include "sql/SqlText_p.h"

namespace CodeGen {
namespace SqlGen {

namespace {

enum class Fault {
    None,
    Separator,
    LineComment,
    BlockComment,
    Backslash,
    Comma,
    StrayParenthesis,
    OpenParenthesis,
    OpenLiteral,
    OpenIdentifier,
    OpenDollarQuote,
};

// Characters that continue an unquoted identifier; a quote or $ right after one belongs to it.
bool continuesIdentifier(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') ||
           c.unicode() >= 0x80;
}

bool isTagCharacter(QChar c, bool first)
{
    if (c == QLatin1Char('_') || c.unicode() >= 0x80 || c.isLetter())
        return true;
    return !first && c.isDigit();
}

// The index of the closing quote of the literal or quoted identifier opened at `open`, or -1.
// The quote doubled stands for itself; in an escape string a backslash escapes the next
// character.
qsizetype closingQuote(const QString &text, qsizetype open, bool backslashEscapes)
{
    const QChar quote = text.at(open);
    const qsizetype n = text.size();
    for (qsizetype j = open + 1; j < n; ++j) {
        const QChar c = text.at(j);
        if (backslashEscapes && c == QLatin1Char('\\')) {
            ++j;
        } else if (c == quote) {
            if (j + 1 < n && text.at(j + 1) == quote)
                ++j;
            else
                return j;
        }
    }
    return -1;
}

// Scans text; `expression` makes separators, comments and commas outside parentheses faults,
// and checks that the parentheses balance. Otherwise comments are skipped as psql skips them.
Fault scan(const QString &text, bool expression)
{
    const qsizetype n = text.size();
    int parentheses = 0;
    int brackets = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        const bool afterIdentifier = i > 0 && continuesIdentifier(text.at(i - 1));
        switch (c.unicode()) {
        case '\'': {
            const bool escapeString =
                i > 0 &&
                (text.at(i - 1) == QLatin1Char('E') || text.at(i - 1) == QLatin1Char('e')) &&
                !(i > 1 && continuesIdentifier(text.at(i - 2)));
            const qsizetype close = closingQuote(text, i, escapeString);
            if (close < 0)
                return Fault::OpenLiteral;
            i = close;
            break;
        }
        case '"': {
            const qsizetype close = closingQuote(text, i, false);
            if (close < 0)
                return Fault::OpenIdentifier;
            i = close;
            break;
        }
        case '$': {
            if (afterIdentifier)
                break;
            qsizetype j = i + 1;
            while (j < n && isTagCharacter(text.at(j), j == i + 1))
                ++j;
            if (j >= n || text.at(j) != QLatin1Char('$'))
                break; // a parameter ($1) or an operator character
            const QString tag = text.mid(i, j - i + 1);
            const qsizetype close = text.indexOf(tag, j + 1);
            if (close < 0)
                return Fault::OpenDollarQuote;
            i = close + tag.size() - 1;
            break;
        }
        case ';':
            if (expression)
                return Fault::Separator;
            break;
        case '-':
            if (i + 1 < n && text.at(i + 1) == QLatin1Char('-')) {
                if (expression)
                    return Fault::LineComment;
                while (i < n && text.at(i) != QLatin1Char('\n') && text.at(i) != QLatin1Char('\r'))
                    ++i;
            }
            break;
        case '/':
            if (i + 1 < n && text.at(i + 1) == QLatin1Char('*')) {
                if (expression)
                    return Fault::BlockComment;
                // Block comments nest.
                int depth = 0;
                for (; i < n; ++i) {
                    if (i + 1 < n && text.at(i) == QLatin1Char('/') &&
                        text.at(i + 1) == QLatin1Char('*')) {
                        ++depth;
                        ++i;
                    } else if (i + 1 < n && text.at(i) == QLatin1Char('*') &&
                               text.at(i + 1) == QLatin1Char('/')) {
                        ++i;
                        if (--depth == 0)
                            break;
                    }
                }
            }
            break;
        case '\\':
            return Fault::Backslash;
        case '(':
            ++parentheses;
            break;
        case ')':
            if (expression && parentheses == 0)
                return Fault::StrayParenthesis;
            --parentheses;
            break;
        case '[':
            ++brackets;
            break;
        case ']':
            --brackets;
            break;
        case ',':
            if (expression && parentheses == 0 && brackets <= 0)
                return Fault::Comma;
            break;
        default:
            break;
        }
    }
    if (expression && parentheses > 0)
        return Fault::OpenParenthesis;
    return Fault::None;
}

} // namespace

QString expressionFault(const QString &expression)
{
    switch (scan(expression, true)) {
    case Fault::None:
        return QString();
    case Fault::Separator:
        return QStringLiteral("holds a ';' outside its string literals, which would end the "
                              "statement");
    case Fault::LineComment:
        return QStringLiteral("holds '--' outside its string literals, which would start a "
                              "comment");
    case Fault::BlockComment:
        return QStringLiteral("holds '/*' outside its string literals, which would start a "
                              "comment");
    case Fault::Backslash:
        return QStringLiteral("holds a backslash outside its string literals, which psql would "
                              "read as a meta-command");
    case Fault::Comma:
        return QStringLiteral("holds a ',' outside parentheses, which would end the expression");
    case Fault::StrayParenthesis:
        return QStringLiteral("has a ')' without its '('");
    case Fault::OpenParenthesis:
        return QStringLiteral("has a '(' that is not closed");
    case Fault::OpenLiteral:
        return QStringLiteral("has a string literal (') that is not closed");
    case Fault::OpenIdentifier:
        return QStringLiteral("has a quoted identifier (\") that is not closed");
    case Fault::OpenDollarQuote:
        return QStringLiteral("has a dollar-quoted string ($...$) that is not closed");
    }
    return QString();
}

bool holdsMetaCommand(const QString &statement)
{
    // A statement without any backslash, nearly all of them, needs no scan.
    return statement.contains(QLatin1Char('\\')) && scan(statement, false) == Fault::Backslash;
}

} // namespace SqlGen
} // namespace CodeGen
