// The one door through which a transfer's bytes reach its file. The thread
// that owns the file (the GUI thread) closes it on a pause, an error or its
// end; once close() returns, no request writes any more, even one whose stop
// is still on its way to the worker thread.
#pragma once

#include <QtGlobal>

#include <atomic>
#include <mutex>

class WriteGate
{
public:
    // Lets a new request write and shuts out every earlier one; returns the
    // request's ticket.
    quint64 open();
    // Shuts out every request; waits for a write in progress.
    void close();

    // Runs write() under the gate when ticket is the open one; false when the
    // request is shut out (nothing written) or write() failed.
    template <typename Write>
    bool pass(quint64 ticket, qint64 bytes, Write &&write)
    {
        const std::lock_guard lock(mutex);
        if (ticket == 0 || ticket != openTicket)
            return false;
        if (!write())
            return false;
        written.fetch_add(bytes, std::memory_order_relaxed);
        return true;
    }
    bool isOpen(quint64 ticket) const;

    // Every byte written through the gate so far, for the speed display.
    qint64 bytesWritten() const { return written.load(std::memory_order_relaxed); }

private:
    mutable std::mutex mutex; // seen by ThreadSanitizer, unlike the framework's
    quint64 openTicket = 0;
    quint64 lastTicket = 0;
    std::atomic<qint64> written{0};
};
