// Reading of XML files within fixed limits, in front of the DOM; not installed.
//
// Every service description and every file met while searching for another service passes
// here, so no file can make the library crash, hang or exhaust memory: an entity that expands
// without end, an entity that cannot be resolved, elements nested tens of thousands deep, a
// single huge attribute or a flood of small elements all end in a failed read with a reason
// and a position. The tree grows in the same single pass over the text, each token only once
// it is within the limits, and is dropped when the read fails.
#pragma once

#include <CodeGen/codegen_base_export.h>

#include <QString>
#include <QtGlobal>

#include <functional>

class QByteArray;
class QDomDocument;
class QIODevice;
class QXmlStreamReader;

namespace CodeGen {

class CompactTree;
class XmlElement;

// Exported for the tests only.
class CODEGEN_BASE_EXPORT XmlGuard
{
public:
    // The limits sit far above real descriptions: the largest benchmark description (16,000
    // tables) is 36 MB with 1.9 million elements and attributes, nested 6 deep, at most a dozen
    // attributes per element. The document tree costs about 700 bytes per element or attribute,
    // so MaxNodes keeps it near 2 GB at worst.
    static constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;
    // Elements, attributes, and the text, comment and processing-instruction nodes the tree
    // keeps (text of blanks only is dropped by the tree and not counted).
    static constexpr qint64 MaxNodes = 3000000;
    // The tree's own teardown recurses once per level.
    static constexpr int MaxDepth = 256;
    // Per element: the parser's check for repeated attributes grows with the square.
    static constexpr int MaxAttributes = 1024;
    // A start or end tag with all its attributes.
    static constexpr qint64 MaxTagChars = 64 * 1024;
    // One text, CDATA section or processing instruction. Comments are bounded by the file
    // size only, since whole sections are often commented out.
    static constexpr qint64 MaxTextChars = 1024 * 1024;
    // The document type declaration with its internal subset; parameter entities expand there.
    static constexpr qint64 MaxDtdChars = 64 * 1024;
    // Characters one entity reference may add to the text beyond its own length, nested
    // references included.
    static constexpr int MaxExpansionPerReference = 1024;
    // Characters that all entity references and attribute defaults of a document add together.
    static constexpr qint64 MaxExpansion = 1024 * 1024;

    struct Failure
    {
        QString reason;
        qint64 line = 0;   // from 1
        qint64 column = 0; // characters before the position on its line
    };

    // Told of every element as the tree gets it, in document order.
    class CODEGEN_BASE_EXPORT ElementObserver
    {
    public:
        virtual ~ElementObserver();
        // reader stands on the element's start tag; the element knows where its '<' is.
        virtual void startElement(const XmlElement &element, const QXmlStreamReader &reader) = 0;
        virtual void endElement() = 0;
    };

    // Reads the whole device into *document. On failure *document is left empty and *failure
    // holds the reason (the parser's message, or the limit that was hit) and its position.
    static bool readDocument(QIODevice *device, QDomDocument *document, Failure *failure);
    static bool readDocument(const QByteArray &data, QDomDocument *document, Failure *failure);
    // The same read into the element tree: accepted, refused and worded as readDocument.
    static bool readTree(QIODevice *device, CompactTree *tree, Failure *failure,
                         ElementObserver *observer = nullptr);
    static bool readTree(const QByteArray &data, CompactTree *tree, Failure *failure);

    // Streams the device under the same limits and calls visit for each start element, in
    // document order, until visit returns false. True when visit stopped the scan or the
    // document ended well-formed; false when it broke a limit or is malformed before that
    // point (*failure, when given, says why).
    // The characters of a file's bytes as readDocument decodes them (the byte-order mark, else
    // the encoding the declaration names, else UTF-8); empty text when they can not be decoded.
    static QString decodedText(const QByteArray &data);

    static bool scanStartElements(QIODevice *device,
                                  const std::function<bool(const QXmlStreamReader &)> &visit,
                                  Failure *failure = nullptr);
};

} // namespace CodeGen
