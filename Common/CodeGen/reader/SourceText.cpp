#include "reader/SourceText_p.h"
#include "reader/XmlGuard_p.h"

#include <QChar>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace CodeGen {

// An encoding name as XML allows it: [A-Za-z] ([A-Za-z0-9._] | '-')*.
bool isEncodingName(const QByteArray &name)
{
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (name.isEmpty() || !letter(name.at(0)))
        return false;
    return std::all_of(name.cbegin() + 1, name.cend(), [&](char c) {
        return letter(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    });
}

// The encoding named by the XML declaration at the start of raw, or empty text.
QByteArray declaredEncoding(const QByteArray &raw)
{
    // "<?xml-stylesheet" and the like are processing instructions, not the declaration.
    if (!raw.startsWith("<?xml") || raw.size() < 6 || !QChar::isSpace(uchar(raw.at(5))))
        return QByteArray();
    const qsizetype end = raw.indexOf("?>");
    const QByteArray declaration = raw.left(end < 0 ? DeclarationBytes : end);
    qsizetype pos = declaration.indexOf("encoding");
    if (pos < 0)
        return QByteArray();
    pos += 8;
    const auto skipBlanks = [&] {
        while (pos < declaration.size() && QChar::isSpace(uchar(declaration.at(pos))))
            ++pos;
    };
    skipBlanks();
    if (pos >= declaration.size() || declaration.at(pos) != '=')
        return QByteArray();
    ++pos;
    skipBlanks();
    if (pos >= declaration.size() || (declaration.at(pos) != '"' && declaration.at(pos) != '\''))
        return QByteArray();
    const qsizetype close = declaration.indexOf(declaration.at(pos), pos + 1);
    if (close < 0)
        return QByteArray();
    return declaration.mid(pos + 1, close - pos - 1);
}

std::optional<QStringConverter::Encoding>
restartableEncoding(std::optional<QStringConverter::Encoding> detected, const QByteArray &declared)
{
    const std::optional<QStringConverter::Encoding> encoding =
        declared.isEmpty() ? std::optional(detected.value_or(QStringConverter::Utf8))
                           : QStringConverter::encodingForName(declared.constData());
    if (!encoding)
        return std::nullopt;
    switch (*encoding) {
    case QStringConverter::Utf8:
    case QStringConverter::Utf16LE:
    case QStringConverter::Utf16BE:
    case QStringConverter::Utf32LE:
    case QStringConverter::Utf32BE:
    case QStringConverter::Latin1:
        return encoding;
    default:
        return std::nullopt;
    }
}

QString decodeFrom(const QString &fileName, qint64 byte, QStringConverter::Encoding encoding,
                   qint64 characters)
{
    // The most bytes one character (UTF-16 code unit) takes in the encoding.
    qint64 bytesPerCharacter = 4;
    if (encoding == QStringConverter::Latin1)
        bytesPerCharacter = 1;
    else if (encoding == QStringConverter::Utf16LE || encoding == QStringConverter::Utf16BE)
        bytesPerCharacter = 2;
    else if (encoding == QStringConverter::Utf8)
        bytesPerCharacter = 3;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(byte))
        return QString();
    // A few bytes more for a character cut at the end, which the decoder holds back.
    return decodeAt(file.read(characters * bytesPerCharacter + 4), byte, encoding);
}

QString decodeAt(QByteArrayView bytes, qint64 byte, QStringConverter::Encoding encoding)
{
    // Inside the file a byte-order mark is a character like any other; at its start the first
    // decoder took it for the mark.
    QStringConverter::Flags flags = QStringConverter::Flag::ConvertInvalidToNull;
    if (byte > 0)
        flags |= QStringConverter::Flag::ConvertInitialBom;
    QStringDecoder decoder(encoding, flags);
    return decoder.decode(bytes);
}

QString XmlGuard::decodedText(const QByteArray &data)
{
    const QByteArray head = data.left(DeclarationBytes);
    const std::optional<QStringConverter::Encoding> detected =
        QStringConverter::encodingForData(head, u'<');
    const QByteArray declared = detected ? QByteArray() : declaredEncoding(head);
    QStringDecoder decoder = declared.isEmpty()
                                 ? QStringDecoder(detected.value_or(QStringConverter::Utf8))
                                 : QStringDecoder(declared.constData());
    if (!decoder.isValid())
        return QString();
    QString text = decoder.decode(data);
    return decoder.hasError() ? QString() : text;
}

qsizetype countLineFeeds(QStringView text)
{
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    qsizetype count = 0;
#if defined(__SSE2__)
    // Eight characters at a time; each lane counts up to 0xFFFF before the sum is taken.
    const __m128i lineFeed = _mm_set1_epi16(u'\n');
    while (end - p >= 8) {
        const char16_t *const stop = p + 8 * std::min<qsizetype>((end - p) / 8, 0xFFFF);
        __m128i lanes = _mm_setzero_si128();
        for (; p != stop; p += 8) {
            const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            lanes = _mm_sub_epi16(lanes, _mm_cmpeq_epi16(chars, lineFeed));
        }
        // The lanes as unsigned numbers, added up in pairs into four sums.
        const __m128i low = _mm_and_si128(lanes, _mm_set1_epi32(0xFFFF));
        const __m128i sums = _mm_add_epi32(low, _mm_srli_epi32(lanes, 16));
        alignas(16) quint32 four[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(four), sums);
        count += qsizetype(four[0]) + four[1] + four[2] + four[3];
    }
#else
    // Four characters at a time, in a 64-bit word.
    constexpr quint64 lineFeeds = 0x000A000A000A000AULL;
    constexpr quint64 low = 0x7FFF7FFF7FFF7FFFULL;
    while (end - p >= 4) {
        const char16_t *const stop = p + 4 * std::min<qsizetype>((end - p) / 4, 0xFFFF);
        quint64 lanes = 0;
        for (; p != stop; p += 4) {
            quint64 word;
            std::memcpy(&word, p, sizeof word);
            const quint64 x = word ^ lineFeeds;
            // The top bit of a lane is set where the lane is zero, that is a line feed.
            const quint64 zero = ~(((x & low) + low) | x | low);
            lanes += zero >> 15;
        }
        count += qsizetype(((lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) + ((lanes >> 32) & 0xFFFF) +
                            (lanes >> 48)));
    }
#endif
    for (; p != end; ++p)
        count += *p == u'\n';
    return count;
}

} // namespace CodeGen
