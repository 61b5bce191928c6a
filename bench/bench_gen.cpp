// Writes a synthetic pair of service descriptions for the benchmarks:
//     bench_gen <tables> <directory>
#include "ServiceGenerator.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool ok = false;
    // The count is parsed only when exactly two arguments follow the program name. Otherwise ok
    // stays false, so a missing argument and a count such as "12x" both end in the usage text and
    // exit code 2.
    const int tables = args.size() == 3 ? args.at(1).toInt(&ok) : 0;
    if (!ok || tables < 1) {
        std::fprintf(stderr, "usage: bench_gen <tables> <directory>\n");
        return 2;
    }
    Bench::GeneratedFiles files;
    QString error;
    if (!Bench::generateServices(args.at(2), tables, &files, &error)) {
        std::fprintf(stderr, "bench_gen: %s\n", qPrintable(error));
        return 1;
    }
    // Standard output carries just the paths, one per line; messages go to standard error.
    std::printf("%s\n%s\n%s\n", qPrintable(files.mainServiceFile),
                qPrintable(files.secondServiceFile), qPrintable(files.idlInfoFile));
    return 0;
}
