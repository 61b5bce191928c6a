// The query class of generated programs: QSqlQuery with the value conventions of the service
// descriptions' databases (timestamps are milliseconds since the epoch in a bigint column).
#pragma once

#include "JsonSupport.h"

#include <QDateTime>
#include <QJsonValue>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

class WexSqlQuery : public QSqlQuery
{
public:
    explicit WexSqlQuery(const QSqlDatabase &db) : QSqlQuery(db) {}

    // The value of a result column. A one-character column (PostgreSQL's char) comes as a
    // QChar, so that it reads back as the character it holds (QVariant turns no text into a
    // QChar).
    QVariant value(int index) const;

    // An invalid time is NULL; any other the milliseconds since the epoch.
    static QVariant qDateTimeToQVariant(const QDateTime &time);
    // NULL is an invalid time; a number is milliseconds since the epoch. A QDateTime value (an
    // optional member set by a user) is taken as it is.
    static QDateTime qVariantToQDateTime(const QVariant &value);

    // Binds what a conversion fragment produced. Every value goes through sqlValue, so a value
    // that QVariant would take for another type (a char for an integer) or cannot hold (a JSON
    // value) is bound as its column expects.
    template <typename T>
    void bindValue(const QString &placeholder, const T &value)
    {
        QSqlQuery::bindValue(placeholder, sqlValue(value));
    }

    // A char column holds one character, never the character's code.
    static QVariant sqlValue(char c);
    // Negative zero as the text "-0": the driver writes it as 0.
    static QVariant sqlValue(double value);
    // JSON goes into json and jsonb columns as its text; null and undefined are NULL.
    static QVariant sqlValue(const QJsonValue &value);
    // Optional members carry any of the above; a QDateTime in one is a timestamp column.
    static QVariant sqlValue(const QVariant &value);
    // A value that a QVariant cannot hold (a structure, a sequence) goes into its JSON column
    // as its JSON text.
    template <typename T>
    static QVariant sqlValue(const T &value)
    {
        if constexpr (std::is_constructible_v<QVariant, const T &>)
            return QVariant(value);
        else
            return sqlValue(toJson(value));
    }
};
