// The one door through which a transfer's bytes reach its file. The thread
// that owns the file (the GUI thread) closes it on a pause, an error or its
// end; once close() returns, no request writes any more, even one whose stop
// is still on its way to the worker thread. Several requests of one file may
// hold tickets at once; closing shuts them all out.
// The gate also keeps the file's write stamp as our last write left it: a
// write that finds another one, and so finds that somebody else wrote into
// the file meanwhile, writes nothing, and the owner checks the file again.
#pragma once

#include <QtGlobal>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class WriteGate
{
public:
    // Lets a new request write and shuts out every earlier one; returns the
    // request's ticket.
    quint64 open();
    // Lets one more request write beside those already let in.
    quint64 openAnother();
    // Shuts out one request; waits for a write in progress.
    void shut(quint64 ticket);
    // Shuts out every request; waits for a write in progress.
    void close();

    // Runs write() under the gate when ticket is the open one; false when the
    // request is shut out (nothing written) or write() failed.
    template <typename Write>
    bool pass(quint64 ticket, qint64 bytes, Write &&write)
    {
        const std::lock_guard lock(mutex);
        if (!isOpenLocked(ticket))
            return false;
        if (!write())
            return false;
        written.fetch_add(bytes, std::memory_order_relaxed);
        return true;
    }
    // The same, for a write that must find the file as our last write (or
    // expectStamp()) left it: stamp() reads the file's write stamp. One that
    // finds another stamp writes nothing and marks the file changed behind
    // our back.
    template <typename Stamp, typename Write>
    bool passWatched(quint64 ticket, qint64 bytes, Stamp &&stamp, Write &&write)
    {
        const std::lock_guard lock(mutex);
        if (!isOpenLocked(ticket))
            return false;
        if (!expected.empty() && stamp() != expected) {
            othersWrote = true;
            return false;
        }
        const bool done = write();
        // Even after a failed write: what it left is ours.
        if (!expected.empty())
            expected = stamp();
        if (!done)
            return false;
        written.fetch_add(bytes, std::memory_order_relaxed);
        return true;
    }
    bool isOpen(quint64 ticket) const;

    // The stamp the file has now that it is sized (empty: not watched), and
    // forgets any change seen before.
    void expectStamp(const std::string &stamp);
    // Whether stamp is still the one our last write left.
    bool stampIsOurs(const std::string &stamp) const;
    // A write found the file written by somebody else.
    bool changedBehind() const;

    // Every byte written through the gate so far, for the speed display.
    qint64 bytesWritten() const { return written.load(std::memory_order_relaxed); }

private:
    bool isOpenLocked(quint64 ticket) const;

    mutable std::mutex mutex; // seen by ThreadSanitizer, unlike the framework's
    std::vector<quint64> openTickets; // a few at most: one per request of the file
    quint64 lastTicket = 0;
    std::atomic<qint64> written{0};
    std::string expected; // under mutex
    bool othersWrote = false; // under mutex
};
