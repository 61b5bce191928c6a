#include <CodeGen/XmlReader.h>

#include "reader/DescriptionFormat_p.h"
#include "diagnostics/Report_p.h"
#include "reader/SourceText_p.h"
#include "reader/XmlGuard_p.h"
#include "reader/XmlReader_p.h"
#include "diagnostics/Suggestion_p.h"

#include <WexLogger/IWexLogger.h>

#include <QBitArray>
#include <QFile>
#include <QScopedValueRollback>
#include <QXmlStreamReader>

#include <algorithm>
#include <climits>
#include <optional>
#include <unordered_map>

namespace CodeGen {

namespace DF = DescriptionFormat;

XmlReaderException::~XmlReaderException() = default;

namespace {

bool isTagBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

} // namespace

void ReadContext::lookUpNames()
{
    const QStringList &names = DF::names();
    m_nameIds.resize(names.size());
    for (qsizetype i = 0; i < names.size(); ++i)
        m_nameIds[i] = m_tree ? m_tree->nameId(names.at(i)) : CompactTree::None;
}

SourceLocation ReadContext::location(const XmlElement &element) const
{
    SourceLocation where;
    where.file = m_file;
    if (!element.isNull()) {
        where.line = int(element.line());
        where.column = int(element.column());
    }
    return where;
}

// The file's text from its start through the start tag at line and column: a prefix of the
// file, doubled until it holds a whole tag from there on (the guard keeps tags within
// MaxTagChars). Attributes near the start, as the root's are, cost a few kilobytes, not a second
// copy of the whole file.
void ReadContext::loadTextThrough(qint64 line, qint64 column) const
{
    constexpr qint64 FirstPrefixBytes = 64 * 1024;
    while (!m_textComplete) {
        if (line <= m_lineStarts.size() &&
            m_text.size() - (m_lineStarts.at(line - 1) + column) > XmlGuard::MaxTagChars)
            return;
        const qint64 bytes = std::max(FirstPrefixBytes, 2 * m_textBytes);
        QFile file(m_file);
        const QByteArray data = file.open(QIODevice::ReadOnly) ? file.read(bytes) : QByteArray();
        m_textBytes = bytes;
        m_textComplete = data.size() < bytes;
        // A character cut at the prefix's end is held back by the decoder, not garbled.
        m_text = XmlGuard::decodedText(data);
        m_lineStarts = {0};
        for (qsizetype i = m_text.indexOf(u'\n'); i >= 0; i = m_text.indexOf(u'\n', i + 1))
            m_lineStarts.append(i + 1);
    }
}

namespace {

// Where the attribute's name starts in the start tag whose '<' is at tag; -1 when the tag does
// not show it.
qsizetype attributeNameIn(QStringView text, qsizetype tag, const QString &attribute)
{
    // The tag's name, then name="value" pairs up to the tag's end.
    qsizetype pos = tag + 1;
    while (pos < text.size() && !isTagBlank(text.at(pos)) && text.at(pos) != u'>' &&
           text.at(pos) != u'/')
        ++pos;
    for (;;) {
        while (pos < text.size() && isTagBlank(text.at(pos)))
            ++pos;
        if (pos >= text.size() || text.at(pos) == u'>' || text.at(pos) == u'/')
            return -1;
        const qsizetype nameStart = pos;
        while (pos < text.size() && !isTagBlank(text.at(pos)) && text.at(pos) != u'=' &&
               text.at(pos) != u'>')
            ++pos;
        if (text.mid(nameStart, pos - nameStart) == attribute)
            return nameStart;
        while (pos < text.size() && isTagBlank(text.at(pos)))
            ++pos;
        if (pos >= text.size() || text.at(pos) != u'=')
            return -1;
        ++pos;
        while (pos < text.size() && isTagBlank(text.at(pos)))
            ++pos;
        if (pos >= text.size() || (text.at(pos) != u'"' && text.at(pos) != u'\''))
            return -1;
        const qsizetype close = text.indexOf(text.at(pos), pos + 1);
        if (close < 0)
            return -1;
        pos = close + 1;
    }
}

} // namespace

SourceLocation ReadContext::location(const XmlElement &element, const QString &attribute) const
{
    SourceLocation where = location(element);
    if (where.line <= 0)
        return where;
    if (m_tree && m_tree->sourceEncoding())
        return locationInWindow(element, attribute, where);
    loadTextThrough(where.line, where.column);
    if (where.line > m_lineStarts.size())
        return where;
    const QStringView text(m_text);
    const qsizetype tag = m_lineStarts.at(where.line - 1) + where.column - 1;
    if (tag < 0 || tag >= text.size() || text.at(tag) != u'<')
        return where;
    const qsizetype name = attributeNameIn(text, tag, attribute);
    if (name < 0)
        return where;
    const auto line = std::upper_bound(m_lineStarts.cbegin(), m_lineStarts.cend(), name);
    where.line = int(line - m_lineStarts.cbegin());
    where.column = int(name - *(line - 1) + 1);
    return where;
}

SourceLocation ReadContext::locationInWindow(const XmlElement &element, const QString &attribute,
                                             SourceLocation where) const
{
    const qint64 offset = element.offset();
    // The guard keeps tags within MaxTagChars: a window that holds that much from the tag's
    // start on holds the whole tag.
    const qint64 need = XmlGuard::MaxTagChars + 1;
    const qint64 windowEnd = m_windowStart + m_window.size();
    if (m_windowStart < 0 || offset < m_windowStart ||
        (offset + need > windowEnd && !(m_windowAtEnd && offset < windowEnd))) {
        const CompactTree::SourcePoint point = m_tree->sourcePointBefore(offset);
        const qint64 characters = offset - point.character + need;
        m_window = decodeFrom(m_file, point.byte, *m_tree->sourceEncoding(), characters);
        m_windowStart = point.character;
        m_windowAtEnd = m_window.size() < characters;
    }
    const QStringView text(m_window);
    const qsizetype tag = qsizetype(offset - m_windowStart);
    if (tag >= text.size() || text.at(tag) != u'<')
        return where; // the file changed since
    // The parser's column of the tag, where the window shows its line's start.
    const qsizetype lineEnd = text.left(tag).lastIndexOf(u'\n');
    if (lineEnd >= 0 && tag - lineEnd != where.column)
        return where;
    const qsizetype name = attributeNameIn(text, tag, attribute);
    if (name < 0)
        return where;
    const QStringView before = text.mid(tag, name - tag);
    const qsizetype breaks = before.count(u'\n');
    if (breaks == 0) {
        where.column += int(name - tag);
    } else {
        where.line += int(breaks);
        where.column = int(name - tag - before.lastIndexOf(u'\n'));
    }
    return where;
}

SourceLocation XmlReader::locationOf(const XmlElement &element) const
{
    return m_readContext ? m_readContext->location(element) : SourceLocation();
}

SourceLocation XmlReader::locationOf(const XmlElement &element, const QString &attribute) const
{
    return m_readContext ? m_readContext->location(element, attribute) : SourceLocation();
}

QString subjectOf(const XmlElement &element)
{
    static const QString nameAttribute = QStringLiteral("name");
    QStringList parts;
    for (XmlElement e = element; !e.isNull(); e = e.parentElement()) {
        if (e.parentElement().isNull())
            break; // the root: the service itself
        const QString name = e.attribute(nameAttribute);
        if (!name.isEmpty())
            parts.append(e.tagName() + QLatin1Char(' ') + name);
    }
    return parts.join(QLatin1String(" in "));
}

namespace {

QString didYouMean(const QString &word, const QStringList &candidates)
{
    const QString closest = closestName(word, candidates);
    return closest.isEmpty() ? QString() : QStringLiteral("; did you mean '%1'?").arg(closest);
}

// Warns of the elements and attributes of a service description that the format does not know
// (the sections skip them), as the tree gets them.
class DescriptionObserver : public XmlGuard::ElementObserver
{
public:
    DescriptionObserver(ReadContext &context, Wex::IWexLogger &logger)
        : m_context(context), m_logger(logger)
    {
    }

    void startElement(const XmlElement &element, const QXmlStreamReader &) override
    {
        const DescriptionFormat::ElementFormat *format = nullptr;
        if (m_open.isEmpty()) {
            // Any root with a name space is read as a service, but a root of another name is
            // no service file by the format: its names are not judged.
            if (element.tagName() == DescriptionFormat::root().name)
                format = &DescriptionFormat::root();
        } else if (const Open &open = m_open.constLast(); open.format) {
            const DescriptionFormat::ElementFormat &parent = *open.format;
            const qint32 name = formatName(element.tagId(), [&] { return element.tagName(); });
            const qint32 child = name < 0 ? -1 : open.verdicts->children.at(name);
            if (child >= 0) {
                format = parent.children.at(child).element;
            } else {
                const QString &text = element.tagName();
                CODEGEN_REPORT(m_logger, Warning)
                        .at(m_context.location(element))
                        .about(subjectOf(element.parentElement()))
                    << QStringLiteral("Unknown element %1 in %2 is ignored%3")
                           .arg(text, parent.name, didYouMean(text, parent.childNames()));
            }
        }
        const Verdicts *verdicts = format ? &verdictsOf(*format) : nullptr;
        for (qint32 i = 0; format && i < element.attributeCount(); ++i) {
            const qint32 name =
                formatName(element.attributeNameId(i), [&] { return element.attributeName(i); });
            if (name >= 0 && verdicts->attributes.testBit(name))
                continue;
            const QString &text = element.attributeName(i);
            // Name space declarations and attributes of other name spaces (a schema's location
            // for an editor) are not the format's.
            if (text.startsWith(QLatin1String("xmlns")) || text.contains(u':'))
                continue;
            CODEGEN_REPORT(m_logger, Warning)
                    .at(m_context.location(element, text))
                    .about(subjectOf(element))
                << QStringLiteral("Unknown attribute %1 of %2 is ignored%3")
                       .arg(text, format->name, didYouMean(text, format->attributeNames()));
        }
        m_open.append({format, verdicts});
    }

    void endElement() override
    {
        if (!m_open.isEmpty())
            m_open.removeLast();
    }

private:
    static constexpr qint32 NotLookedUp = -2;

    // Which of the format's names an element may have, by the names' indexes in the format
    // (DescriptionFormat::names()): a description repeats the same few names hundreds of
    // thousands of times, and each is looked up once per tree (formatName), not compared
    // with the format's names at every element.
    struct Verdicts
    {
        QVector<qint32> children; // by name: the index in the format's children, or -1
        QBitArray attributes;     // by name: whether the format has that attribute
    };
    struct Open
    {
        const DescriptionFormat::ElementFormat *format; // null inside an element it does not know
        const Verdicts *verdicts;
    };

    // The index in the format's names of the tree's text of that id; -1 when the format has
    // no such name.
    template <typename Text> qint32 formatName(qint32 id, Text &&text)
    {
        if (id < m_formatNames.size()) {
            const qint16 name = m_formatNames.constData()[id];
            if (name != NotLookedUp)
                return name;
        } else {
            m_formatNames.resize(id + 1, NotLookedUp);
        }
        return m_formatNames[id] = qint16(DescriptionFormat::names().indexOf(text()));
    }
    const Verdicts &verdictsOf(const DescriptionFormat::ElementFormat &format)
    {
        auto it = m_verdicts.find(&format);
        if (it != m_verdicts.end())
            return it->second;
        const qsizetype names = DescriptionFormat::names().size();
        Verdicts verdicts{QVector<qint32>(names, -1), QBitArray(names)};
        for (qsizetype i = 0; i < format.children.size(); ++i) {
            const int name = format.children.at(i).element->nameIndex;
            if (verdicts.children.at(name) < 0)
                verdicts.children[name] = qint32(i);
        }
        for (const DescriptionFormat::AttributeFormat &attribute : format.attributes)
            verdicts.attributes.setBit(attribute.nameIndex);
        return m_verdicts.emplace(&format, std::move(verdicts)).first->second;
    }

    ReadContext &m_context;
    Wex::IWexLogger &m_logger;
    QVector<Open> m_open;
    QVector<qint16> m_formatNames; // by the tree's id (formatName); the format has a few hundred
    // Stable while the map grows: the open elements point into it.
    std::unordered_map<const DescriptionFormat::ElementFormat *, Verdicts> m_verdicts;
};

} // namespace

QSharedPointer<ForeignKeyInformation>
TableInformation::fkInformationForColumn(const QString &tableName, const QString &columnName) const
{
    for (const QSharedPointer<ForeignKeyInformation> &fk : foreignKeys) {
        if (fk && fk->source.columnName == columnName && fk->source.tableName == tableName)
            return fk;
    }
    return {};
}

bool ServiceStructInformation::operator<(const ServiceStructInformation &other) const
{
    if (hasStaticContent != other.hasStaticContent)
        return !hasStaticContent;
    if (name != other.name)
        return name < other.name;
    return primaryTable < other.primaryTable;
}

TopicTypeInformationBase::~TopicTypeInformationBase() = default;

bool TopicTypeInformationBase::isValid() const
{
    return !name.isEmpty();
}

bool TopicTypeInformationBase::operator<(const TopicTypeInformationBase &other) const
{
    return name < other.name;
}

TopicTypeInformation::~TopicTypeInformation() = default;

XmlReader::XmlReader()
    : m_logger(Wex::WexLoggerBootstrap::getWexRootLogger().getLogger("CodeGen.XmlReader")),
      m_sharedState(QSharedPointer<SharedReadState>::create())
{
}

XmlReader::~XmlReader() = default;

namespace {

struct ExerciseDependencyWord
{
    const char *word;
    ExerciseDependency value;
};

// clang-format off
const ExerciseDependencyWord exerciseDependencyWords[] = {
    {"global",            Global},
    {"exercise",          Exercise},
    {"globalandexercise", GlobalAndExercise},
};
// clang-format on

} // namespace

ExerciseDependency XmlReader::string2ExerciseDependency(const QString &str)
{
    if (str.isEmpty())
        return Undefined;
    unsigned int result = Undefined;
    const QStringList parts = str.toLower().split(QLatin1Char(','));
    for (const QString &part : parts) {
        // Blanks around a word are not part of it: "global, exercise" names both schemas.
        const QString word = part.trimmed();
        for (const ExerciseDependencyWord &w : exerciseDependencyWords) {
            if (word == QLatin1String(w.word))
                result |= w.value;
        }
    }
    return static_cast<ExerciseDependency>(result);
}

namespace {

// The attribute's text as the tree holds it; the records share it. Null when an optional
// attribute is missing.
// Apart, so that the look-up of every attribute read does not set up the frame of a throw.
[[noreturn]] Q_DECL_COLD_FUNCTION Q_NEVER_INLINE void
throwMissing(const XmlElement &element, const DF::AttributeFormat &attribute,
             const ReadContext *context)
{
    throw XmlReaderException(
        QStringLiteral("Element %1 has no attribute %2").arg(element.tagName(), attribute.name),
        context ? context->location(element) : SourceLocation(), subjectOf(element));
}

inline const QString *documentText(const XmlElement &element, const DF::AttributeFormat &attribute,
                                   const ReadContext *context)
{
    const QString *value =
        context ? context->attributeText(element, attribute.name, attribute.nameIndex)
                : element.attributeText(attribute.name);
    if (!value && attribute.required)
        throwMissing(element, attribute, context);
    return value;
}

// The text's decimal value as QString::toInt reads it. Flags and most numbers of a description
// are one digit: those are read without the general conversion.
int decimalValue(const QString &text, bool *ok)
{
    if (text.size() == 1 && text.front() >= u'0' && text.front() <= u'9') {
        *ok = true;
        return text.front().unicode() - u'0';
    }
    return text.toInt(ok, 10);
}

} // namespace

QString XmlReader::getAttribute(const XmlElement &element,
                                const DF::AttributeFormat &attribute) const
{
    const QString *value = documentText(element, attribute, m_readContext);
    if (!value)
        return attribute.defaultValue.isEmpty() ? QString() : attribute.defaultValue;
    if (value->isEmpty() && !attribute.defaultValue.isEmpty())
        return attribute.defaultValue;
    return *value;
}

bool XmlReader::getAttributeBool(const XmlElement &element,
                                 const DF::AttributeFormat &attribute) const
{
    Q_ASSERT(attribute.type == DF::ValueType::Boolean);
    const QString *found = documentText(element, attribute, m_readContext);
    if (!found || found->isEmpty())
        return attribute.defaultNumber != 0;
    const QString &text = *found;
    bool ok = false;
    const int value = decimalValue(text, &ok);
    if (!ok)
        throw XmlReaderException(QStringLiteral("Can not parse boolean value: ") + text,
                                 locationOf(element, attribute.name), subjectOf(element));
    return value != 0;
}

int XmlReader::getAttributeInt(const XmlElement &element,
                               const DF::AttributeFormat &attribute) const
{
    Q_ASSERT(attribute.type == DF::ValueType::Integer || attribute.type == DF::ValueType::Decimal);
    const QString *found = documentText(element, attribute, m_readContext);
    if (!found || found->isEmpty())
        return attribute.defaultNumber;
    const QString &text = *found;
    bool ok = false;
    const int value = decimalValue(text, &ok);
    if (ok)
        return value;
    if (attribute.type == DF::ValueType::Decimal)
        return attribute.defaultNumber;
    const uint hexValue = text.toUInt(&ok, 16);
    if (ok)
        return static_cast<int>(hexValue);
    throw XmlReaderException(QStringLiteral("Can not parse int value: ") + text,
                             locationOf(element, attribute.name), subjectOf(element));
}

void XmlReader::reset()
{
    m_externalXmlInformations.clear();
    m_idlFiles.clear();
    m_xmlFiles.clear();
    m_usedServices.clear();
    m_fullServiceName2Abbreviation.clear();
    m_svcNamespace.clear();
    m_svcAbbr.clear();
    m_svcProcNames.clear();
    m_customRecordReplay = false;
    m_exerciseDependency = Exercise;
    m_dbClassTables.clear();
    m_struct2BaseClass.clear();
    m_structsToGenerate.clear();
    m_idlStructsToGenerate.clear();
    m_tables.clear();
    m_views.clear();
    m_enumerations.clear();
    m_functionTopics.clear();
    m_externalTopicTypes.clear();
    m_customFunctions.clear();
    m_prio = 0;
    m_svcDevMode = false;
    m_enumerationIndex.clear();
    m_enumerationTableIndex.clear();
    m_unreadableServices.clear();
    m_unknownValueErrors = 0;
}

namespace {

// Why a file's bytes are no document.
struct ParseFailure
{
    QString errorText; // what errorString() tells
    SourceLocation location;
    QString reason;
};

// The one place a service file's bytes become a document; input screening goes here. Notes
// in context where each element starts; the failure when the bytes are no document.
std::optional<ParseFailure> parseDocument(QFile &file, CompactTree &tree, ReadContext &context)
{
    XmlGuard::Failure failure;
    DescriptionObserver observer(
        context, Wex::WexLoggerBootstrap::getWexRootLogger().getLogger("CodeGen.XmlReader"));
    if (XmlGuard::readTree(&file, &tree, &failure, &observer))
        return std::nullopt;
    ParseFailure parse;
    parse.errorText = QStringLiteral("Error parsing service file '%1': %2 at %3:%4")
                          .arg(file.fileName(), failure.reason, QString::number(failure.line),
                               QString::number(failure.column));
    parse.location.file = context.file();
    parse.location.line = int(failure.line);
    parse.location.column = int(failure.column) + 1;
    parse.reason = failure.reason;
    return parse;
}

} // namespace

bool XmlReader::readServiceFile(const QString &svcFile, const QString &idlServiceInfoFile,
                                const XmlReader *parent)
{
    m_diagnostics.clear();
    DiagnosticScope diagnostics(&m_diagnostics);
    reset();
    if (parent) {
        m_idlFiles = parent->m_idlFiles;
        m_xmlFiles = parent->m_xmlFiles;
        m_fullServiceName2Abbreviation = parent->m_fullServiceName2Abbreviation;
        m_externalXmlInformations = parent->m_externalXmlInformations;
        m_sharedState = parent->m_sharedState;
    } else {
        m_sharedState = QSharedPointer<SharedReadState>::create();
    }

    loadIdlInfofile(idlServiceInfoFile);

    SourceLocation wholeFile;
    wholeFile.file = svcFile;
    if (!QFile::exists(svcFile)) {
        // A caller that reads errorString() after a failure must find this read's reason,
        // not an earlier file's.
        m_errorString = QStringLiteral("Service file '%1' not found!").arg(svcFile);
        CODEGEN_REPORT(m_logger, Error).at(wholeFile)
            << "Service file '" << svcFile << "' not found!";
        return false;
    }
    QFile file(svcFile);
    if (!file.open(QIODevice::ReadOnly)) {
        m_errorString = QStringLiteral("Can not open service file '%1' for reading: %2")
                            .arg(svcFile, file.errorString());
        CODEGEN_REPORT(m_logger, Error).at(wholeFile) << m_errorString;
        return false;
    }
    WEX_LOG(m_logger, Info) << "SvcFile: " << svcFile;

    ReadContext context(svcFile);
    const QScopedValueRollback<const ReadContext *> readContext(m_readContext, &context);
    CompactTree tree;
    context.setTree(&tree);
    if (const std::optional<ParseFailure> failure = parseDocument(file, tree, context)) {
        m_errorString = failure->errorText;
        CODEGEN_REPORT(m_logger, Error).at(failure->location).withText(failure->reason)
            << m_errorString;
        return false;
    }
    file.close();
    context.lookUpNames();

    const XmlElement root = tree.root();
    static const DF::AttributeFormat &nameSpace = DF::root().attributeAt("namespace");
    // Without it the file is no service description at all, which a message of its own says.
    if (root.isNull() || !root.hasAttribute(nameSpace.name)) {
        m_errorString = QStringLiteral("Xml file '%1' is not a valid service file: service "
                                       "name/namespace is missing")
                            .arg(svcFile);
        CODEGEN_REPORT(m_logger, Error).at(locationOf(root)) << m_errorString;
        return false;
    }

    // Deliberately outside the section handling: callers get these failures as exceptions.
    readRootAttributes(root);

    const bool wasReading = m_readInProgress;
    m_readInProgress = true;
    UnderWayGuard underWay(m_sharedState->servicesUnderWay, m_svcNamespace);
    const bool ok = readSections(root);
    m_readInProgress = wasReading;
    if (ok && m_unknownValueErrors > 0) {
        m_errorString = QStringLiteral("Service file '%1' holds %2 unknown value word(s) that "
                                       "decide what the scripts create or delete")
                            .arg(svcFile, QString::number(m_unknownValueErrors));
        return false;
    }
    return ok;
}

void XmlReader::readRootAttributes(const XmlElement &root)
{
    static const DF::ElementFormat &service = DF::root();
    static const DF::AttributeFormat &nameSpace = service.attributeAt("namespace"),
                                     &abbreviation = service.attributeAt("abbreviation"),
                                     &procNames = service.attributeAt("procNames"),
                                     &customRecordReplay =
                                         service.attributeAt("customRecordReplay"),
                                     &devModeRow = service.attributeAt("devMode"),
                                     &groupsRow = service.attributeAt("groups"),
                                     &exerciseDependency =
                                         service.attributeAt("exerciseDependency"),
                                     &prio = service.attributeAt("prio");
    m_svcNamespace = getAttribute(root, nameSpace);
    m_svcAbbr = getAttribute(root, abbreviation).toLower();
    m_svcAbbrLocation = locationOf(root, abbreviation.name);
    m_svcProcNames = getAttribute(root, procNames).split(QLatin1Char(','));
    m_customRecordReplay = getAttributeBool(root, customRecordReplay);

    const QString devMode = getAttribute(root, devModeRow);
    m_svcDevMode = devMode == QLatin1String("1") || devMode == QLatin1String("true");
    WEX_LOG(m_logger, Info) << "devMode: " << m_svcDevMode;

    const QString groups = getAttribute(root, groupsRow);
    if (!groups.isEmpty()) {
        m_groupNames = groups.split(QLatin1Char(','), Qt::SkipEmptyParts);
        WEX_LOG(m_logger, Info) << "groups: " << groups;
    } else {
        m_groupNames.clear();
    }

    m_exerciseDependency = readExerciseDependency(root, exerciseDependency);
    if ((m_groupNames.contains(QLatin1String("Core")) ||
         m_groupNames.contains(QLatin1String("Master"))) &&
        !isServiceExerciseIndependent()) {
        CODEGEN_REPORT(m_logger, Warning).at(locationOf(root))
            << "Service " << m_svcNamespace
            << " is not marked as exercise independent but should be started in group Core/Master";
    }
    WEX_LOG(m_logger, Info) << "exerciseDependency: "
                            << static_cast<unsigned int>(m_exerciseDependency);

    m_prio = getAttributeInt(root, prio);
}

ExerciseDependency XmlReader::readExerciseDependency(const XmlElement &element,
                                                     const DF::AttributeFormat &attribute) const
{
    const QString text = getAttribute(element, attribute);
    // Nearly every table names one word of the set as the set spells it: known, and read as it
    // stands, without the words split out and folded.
    for (const ExerciseDependencyWord &w : exerciseDependencyWords) {
        if (text == QLatin1String(w.word))
            return w.value;
    }
    const ExerciseDependency result = string2ExerciseDependency(text);
    if (text.isEmpty())
        return result;
    const QStringList words = text.split(QLatin1Char(','));
    for (const QString &part : words) {
        const QString word = part.trimmed();
        if (!word.isEmpty() && !attribute.values->isKnown(word))
            warnUnknownValue(element, attribute, word);
    }
    return result;
}

void XmlReader::warnUnknownValue(const XmlElement &element, const DF::AttributeFormat &attribute,
                                 const QString &value) const
{
    const DF::ValueSet &set = *attribute.values;
    QString text = QStringLiteral("Unknown %1 '%2'").arg(attribute.name, value);
    const bool fails = set.unknownReadAs.isEmpty();
    if (!fails)
        text += QStringLiteral(" is read as ") + set.unknownReadAs;
    else
        text += QStringLiteral(": expected %1").arg(set.values.join(QStringLiteral(", ")));
    text += didYouMean(value, set.values);
    if (fails) {
        ++m_unknownValueErrors;
        CODEGEN_REPORT(m_logger, Error)
                .at(locationOf(element, attribute.name))
                .about(subjectOf(element))
            << text;
        return;
    }
    CODEGEN_REPORT(m_logger, Warning)
            .at(locationOf(element, attribute.name))
            .about(subjectOf(element))
        << text;
}

bool XmlReader::readSections(const XmlElement &root)
{
    struct Section
    {
        const char *tag;
        const char *errorPrefix;
        void (XmlReader::*read)(const XmlElement &);
    };
    // clang-format off
    static const Section sections[] = {
        {"dbServiceStructs",   "Error parsing dbServiceStructs: ",     &XmlReader::parseDBSserviceStructs},
        {"tables",             "Error parsing dbtables: ",             &XmlReader::parseDBTables},
        {"views",              "Error parsing dbviews: ",              &XmlReader::parseDBViews},
        {"enumerations",       "Error parsing enumerations: ",         &XmlReader::parseEnumerations},
        {"customDtcFunctions", "Error parsing custom dtc functions: ", &XmlReader::parseCustomDtcFunctions},
        {"topicTypes",         "Error parsing idl strucs: ",           &XmlReader::parseTopicTypes},
        {"functionTopics",     "Error parsing function topics: ",      &XmlReader::parseFunctionTopics},
    };
    // clang-format on

    for (const Section &section : sections) {
        try {
            (this->*section.read)(root.firstChildElement(DF::root().childAt(section.tag).name));
        } catch (const XmlReaderException &e) {
            m_errorString = QLatin1String(section.errorPrefix) + QString::fromUtf8(e.what());
            CODEGEN_REPORT(m_logger, Error)
                    .at(e.location())
                    .about(e.subject())
                    .withText(QString::fromUtf8(e.what()))
                << m_errorString;
            return false;
        }
    }
    return true;
}

} // namespace CodeGen
