// Column defaults judged against their column, on the parse tree PostgreSQL's grammar gives.
// Only what PostgreSQL rejects whatever the database holds is judged: a literal its column type
// does not take, a column reference, a subquery. Casts and calls are the author's.
#include "sql/SqlParser_p.h"
#include "sql/SqlValidation_p.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QStringList>

#include <climits>

namespace CodeGen {
namespace SqlGen {

namespace {

// Sorts column types into coarse categories and tests a default's literal against the category of
// its column. defaultFault parses the expression, looks through the whole tree for nodes no
// default may hold, and then judges it either as a milliseconds value or by the column's category.
// An empty string means that nothing was found; the verdicts worded here are phrases without a
// subject ("is a number, ..."). DefaultVerdicts keeps the results by expression, type and
// milliseconds flag. The last two functions use the same parse and the same categories for
// sequences: which one a nextval default names, and whether a column type can take its values.
enum class Category { Other, Boolean, Integer, Number, Json };

// clang-format off
const struct
{
    // Compared exactly, once categoryOf has cut brackets and modifiers, so a row carries no
    // parentheses.
    const char *type;
    Category category;
} typeCategories[] = {
    {"boolean", Category::Boolean}, {"bool", Category::Boolean},
    {"smallint", Category::Integer}, {"integer", Category::Integer}, {"int", Category::Integer},
    {"int2", Category::Integer}, {"int4", Category::Integer}, {"int8", Category::Integer},
    {"bigint", Category::Integer},
    {"numeric", Category::Number}, {"decimal", Category::Number}, {"real", Category::Number},
    {"float4", Category::Number}, {"float8", Category::Number},
    {"double precision", Category::Number}, {"float", Category::Number},
    {"json", Category::Json}, {"jsonb", Category::Json},
};
// clang-format on

Category categoryOf(const QString &datatype)
{
    bool isArray = false;
    // An array is no scalar of its element type: its literal looks like '{1,2}', which the integer
    // test would refuse. Arrays therefore go to Other.
    QString type = withoutArrayBrackets(normalizedType(datatype), &isArray);
    if (isArray)
        return Category::Other;
    // Everything from the parenthesis on is dropped: numeric(10,2) finds the row numeric, while
    // timestamp(3) with time zone becomes timestamp, which has no row.
    const qsizetype modifiers = type.indexOf(QLatin1Char('('));
    if (modifiers >= 0)
        type = type.left(modifiers).trimmed();
    for (const auto &row : typeCategories) {
        if (type == QLatin1String(row.type))
            return row.category;
    }
    // A type without a row, such as text, is not an error: defaultFault lets each constant pass
    // for it.
    return Category::Other;
}

// The words PostgreSQL's boolean input takes: true, false, yes, no and unique prefixes of them,
// on, off, 1 and 0, in any letter case, blanks around.
bool isBooleanText(const QString &text)
{
    const QString word = asciiLower(text.trimmed());
    // Has to come before the prefix test: startsWith accepts an empty word, so '' would pass as a
    // boolean.
    if (word.isEmpty())
        return false;
    // The four words differ in their first letter, so one letter is enough: "t", "tr" and "tru"
    // all mean true.
    static const char *const prefixed[] = {"true", "false", "yes", "no"};
    for (const char *full : prefixed) {
        if (QLatin1String(full).startsWith(word))
            return true;
    }
    // "o" alone begins both on and off and is refused; "of" can only be off and is accepted.
    return word == QLatin1String("on") ||
           (word.size() >= 2 && QLatin1String("off").startsWith(word)) ||
           word == QLatin1String("1") || word == QLatin1String("0");
}

bool isIntegerText(const QString &text)
{
    // At least one digit is needed, so a blank text fails, as do 1.5 and 1e3. defaultFault also
    // passes whole expressions in here, which match only when they are a bare integer.
    static const QRegularExpression integer(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
    return integer.match(text).hasMatch();
}

// The bytes of an integer column type (2, 4 or 8); 0 for any other type.
int integerBytes(const QString &datatype)
{
    bool isArray = false;
    const QString type = withoutArrayBrackets(normalizedType(datatype), &isArray);
    // An array has no single value to compare with a range, so it counts as no integer type.
    if (isArray)
        return 0;
    if (type == QLatin1String("smallint") || type == QLatin1String("int2"))
        return 2;
    if (type == QLatin1String("integer") || type == QLatin1String("int") ||
        type == QLatin1String("int4"))
        return 4;
    if (type == QLatin1String("bigint") || type == QLatin1String("int8"))
        return 8;
    return 0;
}

// An integer constant the column's type can not hold: the table is created, and every insert
// that takes the default fails. Numbers with a fraction are rounded by PostgreSQL, and are left
// to it.
QString integerRangeFault(const QString &datatype, const QString &digits)
{
    const int bytes = integerBytes(datatype);
    // Whatever is not a plain integer gets no verdict here: 1.5 in an integer column comes back
    // without a fault.
    if (bytes == 0 || !isIntegerText(digits))
        return QString();
    bool ok = false;
    // The conversion fails beyond 64 bits. For bigint that failure is the range test itself, since
    // each value that converts lies within the limits: 9223372036854775808 leaves ok false and is
    // reported.
    const qlonglong value = digits.trimmed().toLongLong(&ok);
    // For smallint, 40000 converts but exceeds 32767 and is reported, while -32768 is still
    // accepted.
    const qlonglong lowest = bytes == 2 ? -32768 : bytes == 4 ? -2147483648LL : LLONG_MIN;
    const qlonglong highest = bytes == 2 ? 32767 : bytes == 4 ? 2147483647LL : LLONG_MAX;
    if (ok && value >= lowest && value <= highest)
        return QString();
    return QStringLiteral("is out of the range of the column's type %1 (%2 to %3): every insert "
                          "that takes the default would fail")
        .arg(datatype.simplified(), QString::number(lowest), QString::number(highest));
}

bool isNumberText(const QString &text)
{
    // Digits may be missing on one side of the point but not on both: "1." and ".5" match, "."
    // does not, and "1e" lacks its exponent. The second alternative takes nan, and infinity with
    // or without a sign, in any letter case.
    static const QRegularExpression number(
        QStringLiteral("^\\s*[+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+)(?:[eE][+-]?\\d+)?\\s*$|^\\s*(?i:nan|"
                       "[+-]?infinity)\\s*$"));
    return number.match(text).hasMatch();
}

// The first node of one of the kinds anywhere in the tree, or an empty object.
QJsonObject findNode(const QJsonValue &value, const QStringList &kinds, QString *kind)
{
    // Arrays are searched in order and the first non-empty result ends the search.
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (const QJsonValue &element : array) {
            const QJsonObject found = findNode(element, kinds, kind);
            if (!found.isEmpty())
                return found;
        }
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            // A node is an object entry whose key names its kind, as in {"FuncCall": {...}}. The
            // key is tested before its value is searched, so an outer match wins over one nested
            // in it. The kind is set even when the node's body is empty, which is why callers test
            // the kind and not the returned object.
            if (kinds.contains(it.key())) {
                *kind = it.key();
                return it.value().toObject();
            }
            const QJsonObject found = findNode(it.value(), kinds, kind);
            if (!found.isEmpty())
                return found;
        }
    }
    // The kind is left untouched when nothing matches, so callers have to start with an empty
    // string.
    return QJsonObject();
}

// The name of a call, without its schema.
QString functionName(const QJsonObject &call)
{
    // A qualified call lists its name in parts: pg_catalog.now() gives pg_catalog and now, and the
    // last part is the function.
    const QJsonArray names = call.value(QLatin1String("funcname")).toArray();
    return asciiLower(names.last()
                          .toObject()
                          .value(QLatin1String("String"))
                          .toObject()
                          .value(QLatin1String("sval"))
                          .toString());
}

// A point in time: what PostgreSQL does not put into the bigint column of a time held as
// milliseconds, unless made a number (extract(epoch from ...)).
bool isTimestampValued(const QJsonObject &node)
{
    // Lower case, as functionName returns its names. The name alone decides, whatever schema the
    // call was written with.
    static const QStringList timeFunctions{QStringLiteral("now"),
                                           QStringLiteral("clock_timestamp"),
                                           QStringLiteral("statement_timestamp"),
                                           QStringLiteral("transaction_timestamp"),
                                           QStringLiteral("to_timestamp"),
                                           QStringLiteral("date_trunc"),
                                           QStringLiteral("timezone")};
    // current_timestamp and its like are keywords of the grammar, not calls, and have a node kind
    // of their own.
    if (node.contains(QLatin1String("SQLValueFunction"))) {
        const QString op = node.value(QLatin1String("SQLValueFunction"))
                               .toObject()
                               .value(QLatin1String("op"))
                               .toString();
        // The prefix SVFOP_CURRENT_TIME also covers current_timestamp and the forms with a
        // precision. current_date does not share it and is compared by itself.
        return op.startsWith(QLatin1String("SVFOP_CURRENT_TIME")) ||
               op.startsWith(QLatin1String("SVFOP_LOCALTIME")) ||
               op == QLatin1String("SVFOP_CURRENT_DATE");
    }
    // Arguments are not looked at: extract(epoch from now()) is judged as a call of extract, hence
    // as a number.
    if (node.contains(QLatin1String("FuncCall")))
        return timeFunctions.contains(
            functionName(node.value(QLatin1String("FuncCall")).toObject()));
    // An operator gives a time if either operand does: now() + interval '1 day' is found through
    // its left side. A unary operator has no left operand; the empty object read for it matches no
    // test.
    if (node.contains(QLatin1String("A_Expr"))) {
        const QJsonObject expr = node.value(QLatin1String("A_Expr")).toObject();
        return isTimestampValued(expr.value(QLatin1String("lexpr")).toObject()) ||
               isTimestampValued(expr.value(QLatin1String("rexpr")).toObject());
    }
    return false;
}

} // namespace

QString defaultFault(const QString &expression, const QString &datatype, bool milliseconds)
{
    // A syntax fault is returned as the parser words it, since without a tree nothing further can
    // be judged.
    const ParsedExpression parsed = parseDefault(expression);
    if (!parsed.fault.isEmpty())
        return parsed.fault;
    QString kind;
    // The whole tree is searched, not just its root: in lower(abc) the column reference sits below
    // the call. An unquoted word parses as a column reference too, hence the hint about quotes.
    const QJsonObject found =
        findNode(parsed.tree,
                 QStringList{QStringLiteral("ColumnRef"), QStringLiteral("SubLink"),
                             QStringLiteral("ParamRef")},
                 &kind);
    if (kind == QLatin1String("ColumnRef")) {
        return QStringLiteral("names a column, which PostgreSQL takes in no default (a text "
                              "stands in single quotes: 'abc')");
    }
    if (kind == QLatin1String("SubLink"))
        return QStringLiteral("holds a subquery, which PostgreSQL takes in no default");
    if (kind == QLatin1String("ParamRef"))
        return QStringLiteral("holds a parameter ($1), which no default can have");
    Q_UNUSED(found);

    // This branch returns in any case, so the column's category is not consulted. A bare now() is
    // refused here as well: the expression has to be in its milliseconds form when it arrives.
    if (milliseconds) {
        const QJsonObject constant = parsed.tree.value(QLatin1String("A_Const")).toObject();
        // The text '1700000000000' passes, 'now' does not. NULL and unquoted numbers match none of
        // the three tests and pass.
        const bool refused = constant.contains(QLatin1String("boolval")) ||
                             (constant.contains(QLatin1String("sval")) &&
                              !isIntegerText(constant.value(QLatin1String("sval"))
                                                 .toObject()
                                                 .value(QLatin1String("sval"))
                                                 .toString())) ||
                             isTimestampValued(parsed.tree);
        return refused ? QStringLiteral("is no number: the column holds its time as "
                                        "milliseconds since 1970 (bigint), so its default must "
                                        "be now(), current_timestamp or localtimestamp (made "
                                        "milliseconds), a number of milliseconds or NULL")
                       : QString();
    }
    const Category category = categoryOf(datatype);
    const QJsonObject constant = parsed.tree.value(QLatin1String("A_Const")).toObject();
    // Only a constant at the root counts. In '5'::integer the root is a cast, so the literal below
    // it is not judged.
    const bool isConstant = parsed.tree.contains(QLatin1String("A_Const"));
    const bool isNull = constant.value(QLatin1String("isnull")).toBool();
    const bool isText = constant.contains(QLatin1String("sval"));
    const bool isBoolean = constant.contains(QLatin1String("boolval"));
    // An integer too large for 32 bits arrives as fval, like a fraction, so both keys mean a
    // number. The presence of a key tells the kind; its value is not needed.
    const bool isNumber =
        constant.contains(QLatin1String("ival")) || constant.contains(QLatin1String("fval"));
    const QString text =
        constant.value(QLatin1String("sval")).toObject().value(QLatin1String("sval")).toString();
    if (!isConstant || isNull)
        return QString();
    switch (category) {
    case Category::Boolean:
        // The unquoted 1 is refused, but the text '1' is accepted, because isBooleanText takes it.
        if (isNumber)
            return QStringLiteral("is a number, which a boolean column does not take: write "
                                  "true or false");
        if (isText && !isBooleanText(text))
            return QStringLiteral("is no boolean: write true or false");
        break;
    case Category::Integer:
    case Category::Number:
        if (isBoolean)
            return QStringLiteral("is a boolean, which a number column does not take");
        // The text '1.5' is refused for an integer column and accepted for a numeric one.
        if (isText && !(category == Category::Integer ? isIntegerText(text) : isNumberText(text)))
            return QStringLiteral("is a text that is no number, which the number column does "
                                  "not take");
        if (category == Category::Integer) {
            // The digits as written: the parse tree leaves a negated number's value out.
            const QString digits = isText ? text : expression;
            // A default of 40000 on a smallint column gets past the tests above and is caught
            // here.
            const QString fault = integerRangeFault(datatype, digits);
            if (!fault.isEmpty())
                return fault;
        }
        break;
    case Category::Json:
        // A quoted literal passes without its content being read as json.
        if (isNumber || isBoolean)
            return QStringLiteral("is no json text: a json column takes a literal in single "
                                  "quotes ('5')");
        break;
    case Category::Other:
        break;
    }
    return QString();
}

QString DefaultVerdicts::fault(const QString &expression, const QString &datatype,
                               bool milliseconds)
{
    QString key;
    // The three extra characters are the two separators and the flag.
    key.reserve(expression.size() + datatype.size() + 3);
    key += expression;
    // The separator keeps the parts apart: "ab" with "c" and "a" with "bc" would otherwise share
    // one key.
    key += QChar(0);
    key += datatype;
    key += QChar(0);
    // The flag belongs to the key because the verdict depends on it: '1.5' on a numeric column is
    // accepted, but refused when the column holds milliseconds.
    key += QLatin1Char(milliseconds ? 'm' : 'n');
    const auto found = m_faults.constFind(key);
    // Empty verdicts are stored too, so an accepted default is not parsed again either.
    if (found != m_faults.constEnd())
        return found.value();
    return m_faults.insert(key, defaultFault(expression, datatype, milliseconds)).value();
}

QString sequenceOfDefault(const QString &expression)
{
    const ParsedExpression parsed = parseDefault(expression);
    if (!parsed.fault.isEmpty())
        return QString();
    QString kind;
    // The outermost call is the one found. nextval('s')::text is recognized through the cast,
    // while lpad(nextval('s')::text, 5) yields lpad and therefore no sequence.
    const QJsonObject call = findNode(parsed.tree, QStringList{QStringLiteral("FuncCall")}, &kind);
    if (kind.isEmpty() || functionName(call) != QLatin1String("nextval"))
        return QString();
    const QJsonArray args = call.value(QLatin1String("args")).toArray();
    if (args.size() != 1)
        return QString();
    // nextval('x') or nextval('x'::regclass): the literal, cast or not.
    QString constant;
    const QJsonObject literal =
        findNode(args.first(), QStringList{QStringLiteral("A_Const")}, &constant);
    // The name comes back as written in the literal, with any schema or quotes in it. An argument
    // without a literal gives an empty string, the same answer as for no sequence.
    return literal.value(QLatin1String("sval")).toObject().value(QLatin1String("sval")).toString();
}

bool takesSequence(const QString &datatype)
{
    // A text column takes them as well: bigint converts to a string type on assignment.
    const Category category = categoryOf(datatype);
    // varchar has no row in typeCategories, so it is Other and passes.
    return category != Category::Boolean && category != Category::Json;
}

} // namespace SqlGen
} // namespace CodeGen
