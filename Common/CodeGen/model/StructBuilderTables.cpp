// Structures of the database interface: one per service struct, over the chain of its primary
// table and the base tables that table extends.
#include <CodeGen/StructBuilder.h>

#include "diagnostics/Report_p.h"
#include "model/PackedMembers_p.h"
#include "model/TypeMapping_p.h"

#include <WexLogger/IWexLogger.h>

#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <utility>

namespace CodeGen {

namespace {

// The JSON form of a column: same names and types, but never a database column of its own.
MemberInformation jsonTwin(const MemberInformation &cppMember)
{
    MemberInformation twin = cppMember;
    twin.cpp.usedForJson = true;
    twin.cpp.usedForCppStruct = false;
    twin.db.isForeignKey = false;
    twin.db.generateSelectRemove = false;
    twin.db.usedForView = false;
    twin.db.usedForInsert = false;
    return twin;
}

// The C++ member of a chain column, before its foreign key and type are looked at.
MemberInformation columnMember(const StructBuilder::ColumnInformationEx &ci,
                               const QString &tableName, const QString &structName)
{
    MemberInformation mi;
    mi.ea.column = ci.columnName;
    mi.ea.table = tableName;
    mi.ea.type = ci.datatype;
    mi.db = FullQualifiedColumnInformation(ci, tableName);
    // A sequence-fed primary key is left to the database on insert.
    mi.db.usedForInsert = ci.hasSequence ? !ci.isPrimaryKey : true;
    mi.db.usedForView = !ci.isPrimaryKey;
    mi.cpp.structName = structName;
    mi.cpp.memberName = StructBuilder::camelCaseString(ci.columnName, false);
    mi.cpp.type = ci.datatype;
    mi.cpp.usedForCppStruct = !ci.isPrimaryKey;
    return mi;
}

// A chain table's primary key as the structure exposes it: selected by the view, never written.
MemberInformation structKey(MemberInformation mi)
{
    mi.db.usedForInsert = false;
    mi.db.usedForView = true;
    mi.cpp.usedForCppStruct = true;
    return mi;
}

// The primary table's own key in a chain: the view exposes it as <table>_<column>, the member
// is named after the table without the service prefix (priv_<table>_id). Of a key over several
// columns each column is a member, named priv_<table>_<column>.
MemberInformation primaryTableKey(const MemberInformation &lastTableKey,
                                  const QString &abbreviation, bool severalColumns)
{
    MemberInformation mi = structKey(lastTableKey);
    mi.db.isAssignmentForPrimaryTablePk = true;
    mi.db.columnNameView = mi.db.table + QLatin1Char('_') + mi.db.columnName;
    QString tableName = mi.db.table;
    // An empty abbreviation would otherwise cut the table name's first character.
    if (!abbreviation.isEmpty() && tableName.startsWith(abbreviation))
        tableName = tableName.mid(abbreviation.size() + 1);
    const QString suffix = severalColumns ? mi.db.columnName : QStringLiteral("id");
    mi.cpp.memberName = StructBuilder::camelCaseString(
        QLatin1String("priv_") + tableName + QLatin1Char('_') + suffix, false);
    return mi;
}

} // namespace

bool StructBuilder::getColumnsFromTable(const QString &tableName,
                                        QList<ColumnInformationEx> &columns,
                                        QList<QString> &tableNames) const
{
    // The chain is walked up front instead of recursing, so a base relation that returns to a
    // table already met fails like an unknown table instead of recursing without end.
    QList<QString> chain;
    QSet<QString> met;
    for (QString name = tableName; !name.isEmpty(); name = m_baseTables.value(name)) {
        if (met.contains(name)) {
            const QSharedPointer<TableInformation> table = m_xmlReader->getTable(tableName);
            CODEGEN_REPORT(m_logger, Warning).at(table ? table->location : SourceLocation())
                << "Base table relation of " << tableName << " returns to table " << name;
            return false;
        }
        met.insert(name);
        chain.append(name);
    }
    std::reverse(chain.begin(), chain.end());

    for (const QString &name : std::as_const(chain)) {
        tableNames.append(name);
        const QSharedPointer<TableInformation> table = m_xmlReader->getTable(name);
        if (!table)
            return false;

        // Single-column indexes not yet used, per column; each marks at most one column.
        QHash<QString, int> indexes;
        for (const ConstraintInformation &constraint : std::as_const(table->constraints)) {
            if (constraint.type == ConstraintInformation::index &&
                constraint.affectedColumns.size() == 1)
                ++indexes[constraint.affectedColumns.first()];
        }

        columns.reserve(columns.size() + table->plainColumns.size());
        for (const ColumnInformation &column : std::as_const(table->plainColumns)) {
            ColumnInformationEx ci(column, table);
            const auto index = indexes.find(column.columnName);
            if (index != indexes.end() && index.value() > 0) {
                ci.generateSelectRemove = true;
                --index.value();
            }
            columns.append(std::move(ci));
        }
    }
    return true;
}

bool StructBuilder::handleTable(const ServiceStructInformation &ssi)
{
    WEX_LOG(m_loggerCSV, Debug) << "StructInfo name: #" << ssi.name;

    CompleteStructInformation csi;
    csi.structName = ssi.name;
    csi.primaryTable = m_xmlReader->getTable(ssi.primaryTable);
    if (csi.primaryTable)
        csi.viewName = csi.primaryTable->name + QLatin1String("_view");
    csi.hasStaticContent = ssi.hasStaticContent;
    csi.dbNotifications = ssi.dbNotifications;

    WEX_LOG(m_loggerCSV, Debug) << "primaryTable: "
                                << static_cast<const void *>(csi.primaryTable.data());
    WEX_LOG(m_loggerCSV, Debug) << "hasStaticContent: " << ssi.hasStaticContent;

    // The columns this structure adds to the tables are copies of its members: the members
    // are kept as their differences from them.
    m_packed->clearPending();
    m_packed->collectTableColumns = true;
    struct StopCollecting
    {
        StructBuilder::Packed &packed;
        ~StopCollecting() { packed.collectTableColumns = false; }
    } stopCollecting{*m_packed};

    QList<ColumnInformationEx> columns;
    QList<QString> tableNames;
    if (!getColumnsFromTable(ssi.primaryTable, columns, tableNames)) {
        // The walk stops at the first table of the chain that does not exist: name it.
        QString subject;
        if (!tableNames.isEmpty() && !m_xmlReader->getTable(tableNames.last())) {
            subject = tableNames.last() == ssi.primaryTable
                          ? QStringLiteral("table %1 not found").arg(tableNames.last())
                          : QStringLiteral("base %1 not found").arg(tableNames.last());
        }
        CODEGEN_REPORT(m_logger, Warning).at(ssi.location).about(subject)
            << "Could not retrieve columns from table " << ssi.primaryTable;
        return false;
    }
    WEX_LOG(m_logger, Debug) << "Got " << columns.size() << " columns for table "
                             << ssi.primaryTable;

    const QString firstTableName = tableNames.isEmpty() ? QString() : tableNames.first();
    const QString lastTableName = tableNames.isEmpty() ? QString() : tableNames.last();
    QSet<QString> sqlTables;
    // The key columns of the first and of the last table of the chain, in column order: every
    // column of a key over several columns is a member.
    QList<MemberInformation> pkFirstTable;
    QList<MemberInformation> pkLastTable;

    // Room for every member up front: a list grown one member at a time moves all its members
    // at every step.
    qsizetype memberCount = 0;
    for (const ColumnInformationEx &ci : std::as_const(columns))
        memberCount += 1 + extraCoordinateMembers(ci.datatype);

    // The column members are collected apart and packed at the end after the key members:
    // only one structure's records are whole at a time. The columns the structure adds to
    // its tables are these members until then; a build that stops half-way leaves copies of
    // them in the table records.
    QList<MemberInformation> members;
    members.reserve(2 * memberCount);
    m_packed->pendingMembers = &members;
    auto leavePendingColumns = qScopeGuard([this] {
        m_packed->takePendingColumns(m_sqlTableInformations);
        m_lastColumnTableEntry = nullptr; // the insertions may have detached the map
    });
    for (const ColumnInformationEx &ci : std::as_const(columns)) {
        WEX_LOG(m_logger, Debug) << "handling column " << ci.columnName;
        const QSharedPointer<TableInformation> ti = ci.table;
        if (!ti) {
            CODEGEN_REPORT(m_logger, Warning).at(ci.location)
                << "Could not find table for column " << ci.columnName << " primary table is "
                << ssi.primaryTable;
            return false;
        }
        csi.tables.insert(ti);
        sqlTables.insert(ti->name);
        // What the column's foreign key and type look up is reported at the column.
        const DiagnosticContext context(ci.location);

        MemberInformation mi = columnMember(ci, ti->name, ssi.name);

        if (ci.isForeignKey) {
            const QSharedPointer<ForeignKeyInformation> fk =
                ti->fkInformationForColumn(ti->name, ci.columnName);
            if (fk) {
                if (sqlTables.contains(fk->destination.tableName)) {
                    mi.cpp.isReadOnly = true;
                    mi.fk = fk;
                    mi.cpp.memberName.prepend(QLatin1String("priv_"));
                } else {
                    mi.enumeration = enumerationForForeignKey(*fk);
                }
            }
        }

        MemberInformation twin = jsonTwin(mi);

        if (ci.isOptional) {
            mi.cpp.isOptional = true;
            twin.cpp.isOptional = true;
            mi.ea.type = QStringLiteral("QVariant");
            mi.cpp.type = QStringLiteral("QVariant");
            fixupOptionalColumn(mi, ci.datatype, members);
        }

        if (!fixupCustomDbDatatypes(mi, members) || !fixupQVariantConversions(mi) ||
            !fixupCustomDbDatatypes(twin, members) || !fixupQVariantConversions(twin))
            return false;

        if (ci.isPrimaryKey && ti->name == firstTableName)
            pkFirstTable.append(mi);
        if (ci.isPrimaryKey && ti->name == lastTableName)
            pkLastTable.append(mi);

        // The table record takes its copy first, so the members can be moved into the list.
        addToSqlTableInformation(mi);
        WEX_LOG(m_loggerCSV, Debug) << mi.toString();
        members.append(std::move(mi));
        members.append(std::move(twin));
    }

    const bool withLastTableKey = tableNames.size() >= 2;
    QList<MemberInformation> firstKeys;
    firstKeys.reserve(pkFirstTable.size());
    for (const MemberInformation &key : std::as_const(pkFirstTable))
        firstKeys.append(structKey(key));
    QList<MemberInformation> lastKeys;
    if (withLastTableKey) {
        const QString abbreviation = m_xmlReader->getServiceAbbr().toLower();
        lastKeys.reserve(pkLastTable.size());
        for (const MemberInformation &key : std::as_const(pkLastTable))
            lastKeys.append(primaryTableKey(key, abbreviation, pkLastTable.size() > 1));
    }
    PackedMembers packed;
    packed.reserve(firstKeys.size() + members.size() + lastKeys.size());
    {
        PackedMembers::Packer packer(packed, m_packed->texts, m_packed->tableColumns, members);
        for (const QList<MemberInformation> *part : {&firstKeys, &members, &lastKeys}) {
            for (const MemberInformation &mi : *part)
                packer.add(mi);
        }
    }
    packed.squeeze();
    m_packed->structMembers.append(std::move(packed));

    const int index = int(m_structInfos.size());
    if (csi.primaryTable && !m_structIndexByPrimaryTable.contains(csi.primaryTable->name))
        m_structIndexByPrimaryTable.insert(csi.primaryTable->name, index);
    m_structInfos.append(std::move(csi));
    // No other structure adds columns to these tables: they are packed now, so only one
    // structure's table records are whole at a time.
    packBuiltTables(sqlTables);
    leavePendingColumns.dismiss();
    m_sqlTableInformationsAlreadyAvailable.unite(sqlTables);
    return true;
}

QSharedPointer<EnumInformation>
StructBuilder::enumerationForForeignKey(const ForeignKeyInformation &fk)
{
    const QString &destinationTable = fk.destination.tableName;
    if (fk.destination.service.isEmpty()) {
        const auto found = m_enumIndexByTableName.constFind(destinationTable);
        if (found == m_enumIndexByTableName.constEnd())
            return {};
        return QSharedPointer<EnumInformation>::create(m_enumInfos.at(found.value()));
    }

    // Enumerations of another service are named after their table, with or without the table
    // name's leading prefix.
    auto lookUp = [this, &fk](const QString &tablePart) {
        const QString type =
            fk.destination.service + QLatin1String("::") + camelCaseString(tablePart, true);
        EnumInformation ei = enumInformationByType(type, true, false);
        WEX_LOG(m_logger, Debug) << "Checking if " << type << " is an enum: " << ei.isValid();
        return ei;
    };
    EnumInformation ei = lookUp(destinationTable);
    const qsizetype underscore = destinationTable.indexOf(QLatin1Char('_'));
    if (!ei.isValid() && underscore >= 0)
        ei = lookUp(destinationTable.mid(underscore + 1));
    if (ei.isValid() && ei.tableName == destinationTable)
        return QSharedPointer<EnumInformation>::create(ei);
    // Own enumerations are found by their table whatever their name; so are another service's.
    ei = m_xmlReader->getExternalEnumerationByTable(fk.destination.service, destinationTable);
    if (ei.isValid())
        return QSharedPointer<EnumInformation>::create(ei);
    return {};
}

} // namespace CodeGen
