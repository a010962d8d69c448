// A whole number of config.xml kept within its bounds. A hand-edited file
// holds it as text, perhaps one too large for any integer: that is still the
// upper bound; anything that is no number reads as the fallback.
#pragma once

#include <QVariant>
#include <QtGlobal>

namespace boundednumber {

inline int bounded(double value, int minimum, int maximum)
{
    return int(qBound(double(minimum), value, double(maximum)));
}

inline int read(const QVariant &stored, int minimum, int maximum, int fallback)
{
    bool ok = false;
    const double value = stored.toDouble(&ok);
    return ok && !qIsNaN(value) ? bounded(value, minimum, maximum) : fallback;
}

} // namespace boundednumber
