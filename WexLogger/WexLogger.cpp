/*
 * Turns streamed values into log records and sends each one to standard error or to a capturing
 * object. A LogStreamHelper gathers the text of one statement and passes it on in its destructor;
 * the category logger then checks the level again and picks the sink. Thresholds, the spacing flag
 * and the current capture sit in one process-wide settings object that is read at each check, so a
 * change also takes effect for loggers fetched earlier. Captures nest like a stack and must be
 * destroyed in the reverse order of their creation.
 */
#include <WexLogger/IWexLogger.h>
#include <WexLogger/WexLogConfig.h>

#include <QHash>

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>

namespace Wex {

namespace {

// State shared by every category logger. Nothing is copied into the loggers, which is why changing
// a threshold needs no walk over them.
struct LoggerSettings
{
    LogLevel globalThreshold = Warning;
    QHash<QByteArray, LogLevel> categoryThresholds;
    bool noAutoSpacing = false;
    // Not owned. Null sends records to standard error; otherwise it points to the innermost living
    // LogCapture, which resets it on destruction.
    LogCapture *capture = nullptr;
};

// Never destroyed: objects torn down after main() may still log.
LoggerSettings &settings()
{
    static LoggerSettings *s = new LoggerSettings;
    return *s;
}

// The switch has no default branch, so a compiler can warn when an enumerator is added. The return
// after it covers integers cast to LogLevel that match no enumerator.
const char *levelName(LogLevel level)
{
    switch (level) {
    case Undefined:
        return "UNDEFINED";
    case Trace:
        return "TRACE";
    case Debug:
        return "DEBUG";
    case Info:
        return "INFO";
    case Warning:
        return "WARNING";
    case Error:
        return "ERROR";
    case Fatal:
        return "FATAL";
    }
    return "LEVEL";
}

class CategoryLogger final : public IWexLogger
{
public:
    explicit CategoryLogger(QByteArray category) : m_category(std::move(category)) {}

    IWexLogger &getLogger(const char *category) override;
    const QByteArray &category() const override { return m_category; }

    bool isDebugEnabled() const override { return enabled(Debug); }
    bool isInfoEnabled() const override { return enabled(Info); }
    bool isWarningEnabled() const override { return enabled(Warning); }
    bool isErrorEnabled() const override { return enabled(Error); }
    bool noAutoSpacing() const override { return settings().noAutoSpacing; }

    void log(LogLevel level, const QByteArray &text, const char *file, int line,
             const char *function) override;

private:
    // An entry for exactly this category wins, even when it is stricter than the global threshold.
    // With the global one at Warning (150) and this category at Debug (96), Info (128) passes here
    // but is dropped by categories without an entry.
    bool enabled(LogLevel level) const
    {
        const LoggerSettings &s = settings();
        const auto it = s.categoryThresholds.constFind(m_category);
        return level >= (it != s.categoryThresholds.cend() ? *it : s.globalThreshold);
    }

    // The stderr sink writes one line per record: a line break inside the text would let a
    // value read from input fake further records.
    void writeLine(LogLevel level, const QByteArray &text) const;

    QByteArray m_category;
};

// Loggers live for the whole process, past main(): callers keep references to them.
std::unordered_map<std::string, std::unique_ptr<CategoryLogger>> &loggers()
{
    static auto *map = new std::unordered_map<std::string, std::unique_ptr<CategoryLogger>>;
    return *map;
}

// Creates the logger on first use and returns the same object afterwards. A null name is treated
// as the empty one, which is the root logger. Entries are not removed, so the references handed
// out stay valid.
CategoryLogger &loggerFor(const char *category)
{
    auto &map = loggers();
    const std::string key(category ? category : "");
    auto it = map.find(key);
    if (it == map.end())
        it = map.emplace(key, std::make_unique<CategoryLogger>(QByteArray(key.c_str()))).first;
    return *it->second;
}

} // namespace

// Stands outside the unnamed namespace because LogCapture names Wex::CaptureAccess as its friend;
// a class inside that namespace would be a different type without access to m_records.
class CaptureAccess
{
public:
    static void append(LogCapture &capture, LogRecord record)
    {
        capture.m_records.append(std::move(record));
    }
};

IWexLogger::~IWexLogger() = default;

// Names are flat: the logger on which this is called has no influence on the result, and
// thresholds are not inherited from it.
IWexLogger &CategoryLogger::getLogger(const char *category)
{
    return loggerFor(category);
}

void CategoryLogger::writeLine(LogLevel level, const QByteArray &text) const
{
    QByteArray line;
    // Only an estimate to save reallocations; the buffer still grows when line breaks are replaced
    // by two characters each.
    line.reserve(text.size() + m_category.size() + 16);
    line.append(levelName(level)).append(" [");
    line.append(m_category.isEmpty() ? QByteArray("root") : m_category).append("] ");
    for (const char c : text) {
        switch (c) {
        case '\n':
            line.append("\\n");
            break;
        case '\r':
            line.append("\\r");
            break;
        default:
            line.append(c);
        }
    }
    line.append('\n');
    // The finished line goes out in a single call, so its prefix, text and line end are not
    // separate writes.
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

void CategoryLogger::log(LogLevel level, const QByteArray &text, const char *file, int line,
                         const char *function)
{
    if (!enabled(level))
        return;
    // A capture replaces standard error rather than adding to it. It keeps line breaks unescaped
    // and also stores file, line and function, which the standard error line leaves out.
    if (LogCapture *capture = settings().capture) {
        LogRecord record;
        record.category = QString::fromUtf8(m_category);
        record.level = level;
        record.text = QString::fromUtf8(text);
        record.file = QString::fromUtf8(file ? file : "");
        record.line = line;
        record.function = QString::fromUtf8(function ? function : "");
        CaptureAccess::append(*capture, std::move(record));
        return;
    }
    writeLine(level, text);
}

IWexLogger &WexLoggerBootstrap::getWexRootLogger()
{
    return loggerFor("");
}

// Does not check the level; WEX_LOG does that before it creates the helper. Only the pointers to
// file and function are stored, so both strings must outlive the helper, as the literals passed by
// the macro do.
LogStreamHelper::LogStreamHelper(IWexLogger &logger, LogLevel level, const char *file, int line,
                                 const char *function)
    : m_logger(logger), m_level(level), m_line(line), m_file(file), m_function(function)
{
}

// With WEX_LOG the helper is a temporary, so this runs at the end of the full statement, after the
// last value was appended.
LogStreamHelper::~LogStreamHelper()
{
    m_logger.log(m_level, m_buffer, m_file, m_line, m_function);
}

// Runs after each value, the last one included: streaming "a=" and 5 gives "a= 5 " with a trailing
// blank.
void LogStreamHelper::space()
{
    if (!m_logger.noAutoSpacing())
        m_buffer.append(' ');
}

LogStreamHelper &LogStreamHelper::operator<<(const QString &text)
{
    m_buffer.append(text.toUtf8());
    space();
    return *this;
}

LogStreamHelper &LogStreamHelper::operator<<(QLatin1String text)
{
    // Latin-1 is not UTF-8 above 0x7f; go through QString so the buffer stays UTF-8.
    m_buffer.append(QString(text).toUtf8());
    space();
    return *this;
}

LogStreamHelper &LogStreamHelper::operator<<(QChar c)
{
    m_buffer.append(QString(c).toUtf8());
    space();
    return *this;
}

LogStreamHelper &LogStreamHelper::operator<<(const QByteArray &text)
{
    m_buffer.append(text);
    space();
    return *this;
}

LogStreamHelper &LogStreamHelper::operator<<(const char *text)
{
    m_buffer.append(text ? text : "(null)");
    space();
    return *this;
}

LogStreamHelper &LogStreamHelper::operator<<(char c)
{
    m_buffer.append(c);
    space();
    return *this;
}

LogStreamHelper &LogStreamHelper::operator<<(bool value)
{
    m_buffer.append(value ? '1' : '0');
    space();
    return *this;
}

LogStreamHelper &LogStreamHelper::operator<<(int value)
{
    m_buffer.append(QByteArray::number(value));
    space();
    return *this;
}

LogStreamHelper &LogStreamHelper::operator<<(unsigned int value)
{
    m_buffer.append(QByteArray::number(value));
    space();
    return *this;
}

// Widened to 64 bits so that the same conversion fits whether long has 32 or 64 bits on the
// platform.
LogStreamHelper &LogStreamHelper::operator<<(long value)
{
    m_buffer.append(QByteArray::number(qint64(value)));
    space();
    return *this;
}

LogStreamHelper &LogStreamHelper::operator<<(unsigned long value)
{
    m_buffer.append(QByteArray::number(quint64(value)));
    space();
    return *this;
}

LogStreamHelper &LogStreamHelper::operator<<(long long value)
{
    m_buffer.append(QByteArray::number(qint64(value)));
    space();
    return *this;
}

LogStreamHelper &LogStreamHelper::operator<<(unsigned long long value)
{
    m_buffer.append(QByteArray::number(quint64(value)));
    space();
    return *this;
}

// Fifteen significant digits print 0.1 as 0.1; seventeen would show the binary rounding error.
LogStreamHelper &LogStreamHelper::operator<<(double value)
{
    m_buffer.append(QByteArray::number(value, 'g', 15));
    space();
    return *this;
}

LogStreamHelper &LogStreamHelper::operator<<(const void *pointer)
{
    m_buffer.append("0x");
    m_buffer.append(QByteArray::number(quintptr(pointer), 16));
    space();
    return *this;
}

void setGlobalLogThreshold(LogLevel level)
{
    settings().globalThreshold = level;
}

LogLevel globalLogThreshold()
{
    return settings().globalThreshold;
}

// Replaces an earlier threshold of the category. The logger need not exist yet, because the name
// is looked up at each check.
void setCategoryLogThreshold(const QByteArray &category, LogLevel level)
{
    settings().categoryThresholds.insert(category, level);
}

void clearCategoryLogThreshold(const QByteArray &category)
{
    settings().categoryThresholds.remove(category);
}

void clearCategoryLogThresholds()
{
    settings().categoryThresholds.clear();
}

void setNoAutoSpacing(bool on)
{
    settings().noAutoSpacing = on;
}

bool noAutoSpacing()
{
    return settings().noAutoSpacing;
}

// The initialisers save the old settings before the body overwrites them. Category thresholds stay
// in force: a category set to Error still drops Warning while a Debug capture lives.
LogCapture::LogCapture(LogLevel threshold)
    : m_previous(settings().capture), m_previousThreshold(settings().globalThreshold)
{
    settings().capture = this;
    settings().globalThreshold = threshold;
}

// Also discards a global threshold that was set while this capture was alive.
LogCapture::~LogCapture()
{
    settings().capture = m_previous;
    settings().globalThreshold = m_previousThreshold;
}

// Refers to the live list, which grows with further records and is emptied by clear().
const QList<LogRecord> &LogCapture::records() const
{
    return m_records;
}

void LogCapture::clear()
{
    m_records.clear();
}

QList<LogRecord> LogCapture::filtered(const QString &category, LogLevel level) const
{
    QList<LogRecord> result;
    for (const LogRecord &r : m_records) {
        if ((category.isEmpty() || r.category == category) &&
            (level == Undefined || r.level == level))
            result.append(r);
    }
    return result;
}

QStringList LogCapture::texts(const QString &category, LogLevel level) const
{
    QStringList result;
    for (const LogRecord &r : filtered(category, level))
        result.append(r.text);
    return result;
}

// Compares the whole text, not a part of it, so the blank appended after the last value counts
// unless auto spacing is off.
bool LogCapture::contains(LogLevel level, const QString &text) const
{
    for (const LogRecord &r : m_records) {
        if (r.level == level && r.text == text)
            return true;
    }
    return false;
}

} // namespace Wex
