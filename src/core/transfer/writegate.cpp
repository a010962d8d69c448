/*
 * Keeps a list of open tickets in which a write must find its own, and the stamp the file should
 * carry. Each function takes the one mutex, except isOpenLocked(), whose caller already holds it.
 */
#include "core/transfer/writegate.h"

#include <algorithm>

quint64 WriteGate::open()
{
    const std::lock_guard lock(mutex);
    // With tickets 1 and 2 open, this leaves only 3; no number is given twice, so a late request
    // stays out.
    openTickets.assign(1, ++lastTicket);
    return lastTicket;
}

quint64 WriteGate::openAnother()
{
    const std::lock_guard lock(mutex);
    openTickets.push_back(++lastTicket);
    return lastTicket;
}

void WriteGate::shut(quint64 ticket)
{
    const std::lock_guard lock(mutex);
    openTickets.erase(std::remove(openTickets.begin(), openTickets.end(), ticket), openTickets.end());
}

void WriteGate::close()
{
    const std::lock_guard lock(mutex);
    openTickets.clear();
}

bool WriteGate::isOpen(quint64 ticket) const
{
    const std::lock_guard lock(mutex);
    return isOpenLocked(ticket);
}

bool WriteGate::isOpenLocked(quint64 ticket) const
{
    return ticket != 0 && std::find(openTickets.begin(), openTickets.end(), ticket) != openTickets.end();
}

void WriteGate::expectStamp(const std::string &stamp)
{
    const std::lock_guard lock(mutex);
    expected = stamp;
    othersWrote = false;
}

bool WriteGate::stampIsOurs(const std::string &stamp) const
{
    const std::lock_guard lock(mutex);
    // A change once seen outweighs a matching stamp until expectStamp() clears it.
    return !othersWrote && (expected.empty() || stamp == expected);
}

bool WriteGate::changedBehind() const
{
    const std::lock_guard lock(mutex);
    return othersWrote;
}
