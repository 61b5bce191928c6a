// Configuration of the logging library and a capturing sink for tests.
#pragma once

#include <WexLogger/IWexLogger.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace Wex {

// Records at or above the threshold are written. A category's own threshold wins over the
// global one (default: Warning).
WEXLOGGER_EXPORT void setGlobalLogThreshold(LogLevel level);
WEXLOGGER_EXPORT LogLevel globalLogThreshold();
WEXLOGGER_EXPORT void setCategoryLogThreshold(const QByteArray &category, LogLevel level);
WEXLOGGER_EXPORT void clearCategoryLogThreshold(const QByteArray &category);
WEXLOGGER_EXPORT void clearCategoryLogThresholds();
// Process-wide: values are appended without the blank after each (default off).
WEXLOGGER_EXPORT void setNoAutoSpacing(bool on);
WEXLOGGER_EXPORT bool noAutoSpacing();

struct LogRecord
{
    QString category;
    LogLevel level = Undefined;
    QString text;
    QString file;
    int line = 0;
    QString function;
};

// While an instance lives, records go to it instead of standard error, and the global
// threshold is `threshold`; the previous settings come back when it is destroyed.
class WEXLOGGER_EXPORT LogCapture
{
public:
    explicit LogCapture(LogLevel threshold = Debug);
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    const QList<LogRecord> &records() const;
    void clear();
    // Records of `category` (all categories when empty) at `level` (all levels when Undefined).
    QList<LogRecord> filtered(const QString &category, LogLevel level = Undefined) const;
    // The texts of the filtered records, for whole-list comparisons in tests.
    QStringList texts(const QString &category, LogLevel level = Undefined) const;
    bool contains(LogLevel level, const QString &text) const;

private:
    friend class CaptureAccess;
    QList<LogRecord> m_records;
    LogCapture *m_previous;
    LogLevel m_previousThreshold;
};

} // namespace Wex
