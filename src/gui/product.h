// One product of the order: a named group of files, shown as a top-level row
// with the files as its children, downloaded one file after the other and
// opened or launched as a whole once complete.
#pragma once

#include <QDir>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class ProductFile;
class QCheckBox;
class QProgressBar;
struct ProductDiskNames;
class QDataStream;
class QTreeWidget;
class QTreeWidgetItem;
class XmlSettings;

class Product : public QObject
{
    Q_OBJECT

public:
    // Reads the product's record and its file records from the order reply.
    // The item may be outside any list until placeWidgets().
    Product(QDataStream &in, QTreeWidgetItem *item, QObject *parent);
    ~Product() override;

    // Puts the check boxes of the product and its files into the list and
    // follows its double clicks. The window builds the rows of an order
    // outside the list and calls this once they are all in: a row added to
    // the list among widgets lays out every row before it again.
    void placeWidgets();

    // Starts the first checked, incomplete file in the product's folder under
    // base. Throws DownloadManager::NOT_ENOUGH_SPACE_ON_DEVICE when a file
    // cannot be allocated.
    bool startDownload(const QDir &base);
    // Pauses the running file and shows the product paused.
    void pauseDownload();
    bool isSelected() const;
    bool checkFinished();
    bool hasSingleExecutable() const;
    // Write and read the product's own group of the session (the window
    // decides which group that is).
    void saveSession(XmlSettings &group) const;
    void loadSession(XmlSettings &group);
    // Enables or disables every check box of the product and its files.
    void setSelectionEnabled(bool enabled);
    // The folder and file names on disk, decided for the whole order.
    void setDiskNames(const ProductDiskNames &names);
    // The product's folder inside the download folder.
    const QString &folderName() const { return m_folderName; }
    // Checked files that stopped with an error or could not start.
    int failedFiles() const;
    // Whether launch() acts: the last run is over and every checked file
    // was verified.
    bool mayOpen() const;

    const QString &name() const { return m_name; }
    const QString &extraText() const { return m_extraText; }
    qint64 size() const { return m_size; }
    const QList<ProductFile *> &files() const { return m_files; }
    QTreeWidgetItem *row() const { return item; }
    QCheckBox *checkBox() const;
    // Whether the product's own box is checked.
    bool isEnabled() const;
    bool isDownloading() const { return downloading; }
    // Blocks of the checked files, and how many of them are verified.
    int totalBlocks() const;
    int doneBlocks() const;

signals:
    void downloadFinished(bool success);
    void downloadStarted();
    void selectionChanged();
    // A file of this product could not be started (DownloadManager::DownloadErrors).
    void startFailed(int error);
    // A verified file changed on disk before it was opened: check it again.
    void checkAgain();

public slots:
    void fileDownloadFinished(bool success);
    void fileDownloadProgress(int blocks_done);
    void updateInfos();
    void itemDoubleClicked(QTreeWidgetItem *item, int column);
    void productDownloadStarted();
    void productChecked(int state);
    void fileChecked();
    void launch();

private:
    QTreeWidget *tree() const;
    void recountTotal();
    bool startFrom(int index);
    void endRun();
    int showFailures();

    QString m_name;
    QString m_extraText;
    QString m_folderName;
    qint64 m_size = 0;
    QList<ProductFile *> m_files;
    QTreeWidgetItem *item = nullptr;
    QPointer<QProgressBar> progressBar;
    QPointer<QCheckBox> m_checkBox;
    QDir dir;
    QTimer infoTimer;
    bool downloading = false;
    bool finished = false;
    bool ignoreNextCheck = true;
    int currentFile = 0;
};
