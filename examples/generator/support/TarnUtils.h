// Value types that generated structures use for the database types with no single Qt type: the
// 3-D point, PostgreSQL integer arrays, and the enumerations of the service descriptions.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <exception>
#include <limits>
#include <utility>
#include <vector>

namespace TarnUtils {

// A point in space. Stored as three double precision columns, one per coordinate.
class QPoint3D
{
public:
    constexpr QPoint3D() = default;
    constexpr QPoint3D(double x, double y, double z) : m_x(x), m_y(y), m_z(z) {}

    constexpr double x() const { return m_x; }
    constexpr double y() const { return m_y; }
    constexpr double z() const { return m_z; }
    double &rx() { return m_x; }
    double &ry() { return m_y; }
    double &rz() { return m_z; }

    friend bool operator==(const QPoint3D &a, const QPoint3D &b)
    {
        return a.m_x == b.m_x && a.m_y == b.m_y && a.m_z == b.m_z;
    }
    friend bool operator!=(const QPoint3D &a, const QPoint3D &b) { return !(a == b); }

private:
    double m_x = 0.0;
    double m_y = 0.0;
    double m_z = 0.0;
};

// Thrown by fromPgString for a text that is not an integer array of the expected shape; the
// database only hands out well-formed arrays, so this means the column is not what the
// structure says it is.
class PgArrayFormatError : public std::exception
{
public:
    explicit PgArrayFormatError(const QString &text);
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QByteArray m_what;
};

namespace detail {
// The PostgreSQL array text of integers: "{1,-2,3}", "{{1,2},{3,4}}". An empty text (a NULL
// column) is the empty array.
QString toPgString(const std::vector<qint64> &values);
QString toPgString(const std::vector<std::vector<qint64>> &rows);
std::vector<qint64> fromPgString1D(const QString &text, qint64 min, qint64 max);
std::vector<std::vector<qint64>> fromPgString2D(const QString &text, qint64 min, qint64 max);
} // namespace detail

// A one-dimensional integer array column ("integer[]", "bigint[]").
template <typename T> class PgArray
{
public:
    PgArray() = default;
    PgArray(std::vector<T> values) : m_values(std::move(values)) {}

    // The elements, as the middleware's sequence type holds them.
    const std::vector<T> &operator()() const { return m_values; }
    std::vector<T> &values() { return m_values; }

    QString toPgString() const
    {
        return detail::toPgString(std::vector<qint64>(m_values.begin(), m_values.end()));
    }
    static PgArray fromPgString(const QString &text)
    {
        const std::vector<qint64> values = detail::fromPgString1D(
            text, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
        return PgArray(std::vector<T>(values.begin(), values.end()));
    }

    friend bool operator==(const PgArray &a, const PgArray &b) { return a.m_values == b.m_values; }
    friend bool operator!=(const PgArray &a, const PgArray &b) { return !(a == b); }

private:
    std::vector<T> m_values;
};

// A two-dimensional integer array column ("integer[][]", "bigint[][]"). PostgreSQL holds only
// rectangular arrays: every row must have as many elements as the first.
template <typename T> class PgArray2D
{
public:
    PgArray2D() = default;
    PgArray2D(std::vector<std::vector<T>> rows) : m_rows(std::move(rows)) {}

    const std::vector<std::vector<T>> &operator()() const { return m_rows; }
    std::vector<std::vector<T>> &values() { return m_rows; }

    QString toPgString() const
    {
        std::vector<std::vector<qint64>> rows;
        rows.reserve(m_rows.size());
        for (const std::vector<T> &row : m_rows)
            rows.emplace_back(row.begin(), row.end());
        return detail::toPgString(rows);
    }
    static PgArray2D fromPgString(const QString &text)
    {
        std::vector<std::vector<T>> rows;
        for (const std::vector<qint64> &row : detail::fromPgString2D(
                 text, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()))
            rows.emplace_back(row.begin(), row.end());
        return PgArray2D(std::move(rows));
    }

    friend bool operator==(const PgArray2D &a, const PgArray2D &b) { return a.m_rows == b.m_rows; }
    friend bool operator!=(const PgArray2D &a, const PgArray2D &b) { return !(a == b); }

private:
    std::vector<std::vector<T>> m_rows;
};

using IntArray = PgArray<qint32>;
using BigintArray = PgArray<qint64>;
using IntArray2D = PgArray2D<qint32>;
using BigintArray2D = PgArray2D<qint64>;

// An enumeration of a service description, in the shape of the middleware's safe enumerations:
// Def holds `enum type { ... }`; E::KEY names an enumerator, underlying() gives the plain value.
template <typename Def> class SafeEnum : public Def
{
public:
    using type = typename Def::type;

    constexpr SafeEnum() : m_value(type()) {}
    constexpr SafeEnum(type value) : m_value(value) {}

    constexpr type underlying() const { return m_value; }

    friend constexpr bool operator==(SafeEnum a, SafeEnum b) { return a.m_value == b.m_value; }
    friend constexpr bool operator!=(SafeEnum a, SafeEnum b) { return a.m_value != b.m_value; }

private:
    type m_value;
};

} // namespace TarnUtils
