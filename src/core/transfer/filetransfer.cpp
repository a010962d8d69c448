#include "core/transfer/filetransfer.h"

#include "core/log/logging.h"
#include "core/transfer/addressprobe.h"
#include "core/transfer/addressrules.h"
#include "core/transfer/blockcheck.h"
#include "core/transfer/fileaddresses.h"
#include "core/transfer/networkworker.h"
#include "core/transfer/qdownloader.h"
#include "core/transfer/reachability.h"
#include "core/transfer/segmentplan.h"
#include "core/transfer/stayawake.h"
#include "core/transfer/threadhandoff.h"
#include "core/transfer/writegate.h"
#include "platform/platform.h"

#include <QFile>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QPromise>
#include <QtConcurrent>

namespace {
constexpr int SpeedIntervalMs = 2000;
constexpr int MostConnections = 16;

// Hands an object to the network worker and has it begin there.
void startOnWorker(QObject *job)
{
    handOver(job);
    job->moveToThread(networkworker::thread());
    QMetaObject::invokeMethod(job, "begin", Qt::QueuedConnection);
}

// A job on the network worker that receiver no longer hears; it ends there.
void letGo(QObject *job, const QObject *receiver)
{
    job->disconnect(receiver);
    handOver(job);
    job->deleteLater();
}

}

FileTransfer::FileTransfer(const FileRecord &record, QObject *parent)
    : QObject(parent), gate(std::make_shared<WriteGate>())
{
    m_name = record.name;
    m_size = record.size;
    // Only http and https: an address of any other kind is given up here,
    // before anything is asked of it.
    QString refused;
    QStringList urls;
    for (const QString &url : record.urls) {
        const QString problem = addressrules::addressProblem(QUrl(url));
        if (problem.isEmpty()) {
            urls << url;
            continue;
        }
        LOG_WARNING << "Giving up on" << url << "for" << m_name << "(" << problem << ")";
        if (refused.isEmpty())
            refused = problem;
    }

    const DigestList list = DigestList::decode(record.checksums);
    if (!list.listDigestMatches)
        LOG_WARNING << "The digest list of" << m_name << "does not match its own digest; its blocks are checked against it all the same";
    addresses = FileAddresses(urls);
    m_blockSize = list.blockSize;
    digests = list.packed;
    verified = QBitArray(blockCount());
    recordError = recordProblem(record, list);
    if (recordError.isEmpty() && urls.isEmpty())
        recordError = refused;
    if (!recordError.isEmpty()) {
        LOG_WARNING << "File can't be downloaded:" << m_name << recordError;
        m_failure = {Failure::Record, recordError, -1, {}};
        m_state = State::Error;
    }

    retryTimer.setSingleShot(true);
    // The row counts the wait down: a coarse timer may be 5 % later than asked.
    retryTimer.setTimerType(Qt::PreciseTimer);
    connect(&retryTimer, &QTimer::timeout, this, &FileTransfer::launchNext);
    speedTimer.setInterval(SpeedIntervalMs);
    connect(&speedTimer, &QTimer::timeout, this, &FileTransfer::tickSpeed);
    connect(&weighTimer, &QTimer::timeout, this, &FileTransfer::weighAddresses);
    connect(&checkWatcher, &QFutureWatcher<QBitArray>::finished, this, &FileTransfer::checkEnded);
    if (QNetworkInformation *info = reachability::information())
        connect(info, &QNetworkInformation::reachabilityChanged, this, &FileTransfer::networkChanged);
}

FileTransfer::~FileTransfer()
{
    if (check.isRunning()) {
        // The check stops within a chunk.
        check.cancel();
        check.waitForFinished();
    }
    // What is still on the network worker is deleted there.
    stopRequests();
    stayawake::setRunning(this, false);
}

void FileTransfer::setConnectionsPerFile(int connections)
{
    m_connections = qBound(1, connections, MostConnections);
}

void FileTransfer::setState(State state)
{
    // A new error is shown even after an earlier one.
    if (m_state == state && state != State::Error)
        return;
    m_state = state;
    stayawake::setRunning(this, isRunning());
    emit stateChanged(state);
}

FileTransfer::StartResult FileTransfer::start(const QDir &dir, const QString &name, const QString &downloadFolder)
{
    if (!recordError.isEmpty() || isRunning())
        return StartResult::NotStarted;

    if (m_state == State::Paused && checkInFlight
        && (dir.absolutePath() != directory.absolutePath() || name != diskName)) {
        // The file is now wanted elsewhere: the paused check was of the old one.
        check.cancel();
        check.waitForFinished();
        checkInFlight = false;
        checkEndedWhilePaused = false;
    }
    if (m_state == State::Paused && checkInFlight) {
        // The check went on meanwhile; pick it up where it is.
        setState(State::Checking);
        LOG_DEBUG << "Going on with the check of" << targetPath();
        if (checkEndedWhilePaused) {
            checkEndedWhilePaused = false;
            // Delivered as every other end is: once this start has returned.
            QMetaObject::invokeMethod(this, &FileTransfer::takeCheckResult, Qt::QueuedConnection);
        }
        return StartResult::Started;
    }

    retries.reset();
    m_failure = {};
    addresses.reset();
    trialAddress = -1;

    QDir().mkpath(dir.absolutePath());
    directory = dir;
    diskName = name;
    target = TargetFile::inFolder(dir, name, downloadFolder);
    return allocateAndBegin();
}

FileTransfer::StartResult FileTransfer::allocateAndBegin()
{
    QFile file;
    LOG_DEBUG << "Starting file" << targetPath();
    const TargetFile::Opened opened = target.open(file, TargetFile::Access::ReadWriteCreate);
    switch (opened.result) {
    case TargetFile::Opened::Done:
        break;
    case TargetFile::Opened::Link:
    case TargetFile::Opened::NotRegular: {
        // Never resized, written or removed: it may be any file of the user's.
        const bool link = opened.result == TargetFile::Opened::Link;
        LOG_WARNING << "Not downloading" << m_name << "into" << opened.refused
                    << (link ? "(a link, left as it is)" : "(not a regular file, left as it is)");
        m_failure = {link ? Failure::Link : Failure::NotRegular, opened.refused, -1, {}};
        setState(State::Error);
        return StartResult::NotStarted;
    }
    case TargetFile::Opened::Missing:
    case TargetFile::Opened::Failed:
        LOG_WARNING << "Couldn't open" << targetPath() << opened.reason;
        m_failure = {Failure::Open, opened.reason, -1, {}};
        setState(State::Error);
        return StartResult::NotStarted;
    }
    const bool existed = !opened.created;

    if (existed) {
        LOG_DEBUG << "  File exists, what it holds is checked";
    } else {
        LOG_DEBUG << "  File doesn't exists";
    }
    if (!file.resize(m_size)) {
        LOG_DEBUG << "  Couldn't allocate necessary space";
        m_allocationError = file.errorString();
        m_allocationErrorCode = int(file.error());
        return StartResult::AllocationFailed;
    }
    // Taken while the file is open, so it is the file just sized.
    allocatedIdentity = platform::fileIdentity(targetPath().toStdWString());
    // From here on only our writes may change it.
    gate->expectStamp(platform::writeStamp(file.handle()));
    file.close();

    if (existed) {
        LOG_DEBUG << "  Starting file checksum";
        setState(State::Checking);
        startCheck();
        return StartResult::Started;
    }

    LOG_DEBUG << "  Setting up block status and empty queue";
    verified = QBitArray(blockCount());
    m_doneBlocks = 0;
    segments.clear();
    segments.queueMissing(verified);
    emit newFileStarted();
    if (segments.isEmpty()) {
        // An empty file is done at once; its end is reported once this
        // start has returned, as every other end is.
        m_state = State::Downloading;
        QMetaObject::invokeMethod(this, &FileTransfer::launchNext, Qt::QueuedConnection);
    } else {
        setState(State::Downloading);
        launchNext();
    }
    emit downloadStarted();
    LOG_DEBUG << "Download started";
    return StartResult::Started;
}

void FileTransfer::forgetVerified()
{
    if (isRunning())
        return;
    LOG_WARNING << "File" << targetPath() << "changed on disk since it was verified, it is checked again";
    verified = QBitArray(blockCount());
    m_doneBlocks = 0;
    m_verifiedStamp = {};
    setState(State::Idle);
    emit progress(0);
}

bool FileTransfer::targetIntact() const
{
    // A system that cannot tell files apart leaves it to the requests, which
    // never make the file.
    return allocatedIdentity.empty() || platform::fileIdentity(targetPath().toStdWString()) == allocatedIdentity;
}

void FileTransfer::targetLost()
{
    LOG_WARNING << "File" << targetPath() << "was removed or replaced during its download, starting over";
    startOver();
}

void FileTransfer::changedBehind()
{
    LOG_WARNING << "File" << targetPath() << "was written by another program during its download, it is checked again";
    startOver();
}

void FileTransfer::startOver()
{
    stopRequests();
    speedTimer.stop();
    weighTimer.stop();
    m_speed = 0;
    segments.clear();
    verified = QBitArray(blockCount());
    m_doneBlocks = 0;
    emit progress(0);
    // The file there now (a new empty one if none) is checked like any found
    // at a start: only what is in it counts.
    switch (allocateAndBegin()) {
    case StartResult::Started: break;
    case StartResult::NotStarted: emit finished(false); break; // in the error state, failure() says why
    case StartResult::AllocationFailed: fail(Failure::Write, m_allocationError); break;
    }
}

bool FileTransfer::writtenByOthers() const
{
    QFile file;
    if (target.open(file, TargetFile::Access::Read).result != TargetFile::Opened::Done)
        return !targetIntact();
    return !gate->stampIsOurs(platform::writeStamp(file.handle()));
}

void FileTransfer::pause()
{
    LOG_DEBUG << "stopping download";
    if (!isRunning())
        return;
    // A check keeps running; its result waits for the next start.
    stopRequests();
    speedTimer.stop();
    weighTimer.stop();
    m_speed = 0;
    setState(State::Paused);
}

void FileTransfer::startCheck()
{
    checkInFlight = true;
    checkEndedWhilePaused = false;
    const TargetFile path = target;
    const qint64 length = m_blockSize;
    const QByteArray expected = digests;
    check = QtConcurrent::run(blockCheckPool(), [this, path, length, expected](QPromise<QBitArray> &promise) {
        // The last count goes out before the result, so it reaches the window first.
        ProgressThrottle throttle([this](int done) { emit checkProgress(done); });
        const QBitArray result = checkFileBlocks(
            path, length, expected, [&throttle](int done) { throttle.update(done); },
            [&promise]() { return promise.isCanceled(); });
        throttle.flush();
        promise.addResult(result);
    });
    checkWatcher.setFuture(check);
}

void FileTransfer::checkEnded()
{
    if (check.isCanceled() || check.resultCount() == 0)
        return;
    takeCheckResult();
}

void FileTransfer::takeCheckResult()
{
    if (!checkInFlight)
        return;
    if (m_state != State::Checking) {
        // Held back until the user starts again.
        checkEndedWhilePaused = true;
        return;
    }
    checkInFlight = false;
    verified = check.result();
    m_doneBlocks = int(verified.count(true));
    LOG_DEBUG << "  Building queue";
    segments.queueMissing(verified);
    for (const BlockRun &run : segments.queued())
        LOG_DEBUG << "  Added queue" << run.first << "-" << run.second;
    emit progress(doneBlocks());
    // Before the requests: a file found whole ends inside launchNext().
    emit downloadStarted();
    launchNext();
}

void FileTransfer::launchNext()
{
    if (!isRunning())
        return;
    if (m_waitReason.kind != TransferProblem::None) {
        m_waitReason = {};
        waitingForNetwork = false;
        emit waitChanged();
    }
    badInRequest = false;
    if (segments.isEmpty() && doneBlocks() < blockCount()) {
        // Nothing queued but not everything verified: ask for what is missing.
        segments.queueMissing(verified);
    }
    // Each request opens the file by its name: it must still be the one
    // whose blocks were counted.
    if (!targetIntact()) {
        targetLost();
        return;
    }
    if (segments.isEmpty() && !requests.isEmpty())
        return; // the others bring the rest
    if (segments.isEmpty()) {
        LOG_DEBUG << "  empty queue, download is finished";
        finish(false);
        return;
    }
    setState(State::Downloading);
    if (!speedTimer.isActive()) {
        bytesAtTick = gate->bytesWritten();
        speedTimer.start();
    }
    if (addresses.count() > 1 && !weighTimer.isActive())
        weighTimer.start(TransferTiming::current().weighAddressesMs);
    if (addresses.ignoresRanges(currentAddress())) {
        // Every request to this address brings the file from its start: one
        // request from the first missing block to the end, blocks already
        // verified on the way written again, rather than one per gap.
        segments.joinToEnd(blockCount() - 1);
    } else if (m_connections > 1) {
        const qint64 smallest = TransferTiming::current().smallestSegmentBytes;
        const int minBlocks = int(qMin<qint64>((smallest + m_blockSize - 1) / qMax<qint64>(m_blockSize, 1), blockCount()));
        segments.cut(connectionLimit(), minBlocks);
    }
    probe();
}

void FileTransfer::probe()
{
    // Pick up a redirection first. The probe is answered later; a pause or the
    // end of this object meanwhile leaves it without effect.
    if (AddressProbe *old = std::exchange(prober, nullptr))
        letGo(old, this);
    const QUrl address(currentAddress());
    if (const std::optional<QUrl> known = AddressProbe::answerOf(address)) {
        // Asked once in this run: the answer holds for every later request.
        probeEnded(address, *known, QNetworkReply::NoError, QString());
        return;
    }
    auto *request = new AddressProbe(QUrl(currentAddress()), TransferTiming::current().probeTimeoutMs,
                                     networkworker::leastBusy(networkworker::hostOf(currentAddress())));
    prober = request;
    connect(request, &AddressProbe::ended, this,
            [this, request](const QUrl &asked, const QUrl &target, int error, const QString &reason) {
                if (request == prober)
                    probeEnded(asked, target, error, reason);
            });
    startOnWorker(request);
}

void FileTransfer::probeEnded(const QUrl &asked, const QUrl &target, int networkError, const QString &reason)
{
    // Its work is done: it goes now, not with the file (an answer kept
    // from earlier had no probe).
    if (AddressProbe *done = std::exchange(prober, nullptr))
        letGo(done, this);
    if (m_state != State::Downloading)
        return;
    QString url = currentAddress();
    if (!target.isEmpty()) {
        // A relative target counts from the address asked.
        const QUrl resolved = asked.resolved(target);
        const QString problem = addressrules::redirectProblem(asked, resolved);
        if (!problem.isEmpty()) {
            LOG_WARNING << "Probe of" << url << "redirects to" << resolved.toString();
            giveUpAddress({TransferProblem::Redirect, 0, problem});
            return;
        }
        url = resolved.toString();
    } else if (networkError != QNetworkReply::NoError) {
        LOG_WARNING << "Probe of" << url << "failed:" << reason << "- going on with the address";
    }
    if (networkError == QNetworkReply::NoError)
        AddressProbe::keepAnswer(asked, target);
    startFirst(url);
}

void FileTransfer::startFirst(const QString &url)
{
    addresses.setTarget(url);
    if (segments.isEmpty()) {
        // Others took what was queued while the probe was asked.
        fillConnections();
        return;
    }
    const QString host = networkworker::hostOf(url);
    const int ahead = networkworker::requestsTo(host);
    // A file has at least this one, whatever its host has under way.
    startRequest(url, networkworker::claim(host, true), ahead, addresses.current(), true);
    fillConnections();
}

void FileTransfer::startRequest(const QString &url, QNetworkAccessManager *manager, int ahead, int address, bool first)
{
    const quint64 mine = requests.isEmpty() ? gate->open() : gate->openAnother();
    const BlockRun run = segments.take(mine);
    if (first) {
        for (Request &other : requests)
            other.first = false;
    } else {
        LOG_DEBUG << "  Another request for" << m_name << "blocks" << run.first << "-" << run.second;
    }
    auto *request = new QDownloader;
    request->setManager(manager);
    request->setTarget(target, m_blockSize, m_size);
    request->setWriteGate(gate, mine);
    request->setPace(networkworker::pace());
    request->prepareGet(url, rangeForRun(run, blockCount(), m_blockSize));
    requests.append({request, mine, first, networkworker::hostOf(url), manager, ahead, address, 0, {}});
    requests.last().since.start();

    // Only the verdicts and ends cross to this thread; a ticket that is no
    // longer ours belongs to a request that was stopped.
    connect(request, &QDownloader::blocksFinished, this, [this, mine](quint64 first, const QByteArray &found) {
        blocksArrived(mine, first, found);
    });
    connect(request, &QDownloader::endLowered, this, [this, mine](qint64 end) { endLowered(mine, end); });
    connect(request, &QDownloader::rangeIgnored, this, [this, mine]() { rangeIgnored(mine); });
    connect(request, &QDownloader::finished, this, [this, mine]() { requestEnded(mine); });
    connect(request, &QDownloader::requestFailed, this,
            [this, mine](const TransferProblem &problem) { requestFailed(mine, problem); });
    connect(request, &QDownloader::writeFailed, this, [this, mine](const QString &reason) {
        if (isLive(mine))
            writeFailed(reason);
    });
    startOnWorker(request);
}

int FileTransfer::connectionLimit() const
{
    if (addresses.ignoresRanges(currentAddress()))
        return 1;
    // What the host took so far in this program's run, for every file.
    const QString host = networkworker::hostOf(addresses.requestUrl());
    return qBound(1, qMin(m_connections, networkworker::hostLimit(host)), MostConnections);
}

void FileTransfer::fillConnections()
{
    if (m_state != State::Downloading || addresses.target().isEmpty() || retryTimer.isActive())
        return;
    if (trialAddress >= 0 && !segments.isEmpty())
        startTrial();
    const QString host = networkworker::hostOf(addresses.target());
    const auto hostHasRoom = [&host]() { return networkworker::requestsTo(host) < networkworker::hostLimit(host); };
    while (requestsRunning() < connectionLimit() && !segments.isEmpty()) {
        const int ahead = networkworker::requestsTo(host);
        QNetworkAccessManager *manager = networkworker::claim(host);
        if (!manager)
            break;
        startRequest(addresses.target(), manager, ahead, addresses.current(), false);
    }
    if (requestsRunning() == 0) {
        afterLastRequest();
        return;
    }
    if (trialAddress < 0 && (requestsRunning() >= connectionLimit() || !hostHasRoom()))
        return;
    // Nothing left to take: the largest segment under way gives up its tail,
    // so that all requests end together rather than one alone at the end
    // (or the next address is measured on it).
    askSplit();
}

bool FileTransfer::askSplit()
{
    if (splitAsked)
        return true;
    const qint64 smallest = TransferTiming::current().smallestSegmentBytes;
    const int minBlocks = int(qMax<qint64>(1, (smallest / 2 + m_blockSize - 1) / qMax<qint64>(m_blockSize, 1)));
    const auto split = segments.chooseSplit(verified, minBlocks);
    if (!split)
        return false;
    const int index = requestIndex(split->ticket);
    if (index < 0)
        return false;
    splitAsked = true;
    QDownloader *victim = requests.at(index).downloader;
    const qint64 end = blockOffset(split->keepLast + 1, m_blockSize);
    QMetaObject::invokeMethod(victim, [victim, end]() { victim->lowerEnd(end); }, Qt::QueuedConnection);
    return true;
}

qint64 FileTransfer::rateOf(int address) const
{
    FileAddresses::Measure measure = addresses.measureOf(address);
    for (const Request &request : requests) {
        if (request.address == address) {
            measure.bytes += request.bytes;
            measure.ms += request.since.elapsed();
        }
    }
    return FileAddresses::rateOf(measure, TransferTiming::current().weighAddressesMs);
}

void FileTransfer::weighAddresses()
{
    if (m_state != State::Downloading || addresses.target().isEmpty() || addresses.count() < 2
        || addresses.ignoresRanges(currentAddress()))
        return;
    // The address in use is measured by using it.
    addresses.setTried(addresses.current());
    if (rateOf(addresses.current()) < 0)
        return;
    // A measured address that brings twice as much takes the file's next requests.
    int best = addresses.current();
    for (int address = 0; address < addresses.count(); ++address) {
        if (address != addresses.current() && !addresses.isGivenUp(address) && addresses.isTried(address)
            && FileAddresses::clearlyFaster(rateOf(address), rateOf(best)))
            best = address;
    }
    const bool switched = best != addresses.current();
    if (switched) {
        LOG_WARNING << "Going on with" << addresses.at(best) << "for" << m_name << "(" << rateOf(best) / 1024
                    << "KiB/s per connection against" << rateOf(addresses.current()) / 1024 << "from" << currentAddress() << ")";
        addresses.switchTo(best);
        addresses.setTarget(addresses.at(best));
        retries.reset();
    }
    // Requests at an address that brings less than half of this one's stop
    // now (a partial block at most is lost); their blocks go first, here.
    const qint64 current = rateOf(addresses.current());
    const auto slow = [this, current](int address) {
        const qint64 rate = rateOf(address);
        return address != addresses.current() && rate >= 0 && FileAddresses::clearlyFaster(current, rate);
    };
    for (int index = int(requests.size()) - 1; index >= 0; --index) {
        if (slow(requests.at(index).address))
            dropRequest(index, true);
    }
    if (switched || trialAddress >= 0 || trialTicket != 0) {
        fillConnections();
        return;
    }
    const int next = addresses.next(true);
    if (next < 0 || next == addresses.current() || addresses.isTried(next)) {
        fillConnections();
        return;
    }
    // One request there: a segment waiting, else the tail of the largest one.
    addresses.setTried(next);
    trialAddress = next;
    LOG_DEBUG << "Measuring" << addresses.at(next) << "for" << m_name << "beside" << currentAddress();
    if (!segments.isEmpty())
        startTrial();
    else if (!askSplit())
        trialAddress = -1;
}

void FileTransfer::startTrial()
{
    const int address = std::exchange(trialAddress, -1);
    const QString host = networkworker::hostOf(addresses.at(address));
    const int ahead = networkworker::requestsTo(host);
    QNetworkAccessManager *manager = networkworker::claim(host);
    if (!manager)
        return;
    startRequest(addresses.at(address), manager, ahead, address, false);
    trialTicket = lastTrial = requests.last().ticket;
}

int FileTransfer::requestIndex(quint64 mine) const
{
    for (int i = 0; i < requests.size(); ++i) {
        if (requests.at(i).ticket == mine)
            return i;
    }
    return -1;
}

void FileTransfer::dropRequest(int index, bool requeue)
{
    const Request request = requests.takeAt(index);
    networkworker::release(request.host, request.manager);
    addresses.addMeasure(request.address, request.bytes, request.since.elapsed());
    if (request.ticket == trialTicket)
        trialTicket = 0;
    gate->shut(request.ticket);
    if (requeue)
        segments.release(request.ticket, verified);
    else
        segments.ended(request.ticket);
    letGo(request.downloader, this);
}

void FileTransfer::requestEnded(quint64 mine)
{
    const int index = requestIndex(mine);
    if (index < 0)
        return;
    if (requests.at(index).first && requests.size() == 1) {
        segments.ended(mine);
        stopRequests();
        if (m_state == State::Downloading)
            afterLastRequest();
        return;
    }
    // The others go on; this one's place is taken by the next segment.
    dropRequest(index, false);
    if (m_state != State::Downloading)
        return;
    if (mine == std::exchange(lastTrial, 0))
        weighAddresses(); // its measure is complete: no need to wait for the tick
    else
        fillConnections();
}

void FileTransfer::requestFailed(quint64 mine, const TransferProblem &problem)
{
    const int index = requestIndex(mine);
    if (index < 0)
        return;
    if (requests.at(index).first && (requests.size() == 1 || aboutFileOrAddress(problem))) {
        runFailed(problem);
        return;
    }
    // The others go on; its blocks go first, to the next request that is free.
    const QString host = requests.at(index).host;
    const int ahead = requests.at(index).ahead;
    dropRequest(index, true);
    if (m_state != State::Downloading)
        return;
    segmentFailed(problem, host, ahead);
}

bool FileTransfer::aboutFileOrAddress(const TransferProblem &problem)
{
    switch (problem.kind) {
    case TransferProblem::Disk:
    case TransferProblem::WrongContent:
    case TransferProblem::Redirect:
        return true;
    default:
        return false;
    }
}

void FileTransfer::segmentFailed(const TransferProblem &problem, const QString &host, int ahead)
{
    if (aboutFileOrAddress(problem)) {
        runFailed(problem);
        return;
    }
    const bool refused = problem.kind == TransferProblem::Refused || problem.status == 503 || problem.status == 429;
    if (refused && networkworker::hostRefused(host, ahead)) {
        // The server takes no more connections: go on with those it took,
        // in this file and the next ones, and ask again once one is free.
        // Not a failure of the file. (Each such refusal lowers the limit, so
        // this never loops.)
        LOG_WARNING << "Request beside the others refused for" << m_name << "(" << problem.detail << "), going on with"
                    << connectionLimit() << "connections";
        if (requestsRunning() == 0)
            fillConnections();
        return;
    }
    if (requestsRunning() == 0) {
        // The last one running: a failure as for a single request.
        runFailed(problem);
        return;
    }
    LOG_WARNING << "Request beside the others failed for" << m_name << "(" << problem.detail << "), its blocks go to the next";
    // Not at once: a server that cuts every request would be asked in a loop.
    QTimer::singleShot(retries.delayMs(), this, &FileTransfer::fillConnections);
}

void FileTransfer::rangeIgnored(quint64 mine)
{
    const int index = requestIndex(mine);
    if (m_state != State::Downloading || index < 0)
        return;
    const int at = requests.at(index).address;
    const QString address = addresses.at(at);
    if (addresses.ignoresRanges(address))
        return; // the one request reads on from the start
    addresses.setIgnoresRanges(address);
    if (at != addresses.current()) {
        // A trial elsewhere would read from the file's first byte to reach
        // its part: its blocks go back to the address in use.
        LOG_WARNING << "The server of" << address << "ignores ranges: not measured for" << m_name;
        dropRequest(index, true);
        fillConnections();
        return;
    }
    // Each request beside it, and each split, would read the file from its
    // first byte again: one stream for the rest of the run instead, asked
    // before any of them has read much.
    LOG_WARNING << "The server of" << address << "ignores ranges: one request for the rest of" << m_name;
    // A request from the file's first byte keeps all of it once its own
    // answer comes (whichever request told first): the others' blocks come
    // with it.
    quint64 keeper = 0;
    for (const Request &request : std::as_const(requests)) {
        if (request.address == at && segments.runOf(request.ticket).first == 0)
            keeper = request.ticket;
    }
    if (keeper != 0) {
        segments.takeAllFor(keeper, blockCount() - 1);
        for (int other = int(requests.size()) - 1; other >= 0; --other) {
            if (requests.at(other).ticket != keeper)
                dropRequest(other, false);
        }
        splitAsked = false;
        return;
    }
    stopRequests();
    segments.clear();
    launchNext();
}

void FileTransfer::endLowered(quint64 mine, qint64 end)
{
    splitAsked = false;
    if (end < 0 || m_state != State::Downloading || m_blockSize <= 0)
        return; // at its end anyway; its finish frees a request
    if (isLive(mine) && segments.lowerEnd(mine, int(end / m_blockSize) - 1))
        fillConnections();
}

void FileTransfer::blocksArrived(quint64 request, quint64 firstBlock, const QByteArray &found)
{
    constexpr qsizetype size = DigestList::DigestSize;
    const int before = doneBlocks();
    for (qsizetype at = 0; isLive(request) && at + size <= found.size(); at += size)
        blockArrived(firstBlock + quint64(at / size), QByteArray::fromRawData(found.constData() + at, size));
    // One count per batch: the batch is what crossed from the worker.
    if (doneBlocks() != before) {
        if (const int index = requestIndex(request); index >= 0)
            requests[index].bytes += qint64(doneBlocks() - before) * m_blockSize;
        emit progress(doneBlocks());
    }
}

void FileTransfer::blockArrived(quint64 blockId, const QByteArray &digest)
{
    if (m_state != State::Downloading || blockId >= quint64(blockCount()))
        return;
    const int block = int(blockId);
    const QByteArrayView expected = DigestList::digestAt(digests, block);
    const FileAddresses::Verdict verdict = addresses.judgeBlock(block, QByteArrayView(digest) == expected);
    if (verdict == FileAddresses::Verdict::Counted) {
        markBlock(block, true);
        retries.progressed();
        // Logged as runs: a line per block would grow the log by the file's block count.
        if (unlogged.first >= 0 && block == unlogged.second + 1) {
            unlogged.second = block;
        } else {
            logVerifiedRun();
            unlogged = {block, block};
        }
        return;
    }
    logVerifiedRun();
    markBlock(block, false);
    LOG_WARNING << "error while downloading block " << blockId;
    LOG_WARNING << digest.toHex() << "instead of" << expected.toByteArray().toHex();
    const TransferProblem why{TransferProblem::WrongContent, 0, QStringLiteral("block %1 did not match its checksum").arg(block)};
    switch (verdict) {
    case FileAddresses::Verdict::WrongCopy: wrongCopy(why, -1); return;
    case FileAddresses::Verdict::BlockNeverMatches: wrongCopy(why, block); return;
    case FileAddresses::Verdict::AskAgain:
    case FileAddresses::Verdict::Counted: break;
    }
    badInRequest = true;
    segments.queueBlock(block);
}

void FileTransfer::markBlock(int block, bool good)
{
    if (verified.testBit(block) == good)
        return;
    verified.setBit(block, good);
    m_doneBlocks += good ? 1 : -1;
}

void FileTransfer::logVerifiedRun()
{
    if (unlogged.first < 0)
        return;
    LOG_DEBUG << "blocks finished: " << unlogged.first << "-" << unlogged.second;
    unlogged = {-1, -1};
}

void FileTransfer::afterLastRequest()
{
    const bool hadBadBlock = badInRequest;
    badInRequest = false;
    if (!segments.isEmpty() && hadBadBlock) {
        // A bad block is asked again after a pause, as after any failure.
        const TransferProblem why{TransferProblem::WrongContent, 0, QStringLiteral("a block did not match its checksum")};
        retries.failed(why);
        waitForRetry(why, retries.delayMs());
        return;
    }
    if (!segments.isEmpty()) {
        launchNext();
        return;
    }
    if (doneBlocks() < blockCount()) {
        // The server ended the request early: what is missing goes again.
        segments.queueMissing(verified);
        scheduleRetry({TransferProblem::Cut, 0, QStringLiteral("the answer ended before the end of the run")});
        return;
    }
    finish(true);
}

void FileTransfer::runFailed(const TransferProblem &problem)
{
    stopRequests();
    if (m_state != State::Downloading)
        return;
    switch (problem.kind) {
    case TransferProblem::Redirect: {
        // Redirections where we may not go lead there again at every try.
        TransferProblem refused = problem;
        refused.detail = QStringLiteral("a redirection was refused (%1)").arg(problem.detail);
        giveUpAddress(refused);
        return;
    }
    case TransferProblem::WrongContent:
        wrongCopy(problem, -1);
        return;
    case TransferProblem::Disk:
        fail(Failure::Write, problem.detail, -1, problem);
        return;
    case TransferProblem::Refused:
    case TransferProblem::UnknownHost:
        // A source that cannot be reached at all makes way for the next at once.
        if (moveToNextAddress(problem))
            return;
        break;
    default:
        break;
    }
    scheduleRetry(problem);
}

void FileTransfer::giveUpAddress(const TransferProblem &why)
{
    addresses.giveUpCurrent();
    // Any address still in play, an earlier one too: this one is out for good.
    if (moveToNextAddress(why, true))
        return;
    LOG_WARNING << "Giving up on" << currentAddress() << "(" << why.detail << "), no address left";
    fail(Failure::Download, why.detail, -1, why);
}

void FileTransfer::writeFailed(const QString &reason)
{
    if (m_state != State::Downloading)
        return;
    if (gate->changedBehind()) {
        changedBehind();
        return;
    }
    // A file gone between the last look and the request's open.
    if (!targetIntact()) {
        targetLost();
        return;
    }
    fail(Failure::Write, reason);
}

void FileTransfer::scheduleRetry(const TransferProblem &problem)
{
    const QUrl address(addresses.requestUrl());
    if (problem.status == 0 && problem.isTransient() && reachability::systemOffline() && !reachability::isNearby(address)) {
        // Not a try: no server out there could have answered. The network's
        // return ends the wait, and it is never longer than the back-off
        // (the system's word may be wrong). A server on this machine or the
        // local network answers without a route out: its failures count.
        // (An answer, whatever it says, came over a network.)
        LOG_WARNING << "Request for" << m_name << "failed:" << problem.detail << "while the system is offline";
        waitingForNetwork = true;
        waitForRetry(problem, retries.delayMs(problem.retryAfterMs));
        return;
    }
    retries.failed(problem);
    LOG_WARNING << "Request for" << m_name << "failed:" << problem.detail << "try" << retries.failures();
    if (retries.exhausted()) {
        if (problem.isPermanent()) {
            giveUpAddress(problem);
            return;
        }
        if (moveToNextAddress(problem))
            return;
        fail(Failure::Download, problem.detail, -1, problem);
        return;
    }
    if (problem.isTransient() && retries.failures() % RetryPolicy::MaxFailures == 0) {
        // This address has failed for a while: the others get their turn,
        // at the same pace, and this one again after them.
        const int next = addresses.next(true);
        if (next >= 0 && next != addresses.current()) {
            LOG_WARNING << "Leaving" << currentAddress() << "for a while, going on with" << addresses.at(next);
            switchAddress(next);
        }
    }
    waitForRetry(problem, retries.delayMs(problem.retryAfterMs));
}

void FileTransfer::waitForRetry(const TransferProblem &problem, int ms)
{
    m_waitReason = problem;
    m_speed = 0; // nothing comes while it waits
    retryTimer.start(ms);
    emit waitChanged();
}

void FileTransfer::retryNow()
{
    if (!isWaiting())
        return;
    LOG_DEBUG << "Trying" << m_name << "again at the user's request";
    retryTimer.stop();
    launchNext();
}

void FileTransfer::networkChanged()
{
    if (!isWaiting() || reachability::systemOffline())
        return;
    // Back online: what failed for want of a network is tried at once.
    if (waitingForNetwork || m_waitReason.isTransient()) {
        LOG_DEBUG << "The network is back, trying" << m_name << "again";
        retryTimer.stop();
        launchNext();
    }
}

bool FileTransfer::moveToNextAddress(const TransferProblem &why, bool wrap)
{
    const int next = addresses.next(wrap);
    if (next < 0)
        return false;
    LOG_WARNING << "Giving up on" << currentAddress() << "(" << why.detail << "), going on with" << addresses.at(next);
    switchAddress(next);
    retries.reset();
    launchNext();
    return true;
}

void FileTransfer::switchAddress(int index)
{
    addresses.switchTo(index);
    // Whatever was queued from the last address is asked again in order, once.
    segments.queueMissing(verified);
}

void FileTransfer::wrongCopy(const TransferProblem &why, int block)
{
    stopRequests();
    LOG_WARNING << "Address" << currentAddress() << "does not serve" << m_name << "(" << why.detail << ")";
    // Each address that is left gets its rounds; then the file ends.
    if (addresses.wrongCopyEndsFile()) {
        if (block >= 0)
            fail(Failure::BlockNeverMatched, why.detail, block, why);
        else
            fail(Failure::Download, why.detail, -1, why);
        return;
    }
    const int next = addresses.next(true);
    if (next >= 0 && next != addresses.current()) {
        LOG_WARNING << "Going on with" << addresses.at(next);
        switchAddress(next);
    } else {
        switchAddress(addresses.current()); // the same one, from a clean slate
    }
    retries.failed(why);
    waitForRetry(why, retries.delayMs());
}

void FileTransfer::finish(bool afterRequest)
{
    stopRequests();
    // The last request wrote into whatever file its name led to.
    if (!targetIntact()) {
        targetLost();
        return;
    }
    // What was hashed is on disk only if nobody wrote there since.
    if (writtenByOthers()) {
        changedBehind();
        return;
    }
    speedTimer.stop();
    weighTimer.stop();
    m_speed = 0;
    m_verifiedStamp = fileStamp(targetPath());
    setState(State::Finished);
    emit progress(doneBlocks());
    emit finished(true);
    if (afterRequest)
        emit fetchCompleted();
}

void FileTransfer::fail(Failure::Kind kind, const QString &detail, int block, const TransferProblem &problem)
{
    if (m_state == State::Error)
        return;
    LOG_WARNING << "File stopped:" << m_name << detail << (block >= 0 ? QString::number(block) : QString());
    stopRequests();
    speedTimer.stop();
    weighTimer.stop();
    m_speed = 0;
    m_failure = {kind, detail, block, problem};
    setState(State::Error);
    emit finished(false);
}

void FileTransfer::stopRequests()
{
    // Closed first: once this returns, no byte of a stopped request reaches
    // the file, whatever is still on its way.
    gate->close();
    logVerifiedRun();
    // The segments under way are asked again, before what was queued.
    segments.releaseAll(verified);
    while (!requests.isEmpty())
        dropRequest(0, false);
    splitAsked = false;
    addresses.clearTarget();
    trialAddress = -1;
    retryTimer.stop();
    m_waitReason = {};
    waitingForNetwork = false;
    // A probe's end, if already on its way, finds nothing to start.
    if (AddressProbe *probe = std::exchange(prober, nullptr))
        letGo(probe, this);
}

void FileTransfer::tickSpeed()
{
    // A long run shows in the log as it goes.
    logVerifiedRun();
    const qint64 bytes = gate->bytesWritten();
    m_speed = (bytes - bytesAtTick) * 1000 / SpeedIntervalMs;
    bytesAtTick = bytes;
    emit speedChanged();
}
