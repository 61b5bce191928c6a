// The generation model as one JSON document. Objects are written field by field in the order the
// installed headers declare them, under the fields' names, so that the document is the same for
// the same model byte for byte and the headers' comments are its reference; the schema that
// describes it is schema/codegen-model.schema.json.
#include <CodeGen/StructBuilder.h>

#include "diagnostics/Report_p.h"

#include <QBuffer>
#include <QIODevice>

#include <vector>

namespace CodeGen {

namespace {

// A writer of indented JSON that keeps the order it is given. Writes through to a device in
// pieces, so that a large model is never held twice; the first failing write is kept.
class JsonWriter
{
public:
    // Keeps the pointer without owning it. The device has to be open for writing and must outlive
    // the writer, which neither opens, closes nor deletes it.
    explicit JsonWriter(QIODevice *device) : m_device(device) {}

    // Writes what is left; false when any write failed.
    bool finish()
    {
        // Needed even after the outermost bracket is closed: close() flushes on size alone, so a
        // document or tail shorter than one chunk is still in memory here. The destructor writes
        // nothing, so skipping finish() would lose that tail.
        flush();
        return m_ok;
    }

    // Each begin needs its matching end, because the nesting stack grows and shrinks with them. An
    // object's members need a key() before every value; the writer does not check this.
    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }

    // The next value is the member `name` of the object under way: a field name, plain ASCII.
    JsonWriter &key(const char *name)
    {
        // Has to run before m_keyed is set. It writes the comma and line break that belong in
        // front of the key; with the flag already set it would take the key for a value that
        // follows one and write neither.
        separate();
        m_out += '"';
        // Copied without escaping, so the name may hold no quote, backslash or control character.
        m_out += name;
        m_out += "\": ";
        m_keyed = true;
        return *this;
    }
    // For keys that come from the model's data, such as the map keys in ModelWriter::service().
    // Unlike the overload for field names it escapes the text.
    JsonWriter &key(const QString &name)
    {
        separate();
        appendString(name);
        m_out += ": ";
        m_keyed = true;
        return *this;
    }

    // A null QString has size 0 and comes out as "", the same as an empty one. JSON null has to be
    // asked for with null().
    void value(const QString &text)
    {
        separate();
        appendString(text);
    }
    // For fixed ASCII names, copied as they are. A Latin-1 character above 0x7f would be a lone
    // byte here and break the UTF-8 of the document, and a quote would end the string early.
    void value(QLatin1String text)
    {
        separate();
        m_out += '"';
        m_out.append(text.data(), text.size());
        m_out += '"';
    }
    // A plain char pointer passed to value() would land here, since the language prefers the
    // built-in conversion from pointer to bool over one that constructs a QString. String literals
    // therefore have to be wrapped in QLatin1String, as the callers do.
    void value(bool b)
    {
        separate();
        m_out += b ? "true" : "false";
    }
    void value(qint64 number)
    {
        separate();
        m_out += QByteArray::number(number);
    }
    // Widens to the qint64 overload. Without it a plain int would be ambiguous, as it converts
    // equally well to bool and to qint64.
    void value(int number) { value(qint64(number)); }
    void null()
    {
        separate();
        m_out += "null";
    }
    void value(const QStringList &texts)
    {
        // Goes through open(), so the list uses up a pending key like a single value does. An
        // empty list gives [] on the key's line.
        beginArray();
        for (const QString &text : texts)
            value(text);
        endArray();
    }

private:
    // Size in bytes, 1048576, at which pending output goes to the device. It is a threshold and
    // not a limit: the size is tested when a bracket closes, so a piece can be longer by whatever
    // was written since the last test.
    static constexpr qsizetype chunk = 1 << 20;

    void flush()
    {
        // QIODevice::write() returns -1 on an error and may accept fewer bytes than offered. Both
        // count as failure, and no attempt is made to send the rest. Once m_ok is false the device
        // is left alone.
        if (m_ok && !m_out.isEmpty() && m_device->write(m_out) != m_out.size())
            m_ok = false;
        // Cleared after a failure too, so that a long document does not pile up in memory when its
        // output can no longer be written.
        m_out.clear();
    }
    void open(char bracket)
    {
        // Before the push, because the bracket is itself a value of the enclosing level: the
        // comma, the indentation and the "no longer first" mark all belong to the parent.
        separate();
        m_out += bracket;
        m_first.push_back(true);
    }
    void close(char bracket)
    {
        // Spelled as bool on purpose: with auto this would be vector<bool>'s proxy, which refers
        // into the vector and would dangle after the pop_back() below.
        const bool empty = m_first.back();
        // Popped before newline(), so that the closing bracket is indented like the line that
        // opened it, one level less than the members. An empty level skips the line break and
        // stays {} or [].
        m_first.pop_back();
        if (!empty)
            newline();
        m_out += bracket;
        // The outermost bracket has closed, so the document ends with a line break. For example,
        // beginObject(), key("a"), value(1), endObject() gives four pieces: {, a line break with
        // two spaces and "a": 1, a line break with }, and this last line break.
        if (m_first.empty())
            m_out += '\n';
        if (m_out.size() >= chunk)
            flush();
    }
    // The comma and line break before a value, unless it follows its key.
    void separate()
    {
        // key() has already written the separator, so the value goes on the same line. The flag is
        // used up here, which makes it hold for exactly one value, be it a scalar or an opening
        // bracket.
        if (m_keyed) {
            m_keyed = false;
            return;
        }
        // Outside any bracket there is nothing to separate; this is the case for the document's
        // own opening bracket.
        if (m_first.empty())
            return;
        if (!m_first.back())
            m_out += ',';
        // Marks the level as having a member. The next member then gets a comma, and close() puts
        // its bracket on a line of its own.
        m_first.back() = false;
        newline();
    }
    void newline()
    {
        m_out += '\n';
        // Two spaces for each open level: with three brackets open, a member starts after six.
        m_out.append(qsizetype(m_first.size()) * 2, ' ');
    }
    void appendString(const QString &text)
    {
        m_out += '"';
        const auto *p = reinterpret_cast<const char16_t *>(text.utf16());
        const char16_t *end = p + text.size();
        static const char hex[] = "0123456789abcdef";
        for (; p != end; ++p) {
            const char16_t c = *p;
            // Converting the whole remainder at once keeps surrogate pairs together, which a
            // conversion unit by unit would split. Plain ASCII text never gets here and needs no
            // temporary buffer.
            if (c >= 0x80) {
                // The rest as UTF-8 in one piece; nothing beyond ASCII needs escaping.
                appendEscaped(QStringView(p, end).toUtf8());
                // appendEscaped() has written everything up to the end, so going on would write
                // the rest twice. For the text é followed by a line feed it receives the bytes C3
                // A9 0A and writes C3 A9 and then \n.
                break;
            }
            if (c == u'"' || c == u'\\') {
                m_out += '\\';
                m_out += char(c);
            } else if (c == u'\n') {
                m_out += "\\n";
            } else if (c == u'\t') {
                m_out += "\\t";
            } else if (c == u'\r') {
                m_out += "\\r";
            } else if (c < 0x20) {
                m_out += "\\u00";
                m_out += hex[c >> 4];
                m_out += hex[c & 15];
            } else {
                // Below 0x80 here, so the narrowing to char loses nothing and the byte is already
                // valid UTF-8.
                m_out += char(c);
            }
        }
        m_out += '"';
    }
    // The same escapes as in appendString(), applied to bytes. They are needed again because ASCII
    // characters that must be escaped can follow the first non-ASCII one. The two sets of rules
    // have to be kept alike, or a character would be written differently depending on what
    // precedes it.
    void appendEscaped(const QByteArray &utf8)
    {
        static const char hex[] = "0123456789abcdef";
        for (const char c : utf8) {
            // char may be signed, in which case UTF-8 bytes from 0x80 up are negative and would
            // pass a test for being below 0x20. The unsigned copy keeps them out of the control
            // character branch.
            const auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                m_out += '\\';
                m_out += c;
            } else if (c == '\n') {
                m_out += "\\n";
            } else if (c == '\t') {
                m_out += "\\t";
            } else if (c == '\r') {
                m_out += "\\r";
            } else if (u < 0x20) {
                m_out += "\\u00";
                m_out += hex[u >> 4];
                m_out += hex[u & 15];
            } else {
                m_out += c;
            }
        }
    }

    QIODevice *m_device;
    // Output not yet handed to the device, already encoded as UTF-8. flush() empties it.
    QByteArray m_out;
    std::vector<bool> m_first; // per open object or array: no member written yet
    // A key has been written and its value is still due. Set by key() and reset by the next
    // separate().
    bool m_keyed = false;
    // Goes to false at the first failed write and stays there. Callers need not check between
    // values; finish() reports it once.
    bool m_ok = true;
};

// Enumerations are written as their enumerators' names.
QLatin1String exerciseDependencyName(ExerciseDependency ed)
{
    // There is no default label, so a compiler that checks switches over enumerations can report
    // an enumerator added later. The return below the switch catches values that match none of the
    // cases.
    switch (ed) {
    case Undefined:
        return QLatin1String("Undefined");
    case Global:
        return QLatin1String("Global");
    case Exercise:
        return QLatin1String("Exercise");
    case GlobalAndExercise:
        return QLatin1String("GlobalAndExercise");
    }
    return QLatin1String("Undefined");
}

// The names are part of the document's format, so renaming one changes what readers of the JSON
// have to accept. A value that matches no case is written as "NoAction".
QLatin1String deleteActionName(ForeignKeyInformation::OnDeleteAction action)
{
    switch (action) {
    case ForeignKeyInformation::NoAction:
        return QLatin1String("NoAction");
    case ForeignKeyInformation::Cascade:
        return QLatin1String("Cascade");
    case ForeignKeyInformation::Restrict:
        return QLatin1String("Restrict");
    case ForeignKeyInformation::SetNull:
        return QLatin1String("SetNull");
    case ForeignKeyInformation::SetDefault:
        return QLatin1String("SetDefault");
    }
    return QLatin1String("NoAction");
}

// Used by functionFields() and so for custom functions and notifications alike. Falls back to "Db"
// for a value that matches no case.
QLatin1String functionTypeName(CustomServiceFunctionInformation::Type type)
{
    switch (type) {
    case CustomServiceFunctionInformation::Db:
        return QLatin1String("Db");
    case CustomServiceFunctionInformation::DbNotify:
        return QLatin1String("DbNotify");
    case CustomServiceFunctionInformation::Dtc:
        return QLatin1String("Dtc");
    }
    return QLatin1String("Db");
}

QLatin1String notificationTypeName(DbNotifcationInformation::NotificationType type)
{
    // Indexed by the enumerator's number, so the order here must be that of the enumeration,
    // counting from 0. An enumerator inserted in the middle would shift the names after it without
    // any compiler message, unlike in the switches above.
    static const char *const names[] = {"BeforeInsert", "AfterInsert",  "BeforeUpdate",
                                        "AfterUpdate",  "BeforeDelete", "AfterDelete"};
    const int index = int(type);
    // The bound 6 is the length of the table and has to grow with it. Index 4 gives
    // "BeforeDelete"; a negative index or one from 6 up gives "BeforeInsert" instead of reading
    // outside the table.
    return QLatin1String(index >= 0 && index < 6 ? names[index] : "BeforeInsert");
}

QLatin1String constraintTypeName(ConstraintInformation::Type type)
{
    switch (type) {
    case ConstraintInformation::unknown:
        return QLatin1String("unknown");
    case ConstraintInformation::unique:
        return QLatin1String("unique");
    case ConstraintInformation::index:
        return QLatin1String("index");
    }
    return QLatin1String("unknown");
}

// Walks the model and passes it to a JsonWriter. Methods named after one thing write a complete
// value, so the caller has written the key or is inside an array. Those ending in "Fields" write
// members without brackets and need an open object; that lets a type which extends another write
// the shared members first and then add its own to the same object.
class ModelWriter
{
public:
    ModelWriter(StructBuilder &builder,
                const QMap<QString, CompleteTableInformation> recordingTables, QIODevice *device)
        : m_builder(builder), m_recordingTables(recordingTables), m_json(device)
    {
    }

    // Writes one complete document and flushes it, returning false when a write failed. Meant for
    // one call per writer, since a second call would append another document to the same device.
    bool document(const XmlReader &reader, const Diagnostics &diagnostics);

private:
    void location(const SourceLocation &l);
    void diagnostic(const Diagnostic &d);
    void enumeration(const EnumInformation &ei);
    void columnFields(const ColumnInformation &ci);
    void column(const ColumnInformation &ci);
    void idlColumnFields(const IdlColumnInformation &ci);
    void endpoint(const ForeignKeyInformation::Endpoint &e);
    void foreignKey(const ForeignKeyInformation &fk);
    void functionFields(const CustomServiceFunctionInformation &f);
    void function(const CustomServiceFunctionInformation &f);
    void notification(const DbNotifcationInformation &n);
    void constraint(const ConstraintInformation &c);
    void tableFields(const TableInformation &t);
    void view(const ViewInformation &v);
    void serviceStruct(const ServiceStructInformation &s);
    void topicTypeBaseFields(const TopicTypeInformationBase &t);
    void topicType(const TopicTypeInformation &t);
    void functionTopic(const FunctionTopic &f);
    void service(const XmlReader &reader);

    void member(const MemberInformation &mi);
    void members(const QList<MemberInformation> &list);
    void dataType(const QSharedPointer<DataTypeInfo> &type);
    void structure(const CompleteStructInformation &si);
    void completeTopicType(const CompleteTopicTypeInformation &ctti);
    void completeTable(const CompleteTableInformation &table);

    // Writes any container that a range-based for can walk, in its own order. A container returned
    // by value may be passed directly, as the temporary lives until the call has ended. For a QMap
    // the loop yields the values in key order and leaves the keys out.
    template <typename List, typename Write> void array(const List &list, Write write)
    {
        m_json.beginArray();
        for (const auto &item : list)
            write(item);
        m_json.endArray();
    }

    // Held by reference, so the builder must outlive the writer.
    StructBuilder &m_builder;
    // A copy held for the whole document, so the set of recording tables is settled before the
    // first byte is written.
    const QMap<QString, CompleteTableInformation> m_recordingTables;
    JsonWriter m_json;
};

void ModelWriter::location(const SourceLocation &l)
{
    m_json.beginObject();
    m_json.key("file").value(l.file);
    m_json.key("line").value(l.line);
    m_json.key("column").value(l.column);
    m_json.endObject();
}

void ModelWriter::diagnostic(const Diagnostic &d)
{
    m_json.beginObject();
    // Reduces the severity to two names: whatever isError() does not accept is written as
    // "Warning".
    m_json.key("level").value(QLatin1String(d.isError() ? "Error" : "Warning"));
    m_json.key("text").value(d.text);
    m_json.key("location");
    location(d.location);
    m_json.key("subject").value(d.subject);
    m_json.endObject();
}

void ModelWriter::enumeration(const EnumInformation &ei)
{
    m_json.beginObject();
    m_json.key("enumName").value(ei.enumName);
    m_json.key("tableName").value(ei.tableName);
    m_json.key("serviceName").value(ei.serviceName);
    m_json.key("values");
    // Pairs are written as an array of objects rather than as one object, which keeps their order
    // and lets a key occur twice.
    array(ei.values, [this](const EnumKeyValuePair &kv) {
        m_json.beginObject();
        m_json.key("key").value(kv.key);
        m_json.key("value").value(kv.value);
        m_json.endObject();
    });
    m_json.key("location");
    location(ei.location);
    m_json.endObject();
}

// Shared by column() and by the "db" part of member(), which adds further members after these. A
// field added here appears in both places.
void ModelWriter::columnFields(const ColumnInformation &ci)
{
    m_json.key("columnName").value(ci.columnName);
    m_json.key("datatype").value(ci.datatype);
    m_json.key("comment").value(ci.comment);
    m_json.key("defaultValue").value(ci.defaultValue);
    m_json.key("isPrimaryKey").value(ci.isPrimaryKey);
    m_json.key("isAssignmentForPrimaryTablePk").value(ci.isAssignmentForPrimaryTablePk);
    m_json.key("isForeignKey").value(ci.isForeignKey);
    m_json.key("generateSelectRemove").value(ci.generateSelectRemove);
    m_json.key("canBeNull").value(ci.canBeNull);
    m_json.key("hasSequence").value(ci.hasSequence);
    m_json.key("isOptional").value(ci.isOptional);
    m_json.key("sequenceStart").value(ci.sequenceStart);
    m_json.key("sequenceIncrement").value(ci.sequenceIncrement);
    m_json.key("previousName").value(ci.previousName);
    m_json.key("location");
    location(ci.location);
}

void ModelWriter::column(const ColumnInformation &ci)
{
    m_json.beginObject();
    columnFields(ci);
    m_json.endObject();
}

void ModelWriter::idlColumnFields(const IdlColumnInformation &ci)
{
    m_json.key("name").value(ci.name);
    m_json.key("type").value(ci.type);
    m_json.key("comment").value(ci.comment);
    m_json.key("isKey").value(ci.isKey);
    m_json.key("isOptional").value(ci.isOptional);
    m_json.key("isTranslatable").value(ci.isTranslatable);
    m_json.key("location");
    location(ci.location);
}

void ModelWriter::endpoint(const ForeignKeyInformation::Endpoint &e)
{
    m_json.beginObject();
    m_json.key("service").value(e.service);
    m_json.key("serviceAbbr").value(e.serviceAbbr);
    m_json.key("schema").value(e.schema);
    m_json.key("tableName").value(e.tableName);
    m_json.key("columnName").value(e.columnName);
    m_json.key("location");
    location(e.location);
    m_json.endObject();
}

void ModelWriter::foreignKey(const ForeignKeyInformation &fk)
{
    m_json.beginObject();
    m_json.key("name").value(fk.name);
    m_json.key("source");
    endpoint(fk.source);
    m_json.key("destination");
    endpoint(fk.destination);
    m_json.key("deleteAction").value(deleteActionName(fk.deleteAction));
    m_json.key("location");
    location(fk.location);
    m_json.endObject();
}

// Shared by function() and notification(), so that a notification reads as a function with
// "notificationType" added at the end.
void ModelWriter::functionFields(const CustomServiceFunctionInformation &f)
{
    m_json.key("methodName").value(f.methodName);
    m_json.key("returnValue").value(f.returnValue);
    m_json.key("signature").value(f.signature);
    m_json.key("isConst").value(f.isConst);
    m_json.key("paramTypes").value(f.paramTypes);
    m_json.key("paramNames").value(f.paramNames);
    m_json.key("type").value(functionTypeName(f.type));
    m_json.key("location");
    location(f.location);
}

void ModelWriter::function(const CustomServiceFunctionInformation &f)
{
    m_json.beginObject();
    functionFields(f);
    m_json.endObject();
}

void ModelWriter::notification(const DbNotifcationInformation &n)
{
    m_json.beginObject();
    functionFields(n);
    m_json.key("notificationType");
    // A list, because one notification can name several events; none gives an empty array.
    array(n.notificationType, [this](DbNotifcationInformation::NotificationType type) {
        m_json.value(notificationTypeName(type));
    });
    m_json.endObject();
}

void ModelWriter::constraint(const ConstraintInformation &c)
{
    m_json.beginObject();
    m_json.key("type").value(constraintTypeName(c.type));
    m_json.key("name").value(c.name);
    m_json.key("affectedColumns").value(c.affectedColumns);
    m_json.key("location");
    location(c.location);
    m_json.endObject();
}

void ModelWriter::tableFields(const TableInformation &t)
{
    m_json.key("name").value(t.name);
    m_json.key("structName").value(t.structName);
    m_json.key("comment").value(t.comment);
    m_json.key("plainColumns");
    array(t.plainColumns, [this](const ColumnInformation &ci) { column(ci); });
    m_json.key("foreignKeys");
    array(t.foreignKeys, [this](const QSharedPointer<ForeignKeyInformation> &fk) {
        // A null pointer is written as null and not skipped, so the array has as many entries as
        // the model's list and positions stay comparable.
        if (fk)
            foreignKey(*fk);
        else
            m_json.null();
    });
    m_json.key("constraints");
    array(t.constraints, [this](const ConstraintInformation &c) { constraint(c); });
    m_json.key("exerciseDependency").value(exerciseDependencyName(t.exerciseDependency));
    m_json.key("previousName").value(t.previousName);
    m_json.key("location");
    location(t.location);
}

void ModelWriter::view(const ViewInformation &v)
{
    m_json.beginObject();
    m_json.key("name").value(v.name);
    m_json.key("comment").value(v.comment);
    m_json.key("structName").value(v.structName);
    m_json.key("baseTable").value(v.baseTable);
    m_json.key("baseSchema").value(v.baseSchema);
    m_json.key("filter").value(v.filter);
    m_json.key("exerciseDependency").value(exerciseDependencyName(v.exerciseDependency));
    m_json.key("location");
    location(v.location);
    m_json.endObject();
}

void ModelWriter::serviceStruct(const ServiceStructInformation &s)
{
    m_json.beginObject();
    m_json.key("name").value(s.name);
    m_json.key("primaryTable").value(s.primaryTable);
    m_json.key("hasStaticContent").value(s.hasStaticContent);
    m_json.key("dbNotifications");
    array(s.dbNotifications, [this](const DbNotifcationInformation &n) { notification(n); });
    m_json.key("location");
    location(s.location);
    m_json.endObject();
}

// Shared by topicType(), which follows it with "columns" from the input, and completeTopicType(),
// which follows it with the service name and "members" that carry their data types.
void ModelWriter::topicTypeBaseFields(const TopicTypeInformationBase &t)
{
    m_json.key("name").value(t.name);
    m_json.key("baseValueType").value(t.baseValueType);
    m_json.key("comment").value(t.comment);
    m_json.key("isDataObject").value(t.isDataObject);
    m_json.key("dtsAutogen").value(t.dtsAutogen);
    m_json.key("dtcAutogen").value(t.dtcAutogen);
    m_json.key("recordTopic").value(t.recordTopic);
    m_json.key("routeToClient").value(t.routeToClient);
    m_json.key("routeToServer").value(t.routeToServer);
    m_json.key("routeInReplay").value(t.routeInReplay);
    m_json.key("autosubscribe").value(t.autosubscribe);
    m_json.key("extensibility").value(t.extensibility);
    m_json.key("location");
    location(t.location);
}

void ModelWriter::topicType(const TopicTypeInformation &t)
{
    m_json.beginObject();
    topicTypeBaseFields(t);
    m_json.key("columns");
    array(t.columns, [this](const IdlColumnInformation &ci) {
        m_json.beginObject();
        idlColumnFields(ci);
        m_json.endObject();
    });
    m_json.endObject();
}

void ModelWriter::functionTopic(const FunctionTopic &f)
{
    m_json.beginObject();
    m_json.key("name").value(f.name);
    m_json.key("requestTopicType").value(f.requestTopicType);
    m_json.key("replyTopicType").value(f.replyTopicType);
    m_json.key("requestTopicName").value(f.requestTopicName);
    m_json.key("replyTopicName").value(f.replyTopicName);
    m_json.key("routeInReplay").value(f.routeInReplay);
    m_json.key("location");
    location(f.location);
    m_json.endObject();
}

// The reader's answers under the names of its accessors, without "get".
void ModelWriter::service(const XmlReader &reader)
{
    m_json.beginObject();
    m_json.key("serviceNamespace").value(reader.getServiceNamespace());
    m_json.key("serviceAbbr").value(reader.getServiceAbbr());
    m_json.key("abbreviationLocation");
    location(reader.abbreviationLocation());
    m_json.key("groupNames").value(reader.getGroupNames());
    m_json.key("prio").value(reader.getPrio());
    m_json.key("procNames").value(reader.getProcNames());
    m_json.key("hasCustomRecordReplayPlugin").value(reader.hasCustomRecordReplayPlugin());
    m_json.key("devMode").value(reader.getDevMode());
    m_json.key("defaultExerciseDependency")
        .value(exerciseDependencyName(reader.defaultExerciseDependency()));
    m_json.key("dbClass2TableMapping");
    m_json.beginObject();
    // Kept in a local so that begin and end come from the same map even if the accessor returns a
    // copy. QMap iterates in key order, which makes the order of the members repeatable. Each
    // class name becomes a key with its list of tables as the value.
    const QMap<QString, QStringList> classes = reader.getDbClass2TableMapping();
    for (auto it = classes.cbegin(); it != classes.cend(); ++it)
        m_json.key(it.key()).value(it.value());
    m_json.endObject();
    m_json.key("struct2BaseClassRelations");
    m_json.beginObject();
    const QMap<QString, QString> bases = reader.getStruct2BaseClassRelations();
    for (auto it = bases.cbegin(); it != bases.cend(); ++it)
        m_json.key(it.key()).value(it.value());
    m_json.endObject();
    m_json.key("structToGenerate");
    array(reader.getStructToGenerate(),
          [this](const ServiceStructInformation &s) { serviceStruct(s); });
    m_json.key("idlStructToGenerate");
    array(reader.getIdlStructToGenerate(), [this](const TopicTypeInformation &t) { topicType(t); });
    m_json.key("tables");
    array(reader.getTables(), [this](const QSharedPointer<TableInformation> &t) {
        // The braces are written here because tableFields() leaves them to its caller;
        // completeTable() uses the same fields and adds the columns before closing.
        m_json.beginObject();
        tableFields(*t);
        m_json.endObject();
    });
    m_json.key("views");
    array(reader.getViews(), [this](const QSharedPointer<ViewInformation> &v) { view(*v); });
    m_json.key("enumerations");
    array(reader.getEnumerations(), [this](const EnumInformation &ei) { enumeration(ei); });
    m_json.key("functionTopics");
    array(reader.getFunctionTopics(), [this](const FunctionTopic &f) { functionTopic(f); });
    m_json.key("externalTopicTypes");
    array(reader.getExternalTopicTypes(), [this](const TopicTypeInformation &t) { topicType(t); });
    m_json.key("usedServices");
    m_json.beginObject();
    const QMap<QString, bool> used = reader.usedServices();
    for (auto it = used.cbegin(); it != used.cend(); ++it)
        m_json.key(it.key()).value(it.value());
    m_json.endObject();
    m_json.key("customFunctions");
    array(reader.getCustomFunctions(),
          [this](const CustomServiceFunctionInformation &f) { function(f); });
    m_json.endObject();
}

// One member seen from its sides: "ea", "db" and "cpp" are nested objects, because names such as
// "type", "table" and "defaultValue" occur in more than one of them and would clash in a flat
// object.
void ModelWriter::member(const MemberInformation &mi)
{
    m_json.beginObject();
    m_json.key("ea");
    m_json.beginObject();
    m_json.key("table").value(mi.ea.table);
    m_json.key("column").value(mi.ea.column);
    m_json.key("type").value(mi.ea.type);
    m_json.endObject();

    m_json.key("db");
    m_json.beginObject();
    columnFields(mi.db);
    // These follow the plain column fields in the same object, so their names must differ from the
    // ones columnFields() writes.
    m_json.key("table").value(mi.db.table);
    m_json.key("usedForInsert").value(mi.db.usedForInsert);
    m_json.key("usedForView").value(mi.db.usedForView);
    m_json.key("columnNameView").value(mi.db.columnNameView);
    m_json.key("holdsMilliseconds").value(mi.db.holdsMilliseconds);
    m_json.endObject();

    const CppData &c = mi.cpp;
    m_json.key("cpp");
    m_json.beginObject();
    m_json.key("structName").value(c.structName);
    m_json.key("memberName").value(c.memberName);
    m_json.key("defaultValue").value(c.defaultValue);
    m_json.key("usedForCppStruct").value(c.usedForCppStruct);
    m_json.key("usedForJson").value(c.usedForJson);
    m_json.key("isReadOnly").value(c.isReadOnly);
    m_json.key("isOptional").value(c.isOptional);
    m_json.key("type").value(c.type);
    m_json.key("ddsType").value(c.ddsType);
    m_json.key("toVariantPre").value(c.toVariantPre);
    m_json.key("toVariantPost").value(c.toVariantPost);
    m_json.key("fromVariantPre1").value(c.fromVariantPre1);
    m_json.key("fromVariantPre2").value(c.fromVariantPre2);
    m_json.key("fromVariantPost").value(c.fromVariantPost);
    m_json.key("toJsonPre").value(c.toJsonPre);
    m_json.key("toJsonPost").value(c.toJsonPost);
    m_json.key("fromJsonPre2").value(c.fromJsonPre2);
    m_json.key("fromJsonPost").value(c.fromJsonPost);
    m_json.endObject();

    m_json.key("isDdsKey").value(mi.isDdsKey);
    m_json.key("fk");
    // The foreign key and the enumeration are optional. Their keys are written in either case,
    // with null for a missing one, so each member has the same set of keys. Where present they are
    // written out in full, not as a reference by name.
    if (mi.fk)
        foreignKey(*mi.fk);
    else
        m_json.null();
    m_json.key("enumeration");
    if (mi.enumeration)
        enumeration(*mi.enumeration);
    else
        m_json.null();
    m_json.endObject();
}

void ModelWriter::members(const QList<MemberInformation> &list)
{
    array(list, [this](const MemberInformation &mi) { member(mi); });
}

// A structure's members are those of the topic type its cppType names, listed with that type;
// written here again they would make a deep tree of structures exponential in size.
void ModelWriter::dataType(const QSharedPointer<DataTypeInfo> &type)
{
    // Also ends the recursion below: a type without an inner type gets "innerDataType": null. A
    // type wrapped in one other gives two nested objects, the inner one ending in null.
    if (!type) {
        m_json.null();
        return;
    }
    m_json.beginObject();
    m_json.key("name").value(type->name());
    m_json.key("idlType").value(type->idlType());
    m_json.key("ddsType").value(type->ddsType());
    m_json.key("sqlType").value(type->sqlType());
    m_json.key("cppType").value(type->cppType());
    m_json.key("cppTypeConstRef").value(type->cppTypeConstRef());
    m_json.key("isPod").value(type->isPod());
    m_json.key("isSequence").value(type->isSequence());
    m_json.key("isStructure").value(type->isStructure());
    m_json.key("innerDataType");
    // At most one nested type per level, so the output grows in step with the depth of the
    // nesting.
    dataType(type->innerDataType());
    m_json.endObject();
}

void ModelWriter::structure(const CompleteStructInformation &si)
{
    m_json.beginObject();
    m_json.key("structName").value(si.structName);
    m_json.key("viewName").value(si.viewName);
    // A set in the model; by name here.
    QStringList tables;
    // Null entries are left out, since they have no name to write. This differs from the foreign
    // keys of a table, where a null keeps its place.
    for (const QSharedPointer<TableInformation> &table : si.tables) {
        if (table)
            tables << table->name;
    }
    // The set's own order is not fixed from run to run, so without sorting the same model could
    // give different bytes. Tables b and a are written as a, b.
    tables.sort();
    m_json.key("tables").value(tables);
    m_json.key("primaryTable");
    if (si.primaryTable)
        m_json.value(si.primaryTable->name);
    else
        m_json.null();
    m_json.key("member");
    members(si.member);
    m_json.key("dbNotifications");
    array(si.dbNotifications, [this](const DbNotifcationInformation &n) { notification(n); });
    m_json.key("hasStaticContent").value(si.hasStaticContent);
    m_json.endObject();
}

void ModelWriter::completeTopicType(const CompleteTopicTypeInformation &ctti)
{
    m_json.beginObject();
    topicTypeBaseFields(ctti);
    m_json.key("serviceName").value(ctti.serviceName);
    m_json.key("members");
    array(ctti.members, [this](const IdlData &m) {
        m_json.beginObject();
        idlColumnFields(m);
        m_json.key("dataTypeInfo");
        dataType(m.dataTypeInfo);
        m_json.endObject();
    });
    m_json.endObject();
}

// The table's own fields still contain "plainColumns" and "foreignKeys" as declared; "columns"
// adds the members worked out from them, each with its database and C++ side.
void ModelWriter::completeTable(const CompleteTableInformation &table)
{
    m_json.beginObject();
    tableFields(table);
    m_json.key("columns");
    members(table.columns);
    m_json.endObject();
}

// Puts the input as the reader holds it under "service" and what the builder derives from it
// beside it. Some things therefore occur twice in different forms, such as "tables" in the service
// and "dbTables" here. Write errors do not stop the walk; they show in the result of finish().
bool ModelWriter::document(const XmlReader &reader, const Diagnostics &diagnostics)
{
    m_json.beginObject();
    m_json.key("formatVersion").value(modelJsonFormatVersion);
    m_json.key("service");
    service(reader);
    m_json.key("structures");
    // One structure's members at a time: all of them together are the largest part of the
    // model.
    m_json.beginArray();
    for (qsizetype i = 0; i < m_builder.structInformationCount(); ++i)
        structure(m_builder.structInformationAt(i));
    m_json.endArray();
    m_json.key("enumerations");
    array(m_builder.enumInformations(), [this](const EnumInformation &ei) { enumeration(ei); });
    m_json.key("topicTypes");
    array(m_builder.topicTypeInformations(),
          [this](const CompleteTopicTypeInformation &ctti) { completeTopicType(ctti); });
    m_json.key("recordingTables");
    // Values only: the map's keys are not written, and a table is identified by its own "name".
    array(m_recordingTables,
          [this](const CompleteTableInformation &table) { completeTable(table); });
    m_json.key("jsonStructures");
    m_json.beginArray();
    // Here the map's key is the structure's name and is not part of the members, so the loop uses
    // iterators and writes it as "name". Key order again keeps the output repeatable.
    const QMap<QString, QList<MemberInformation>> json = m_builder.jsonStructureInformation();
    for (auto it = json.cbegin(); it != json.cend(); ++it) {
        m_json.beginObject();
        m_json.key("name").value(it.key());
        m_json.key("member");
        members(it.value());
        m_json.endObject();
    }
    m_json.endArray();
    m_json.key("dbTables");
    // One table's columns at a time, as for the structures.
    m_json.beginArray();
    for (qsizetype i = 0; i < m_builder.dbTableCount(); ++i)
        completeTable(m_builder.dbTableAt(i));
    m_json.endArray();
    m_json.key("dbViews");
    array(m_builder.getDbViews(), [this](const ViewInformation &v) { view(v); });
    m_json.key("serializeFromToJsonTopics");
    array(m_builder.getSerializeFromToJsonTopics(),
          [this](const QSharedPointer<DataTypeInfo> &type) { dataType(type); });
    m_json.key("needPoint3d").value(m_builder.needPoint3d());
    m_json.key("needPgArrayInclude").value(m_builder.needPgArrayInclude());
    m_json.key("diagnostics");
    array(diagnostics, [this](const Diagnostic &d) { diagnostic(d); });
    m_json.endObject();
    return m_json.finish();
}

} // namespace

// Makes the builder derive what it otherwise builds on demand, so that the messages this gives
// rise to are in the list before the document, which contains that list, is written. The
// diagnostics pointer must not be null. Returns false when the derivation itself reported an
// error.
bool prepareModelJson(StructBuilder &builder, Diagnostics *diagnostics)
{
    Diagnostics derived;
    {
        // Lives in a block of its own so that it has ended before derived is read below.
        DiagnosticScope scope(&derived);
        for (const CompleteTopicTypeInformation &ctti : builder.topicTypeInformations())
            builder.buildJSonStructureInformationFromIdlData(ctti);
        // Recording tables also make sure their types have JSON descriptions.
        (void)builder.getRecordingTopicTables();
    }
    // The builder may have said some of it already, while it built the recording tables.
    QSet<QString> known;
    // as_const keeps Qt's implicitly shared containers from detaching, which a loop over a
    // non-const list could cause.
    for (const Diagnostic &d : std::as_const(*diagnostics))
        known.insert(d.toString());
    for (const Diagnostic &d : std::as_const(derived)) {
        // Messages are compared by their full text. With A already in the list and A and B
        // derived, just B is appended.
        if (!known.contains(d.toString()))
            diagnostics->append(d);
    }
    // Judged by all derived messages, including those not appended because they were known. An
    // error the list held for another reason does not count.
    return !hasErrors(derived);
}

// Does no preparation of its own: call prepareModelJson() first, as modelJson() does, and pass the
// list it completed. On false the device may already hold part of a document.
bool writeModelJson(const XmlReader &reader, StructBuilder &builder, const Diagnostics &diagnostics,
                    QIODevice *device)
{
    // The recording tables are built while the arguments are evaluated, so before any output.
    // Building them can add JSON descriptions, which document() then finds when it reaches
    // "jsonStructures".
    return ModelWriter(builder, builder.getRecordingTopicTables(), device)
        .document(reader, diagnostics);
}

// Returns an empty array when preparing or writing failed. That cannot be mistaken for a result,
// since even a document for an empty model has its brackets and keys. After a failed preparation
// the reasons are in diagnostics.
QByteArray modelJson(const XmlReader &reader, StructBuilder &builder, Diagnostics *diagnostics)
{
    if (!prepareModelJson(builder, diagnostics))
        return {};
    QByteArray json;
    // The buffer writes straight into json, which is declared first so that it outlives the
    // buffer.
    QBuffer buffer(&json);
    buffer.open(QIODevice::WriteOnly);
    if (!writeModelJson(reader, builder, *diagnostics, &buffer))
        return {};
    return json;
}

} // namespace CodeGen
