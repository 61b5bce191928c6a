#include "model/PackedMembers_p.h"

#include <QtAlgorithms>

#include <climits>
#include <cstring>
#include <cstddef>
#include <iterator>
#include <utility>

namespace CodeGen {

namespace {

// A field added to the records must be packed too, or unpacking would lose it: these sizes
// change with every field, so the build stops here until the tables below have it.
static_assert(sizeof(void *) != 8 || sizeof(EaData) == 72, "pack every field of EaData");
static_assert(sizeof(void *) != 8 || sizeof(FullQualifiedColumnInformation) == 232,
              "pack every field of FullQualifiedColumnInformation");
static_assert(sizeof(void *) != 8 || sizeof(CppData) == 344, "pack every field of CppData");
static_assert(sizeof(void *) != 8 || sizeof(MemberInformation) == 688,
              "pack every field of MemberInformation");

using TextField = QString &(*)(MemberInformation &);
using FlagField = bool &(*)(MemberInformation &);
using NumberField = int &(*)(MemberInformation &);

// clang-format off
const TextField textFields[] = {
    [](MemberInformation &m) -> QString & { return m.ea.table; },
    [](MemberInformation &m) -> QString & { return m.ea.column; },
    [](MemberInformation &m) -> QString & { return m.ea.type; },
    [](MemberInformation &m) -> QString & { return m.db.columnName; },
    [](MemberInformation &m) -> QString & { return m.db.datatype; },
    [](MemberInformation &m) -> QString & { return m.db.comment; },
    [](MemberInformation &m) -> QString & { return m.db.defaultValue; },
    [](MemberInformation &m) -> QString & { return m.db.previousName; },
    [](MemberInformation &m) -> QString & { return m.db.location.file; },
    [](MemberInformation &m) -> QString & { return m.db.table; },
    [](MemberInformation &m) -> QString & { return m.db.columnNameView; },
    [](MemberInformation &m) -> QString & { return m.cpp.structName; },
    [](MemberInformation &m) -> QString & { return m.cpp.memberName; },
    [](MemberInformation &m) -> QString & { return m.cpp.defaultValue; },
    [](MemberInformation &m) -> QString & { return m.cpp.type; },
    [](MemberInformation &m) -> QString & { return m.cpp.ddsType; },
    [](MemberInformation &m) -> QString & { return m.cpp.toVariantPre; },
    [](MemberInformation &m) -> QString & { return m.cpp.toVariantPost; },
    [](MemberInformation &m) -> QString & { return m.cpp.fromVariantPre1; },
    [](MemberInformation &m) -> QString & { return m.cpp.fromVariantPre2; },
    [](MemberInformation &m) -> QString & { return m.cpp.fromVariantPost; },
    [](MemberInformation &m) -> QString & { return m.cpp.toJsonPre; },
    [](MemberInformation &m) -> QString & { return m.cpp.toJsonPost; },
    [](MemberInformation &m) -> QString & { return m.cpp.fromJsonPre2; },
    [](MemberInformation &m) -> QString & { return m.cpp.fromJsonPost; },
};

const FlagField flagFields[] = {
    [](MemberInformation &m) -> bool & { return m.db.isPrimaryKey; },
    [](MemberInformation &m) -> bool & { return m.db.isAssignmentForPrimaryTablePk; },
    [](MemberInformation &m) -> bool & { return m.db.isForeignKey; },
    [](MemberInformation &m) -> bool & { return m.db.generateSelectRemove; },
    [](MemberInformation &m) -> bool & { return m.db.canBeNull; },
    [](MemberInformation &m) -> bool & { return m.db.hasSequence; },
    [](MemberInformation &m) -> bool & { return m.db.isOptional; },
    [](MemberInformation &m) -> bool & { return m.db.usedForInsert; },
    [](MemberInformation &m) -> bool & { return m.db.usedForView; },
    [](MemberInformation &m) -> bool & { return m.db.holdsMilliseconds; },
    [](MemberInformation &m) -> bool & { return m.cpp.usedForCppStruct; },
    [](MemberInformation &m) -> bool & { return m.cpp.usedForJson; },
    [](MemberInformation &m) -> bool & { return m.cpp.isReadOnly; },
    [](MemberInformation &m) -> bool & { return m.cpp.isOptional; },
    [](MemberInformation &m) -> bool & { return m.isDdsKey; },
};

const NumberField numberFields[] = {
    [](MemberInformation &m) -> int & { return m.db.sequenceStart; },
    [](MemberInformation &m) -> int & { return m.db.sequenceIncrement; },
    [](MemberInformation &m) -> int & { return m.db.location.line; },
    [](MemberInformation &m) -> int & { return m.db.location.column; },
};
// clang-format on

constexpr int textCount = int(std::size(textFields));
static_assert(textCount <= 32, "one bit per text field");
static_assert(std::size(flagFields) <= 29, "one bit per flag, three for the shared fields");

// Where the fields lie in a member, taken once from the tables above: packing and unpacking
// visit every field of hundreds of thousands of members, too often for a call per field.
struct FieldOffsets
{
    std::ptrdiff_t texts[std::size(textFields)];
    std::ptrdiff_t flags[std::size(flagFields)];
    std::ptrdiff_t numbers[std::size(numberFields)];
};

const FieldOffsets &fieldOffsets()
{
    static const FieldOffsets offsets = [] {
        FieldOffsets result{};
        MemberInformation probe;
        const char *start = reinterpret_cast<const char *>(&probe);
        for (std::size_t i = 0; i < std::size(textFields); ++i)
            result.texts[i] = reinterpret_cast<const char *>(&textFields[i](probe)) - start;
        for (std::size_t i = 0; i < std::size(flagFields); ++i)
            result.flags[i] = reinterpret_cast<const char *>(&flagFields[i](probe)) - start;
        for (std::size_t i = 0; i < std::size(numberFields); ++i)
            result.numbers[i] = reinterpret_cast<const char *>(&numberFields[i](probe)) - start;
        return result;
    }();
    return offsets;
}

template <typename T> const T &field(const MemberInformation &m, std::ptrdiff_t offset)
{
    return *reinterpret_cast<const T *>(reinterpret_cast<const char *>(&m) + offset);
}

template <typename T> T &field(MemberInformation &m, std::ptrdiff_t offset)
{
    return *reinterpret_cast<T *>(reinterpret_cast<char *>(&m) + offset);
}

// Equal as a field compares, and null where the other is null: an unpacked member must be the
// same for isNull() too. Texts copied from one another share their data, which is seen first.
bool sameText(const QString &a, const QString &b)
{
    // The same characters and length, two null texts included, without a look at either.
    if (a.data_ptr().data() == b.data_ptr().data() && a.size() == b.size())
        return true;
    if (a.isNull() != b.isNull() || a.size() != b.size())
        return false;
    return a == b;
}

// The text fields of m that differ from base, as bits, and their count in *count; gives up,
// with a count of at least limit, once limit fields differ.
quint32 changedTexts(const MemberInformation &m, const MemberInformation &base, int limit,
                     int *count)
{
    const FieldOffsets &offsets = fieldOffsets();
    quint32 bits = 0;
    int n = 0;
    for (int i = 0; i < textCount && n < limit; ++i) {
        if (!sameText(field<QString>(m, offsets.texts[i]),
                      field<QString>(base, offsets.texts[i]))) {
            bits |= quint32(1) << i;
            ++n;
        }
    }
    *count = n;
    return bits;
}

const MemberInformation &defaultMember()
{
    static const MemberInformation member;
    return member;
}

} // namespace

quint32 TextPool::recentHash(const QString &text)
{
    // The length with the first and the last four characters: enough to spread the texts of a
    // model over the slots, and nothing depends on it beyond the speed.
    const char *bytes = reinterpret_cast<const char *>(text.constData());
    const std::size_t size = std::size_t(text.size()) * sizeof(QChar);
    quint64 first = 0;
    quint64 last = 0;
    if (size >= sizeof(quint64)) {
        std::memcpy(&first, bytes, sizeof first);
        std::memcpy(&last, bytes + size - sizeof last, sizeof last);
    } else {
        std::memcpy(&first, bytes, size);
    }
    quint64 h = (quint64(size) * 0x9e3779b97f4a7c15ULL) ^ first;
    h = (h * 0xff51afd7ed558ccdULL) ^ last;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 29;
    return quint32(h >> (64 - recentBits));
}

qint32 TextPool::add(const QString &text)
{
    if (text.isNull())
        return nullText;
    if (!m_recent)
        m_recent = std::make_unique<Recent[]>(std::size_t(1) << recentBits);
    Recent &recent = m_recent[recentHash(text)];
    // A copy shares its characters with the original: equal without comparing them.
    if (recent.position != nullText && recent.size == text.size() &&
        (recent.characters == text.constData() ||
         std::memcmp(recent.characters, text.constData(),
                     std::size_t(text.size()) * sizeof(QChar)) == 0))
        return recent.position;
    const qint32 position = addUnseen(text);
    const QString &kept = m_texts.at(position);
    recent = {kept.constData(), kept.size(), position};
    return position;
}

qint32 TextPool::addUnseen(const QString &text)
{
    if (m_positions.isEmpty() && !m_texts.isEmpty()) {
        m_positions.reserve(m_texts.size());
        for (qsizetype i = 0; i < m_texts.size(); ++i)
            m_positions.insert(m_texts.at(i), qint32(i));
    }
    // Null texts never come here: the look-up would take one for an empty text.
    const auto found = m_positions.constFind(text);
    if (found != m_positions.cend())
        return found.value();
    const qint32 position = qint32(m_texts.size());
    m_texts.append(text);
    m_positions.insert(text, position);
    return position;
}

void TextPool::clear()
{
    m_texts.clear();
    m_positions.clear();
    m_recent.reset();
}

void TextPool::releaseLookUp()
{
    m_positions = QHash<QString, qint32>();
    m_recent.reset();
    m_texts.squeeze();
}

PackedMembers::Packer::Packer(PackedMembers &target, TextPool &texts,
                              const QList<TableColumn> &tableColumns,
                              const QList<MemberInformation> &members)
    : m_target(target), m_texts(texts), m_tableColumns(tableColumns), m_members(members)
{
}

const MemberInformation *PackedMembers::Packer::nextColumn()
{
    if (m_nextColumn >= m_tableColumns.size())
        return nullptr;
    const TableColumn &tc = m_tableColumns.at(m_nextColumn);
    if (tc.table != m_lastTable) {
        m_lastTable = tc.table;
        m_lastSlot = -1;
    }
    Q_ASSERT(tc.memberIndex < m_members.size());
    return tc.memberIndex < m_members.size() ? &m_members.at(tc.memberIndex) : nullptr;
}

void PackedMembers::Packer::add(const MemberInformation &m)
{
    Member packed;
    const MemberInformation *base = nullptr;
    int best = INT_MAX;
    const auto tryBase = [&](const MemberInformation &candidate, qint32 table) {
        int count = 0;
        // A table column that is this very member differs in nothing.
        const quint32 bits = &candidate == &m ? 0 : changedTexts(m, candidate, best, &count);
        if (count < best) {
            best = count;
            packed.changedTexts = bits;
            packed.table = table;
            base = &candidate;
        }
    };
    // The next table column is this member unless an earlier one matched it already; the
    // member before is the base of a JSON twin and of a structure's own key members. The
    // likelier one is tried first, so the other is mostly given up on at once.
    const MemberInformation *column = nextColumn();
    const auto tryColumn = [&] {
        if (column && best > 0)
            tryBase(*column, tableSlot);
    };
    const auto tryPrevious = [&] {
        if (m_previous && best > 0)
            tryBase(*m_previous, previousMember);
    };
    if (m_previousWasColumn) {
        tryPrevious();
        tryColumn();
    } else {
        tryColumn();
        tryPrevious();
    }
    if (best > 0)
        tryBase(defaultMember(), noBase);

    m_previousWasColumn = packed.table == tableSlot && best == 0;
    if (packed.table == tableSlot) {
        if (m_lastSlot < 0) {
            m_lastSlot = qint32(m_target.m_tables.indexOf(m_lastTable));
            if (m_lastSlot < 0) {
                m_lastSlot = qint32(m_target.m_tables.size());
                m_target.m_tables.append(m_lastTable);
            }
        }
        packed.table = m_lastSlot;
        packed.column = qint32(m_tableColumns.at(m_nextColumn).index);
        if (best == 0)
            ++m_nextColumn;
    }

    const FieldOffsets &offsets = fieldOffsets();
    // Only the changed fields, lowest bit first: most members change few.
    for (quint32 bits = packed.changedTexts; bits != 0; bits &= bits - 1) {
        const int t = int(qCountTrailingZeroBits(bits));
        m_target.m_textRefs.append(m_texts.add(field<QString>(m, offsets.texts[t])));
    }
    for (std::size_t f = 0; f < std::size(flagFields); ++f) {
        if (field<bool>(m, offsets.flags[f]))
            packed.flags |= quint32(1) << f;
    }
    bool sameNumbers = true;
    for (std::size_t n = 0; n < std::size(numberFields); ++n)
        sameNumbers = sameNumbers &&
                      field<int>(m, offsets.numbers[n]) == field<int>(*base, offsets.numbers[n]);
    if (!sameNumbers) {
        packed.flags |= ownNumbers;
        for (std::size_t n = 0; n < std::size(numberFields); ++n)
            m_target.m_numbers.append(field<int>(m, offsets.numbers[n]));
    }
    // The same object as the base's, or a null one where it has none, is the base's.
    if (m.fk != base->fk) {
        packed.flags |= ownForeignKey;
        m_target.m_foreignKeys.append(m.fk);
    }
    if (m.enumeration != base->enumeration) {
        packed.flags |= ownEnumeration;
        m_target.m_enumerations.append(m.enumeration);
    }
    m_target.m_members.append(packed);
    m_previous = &m;
}

void PackedMembers::pack(const QList<MemberInformation> &members, TextPool &texts)
{
    static const QList<TableColumn> noColumns;
    m_members.reserve(m_members.size() + members.size());
    Packer packer(*this, texts, noColumns, members);
    for (const MemberInformation &m : members)
        packer.add(m);
    squeeze();
}

void PackedMembers::pack(const QList<const MemberInformation *> &members, TextPool &texts)
{
    static const QList<TableColumn> noColumns;
    static const QList<MemberInformation> noMembers;
    m_members.reserve(m_members.size() + members.size());
    Packer packer(*this, texts, noColumns, noMembers);
    for (const MemberInformation *m : members)
        packer.add(*m);
    squeeze();
}

void PackedMembers::squeeze()
{
    m_members.squeeze();
    m_textRefs.squeeze();
    m_numbers.squeeze();
    m_foreignKeys.squeeze();
    m_enumerations.squeeze();
    m_tables.squeeze();
}

QList<MemberInformation> PackedMembers::unpack(const TextPool &texts,
                                               const QList<QList<MemberInformation>> &columns) const
{
    const FieldOffsets &offsets = fieldOffsets();
    static const MemberInformation defaultMember;
    QList<MemberInformation> result;
    result.reserve(m_members.size());
    qsizetype nextText = 0;
    qsizetype nextNumber = 0;
    qsizetype nextForeignKey = 0;
    qsizetype nextEnumeration = 0;
    for (const Member &packed : m_members) {
        const MemberInformation *base = &defaultMember;
        if (packed.table == previousMember) {
            base = &result.last();
        } else if (packed.table >= 0) {
            // The columns pack() saw stay in their tables: columns are only ever added.
            Q_ASSERT(packed.table < columns.size() &&
                     packed.column < columns.at(packed.table).size());
            if (packed.table < columns.size() && packed.column < columns.at(packed.table).size())
                base = &columns.at(packed.table).at(packed.column);
        }
        // Room was reserved: the base stays where it is while its copy is made.
        MemberInformation &m = result.emplaceBack(*base);
        for (quint32 bits = packed.changedTexts; bits != 0; bits &= bits - 1) {
            const int t = int(qCountTrailingZeroBits(bits));
            field<QString>(m, offsets.texts[t]) = texts.at(m_textRefs.at(nextText++));
        }
        for (std::size_t f = 0; f < std::size(flagFields); ++f)
            field<bool>(m, offsets.flags[f]) = (packed.flags & (quint32(1) << f)) != 0;
        if (packed.flags & ownNumbers) {
            for (std::size_t n = 0; n < std::size(numberFields); ++n)
                field<int>(m, offsets.numbers[n]) = m_numbers.at(nextNumber++);
        }
        if (packed.flags & ownForeignKey)
            m.fk = m_foreignKeys.at(nextForeignKey++);
        if (packed.flags & ownEnumeration)
            m.enumeration = m_enumerations.at(nextEnumeration++);
    }
    return result;
}

} // namespace CodeGen
