// The scripts applied by psql, the client the scripts are written for: the same reading of
// literals, comments and meta-commands as a user's apply, and the server's own messages.
#include "ScriptVerifier.h"

#include "ServiceRun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

namespace CodeGenTools {

namespace {

// Applies to starting and to finishing separately, so one program can take up to twice this long
// before run() gives up.
constexpr int StepMilliseconds = 120000;

QString serverBinDir()
{
    // An unset and an empty PG_BINDIR are treated alike. The folder is not checked here; the
    // cluster looks for initdb in it before using it.
    const QByteArray dir = qgetenv("PG_BINDIR");
    return dir.isEmpty() ? QStringLiteral("/usr/lib/postgresql/15/bin")
                         : QString::fromLocal8Bit(dir);
}

// The server refuses to run as root: as root, the cluster's programs run as this user.
struct ServerUser
{
    // While this is false, run() ignores both ids and the child keeps the user of this process.
    bool needed = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Runs program to its end; false with *output holding what it printed (or why it did not run).
bool run(const QString &program, const QStringList &arguments, const ServerUser &user,
         QString *output, const QByteArray &pgOptions = QByteArray())
{
    QProcess process;
    // psql and the server programs write their errors to stderr. Merged, they land in *output in
    // the order printed, and verifyScripts() reads the rejection from there.
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!pgOptions.isEmpty()) {
        // setProcessEnvironment() replaces the whole environment, so the current one is copied
        // first. Otherwise the child would lose PATH and the user's own PG variables.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PGOPTIONS"), QString::fromLatin1(pgOptions));
        process.setProcessEnvironment(environment);
    }
    if (user.needed) {
        // A copy, captured by value, so the modifier does not depend on the caller's reference.
        // The group changes before the user: once the uid is no longer root's, the process may not
        // change its gid.
        const ServerUser target = user;
        process.setChildProcessModifier([target] {
            // Only async-signal-safe calls between fork and exec; a failure ends the child.
            if (::setgid(target.gid) != 0 || ::setuid(target.uid) != 0)
                ::_exit(127);
        });
    }
    process.start(program, arguments);
    if (!process.waitForStarted(StepMilliseconds)) {
        *output = QStringLiteral("%1 could not be started: %2").arg(program, process.errorString());
        return false;
    }
    // Nothing is sent to the child. With its input closed, a program that asks a question reads
    // end of file instead of waiting until the time limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(StepMilliseconds)) {
        process.kill();
        // Gives the killed child a moment to be collected before the QProcess is destroyed.
        process.waitForFinished(5000);
        *output = QStringLiteral("%1 did not finish within %2 s")
                      .arg(program, QString::number(StepMilliseconds / 1000));
        return false;
    }
    *output = QString::fromLocal8Bit(process.readAll()).trimmed();
    // Both checks are needed, as the exit code means nothing after a crash.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A cluster in a temporary folder, listening on a Unix socket in that folder only; stopped
// (immediately: nothing in it is kept) and removed when this ends.
class ThrowawayCluster
{
public:
    // The body runs before the members are destroyed, so pg_ctl, told to wait by -w, has stopped
    // the server before m_dir removes the folder beneath it. Without a start attempt there is
    // nothing to stop, and only the folder goes.
    ~ThrowawayCluster()
    {
        if (m_started) {
            QString output;
            run(m_bin + QStringLiteral("/pg_ctl"),
                {QStringLiteral("-D"), dataDir(), QStringLiteral("-m"), QStringLiteral("immediate"),
                 QStringLiteral("-w"), QStringLiteral("stop")},
                m_user, &output);
        }
    }

    // Checks the binaries, prepares the folder, creates the cluster and starts the server, in that
    // order. Each failing step fills *failure and returns false, and the destructor cleans up
    // whatever had been reached.
    bool start(Failure *failure)
    {
        m_bin = serverBinDir();
        if (!QFileInfo(m_bin + QStringLiteral("/initdb")).isExecutable()) {
            *failure = {m_bin, QStringLiteral("no PostgreSQL server binaries here (initdb); "
                                              "install postgresql or set PG_BINDIR")};
            return false;
        }
        if (!m_dir.isValid()) {
            *failure = {
                QDir::tempPath(),
                QStringLiteral("can not create a temporary folder: %1").arg(m_dir.errorString())};
            return false;
        }
        // initdb and the server refuse root, so both run as postgres. The temporary folder was
        // created by root for its owner alone, and must change hands before initdb can create the
        // data folder in it.
        if (::geteuid() == 0) {
            const passwd *pw = ::getpwnam("postgres");
            if (!pw) {
                *failure = {QStringLiteral("postgres"),
                            QStringLiteral("running as root, the server needs the unprivileged "
                                           "user postgres, which does not exist")};
                return false;
            }
            m_user = {true, pw->pw_uid, pw->pw_gid};
            if (::chown(QFile::encodeName(m_dir.path()).constData(), pw->pw_uid, pw->pw_gid) != 0) {
                *failure = {m_dir.path(), QStringLiteral("can not hand the folder to postgres")};
                return false;
            }
        }
        QString output;
        // The superuser is named postgres whoever runs this, matching the -U given to psql later.
        // With trust no password is asked for, and --no-sync skips flushing data that is thrown
        // away anyway.
        if (!run(m_bin + QStringLiteral("/initdb"),
                 {QStringLiteral("-D"), dataDir(), QStringLiteral("-U"), QStringLiteral("postgres"),
                  QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"),
                  QStringLiteral("UTF8"), QStringLiteral("--no-sync"),
                  QStringLiteral("--no-instructions")},
                 m_user, &output)) {
            *failure = {dataDir(), QStringLiteral("initdb failed: ") + output};
            return false;
        }
        // pg_ctl can report a failed start, for instance when its wait runs out, while a server
        // process is still alive. Setting the flag only after success would leave that process
        // behind.
        m_started = true; // from here on a stop is tried, whatever happens
        // An empty listen_addresses turns TCP off, and -k puts the socket into the temporary
        // folder, so several runs side by side do not compete for a port.
        const QString options =
            QStringLiteral("-c listen_addresses= -k %1 -c fsync=off").arg(m_dir.path());
        if (!run(m_bin + QStringLiteral("/pg_ctl"),
                 {QStringLiteral("-D"), dataDir(), QStringLiteral("-l"),
                  m_dir.path() + QStringLiteral("/server.log"), QStringLiteral("-o"), options,
                  QStringLiteral("-w"), QStringLiteral("start")},
                 m_user, &output)) {
            // pg_ctl itself says little more than that the start failed; the cause is in the log.
            // It is folded to one line for the message.
            QFile log(m_dir.path() + QStringLiteral("/server.log"));
            if (log.open(QIODevice::ReadOnly))
                output += QLatin1Char(' ') + QString::fromLocal8Bit(log.readAll()).simplified();
            *failure = {dataDir(), QStringLiteral("the server did not start: ") + output};
            return false;
        }
        return true;
    }

    // Handed to psql as its host: a host beginning with a slash is taken as a socket directory.
    QString socketDir() const { return m_dir.path(); }
    QString bin() const { return m_bin; }

private:
    QString dataDir() const { return m_dir.path() + QStringLiteral("/data"); }

    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/codegen-verify-XXXXXX")};
    QString m_bin;
    ServerUser m_user;
    bool m_started = false;
};

QString literal(const QString &text)
{
    QString quoted = text;
    // O'Neil becomes 'O''Neil'. The result is used in the SQL of the setup as well as for the
    // paths after \i.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// What the scripts take for granted: their roles and schemas, and (throwaway) the tables of other
// schemas their foreign keys reference.
QString setupStatements(const QList<Script> &scripts, bool standIns)
{
    // Catches the role at the end of a grant: in "GRANT SELECT ON ship TO kor_read;" it captures
    // kor_read. Roles without the kor_ prefix are not created here and must exist already.
    static const QRegularExpression role(QStringLiteral("\\bTO (kor_[A-Za-z0-9_$]+);"));
    static const QRegularExpression schema(
        QStringLiteral("^SET SEARCH_PATH TO ([^,\\s]+), PUBLIC;"),
        QRegularExpression::MultilineOption);
    // Only references qualified with a schema and naming a single column match: "REFERENCES
    // crew.person (id)" yields crew, person and id.
    static const QRegularExpression reference(
        QStringLiteral("REFERENCES ([A-Za-z_][A-Za-z0-9_$]*)\\.([A-Za-z_][A-Za-z0-9_$]*) "
                       "\\(([A-Za-z_][A-Za-z0-9_$]*)\\)"));
    QSet<QString> roles;
    QSet<QString> own;
    QStringList statements;
    for (const Script &script : scripts) {
        for (auto it = role.globalMatch(script.text); it.hasNext();) {
            const QString name = it.next().captured(1);
            if (roles.contains(name))
                continue;
            roles.insert(name);
            // CREATE ROLE has no IF NOT EXISTS form, so a DO block looks in pg_roles first. The
            // pattern admits letters, digits, underscore and dollar only, which is why the name
            // can stand unquoted after CREATE ROLE.
            statements.append(QStringLiteral("DO $verify$BEGIN IF NOT EXISTS (SELECT 1 FROM "
                                             "pg_roles WHERE rolname = %1) THEN CREATE ROLE %2; "
                                             "END IF; END$verify$;")
                                  .arg(literal(name), name));
        }
        for (auto it = schema.globalMatch(script.text); it.hasNext();) {
            const QString name = it.next().captured(1);
            if (!own.contains(name)) {
                own.insert(name);
                statements.append(QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1;").arg(name));
            }
        }
    }
    if (standIns) {
        QSet<QString> made;
        for (const Script &script : scripts) {
            for (auto it = reference.globalMatch(script.text); it.hasNext();) {
                const QRegularExpressionMatch match = it.next();
                const QString table = match.captured(1) + QLatin1Char('.') + match.captured(2);
                if (own.contains(match.captured(1)) || made.contains(table))
                    continue;
                made.insert(table);
                statements.append(QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1;\nCREATE TABLE IF "
                                                 "NOT EXISTS %2 (%3 integer PRIMARY KEY);")
                                      .arg(match.captured(1), table, match.captured(3)));
            }
        }
    }
    return statements.join(QLatin1Char('\n'));
}

// The statement that ends at the 1-based line (psql names the line where it sent it): from after
// the line that ended the one before it.
QString statementAt(const QString &text, int line)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    // A line outside the text gives an empty statement instead of an index out of range.
    if (line < 1 || line > lines.size())
        return QString();
    int first = line - 1;
    while (first > 0 && !lines.at(first - 1).trimmed().endsWith(QLatin1Char(';')))
        --first;
    // Section comments and blank lines before it are no part of it.
    while (first < line - 1 && (lines.at(first).trimmed().isEmpty() ||
                                lines.at(first).trimmed().startsWith(QLatin1String("--"))))
        ++first;
    return lines.mid(first, line - first).join(QLatin1Char('\n')).trimmed();
}

} // namespace

// Copies the scripts to files, writes a driver that includes them between BEGIN and ROLLBACK, and
// lets psql run it. True covers two outcomes, applied and refused, which *rejected tells apart;
// *rejection is filled only in the second.
bool verifyScripts(const QList<Script> &applied, const QString &conninfo, bool *rejected,
                   Rejection *rejection, Failure *failure, const QList<Script> &before, int rounds)
{
    // The older scripts come first, so index before.size() is where the repeated ones begin, in
    // this list and in paths alike.
    const QList<Script> scripts = before + applied;
    *rejected = false;
    ThrowawayCluster cluster;
    QString psql = QStringLiteral("psql");
    QStringList connection;
    if (conninfo.isEmpty()) {
        if (!cluster.start(failure))
            return false;
        // Takes psql from the same folder as the server. With a conninfo, the psql found through
        // PATH is used.
        psql = cluster.bin() + QStringLiteral("/psql");
        connection = {QStringLiteral("-h"),       cluster.socketDir(),  QStringLiteral("-U"),
                      QStringLiteral("postgres"), QStringLiteral("-d"), QStringLiteral("postgres")};
    } else {
        connection = {QStringLiteral("-d"), conninfo};
    }

    // The scripts as files of their own, so that psql names them and their lines.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/codegen-verify-scripts-XXXXXX"));
    if (!dir.isValid()) {
        *failure = {QDir::tempPath(),
                    QStringLiteral("can not create a temporary folder: %1").arg(dir.errorString())};
        return false;
    }
    QStringList driver{QStringLiteral("BEGIN;"), setupStatements(scripts, conninfo.isEmpty())};
    QList<QString> paths;
    for (const Script &script : scripts) {
        // The copy keeps the script's name, so names have to differ among all scripts passed in,
        // and from the driver's verify.psql too.
        const QString path = dir.path() + QLatin1Char('/') + script.name;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(script.text.toUtf8()) < 0 ||
            !file.flush()) {
            *failure = {path, QStringLiteral("can not write the copy of the script: ") +
                                  file.errorString()};
            return false;
        }
        paths.append(path);
    }
    for (qsizetype i = 0; i < before.size(); ++i)
        driver.append(QStringLiteral("\\i ") + literal(paths.at(i)));
    // With one script a in before, b and c applied and two rounds, the order is a, b, c, b, c. The
    // second round shows whether the scripts can run over their own result.
    for (int round = 0; round < rounds; ++round) {
        for (qsizetype i = before.size(); i < paths.size(); ++i)
            driver.append(QStringLiteral("\\i ") + literal(paths.at(i)));
    }
    // Reached only when nothing failed. After an error psql quits before this line, and the server
    // drops the open transaction when the connection closes.
    driver.append(QStringLiteral("ROLLBACK;"));
    const QString driverPath = dir.path() + QStringLiteral("/verify.psql");
    QFile driverFile(driverPath);
    if (!driverFile.open(QIODevice::WriteOnly) ||
        driverFile.write(driver.join(QLatin1Char('\n')).toUtf8() + '\n') < 0 ||
        !driverFile.flush()) {
        *failure = {driverPath,
                    QStringLiteral("can not write the apply driver: ") + driverFile.errorString()};
        return false;
    }
    driverFile.close();

    QString output;
    // -X keeps a user's psqlrc out of the run. ON_ERROR_STOP makes psql stop at the first error
    // with a nonzero status, and -f makes it prefix messages with file and line, which the pattern
    // below depends on.
    const QStringList arguments =
        QStringList{QStringLiteral("-X"), QStringLiteral("-q"),
                    QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                    QStringLiteral("-f"), driverPath} +
        connection;
    // A default ServerUser means psql stays under the current user even when the server runs as
    // postgres. Raising the message level drops notices, such as those for objects that already
    // exist.
    if (run(psql, arguments, ServerUser(), &output,
            QByteArrayLiteral("-c client_min_messages=warning")))
        return true;
    // psql:<file>:<line>: ERROR:  <message>, then DETAIL, HINT and CONTEXT lines.
    static const QRegularExpression error(QStringLiteral("^psql:(.*):(\\d+): ERROR:\\s+(.*)$"),
                                          QRegularExpression::MultilineOption);
    // Without such a line no statement was refused: the connection failed, psql did not start or
    // it ran out of time. That is reported as a failure of the check, not as a rejection.
    const QRegularExpressionMatch match = error.match(output);
    if (!match.hasMatch()) {
        *failure = {conninfo.isEmpty() ? QStringLiteral("throwaway cluster") : conninfo,
                    QStringLiteral("psql failed: ") + output.simplified()};
        return false;
    }
    *rejected = true;
    // psql names the path given to \i, so the position in paths is also the position in scripts.
    // It is -1 when the error came from the driver itself, for example from a setup statement.
    const int index = int(paths.indexOf(match.captured(1)));
    rejection->line = match.captured(2).toInt();
    rejection->message = match.captured(3);
    // Searches the rest of the output for the lines that go with the error, so the message may
    // read "<message>; DETAIL: ...; HINT: ...". CONTEXT lines are left out.
    const QStringList after = output.mid(match.capturedEnd()).split(QLatin1Char('\n'));
    for (const QString &line : after) {
        if (line.startsWith(QLatin1String("DETAIL:")) || line.startsWith(QLatin1String("HINT:")))
            rejection->message += QLatin1String("; ") + line.simplified();
    }
    if (index >= 0) {
        rejection->script = scripts.at(index).name;
        rejection->statement = statementAt(scripts.at(index).text, rejection->line);
    } else {
        rejection->script = match.captured(1);
    }
    return true;
}

} // namespace CodeGenTools
