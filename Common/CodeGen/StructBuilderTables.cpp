// Structures of the database interface: one per service struct, over the chain of its primary
// table and the base tables that table extends.
#include <CodeGen/StructBuilder.h>

#include <WexLogger/IWexLogger.h>

#include <QSet>

namespace CodeGen {

namespace {

// The JSON form of a column: same names and types, but never a database column of its own.
MemberInformation jsonTwin(const MemberInformation &cppMember)
{
    // The copy takes over what the plain member holds so far: names, type, the read-only mark and
    // the shared fk and enumeration pointers. Clearing the database flags leaves insert, view and
    // foreign key handling to the plain member, which stands beside the twin in the same list.
    MemberInformation twin = cppMember;
    twin.cpp.usedForJson = true;
    twin.cpp.usedForCppStruct = false;
    twin.db.isForeignKey = false;
    twin.db.generateSelectRemove = false;
    twin.db.usedForView = false;
    twin.db.usedForInsert = false;
    return twin;
}

} // namespace

// Appends the columns of tableName and of the tables it extends, outermost base first, and the
// table names in the same order. On false both lists may already hold part of the chain, so a
// caller has to discard them. An empty tableName gives an empty chain and true.
bool StructBuilder::getColumnsFromTable(const QString &tableName,
                                        QList<ColumnInformationEx> &columns,
                                        QList<QString> &tableNames) const
{
    // The chain is walked up front instead of recursing, so a base relation that returns to a
    // table already met fails like an unknown table instead of recursing without end.
    const QMap<QString, QString> baseRelation = m_xmlReader->getStruct2BaseClassRelations();
    QList<QString> chain;
    QSet<QString> met;
    // value() gives an empty string for a table without a base entry, which ends the walk.
    for (QString name = tableName; !name.isEmpty(); name = baseRelation.value(name)) {
        if (met.contains(name)) {
            WEX_LOG(m_logger, Warning) << "Base table relation of " << tableName
                                       << " returns to table " << name;
            return false;
        }
        met.insert(name);
        // Prepending turns the walk from derived to base around: if C extends B and B extends A,
        // the chain becomes A, B, C.
        chain.prepend(name);
    }

    for (const QString &name : std::as_const(chain)) {
        tableNames.append(name);
        const QSharedPointer<TableInformation> table = m_xmlReader->getTable(name);
        if (!table)
            return false;

        // Only indexes over exactly one column count; a column that is merely part of a wider
        // index is not marked through it.
        QList<ConstraintInformation> indexes;
        for (const ConstraintInformation &constraint : std::as_const(table->constraints)) {
            if (constraint.type == ConstraintInformation::index &&
                constraint.affectedColumns.size() == 1)
                indexes.append(constraint);
        }

        for (const ColumnInformation &column : std::as_const(table->plainColumns)) {
            ColumnInformationEx ci(column, table);
            // Each index marks at most one column.
            for (qsizetype i = 0; i < indexes.size(); ++i) {
                if (indexes.at(i).affectedColumns.first() == column.columnName) {
                    ci.generateSelectRemove = true;
                    // The matched index is used up, and the break must follow at once because
                    // removeAt shifts the entries behind i.
                    indexes.removeAt(i);
                    break;
                }
            }
            columns.append(ci);
        }
    }
    return true;
}

// Builds one structure from the primary table's chain and enters it in m_structInfos only when
// every column went through. Columns handled before a failure have already been passed to
// addToSqlTableInformation, so false leaves the table model partly filled.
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

    QList<ColumnInformationEx> columns;
    QList<QString> tableNames;
    if (!getColumnsFromTable(ssi.primaryTable, columns, tableNames)) {
        WEX_LOG(m_logger, Warning) << "Could not retrieve columns from table " << ssi.primaryTable;
        return false;
    }
    WEX_LOG(m_logger, Debug) << "Got " << columns.size() << " columns for table "
                             << ssi.primaryTable;

    // The names come base first, so the first is the root of the chain and the last is the primary
    // table itself; without a base table they are the same.
    const QString firstTableName = tableNames.isEmpty() ? QString() : tableNames.first();
    const QString lastTableName = tableNames.isEmpty() ? QString() : tableNames.last();
    QSet<QString> sqlTables;
    MemberInformation miPkFirstTable;
    MemberInformation miPkLastTable;

    csi.member.reserve(columns.size() + 1);
    for (const ColumnInformationEx &ci : std::as_const(columns)) {
        WEX_LOG(m_logger, Debug) << "handling column " << ci.columnName;
        const QSharedPointer<TableInformation> ti = ci.table;
        if (!ti) {
            WEX_LOG(m_logger, Warning) << "Could not find table for column " << ci.columnName
                                       << " primary table is " << ssi.primaryTable;
            return false;
        }
        csi.tables.insert(ti);
        // Entered before the foreign key test below, so a key that points back to its own table
        // counts as one inside the structure.
        sqlTables.insert(ti->name);

        MemberInformation mi;
        mi.ea.column = ci.columnName;
        mi.ea.table = ti->name;
        mi.ea.type = ci.datatype;
        mi.db = FullQualifiedColumnInformation(ci, ti->name);
        // A sequence-fed primary key is left to the database on insert.
        mi.db.usedForInsert = ci.hasSequence ? !ci.isPrimaryKey : true;
        // Primary keys are kept out of the view and the C++ structure here; the copies made after
        // the loop bring the keys of the root and the primary table back in.
        mi.db.usedForView = !ci.isPrimaryKey;
        mi.cpp.structName = ssi.name;
        mi.cpp.memberName = camelCaseString(ci.columnName, false);
        mi.cpp.type = ci.datatype;
        mi.cpp.usedForCppStruct = !ci.isPrimaryKey;

        if (ci.isForeignKey) {
            const QSharedPointer<ForeignKeyInformation> fk =
                ti->fkInformationForColumn(ti->name, ci.columnName);
            if (fk) {
                // The set holds only tables reached so far. In a chain A, B a key from B to A is
                // found here and becomes a read-only member, while a key from A to B is not and
                // goes to the enumeration lookup.
                if (sqlTables.contains(fk->destination.tableName)) {
                    mi.cpp.isReadOnly = true;
                    mi.fk = fk;
                    mi.cpp.memberName.prepend(QLatin1String("priv_"));
                } else {
                    mi.enumeration = enumerationForForeignKey(*fk);
                }
            }
        }

        // Taken after the foreign key handling, so the twin shares its results, but before the
        // optional handling, so the twin keeps the column's own datatype where the plain member
        // changes to QVariant.
        MemberInformation twin = jsonTwin(mi);

        if (ci.isOptional) {
            mi.cpp.isOptional = true;
            twin.cpp.isOptional = true;
            mi.ea.type = QStringLiteral("QVariant");
            mi.cpp.type = QStringLiteral("QVariant");
        }

        // The custom datatype step gets csi.member itself, so members it adds stand before mi and
        // its twin, which are appended further down.
        if (!fixupCustomDbDatatypes(mi, csi.member) || !fixupQVariantConversions(mi) ||
            !fixupCustomDbDatatypes(twin, csi.member) || !fixupQVariantConversions(twin))
            return false;

        // Copied after the conversions, so the key members added later carry finished types and
        // fragments. If a table has several primary key columns, the last one is kept.
        if (ci.isPrimaryKey && ti->name == firstTableName)
            miPkFirstTable = mi;
        if (ci.isPrimaryKey && ti->name == lastTableName)
            miPkLastTable = mi;

        csi.member.append(mi);
        csi.member.append(twin);
        // Only the plain member goes to the table model, since the twin stands for the same
        // column.
        addToSqlTableInformation(mi);
        WEX_LOG(m_loggerCSV, Debug) << mi.toString();
    }

    // The root table's key leads the member list as the entry for the view and the C++ structure.
    // It never takes part in an insert; the entry from the loop keeps its own insert flag for
    // that.
    if (!miPkFirstTable.isEmpty()) {
        miPkFirstTable.db.usedForInsert = false;
        miPkFirstTable.db.usedForView = true;
        miPkFirstTable.cpp.usedForCppStruct = true;
        csi.member.prepend(miPkFirstTable);
    }

    // With a single table this key is the one just prepended, so a second entry is made only when
    // the primary table extends another.
    if (tableNames.size() >= 2 && !miPkLastTable.isEmpty()) {
        miPkLastTable.db.usedForInsert = false;
        miPkLastTable.db.usedForView = true;
        miPkLastTable.cpp.usedForCppStruct = true;
        miPkLastTable.db.isAssignmentForPrimaryTablePk = true;
        // Both keys may have the same column name, so the table name is put in front: column id of
        // table ab_vehicle is exposed as ab_vehicle_id.
        miPkLastTable.db.columnNameView =
            miPkLastTable.db.table + QLatin1Char('_') + miPkLastTable.db.columnName;
        // Shortens a local copy only; db.table keeps the full name. With abbreviation AB,
        // ab_vehicle loses three characters, the abbreviation and the one after it, and the member
        // name is formed from priv_vehicle_id.
        QString tableName = miPkLastTable.db.table;
        const QString abbreviation = m_xmlReader->getServiceAbbr().toLower();
        // An empty abbreviation would otherwise cut the table name's first character.
        if (!abbreviation.isEmpty() && tableName.startsWith(abbreviation))
            tableName = tableName.mid(abbreviation.size() + 1);
        miPkLastTable.cpp.memberName = camelCaseString(
            QLatin1String("priv_") + tableName + QLatin1String("_id"), false);
        csi.member.append(miPkLastTable);
    }

    // The position is taken before the append, so it is the index of the new entry. A later
    // structure over the same primary table is still listed, but lookups by table keep finding the
    // first.
    const int index = int(m_structInfos.size());
    m_structInfos.append(csi);
    if (csi.primaryTable && !m_structIndexByPrimaryTable.contains(csi.primaryTable->name))
        m_structIndexByPrimaryTable.insert(csi.primaryTable->name, index);
    // Joined only after the loop, so this structure's new tables were not yet in the set while
    // their columns were being added.
    m_sqlTableInformationsAlreadyAvailable.unite(sqlTables);
    return true;
}

QSharedPointer<EnumInformation>
StructBuilder::enumerationForForeignKey(const ForeignKeyInformation &fk)
{
    const QString &destinationTable = fk.destination.tableName;
    if (fk.destination.service.isEmpty()) {
        // Within the own service the table name alone decides, and the result is a private copy,
        // so later changes to the member's enumeration do not reach m_enumInfos.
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
    // The full table name is tried first. For xy_unit_type the second attempt uses unit_type, cut
    // after the first underscore, and is made only when the first found nothing valid.
    EnumInformation ei = lookUp(destinationTable);
    const qsizetype underscore = destinationTable.indexOf(QLatin1Char('_'));
    if (!ei.isValid() && underscore >= 0)
        ei = lookUp(destinationTable.mid(underscore + 1));
    // The type name was only derived from the table name, so a match counts only if that
    // enumeration really belongs to the table the key refers to.
    if (ei.isValid() && ei.tableName == destinationTable)
        return QSharedPointer<EnumInformation>::create(ei);
    return {};
}

} // namespace CodeGen
