/*
 * Keeps the speed limit in the settings store, held between 0 and the maximum on reading and on
 * writing.
 */
#include "core/settings/speedlimit.h"

#include "core/settings/boundednumber.h"
#include "core/settings/xmlsettings.h"

namespace {

const QString transferGroup = QStringLiteral("transfer");
const QString limitKey = QStringLiteral("speedLimitKiB");

} // namespace

int storedSpeedLimitKiB(XmlSettings &store)
{
    // A stored -5 reads as 0 and 20000000 as 10000000.
    return boundednumber::read(store.group(transferGroup).value(limitKey), 0, SpeedLimit::Maximum, SpeedLimit::Default);
}

void storeSpeedLimitKiB(XmlSettings &store, int kib)
{
    store.group(transferGroup).setValue(limitKey, boundednumber::bounded(kib, 0, SpeedLimit::Maximum));
}
