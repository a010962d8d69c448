// The one thread on which every transfer's requests run, with the network
// managers they share: connections to a host are kept alive and reused across
// requests, retries, probes and files, and an order of thousands of files
// needs no more threads than one of ten. Made on first use; ends with the
// application, after whatever was handed to it for deletion is gone.
//
// A manager opens at most ConnectionsPerManager to one host and queues the
// rest, where their clocks would run out unanswered; so the requests to a
// host are counted here, for every file of the process together, and spread
// over as many managers as they need (the first with room, so that each
// keeps reusing its own connections). A host that refused a request while
// others of ours ran there takes no more than those from then on.
#pragma once

#include <QString>

#include <functional>

class QNetworkAccessManager;
class QObject;
class QThread;
class RateLimiter;

namespace networkworker {

// The worker thread; objects moved there are deleted there (deleteLater).
QThread *thread();
// The manager living on thread(); use it only from that thread.
QNetworkAccessManager *manager();
// Runs job on thread(), soon, with an object living there as the parent of
// what it makes (work that ends by itself, such as a notice whose answer
// nobody waits for: what is left of it goes with the worker) and the manager.
using Job = std::function<void(QObject *owner, QNetworkAccessManager *manager)>;
void post(Job job);

// The speed limit of every download of the program together, in bytes per
// second (0: none); from any thread, taken at once by the requests under way.
void setSpeedLimit(qint64 bytesPerSecond);
// The pace the file requests read at; use it only from thread().
RateLimiter *pace();

// What the framework's manager opens to one host over HTTP/1.1.
constexpr int ConnectionsPerManager = 6;
// The most requests of the process to one host at once.
constexpr int MostPerHost = 16;

// The host a request to url is counted against: scheme, host and port.
QString hostOf(const QString &url);
// A request to host may start: the manager it goes through, one with a free
// connection to that host; nullptr when the host has all it takes. even:
// the request must run anyway (a file's only one), on the least busy manager.
QNetworkAccessManager *claim(const QString &host, bool even = false);
// The manager with the fewest requests to host, for one that is not counted
// (a probe): it does not wait behind a file's requests.
QNetworkAccessManager *leastBusy(const QString &host);
// The request that claim() gave manager has ended.
void release(const QString &host, QNetworkAccessManager *manager);
// Requests to host under way, and how many it takes (MostPerHost until it
// refused one).
int requestsTo(const QString &host);
int hostLimit(const QString &host);
// The host refused a request (503, 429, a refused connection) that found
// ahead others of ours there: that is its limit, for as long as the program
// runs (the next file starts with as many as it took). Returns whether a
// limit was learnt (false: nothing of ours was ahead, the host as a whole
// refused).
bool hostRefused(const QString &host, int ahead);
// Forgets what the hosts refused.
void forgetHostLimits();

} // namespace networkworker
