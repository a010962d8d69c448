// How many range requests one file may have in flight: group "transfer", key
// "connectionsPerFile" of the settings store.
#pragma once

class XmlSettings;

namespace ConnectionsPerFile {
constexpr int Minimum = 1;
constexpr int Maximum = 16;
constexpr int Default = 4;
} // namespace ConnectionsPerFile

// The stored count, brought into range: a number outside it reads as the
// nearest bound, anything else (none, not a number) as the default.
int storedConnectionsPerFile(XmlSettings &store);

void storeConnectionsPerFile(XmlSettings &store, int connections);
