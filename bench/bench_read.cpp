// The read phase alone, repeated in one process: the quick loop for work on the reader. Prints
// the time of each read and the median; the peak of a read is bench_pipeline's to measure.
//     bench_read FILE [IDL_INFO] [RUNS]
#include <CodeGen/XmlReader.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_read FILE [IDL_INFO] [RUNS]\n");
        return 2;
    }
    const QString idlInfo = args.value(2);
    const int runs = std::max(1, args.value(3, QStringLiteral("5")).toInt());
    QVector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        auto reader = std::make_unique<CodeGen::XmlReader>();
        if (!reader->readServiceFile(args.at(1), idlInfo, nullptr)) {
            std::fprintf(stderr, "bench_read: %s\n", qPrintable(reader->errorString()));
            return 1;
        }
        times.append(timer.nsecsElapsed() / 1e6);
        reader.reset();
        std::printf("read %.1f ms\n", times.last());
    }
    std::sort(times.begin(), times.end());
    std::printf("median %.1f ms\n", times.at(times.size() / 2));
    return 0;
}
