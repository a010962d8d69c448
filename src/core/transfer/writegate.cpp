#include "core/transfer/writegate.h"

quint64 WriteGate::open()
{
    const std::lock_guard lock(mutex);
    openTicket = ++lastTicket;
    return openTicket;
}

void WriteGate::close()
{
    const std::lock_guard lock(mutex);
    openTicket = 0;
}

bool WriteGate::isOpen(quint64 ticket) const
{
    const std::lock_guard lock(mutex);
    return ticket != 0 && ticket == openTicket;
}
