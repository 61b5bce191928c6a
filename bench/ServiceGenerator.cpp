/*
 * Writes a synthetic workload for a benchmark: two XML service descriptions that refer to each
 * other's names, a list file naming them and a copy of the second one in a configuration
 * directory. The main description scales with the requested table count, in groups of eight
 * related tables plus simple spare tables for the remainder. One Group object derives the names
 * for a group, so each section writer can refer to tables, enumerations and types written by the
 * others without shared state. Output passes through a small XML layer whose open and close calls
 * must balance, and each description replaces its target only when it was written in full.
 */
#include "ServiceGenerator.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QVector>
#include <QXmlStreamWriter>

#include <utility>

namespace Bench {

namespace {

// Both names serve twice: as the namespace inside the descriptions and as the directory name under
// services, so the two agree by construction.
const QString kMainNamespace = QStringLiteral("BenchMain");
const QString kRefNamespace = QStringLiteral("BenchRef");

using Attribute = std::pair<const char *, QString>;
using Attributes = QVector<Attribute>;

// Thin layer over the stream writer so that each element of the format reads as one line.
// Attributes with an empty value are left out: the generated files use absent attributes for
// defaults, as hand-written descriptions do.
class Writer
{
public:
    // Writes the XML declaration at once, so the device must already be open. It must also outlive
    // the writer, which is why callers declare the file first.
    explicit Writer(QIODevice *device) : m_xml(device)
    {
        m_xml.setAutoFormatting(true);
        m_xml.setAutoFormattingIndent(2);
        m_xml.writeStartDocument();
    }

    // Each call needs a matching close(). The attributes have to follow the start tag directly,
    // because the stream writer accepts none after a child or text was written.
    void open(const char *name, const Attributes &attributes = {})
    {
        m_xml.writeStartElement(QLatin1String(name));
        write(attributes);
    }
    // Ends the innermost open element. No name is passed, so the order of calls alone decides the
    // nesting.
    void close() { m_xml.writeEndElement(); }
    // Complete in itself: a close() after it would end the surrounding element instead.
    void empty(const char *name, const Attributes &attributes = {})
    {
        m_xml.writeEmptyElement(QLatin1String(name));
        write(attributes);
    }
    void comment(const QString &text) { m_xml.writeComment(text); }
    void finish() { m_xml.writeEndDocument(); }
    // The stream writer remembers a failed write, so callers can write a whole document and ask
    // once at the end.
    bool hasError() const { return m_xml.hasError(); }

private:
    // Only empty strings are dropped. A flag passed as "0" is written out, so callers hand over an
    // empty QString to leave a false flag away.
    void write(const Attributes &attributes)
    {
        for (const Attribute &attribute : attributes) {
            if (!attribute.second.isEmpty())
                m_xml.writeAttribute(QLatin1String(attribute.first), attribute.second);
        }
    }

    QXmlStreamWriter m_xml;
};

QString lit(const char *text)
{
    return QString::fromLatin1(text);
}
QString num(int value)
{
    return QString::number(value);
}

// A table column; empty texts and false flags are not written.
struct Col
{
    // Columns are filled by position in brace lists: name, type, comment, default, then the flags
    // for primary key, foreign key and optional. Moving or inserting a field here would shift
    // values in the calls below, often without a compile error.
    QString name;
    QString type;
    QString comment = {};
    QString defaultValue = {};
    bool primaryKey = false;
    bool foreignKey = false;
    bool optional = false;
    int seqStart = -1; // below 0: no sequence element
    // Has an effect only when seqStart is 0 or more.
    int seqIncrement = 1;
};

// Column with a sequence needs a child element, so it is opened and closed; without one a single
// empty element is enough.
void writeColumn(Writer &w, const Col &c)
{
    const Attributes attributes{{"name", c.name},
                                {"datatype", c.type},
                                {"default", c.defaultValue},
                                {"comment", c.comment},
                                {"isPrimaryKey", c.primaryKey ? lit("1") : QString()},
                                {"isForeignKey", c.foreignKey ? lit("1") : QString()},
                                {"isOptional", c.optional ? lit("1") : QString()}};
    // Zero is a valid start and does write a sequence, as in the stock and log tables; hence the
    // negative marker for none.
    if (c.seqStart < 0) {
        w.empty("column", attributes);
        return;
    }
    w.open("column", attributes);
    w.empty("sequence", {{"start", num(c.seqStart)}, {"increment", num(c.seqIncrement)}});
    w.close();
}

// The primary key with its own sequence, used by the tables that number their rows. idColumn(100,
// 10) describes a sequence starting at 100 in steps of 10. Tables with given keys write their key
// column directly instead.
Col idColumn(int start = 1, int increment = 1, const char *type = "integer")
{
    Col c{lit("id"), lit(type), lit("unique row number"), {}, true};
    c.seqStart = start;
    c.seqIncrement = increment;
    return c;
}

// A foreign key; destination service, abbreviation and schema are set for keys into the
// second service only.
struct Fk
{
    // Filled by position, like Col. A key into the second service without an action therefore
    // needs an empty placeholder before its final true.
    QString name;
    QString sourceTable;
    QString sourceColumn;
    QString destTable;
    QString destColumn;
    // When empty, no referential_integrity attribute is written.
    QString action = {};
    bool external = false;
};

// The source is written for both kinds of key. A local destination is just table and column; an
// external one also names the service, its abbreviation and its schema, since the table is
// described in another file.
void writeForeignKey(Writer &w, const Fk &fk)
{
    w.open("foreignKey", {{"name", fk.name}, {"referential_integrity", fk.action}});
    w.empty("source", {{"table", fk.sourceTable}, {"column", fk.sourceColumn}});
    if (fk.external)
        w.empty("destination", {{"service", kRefNamespace},
                                {"serviceAbbr", lit("br")},
                                {"schema", lit("br")},
                                {"table", fk.destTable},
                                {"column", fk.destColumn}});
    else
        w.empty("destination", {{"table", fk.destTable}, {"column", fk.destColumn}});
    w.close();
}

// An empty name leaves the attribute out, which gives an unnamed constraint. The type is passed
// through with its spelling unchanged, and the columns keep the order of the list.
void writeConstraint(Writer &w, const QString &name, const char *type, const QStringList &columns)
{
    w.open("constraint", {{"name", name}, {"type", lit(type)}});
    for (const QString &c : columns)
        w.empty("column", {{"name", c}});
    w.close();
}

// A table with its columns, foreign keys and constraints (written by the caller between
// beginTable and endTable).
void beginTable(Writer &w, const QString &name, const char *exerciseDependency,
                const QString &comment)
{
    // The element stays open so that columns, keys and constraints become its children; the caller
    // ends it with Writer::close(). An empty dependency writes no attribute.
    w.open("table",
           {{"name", name}, {"comment", comment}, {"exerciseDependency", lit(exerciseDependency)}});
}

struct Param
{
    // Written as given. Parameters are neither sorted nor renumbered, so document order and
    // position may differ, and positions may have gaps or be negative.
    int pos;
    const char *name;
    const char *type;
    // An empty text means the parameter has no default and the attribute is left out; it must not
    // be null.
    const char *defaultValue;
};

// Serves functions and notifications alike; the element name tells them apart. An empty return
// type, a false isConst and empty notification types each leave their attribute out.
void writeFunction(Writer &w, const char *element, const QString &name, const char *returns,
                   bool isConst, const QVector<Param> &params,
                   const QString &notificationTypes = {})
{
    w.open(element, {{"name", name},
                     {"returns", lit(returns)},
                     {"isConst", isConst ? lit("1") : QString()},
                     {"notificationTypes", notificationTypes}});
    for (const Param &param : params)
        w.empty("parameter", {{"pos", num(param.pos)},
                              {"name", lit(param.name)},
                              {"type", lit(param.type)},
                              {"default", lit(param.defaultValue)}});
    w.close();
}

struct Member
{
    // Members are filled by position too, so an optional member that is no key is written as name,
    // type, false, true.
    QString name;
    QString type;
    bool key = false;
    bool optional = false;
};

// The attributes come from the caller as a list, because the topic types differ widely in which of
// them they set.
void writeTopicType(Writer &w, const Attributes &attributes, const QVector<Member> &members)
{
    w.open("topicType", attributes);
    for (const Member &m : members)
        w.empty("column", {{"name", m.name},
                           {"idlType", m.type},
                           {"isKey", m.key ? lit("1") : QString()},
                           {"isOptional", m.optional ? lit("1") : QString()}});
    w.close();
}

// --- main service -------------------------------------------------------------------------

// Plain columns of every simple and composite type, so that tables have the width of real ones.
void writeExtraColumns(Writer &w, const char *prefix, int count, int offset)
{
    // The callers' offsets count into this list of 18 types, so inserting an entry changes the
    // types in all tables that use it.
    static const char *const types[] = {
        "integer", "text",     "bigint",  "boolean", "double precision", "timestamp", "smallint",
        "numeric", "jsonb",    "real",    "bytea",   "point_2d",         "integer[]", "json",
        "char",    "bigint[]", "decimal", "point_3d"};
    const int typeCount = int(sizeof types / sizeof *types);
    for (int k = 0; k < count; ++k) {
        // Wraps around at the end of the list. Eight columns from offset 15 take the last three
        // types and then the first five.
        const int t = (offset + k) % typeCount;
        Col c{QStringLiteral("%1_attr_%2").arg(lit(prefix), num(k)), lit(types[t])};
        // Even columns get a comment and odd ones do not, so both forms occur in each table.
        if (k % 2 == 0)
            c.comment = QStringLiteral("attribute %1 of type %2").arg(num(k), lit(types[t]));
        // With eight columns only number 4 is optional, and as an even one it has a comment as
        // well.
        c.optional = k % 5 == 4;
        writeColumn(w, c);
    }
}

// The names of one group of eight tables and of everything that refers to them: `p` is the
// lower-case group prefix (g00012), `P` the same for type names (G00012).
struct Group
{
    // Prefix for tables, views, notifications and topic names.
    QString p;
    // Prefix for type names, which also appear inside function names such as loadG00012Item.
    QString P;

    // Pads the number with zeros to five digits. A larger number simply gets longer, so names of
    // different groups still do not collide.
    explicit Group(int i)
        : p(QStringLiteral("g%1").arg(i, 5, 10, QLatin1Char('0'))),
          P(QStringLiteral("G%1").arg(i, 5, 10, QLatin1Char('0')))
    {
    }
    // For group 12 and the suffix "item" this gives bm_g00012_item.
    QString table(const char *suffix) const
    {
        return QStringLiteral("bm_%1_%2").arg(p, QLatin1String(suffix));
    }
    // For group 12 and the suffix "Item" this gives G00012Item.
    QString type(const char *suffix) const { return P + QLatin1String(suffix); }
    // Adds no separator: "ItemChanged" gives g00012ItemChanged, while the view suffixes bring
    // their own underscore, as in g00012_order_v.
    QString name(const char *suffix) const { return p + QLatin1String(suffix); }
};

// Longer than 63 characters, so that the primary-key, foreign-key, unique and index names
// built from it meet their length rules.
const QString kLongColumn =
    QStringLiteral("this_is_a_rather_long_column_name_used_for_identifier_cutting_checks");

// Writes exactly eight tables, the number by which writeMain divides the requested count; adding
// or removing one here means changing the divisor too. Key and constraint names carry no group
// prefix, so they repeat in every group and are distinct only together with their table.
void writeGroupTables(Writer &w, const Group &g)
{
    // Enumeration table: filled by the enumeration inserts, not by a service struct.
    beginTable(w, g.table("kind"), "global", g.type("Kind") + lit(" values"));
    // Has no sequence, unlike idColumn(): the enumeration written for this table supplies the
    // numbers.
    writeColumn(w, {lit("id"), lit("integer"), {}, {}, true});
    writeColumn(w, {lit("name"), lit("text"), lit("enumerator name")});
    w.close();

    // Root of a chain of three tables.
    beginTable(w, g.table("base"), "exercise", lit("common part; it's shared"));
    writeColumn(w, idColumn());
    writeColumn(w, {lit("created"), lit("timestamp"), lit("creation time"), lit("now()")});
    // The semicolon belongs to the comment text, as does the apostrophe in the table comment
    // above, so a reader must not take either as the end of something.
    writeColumn(w, {lit("label"), lit("text"), lit("display label; short")});
    writeColumn(w, {lit("flags"), lit("boolean"), {}, lit("false")});
    writeColumn(w, {lit("payload"), lit("bytea")});
    writeColumn(w, {lit("doc"), lit("jsonb"), lit("free-form document")});
    writeColumn(w, {lit("score"), lit("double precision"), {}, lit("0.0")});
    writeExtraColumns(w, "base", 8, 0);
    w.close();

    beginTable(w, g.table("item"), "exercise", lit("an item extending the common part"));
    writeColumn(w, idColumn());
    // The last two values are the flags: not a primary key, but a foreign key. The flag only marks
    // the column; the target is given by the foreignKey element further down.
    writeColumn(w, {lit("base_id"), lit("integer"), lit("the common part"), {}, false, true});
    writeColumn(w, {lit("kind_id"), lit("integer"), lit("kind of item"), {}, false, true});
    writeColumn(w, {lit("amount"), lit("numeric")});
    writeColumn(w, {lit("ratio"), lit("real")});
    writeColumn(w, {lit("qty"), lit("smallint"), lit("quantity")});
    writeColumn(w, {lit("big"), lit("bigint")});
    writeColumn(w, {lit("pos"), lit("point_2d"), lit("position")});
    writeColumn(w, {lit("tags"), lit("integer[]")});
    // Neither kind of key, but optional, which is the third flag.
    writeColumn(w, {lit("note"), lit("text"), {}, {}, false, false, true});
    writeColumn(w, {lit("code"), lit("char")});
    writeExtraColumns(w, "item", 8, 3);
    // No action is given, so this key is written without a referential_integrity attribute, unlike
    // the next one.
    writeForeignKey(
        w, {lit("fk_item_base"), g.table("item"), lit("base_id"), g.table("base"), lit("id")});
    writeForeignKey(w, {lit("fk_item_kind"), g.table("item"), lit("kind_id"), g.table("kind"),
                        lit("id"), lit("DeleteRestrict")});
    // A unique constraint over two columns: the pair has to be unique, not each value.
    writeConstraint(w, lit("uq_item"), "unique", {lit("big"), lit("code")});
    writeConstraint(w, lit("idx_item_qty"), "index", {lit("qty")});
    w.close();

    beginTable(w, g.table("detail"), "exercise", {});
    writeColumn(w, idColumn());
    writeColumn(w, {lit("item_id"), lit("integer"), {}, {}, false, true});
    writeColumn(w, {lit("loc"), lit("point_3d"), lit("location")});
    // Two-dimensional arrays do not occur in the shared type list, so they are covered here by
    // name.
    writeColumn(w, {lit("matrix"), lit("integer[][]")});
    writeColumn(w, {lit("bigs"), lit("bigint[]")});
    writeColumn(w, {lit("bigmatrix"), lit("bigint[][]")});
    writeColumn(w, {lit("info"), lit("json")});
    writeColumn(w, {lit("price"), lit("decimal")});
    writeColumn(
        w, {lit("ref_kind_id"), lit("integer"), lit("kind in the other service"), {}, false, true});
    // The spellings float and double are extra names beside the real and double precision of the
    // shared type list.
    writeColumn(w, {lit("weight"), lit("float")});
    writeColumn(w, {lit("height"), lit("double")});
    writeExtraColumns(w, "detail", 8, 6);
    writeForeignKey(w, {lit("fk_detail_item"), g.table("detail"), lit("item_id"), g.table("item"),
                        lit("id"), lit("DeleteCascade")});
    // The final true makes this key external: its destination is the enumeration table that
    // writeRef describes, so both table and column names must match there.
    writeForeignKey(w, {lit("fk_detail_ref_kind"), g.table("detail"), lit("ref_kind_id"),
                        lit("br_ref_kind"), lit("id"), lit("DeleteSetDefault"), true});
    // The empty name leaves the index unnamed, so a reader has to form a name from the table and
    // the columns.
    writeConstraint(w, {}, "index", {lit("price"), lit("weight")});
    w.close();

    beginTable(w, g.table("order"), "global,exercise", lit("orders of items"));
    // Starts at 100 and counts in tens: 100, 110, 120.
    writeColumn(w, idColumn(100, 10));
    writeColumn(w, {lit("item_id"), lit("integer"), {}, {}, false, true});
    writeColumn(w, {lit("stock_id"), lit("integer"), {}, {}, false, true});
    // This column name has 68 characters. It is used again below in a foreign key, a unique
    // constraint and an index, so all three have to deal with its length.
    writeColumn(w, {kLongColumn, lit("integer"), lit("long name"), {}, false, true});
    // Upper case here and lower case in the base and log tables, so both spellings of the default
    // occur.
    writeColumn(w, {lit("placed"), lit("timestamp"), {}, lit("NOW()")});
    // The declared view over orders selects the running exercise's rows.
    writeColumn(w, {lit("exercise_id"), lit("integer")});
    writeExtraColumns(w, "order", 8, 9);
    // The order table is in the global schema too, which can not see the exercise's items.
    writeForeignKey(w, {lit("fk_order_item"), g.table("order"), lit("item_id"), g.table("stock"),
                        lit("id"), lit("DeleteNoAction")});
    writeForeignKey(w, {lit("fk_order_stock"), g.table("order"), lit("stock_id"), g.table("stock"),
                        lit("id"), lit("DeleteSetNull")});
    writeForeignKey(
        w, {lit("fk_order_long"), g.table("order"), kLongColumn, g.table("stock"), lit("id")});
    // Written with a capital letter, unlike the other unique constraints, so a reader has to
    // ignore case in the type.
    writeConstraint(w, lit("uq_order"), "Unique", {lit("item_id"), kLongColumn});
    writeConstraint(w, {}, "index", {kLongColumn});
    w.close();

    beginTable(w, g.table("stock"), "global", lit("stock levels"));
    // The sequence starts at 0, which is still a sequence because only negative starts suppress
    // it.
    writeColumn(w, idColumn(0, 1));
    writeColumn(w, {lit("name"), lit("text")});
    writeColumn(w, {lit("count"), lit("integer"), {}, lit("0")});
    writeColumn(w, {lit("stamp"), lit("timestamp")});
    // Both a foreign key and optional, so a row can exist without a partner in the second service.
    writeColumn(w, {lit("ref_item_id"), lit("integer"), {}, {}, false, true, true});
    writeExtraColumns(w, "stock", 8, 12);
    // The empty braces stand for the action and keep the final true in the place of the external
    // flag.
    writeForeignKey(w, {lit("fk_stock_ref_item"),
                        g.table("stock"),
                        lit("ref_item_id"),
                        lit("br_ref_item"),
                        lit("id"),
                        {},
                        true});
    writeConstraint(w, {}, "unique", {lit("name")});
    w.close();

    beginTable(w, g.table("log"), "Exercise", {});
    // The key is a bigint here, so a reader cannot assume that each generated id is an integer.
    writeColumn(w, idColumn(0, 1, "bigint"));
    writeColumn(w, {lit("msg"), lit("text"), lit("message text")});
    writeColumn(w, {lit("at"), lit("timestamp"), {}, lit("now()")});
    writeColumn(w, {lit("level"), lit("smallint"), {}, lit("0")});
    writeExtraColumns(w, "log", 8, 15);
    w.close();

    // No dependency of its own: takes the service's default.
    beginTable(w, g.table("cfg"), "", {});
    // The primary key is a text without a sequence, so rows are identified by a value that the
    // writer of the row supplies.
    writeColumn(w, {lit("key"), lit("text"), lit("setting name"), {}, true});
    writeColumn(w, {lit("value"), lit("jsonb")});
    writeColumn(w, {lit("rev"), lit("integer"), {}, lit("1")});
    // Uses the sequence notation of the topic types for a table column, where the other tables
    // write arrays with brackets.
    writeColumn(w, {lit("history"), lit("sequence<long>")});
    // Offset 18 equals the length of the type list and wraps to 0, so these columns have the same
    // types as those of the base table.
    writeExtraColumns(w, "cfg", 8, 18);
    w.close();
}

// Covers six of the eight tables. The kind table is filled through its enumeration, and the base
// table appears only as the root in the base relations.
void writeGroupStructs(Writer &w, const Group &g)
{
    w.open("serviceStruct", {{"name", g.type("Item")}, {"table", g.table("item")}});
    // The parameter with position 2 is listed before the one with position 1, so a reader must go
    // by the position and not by the document order.
    writeFunction(w, "function", lit("load") + g.type("Item"), "bool", false,
                  {{2, "name", "const QString&", "QString()"}, {1, "id", "int", ""}});
    // Positions 1, 0 and -4 in this order: sorted by position, owner comes first, then replace,
    // then items.
    writeFunction(w, "function", lit("store") + g.type("Items"), "int", false,
                  {{1, "items", "const QList<int> &", ""},
                   {0, "replace", "bool", "true"},
                   {-4, "owner", "QObject*", "nullptr"}});
    // The empty return type writes no attribute, while the notification of the detail struct says
    // void. The list of types mixes upper and lower case.
    writeFunction(w, "notification", g.name("ItemChanged"), "", false, {{1, "id", "int", ""}},
                  lit("AfterInsert,AfterUpdate,afterdelete"));
    w.close();

    w.open("serviceStruct", {{"name", g.type("Detail")}, {"table", g.table("detail")}});
    writeFunction(w, "notification", g.name("DetailRemoved"), "void", false,
                  {{1, "item_id", "int", ""}}, lit("BeforeDelete"));
    w.close();

    w.open("serviceStruct", {{"name", g.type("Order")}, {"table", g.table("order")}});
    // The only struct function that is const, and it has no parameters, so its element stays
    // without children.
    writeFunction(w, "function", lit("count") + g.type("Orders"), "int", true, {});
    w.close();

    // The static attribute is present only on the stock and log structs; the others leave it out.
    w.open("serviceStruct",
           {{"name", g.type("Stock")}, {"table", g.table("stock")}, {"static", lit("1")}});
    writeFunction(w, "function", lit("refill") + g.type("Stock"), "bool", false,
                  {{1, "id", "int", ""}, {2, "count", "int", "1"}});
    writeFunction(w, "notification", g.name("StockLow"), "", false, {{1, "id", "int", ""}},
                  lit("AfterUpdate"));
    w.close();
    // Log and Cfg have neither functions nor notifications, so each is a single element without
    // children.
    w.empty("serviceStruct",
            {{"name", g.type("Log")}, {"table", g.table("log")}, {"static", lit("1")}});
    w.empty("serviceStruct", {{"name", g.type("Cfg")}, {"table", g.table("cfg")}});
}

// Describes the chain detail, item, base through the base attribute. The root is listed as well,
// without that attribute. These elements sit beside the service structs in the same section, so a
// reader meets table elements there that have no columns.
void writeGroupBaseRelations(Writer &w, const Group &g)
{
    w.empty("table", {{"name", g.table("base")}});
    w.empty("table", {{"name", g.table("item")}, {"base", g.table("base")}});
    w.empty("table", {{"name", g.table("detail")}, {"base", g.table("item")}});
}

// Two views per group: one limited to the exercise over a table with both dependencies, and one
// global over the global stock table.
void writeGroupViews(Writer &w, const Group &g)
{
    // The filter relies on the exercise_id column that writeGroupTables gives the order table.
    w.empty("view", {{"name", g.name("_order_v")},
                     {"base", g.table("order")},
                     {"comment", lit("orders of the running exercise")},
                     {"filter", lit("exercise_id = current")},
                     {"exerciseDependency", lit("exercise")}});
    // The stream writer escapes the greater-than sign in the attribute; a reader gets it back when
    // it parses the XML.
    w.empty("view", {{"name", g.name("_stock_v")},
                     {"base", g.table("stock")},
                     {"filter", lit("count > 0")},
                     {"exerciseDependency", lit("global")}});
}

// One enumeration tied to a table and one without. Both names are used as member types in the
// topic types, so a change of suffix has to be made there too.
void writeGroupEnumerations(Writer &w, const Group &g)
{
    w.open("enumeration", {{"name", g.type("Kind")}, {"table", g.table("kind")}});
    w.empty("attribute", {{"key", lit("KIND_NONE")}, {"value", lit("0")}});
    w.empty("attribute", {{"key", lit("KIND_SMALL")}, {"value", lit("1")}});
    w.empty("attribute", {{"key", lit("KIND_LARGE")}, {"value", lit("2")}});
    // Not a decimal number, so a reader cannot convert the values with a plain decimal parse.
    w.empty("attribute", {{"key", lit("KIND_OTHER")}, {"value", lit("1F")}});
    // Gives KIND_SPECIAL_0 to KIND_SPECIAL_5 the values 40 to 45, leaving a gap after the values
    // above.
    for (int k = 0; k < 6; ++k)
        w.empty("attribute",
                {{"key", QStringLiteral("KIND_SPECIAL_%1").arg(k)}, {"value", num(40 + k)}});
    w.close();

    // No table attribute: this enumeration exists as a type only and has no rows to insert.
    w.open("enumeration", {{"name", g.type("Mode")}});
    w.empty("attribute", {{"key", lit("MODE_OFF")}, {"value", lit("0")}});
    w.empty("attribute", {{"key", lit("MODE_ON")}, {"value", lit("1")}});
    w.empty("attribute", {{"key", lit("MODE_STANDBY")}, {"value", lit("2")}});
    w.empty("attribute", {{"key", lit("MODE_TEST")}, {"value", lit("3")}});
    w.empty("attribute", {{"key", lit("MODE_MAINTENANCE")}, {"value", lit("4")}});
    // A negative value placed last, so the values are not in ascending order.
    w.empty("attribute", {{"key", lit("MODE_FAILED")}, {"value", lit("-1")}});
    w.close();
}

// The functions form one customDtcFunction element per group. Their names contain the type prefix,
// which keeps them distinct across groups inside the same service.
void writeGroupDtcFunctions(Writer &w, const Group &g)
{
    w.open("customDtcFunction");
    writeFunction(w, "function", lit("reset") + g.type("Items"), "void", false,
                  {{1, "hard", "bool", "false"}});
    // Positions 3 and 1 with none at 2: out of order and with a gap.
    writeFunction(w, "function", lit("find") + g.type("Item"), "QString", true,
                  {{3, "limit", "int", "10"}, {1, "pattern", "const QString&", ""}});
    // The default of the last parameter is hexadecimal text; it is passed on as written and not
    // evaluated here.
    writeFunction(w, "function", lit("export") + g.type("Items"), "QByteArray", true,
                  {{1, "from", "const QDateTime&", ""},
                   {2, "to", "const QDateTime&", "QDateTime()"},
                   {3, "format", "int", "0x1F"}});
    w.close();
}

// Types are written before the types that use them: Point, then Sample, then Track. Enumerations
// and types of the second service are referred to by name only, so a misspelt name would go
// unnoticed here.
void writeGroupTopicTypes(Writer &w, const Group &g)
{
    writeTopicType(w, {{"name", g.type("Point")}, {"comment", lit("a point")}},
                   {{lit("x"), lit("double")},
                    {lit("y"), lit("double")},
                    {lit("z"), lit("long")},
                    {lit("w"), lit("double")}});

    // The type that combines a key, a bounded string, an enumeration, a nested type and sequences.
    // Track in turn contains it both as a single member and as a sequence.
    writeTopicType(w, {{"name", g.type("Sample")}, {"comment", lit("measurement")}},
                   {{lit("sampleId"), lit("long long"), true},
                    {lit("channel"), lit("short")},
                    {lit("value"), lit("double")},
                    {lit("unit"), lit("string<16>")},
                    {lit("quality"), lit("char")},
                    {lit("mode"), g.type("Mode")},
                    {lit("at"), g.type("Point")},
                    {lit("raw"), lit("sequence<octet>")},
                    {lit("history"), lit("sequence<double>")},
                    {lit("flagged"), lit("boolean")},
                    {lit("note"), lit("string"), false, true}});

    // The value "0" is not empty and is therefore written, unlike a false flag in the column and
    // member lists.
    writeTopicType(w, {{"name", g.type("TrackBase")}, {"autogenDTC", lit("0")}},
                   {{lit("baseId"), lit("long long"), true}, {lit("origin"), lit("string")}});

    // Takes TrackBase as its base type, which has a key of its own, so key members occur on both
    // levels. Types from the second service carry its namespace; those of the same service stand
    // without one.
    writeTopicType(w,
                   {{"name", g.type("Track")},
                    {"baseValueType", g.type("TrackBase")},
                    {"extensibility", lit("appendable")},
                    {"comment", lit("recorded track")},
                    {"isDataObject", lit("1")},
                    {"recordTopic", lit("1")},
                    {"routeToServer", lit("1")},
                    {"routeInReplay", lit("1")}},
                   {{lit("trackId"), lit("long"), true},
                    {lit("speed"), lit("double")},
                    {lit("name"), lit("string<32>")},
                    {lit("kind"), g.type("Kind")},
                    {lit("startPoint"), g.type("Point")},
                    {lit("lastPoint"), g.type("Point"), false, true},
                    {lit("samples"), lit("sequence<long>")},
                    {lit("blob"), lit("sequence<octet>")},
                    {lit("path"), QStringLiteral("sequence<%1>").arg(g.type("Point"))},
                    {lit("sampleTime"), lit("long long")},
                    {lit("valid"), lit("boolean")},
                    {lit("grade"), lit("char")},
                    {lit("lane"), lit("short")},
                    {lit("gain"), lit("double")},
                    {lit("refPos"), kRefNamespace + lit("::RefPos")},
                    {lit("refKind"), kRefNamespace + lit("::RefKind")},
                    {lit("labels"), lit("sequence<string>")},
                    {lit("lastSample"), g.type("Sample")},
                    {lit("samplesSeen"), QStringLiteral("sequence<%1>").arg(g.type("Sample"))},
                    {lit("altitude"), lit("double")},
                    {lit("heading"), lit("double")},
                    {lit("climb"), lit("double")},
                    {lit("remark"), lit("string<128>"), false, true}});

    // Its base type belongs to the other service, so resolving it requires the second description.
    // RefBase must therefore stay among the types that writeRef writes.
    writeTopicType(w,
                   {{"name", g.type("Status")},
                    {"baseValueType", kRefNamespace + lit("::RefBase")},
                    {"autosubscribe", lit("0")},
                    {"routeToClient", lit("0")}},
                   {{lit("mode"), g.type("Mode")},
                    {lit("level"), lit("short")},
                    {lit("points"), QStringLiteral("sequence<%1>").arg(g.type("Point"))}});
}

// Pairs a request type from this service with a reply type from the second one. The topic names
// are paths below the group prefix, for example g00012/query/request.
void writeGroupFunctionTopics(Writer &w, const Group &g)
{
    w.empty("functionTopic", {{"name", g.name("Query")},
                              {"requestTopicType", g.type("Track")},
                              {"replyTopicType", kRefNamespace + lit("::RefReply")},
                              {"requestTopicName", g.p + lit("/query/request")},
                              {"replyTopicName", g.p + lit("/query/reply")},
                              {"routeInReplay", lit("0")}});
}

// Tables past the last full group: each one plain table with its own service struct.
QString spareTable(int i)
{
    // Group tables start with bm_g, so these names cannot collide with them. The service struct
    // and the table section both call this function, which keeps the two in step.
    return QStringLiteral("bm_spare_%1").arg(i);
}

// Writes the main description section by section, with one pass over all groups for each section.
// A Group is cheap to rebuild from its index, so none are kept between the passes.
bool writeMain(const QString &path, int tableCount, QString *error)
{
    // Data goes to a temporary file until commit() succeeds. Leaving early, or after an error,
    // keeps an existing file at the path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    // For 20 tables this gives 2 full groups and 4 spare tables. Below 8 there are no groups, and
    // the sections without spare entries are written empty.
    const int groups = tableCount / 8;
    const int spare = tableCount % 8;
    Writer w(&file);
    w.comment(QStringLiteral(" synthetic service description: %1 tables ").arg(tableCount));
    // The exerciseDependency given here is the default for tables without their own, such as the
    // cfg table of each group.
    w.open("service", {{"namespace", kMainNamespace},
                       {"abbreviation", lit("BM")},
                       {"procNames", lit("bmServer,bmClient")},
                       {"customRecordReplay", lit("0")},
                       {"devMode", lit("0")},
                       {"groups", lit("Bench,Tools")},
                       {"exerciseDependency", lit("exercise")},
                       {"prio", lit("5")}});

    w.open("dbServiceStructs");
    for (int i = 0; i < groups; ++i)
        writeGroupStructs(w, Group(i));
    for (int i = 0; i < spare; ++i)
        w.empty("serviceStruct",
                {{"name", QStringLiteral("Spare%1").arg(i)}, {"table", spareTable(i)}});
    // Follows the structs inside the same section, before it is closed.
    for (int i = 0; i < groups; ++i)
        writeGroupBaseRelations(w, Group(i));
    w.close();

    w.open("tables");
    for (int i = 0; i < groups; ++i)
        writeGroupTables(w, Group(i));
    // The same count and names as in the loop over the spare structs above, so each struct finds
    // its table.
    for (int i = 0; i < spare; ++i) {
        beginTable(w, spareTable(i), "global", {});
        writeColumn(w, idColumn());
        writeColumn(w, {lit("name"), lit("text")});
        w.close();
    }
    w.close();

    w.open("views");
    for (int i = 0; i < groups; ++i)
        writeGroupViews(w, Group(i));
    w.close();

    w.open("enumerations");
    for (int i = 0; i < groups; ++i)
        writeGroupEnumerations(w, Group(i));
    w.close();

    w.open("customDtcFunctions");
    for (int i = 0; i < groups; ++i)
        writeGroupDtcFunctions(w, Group(i));
    w.close();

    w.open("topicTypes");
    for (int i = 0; i < groups; ++i)
        writeGroupTopicTypes(w, Group(i));
    w.close();

    w.open("functionTopics");
    for (int i = 0; i < groups; ++i)
        writeGroupFunctionTopics(w, Group(i));
    w.close();

    w.close(); // service
    // Has to come before commit(), since it still writes to the file.
    w.finish();
    // The order matters: after a write error commit() is not called at all, so an incomplete
    // document does not replace the target.
    if (w.hasError() || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// --- second service -----------------------------------------------------------------------

bool writeRef(const QString &path, QString *error)
{
    // The content is fixed and does not depend on the table count. The tables, the enumeration and
    // the topic types here are the targets of the references in the main service, so renaming one
    // means changing both.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    Writer w(&file);
    // The default dependency is global here, whereas the main service defaults to exercise.
    w.open("service", {{"namespace", kRefNamespace},
                       {"abbreviation", lit("br")},
                       {"procNames", lit("brServer")},
                       {"exerciseDependency", lit("global")}});

    w.open("dbServiceStructs");
    w.empty("serviceStruct", {{"name", lit("RefItem")}, {"table", lit("br_ref_item")}});
    w.close();

    w.open("tables");
    beginTable(w, lit("br_ref_kind"), "global", {});
    // No sequence, as in the kind tables of the main service: the RefKind enumeration below names
    // this table and lists its values.
    writeColumn(w, {lit("id"), lit("integer"), {}, {}, true});
    writeColumn(w, {lit("name"), lit("text")});
    w.close();
    beginTable(w, lit("br_ref_item"), "global", {});
    writeColumn(w, idColumn());
    writeColumn(w, {lit("label"), lit("text")});
    w.close();
    w.close();

    w.open("enumerations");
    w.open("enumeration", {{"name", lit("RefKind")}, {"table", lit("br_ref_kind")}});
    w.empty("attribute", {{"key", lit("REF_A")}, {"value", lit("0")}});
    w.empty("attribute", {{"key", lit("REF_B")}, {"value", lit("1")}});
    w.close();
    w.close();

    w.open("topicTypes");
    writeTopicType(w, {{"name", lit("RefPos")}},
                   {{lit("lat"), lit("double")}, {lit("lon"), lit("double")}});
    writeTopicType(w, {{"name", lit("RefBase")}},
                   {{lit("baseStamp"), lit("long long")}, {lit("origin"), lit("string")}});
    // RefPos needs no namespace inside its own service; the main service writes BenchRef::RefPos
    // for the same type.
    writeTopicType(w, {{"name", lit("RefReply")}},
                   {{lit("ok"), lit("boolean")},
                    {lit("msg"), lit("string<64>")},
                    {lit("pos"), lit("RefPos")}});
    w.close();

    w.close(); // service
    w.finish();
    if (w.hasError() || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// A short write counts as a failure too. The checks stop at the first one that fails, so commit()
// runs only after the whole content was accepted.
bool writeText(const QString &path, const QByteArray &content, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() ||
        !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

// Only computes paths and creates nothing, so it can also be used to find the files of an earlier
// run. A relative directory is resolved against the current one: "out" below /tmp gives
// /tmp/out/services/BenchMain/bm.xml.
GeneratedFiles filesFor(const QString &dir)
{
    const QString base = QDir(dir).absolutePath();
    GeneratedFiles files;
    files.mainServiceFile =
        base + QStringLiteral("/services/") + kMainNamespace + QStringLiteral("/bm.xml");
    files.secondServiceFile =
        base + QStringLiteral("/services/") + kRefNamespace + QStringLiteral("/br.xml");
    files.idlInfoFile = base + QStringLiteral("/services.lst");
    files.configDir = base + QStringLiteral("/config");
    return files;
}

// Creates the directories, then both descriptions, the list and the copy, and stops at the first
// failure with a text in error. The paths in files are set before that, so after a failure they
// may name files that were not written. Files finished before the failure stay in place.
bool generateServices(const QString &dir, int tableCount, GeneratedFiles *files, QString *error)
{
    *files = filesFor(dir);
    const QString base = QDir(dir).absolutePath();
    // These must exist before the first file is written, since opening a file does not create its
    // directory.
    for (const QString &sub :
         {QStringLiteral("/services/") + kMainNamespace,
          QStringLiteral("/services/") + kRefNamespace, QStringLiteral("/config/xml")}) {
        // Succeeds as well when the directory already exists, so a run can be repeated in the same
        // place.
        if (!QDir().mkpath(base + sub)) {
            *error = QStringLiteral("cannot create %1").arg(base + sub);
            return false;
        }
    }
    if (!writeMain(files->mainServiceFile, tableCount, error) ||
        !writeRef(files->secondServiceFile, error))
        return false;

    // The directory above each file names its service; the ".idl" lines only feed the
    // IDL file lookup, the "_enums" line adds nothing but the abbreviation.
    QByteArray list = "-- services of the benchmark\n";
    // The two descriptions were written above; the .idl paths are only listed, as this function
    // creates no such files.
    for (const QString &line :
         {files->mainServiceFile, files->secondServiceFile,
          base + QStringLiteral("/services/") + kMainNamespace + QStringLiteral("/bm.idl"),
          base + QStringLiteral("/services/") + kRefNamespace + QStringLiteral("/br.idl"),
          base + QStringLiteral("/services/") + kRefNamespace + QStringLiteral("/br_enums.idl")})
        list += line.toLocal8Bit() + '\n';
    if (!writeText(files->idlInfoFile, list, error))
        return false;

    // The same second service, for a lookup through the configuration directories.
    const QString copy = files->configDir + QStringLiteral("/xml/br.xml");
    // QFile::copy does not overwrite, so a copy from an earlier run has to go first. The result is
    // ignored because the file may be absent; if an old one could not be removed, the copy below
    // fails and reports it.
    QFile::remove(copy);
    if (!QFile::copy(files->secondServiceFile, copy)) {
        *error = QStringLiteral("cannot write %1").arg(copy);
        return false;
    }
    return true;
}

} // namespace Bench
