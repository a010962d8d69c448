/*
 * Keeps the per-file connection count in the settings store, bounded on reading and on writing
 * alike.
 */
#include "core/settings/connectionsperfile.h"

#include "core/settings/boundednumber.h"
#include "core/settings/xmlsettings.h"

namespace {

const QString transferGroup = QStringLiteral("transfer");
const QString connectionsKey = QStringLiteral("connectionsPerFile");

} // namespace

int storedConnectionsPerFile(XmlSettings &store)
{
    // A stored 40 reads as 16 and 0 as 1; "abc" or a missing key gives 4.
    return boundednumber::read(store.group(transferGroup).value(connectionsKey), ConnectionsPerFile::Minimum, ConnectionsPerFile::Maximum, ConnectionsPerFile::Default);
}

void storeConnectionsPerFile(XmlSettings &store, int connections)
{
    store.group(transferGroup).setValue(connectionsKey, boundednumber::bounded(connections, ConnectionsPerFile::Minimum, ConnectionsPerFile::Maximum));
}
