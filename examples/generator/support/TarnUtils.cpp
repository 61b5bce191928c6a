/*
 * Converts integer arrays to and from PostgreSQL's brace text, with elements widened to qint64 so
 * that the array templates of different element types share the same functions. Writing joins the
 * numbers of a row, and for two dimensions joins the finished rows again. Reading cuts a
 * two-dimensional text into rows and gives each to the one-dimensional parser, together with the
 * element type's limits. A text that does not fit throws PgArrayFormatError, which carries the
 * whole column text, not just the bad row.
 */
#include "TarnUtils.h"

#include <QStringList>

namespace TarnUtils {

PgArrayFormatError::PgArrayFormatError(const QString &text)
    : m_what(QByteArrayLiteral("not an integer array of the expected shape: ") + text.toUtf8())
{
}

namespace detail {

namespace {

QString join(const std::vector<qint64> &values)
{
    QString text = QStringLiteral("{");
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        text += QString::number(values[i]);
    }
    return text + QLatin1Char('}');
}

// The elements between one pair of braces; "{}" is the empty array.
std::vector<qint64> parseRow(QStringView row, const QString &whole, qint64 min, qint64 max)
{
    // The size comes first: front() and back() need a character, and a lone "{" has no room for
    // both braces.
    if (row.size() < 2 || row.front() != QLatin1Char('{') || row.back() != QLatin1Char('}'))
        throw PgArrayFormatError(whole);
    const QStringView inner = row.mid(1, row.size() - 2).trimmed();
    std::vector<qint64> values;
    if (inner.isEmpty())
        return values;
    // split() keeps empty parts, so "{1,,2}" yields an empty element, which fails as a number and
    // throws; so does a NULL element.
    for (QStringView element : inner.split(QLatin1Char(','))) {
        bool ok = false;
        const qint64 value = element.trimmed().toLongLong(&ok);
        // The limits make the caller's narrowing to T lossless: for qint32, 2147483648 throws here
        // instead of wrapping.
        if (!ok || value < min || value > max)
            throw PgArrayFormatError(whole);
        values.push_back(value);
    }
    return values;
}

} // namespace

QString toPgString(const std::vector<qint64> &values)
{
    return join(values);
}

QString toPgString(const std::vector<std::vector<qint64>> &rows)
{
    QString text = QStringLiteral("{");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        text += join(rows[i]);
    }
    return text + QLatin1Char('}');
}

std::vector<qint64> fromPgString1D(const QString &text, qint64 min, qint64 max)
{
    if (text.isEmpty())
        return {};
    return parseRow(QStringView(text).trimmed(), text, min, max);
}

std::vector<std::vector<qint64>> fromPgString2D(const QString &text, qint64 min, qint64 max)
{
    std::vector<std::vector<qint64>> rows;
    const QStringView whole = QStringView(text).trimmed();
    if (whole.isEmpty() || whole == QLatin1String("{}"))
        return rows;
    // The shortest text left is "{{}}", four characters.
    if (whole.size() < 4 || whole.front() != QLatin1Char('{') || whole.back() != QLatin1Char('}'))
        throw PgArrayFormatError(text);
    // Rows are "{...}" separated by commas; integers hold no braces.
    const QStringView inner = whole.mid(1, whole.size() - 2);
    // Index of the open row's brace, or -1 between rows. In "{1,2},{3,4}" the first row runs from
    // 0 to 4, so mid() takes 5 characters.
    qsizetype start = -1;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner.at(i);
        if (c == QLatin1Char('{')) {
            if (start >= 0)
                throw PgArrayFormatError(text);
            start = i;
        } else if (c == QLatin1Char('}')) {
            if (start < 0)
                throw PgArrayFormatError(text);
            rows.push_back(parseRow(inner.mid(start, i - start + 1), text, min, max));
            start = -1;
        } else if (start < 0 && c != QLatin1Char(',') && !c.isSpace()) {
            throw PgArrayFormatError(text);
        }
    }
    // "{{1,2}" ends here: its last brace was taken as the outer one.
    if (start >= 0)
        throw PgArrayFormatError(text);
    return rows;
}

} // namespace detail

} // namespace TarnUtils
