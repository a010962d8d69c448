// One product of the order: a named group of files, downloaded one file
// after the other and opened or launched as a whole once complete. It keeps
// its selection, its running totals and what its row shows; no widget.
#pragma once

#include "core/order/productaction.h"
#include "gui/productfile.h"

#include <QDir>
#include <QList>
#include <QObject>

#include <optional>

struct ProductDiskNames;
class QDataStream;
class XmlSettings;

class Product : public QObject
{
    Q_OBJECT

public:
    // Reads the product's record and its file records from the order reply.
    explicit Product(QDataStream &in, QObject *parent = nullptr);
    ~Product() override;

    // Starts the first checked, incomplete file in the product's folder under
    // base. Throws StartError::NotEnoughSpace when a file cannot be allocated.
    bool startDownload(const QDir &base);
    // Pauses the running file and shows the product paused.
    void pauseDownload();
    // Checked, with at least one checked file.
    bool isSelected() const { return m_checked && checkedCount > 0; }
    // Shows "Finished" and offers the action when every checked file is
    // complete; whether they are.
    bool checkFinished();
    bool hasSingleExecutable() const;
    // Write and read the product's own group of the session (the order
    // decides which group that is).
    void saveSession(XmlSettings &group) const;
    void loadSession(XmlSettings &group);
    // Whether the user may change the product's and its files' boxes (not
    // while a run goes on).
    void setSelectable(bool selectable);
    bool isSelectable() const { return m_selectable; }
    // The folder and file names on disk, decided for the whole order.
    void setDiskNames(const ProductDiskNames &names);
    // What each file takes when it starts.
    void setFileSettings(const FileStartSettings &settings) { fileSettings = settings; }
    // The product's folder inside the download folder.
    const QString &folderName() const { return m_folderName; }
    // Checked files that stopped with an error or could not start.
    int failedFiles() const;
    // Whether launch() acts: the last run is over and every checked file
    // was verified.
    bool mayOpen() const;
    // Its last run is over, or it was found complete.
    bool isFinished() const { return finished && !downloading; }

    const QString &name() const { return m_name; }
    const QString &extraText() const { return m_extraText; }
    qint64 size() const { return m_size; }
    const QList<ProductFile *> &files() const { return m_files; }
    // Whether the product's own box is checked.
    bool isChecked() const { return m_checked; }
    // The product's box, by the rules of a click: the first change is only
    // recorded, later ones check or uncheck every file.
    void setChecked(bool checked);
    bool isDownloading() const { return downloading; }
    // Blocks of the checked files, and how many of them are verified:
    // running sums, kept as files change.
    int totalBlocks() const { return m_totalBlocks; }
    int doneBlocks() const { return m_doneBlocks; }

    // What the row shows.
    QString stateText() const;
    QString statusToolTip() const;
    QString speedText() const;
    QString timeLeftText() const;
    // Whether the row has a progress bar: from the first start on.
    bool progressShown() const { return m_progressShown; }
    int progressValue() const;
    // The action offered once the product finished, and whether it acts.
    std::optional<ProductAction> action() const { return m_action; }
    bool actionEnabled() const { return m_actionEnabled; }
    QString actionText() const;
    // The tray's tool tip while the product downloads; empty when it does not.
    QString runningSummary() const;
    // Brings the waiting countdown and time left of the running file up to
    // date (once a second, from the order's one timer).
    void refresh();

signals:
    void downloadFinished(bool success);
    void downloadStarted();
    void selectionChanged();
    // A file of this product could not be started (a StartError).
    void startFailed(int error);
    // A file cannot take its size; the run stops after this.
    void allocationFailed(const ProductFile *file);
    // What the product's row shows changed.
    void changed();
    // What the row of the file at index shows changed.
    void fileChanged(int index);
    // A verified file changed on disk before it was opened: check it again
    // (the product opens when that check finds it whole, unless
    // dropOpenRequest() says no check follows now).
    void checkAgain();

public slots:
    // Opens the product (once it finished and every checked file was verified).
    void launch();
    // Shows the product's folder (once it finished).
    void openFolder();

public:
    void dropOpenRequest() { openAfterCheck = false; }

private:
    void openPath(const QString &path);
    void fileDownloadFinished(bool success);
    void fileUpdated(int index);
    void fileCheckedChanged(int index);
    QList<const ProductFile *> checkedFiles() const;
    bool startFrom(int index);
    void endRun();
    int showFailures();
    void setShownState(const QString &text, const QString &toolTip = QString());

    QString m_name;
    QString m_extraText;
    QString m_folderName;
    qint64 m_size = 0;
    QList<ProductFile *> m_files;
    // Per file, the verified count the sums hold for it.
    QList<int> countedDone;
    QDir dir;
    FileStartSettings fileSettings;
    QString downloadFolder; // of the last start: dir lies below it
    bool downloading = false;
    bool finished = false;
    bool openAfterCheck = false;
    bool ignoreNextCheck = true;
    bool m_checked = true;
    bool m_selectable = true;
    bool m_progressShown = false;
    int currentFile = 0;
    int checkedCount = 0;
    int m_totalBlocks = 0;
    int m_doneBlocks = 0;
    qint64 m_doneBytes = 0;
    QString m_stateText;
    QString m_stateToolTip;
    std::optional<ProductAction> m_action;
    bool m_actionEnabled = false;
};
