/*
 * Turns what one transfer reports into the texts and numbers of a file's row. The constructor
 * wires the transfer's signals to this object: progress, checks, speed and waits update a few kept
 * values and end in changed(), so that a view can ask the getters again. State, failure and
 * verified blocks are read from the transfer on each call and have no second copy here.
 * startDownload() hands over the disk name and the order's settings and reports the outcome.
 */
#include "gui/productfile.h"

#include "core/host/hostinfo.h"
#include "core/log/logging.h"
#include "core/util/safefilename.h"

#include <QDataStream>

ProductFile::ProductFile(QDataStream &in, QObject *parent)
    : ProductFile(FileRecord::read(in), parent)
{
}

// The transfer is declared before the notices, so it exists when they take its address and is
// destroyed after them. Keep that order in the class.
ProductFile::ProductFile(const FileRecord &record, QObject *parent)
    : QObject(parent), name(record.name), m_diskName(safeFileName(record.name)), transfer(record),
      notices(&transfer, record.fileId())
{
    connect(&transfer, &FileTransfer::stateChanged, this, &ProductFile::stateChanged);
    connect(&transfer, &FileTransfer::progress, this, [this](int blocks) {
        emit downloadProgress(blocks);
        emit changed();
    });
    connect(&transfer, &FileTransfer::checkProgress, this, [this](int blocks) {
        checkedBlocks = blocks;
        emit checksumProgress(blocks);
        emit changed();
    });
    connect(&transfer, &FileTransfer::speedChanged, this, &ProductFile::speedChanged);
    connect(&transfer, &FileTransfer::waitChanged, this, [this]() {
        // A speed measured before the wait says nothing about it, so both texts go before the row
        // is told.
        if (transfer.isWaiting()) {
            m_speedText.clear();
            m_timeText.clear();
        }
        emit changed();
    });
    connect(&transfer, &FileTransfer::downloadStarted, this, &ProductFile::downloadStarted);
    connect(&transfer, &FileTransfer::finished, this, &ProductFile::finished);

    // Without this property the id stays 0.
    if (record.properties.contains(QStringLiteral("file_id"))) {
        LOG_DEBUG << "file id: " << record.properties.value(QStringLiteral("file_id"));
        fileId = record.fileId();
    }
    if (record.properties.contains(QStringLiteral("desc")))
        description = record.properties.value(QStringLiteral("desc"));
}

ProductFile::~ProductFile() = default;

// With description "Setup", name "a.exe" and disk name "a_1.exe" this gives "Setup (a.exe (saved
// as a_1.exe))". The description is joined on, not used as a pattern, so a percent sign in it
// stays as it is.
QString ProductFile::label() const
{
    // A file renamed on disk says where it is.
    const QString shown = m_diskName == name ? name : tr("%1 (saved as %2)").arg(name, m_diskName);
    return description.isEmpty() ? shown : description + QStringLiteral(" (%1)").arg(shown);
}

void ProductFile::setChecked(bool on)
{
    // Setting the same value again emits nothing, so a receiver that sets the box in turn cannot
    // loop.
    if (checked == on)
        return;
    checked = on;
    emit checkedChanged();
    emit changed();
}

QString ProductFile::errorText() const
{
    const FileTransfer::Failure &failure = transfer.failure();
    // A failure counts only in the error state; in every other state the text is empty.
    if (transfer.state() != State::Error)
        return QString();
    switch (failure.kind) {
    case FileTransfer::Failure::None:
        break;
    case FileTransfer::Failure::Open:
        return tr("Couldn't open file %1, reason was: %2").arg(name, failure.detail);
    case FileTransfer::Failure::Record:
        return tr("The order describes file %1 in a way that cannot be downloaded (%2).").arg(name, failure.detail);
    case FileTransfer::Failure::Write:
        return tr("Couldn't write file %1, reason was: %2").arg(name, failure.detail);
    case FileTransfer::Failure::Download:
        // A classified problem has its own sentence; the raw detail is used only when there is
        // none.
        return tr("Couldn't download file %1, reason was: %2")
            .arg(name, failure.problem.kind != TransferProblem::None ? failure.problem.sentence() : failure.detail);
    case FileTransfer::Failure::BlockNeverMatched:
        // The number goes in first because it cannot contain a place marker; the name, inserted
        // last, is not searched for one.
        return tr("Block %1 of file %2 never matched its checksum.").arg(failure.block).arg(name);
    case FileTransfer::Failure::Link:
        return tr("%1 is a link: file %2 is not written through it, and the link and what it leads to are left as they are.")
            .arg(QDir::toNativeSeparators(failure.detail), name);
    case FileTransfer::Failure::NotRegular:
        return tr("%1 is not a regular file: file %2 is not written there, and it is left as it is.")
            .arg(QDir::toNativeSeparators(failure.detail), name);
    }
    return QString();
}

QString ProductFile::stateText() const
{
    switch (transfer.state()) {
    case State::Idle: break;
    case State::Checking: return tr("Checking");
    case State::Downloading: return tr("Downloading");
    case State::Paused: return tr("Paused");
    case State::Finished: return tr("Finished");
    case State::Error: return tr("Error");
    }
    return QString();
}

// Waiting is tested before the state, so its sentence wins over the plain word. The seconds are
// rounded up: 1 ms and 1000 ms left both show 1, 1001 ms shows 2.
QString ProductFile::statusText() const
{
    if (transfer.isWaiting()) {
        // Rounded up: "0 s" would read as a try that is not coming.
        const int seconds = (transfer.waitLeftMs() + 999) / 1000;
        const QString reason = transfer.waitReason().sentence();
        return transfer.waitsForNetwork() ? tr("Waiting for the network: %1").arg(reason)
                                          : tr("Retrying in %1 s: %2").arg(seconds).arg(reason);
    }
    if (transfer.state() == State::Error) {
        // The file's row names the file already: the reason alone.
        const FileTransfer::Failure &failure = transfer.failure();
        if (failure.kind == FileTransfer::Failure::Download && failure.problem.kind != TransferProblem::None)
            return tr("Error: %1").arg(failure.problem.sentence());
        return tr("Error: %1").arg(errorText());
    }
    return stateText();
}

QString ProductFile::statusToolTip() const
{
    if (transfer.isWaiting())
        return statusText();
    return errorText();
}

int ProductFile::progressValue() const
{
    // During a check the bar follows the blocks read, whether or not they match; otherwise it
    // follows the verified ones.
    return transfer.state() == State::Checking ? checkedBlocks : transfer.doneBlocks();
}

void ProductFile::stateChanged(State state)
{
    // A new check must not start with the count the previous one reached.
    if (state == State::Checking)
        checkedBlocks = 0;
    if (state != State::Downloading && state != State::Checking) {
        m_speedText.clear();
        m_timeText.clear();
    }
    emit changed();
}

void ProductFile::speedChanged()
{
    const qint64 rate = transfer.speed();
    // A rate of 0 would divide by zero below. The texts shown so far then stay until a new rate, a
    // wait or a stop replaces them.
    if (rate == 0 || transfer.isWaiting())
        return;
    // Left to fetch: the bytes not yet verified, whatever the current request.
    m_speedText = sizeText(rate) + tr("/s");
    // With 10,000,000 bytes in all, 4,000,000 verified and a rate of 2,000,000, 3 seconds are
    // left; the division drops fractions.
    m_timeText = durationText((transfer.size() - doneBytes()) / rate);
    emit changed();
}

bool ProductFile::startDownload(const QDir &dir, const FileStartSettings &settings)
{
    // The order id and the connection count are set before start(), so they already apply when the
    // transfer begins.
    notices.setOrderId(settings.orderId);
    if (settings.connectionsPerFile > 0)
        setConnectionsPerFile(settings.connectionsPerFile);
    switch (transfer.start(dir, m_diskName, settings.downloadFolder)) {
    case FileTransfer::StartResult::NotStarted:
        // The row is told here too, since a failed start may leave an error to show.
        emit changed();
        return false;
    case FileTransfer::StartResult::AllocationFailed:
        // The signal comes before the throw, so a directly connected receiver runs while
        // allocationMessage() still describes this failure.
        emit allocationFailed();
        throw StartError::NotEnoughSpace;
    case FileTransfer::StartResult::Started:
        break;
    }
    // Set only after a successful start and not cleared here, so the bar stays through pauses and
    // errors.
    m_progressShown = true;
    emit changed();
    return true;
}

void ProductFile::setConnectionsPerFile(int connections)
{
    transfer.setConnectionsPerFile(connections);
}

// Reads the transfer's allocation error at the time of the call, so ask for it once
// allocationFailed() was emitted.
ProductFile::Message ProductFile::allocationMessage() const
{
    return {tr("Error while creating file %1").arg(name),
            tr("Couldn't create file %1, reason was: %2").arg(name, transfer.allocationError()),
            tr("Error code %1: %2").arg(transfer.allocationErrorCode()).arg(transfer.allocationError())};
}

void ProductFile::pauseDownload()
{
    transfer.pause();
}
