// The member lists of the structures, kept as what each member changes of one the model holds
// anyway: a table's column record, or the member before it (a column's JSON twin is its C++
// member with other flags). A large service has hundreds of thousands of members of 688 bytes
// each, most of their fields equal to such a neighbour; packed, a member takes tens of bytes.
#pragma once

#include "model/DataTypeInfo_p.h"

#include <CodeGen/StructBuilder.h>

#include <QHash>
#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>

#include <memory>
#include <utility>

namespace CodeGen {

// The texts of packed members, each once, by position: the same column names, types and
// conversion fragments come back in table after table. The look-up of a text's position is
// kept while texts are added and can be let go of (releaseLookUp) when no more are expected;
// it is made again if one is.
class TextPool
{
public:
    static constexpr qint32 nullText = -1;

    // The position of text, added unless it is there; nullText for a null text.
    qint32 add(const QString &text);
    const QString &at(qint32 position) const
    {
        static const QString null;
        return position == nullText ? null : m_texts.at(position);
    }
    void clear();
    void releaseLookUp();

private:
    // Most texts added are one of a few: the type rows' fragments, a column name that each
    // table repeats, the C++ member name made from it. A small table by a cheap hash of the
    // characters remembers where a text seen lately was put; only a text it does not hold is
    // looked up by the full hash. Each slot is overwritten by the next text that falls in it, so
    // texts that fall in one slot cost a full look-up each, never more.
    static constexpr int recentBits = 13;
    static quint32 recentHash(const QString &text);
    qint32 addUnseen(const QString &text);

    QList<QString> m_texts;
    QHash<QString, qint32> m_positions; // empty or of every text
    // A text of m_texts by recentHash, with where its characters lie (those of the pool's
    // copy, which keeps them); 1 << recentBits slots once a text was added.
    struct Recent
    {
        const QChar *characters = nullptr;
        qsizetype size = 0;
        qint32 position = nullText;
    };
    std::unique_ptr<Recent[]> m_recent;
};

// One structure's members. pack() takes them in order with the table columns they may be
// copies of; unpack() gives back a list equal to the packed one field for field, its shared
// records (fk, enumeration) the same objects.
class PackedMembers
{
public:
    // A column record of a table, by table name and position in its columns list, which is a
    // copy of the member at memberIndex of the members being built.
    struct TableColumn
    {
        QString table;
        qsizetype index = 0;
        qsizetype memberIndex = 0;
    };

    // Takes the members one after another. tableColumns: the columns that went into tables
    // while the members were made, in the order they went there; each is the member of
    // members at its memberIndex, and members are added in that list's order. Each member
    // added must live until the next one is.
    class Packer
    {
    public:
        Packer(PackedMembers &target, TextPool &texts, const QList<TableColumn> &tableColumns,
               const QList<MemberInformation> &members);
        void add(const MemberInformation &m);

    private:
        const MemberInformation *nextColumn();

        PackedMembers &m_target;
        TextPool &m_texts;
        const QList<TableColumn> &m_tableColumns;
        const QList<MemberInformation> &m_members;
        qsizetype m_nextColumn = 0;
        // The table of the last column looked at and its slot in m_tables (-1 until the packed
        // members refer to it): a table's columns come one after another.
        QString m_lastTable;
        qint32 m_lastSlot = -1;
        const MemberInformation *m_previous = nullptr;
        // The member before matched a table column: this one is likely its JSON twin.
        bool m_previousWasColumn = false;
    };

    // All of members, without table columns to compare with.
    void pack(const QList<MemberInformation> &members, TextPool &texts);
    // The same for members kept elsewhere, in this order.
    void pack(const QList<const MemberInformation *> &members, TextPool &texts);
    // The names of the tables whose columns the members were packed against, by slot.
    const QList<QString> &tables() const { return m_tables; }
    // columns.at(i): the columns of the table tables().at(i) as pack() was given them (columns
    // added since do not matter); no list at all for members packed without table columns.
    // texts: the pool the members were packed with.
    QList<MemberInformation> unpack(const TextPool &texts,
                                    const QList<QList<MemberInformation>> &columns = {}) const;

    qsizetype size() const { return m_members.size(); }
    void reserve(qsizetype members) { m_members.reserve(members); }
    void squeeze();

private:
    // A member is read only in order, after the ones before it: each takes the next entries
    // of the lists below that it has bits for.
    struct Member
    {
        // The base the unchanged fields come from: a column of the table m_tables[table], the
        // member before (previousMember) or a default member (noBase).
        qint32 table = noBase;
        qint32 column = 0;
        // Bit i: text field i is the text the next entry of m_textRefs names.
        quint32 changedTexts = 0;
        // The flag fields by bit, and whether the numbers, the fk and the enumeration are the
        // next ones of their lists instead of the base's.
        quint32 flags = 0;
    };
    static constexpr qint32 previousMember = -1;
    static constexpr qint32 noBase = -2;
    static constexpr qint32 tableSlot = -3; // while packing: the next table column
    static constexpr quint32 ownNumbers = quint32(1) << 29;
    static constexpr quint32 ownForeignKey = quint32(1) << 30;
    static constexpr quint32 ownEnumeration = quint32(1) << 31;

    QList<Member> m_members;
    // For each changed text field its position in the text pool.
    QList<qint32> m_textRefs;
    QList<qint32> m_numbers;
    QList<QSharedPointer<ForeignKeyInformation>> m_foreignKeys;
    QList<QSharedPointer<EnumInformation>> m_enumerations;
    QList<QString> m_tables;
};

// What the builder keeps of its structures' members, and the table columns the structure being
// built adds, which its members are packed against.
struct StructBuilder::Packed
{
    // Not packed, but the builder's too and kept out of the installed header: the hints of the
    // build's messages about unresolved member types.
    UnresolvedTypeHints typeHints;
    // The texts of every packed list below.
    TextPool texts;
    QList<PackedMembers> structMembers; // by position in m_structInfos
    // The JSON descriptions of topic types by name (jsonStructureInformation()).
    QMap<QString, PackedMembers> json;
    // A table with its columns packed.
    struct Table
    {
        CompleteTableInformation head; // without columns
        PackedMembers columns;

        CompleteTableInformation unpack(const TextPool &texts) const
        {
            CompleteTableInformation table = head;
            table.columns = columns.unpack(texts);
            return table;
        }
        // Takes the table's columns out of the record and packs them.
        static Table pack(CompleteTableInformation &&table, TextPool &texts)
        {
            Table packed{std::move(table), {}};
            const QList<MemberInformation> columns = std::exchange(packed.head.columns, {});
            packed.columns.pack(columns, texts);
            return packed;
        }
    };
    // Tables by name, in name order, with an index of their positions.
    struct Tables
    {
        QList<QString> names;
        QList<Table> tables;
        QHash<QString, qsizetype> positions;

        void clear()
        {
            names.clear();
            tables.clear();
            positions.clear();
        }
        void append(const QString &name, Table &&table)
        {
            positions.insert(name, names.size());
            names.append(name);
            tables.append(std::move(table));
        }
        const Table *find(const QString &name) const
        {
            const auto found = positions.constFind(name);
            return found == positions.cend() ? nullptr : &tables.at(found.value());
        }
        // The table at index as the model gives it; an empty record out of range.
        CompleteTableInformation unpackedAt(qsizetype index, const TextPool &texts) const
        {
            if (index < 0 || index >= tables.size())
                return {};
            return tables.at(index).unpack(texts);
        }
        QMap<QString, CompleteTableInformation> unpacked(const TextPool &texts) const
        {
            QMap<QString, CompleteTableInformation> result;
            for (qsizetype i = 0; i < tables.size(); ++i)
                result.insert(result.cend(), names.at(i), tables.at(i).unpack(texts));
            return result;
        }
    };
    // The recording tables buildStructures derived, by topic type name.
    Tables recordingTables;
    // The model's tables once the build is through (m_sqlTableInformations until then), and
    // the packed columns of those a structure is through with while it is under way.
    Tables dbTables;
    QHash<QString, PackedMembers> builtTableColumns;
    // Moves the tables of m_sqlTableInformations here, each packed.
    void takeTables(QMap<QString, CompleteTableInformation> &tables)
    {
        dbTables.clear();
        dbTables.names.reserve(tables.size());
        dbTables.tables.reserve(tables.size());
        dbTables.positions.reserve(tables.size());
        for (auto it = tables.begin(); it != tables.end(); ++it) {
            const auto built = builtTableColumns.find(it.key());
            if (built != builtTableColumns.end() && it->columns.isEmpty())
                dbTables.append(it.key(), Table{std::move(it.value()), std::move(built.value())});
            else
                dbTables.append(it.key(), Table::pack(std::move(it.value()), texts));
        }
        tables.clear();
        builtTableColumns.clear();
    }
    // The columns of the model's table name, put together; none for an unknown table.
    QList<MemberInformation> unpackedColumns(const QString &name) const
    {
        const Table *table = dbTables.find(name);
        return table ? table->columns.unpack(texts) : QList<MemberInformation>();
    }

    // While a structure is built: the members it has made so far, and the columns it added to
    // tables, which are kept only as those members until the structure is through (see
    // takePendingColumns).
    const QList<MemberInformation> *pendingMembers = nullptr;
    QList<PackedMembers::TableColumn> tableColumns;
    bool collectTableColumns = false;
    // How many of tableColumns went to each table, and that count of the table the last one
    // went to (valid until the next insertion into the hash).
    QHash<QString, qsizetype> pendingCounts;
    qsizetype *lastPendingCount = nullptr;

    void clearPending()
    {
        pendingMembers = nullptr;
        tableColumns.clear();
        pendingCounts.clear();
        lastPendingCount = nullptr;
    }
    // The pending columns of table, in the order they went there.
    QList<const MemberInformation *> pendingColumns(const QString &table) const
    {
        QList<const MemberInformation *> result;
        if (!pendingMembers)
            return result;
        result.reserve(pendingCounts.value(table));
        for (const PackedMembers::TableColumn &column : tableColumns) {
            if (column.table == table)
                result.append(&pendingMembers->at(column.memberIndex));
        }
        return result;
    }
    // Puts the pending columns into the table records as copies, as a structure whose build
    // stopped half-way leaves them.
    void takePendingColumns(QMap<QString, CompleteTableInformation> &tables)
    {
        if (pendingMembers) {
            for (const PackedMembers::TableColumn &column : std::as_const(tableColumns))
                tables[column.table].columns.append(pendingMembers->at(column.memberIndex));
        }
        clearPending();
    }
};

} // namespace CodeGen
