/*
 * Writes the database side of a built model as one Graphviz digraph in text form. The function at
 * the end walks the builder's tables, the recording tables and the enumeration tables first, and
 * remembers their node ids and foreign keys. Only then does it handle the keys, because whether a
 * referred table needs a placeholder depends on which nodes exist by that point. Structure views
 * and declared views come last. The text grows in a single string inside the writer, and the
 * helpers above it do the escaping for the two kinds of dot text, HTML-like labels and quoted
 * identifiers.
 */
#include "ModelDot.h"

#include <QHash>
#include <QSet>
#include <QStringList>

namespace CodeGenTools {

using namespace CodeGen;

namespace {

// Text inside an HTML-like label.
QString html(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Each source character is replaced once, so an ampersand that comes out of an escape is
        // not escaped again: a<b&c becomes a&lt;b&amp;c. Control characters, line breaks among
        // them, turn into a space and keep the label on one line.
        if (c == QLatin1Char('&'))
            out += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            out += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            out += QLatin1String("&gt;");
        else if (c == QLatin1Char('"'))
            out += QLatin1String("&quot;");
        else if (c.unicode() < 0x20)
            out += QLatin1Char(' ');
        else
            out += c;
    }
    return out;
}

// A double-quoted dot identifier.
QString quoted(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        // The backslash goes in ahead of the character it escapes, and the character itself
        // follows below. The name a"b comes out as "a\"b" with its outer quotes.
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c.unicode() < 0x20 ? QChar(QLatin1Char(' ')) : c;
    }
    return out + QLatin1Char('"');
}

// The one place where a table's node id is formed, so nodes, key edges and view edges agree on it.
// With service crew and table person the id is "crew::person", without a service it is "person",
// quotes included in both cases.
QString tableNode(const QString &service, const QString &table)
{
    return quoted(service.isEmpty() ? table : service + QLatin1String("::") + table);
}

struct Column
{
    QString name;
    QString type;
    // Underlines the name in the drawn table; it has no influence on the edges.
    bool key = false;
};

class DotWriter
{
public:
    void table(const QString &node, const QString &title, const QString &color,
               const QList<Column> &columns, const QStringList &notes, bool dashed)
    {
        QString label = QStringLiteral("<<TABLE BORDER=\"0\" CELLBORDER=\"1\" CELLSPACING=\"0\">"
                                       "<TR><TD COLSPAN=\"2\" BGCOLOR=\"%1\"><B>%2</B></TD></TR>")
                            .arg(color, html(title));
        for (const Column &c : columns) {
            const QString name =
                c.key ? QStringLiteral("<U>%1</U>").arg(html(c.name)) : html(c.name);
            // The port carries the column's name, which is what lets a key edge end at a single
            // row through node:"column". An edge must quote the column in the same way or it will
            // not find the port.
            const QString port = QStringLiteral(" PORT=%1").arg(quoted(c.name));
            label +=
                QStringLiteral("<TR><TD ALIGN=\"LEFT\"%1>%2</TD><TD ALIGN=\"LEFT\">%3</TD></TR>")
                    .arg(port, name, html(c.type));
        }
        for (const QString &note : notes)
            label += QStringLiteral("<TR><TD COLSPAN=\"2\" ALIGN=\"LEFT\"><I>%1</I></TD></TR>")
                         .arg(html(note));
        label += QLatin1String("</TABLE>>");
        // node arrives already quoted from tableNode() and label brings its own angle brackets, so
        // neither may be escaped again here. Passing all values in one arg() call also keeps a %1
        // inside a name from being taken for a placeholder.
        m_out += QStringLiteral("  %1 [shape=plaintext%2, label=%3];\n")
                     .arg(node, dashed ? QStringLiteral(", style=dashed") : QString(), label);
    }

    void view(const QString &node, const QString &title, const QString &note)
    {
        // Title and note are escaped one by one before the markup is put around them; escaping the
        // finished label would turn the tags into visible text.
        const QString label = note.isEmpty() ? html(title)
                                             : html(title) + QLatin1String("<BR/><I>") +
                                                   html(note) + QLatin1String("</I>");
        m_out += QStringLiteral("  %1 [shape=note, style=filled, fillcolor=\"#e8e8e8\", "
                                "label=<%2>];\n")
                     .arg(node, label);
    }

    void edge(const QString &from, const QString &to, const QString &attributes)
    {
        // from and to are complete endpoints, with a port appended where one is wanted. They are
        // written as given, so callers quote them first.
        m_out += QStringLiteral("  %1 -> %2 [%3];\n").arg(from, to, attributes);
    }

    void line(const QString &text) { m_out += text + QLatin1Char('\n'); }

    QByteArray take() const { return m_out.toUtf8(); }

private:
    QString m_out;
};

QString schemaColor(ExerciseDependency ed)
{
    // No default label, so a compiler that checks switches over enumerations can point out a new
    // enumerator. Exercise and Undefined share the colour returned below.
    switch (ed) {
    case Global:
        return QStringLiteral("#cfe2f3");
    case GlobalAndExercise:
        return QStringLiteral("#d9ead3");
    case Exercise:
    case Undefined:
        break;
    }
    return QStringLiteral("#fff2cc");
}

} // namespace

QByteArray modelDot(const XmlReader &reader, const StructBuilder &builder,
                    const QMap<QString, CompleteTableInformation> &recordingTables)
{
    DotWriter dot;
    const QString service = reader.getServiceNamespace();
    dot.line(QStringLiteral("digraph %1 {").arg(quoted(service)));
    dot.line(
        QStringLiteral("  graph [rankdir=LR, fontname=\"Helvetica\", label=%1, labelloc=t];")
            .arg(quoted(QStringLiteral("%1 (schema %2)").arg(service, reader.getServiceAbbr()))));
    dot.line(QStringLiteral("  node [fontname=\"Helvetica\", fontsize=10];"));
    dot.line(QStringLiteral("  edge [fontname=\"Helvetica\", fontsize=9];"));

    // Maps iterate in key order, which keeps the text the same from run to run. The hash sets
    // below serve for lookups alone, so their unordered iteration does not reach the output.
    const QMap<QString, CompleteTableInformation> tables = builder.getDbTables();
    // Enumeration tables by table name, with the values the enumeration gives them.
    QMap<QString, EnumInformation> enumTables;
    for (const EnumInformation &ei : builder.enumInformations()) {
        // The first enumeration naming a table wins; later ones with the same table do not replace
        // its notes.
        if (!ei.tableName.isEmpty() && !enumTables.contains(ei.tableName))
            enumTables.insert(ei.tableName, ei);
    }
    const auto enumNotes = [&enumTables](const QString &table) {
        QStringList notes;
        // A table without an enumeration gets an empty list, so the loop over ordinary tables can
        // call this for each of them.
        if (!enumTables.contains(table))
            return notes;
        const EnumInformation &ei = enumTables.value(table);
        notes << QStringLiteral("enumeration %1").arg(ei.enumName);
        for (const EnumKeyValuePair &kv : ei.values)
            notes << QStringLiteral("%1 = %2").arg(kv.key).arg(kv.value);
        return notes;
    };

    QSet<QString> nodes;
    QList<QSharedPointer<ForeignKeyInformation>> keys;
    const auto addTable = [&](const CompleteTableInformation &table, const QStringList &notes) {
        // A column once, where several members meet in it (an enumeration table that is also a
        // structure's).
        QList<Column> columns;
        QSet<QString> listed;
        for (const MemberInformation &mi : table.columns) {
            // Port names within a node have to be distinct. If id occurs in two members, the first
            // one decides the type and the key mark shown.
            if (!listed.contains(mi.db.columnName)) {
                listed.insert(mi.db.columnName);
                columns.append({mi.db.columnName, mi.db.datatype, mi.db.isPrimaryKey});
            }
        }
        const QString node = tableNode(QString(), table.name);
        nodes.insert(node);
        dot.table(node, table.name, schemaColor(table.exerciseDependency), columns, notes, false);
        // Keys are only collected here. Their edges wait until the tables have been added, since a
        // key may point to a table that comes later in the map.
        keys += table.foreignKeys;
    };
    for (const CompleteTableInformation &table : tables)
        addTable(table, enumNotes(table.name));
    for (const CompleteTableInformation &table : recordingTables) {
        // A recording table that shares its name with a model table would have the same node id,
        // so the model's table stands and the recording one is skipped.
        if (!tables.contains(table.name))
            addTable(table, {QStringLiteral("records topic %1").arg(table.structName)});
    }
    // An enumeration whose table no structure holds: its table as the script creates it.
    for (auto it = enumTables.cbegin(); it != enumTables.cend(); ++it) {
        if (tables.contains(it.key()) || recordingTables.contains(it.key()))
            continue;
        const QString node = tableNode(QString(), it.key());
        nodes.insert(node);
        // There is no member information to take columns from, so the two columns are written out
        // here. The colour follows the reader's default exercise dependency.
        dot.table(node, it.key(), schemaColor(reader.defaultExerciseDependency()),
                  {{QStringLiteral("id"), QStringLiteral("integer"), true},
                   {QStringLiteral("name"), QStringLiteral("text"), false}},
                  enumNotes(it.key()), false);
    }

    // Keys: from the referring column to the referred one; a table of another service is drawn
    // once, dashed, with the columns keys refer to.
    QMap<QString, QList<Column>> foreignTables;
    for (const QSharedPointer<ForeignKeyInformation> &fk : std::as_const(keys)) {
        if (!fk)
            continue;
        const ForeignKeyInformation::Endpoint &d = fk->destination;
        // A destination that names this very service counts as local, so its id has no prefix and
        // matches the node added above.
        const bool foreign = !d.service.isEmpty() && d.service != service;
        const QString to = tableNode(foreign ? d.service : QString(), d.tableName);
        // Also true for a local destination that none of the loops above added. It then gets a
        // dashed placeholder as well, under its unprefixed name.
        if (!nodes.contains(to)) {
            QList<Column> &columns = foreignTables[to];
            bool listed = false;
            for (const Column &c : std::as_const(columns))
                listed = listed || c.name == d.columnName;
            // Two keys to the same column give one row, while keys to id and code of one table
            // give a placeholder with two rows. The type stays empty because the key does not tell
            // it.
            if (!listed)
                columns.append({d.columnName, QString(), false});
        }
    }
    for (auto it = foreignTables.cbegin(); it != foreignTables.cend(); ++it) {
        // The map is keyed by the quoted node id, so the title is won back from it: the outer
        // quotes go, and escaped quotes are restored. The id "crew::person" gives the title
        // crew::person.
        QString title = it.key().mid(1, it.key().size() - 2);
        title.replace(QLatin1String("\\\""), QLatin1String("\""));
        dot.table(it.key(), title, QStringLiteral("#eeeeee"), it.value(), {}, true);
    }
    for (const QSharedPointer<ForeignKeyInformation> &fk : std::as_const(keys)) {
        if (!fk)
            continue;
        const ForeignKeyInformation::Endpoint &s = fk->source;
        const ForeignKeyInformation::Endpoint &d = fk->destination;
        const bool foreign = !d.service.isEmpty() && d.service != service;
        // Both ends name a port. The source table was added above, and the destination is either
        // one of those nodes or a placeholder holding the column.
        dot.edge(tableNode(QString(), s.tableName) + QLatin1Char(':') + quoted(s.columnName),
                 tableNode(foreign ? d.service : QString(), d.tableName) + QLatin1Char(':') +
                     quoted(d.columnName),
                 QStringLiteral("label=%1").arg(quoted(fk->name)));
    }

    // A structure over a chain of tables reads them through its view.
    for (const CompleteStructInformation &si : builder.structInformations()) {
        // The distinct tables of the members in order of first appearance: members in base, base
        // and detail give the chain base, detail. With fewer than two tables there is no chain,
        // and the structure gets no view node.
        QStringList chain;
        for (const MemberInformation &mi : si.member) {
            if (!mi.db.table.isEmpty() && !chain.contains(mi.db.table))
                chain << mi.db.table;
        }
        if (chain.size() < 2 || si.viewName.isEmpty())
            continue;
        // The prefix keeps a view's id apart from a table of the same name. The declared views
        // below use it too.
        const QString node = quoted(QLatin1String("view:") + si.viewName);
        dot.view(node, si.viewName, QStringLiteral("view of %1").arg(si.structName));
        for (const QString &table : std::as_const(chain))
            dot.edge(node, tableNode(QString(), table), QStringLiteral("style=dashed"));
    }
    for (const ViewInformation &v : builder.getDbViews()) {
        const QString node = quoted(QLatin1String("view:") + v.name);
        dot.view(node, v.name, v.filter.isEmpty() ? QString() : QLatin1String("where ") + v.filter);
        // An edge to an unknown id would make Graphviz invent a bare node for it, so the edge is
        // left out unless the base table has been drawn.
        if (!v.baseTable.isEmpty() && nodes.contains(tableNode(QString(), v.baseTable)))
            dot.edge(node, tableNode(QString(), v.baseTable), QStringLiteral("style=dashed"));
    }
    dot.line(QStringLiteral("}"));
    return dot.take();
}

} // namespace CodeGenTools
