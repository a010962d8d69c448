#include "core/transfer/rangeanswer.h"

#include <QRegularExpression>

RangeAnswer RangeAnswer::judge(int status, const QByteArray &contentRange, bool rangeRequested, qint64 requestedFrom)
{
    RangeAnswer answer;
    if (status == 200) {
        // The server sent the whole resource: the wanted bytes start further in.
        answer.verdict = Accept;
        answer.skip = rangeRequested ? requestedFrom : 0;
        return answer;
    }
    if (status == 206) {
        static const QRegularExpression form(QStringLiteral("^\\s*bytes\\s+(\\d+)-(\\d+)/(\\d+|\\*)\\s*$"));
        const QString header = QString::fromLatin1(contentRange);
        const QRegularExpressionMatch match = form.match(header);
        bool ok = false;
        const qint64 first = match.hasMatch() ? match.captured(1).toLongLong(&ok) : -1;
        if (!ok || first != requestedFrom) {
            answer.verdict = Refuse;
            answer.reason = QStringLiteral("the server sent the range \"%1\" for a request from byte %2")
                                .arg(header)
                                .arg(requestedFrom);
            return answer;
        }
        answer.verdict = Accept;
        return answer;
    }
    // A non-HTTP answer (a local file) is the body itself when no range was asked.
    answer.verdict = status == 0 && !rangeRequested ? Accept : NoBody;
    return answer;
}
