// Lists read from a data stream without trusting their counts: the
// framework's own list reader reserves room for the count before it reads a
// single entry, so a hostile count asks for gigabytes.
#pragma once

#include <QStringList>

class QDataStream;

// A string list, grown as its strings arrive; a list that ends early is
// empty, as the framework's would be.
QStringList readStringList(QDataStream &in);
