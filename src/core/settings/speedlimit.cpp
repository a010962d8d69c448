#include "core/settings/speedlimit.h"

#include "core/settings/xmlsettings.h"

#include <QtGlobal>

namespace {

const QString transferGroup = QStringLiteral("transfer");
const QString limitKey = QStringLiteral("speedLimitKiB");

int bounded(double kib)
{
    return int(qBound(0.0, kib, double(SpeedLimit::Maximum)));
}

} // namespace

int storedSpeedLimitKiB(XmlSettings &store)
{
    // Read as a number, as a hand-edited file holds it.
    bool ok = false;
    const double stored = store.group(transferGroup).value(limitKey).toDouble(&ok);
    return ok && !qIsNaN(stored) ? bounded(stored) : SpeedLimit::Default;
}

void storeSpeedLimitKiB(XmlSettings &store, int kib)
{
    store.group(transferGroup).setValue(limitKey, bounded(kib));
}
