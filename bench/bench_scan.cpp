// The floor of reading a description: one pass of Qt's stream parser over the file, touching
// every token, element name and attribute, and nothing else.
//     bench_scan FILE
#include <QCoreApplication>
#include <QFile>
#include <QXmlStreamReader>

#include <cstdio>

// Streams the file through QXmlStreamReader without building a tree, adds up the sizes of what it
// meets and prints the totals; exits with 2 on wrong usage and 1 on a file that cannot be opened
// or parsed.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_scan FILE\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "bench_scan: cannot open %s\n", argv[1]);
        return 1;
    }
    QXmlStreamReader reader(&file);
    long elements = 0;
    long attributes = 0;
    qsizetype checksum = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        ++elements;
        // Sizes count UTF-16 units, not bytes: <a b="cd"/> adds 1 for the element, then 1 + 2 for
        // its attribute, 4 in all.
        checksum += reader.name().size();
        const QXmlStreamAttributes list = reader.attributes();
        for (const QXmlStreamAttribute &attribute : list) {
            ++attributes;
            checksum += attribute.name().size() + attribute.value().size();
        }
    }
    // atEnd() is also true after a parse error, so only this check tells a malformed file from a
    // finished one and keeps partial totals from being printed.
    if (reader.hasError()) {
        std::fprintf(stderr, "bench_scan: %s:%lld:%lld: %s\n", argv[1],
                     static_cast<long long>(reader.lineNumber()),
                     static_cast<long long>(reader.columnNumber()),
                     qPrintable(reader.errorString()));
        return 1;
    }
    std::printf("%ld elements, %ld attributes, checksum %lld\n", elements, attributes,
                static_cast<long long>(checksum));
    return 0;
}
