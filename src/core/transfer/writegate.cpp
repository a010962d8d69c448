#include "core/transfer/writegate.h"

quint64 WriteGate::open()
{
    QMutexLocker lock(&mutex);
    openTicket = ++lastTicket;
    return openTicket;
}

void WriteGate::close()
{
    QMutexLocker lock(&mutex);
    openTicket = 0;
}

bool WriteGate::isOpen(quint64 ticket) const
{
    QMutexLocker lock(&mutex);
    return ticket != 0 && ticket == openTicket;
}
