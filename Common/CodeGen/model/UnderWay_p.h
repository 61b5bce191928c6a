// Bookkeeping for recursive work over topic types, which must end also on cyclic input.
#pragma once

#include <QString>
#include <QStringList>

// Levels of structures, sequences and base types that a topic type may have below itself. Real
// descriptions stay far below; without a bound, a long chain of types nesting each other would
// overflow the stack while resolving, deriving or releasing them.
constexpr int MaxTopicTypeNesting = 256;

// Keeps a name on a stack of work under way for as long as the work lasts.
class UnderWay
{
public:
    UnderWay(QStringList &stack, const QString &name) : m_stack(stack) { m_stack.append(name); }
    ~UnderWay()
    {
        if (!m_stack.isEmpty())
            m_stack.removeLast();
    }
    UnderWay(const UnderWay &) = delete;
    UnderWay &operator=(const UnderWay &) = delete;

private:
    QStringList &m_stack;
};
