// The one thread on which every transfer's requests run, with the one network
// manager they share: connections to a host are kept alive and reused across
// requests, retries, probes and files, and an order of thousands of files
// needs no more threads than one of ten. Made on first use; ends with the
// application, after whatever was handed to it for deletion is gone.
#pragma once

#include <functional>

class QNetworkAccessManager;
class QObject;
class QThread;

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

// Threads started from now on (this worker, the framework's HTTP thread under
// it, the pools) run the plain event loop instead of GLib's. Every piece the
// HTTP thread hands over wakes the worker: GLib's loop pays a system call for
// each, the plain one only when the thread sleeps, and that was a third of a
// download's CPU on loopback. Call it once the application object exists (the
// window's thread keeps the loop the desktop expects) and before the first
// transfer.
void usePlainEventLoops();

} // namespace networkworker
