#include "core/transfer/statsnotices.h"

#include "core/host/appidentity.h"
#include "core/log/logging.h"
#include "core/transfer/filetransfer.h"
#include "core/transfer/networkworker.h"
#include "core/transfer/qdownloader.h"

StatsNotices::StatsNotices(const FileTransfer *transfer, qint64 fileId, QObject *parent)
    : QObject(parent), fileId(fileId)
{
    connect(transfer, &FileTransfer::newFileStarted, this,
            [this]() { send("dlstarted", "  Download started URL: "); });
    connect(transfer, &FileTransfer::fetchCompleted, this,
            [this]() { send("dlfinished", "  Download finished URL: "); });
}

void StatsNotices::send(const char *event, const char *logText) const
{
    if (fileId == 0)
        return;
    const QString url = QStringLiteral("%1/pakto.ws.php/%2/%3/%4")
                            .arg(statsServerBase(), QLatin1String(event))
                            .arg(fileId)
                            .arg(orderId);
    LOG_DEBUG << logText << url;
    // Each notice has a request of its own: a second one never cancels the
    // first. It is made on the network worker and ends itself there, so the
    // file may go before its notice's answer; one still waiting when the
    // program ends goes with the worker.
    networkworker::post([url](QObject *owner, QNetworkAccessManager *manager) {
        auto *notice = new QDownloader(owner);
        notice->setManager(manager);
        connect(notice, &QDownloader::finished, notice, [notice](QNetworkReply *reply) {
            // The answer means nothing to us; a glimpse of it is enough.
            LOG_DEBUG << "Response from server for " << reply->url() << ": " << AnswerHead(reply);
            notice->deleteLater();
        });
        connect(notice, &QDownloader::failed, notice, &QObject::deleteLater);
        notice->get(url);
    });
}
