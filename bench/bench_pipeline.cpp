// Benchmark of the whole pipeline (read, build, generateData, writeSql of both scripts) against
// the DOM baseline (parse the same file into a QDomDocument, visit every element and attribute,
// free the document), on synthetic service descriptions of growing size.
//
// Every measurement runs in a fresh child process (this program started again with --child),
// so that each one starts with a clean heap and its peak resident memory is its own. The child
// resets its high-water mark before each phase (/proc/self/clear_refs) and reports the phase's
// time and peak; the driver prints the medians over all runs.
#include "ServiceGenerator.h"

#include <CodeGen/SqlGenerator.h>
#include <CodeGen/StructBuilder.h>
#include <CodeGen/XmlReader.h>
#include <WexLogger/WexLogConfig.h>
#include <wextools/wextools_filesystem.h>

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>
#include <QVector>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// --- child side: measurements -------------------------------------------------------------

// Peak resident set size (kB) since the last reset; 0 when /proc is not available. Reads with
// plain system calls into a fixed buffer: an allocation here could make malloc tidy up after
// the phase just measured, and that work would fall between two timed phases.
long peakKb()
{
    static char buffer[8192];
    const int fd = open("/proc/self/status", O_RDONLY);
    if (fd < 0)
        return 0;
    // One byte less than the buffer holds, which leaves room for the terminating zero that
    // strstr() needs.
    const ssize_t n = read(fd, buffer, sizeof buffer - 1);
    close(fd);
    if (n <= 0)
        return 0;
    buffer[n] = '\0';
    const char *line = std::strstr(buffer, "VmHWM:");
    // The label is six characters long. strtol() skips the blanks after it and stops at the unit,
    // so "VmHWM:   20480 kB" gives 20480.
    return line ? std::strtol(line + 6, nullptr, 10) : 0;
}

// Makes the next peakKb() the peak since now. Writing 5 to clear_refs resets the high-water
// mark to the current resident size (Linux 4.0 and later).
bool resetPeak()
{
    const int fd = open("/proc/self/clear_refs", O_WRONLY);
    if (fd < 0)
        return false;
    const bool ok = write(fd, "5", 1) == 1;
    close(fd);
    return ok;
}

// Measures one phase at a time between start() and stop() and prints "phase <name> <wall ms> <peak
// kB> <cpu ms>". parseSample() splits that line at single spaces and expects five words, so a
// phase name must not contain a space and a change of the format has to be made in both places.
class PhaseReporter
{
public:
    // Tried once here. If the kernel refuses, start() leaves the mark alone and each reported peak
    // covers the time since the process began, so a later phase can't show less than an earlier
    // one.
    PhaseReporter() { m_resettable = resetPeak(); }
    void start()
    {
        if (m_resettable)
            resetPeak();
        // The clocks are read after the reset, so its cost is not charged to the phase; the wall
        // timer starts last.
        m_cpuStart = cpuMs();
        m_timer.start();
    }
    void stop(const char *phase)
    {
        // Both times are taken before peakKb() and the printing, which keeps the reporting itself
        // out of the figures.
        const double ms = m_timer.nsecsElapsed() / 1e6;
        const double cpu = cpuMs() - m_cpuStart;
        std::printf("phase %s %.3f %ld %.3f\n", phase, ms, peakKb(), cpu);
        if (std::getenv("BENCH_HEAP")) {
            const struct mallinfo2 mi = mallinfo2();
            // Goes to standard error because the driver parses standard output. The shift by 20
            // turns bytes into whole MiB, rounded down.
            std::fprintf(stderr, "heap after %s: %zu MiB in use, %zu MiB free in the arena\n",
                         phase, mi.uordblks >> 20, mi.fordblks >> 20);
        }
        // Anything still buffered is written here, between two phases, and not during the next
        // timed one.
        std::fflush(stdout);
    }

private:
    // User and system time of this process: less disturbed than wall time by other work on
    // the machine.
    static double cpuMs()
    {
        struct rusage usage;
        getrusage(RUSAGE_SELF, &usage);
        // Seconds are scaled up and microseconds down to ms: 1 s and 250000 us of user time plus
        // 50000 us of system time give 1000 + 300 = 1300 ms.
        return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
               (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    }

    QElapsedTimer m_timer;
    double m_cpuStart = 0;
    bool m_resettable = false;
};

// Touches every element and attribute below and including `element`, in document order.
void visit(const QDomElement &element, long *elements, long *attributes, qsizetype *checksum)
{
    // The checksum adds up the lengths of names and values, not their characters. For <a
    // b="cd"><e/></a> the result is 2 elements, 1 attribute and a checksum of 1 + 1 + 2 + 1 = 5.
    ++*elements;
    *checksum += element.tagName().size();
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.count(); ++i) {
        const QDomAttr attribute = map.item(i).toAttr();
        ++*attributes;
        *checksum += attribute.name().size() + attribute.value().size();
    }
    // Steps over text and comment nodes, so these add nothing to the counts. The recursion goes as
    // deep as the elements are nested.
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement())
        visit(child, elements, attributes, checksum);
}

// Runs the baseline in a child process: the phases "parse", "walk" and "free", then a "count"
// line. Any failure returns 1, which makes the driver discard what was printed so far.
int childDom(const QString &path)
{
    PhaseReporter phases;
    phases.start();
    // Held by pointer so that reset() below can free the tree at a chosen moment and that work can
    // be timed as a phase of its own.
    auto doc = std::make_unique<QDomDocument>();
    {
        // The inner scope closes the file before the phase stops, so opening, reading and closing
        // all count as parsing.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "bench_pipeline: cannot open %s\n", qPrintable(path));
            return 1;
        }
        QString message;
        int line = 0;
        int column = 0;
        // The false turns namespace processing off: names stay as written in the file, prefix
        // included.
        if (!doc->setContent(&file, false, &message, &line, &column)) {
            std::fprintf(stderr, "bench_pipeline: %s:%d:%d: %s\n", qPrintable(path), line, column,
                         qPrintable(message));
            return 1;
        }
    }
    phases.stop("parse");

    phases.start();
    long elements = 0;
    long attributes = 0;
    qsizetype checksum = 0;
    visit(doc->documentElement(), &elements, &attributes, &checksum);
    phases.stop("walk");

    phases.start();
    // DOM nodes are reference-counted handles. Those used by visit() are gone by now, so dropping
    // the document really releases the whole tree inside this phase.
    doc.reset();
    phases.stop("free");
    // Printed after the last phase so that it is in no measurement. parseSample() uses the first
    // two numbers and ignores the checksum.
    std::printf("count %ld %ld %lld\n", elements, attributes, static_cast<long long>(checksum));
    return 0;
}

// Runs the pipeline once in a child process. The driver fills either idlInfo or configDir and
// leaves the other empty, depending on --lookup. Every failure returns 1, even when some phases
// have already been reported, and the driver then drops the run.
int childPipeline(const QString &path, const QString &idlInfo, const QString &configDir,
                  const QString &outDir)
{
    // Has to happen before the reader starts; with an empty configDir the library keeps its own
    // directories.
    if (!configDir.isEmpty())
        Wex::setDirectories(Wex::ConfigFile, {configDir});
    // BENCH_LOG=debug|info|warning|error changes the threshold of the library's records.
    const QByteArray level = qgetenv("BENCH_LOG").toLower();
    // Lower-casing above lets "DEBUG" match as well. A value without a branch here, or no variable
    // at all, leaves the library's threshold as it is.
    if (level == "debug")
        Wex::setGlobalLogThreshold(Wex::Debug);
    else if (level == "info")
        Wex::setGlobalLogThreshold(Wex::Info);
    else if (level == "error")
        Wex::setGlobalLogThreshold(Wex::Error);
    // Done before the first phase, so creating the directory is not charged to writing.
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "bench_pipeline: cannot create %s\n", qPrintable(outDir));
        return 1;
    }
    PhaseReporter phases;
    try {
        phases.start();
        // The three objects live on the heap so that they survive the phase that creates them and
        // can be destroyed in the "free" phase. The builder is given a plain pointer to the
        // reader, the generator one to each of the two.
        auto reader = std::make_unique<CodeGen::XmlReader>();
        if (!reader->readServiceFile(path, idlInfo, nullptr)) {
            std::fprintf(stderr, "bench_pipeline: reading failed: %s\n",
                         qPrintable(reader->errorString()));
            return 1;
        }
        phases.stop("read");

        phases.start();
        auto builder = std::make_unique<CodeGen::StructBuilder>(reader.get());
        if (!builder->buildStructures()) {
            std::fprintf(stderr, "bench_pipeline: building failed\n");
            return 1;
        }
        phases.stop("build");

        phases.start();
        auto generator = std::make_unique<CodeGen::SqlGenerator>(reader.get(), builder.get());
        if (!generator->generateData(1)) {
            std::fprintf(stderr, "bench_pipeline: generateData failed\n");
            return 1;
        }
        phases.stop("generate");

        phases.start();
        const QString prefix = outDir + QLatin1Char('/');
        // The second script is written only if the first succeeded; both together make up the
        // "write" phase.
        if (!generator->writeSql(prefix, CodeGen::Global) ||
            !generator->writeSql(prefix, CodeGen::Exercise)) {
            std::fprintf(stderr, "bench_pipeline: writeSql failed\n");
            return 1;
        }
        phases.stop("write");

        phases.start();
        // Destroyed in reverse order of creation, because the generator was given pointers to the
        // other two and the builder one to the reader. Another order could leave a destructor with
        // a dangling pointer.
        generator.reset();
        builder.reset();
        reader.reset();
        phases.stop("free");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_pipeline: %s\n", e.what());
        return 1;
    }
    return 0;
}

// --- driver side --------------------------------------------------------------------------

struct Sample
{
    // One child's figures, keyed by the phase names it printed. Readers use value(), so a phase
    // that was not reported counts as 0.
    QMap<QString, double> ms;
    QMap<QString, double> cpuMs;
    QMap<QString, double> peakMiB;
    // Filled from the "count" line, which only the DOM child prints; both counts stay 0 for a
    // pipeline run.
    long elements = 0;
    long attributes = 0;
};

// Starts this program again with `args`, returns what it printed on standard output. The
// child's standard error passes through, so its log records and failures stay visible.
bool runChild(const QStringList &args, QByteArray *output)
{
    const QByteArray self = QCoreApplication::applicationFilePath().toLocal8Bit();
    QList<QByteArray> storage{self};
    for (const QString &arg : args)
        storage.append(arg.toLocal8Bit());
    // These are raw pointers into the arrays in storage, so storage must neither change nor go out
    // of scope before execv(). Building the list before the fork leaves the child with little more
    // than system calls to make.
    QVector<char *> argv;
    for (QByteArray &arg : storage)
        argv.append(arg.data());
    // execv() finds the end of the list by this null pointer.
    argv.append(nullptr);

    int fds[2];
    if (pipe(fds) != 0)
        return false;
    // Pending output is written now, so the driver's text comes before the child's and the forked
    // process inherits no unwritten copy.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        // The write end becomes the child's standard output. Both original descriptors are then
        // closed, so the started program holds no spare ends of the pipe.
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execv(argv[0], argv.data());
        // Reached only when execv() fails. _exit() ends the process without running the exit
        // handlers it inherited from the driver.
        std::fprintf(stderr, "bench_pipeline: exec failed: %s\n", std::strerror(errno));
        _exit(127);
    }
    // The parent must give up its own write end: while any copy is open, read() never reports the
    // end of the output and the loop below would hang.
    close(fds[1]);
    output->clear();
    char buffer[4096];
    // The pipe is drained before waitpid(). The other way round, a child that fills the pipe would
    // block on writing while the parent waits for it to exit. An interrupted read is retried; any
    // other error ends the loop like the end of the output.
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0)
            output->append(buffer, static_cast<int>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal counts as failed, just like a non-zero exit code; *output may
    // then hold an incomplete report.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Reads the lines printed by PhaseReporter::stop() and childDom() and skips all others. Returns
// false when there was no phase line; a phase named twice keeps its last figures.
bool parseSample(const QByteArray &output, Sample *sample)
{
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.value(0) == "phase" && parts.size() == 5) {
            const QString phase = QString::fromLatin1(parts.at(1));
            sample->ms[phase] = parts.at(2).toDouble();
            // The peak arrives in kB and is stored in MiB: "phase read 12.500 20480 11.000" gives
            // 12.5 ms, 20 MiB and 11 ms of CPU time.
            sample->peakMiB[phase] = parts.at(3).toDouble() / 1024.0;
            sample->cpuMs[phase] = parts.at(4).toDouble();
        } else if (parts.value(0) == "count" && parts.size() >= 3) {
            sample->elements = parts.at(1).toLong();
            sample->attributes = parts.at(2).toLong();
        }
    }
    return !sample->ms.isEmpty();
}

// Takes its argument by value because it sorts it; the caller's order is kept. An empty list gives
// 0.
double median(QVector<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const int n = values.size();
    // The middle value for an odd count, the mean of the two middle ones for an even count: {3, 1,
    // 2} gives 2 and {4, 1, 3, 2} gives 2.5.
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

using Figures = QMap<QString, double> Sample::*;

// Adds up the named phases of one run; the member pointer selects which map of the sample to read,
// wall time by default.
double total(const Sample &s, const QStringList &phases, Figures figures = &Sample::ms)
{
    double sum = 0;
    for (const QString &phase : phases)
        sum += (s.*figures).value(phase);
    return sum;
}

// The highest value over all phases, "free" included. Peaks are levels and not amounts, so they
// are not added: 50, 120 and 90 MiB give 120.
double peak(const Sample &s)
{
    double max = 0;
    for (double value : s.peakMiB)
        max = std::max(max, value);
    return max;
}

// The names must match those passed to PhaseReporter::stop(), or the figures silently become 0.
// Here freeing belongs to the total, unlike in the pipeline's list.
const QStringList kDomPhases{QStringLiteral("parse"), QStringLiteral("walk"),
                             QStringLiteral("free")};
// The pipeline's time is these four phases; freeing the model is reported beside it.
const QStringList kPipelinePhases{QStringLiteral("read"), QStringLiteral("build"),
                                  QStringLiteral("generate"), QStringLiteral("write")};

// One row of each report table. Without a baseline the DOM fields keep their zeros, which ratio()
// turns into empty cells.
struct SizeResult
{
    int tables = 0;
    double fileMiB = 0;
    long elements = 0;
    long attributes = 0;
    QMap<QString, double> domMs; // per phase, median
    double domTotalMs = 0;
    double domPeakMiB = 0;
    QMap<QString, double> pipeMs;      // per phase, median
    QMap<QString, double> pipePeakMiB; // per phase, median
    double pipeTotalMs = 0;
    double pipePeakTotalMiB = 0;
    QMap<QString, double> pipeCpuMs; // per phase, median
    double domCpuMs = 0;
    double pipeCpuTotalMs = 0;
};

// Collects one figure of one phase across the runs, one value per run, ready for median().
QVector<double> column(const QVector<Sample> &samples, const QString &phase, Figures figures)
{
    QVector<double> values;
    for (const Sample &s : samples)
        values.append((s.*figures).value(phase));
    return values;
}

QString fmt(double value, int decimals = 0)
{
    return QString::number(value, 'f', decimals);
}

// 150 against 100 gives "1.50x". An empty string when b is 0, which also avoids the division.
QString ratio(double a, double b)
{
    return b > 0 ? fmt(a / b, 2) + QLatin1Char('x') : QString();
}

// Writes the Markdown tables to any stream; the driver calls it once for standard output and again
// for the report file.
void printReport(QTextStream &out, const QVector<SizeResult> &results, int runs, bool baseline)
{
    // Tests the same variable as main() does in the child processes, so the heading states the
    // setting they ran with.
    out << "Medians of " << runs << " run(s) per scenario; times in ms, peak resident memory in "
        << "MiB (each scenario in its own process; glibc's fast bins "
        << (qEnvironmentVariableIsEmpty("BENCH_GLIBC_DEFAULTS") ? "off, as in codegen-sql"
                                                                : "at their default")
        << ").\n\n";
    out << "| tables | file MiB | elements | DOM ms | DOM peak | read | build | generateData | "
           "writeSql | pipeline ms | pipeline peak | time vs DOM | peak vs DOM |\n";
    out << "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    for (const SizeResult &r : results) {
        // Cells without a baseline are left empty but still written, because each row needs as
        // many cells as the header.
        out << "| " << r.tables << " | " << fmt(r.fileMiB, 1) << " | "
            << (baseline ? QString::number(r.elements) : QString()) << " | "
            << (baseline ? fmt(r.domTotalMs) : QString()) << " | "
            << (baseline ? fmt(r.domPeakMiB) : QString()) << " | "
            << fmt(r.pipeMs.value(QStringLiteral("read"))) << " | "
            << fmt(r.pipeMs.value(QStringLiteral("build"))) << " | "
            << fmt(r.pipeMs.value(QStringLiteral("generate"))) << " | "
            << fmt(r.pipeMs.value(QStringLiteral("write"))) << " | " << fmt(r.pipeTotalMs) << " | "
            << fmt(r.pipePeakTotalMiB) << " | " << ratio(r.pipeTotalMs, r.domTotalMs) << " | "
            << ratio(r.pipePeakTotalMiB, r.domPeakMiB) << " |\n";
    }
    out << "\nDetail (medians): DOM parse / walk / free ms; pipeline peak MiB per phase "
           "read / build / generateData / writeSql; freeing the model ms (not in the total).\n\n";
    out << "| tables | DOM parse | DOM walk | DOM free | peak read | peak build | peak generate | "
           "peak write | free model ms |\n";
    out << "|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    for (const SizeResult &r : results) {
        out << "| " << r.tables << " | " << fmt(r.domMs.value(QStringLiteral("parse"))) << " | "
            << fmt(r.domMs.value(QStringLiteral("walk"))) << " | "
            << fmt(r.domMs.value(QStringLiteral("free"))) << " | "
            << fmt(r.pipePeakMiB.value(QStringLiteral("read"))) << " | "
            << fmt(r.pipePeakMiB.value(QStringLiteral("build"))) << " | "
            << fmt(r.pipePeakMiB.value(QStringLiteral("generate"))) << " | "
            << fmt(r.pipePeakMiB.value(QStringLiteral("write"))) << " | "
            << fmt(r.pipeMs.value(QStringLiteral("free"))) << " |\n";
    }
    out << "\nCPU time (user + system ms, medians): less disturbed than wall time by other work "
           "on the machine.\n\n";
    out << "| tables | DOM | read | build | generateData | writeSql | pipeline | pipeline vs DOM "
           "|\n";
    out << "|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    for (const SizeResult &r : results) {
        out << "| " << r.tables << " | " << (baseline ? fmt(r.domCpuMs) : QString()) << " | "
            << fmt(r.pipeCpuMs.value(QStringLiteral("read"))) << " | "
            << fmt(r.pipeCpuMs.value(QStringLiteral("build"))) << " | "
            << fmt(r.pipeCpuMs.value(QStringLiteral("generate"))) << " | "
            << fmt(r.pipeCpuMs.value(QStringLiteral("write"))) << " | " << fmt(r.pipeCpuTotalMs)
            << " | " << ratio(r.pipeCpuTotalMs, r.domCpuMs) << " |\n";
    }
    // Compares the smallest size with the largest, relying on the driver having sorted the sizes.
    // From 1000 to 16000 tables the size factor is 16.0; a time factor near it means linear
    // growth.
    if (results.size() >= 2) {
        const SizeResult &small = results.first();
        const SizeResult &large = results.last();
        out << "\nScaling " << small.tables << " -> " << large.tables << " tables (x"
            << fmt(double(large.tables) / small.tables, 1) << "): pipeline time x"
            << fmt(large.pipeTotalMs / small.pipeTotalMs, 2);
        if (baseline)
            out << ", DOM time x" << fmt(large.domTotalMs / small.domTotalMs, 2);
        out << ", pipeline peak x" << fmt(large.pipePeakTotalMiB / small.pipePeakTotalMiB, 2)
            << ".\n";
    }
    // QTextStream keeps its own buffer. For the report file the text must reach the QSaveFile
    // here, since the driver commits it while the stream still exists.
    out.flush();
}

void usage()
{
    std::fprintf(stderr,
                 "usage: bench_pipeline [--sizes 1000,4000,16000] [--runs 5] [--work DIR]\n"
                 "                      [--lookup idl|config] [--no-baseline] [--report FILE]\n"
                 "                      [--glibc-defaults]\n"
                 "Generates the service descriptions under DIR (default bench-work), writes the\n"
                 "scripts of the last run of each size to DIR/out/<tables>/ and prints the\n"
                 "medians as tables (also written to FILE when given). Every measured process\n"
                 "turns glibc's fast bins off as codegen-sql does; --glibc-defaults keeps them.\n");
}

// Parses the options, then generates the input, runs the children and condenses their samples for
// each size, and reports at the end. Returns 2 for wrong usage and 1 as soon as a child fails, in
// which case no report is printed.
int driver(const QStringList &args)
{
    QList<int> sizes{1000, 4000, 16000};
    int runs = 5;
    QString work = QStringLiteral("bench-work");
    QString lookup = QStringLiteral("idl");
    QString reportFile;
    bool baseline = true;
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        // Empty when the option is the last argument. For --sizes, --runs and --lookup the check
        // after the loop then rejects it.
        const QString value = args.value(i + 1);
        if (arg == QLatin1String("--sizes")) {
            sizes.clear();
            // Empty parts are dropped, so "1000,,4000" means two sizes, while "1000,x" is refused.
            for (const QString &part : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                bool ok = false;
                const int n = part.toInt(&ok);
                if (!ok || n < 1) {
                    usage();
                    return 2;
                }
                sizes.append(n);
            }
            ++i;
        } else if (arg == QLatin1String("--runs")) {
            // Text that is no number becomes 0 and is caught by the check below.
            runs = value.toInt();
            ++i;
        } else if (arg == QLatin1String("--work")) {
            work = value;
            ++i;
        } else if (arg == QLatin1String("--lookup")) {
            lookup = value;
            ++i;
        } else if (arg == QLatin1String("--report")) {
            reportFile = value;
            ++i;
        } else if (arg == QLatin1String("--no-baseline")) {
            baseline = false;
        } else if (arg == QLatin1String("--glibc-defaults")) {
            // Passed on through the environment, which the child processes inherit.
            qputenv("BENCH_GLIBC_DEFAULTS", "1");
        } else {
            usage();
            return 2;
        }
    }
    if (sizes.isEmpty() || runs < 1 ||
        (lookup != QLatin1String("idl") && lookup != QLatin1String("config"))) {
        usage();
        return 2;
    }
    std::sort(sizes.begin(), sizes.end());
    work = QDir(work).absolutePath();

    QVector<SizeResult> results;
    for (int tables : sizes) {
        const QString dir = work + QStringLiteral("/input/") + QString::number(tables);
        const QString outDir = work + QStringLiteral("/out/") + QString::number(tables);
        QByteArray output;
        // Generated in a child too, so that the driver itself stays small.
        if (!runChild(
                {QStringLiteral("--child"), QStringLiteral("gen"), QString::number(tables), dir},
                &output))
            return 1;
        // The generating child returns just its exit code, so the paths are worked out again from
        // the same directory.
        const Bench::GeneratedFiles files = Bench::filesFor(dir);
        SizeResult r;
        r.tables = tables;
        r.fileMiB = QFileInfo(files.mainServiceFile).size() / (1024.0 * 1024.0);
        std::fprintf(stderr, "bench_pipeline: %d tables (%.1f MiB), %d run(s)\n", tables, r.fileMiB,
                     runs);

        QVector<Sample> dom;
        QVector<Sample> pipe;
        const QStringList domArgs{QStringLiteral("--child"), QStringLiteral("dom"),
                                  files.mainServiceFile};
        // Arguments are told apart by position. The unused lookup path is passed as an empty
        // argument and not left out, because main() expects seven including the program name.
        const QStringList pipeArgs{QStringLiteral("--child"),
                                   QStringLiteral("pipeline"),
                                   files.mainServiceFile,
                                   lookup == QLatin1String("idl") ? files.idlInfoFile : QString(),
                                   lookup == QLatin1String("config") ? files.configDir : QString(),
                                   outDir};
        for (int run = 0; run < runs; ++run) {
            // Alternate the order so that neither side always runs on a warmer machine.
            for (int step = 0; step < 2; ++step) {
                // Run 0 measures the DOM first and then the pipeline, run 1 the pipeline first,
                // and so on.
                const bool domStep = (run + step) % 2 == 0;
                if (domStep && !baseline)
                    continue;
                Sample s;
                // The output is parsed only after a successful exit; one failed run ends the whole
                // benchmark.
                if (!runChild(domStep ? domArgs : pipeArgs, &output) || !parseSample(output, &s)) {
                    std::fprintf(stderr, "bench_pipeline: %s run failed at %d tables\n",
                                 domStep ? "DOM" : "pipeline", tables);
                    return 1;
                }
                (domStep ? dom : pipe).append(s);
            }
        }

        if (baseline) {
            // Each run reads the same file, so the first sample's counts stand for all. first()
            // needs a non-empty list, which runs >= 1 ensures.
            r.elements = dom.first().elements;
            r.attributes = dom.first().attributes;
            for (const QString &phase : kDomPhases)
                r.domMs[phase] = median(column(dom, phase, &Sample::ms));
            QVector<double> totals, peaks, cpu;
            for (const Sample &s : dom) {
                totals.append(total(s, kDomPhases));
                peaks.append(peak(s));
                cpu.append(total(s, kDomPhases, &Sample::cpuMs));
            }
            r.domTotalMs = median(totals);
            r.domPeakMiB = median(peaks);
            r.domCpuMs = median(cpu);
        }
        // "free" is added for the detail table only; the totals below leave it out.
        for (const QString &phase : kPipelinePhases + QStringList{QStringLiteral("free")}) {
            r.pipeMs[phase] = median(column(pipe, phase, &Sample::ms));
            r.pipePeakMiB[phase] = median(column(pipe, phase, &Sample::peakMiB));
            r.pipeCpuMs[phase] = median(column(pipe, phase, &Sample::cpuMs));
        }
        // Totals are formed per run before the median, so a row's phases need not add up to its
        // total. With two phases taking 1 and 5, 2 and 1, 9 and 2 ms, the phase medians are 2 and
        // 2, but the median total is 6.
        QVector<double> totals, peaks, cpu;
        for (const Sample &s : pipe) {
            totals.append(total(s, kPipelinePhases));
            peaks.append(peak(s));
            cpu.append(total(s, kPipelinePhases, &Sample::cpuMs));
        }
        r.pipeTotalMs = median(totals);
        r.pipePeakTotalMiB = median(peaks);
        r.pipeCpuTotalMs = median(cpu);
        results.append(r);
    }

    QTextStream out(stdout);
    printReport(out, results, runs, baseline);
    if (!reportFile.isEmpty()) {
        // QSaveFile writes to a temporary file and replaces the target only on commit(), so an
        // existing report is not left half overwritten.
        QSaveFile file(reportFile);
        if (file.open(QIODevice::WriteOnly)) {
            QTextStream report(&file);
            printReport(report, results, runs, baseline);
            file.commit();
        }
    }
    return 0;
}

} // namespace

// Serves both roles: with --child it does a single job and exits, otherwise it is the driver that
// starts such children. The argument counts checked below include the program name and "--child".
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--child")) {
        // Baseline and pipeline run with the allocator as codegen-sql sets it (glibc's fast bins
        // off, see there), unless the driver was told to keep glibc's defaults.
        if (qEnvironmentVariableIsEmpty("BENCH_GLIBC_DEFAULTS"))
            mallopt(M_MXFAST, 0);
        // A buffer of its own, so that the first report allocates nothing (see peakKb()).
        static char stdoutBuffer[4096];
        // Must come before anything is printed. The buffer is static because the stream still uses
        // it when it is flushed at exit, after main() has returned.
        std::setvbuf(stdout, stdoutBuffer, _IOLBF, sizeof stdoutBuffer);
        const QString mode = args.value(2);
        if (mode == QLatin1String("dom") && args.size() == 4)
            return childDom(args.at(3));
        if (mode == QLatin1String("pipeline") && args.size() == 7)
            return childPipeline(args.at(3), args.at(4), args.at(5), args.at(6));
        if (mode == QLatin1String("gen") && args.size() == 5) {
            Bench::GeneratedFiles files;
            QString error;
            // The order is table count, then directory, as the driver passes them; it has already
            // checked that the count is a number of at least 1.
            if (!Bench::generateServices(args.at(4), args.at(3).toInt(), &files, &error)) {
                std::fprintf(stderr, "bench_pipeline: %s\n", qPrintable(error));
                return 1;
            }
            return 0;
        }
        usage();
        return 2;
    }
    return driver(args);
}
