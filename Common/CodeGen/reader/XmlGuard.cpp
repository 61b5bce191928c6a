#include "reader/XmlGuard_p.h"
#include "reader/CompactTree_p.h"
#include "reader/DomTreeBuilder_p.h"
#include "reader/EntityExpansion_p.h"
#include "reader/SourceText_p.h"

#include <QBuffer>
#include <QDomDocument>
#include <QHash>
#include <QIODevice>
#include <QSet>
#include <QStringDecoder>
#include <QVector>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>
#include <optional>
#include <type_traits>

namespace CodeGen {

namespace {

// Raw bytes read from the device at a time.
constexpr qint64 RawChunkBytes = 8192;
// Characters handed to the parser at a time, so that a construct under way is measured
// between pieces, before the parser has spent much on it.
constexpr qint64 PieceChars = 8192;
// Text already judged is dropped once this much has piled up.
constexpr qsizetype TrimChars = 256 * 1024;

const QString encodingError = QStringLiteral("Encountered incorrectly encoded content.");

// What the parser may hold of one construct it has not finished yet. Constructs with a
// terminator hold no markup and expand nothing (entities are counted before parsing), so they
// may go to the parser whole.
struct SpanRule
{
    const char *opening; // how the construct starts in the text
    qint64 limit;        // characters from the opening to the end of the construct
    const char *terminator;
    bool hasAttributes;
    const char *what;
};

// Longer openings first: the first rule whose opening matches decides.
// clang-format off
const SpanRule spanRules[] = {
    {"<!--",      XmlGuard::MaxFileBytes, "-->",   false, "Comment"},
    {"<![CDATA[", XmlGuard::MaxTextChars, "]]>",   false, "CDATA section"},
    {"<!DOCTYPE", XmlGuard::MaxDtdChars,  nullptr, false, "Document type declaration"},
    {"<!",        XmlGuard::MaxTagChars,  nullptr, false, "Declaration"},
    {"<?",        XmlGuard::MaxTextChars, "?>",    false, "Processing instruction"},
    {"</",        XmlGuard::MaxTagChars,  nullptr, false, "End tag"},
    {"<",         XmlGuard::MaxTagChars,  nullptr, true,  "Start tag"},
    {"",          XmlGuard::MaxTextChars, "<",     false, "Text"},
};
// clang-format on

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Exposes whether a multi-byte sequence is still incomplete, so that a file cut inside a
// character is an encoding error and not a silently shorter text.
class Decoder : public QStringDecoder
{
public:
    Decoder() = default;
    Decoder(Encoding encoding, Flags flags) : QStringDecoder(encoding, flags) {}
    Decoder(const char *name, Flags flags) : QStringDecoder(name, flags) {}
    bool isMidSequence() const { return state.remainingChars != 0; }
};

// Entities the document declares but the parser cannot resolve would otherwise vanish from
// the text; they are recorded here and turned into an error.
class UnresolvedEntities : public QXmlStreamEntityResolver
{
public:
    QString resolveUndeclaredEntity(const QString &name) override
    {
        if (first.isNull())
            first = name;
        return QString();
    }

    QString first;
};

// Drives a QXmlStreamReader over the decoded text of a device, piece by piece, and stops it
// as soon as the document breaks a limit. Tokens come out as from the reader itself.
//
// Text is decoded here and handed to the parser as text, so both see the same characters and
// every count below is made on text the parser has not read yet, or has read only a piece of.
class GuardedReader
{
public:
    explicit GuardedReader(QIODevice *device);

    // The next token; Invalid on failure (see failure()); EndDocument at a well-formed end.
    QXmlStreamReader::TokenType readNext();
    const QXmlStreamReader &reader() const { return m_reader; }
    // Where the last token starts: line from 1, column from 0.
    qint64 tokenLine() const { return m_tokenLine; }
    qint64 tokenColumn() const { return m_tokenColumn; }
    // Where the last start tag's '<' is, in characters from 0.
    qint64 tokenOffset() const { return m_tokenOffset; }
    // Where the text can be decoded again (CompactTree::sourceEncoding), noted as the text
    // is decoded: the points before a token are there when the token is.
    void setSource(QVector<CompactTree::SourcePoint> *points,
                   std::optional<QStringConverter::Encoding> *encoding)
    {
        m_sourcePoints = points;
        m_sourceEncoding = encoding;
    }
    bool hasFailed() const { return m_failed; }
    const XmlGuard::Failure &failure() const { return m_failure; }

private:
    bool setUpDecoder();
    bool decodeMore();
    void noteSourcePoint(QStringView piece, bool noCarriageReturn);
    bool feedMore();
    bool checkToken(QXmlStreamReader::TokenType type);
    bool checkConstructUnderWay();
    void startSpan(qint64 start);
    bool readDtd();
    void scanProlog();
    void scanReferences();
    // Called after every token: only the size is looked at before there is text to drop.
    void trim()
    {
        if (m_text.size() >= TrimChars)
            dropJudgedText();
    }
    void dropJudgedText();
    const SpanRule *classify(qint64 start) const;
    qint64 textEnd() const { return m_textBase + m_text.size(); }
    QChar charAt(qint64 offset) const { return m_text.at(offset - m_textBase); }

    bool fail(const QString &reason);
    bool failAt(qint64 offset, const QString &reason);
    bool failLimit(qint64 offset, const char *what, qint64 limit);

    QIODevice *m_device;
    QXmlStreamReader m_reader;
    UnresolvedEntities m_unresolved;
    Decoder m_decoder;
    bool m_decoderReady = false;
    bool m_utf8 = false; // the decoder's encoding is UTF-8
    bool m_inputDone = false;
    qint64 m_rawBytes = 0;
    QByteArray m_rawHead; // raw bytes read before the encoding is known
    QVector<CompactTree::SourcePoint> *m_sourcePoints = nullptr;
    std::optional<QStringConverter::Encoding> *m_sourceEncoding = nullptr;
    std::optional<QStringConverter::Encoding> m_restartable;
    bool m_pendingCarriageReturn = false; // the last piece ended in one

    // Decoded text from m_textBase on; the parser has it up to m_fed.
    QString m_text;
    qint64 m_textBase = 0;
    qint64 m_baseLine = 1;
    qint64 m_baseColumn = 0;
    qint64 m_fed = 0;

    // End of the last token in the text; the next construct starts there.
    qint64 m_lastEnd = 0;
    qint64 m_lastEndLine = 1;
    qint64 m_lastEndColumn = 0;
    qint64 m_tokenLine = 1;
    qint64 m_tokenColumn = 0;
    qint64 m_tokenOffset = 0;
    qint64 m_spanAfter = -1; // the m_lastEnd that m_spanStart was found after
    qint64 m_spanStart = -1; // start of the construct measured last
    const SpanRule *m_spanRule = nullptr;
    qint64 m_terminatorFrom = 0;
    qint64 m_lessThanFrom = 0;
    // Attributes of the start tag under way, counted by the '=' outside quoted values, up to
    // m_attributesCountedTo; m_quote is the quote of the value being read there, or null.
    qint64 m_attributesCountedTo = 0;
    qint64 m_attributes = 0;
    QChar m_quote;

    qint64 m_prologPos = 0; // -1 once the prolog is behind
    qint64 m_prologSearchFrom = 0;
    qint64 m_dtdStart = -1;
    bool m_dtdDone = false;

    QHash<QString, qint64> m_entityCosts; // internal entities by name
    qsizetype m_longestEntityName = 0;
    qint64 m_referencesScannedTo = -1; // -1 while no entity is declared
    qint64 m_expansion = 0;

    int m_depth = 0;
    qint64 m_nodes = 0;
    bool m_failed = false;
    XmlGuard::Failure m_failure;
};

GuardedReader::GuardedReader(QIODevice *device) : m_device(device)
{
    // Text locks the parser's encoding, decided here once; pieces go to it in UTF-8, as text would.
    m_reader.addData(QString());
    m_reader.setNamespaceProcessing(false);
    m_reader.setEntityExpansionLimit(XmlGuard::MaxExpansionPerReference);
    m_reader.setEntityResolver(&m_unresolved);
}

QXmlStreamReader::TokenType GuardedReader::readNext()
{
    while (!m_failed) {
        const QXmlStreamReader::TokenType type = m_reader.readNext();
        if (type == QXmlStreamReader::Invalid) {
            if (m_reader.error() == QXmlStreamReader::PrematureEndOfDocumentError &&
                (m_fed < textEnd() || !m_inputDone)) {
                if (!m_unresolved.first.isNull())
                    fail(QStringLiteral("Entity '%1' cannot be resolved.").arg(m_unresolved.first));
                else if (checkConstructUnderWay())
                    feedMore();
                continue;
            }
            fail(m_reader.errorString());
            break;
        }
        if (!checkToken(type))
            break;
        return type;
    }
    return QXmlStreamReader::Invalid;
}

bool GuardedReader::setUpDecoder()
{
    const QStringConverter::Flags flags = QStringConverter::Flag::ConvertInvalidToNull;
    // A byte-order mark, or the layout of a first '<' in 16 or 32 bits, outranks the
    // declaration; otherwise the declaration names the encoding, UTF-8 by default.
    const std::optional<QStringConverter::Encoding> detected =
        QStringConverter::encodingForData(m_rawHead, u'<');
    const QByteArray declared = detected ? QByteArray() : declaredEncoding(m_rawHead);
    if (declared.isEmpty()) {
        m_decoder = Decoder(detected.value_or(QStringConverter::Utf8), flags);
        m_restartable = restartableEncoding(detected, declared);
    } else {
        // The parser reads the declaration before it takes the encoding the declaration names:
        // a malformed declaration, or a name that is not well-formed (the converter matches
        // names loosely: "UTF\xa6-8" is UTF-8), fails there, in its words and at its position.
        // It looks at what follows the declaration before it judges its end, so it gets the
        // whole head, and stops after the declaration.
        QXmlStreamReader probe(m_rawHead);
        probe.readNext();
        const bool worded =
            probe.hasError() && probe.error() != QXmlStreamReader::PrematureEndOfDocumentError;
        m_decoder = Decoder(declared.constData(), flags);
        if (worded || !isEncodingName(declared) || !m_decoder.isValid()) {
            m_failure = {worded ? probe.errorString()
                                : QStringLiteral("Encoding %1 is unsupported")
                                      .arg(QString::fromLatin1(declared)),
                         probe.lineNumber(), probe.columnNumber()};
            m_failed = true;
            return false;
        }
        m_restartable = restartableEncoding(detected, declared);
    }
    if (m_sourceEncoding)
        *m_sourceEncoding = m_restartable;
    m_utf8 = qstrcmp(m_decoder.name(), "UTF-8") == 0;
    m_decoderReady = true;
    return true;
}

// Files and buffers only: a read that returns nothing is the end.
bool GuardedReader::decodeMore()
{
    QByteArray raw(RawChunkBytes, Qt::Uninitialized);
    const qint64 got = m_device->read(raw.data(), raw.size());
    if (got < 0)
        return fail(QStringLiteral("Read error: %1").arg(m_device->errorString()));
    raw.truncate(got);
    m_rawBytes += got;
    if (m_rawBytes > XmlGuard::MaxFileBytes)
        return failAt(textEnd(),
                      QStringLiteral("File is larger than %1 bytes.").arg(XmlGuard::MaxFileBytes));
    const bool atEnd = got == 0;

    if (!m_decoderReady) {
        m_rawHead += raw;
        if (m_rawHead.size() < DeclarationBytes && !atEnd)
            return true;
        if (m_rawHead.size() < 4) {
            // The parser decides on no encoding before it has four bytes; it words the end of
            // so short a file itself.
            QXmlStreamReader probe(m_rawHead);
            while (!probe.atEnd() && !probe.hasError())
                probe.readNext();
            if (probe.hasError()) {
                m_failure = {probe.errorString(), probe.lineNumber(), probe.columnNumber()};
                m_failed = true;
                return false;
            }
        }
        if (!setUpDecoder())
            return false;
        raw = std::exchange(m_rawHead, QByteArray());
    }

    const qint64 pieceStart = textEnd();
    const QString piece = m_decoder.decode(raw);
    m_text += piece;
    // Bytes that are no text become U+0000, which no document may hold either; converters of
    // other libraries (UTF-7 through ICU) do not always report them as errors, and the parser
    // takes U+0000 in some places (a name). In UTF-8 the decoder reports every such byte, and
    // U+0000 is a zero byte: the bytes are searched, faster than the text.
    const bool noZero = m_utf8 && !std::memchr(raw.constData(), 0, size_t(raw.size()));
    const qsizetype invalid = noZero && !m_decoder.hasError() ? -1 : piece.indexOf(QChar(0));
    if (m_decoder.hasError() || invalid >= 0)
        return failAt(pieceStart + std::max<qsizetype>(invalid, 0), encodingError);
    if (atEnd) {
        if (m_decoder.isMidSequence())
            return failAt(textEnd(), encodingError);
        m_inputDone = true;
    }
    // Only a carriage return is the byte 13 in UTF-8.
    noteSourcePoint(piece, m_utf8 && !std::memchr(raw.constData(), '\r', size_t(raw.size())));
    scanProlog();
    scanReferences();
    return !m_failed;
}

// The text up to here can be decoded again from this point on where the decoder holds no part
// of a character. Only where the text's lines are the parser's: the parser ends a line also at a
// carriage return without a line feed, which the positions found in the text again would not.
void GuardedReader::noteSourcePoint(QStringView piece, bool noCarriageReturn)
{
    if (!m_sourcePoints || !m_restartable)
        return;
    bool lone = m_pendingCarriageReturn && !piece.isEmpty() && piece.front() != u'\n';
    if (!piece.isEmpty())
        m_pendingCarriageReturn = false;
    for (qsizetype i = noCarriageReturn ? -1 : piece.indexOf(u'\r'); i >= 0 && !lone;
         i = piece.indexOf(u'\r', i + 1)) {
        if (i + 1 == piece.size())
            m_pendingCarriageReturn = true;
        else
            lone = piece.at(i + 1) != u'\n';
    }
    if (lone) {
        m_restartable.reset();
        m_sourceEncoding->reset();
        m_sourcePoints->clear();
        return;
    }
    if (!m_decoder.isMidSequence())
        m_sourcePoints->append({m_rawBytes, textEnd()});
}

bool GuardedReader::feedMore()
{
    trim();
    const SpanRule *rule = m_spanRule;
    qint64 to = -1;
    if (rule && rule->terminator) {
        // The parser rescans an unfinished comment, CDATA section or processing instruction
        // from its start with every piece, so such a construct goes to it whole: decoded up
        // to its terminator first, within its limit.
        const QLatin1String terminator(rule->terminator);
        for (;;) {
            const qint64 from =
                std::max(m_terminatorFrom, m_spanStart + qint64(qstrlen(rule->opening)));
            const qsizetype found = m_text.indexOf(terminator, from - m_textBase);
            if (found >= 0) {
                // One character more: the parser decides what follows the '<' that ends text
                // only once it sees it.
                to = m_textBase + found + terminator.size() + 1;
                break;
            }
            m_terminatorFrom = std::max(from, textEnd() - terminator.size() + 1);
            if (m_inputDone || textEnd() - m_spanStart > rule->limit) {
                to = textEnd();
                break;
            }
            if (!decodeMore())
                return false;
            trim();
        }
    } else {
        while (textEnd() - m_fed < PieceChars && !m_inputDone) {
            if (!decodeMore())
                return false;
        }
        to = std::min(textEnd(), m_fed + PieceChars);
    }
    // A construct judged wrongly (the parser is not where the text suggests) still gets a
    // piece of the ordinary size.
    if (to <= m_fed)
        to = m_fed + PieceChars;
    to = std::min(to, textEnd());
    if (rule)
        to = std::min(to, m_spanStart + rule->limit + 1);
    if (m_dtdStart >= 0 && !m_dtdDone)
        to = std::min(to, m_dtdStart + XmlGuard::MaxDtdChars + 1);
    // The parser takes each piece as a whole text; a split pair would turn into garbage.
    if (to > m_fed + 1 && to < textEnd() && charAt(to - 1).isHighSurrogate())
        --to;
    else if (to == m_fed + 1 && to < textEnd() && charAt(to - 1).isHighSurrogate())
        ++to;
    if (to > m_fed) {
        m_reader.addData(QStringView(m_text).mid(m_fed - m_textBase, to - m_fed).toUtf8());
        m_fed = to;
    }
    return true;
}

bool GuardedReader::checkToken(QXmlStreamReader::TokenType type)
{
    if (!m_unresolved.first.isNull())
        return fail(QStringLiteral("Entity '%1' cannot be resolved.").arg(m_unresolved.first));

    // The parser reads one character past plain text (the '<' that ends it), and peeks at the
    // start of a document without declaration.
    m_tokenLine = m_lastEndLine;
    m_tokenColumn = m_lastEndColumn;
    if (type == QXmlStreamReader::StartElement) {
        // Blanks the parser does not report (before the root element) come before the tag.
        qint64 pos = std::max(m_lastEnd, m_textBase);
        for (; pos < textEnd() && charAt(pos) != u'<'; ++pos) {
            if (charAt(pos) == u'\n') {
                ++m_tokenLine;
                m_tokenColumn = 0;
            } else if (charAt(pos) != u'\r') {
                ++m_tokenColumn;
            }
        }
        m_tokenOffset = pos;
    }
    m_lastEnd = m_reader.characterOffset();
    m_lastEndLine = m_reader.lineNumber();
    m_lastEndColumn = m_reader.columnNumber();
    if (type == QXmlStreamReader::StartDocument && m_reader.documentVersion().isEmpty()) {
        m_lastEnd = 0;
        m_lastEndLine = 1;
        m_lastEndColumn = 0;
    } else if (type == QXmlStreamReader::Characters && m_lastEnd > m_textBase &&
               m_lastEnd <= textEnd() && charAt(m_lastEnd - 1) == u'<') {
        --m_lastEnd;
        --m_lastEndColumn; // the '<' is on the line it ends
    }

    switch (type) {
    case QXmlStreamReader::StartElement: {
        m_prologPos = -1;
        if (++m_depth > XmlGuard::MaxDepth)
            return fail(QStringLiteral("Elements are nested deeper than %1 levels.")
                            .arg(XmlGuard::MaxDepth));
        const QXmlStreamAttributes attributes = m_reader.attributes();
        if (attributes.size() > XmlGuard::MaxAttributes)
            return fail(QStringLiteral("Element has more than %1 attributes.")
                            .arg(XmlGuard::MaxAttributes));
        m_nodes += 1 + attributes.size();
        for (const QXmlStreamAttribute &attribute : attributes) {
            if (attribute.isDefault())
                m_expansion += attribute.value().size();
        }
        if (m_expansion > XmlGuard::MaxExpansion)
            return fail(QStringLiteral("Entities and attribute defaults expand to more than %1 "
                                       "characters.")
                            .arg(XmlGuard::MaxExpansion));
        break;
    }
    case QXmlStreamReader::EndElement:
        --m_depth;
        break;
    case QXmlStreamReader::Characters:
        if (!m_reader.isWhitespace())
            ++m_nodes;
        if (m_reader.text().size() > XmlGuard::MaxTextChars)
            return failLimit(m_lastEnd, m_reader.isCDATA() ? "CDATA section" : "Text",
                             XmlGuard::MaxTextChars);
        break;
    case QXmlStreamReader::ProcessingInstruction:
        if (m_reader.processingInstructionData().size() > XmlGuard::MaxTextChars)
            return failLimit(m_lastEnd, "Processing instruction", XmlGuard::MaxTextChars);
        ++m_nodes;
        break;
    case QXmlStreamReader::Comment:
        ++m_nodes;
        break;
    case QXmlStreamReader::DTD:
        if (!readDtd())
            return false;
        break;
    case QXmlStreamReader::EntityReference:
        return fail(QStringLiteral("Entity '%1' cannot be resolved.").arg(m_reader.name()));
    case QXmlStreamReader::NoToken:
    case QXmlStreamReader::Invalid:
    case QXmlStreamReader::StartDocument:
    case QXmlStreamReader::EndDocument:
        break;
    }
    if (m_nodes > XmlGuard::MaxNodes)
        return fail(QStringLiteral("Document has more than %1 nodes.").arg(XmlGuard::MaxNodes));
    trim();
    return true;
}

bool GuardedReader::readDtd()
{
    m_dtdDone = true;
    m_prologPos = -1;
    QHash<QString, QString> values;
    const QXmlStreamEntityDeclarations declarations = m_reader.entityDeclarations();
    for (const QXmlStreamEntityDeclaration &declaration : declarations) {
        const QString name = declaration.name().toString();
        // The parser reads no external entity; a reference to one would silently vanish.
        if (!declaration.systemId().isEmpty() || !declaration.publicId().isEmpty())
            return fail(QStringLiteral("External entity '%1' is not supported.").arg(name));
        if (declaration.value().size() >= values.value(name).size())
            values.insert(name, declaration.value().toString());
        m_longestEntityName = std::max(m_longestEntityName, name.size());
    }
    if (values.isEmpty())
        return true;
    m_entityCosts = expansionCosts(values);
    m_referencesScannedTo = m_lastEnd;
    scanReferences();
    return !m_failed;
}

void GuardedReader::startSpan(qint64 start)
{
    m_spanStart = start;
    m_spanRule = nullptr;
    m_terminatorFrom = start;
    m_lessThanFrom = start;
    m_attributesCountedTo = start;
    m_attributes = 0;
    m_quote = QChar();
}

// Limits on what the parser holds of the construct it is in the middle of.
bool GuardedReader::checkConstructUnderWay()
{
    if (m_dtdStart >= 0 && !m_dtdDone && m_fed - m_dtdStart > XmlGuard::MaxDtdChars)
        return failLimit(m_dtdStart, "Document type declaration", XmlGuard::MaxDtdChars);
    if (m_lastEnd != m_spanAfter) {
        m_spanAfter = m_lastEnd;
        startSpan(m_lastEnd);
    }
    // Plain text cannot hold '<': once the parser has one after the start of text, the
    // construct under way starts there (the parser may not have reported the text yet).
    if ((!m_spanRule || !*m_spanRule->opening) && m_spanStart < m_fed &&
        charAt(m_spanStart) != u'<') {
        const qsizetype next =
            QStringView(m_text).left(m_fed - m_textBase).indexOf(u'<', m_lessThanFrom - m_textBase);
        if (next >= 0)
            startSpan(m_textBase + next);
        else
            m_lessThanFrom = m_fed;
    }
    const qint64 start = m_spanStart;
    if (!m_spanRule)
        m_spanRule = classify(start);
    if (!m_spanRule)
        return true;
    if (m_fed - start > m_spanRule->limit)
        return failLimit(start, m_spanRule->what, m_spanRule->limit);
    if (m_spanRule->hasAttributes && m_fed > m_attributesCountedTo) {
        // Values may hold '=' of their own (a view's filter, a comment): only the one between
        // an attribute's name and its value counts.
        const QStringView fed = QStringView(m_text).mid(m_attributesCountedTo - m_textBase,
                                                        m_fed - m_attributesCountedTo);
        for (const QChar c : fed) {
            if (!m_quote.isNull()) {
                if (c == m_quote)
                    m_quote = QChar();
            } else if (c == u'"' || c == u'\'') {
                m_quote = c;
            } else if (c == u'=') {
                ++m_attributes;
            }
        }
        m_attributesCountedTo = m_fed;
        if (m_attributes > XmlGuard::MaxAttributes)
            return failAt(start, QStringLiteral("Element has more than %1 attributes.")
                                     .arg(XmlGuard::MaxAttributes));
    }
    return true;
}

const SpanRule *GuardedReader::classify(qint64 start) const
{
    if (start < m_textBase)
        return nullptr;
    const QStringView available = QStringView(m_text).mid(start - m_textBase);
    for (const SpanRule &rule : spanRules) {
        const QLatin1String opening(rule.opening);
        const qsizetype n = std::min(opening.size(), available.size());
        if (available.left(n) != opening.left(n))
            continue;
        return n < opening.size() ? nullptr : &rule; // too little text yet to tell
    }
    return nullptr;
}

// Finds where the document type declaration starts, past the XML declaration, comments,
// processing instructions and blanks. The parser reports comments and processing
// instructions inside the declaration as tokens of their own, so its size is measured from
// here and not from the last token.
void GuardedReader::scanProlog()
{
    static const QLatin1String openings[] = {QLatin1String("<?"), QLatin1String("<!--"),
                                             QLatin1String("<!DOCTYPE")};
    static const QLatin1String closings[] = {QLatin1String("?>"), QLatin1String("-->")};
    while (m_prologPos >= 0) {
        const QStringView rest = QStringView(m_text).mid(m_prologPos - m_textBase);
        qsizetype blanks = 0;
        while (blanks < rest.size() && isBlank(rest.at(blanks)))
            ++blanks;
        m_prologPos += blanks;
        const QStringView at = rest.mid(blanks);
        int matched = -1;
        for (int i = 0; i < 3; ++i) {
            const qsizetype n = std::min(openings[i].size(), at.size());
            if (at.left(n) != openings[i].left(n))
                continue;
            if (n < openings[i].size())
                return; // wait for more text
            matched = i;
        }
        if (matched == 2) {
            m_dtdStart = m_prologPos;
            m_prologPos = -1;
            return;
        }
        if (matched < 0) {
            if (!at.isEmpty())
                m_prologPos = -1; // the root element, or something the parser rejects
            return;
        }
        const QLatin1String closing = closings[matched];
        const qint64 from = std::max(m_prologSearchFrom, m_prologPos + openings[matched].size());
        const qsizetype close = m_text.indexOf(closing, from - m_textBase);
        if (close < 0) {
            m_prologSearchFrom = std::max(from, textEnd() - closing.size());
            return;
        }
        m_prologPos = m_textBase + close + closing.size();
        m_prologSearchFrom = 0;
    }
}

// Adds up what the references to declared entities in the text will expand to, before the
// parser gets to them: the parser limits each reference, not their sum. References inside
// comments and CDATA sections are counted too, which errs on the safe side.
void GuardedReader::scanReferences()
{
    if (m_referencesScannedTo < 0)
        return;
    const QStringView text(m_text);
    qsizetype i = m_referencesScannedTo - m_textBase;
    while (i < text.size()) {
        const qsizetype amp = text.indexOf(u'&', i);
        if (amp < 0) {
            i = text.size();
            break;
        }
        const qsizetype limit = std::min(text.size(), amp + 2 + m_longestEntityName);
        const qsizetype semi = text.mid(0, limit).indexOf(u';', amp + 1);
        if (semi < 0) {
            if (limit == text.size() && !m_inputDone) {
                i = amp; // the name may go on in the next piece
                break;
            }
            i = amp + 1;
            continue;
        }
        const qint64 cost = m_entityCosts.value(text.mid(amp + 1, semi - amp - 1).toString());
        m_expansion = std::min(m_expansion + cost, ExpansionCostCap);
        if (m_expansion > XmlGuard::MaxExpansion) {
            failAt(m_textBase + amp,
                   QStringLiteral("Entities and attribute defaults expand to more than %1 "
                                  "characters.")
                       .arg(XmlGuard::MaxExpansion));
            return;
        }
        i = semi + 1;
    }
    m_referencesScannedTo = m_textBase + i;
}

// Text behind everything still to be judged is dropped.
void GuardedReader::dropJudgedText()
{
    // The construct after the last token is judged from its opening, a start tag also by its
    // attributes; one read to its terminator needs only the text still to be searched.
    qint64 keep = std::min(m_lastEnd, m_fed);
    if (m_spanRule && m_spanStart >= m_lastEnd && m_spanRule->terminator)
        keep = std::max(keep, std::min({m_terminatorFrom, m_lessThanFrom, m_fed}));
    if (m_referencesScannedTo >= 0)
        keep = std::min(keep, m_referencesScannedTo);
    if (m_prologPos >= 0)
        keep = std::min(keep, m_prologPos);
    const qsizetype drop = std::clamp<qint64>(keep - m_textBase, 0, m_text.size());
    if (drop < TrimChars / 2)
        return;
    const QStringView dropped = QStringView(m_text).left(drop);
    const qsizetype lines = countLineFeeds(dropped);
    if (lines > 0) {
        m_baseLine += lines;
        m_baseColumn = drop - dropped.lastIndexOf(u'\n') - 1;
    } else {
        m_baseColumn += drop;
    }
    m_text.remove(0, drop);
    m_textBase += drop;
}

bool GuardedReader::fail(const QString &reason)
{
    m_failure = {reason, m_reader.lineNumber(), m_reader.columnNumber()};
    m_failed = true;
    return false;
}

bool GuardedReader::failAt(qint64 offset, const QString &reason)
{
    const QStringView before =
        QStringView(m_text).left(std::clamp<qint64>(offset - m_textBase, 0, m_text.size()));
    const qsizetype lines = countLineFeeds(before);
    const qint64 column =
        lines > 0 ? before.size() - before.lastIndexOf(u'\n') - 1 : m_baseColumn + before.size();
    m_failure = {reason, m_baseLine + lines, column};
    m_failed = true;
    return false;
}

bool GuardedReader::failLimit(qint64 offset, const char *what, qint64 limit)
{
    return failAt(offset, QStringLiteral("%1 is longer than %2 characters.")
                              .arg(QLatin1String(what), QString::number(limit)));
}

// Runs the guard's tokens into a tree builder. A token the tree refuses ends the read, as it
// ends the DOM's own parse: what follows it, well-formed or not, is not looked at.
template <typename Tree, typename Builder>
bool readGuarded(QIODevice *device, Tree *tree, XmlGuard::Failure *failure,
                 XmlGuard::ElementObserver *observer)
{
    if (!device->isSequential() && device->size() > XmlGuard::MaxFileBytes) {
        *tree = Tree();
        *failure = {QStringLiteral("File is larger than %1 bytes.").arg(XmlGuard::MaxFileBytes), 1,
                    0};
        return false;
    }
    GuardedReader guard(device);
    std::optional<Builder> builder(std::in_place, tree,
                                   device->isSequential() ? 0 : device->size());
    if constexpr (std::is_same_v<Tree, CompactTree>)
        guard.setSource(&builder->sourcePoints(), &builder->sourceEncoding());
    for (;;) {
        const QXmlStreamReader::TokenType type = guard.readNext();
        if (type == QXmlStreamReader::Invalid) {
            *failure = guard.failure();
            break;
        }
        QString error;
        bool added = false;
        if constexpr (std::is_same_v<Tree, CompactTree>)
            added = builder->add(guard.reader(), type, guard.tokenLine(), guard.tokenColumn() + 1,
                                 guard.tokenOffset(), &error);
        else
            added = builder->add(guard.reader(), type, guard.tokenLine(), guard.tokenColumn() + 1,
                                 &error);
        if (!added) {
            *failure = {error, guard.reader().lineNumber(), guard.reader().columnNumber()};
            break;
        }
        if constexpr (std::is_same_v<Tree, CompactTree>) {
            if (observer && type == QXmlStreamReader::StartElement)
                observer->startElement(builder->current(), guard.reader());
            else if (observer && type == QXmlStreamReader::EndElement)
                observer->endElement();
        }
        if (type == QXmlStreamReader::EndDocument)
            return true;
    }
    builder.reset();
    *tree = Tree();
    return false;
}

} // namespace

XmlGuard::ElementObserver::~ElementObserver() = default;

bool XmlGuard::readDocument(QIODevice *device, QDomDocument *document, Failure *failure)
{
    return readGuarded<QDomDocument, DomTreeBuilder>(device, document, failure, nullptr);
}

bool XmlGuard::readDocument(const QByteArray &data, QDomDocument *document, Failure *failure)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return readDocument(&buffer, document, failure);
}

bool XmlGuard::readTree(QIODevice *device, CompactTree *tree, Failure *failure,
                        ElementObserver *observer)
{
    return readGuarded<CompactTree, CompactTreeBuilder>(device, tree, failure, observer);
}

bool XmlGuard::readTree(const QByteArray &data, CompactTree *tree, Failure *failure)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return readTree(&buffer, tree, failure);
}

bool XmlGuard::scanStartElements(QIODevice *device,
                                 const std::function<bool(const QXmlStreamReader &)> &visit,
                                 Failure *failure)
{
    if (!device->isSequential() && device->size() > MaxFileBytes) {
        if (failure)
            *failure = {QStringLiteral("File is larger than %1 bytes.").arg(MaxFileBytes), 1, 0};
        return false;
    }
    GuardedReader guard(device);
    for (;;) {
        const QXmlStreamReader::TokenType type = guard.readNext();
        if (type == QXmlStreamReader::StartElement && !visit(guard.reader()))
            return true;
        if (type == QXmlStreamReader::EndDocument)
            return true;
        if (type == QXmlStreamReader::Invalid) {
            if (failure)
                *failure = guard.failure();
            return false;
        }
    }
}

} // namespace CodeGen
