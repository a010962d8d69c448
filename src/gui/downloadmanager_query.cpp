// Asking the order server for the order and building the list from its reply.
#include "gui/downloadmanager.h"

#include "core/host/appidentity.h"
#include "core/log/logging.h"
#include "core/order/disknames.h"
#include "core/order/orderreply.h"
#include "core/order/replysignature.h"
#include "gui/productfile.h"
#include "gui/product.h"
#include "gui/ordermodel.h"
#include "gui/orderrun.h"
#include "core/transfer/answerlimits.h"
#include "core/transfer/qdownloader.h"
#include "ui_downloadmanager.h"

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QNetworkProxyFactory>
#include <QNetworkReply>

void DownloadManager::chooseProxy()
{
    LOG_DEBUG << "Using system proxy configuration";
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    const QNetworkProxyQuery query(QUrl(orderServerBase() + QStringLiteral("/dlmdt.php")));
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(query);
    if (proxies.isEmpty() || proxies.first().type() == QNetworkProxy::NoProxy)
        LOG_DEBUG << "No proxy found";
    else
        LOG_DEBUG << QStringLiteral("%1:%2").arg(proxies.first().hostName()).arg(proxies.first().port());
}

void DownloadManager::queryServers()
{
    if (!QApplication::overrideCursor())
        QApplication::setOverrideCursor(Qt::BusyCursor);
    statusLabel->setText(tr("Querying orvane servers..."));
    // Nothing to start before the order is known; the order's arrival brings Start.
    ui->actionStart->setEnabled(false);
    queryDownloader->setSizeLimit(answerlimits::OrderReply);
    // The access code never reaches the log.
    const QString shown = OrderReply::queryAddress(orderTag, orderServerBase(), true);
    queryDownloader->setLogAddress(shown);
    queryDownloader->get(OrderReply::queryAddress(orderTag, orderServerBase()));
    LOG_DEBUG << QStringLiteral("Querying url '%1'").arg(shown);
}

void DownloadManager::showQueryMessage(const QString &title, const QString &text, const QString &informativeText)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok);
    // A custom error answer carries the server's own text: never markup or
    // links.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(informativeText);
    box.exec();
}

void DownloadManager::refuseReply()
{
    showQueryMessage(tr("Error while querying for order informations"), tr("Invalid data received"),
                     tr("Please check your connection settings and make sure you can access the internet"));
    QCoreApplication::exit(0);
}

void DownloadManager::parseOrvaneQuery(QNetworkReply *reply)
{
    if (reply->error() != QNetworkReply::NoError) {
        // The framework's reason holds the whole address, access code included.
        LOG_FATAL << "error reason: " << logging::masked(reply->errorString(), orderTag.code);
        queryFailed();
        return;
    }
    // The order is here: a box still asking about the last failure has no
    // question left.
    queryRetryTimer.stop();
    if (queryFailureBox) {
        queryFailureBox->disconnect(this);
        queryFailureBox->close();
        queryFailureBox.release()->deleteLater();
    }

    // A build with a signing key decodes only bytes the key signed, error
    // answers included: a custom error's title and text would otherwise be
    // anyone's words shown in the shop's name.
    QBuffer signedBody;
    QIODevice *source = reply;
    if (const QByteArray key = ReplySignature::orderSigningKey(); !key.isEmpty()) {
        const ReplySignature::Checked checked = ReplySignature::check(
            reply->readAll(), key, ReplySignature::query(orderTag), QDateTime::currentDateTimeUtc());
        if (!checked.accepted()) {
            LOG_FATAL << "Order reply refused: " << checked.refusal;
            refuseReply();
            return;
        }
        signedBody.setData(checked.body);
        signedBody.open(QIODevice::ReadOnly);
        source = &signedBody;
    }

    QDataStream in(source);
    OrderReply::prepare(in);
    const OrderReply::Head head = OrderReply::Head::read(in);

    if (head.magic == OrderReply::ErrorMagic) {
        const OrderReply::ErrorAnswer answer = OrderReply::ErrorAnswer::read(in);
        LOG_WARNING << QStringLiteral("Received error %1 from server").arg(answer.code);
        const OrderReply::Message message = OrderReply::messageFor(answer);
        showQueryMessage(message.title, message.text, message.informativeText);
        QCoreApplication::exit(0);
        return;
    }

    if (head.magic != OrderReply::OrderMagic) {
        LOG_FATAL << "Invalid magic keyword: " << head.magic;
        refuseReply();
        return;
    }

    const OrderReply::OrderHead orderHead = OrderReply::OrderHead::read(in);
    if (orderHead.skinEnabled) {
        LOG_DEBUG << "This DLM is CSS enabled";
        if (!cssDownloader) {
            cssDownloader = new QDownloader(this);
            connect(cssDownloader, &QDownloader::finished, this, &DownloadManager::parseCssStyle);
        }
        updateCss();
        ui->actionDebug_CSS->setEnabled(true);
    }
    passFileSettings();
    order->readProducts(in, orderHead.productCount);
    giveDiskNames();
    loadSession();
    // The rows go into the list once, all of them.
    model->reset();

    QApplication::restoreOverrideCursor();
    ui->downloadList->setEnabled(true);
    ui->actionStart->setEnabled(true);
    statusLabel->setText(QString());
    LOG_DEBUG << "Initialization finished";
}

void DownloadManager::giveDiskNames()
{
    // Decided once for the whole order, so no file lands on another's path
    // and every start and resume finds the same names.
    QList<ProductNames> names;
    const QList<Product *> &products = order->products();
    for (const Product *product : products) {
        ProductNames entry{product->name(), {}};
        for (const ProductFile *file : product->files())
            entry.files << file->fileName();
        names << entry;
    }
    const QList<ProductDiskNames> decided = decideDiskNames(names);
    for (int i = 0; i < products.size(); ++i)
        products.at(i)->setDiskNames(decided.at(i));
}

void DownloadManager::queryFailed()
{
    QApplication::restoreOverrideCursor();
    const int delay = queryRetryMs;
    queryRetryMs = qMin(queryRetryMs * 2, LongestQueryRetryMs);
    statusLabel->setText(tr("The order query failed. Next try in %1 s.").arg(delay / 1000));
    if (!queryFailureBox) {
        // Not modal to the window: the list stays readable, and the box is
        // closed by the order's arrival as by the user.
        queryFailureBox = std::make_unique<QMessageBox>(QMessageBox::Warning, tr("Error while querying for order informations"),
                                                        tr("Couldn't retrieve order informations"));
        queryFailureBox->setTextFormat(Qt::PlainText);
        queryFailureBox->setInformativeText(
            tr("Please check your connection settings and make sure you can access the internet"));
        QPushButton *retry = queryFailureBox->addButton(tr("Retry"), QMessageBox::AcceptRole);
        QPushButton *close = queryFailureBox->addButton(QMessageBox::Close);
        queryFailureBox->setDefaultButton(retry);
        queryFailureBox->setEscapeButton(close);
        connect(queryFailureBox.get(), &QMessageBox::finished, this, [this, retry](int) {
            queryFailureAnswered(queryFailureBox->clickedButton() == retry);
        });
        queryFailureBox->show();
    }
    queryRetryTimer.start(delay);
}

void DownloadManager::retryQuery()
{
    // One question at a time: the one on its way answers this one too.
    if (queryDownloader->isRunning())
        return;
    LOG_DEBUG << "Asking for the order again";
    queryServers();
}

void DownloadManager::queryFailureAnswered(bool retry)
{
    queryFailureBox.release()->deleteLater();
    if (retry) {
        queryRetryTimer.stop();
        retryQuery();
        return;
    }
    // Nothing can be done without the order: the window closes, and with
    // it the program.
    LOG_DEBUG << "The user gave up on the order query";
    queryRetryTimer.stop();
    close();
}
