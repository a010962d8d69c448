#include "gui/product.h"

#include "gui/downloadmanager.h"
#include "gui/plaintext.h"
#include "core/host/hostinfo.h"
#include "core/log/logging.h"
#include "core/order/disknames.h"
#include "core/order/orderreply.h"
#include "core/order/productaction.h"
#include "gui/productfile.h"
#include "gui/rowcolumns.h"
#include "core/transfer/safefilename.h"
#include "core/settings/xmlsettings.h"

#include <QCheckBox>
#include <QDataStream>
#include <QDesktopServices>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>

Product::Product(QDataStream &in, QTreeWidgetItem *item, QObject *parent)
    : QObject(parent), item(item)
{
    const OrderReply::ProductRecord record = OrderReply::ProductRecord::read(in);
    m_name = record.name;
    m_size = record.size;
    m_extraText = record.extraText;
    m_folderName = productFolderName(m_name);

    item->setText(SizeColumn, sizeText(m_size));
    // The columns are sized once for the whole list by the window: sizing
    // them per row lays out every earlier row again.

    // A cut or hostile reply may name more files than it holds.
    for (quint64 i = 0; i < record.fileCount && OrderReply::canReadMore(in); ++i) {
        auto *file = new ProductFile(in, new QTreeWidgetItem(item), parent);
        connect(file, &ProductFile::finished, this, &Product::fileDownloadFinished);
        connect(file, &ProductFile::downloadProgress, this, &Product::fileDownloadProgress);
        connect(file, &ProductFile::downloadStarted, this, &Product::productDownloadStarted);
        connect(file, &ProductFile::stateChanged, this, &Product::fileChecked);
        m_files.append(file);
    }

    progressBar = makeRowProgressBar(totalBlocks());

    m_checkBox = new QCheckBox(m_name);
    m_checkBox->setCheckState(Qt::Checked);
    connect(m_checkBox, &QCheckBox::stateChanged, this, &Product::productChecked);

    connect(&infoTimer, &QTimer::timeout, this, &Product::updateInfos);
    placeWidgets();
}

void Product::placeWidgets()
{
    QTreeWidget *list = tree();
    if (!list || list->itemWidget(item, SelectColumn) == m_checkBox)
        return;
    connect(list, &QTreeWidget::itemDoubleClicked, this, &Product::itemDoubleClicked, Qt::UniqueConnection);
    list->setItemWidget(item, SelectColumn, m_checkBox);
    for (ProductFile *file : std::as_const(m_files))
        file->placeWidgets();
}

Product::~Product()
{
    delete progressBar;
    delete m_checkBox;
    while (!m_files.isEmpty())
        delete m_files.takeFirst();
}

QTreeWidget *Product::tree() const
{
    return item ? item->treeWidget() : nullptr;
}

QCheckBox *Product::checkBox() const
{
    return m_checkBox;
}

bool Product::isEnabled() const
{
    return m_checkBox && m_checkBox->checkState() == Qt::Checked;
}

int Product::totalBlocks() const
{
    int total = 0;
    for (const ProductFile *file : m_files)
        if (file->isChecked())
            total += file->blocks();
    return total;
}

int Product::doneBlocks() const
{
    int done = 0;
    for (const ProductFile *file : m_files)
        if (file->isChecked())
            done += file->doneBlocks();
    return done;
}

bool Product::isSelected() const
{
    if (!isEnabled())
        return false;
    for (const ProductFile *file : m_files)
        if (file->isChecked())
            return true;
    return false;
}

bool Product::hasSingleExecutable() const
{
    int executables = 0;
    for (const ProductFile *file : m_files)
        if (file->isChecked() && isExecutableName(file->fileName()))
            ++executables;
    return executables == 1;
}

bool Product::startDownload(const QDir &base)
{
    if (downloading || !isEnabled())
        return false;
    LOG_DEBUG << "starting download of " << m_name;
    if (QTreeWidget *list = tree(); list && list->itemWidget(item, ProgressColumn) != progressBar)
        list->setItemWidget(item, ProgressColumn, progressBar);

    // The folder name never leads out of the download folder. A download
    // folder that does not exist yet is made with it, so the files never
    // land beside the product folders (where a later start would not find
    // them and fetch them again).
    dir = base;
    if (!dir.exists(m_folderName))
        dir.mkpath(m_folderName);
    dir.cd(m_folderName);

    if (startFrom(0)) {
        infoTimer.setInterval(1000);
        infoTimer.start();
        downloading = true;
        LOG_DEBUG << "Download started";
        return true;
    }
    // Nothing could start: what failed shows why.
    currentFile = 0;
    showFailures();
    return false;
}

// Starts the first checked, incomplete file from index on. A file that
// cannot start would never report its end: it is passed over.
bool Product::startFrom(int index)
{
    const int count = int(m_files.size());
    for (currentFile = index; currentFile < count; ++currentFile) {
        ProductFile *file = m_files.at(currentFile);
        if (!file->isChecked() || file->isComplete())
            continue;
        if (index > 0)
            LOG_DEBUG << " Starting next download:" << currentFile;
        if (file->startDownload(dir))
            return true;
        LOG_WARNING << "File could not start:" << file->errorText();
    }
    return false;
}

void Product::pauseDownload()
{
    if (!downloading)
        return;
    downloading = false;
    if (currentFile < m_files.size())
        m_files.at(currentFile)->pauseDownload();
    updateInfos();
}

void Product::fileDownloadFinished(bool /*success*/)
{
    LOG_DEBUG << " File finished";
    try {
        if (startFrom(currentFile + 1))
            return;
    } catch (DownloadManager::DownloadErrors error) {
        // Stopped as after a pause, so a later Start resumes here.
        downloading = false;
        updateInfos();
        emit startFailed(error);
        return;
    }
    endRun();
}

void Product::endRun()
{
    LOG_DEBUG << " All files finished";
    currentFile = 0;
    infoTimer.stop();
    finished = true;
    downloading = false;
    item->setText(StateColumn, QString());
    item->setText(SpeedColumn, QString());
    item->setText(TimeColumn, QString());
    const int failed = showFailures();
    // A failed run shows what was verified, never a full bar, and the button
    // of an earlier finished run does nothing.
    progressBar->setValue(failed > 0 ? doneBlocks() : progressBar->maximum());
    if (QTreeWidget *list = tree())
        if (QWidget *button = list->itemWidget(item, ActionColumn))
            button->setEnabled(failed == 0);
    if (failed == 0)
        checkFinished();
    emit downloadFinished(failed == 0);
}

int Product::failedFiles() const
{
    int failed = 0;
    for (const ProductFile *file : m_files)
        if (file->isChecked() && file->hasFailed())
            ++failed;
    return failed;
}

// Shows "Error" and the reasons when a checked file failed; their number.
int Product::showFailures()
{
    QStringList reasons;
    for (const ProductFile *file : std::as_const(m_files))
        if (file->isChecked() && file->hasFailed())
            reasons << file->errorText();
    if (!reasons.isEmpty()) {
        item->setText(StateColumn, tr("Error"));
        item->setToolTip(StateColumn, plainToolTip(reasons.join(QLatin1Char('\n'))));
    }
    return int(reasons.size());
}

bool Product::checkFinished()
{
    for (const ProductFile *file : std::as_const(m_files))
        if (file->isChecked() && !file->isComplete())
            return false;
    item->setText(StateColumn, tr("Finished"));
    item->setToolTip(StateColumn, QString());
    finished = true;
    QTreeWidget *list = tree();
    if (list && list->itemWidget(item, ActionColumn))
        list->itemWidget(item, ActionColumn)->setEnabled(true);
    if (!list || list->itemWidget(item, ActionColumn))
        return true;

    QString text = tr("Open Folder");
    QString icon = QStringLiteral(":/res/folder.png");
    QStringList checked;
    for (const ProductFile *file : std::as_const(m_files))
        if (file->isChecked())
            checked << file->fileName();
    switch (actionFor(checked)) {
    case ProductAction::Launch:
        text = tr("Launch");
        icon = QStringLiteral(":/res/install.png");
        break;
    case ProductAction::Burn:
        text = tr("Burn");
        icon = QStringLiteral(":/res/burn.png");
        break;
    case ProductAction::OpenFolder:
        break;
    }
    auto *button = new QPushButton(text, list);
    button->setIcon(QIcon(icon));
    connect(button, &QPushButton::clicked, this, &Product::launch);
    list->setItemWidget(item, ActionColumn, button);
    list->header()->resizeSection(ActionColumn, 100);
    return true;
}

bool Product::mayOpen() const
{
    QList<CheckedFile> checked;
    for (const ProductFile *file : m_files)
        if (file->isChecked())
            checked.append({file->isComplete(), file->hasFailed()});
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
    for (const ProductFile *file : std::as_const(m_files))
        if (file->isChecked())
            checked.append({file->isComplete(), file->hasFailed(), file->isUnchangedOnDisk()});
    if (openStep(checked) == OpenStep::CheckAgain) {
        for (ProductFile *file : std::as_const(m_files))
            if (file->isChecked() && !file->isUnchangedOnDisk())
                file->forgetVerified();
        finished = false;
        emit checkAgain();
        return;
    }
    if (hasSingleExecutable()) {
        for (const ProductFile *file : std::as_const(m_files)) {
            if (!file->isChecked() || !isExecutableName(file->fileName()))
                continue;
            QDesktopServices::openUrl(QUrl::fromLocalFile(dir.absoluteFilePath(file->diskName())));
            return;
        }
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(dir.absolutePath()));
}

void Product::fileDownloadProgress(int /*blocks_done*/)
{
    progressBar->setValue(doneBlocks());
}

void Product::recountTotal()
{
    progressBar->setMaximum(totalBlocks());
}

void Product::fileChecked()
{
    recountTotal();
    emit selectionChanged();
}

void Product::productChecked(int state)
{
    if (ignoreNextCheck) {
        ignoreNextCheck = false;
        return;
    }
    for (ProductFile *file : std::as_const(m_files))
        file->setChecked(state == Qt::Checked);
    emit selectionChanged();
}

void Product::updateInfos()
{
    if (!downloading) {
        item->setText(StateColumn, tr("Paused"));
        item->setText(SpeedColumn, QString());
        item->setText(TimeColumn, QString());
        return;
    }
    if (currentFile < m_files.size()) {
        m_files.at(currentFile)->refreshWait();
        const QTreeWidgetItem *fileRow = m_files.at(currentFile)->row();
        item->setText(StateColumn, fileRow->text(StateColumn));
        item->setText(SpeedColumn, fileRow->text(SpeedColumn));
    }
    qint64 downloaded = 0;
    qint64 speed = 0;
    for (const ProductFile *file : std::as_const(m_files)) {
        if (!file->isChecked())
            continue;
        downloaded += qMin(qint64(file->doneBlocks()) * file->bytesPerBlock(), file->fileSize());
        speed += file->currentSpeed();
    }
    const qint64 remaining = m_size - downloaded;
    if (speed > 0) {
        const QString left = durationText(remaining / speed);
        item->setText(TimeColumn, left);
        if (trayIcon)
            trayIcon->setToolTip(trayText(tr("Downloading: %1\nSpeed: %2/s\nTime left: %3").arg(m_name, sizeText(speed), left)));
    } else {
        item->setText(TimeColumn, QString());
    }
}

void Product::itemDoubleClicked(QTreeWidgetItem *clicked, int /*column*/)
{
    if (clicked == item)
        launch();
}

void Product::productDownloadStarted()
{
    emit downloadStarted();
}

void Product::setSelectionEnabled(bool selectable)
{
    if (m_checkBox)
        m_checkBox->setEnabled(selectable);
    for (ProductFile *file : std::as_const(m_files))
        file->setSelectable(selectable);
}

void Product::setDiskNames(const ProductDiskNames &names)
{
    m_folderName = names.folder;
    for (int i = 0; i < m_files.size() && i < names.files.size(); ++i)
        m_files.at(i)->setDiskName(names.files.at(i));
}

void Product::saveSession(XmlSettings &group) const
{
    if (m_checkBox)
        group.setValue(QStringLiteral("enabled"), isEnabled());
    group.setValue(QStringLiteral("directory"), dir.absolutePath());
}

void Product::loadSession(XmlSettings &group)
{
    if (group.contains(QStringLiteral("enabled"))) {
        m_checkBox->setChecked(group.value(QStringLiteral("enabled")).toBool());
    }
    if (group.contains(QStringLiteral("directory")))
        dir.setPath(group.value(QStringLiteral("directory")).toString());
    recountTotal();
    checkFinished();
}
