// The download speed limit of the whole program, in KiB/s (0: none): group
// "transfer", key "speedLimitKiB" of the settings store.
#pragma once

class XmlSettings;

namespace SpeedLimit {
constexpr int Default = 0;
// About 10 GB/s: past any link, and within what a spin box holds.
constexpr int Maximum = 10000000;
} // namespace SpeedLimit

// The stored limit: a number below 0 reads as no limit, one above the
// maximum as the maximum, anything else (none, not a number) as the default.
int storedSpeedLimitKiB(XmlSettings &store);

void storeSpeedLimitKiB(XmlSettings &store, int kib);
