// Whether an HTTP answer carries the bytes a request asked for, and where in
// its body they start.
#pragma once

#include <QByteArray>
#include <QString>

struct RangeAnswer {
    enum Verdict {
        Accept,  // the body holds the wanted bytes after skip leading bytes
        NoBody,  // an answer without file bytes (error, redirect): its end reports it
        Refuse,  // a range other than the one asked for: stop the request
    };
    Verdict verdict = NoBody;
    qint64 skip = 0;
    QString reason; // for Refuse

    // status: the HTTP status (0 for a non-HTTP answer); contentRange: its
    // Content-Range header; rangeRequested: whether a Range header was sent,
    // asking for the bytes from requestedFrom on.
    static RangeAnswer judge(int status, const QByteArray &contentRange, bool rangeRequested, qint64 requestedFrom);
};
