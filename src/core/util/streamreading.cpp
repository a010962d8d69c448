/*
 * Reads a count, then the strings one by one.
 */
#include "core/util/streamreading.h"

#include <QDataStream>

QStringList readStringList(QDataStream &in)
{
    quint32 count = 0;
    in >> count;
    QStringList list;
    for (quint32 i = 0; i < count; ++i) {
        QString text;
        in >> text;
        // Keeps a false count from appending up to 4294967295 empty strings.
        if (in.status() != QDataStream::Ok)
            return QStringList();
        list.append(text);
    }
    return list;
}
