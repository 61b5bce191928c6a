// The query class of generated programs: QSqlQuery with the value conventions of the service
// descriptions' databases (timestamps are milliseconds since the epoch in a bigint column).
#pragma once

#include "JsonSupport.h"

#include <QDateTime>
#include <QJsonValue>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <optional>

class WexSqlQuery : public QSqlQuery
{
public:
    // numeric columns are read as their text, so that no digit is lost (see value()).
    explicit WexSqlQuery(const QSqlDatabase &db) : QSqlQuery(db)
    {
        setNumericalPrecisionPolicy(QSql::HighPrecision);
    }

    // The value of a result column. A one-character column (PostgreSQL's char) comes as a
    // QChar, so that it reads back as the character it holds (QVariant turns no text into a
    // QChar). A numeric column comes as an integer when it holds one that a 64-bit integer
    // holds (every unsigned long long), else as a double.
    QVariant value(int index) const;

    // An invalid time is NULL; any other the milliseconds since the epoch.
    static QVariant qDateTimeToQVariant(const QDateTime &time);
    // NULL is an invalid time; a number is milliseconds since the epoch. A QDateTime value (an
    // optional member set by a user) is taken as it is.
    static QDateTime qVariantToQDateTime(const QVariant &value);

    // Binds what a conversion fragment produced, as sqlValue makes it.
    template <typename T> void bindValue(const QString &placeholder, const T &value)
    {
        QSqlQuery::bindValue(placeholder, sqlValue(value));
    }

    // The database value of what a conversion fragment produced, as value() gives it back for
    // its column; the value an optional member holds. A value that QVariant would take for
    // another type (a char for an integer) or cannot hold (a JSON value, a structure, a
    // sequence) is made the column's: a char is a one-character QChar, JSON goes into json and
    // jsonb columns as its text (null and undefined are NULL), and so do structures and
    // sequences.
    template <typename T> static QVariant databaseValue(const T &value)
    {
        if constexpr (std::is_constructible_v<QVariant, const T &>)
            return QVariant(value);
        else
            return databaseValue(toJson(value));
    }
    static QVariant databaseValue(char c);
    // A null text or byte array is NULL, as the driver stores it; JSON says null for it too.
    static QVariant databaseValue(const QString &text);
    static QVariant databaseValue(const QByteArray &bytes);
    static QVariant databaseValue(const QJsonValue &value);
    static QVariant databaseValue(const QVariant &value) { return value; }

    // A database value as the driver must be given it: it writes negative zero as 0 (so it goes
    // as the text "-0") and would take a QChar for its code; a QDateTime (in an optional
    // member, set by a user) is a timestamp column, milliseconds.
    static QVariant sqlValue(const QVariant &value);
    template <typename T> static QVariant sqlValue(const T &value)
    {
        return sqlValue(databaseValue(value));
    }
};

// The database value of an optional topic member: absent is NULL, a value is converted by f (the
// member type's own fragments) and made a database value as WexSqlQuery::databaseValue does.
template <typename T, typename F> QVariant optionalToQVariant(const std::optional<T> &value, F f)
{
    if (!value)
        return QVariant();
    return WexSqlQuery::databaseValue(f(*value));
}

// NULL is absent; any other value is converted by f.
template <typename T, typename F> std::optional<T> qVariantToOptional(const QVariant &value, F f)
{
    if (value.isNull())
        return std::nullopt;
    return T(f(value));
}
