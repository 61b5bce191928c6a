// The SQL text of descriptions and scripts, read by PostgreSQL 15's grammar (libpg_query).
#include "sql/SqlParser_p.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <QThread>

#include <pg_query.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

// The lexer's setting, a thread-local variable of the library as of the server: a backslash
// escapes inside a plain string literal when it is off.
extern "C" {
extern __thread bool standard_conforming_strings;
}

namespace CodeGen {
namespace SqlGen {

namespace {

struct Parse
{
    bool ok = false;
    QByteArray tree;  // JSON
    QString error;    // the grammar's message
    int position = 0; // 1-based character position of the error, 0 when unknown
};

Parse parse(const QByteArray &sql, bool conformingStrings)
{
    const bool saved = standard_conforming_strings;
    standard_conforming_strings = conformingStrings;
    PgQueryParseResult result = pg_query_parse(sql.constData());
    standard_conforming_strings = saved;
    Parse parsed;
    if (result.error) {
        parsed.error = QString::fromUtf8(result.error->message);
        parsed.position = result.error->cursorpos;
    } else {
        parsed.ok = true;
        parsed.tree = QByteArray(result.parse_tree);
    }
    pg_query_free_parse_result(result);
    return parsed;
}

const char offSettingFault[] =
    "reads otherwise where standard_conforming_strings is off (a backslash in a string literal): "
    "write the literal as E'...' with each backslash doubled";

// The parse under the server's default setting, and the fault when the other setting reads the
// text otherwise; a NUL byte ends the text for PostgreSQL, so it is a fault of its own.
// The grammar's message about text placed at `start` (characters) of the parsed SQL, of `length`
// characters: the place is told within the text, and the words of the SQL around it are left
// out.
QString placedMessage(const Parse &parsed, qsizetype start, qsizetype length)
{
    QString message = parsed.error;
    const qsizetype near = message.indexOf(QLatin1String(" at or near "));
    if (near >= 0)
        message.truncate(near);
    message.remove(QLatin1String(" at end of input"));
    const qsizetype at = parsed.position - 1 - start;
    if (parsed.position > 0 && at >= 0 && at < length)
        return message + QStringLiteral(" at character %1").arg(at + 1);
    return message + QStringLiteral(" at its end");
}

Parse parseBoth(const QString &sql, const char *what, QString *fault, qsizetype start = 0,
                qsizetype length = -1)
{
    if (sql.contains(QChar(0))) {
        *fault = QStringLiteral("holds a NUL character, which PostgreSQL takes in no SQL text");
        return Parse();
    }
    const QByteArray utf8 = sql.toUtf8();
    Parse on = parse(utf8, true);
    if (!on.ok) {
        *fault = QLatin1String(what) + QStringLiteral(": ") +
                 (length < 0 ? on.error : placedMessage(on, start, length));
        return on;
    }
    // Only a backslash reads differently.
    if (utf8.contains('\\')) {
        const Parse off = parse(utf8, false);
        if (!off.ok || off.tree != on.tree) {
            *fault = QLatin1String(offSettingFault);
            on.ok = false;
            on.position = off.ok ? 0 : off.position;
            return on;
        }
    }
    return on;
}

QJsonArray statements(const QByteArray &tree)
{
    return QJsonDocument::fromJson(tree).object().value(QLatin1String("stmts")).toArray();
}

QJsonObject statementNode(const QJsonArray &stmts, const char *kind)
{
    return stmts.at(0)
        .toObject()
        .value(QLatin1String("stmt"))
        .toObject()
        .value(QLatin1String(kind))
        .toObject();
}

} // namespace

ParsedExpression parseDefault(const QString &expression)
{
    ParsedExpression parsed;
    // As the script writes it: another column follows on the same line.
    const QString before = QStringLiteral("CREATE TABLE t (c integer DEFAULT ");
    const QString sql = before + expression + QStringLiteral(", d integer)");
    const Parse result = parseBoth(sql, "is not one SQL expression", &parsed.fault, before.size(),
                                   expression.size());
    if (!parsed.fault.isEmpty())
        return parsed;
    const QJsonArray stmts = statements(result.tree);
    const QJsonArray elements =
        statementNode(stmts, "CreateStmt").value(QLatin1String("tableElts")).toArray();
    const QJsonArray constraints = elements.at(0)
                                       .toObject()
                                       .value(QLatin1String("ColumnDef"))
                                       .toObject()
                                       .value(QLatin1String("constraints"))
                                       .toArray();
    if (stmts.size() != 1 || elements.size() != 2 || constraints.isEmpty()) {
        parsed.fault = QStringLiteral("is not one SQL expression");
        return parsed;
    }
    if (constraints.size() > 1) {
        parsed.fault = QStringLiteral("carries column constraints after its expression, which "
                                      "would act on objects beyond the column's default");
        return parsed;
    }
    parsed.tree = constraints.at(0)
                      .toObject()
                      .value(QLatin1String("Constraint"))
                      .toObject()
                      .value(QLatin1String("raw_expr"))
                      .toObject();
    return parsed;
}

ParsedExpression parseCondition(const QString &condition)
{
    ParsedExpression parsed;
    // The line break ends a line comment at the end of the condition.
    const QString before = QStringLiteral("SELECT 1 WHERE ");
    const QString sql = before + condition + QLatin1Char('\n');
    const Parse result =
        parseBoth(sql, "is not one SQL condition", &parsed.fault, before.size(), condition.size());
    if (!parsed.fault.isEmpty())
        return parsed;
    const QJsonArray stmts = statements(result.tree);
    const QJsonObject select = statementNode(stmts, "SelectStmt");
    // Only the parts "SELECT 1 WHERE" gives: a GROUP BY, ORDER BY, LIMIT or UNION after the
    // condition is no part of one.
    static const QStringList allowed{QStringLiteral("targetList"), QStringLiteral("whereClause"),
                                     QStringLiteral("limitOption"), QStringLiteral("op")};
    bool onlyCondition = stmts.size() == 1 && select.contains(QLatin1String("whereClause"));
    for (auto it = select.constBegin(); onlyCondition && it != select.constEnd(); ++it)
        onlyCondition = allowed.contains(it.key());
    if (!onlyCondition ||
        select.value(QLatin1String("op")).toString() != QLatin1String("SETOP_NONE")) {
        parsed.fault = QStringLiteral("is not one SQL condition");
        return parsed;
    }
    parsed.tree = select.value(QLatin1String("whereClause")).toObject();
    return parsed;
}

QString scriptFault(const QString &script, int *line)
{
    QString fault;
    const Parse result = parseBoth(script, "is no SQL", &fault);
    *line = 1;
    if (fault.isEmpty())
        return fault;
    // The position counts characters from 1.
    const qsizetype end = qMin<qsizetype>(qMax(result.position - 1, 0), script.size());
    for (qsizetype i = 0; i < end; ++i) {
        if (script.at(i) == QLatin1Char('\n'))
            ++*line;
    }
    return fault;
}

namespace {

bool endsStatement(QByteArrayView part)
{
    return part.trimmed().endsWith(';');
}

// A piece of one script: the parts [first, end) of script `script`.
struct Piece
{
    qsizetype script;
    qsizetype first;
    qsizetype end;
    bool last;
};

// The pieces of a script, appended to `pieces`: each cut after a part ending in ';' once it holds
// ScriptPieceBytes; one piece for a script smaller than two.
void addScriptPieces(const QList<QByteArrayView> &parts, qsizetype script,
                     std::vector<Piece> &pieces)
{
    const size_t firstPiece = pieces.size();
    qsizetype first = 0;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bytes += parts.at(i).size() + 1;
        if (bytes >= ScriptPieceBytes && endsStatement(parts.at(i))) {
            pieces.push_back({script, first, i + 1, false});
            first = i + 1;
            bytes = 0;
        }
    }
    if (first < parts.size() || pieces.size() == firstPiece)
        pieces.push_back({script, first, parts.size(), false});
    // A short tail reads with the piece before it.
    if (pieces.size() > firstPiece + 1 && bytes < ScriptPieceBytes / 4) {
        pieces[pieces.size() - 2].end = parts.size();
        pieces.pop_back();
    }
    pieces.back().last = true;
}

QByteArray joinedParts(const QList<QByteArrayView> &parts, qsizetype first, qsizetype end,
                       qsizetype room = 0)
{
    qsizetype size = room;
    for (qsizetype i = first; i < end; ++i)
        size += parts.at(i).size() + 1;
    QByteArray bytes;
    bytes.reserve(size);
    for (qsizetype i = first; i < end; ++i) {
        if (i > first)
            bytes += '\n';
        bytes += parts.at(i);
    }
    return bytes;
}

// Whether the grammar takes the piece as it stands within the whole script, without building a
// tree: the piece must end where a statement may start. A statement after it (the probe) then
// starts right after the piece's last ';'; had the piece's last statement no end of its own, the
// probe would continue it, or the text would not parse.
bool pieceIsSound(const QList<QByteArrayView> &parts, qsizetype first, qsizetype end, bool last)
{
    static constexpr char probe[] = "\nSELECT 1;";
    QByteArray utf8 = joinedParts(parts, first, end, sizeof(probe));
    if (utf8.contains('\0'))
        return false;
    const qsizetype lastEnd = utf8.lastIndexOf(';');
    if (!last)
        utf8 += probe;
    const bool saved = standard_conforming_strings;
    standard_conforming_strings = true;
    const PgQuerySplitResult split = pg_query_split_with_parser(utf8.constData());
    standard_conforming_strings = saved;
    bool sound = !split.error;
    if (sound && !last) {
        sound = lastEnd >= 0 && split.n_stmts > 0 &&
                split.stmts[split.n_stmts - 1]->stmt_location == lastEnd + 1;
    }
    pg_query_free_split_result(split);
    if (!last)
        utf8.chop(qsizetype(sizeof(probe)) - 1);
    // Only a backslash reads differently where standard_conforming_strings is off.
    if (sound && utf8.contains('\\')) {
        const Parse on = parse(utf8, true);
        const Parse off = parse(utf8, false);
        sound = on.ok && off.ok && on.tree == off.tree;
    }
    return sound;
}

} // namespace

QList<ScriptVerdict> scriptFaults(const QList<QList<QByteArrayView>> &scripts)
{
    std::vector<Piece> pieces;
    for (qsizetype s = 0; s < scripts.size(); ++s)
        addScriptPieces(scripts.at(s), s, pieces);
    // The pieces of all scripts on threads of their own; the grammar keeps its state per thread.
    // Small pieces keep each thread's parse tree small, so threads cost little memory.
    std::vector<std::atomic<bool>> sound(size_t(scripts.size()));
    for (std::atomic<bool> &s : sound)
        s = true;
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next++; i < pieces.size(); i = next++) {
            const Piece &piece = pieces[i];
            std::atomic<bool> &scriptSound = sound[size_t(piece.script)];
            if (scriptSound &&
                !pieceIsSound(scripts.at(piece.script), piece.first, piece.end, piece.last))
                scriptSound = false;
        }
    };
    const size_t threads = std::min<size_t>(
        pieces.size(), size_t(std::clamp(QThread::idealThreadCount(), 1, MaxScriptThreads)));
    std::vector<std::thread> workers;
    for (size_t t = 1; t < threads; ++t)
        workers.emplace_back(work);
    work();
    for (std::thread &worker : workers)
        worker.join();
    QList<ScriptVerdict> verdicts(scripts.size());
    for (qsizetype s = 0; s < scripts.size(); ++s) {
        // A fault somewhere: the whole script is read as one text, so the fault and its line are
        // those of the script as written.
        if (!sound[size_t(s)]) {
            const QList<QByteArrayView> &parts = scripts.at(s);
            verdicts[s].fault = scriptFault(QString::fromUtf8(joinedParts(parts, 0, parts.size())),
                                            &verdicts[s].line);
        }
    }
    return verdicts;
}

QString scriptFault(const QList<QByteArrayView> &parts, int *line)
{
    const ScriptVerdict verdict = scriptFaults({parts}).constFirst();
    *line = verdict.line;
    return verdict.fault;
}

QString stringLiteral(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    if (!quoted.contains(QLatin1Char('\\')))
        return QLatin1Char('\'') + quoted + QLatin1Char('\'');
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QStringLiteral("E'") + quoted + QLatin1Char('\'');
}

} // namespace SqlGen
} // namespace CodeGen
