// codegen-sql --verify: the scripts applied by PostgreSQL itself, global then exercise, twice,
// inside one transaction that is rolled back, on a development database or on a throwaway
// cluster started from the installed server binaries.
#pragma once

#include <QList>
#include <QString>

namespace CodeGenTools {

struct Failure;

struct Script
{
    QString name; // the script file's name, as messages give it
    QString text;
};

// Where PostgreSQL stopped: the script, its 1-based line, the failed statement and the server's
// message (with its DETAIL and HINT lines).
struct Rejection
{
    QString script;
    int line = 0;
    QString statement;
    QString message;
};

// Applies the scripts in order, twice, with psql in one transaction rolled back at its end.
// The roles the scripts grant to and the schemas they fill are created first when missing (in
// the same transaction); in a throwaway cluster a table of another schema that a foreign key
// references gets a stand-in. conninfo empty: a cluster in a temporary folder, its server run
// as the user postgres when this runs as root, stopped and removed afterwards. False with
// *failure set when the check itself could not run; *rejected set when PostgreSQL refused a
// statement.
// before: scripts applied once ahead of them (an upgrade's older scripts); rounds: how often the
// scripts are applied (an upgrade applies once: its check refuses a second run).
bool verifyScripts(const QList<Script> &scripts, const QString &conninfo, bool *rejected,
                   Rejection *rejection, Failure *failure, const QList<Script> &before = {},
                   int rounds = 2);

} // namespace CodeGenTools
