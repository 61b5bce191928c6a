// Logging interface used by the code generation library and its tools.
//
// Records are written through category loggers fetched once from the root logger. Every record
// is guarded by its level's enabled check, so nothing is formatted for a disabled level; use
// WEX_LOG so the check, the source location and the function signature come for free:
//
//     WEX_LOG(m_logger, Warning) << "Column " << name << " in Table " << table;
#pragma once

#include <WexLogger/wexlogger_export.h>

#include <QByteArray>
#include <QChar>
#include <QLatin1String>
#include <QString>
#include <QtGlobal>

namespace Wex {

enum LogLevel : int {
    Undefined = 0,
    Trace = 64,
    Debug = 96,
    Info = 128,
    Warning = 150,
    Error = 182,
    Fatal = 214
};

class WEXLOGGER_EXPORT IWexLogger
{
public:
    virtual ~IWexLogger();

    // Category loggers by name; the reference stays valid for the life of the process.
    virtual IWexLogger &getLogger(const char *category) = 0;
    virtual const QByteArray &category() const = 0;

    virtual bool isDebugEnabled() const = 0;
    virtual bool isInfoEnabled() const = 0;
    virtual bool isWarningEnabled() const = 0;
    virtual bool isErrorEnabled() const = 0;

    // True: LogStreamHelper appends values as they are, without a blank after each.
    virtual bool noAutoSpacing() const = 0;

    // Writes one finished record; records below the category's threshold are dropped here too,
    // so levels without an enabled check (Trace, Fatal) obey the thresholds as well.
    virtual void log(LogLevel level, const QByteArray &text, const char *file, int line,
                     const char *function) = 0;
};

class WEXLOGGER_EXPORT WexLoggerBootstrap
{
public:
    static IWexLogger &getWexRootLogger();
};

// Collects one record; hands it to the logger's log operation when destroyed.
class WEXLOGGER_EXPORT LogStreamHelper
{
public:
    LogStreamHelper(IWexLogger &logger, LogLevel level, const char *file, int line,
                    const char *function);
    ~LogStreamHelper();
    LogStreamHelper(const LogStreamHelper &) = delete;
    LogStreamHelper &operator=(const LogStreamHelper &) = delete;

    // Text as UTF-8, 8-bit text as it is, integers in decimal, booleans as 1/0, pointers as a
    // hexadecimal address; one blank after each value unless the logger says no-auto-spacing.
    LogStreamHelper &operator<<(const QString &text);
    LogStreamHelper &operator<<(QLatin1String text);
    LogStreamHelper &operator<<(QChar c);
    LogStreamHelper &operator<<(const QByteArray &text);
    LogStreamHelper &operator<<(const char *text);
    LogStreamHelper &operator<<(char c);
    LogStreamHelper &operator<<(bool value);
    LogStreamHelper &operator<<(int value);
    LogStreamHelper &operator<<(unsigned int value);
    LogStreamHelper &operator<<(long value);
    LogStreamHelper &operator<<(unsigned long value);
    LogStreamHelper &operator<<(long long value);
    LogStreamHelper &operator<<(unsigned long long value);
    LogStreamHelper &operator<<(double value);
    LogStreamHelper &operator<<(const void *pointer);

private:
    void space();

    QByteArray m_buffer;
    IWexLogger &m_logger;
    LogLevel m_level;
    int m_line;
    const char *m_file;
    const char *m_function;
};

} // namespace Wex

// Writes one record on `logger` at `LEVEL` (Debug, Info, Warning or Error) when that level is
// enabled; the stream operands are not evaluated otherwise.
#define WEX_LOG(logger, LEVEL)                                                                     \
    if (!(logger).is##LEVEL##Enabled()) {                                                          \
    } else                                                                                         \
        ::Wex::LogStreamHelper((logger), ::Wex::LEVEL, __FILE__, __LINE__, Q_FUNC_INFO)
