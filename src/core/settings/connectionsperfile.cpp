#include "core/settings/connectionsperfile.h"

#include "core/settings/xmlsettings.h"

#include <QtGlobal>

namespace {

const QString transferGroup = QStringLiteral("transfer");
const QString connectionsKey = QStringLiteral("connectionsPerFile");

int bounded(double connections)
{
    return int(qBound(double(ConnectionsPerFile::Minimum), connections, double(ConnectionsPerFile::Maximum)));
}

} // namespace

int storedConnectionsPerFile(XmlSettings &store)
{
    // A hand-edited file holds the number as text, perhaps one too large
    // for any integer: that is still the upper bound.
    bool ok = false;
    const double stored = store.group(transferGroup).value(connectionsKey).toDouble(&ok);
    return ok && !qIsNaN(stored) ? bounded(stored) : ConnectionsPerFile::Default;
}

void storeConnectionsPerFile(XmlSettings &store, int connections)
{
    store.group(transferGroup).setValue(connectionsKey, bounded(connections));
}
