// PostgreSQL 15's own grammar (libpg_query) as the judge of SQL text: the expressions of a
// service description, and every script before it is written. Not installed, not part of the
// library's interface.
#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QJsonObject>
#include <QString>

namespace CodeGen {
namespace SqlGen {

// What the grammar makes of an SQL expression of the description: fault is empty when the text
// stands as the one thing asked for where the script writes it; tree is then the expression's
// parse tree (PostgreSQL's node names, as libpg_query writes them in JSON).
struct ParsedExpression
{
    QString fault;
    QJsonObject tree;
};

// A column default as "DEFAULT <text>" is written, followed by the next column on the same
// line: one expression, no column constraint after it (NOT NULL, REFERENCES ... would put
// objects the service does not own into the script), nothing that reads otherwise where
// standard_conforming_strings is off.
ParsedExpression parseDefault(const QString &expression);

// Why PostgreSQL would not take the default of a column of datatype; empty when it would.
// milliseconds: the column holds a time as milliseconds since 1970 (bigint), after the rewrite
// of the current time.
QString defaultFault(const QString &expression, const QString &datatype, bool milliseconds);

// defaultFault with each verdict kept: a large service repeats a few defaults over thousands of
// columns, and the grammar need read each only once.
class DefaultVerdicts
{
public:
    QString fault(const QString &expression, const QString &datatype, bool milliseconds);

private:
    QHash<QString, QString> m_faults; // by expression, datatype and the milliseconds flag
};

// The sequence a nextval('...') call of the default names, as written ("abc.unit_id_seq"); empty
// when the default calls no nextval with a literal name.
QString sequenceOfDefault(const QString &expression);

// Whether a column of datatype takes the numbers of a sequence as its default.
bool takesSequence(const QString &datatype);

// A view filter as a WHERE condition: one boolean expression, nothing after it.
ParsedExpression parseCondition(const QString &condition);

// Why psql and PostgreSQL would not run the whole script as the statements it was written as:
// text that is no SQL (a psql meta-command, a broken literal), or a literal that means another
// thing where standard_conforming_strings is off. Empty when they would. *line is set to the
// 1-based line of the fault.
QString scriptFault(const QString &script, int *line);

// The same of the script of these parts in UTF-8, joined by line breaks (the bytes of its file
// but the last line break). A large script is read in pieces on several threads; the whole text
// is read at once only to tell a fault.
QString scriptFault(const QList<QByteArrayView> &parts, int *line);

// The parts of a large script are read in pieces of about this many bytes, each cut after a
// part ending in ';', on at most MaxScriptThreads threads.
constexpr qsizetype ScriptPieceBytes = 1 << 16;
constexpr int MaxScriptThreads = 8;

struct ScriptVerdict
{
    QString fault; // empty when the script is sound
    int line = 1;
};

// The verdict on each script as scriptFault(parts) gives it; the pieces of all of them share the
// threads.
QList<ScriptVerdict> scriptFaults(const QList<QList<QByteArrayView>> &scripts);

// text as a string literal that reads the same under standard_conforming_strings on and off:
// the plain form without a backslash, else the escape form with each backslash doubled. Single
// quotes are doubled.
QString stringLiteral(const QString &text);

} // namespace SqlGen
} // namespace CodeGen
