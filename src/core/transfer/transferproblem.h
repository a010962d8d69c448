// Why a request for file bytes failed. The kind decides what the file does
// next (wait and try again, leave the address, end), the sentence is what the
// user reads, the detail (the framework's or the server's words) goes to the log.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>

struct TransferProblem {
    enum Kind {
        None,
        NoAnswer,     // nothing came back in time
        Silent,       // the answer began, then stopped
        TooSlow,      // under the lowest speed for a whole window
        Cut,          // the answer ended before its last byte
        Refused,      // connection refused or closed before an answer
        UnknownHost,
        Network,      // the network could not reach the server otherwise
        Tls,
        ServerError,  // 5xx, 429, 408: the server may answer later
        Gone,         // 403, 404, 410: the answer will not change
        Rejected,     // any other answer that holds no file bytes
        WrongContent, // a page or other bytes instead of the file
        Redirect,     // led where no file may come from
        Disk,
    };
    Kind kind = None;
    int status = 0;        // the HTTP status; 0 without an answer
    QString detail;        // for the log
    int retryAfterMs = -1; // what the server asked us to wait; -1: nothing

    // A request that ended with this network error and status; answerBegan:
    // whether any byte of the answer arrived (tells silence from no answer).
    static TransferProblem fromReply(int status, int networkError, const QString &detail, bool answerBegan);
    // A Retry-After value (seconds or an HTTP date) as milliseconds from now;
    // -1 when it is neither.
    static int retryAfter(const QByteArray &value, const QDateTime &now = QDateTime::currentDateTimeUtc());
    // A Content-Type that says the answer is a page, not a file.
    static bool isPageType(const QByteArray &contentType);

    // Waited out for as long as the run goes on.
    bool isTransient() const;
    // The address will give the same answer at every try.
    bool isPermanent() const { return kind == Gone; }
    // One translated sentence for the user.
    QString sentence() const;
};
Q_DECLARE_METATYPE(TransferProblem)
