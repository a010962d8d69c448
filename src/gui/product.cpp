/*
 * Runs the checked files of one product one after another and keeps the sums, texts and action its
 * row shows. A start picks the first incomplete file, each file's end moves on to the next, and
 * when none is left the run is closed and its result announced. Files report progress and
 * selection by signals, and the handlers shift the sums by the difference instead of adding up all
 * files. While a run goes on the texts come from the current file, otherwise from stored ones.
 * Opening needs a finished run without failures and may first ask for another check.
 */
#include "gui/product.h"

#include "gui/plaintext.h"
#include "core/host/hostinfo.h"
#include "core/log/logging.h"
#include "core/order/disknames.h"
#include "core/order/orderreply.h"
#include "core/util/safefilename.h"
#include "core/settings/xmlsettings.h"

#include <QDataStream>
#include <QDesktopServices>
#include <QUrl>

Product::Product(QDataStream &in, QObject *parent)
    : QObject(parent)
{
    // The record stands before its files in the stream, so it has to be read before the loop
    // below.
    const OrderReply::ProductRecord record = OrderReply::ProductRecord::read(in);
    m_name = record.name;
    m_size = record.size;
    m_extraText = record.extraText;
    m_folderName = productFolderName(m_name);

    // A cut or hostile reply may name more files than it holds.
    for (quint64 i = 0; i < record.fileCount && OrderReply::canReadMore(in); ++i) {
        // Taken before the append, this is the file's place in m_files and in countedDone; the
        // handlers below find both by it, so the two lists must keep the same order.
        const int index = int(m_files.size());
        auto *file = new ProductFile(in, this);
        connect(file, &ProductFile::finished, this, &Product::fileDownloadFinished);
        connect(file, &ProductFile::downloadStarted, this, &Product::downloadStarted);
        connect(file, &ProductFile::changed, this, [this, index]() { fileUpdated(index); });
        connect(file, &ProductFile::checkedChanged, this, [this, index]() { fileCheckedChanged(index); });
        connect(file, &ProductFile::allocationFailed, this, [this, file]() { emit allocationFailed(file); });
        m_files.append(file);
        countedDone.append(file->doneBlocks());
        // A new file is counted as checked without being asked. The sums rest on that:
        // fileCheckedChanged later takes off just what is added here.
        ++checkedCount;
        m_totalBlocks += file->blocks();
        m_doneBlocks += file->doneBlocks();
        m_doneBytes += file->doneBytes();
    }
}

Product::~Product()
{
    // Before the members: a file's last signals must not reach them.
    for (ProductFile *file : std::as_const(m_files))
        file->disconnect(this);
    // Deleted here, the files leave their parent's list of children, so QObject does not delete
    // them a second time.
    qDeleteAll(m_files);
}

QList<const ProductFile *> Product::checkedFiles() const
{
    QList<const ProductFile *> checked;
    for (const ProductFile *file : m_files)
        if (file->isChecked())
            checked << file;
    return checked;
}

// Keeps the sums for the file at index and tells the rows.
void Product::fileUpdated(int index)
{
    const ProductFile *file = m_files.at(index);
    const int now = file->doneBlocks();
    // The new count is stored for an unchecked file too, so that checking it later adds its
    // present number.
    const int before = std::exchange(countedDone[index], now);
    if (now != before && file->isChecked()) {
        // Going from 40 to 43 blocks adds 3. A count that falls, as from 10 to 0, takes blocks and
        // bytes away again.
        m_doneBlocks += now - before;
        m_doneBytes += file->bytesOf(now) - file->bytesOf(before);
    }
    emit fileChanged(index);
    emit changed();
}

void Product::fileCheckedChanged(int index)
{
    const ProductFile *file = m_files.at(index);
    const int sign = file->isChecked() ? 1 : -1;
    checkedCount += sign;
    m_totalBlocks += sign * file->blocks();
    // Unchecking a file of 100 blocks with 40 done takes 100 off the total and 40 off this sum.
    // The remembered count is used rather than the file's own, because that is what the sum
    // contains.
    m_doneBlocks += sign * countedDone.at(index);
    m_doneBytes += sign * file->bytesOf(countedDone.at(index));
    emit changed();
    emit selectionChanged();
}

void Product::setChecked(bool checked)
{
    if (checked == m_checked)
        return;
    m_checked = checked;
    emit changed();
    // Holds for one change only: the product's own mark changes while its files keep theirs.
    if (std::exchange(ignoreNextCheck, false))
        return;
    // The sums are not touched here; they follow through the files' checkedChanged signals.
    for (ProductFile *file : std::as_const(m_files))
        file->setChecked(checked);
    emit selectionChanged();
}

bool Product::hasSingleExecutable() const
{
    int executables = 0;
    for (const ProductFile *file : checkedFiles())
        if (isExecutableName(file->fileName()))
            ++executables;
    return executables == 1;
}

// Returns false when a run goes on, the product is unchecked or no file could start. A StartError
// is not caught here: it reaches the caller with downloading still false.
bool Product::startDownload(const QDir &base)
{
    if (downloading || !m_checked)
        return false;
    LOG_DEBUG << "starting download of " << m_name;
    m_progressShown = true;

    // The folder name never leads out of the download folder. A download
    // folder that does not exist yet is made with it, so the files never
    // land beside the product folders (where a later start would not find
    // them and fetch them again).
    dir = base;
    // Kept apart because dir moves into the product's folder below, while each file's settings
    // need the folder above it.
    downloadFolder = base.absolutePath();
    if (!dir.exists(m_folderName))
        dir.mkpath(m_folderName);
    dir.cd(m_folderName);

    if (startFrom(0)) {
        downloading = true;
        // While downloading, stateText asks the current file, so the text of an earlier run is
        // dropped.
        m_stateText.clear();
        m_stateToolTip.clear();
        emit changed();
        LOG_DEBUG << "Download started";
        return true;
    }
    // Nothing could start: what failed shows why.
    currentFile = 0;
    showFailures();
    emit changed();
    return false;
}

// Starts the first checked, incomplete file from index on. A file that
// cannot start would never report its end: it is passed over.
bool Product::startFrom(int index)
{
    const int count = int(m_files.size());
    // The member itself is the loop variable: after a success it names the running file, after a
    // failure it equals the count. That is why it is compared with the size before it is used
    // elsewhere.
    for (currentFile = index; currentFile < count; ++currentFile) {
        ProductFile *file = m_files.at(currentFile);
        if (!file->isChecked() || file->isComplete())
            continue;
        if (index > 0)
            LOG_DEBUG << " Starting next download:" << currentFile;
        // The folder is filled in on a copy made for each file, so settings changed during a run
        // count from the next file on.
        FileStartSettings settings = fileSettings;
        settings.downloadFolder = downloadFolder;
        if (file->startDownload(dir, settings))
            return true;
        LOG_WARNING << "File could not start:" << file->errorText();
    }
    return false;
}

void Product::pauseDownload()
{
    if (!downloading)
        return;
    // Cleared first, so that signals sent while the file pauses find the row's stored text instead
    // of the file's. currentFile stays, but a later start looks from the first file again and
    // passes over complete ones.
    downloading = false;
    openAfterCheck = false;
    if (currentFile < m_files.size())
        m_files.at(currentFile)->pauseDownload();
    setShownState(tr("Paused"));
}

void Product::fileDownloadFinished(bool /*success*/)
{
    LOG_DEBUG << " File finished";
    try {
        // The file's success is not looked at, so a failure does not stop the rest: if the second
        // of three files fails, the third still runs and endRun counts one failure.
        if (startFrom(currentFile + 1))
            return;
    } catch (StartError error) {
        // Stopped as after a pause, so a later Start resumes here.
        downloading = false;
        openAfterCheck = false;
        setShownState(tr("Paused"));
        emit startFailed(int(error));
        return;
    }
    endRun();
}

void Product::endRun()
{
    LOG_DEBUG << " All files finished";
    currentFile = 0;
    // Set after failures too: it says that the run is over, not that it went well. mayOpen and the
    // action's enabled state hold back a product with failed files.
    finished = true;
    downloading = false;
    // Wipes the text of an earlier state first, since showFailures writes only when there is a
    // failure.
    setShownState(QString());
    const int failed = showFailures();
    // The action of an earlier finished run does nothing after a failed one.
    m_actionEnabled = failed == 0;
    if (failed == 0)
        checkFinished();
    emit changed();
    emit downloadFinished(failed == 0);
    // The exchange comes first, so a failed run drops the wish to open as well. Opening comes
    // last, after the listeners have heard that the run ended, because launch may itself ask for a
    // new check.
    if (std::exchange(openAfterCheck, false) && failed == 0)
        launch();
}

void Product::setShownState(const QString &text, const QString &toolTip)
{
    m_stateText = text;
    m_stateToolTip = toolTip;
    emit changed();
}

int Product::failedFiles() const
{
    int failed = 0;
    for (const ProductFile *file : checkedFiles())
        if (file->hasFailed())
            ++failed;
    return failed;
}

// Shows "Error" and the reasons when a checked file failed; their number.
int Product::showFailures()
{
    QStringList reasons;
    for (const ProductFile *file : checkedFiles())
        if (file->hasFailed())
            reasons << file->errorText();
    // Without a failure the shown text stays as it is. Two failures give a tool tip of two lines,
    // one reason each.
    if (!reasons.isEmpty())
        setShownState(tr("Error"), reasons.join(QLatin1Char('\n')));
    return int(reasons.size());
}

// Also called by loadSession, so a product whose checked files are all complete shows as finished
// without a run. When one is incomplete, nothing is changed.
bool Product::checkFinished()
{
    const QList<const ProductFile *> checked = checkedFiles();
    for (const ProductFile *file : checked)
        if (!file->isComplete())
            return false;
    setShownState(tr("Finished"));
    finished = true;
    m_actionEnabled = true;
    // Chosen once, from the files checked when the product first finished, and kept after that.
    if (!m_action) {
        QStringList names;
        for (const ProductFile *file : checked)
            names << file->fileName();
        m_action = actionFor(names);
    }
    // Indexed by the enum's number, so the order here has to follow that of ProductAction.
    static const char *const actionNames[] = {"Open Folder", "Launch", "Burn"};
    LOG_DEBUG << m_name << "is finished; its row offers" << actionNames[int(*m_action)];
    emit changed();
    return true;
}

QString Product::actionText() const
{
    // Empty until checkFinished has chosen an action.
    if (!m_action)
        return QString();
    switch (*m_action) {
    case ProductAction::Launch: return tr("Launch");
    case ProductAction::Burn: return tr("Burn");
    case ProductAction::OpenFolder: break;
    }
    return tr("Open Folder");
}

bool Product::mayOpen() const
{
    QList<CheckedFile> checked;
    for (const ProductFile *file : checkedFiles())
        checked.append({file->isComplete(), file->hasFailed()});
    // The leading colons are needed: without them the name would find this method, which takes no
    // arguments, and not the free function.
    return finished && !downloading && ::mayOpen(checked);
}

void Product::launch()
{
    if (!finished)
        return;
    if (!mayOpen()) {
        LOG_WARNING << "Not opening" << m_name << ": not every checked file was verified";
        return;
    }
    QList<CheckedFile> checked;
    // Built anew because this step also needs to know whether each file is unchanged on disk,
    // which mayOpen does not ask.
    for (const ProductFile *file : std::as_const(m_files))
        if (file->isChecked())
            checked.append({file->isComplete(), file->hasFailed(), file->isUnchangedOnDisk()});
    if (openStep(checked) == OpenStep::CheckAgain) {
        QStringList changedNames;
        for (ProductFile *file : std::as_const(m_files)) {
            if (file->isChecked() && !file->isUnchangedOnDisk()) {
                changedNames << file->diskName();
                // startFrom passes over complete files, so a changed one gives up its verified
                // state before the new run; unchanged files keep theirs.
                file->forgetVerified();
            }
        }
        LOG_DEBUG << "Checking" << m_name << "again before opening it, changed on disk since verified:"
                  << changedNames.join(QLatin1String(", "));
        // The click asked for the product: it opens once the check finds it whole.
        openAfterCheck = true;
        // Cleared before the signal, so further clicks do nothing until endRun or checkFinished
        // sets it again.
        finished = false;
        emit changed();
        emit checkAgain();
        return;
    }
    QString path = dir.absolutePath();
    // With no executable or several, the folder is opened instead.
    if (hasSingleExecutable()) {
        for (const ProductFile *file : checkedFiles()) {
            if (isExecutableName(file->fileName())) {
                // The kind is judged by the order's name, but the path needs the name on disk,
                // which setDiskNames may have made different.
                path = dir.absoluteFilePath(file->diskName());
                break;
            }
        }
    }
    openPath(path);
}

void Product::openPath(const QString &path)
{
    LOG_DEBUG << "Opening" << path;
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        LOG_WARNING << "The system opened nothing for" << path;
}

void Product::openFolder()
{
    if (!isFinished())
        return;
    openPath(dir.absolutePath());
}

QString Product::stateText() const
{
    // currentFile can equal the count for a moment, when startFrom has run past the last file and
    // endRun has not reset it yet; the size test covers that.
    if (downloading && currentFile < m_files.size())
        return m_files.at(currentFile)->statusText();
    return m_stateText;
}

QString Product::statusToolTip() const
{
    if (downloading && currentFile < m_files.size())
        return m_files.at(currentFile)->statusToolTip();
    return m_stateToolTip;
}

QString Product::speedText() const
{
    if (downloading && currentFile < m_files.size())
        return m_files.at(currentFile)->speedText();
    return QString();
}

QString Product::timeLeftText() const
{
    if (!downloading || currentFile >= m_files.size())
        return QString();
    // One file runs at a time: its speed is the product's.
    const ProductFile *file = m_files.at(currentFile);
    const qint64 speed = file->isWaiting() ? 0 : file->currentSpeed();
    // With 600,000,000 bytes left at 2,000,000 a second the text stands for 300 seconds. A waiting
    // file counts as speed 0, which gives no text and avoids dividing by zero.
    return speed > 0 ? durationText((m_size - m_doneBytes) / speed) : QString();
}

int Product::progressValue() const
{
    return m_doneBlocks;
}

QString Product::runningSummary() const
{
    if (!downloading || currentFile >= m_files.size())
        return QString();
    const ProductFile *file = m_files.at(currentFile);
    const qint64 speed = file->isWaiting() ? 0 : file->currentSpeed();
    // Checking, waiting for a try or between measures: what the row says.
    if (speed <= 0)
        return tr("%1: %2").arg(m_name, stateText());
    // In its last second a file has no time left worth a word.
    const QString left = timeLeftText();
    if (left.isEmpty())
        return tr("Downloading: %1\nSpeed: %2/s").arg(m_name, sizeText(speed));
    return tr("Downloading: %1\nSpeed: %2/s\nTime left: %3").arg(m_name, sizeText(speed), left);
}

void Product::refresh()
{
    // Speed and time left change without a signal of their own, so the rows are told to read them
    // again; an idle product has nothing to renew.
    if (downloading && currentFile < m_files.size()) {
        emit fileChanged(currentFile);
        emit changed();
    }
}

void Product::setSelectable(bool selectable)
{
    if (m_selectable == selectable)
        return;
    m_selectable = selectable;
    emit changed();
}

void Product::setDiskNames(const ProductDiskNames &names)
{
    // Has to happen before startDownload, which makes and enters the folder by this name.
    m_folderName = names.folder;
    // Names belong to files by position; when the lists differ in length, the surplus is left
    // alone.
    for (int i = 0; i < m_files.size() && i < names.files.size(); ++i)
        m_files.at(i)->setDiskName(names.files.at(i));
}

void Product::saveSession(XmlSettings &group) const
{
    group.setValue(QStringLiteral("enabled"), m_checked);
    group.setValue(QStringLiteral("directory"), dir.absolutePath());
}

void Product::loadSession(XmlSettings &group)
{
    // A key the session lacks leaves the present value as it is.
    if (group.contains(QStringLiteral("enabled")))
        setChecked(group.value(QStringLiteral("enabled")).toBool());
    if (group.contains(QStringLiteral("directory")))
        dir.setPath(group.value(QStringLiteral("directory")).toString());
    // Comes after the selection is restored, because only checked files decide whether the product
    // is finished.
    checkFinished();
}
