// The system's word on whether it is online, where a backend reports it,
// and which addresses that word says nothing about: a server on this machine
// or on the local network answers while there is no route out.
#pragma once

#include <optional>

class QNetworkInformation;
class QUrl;

namespace reachability {

// The backend, loaded once for the process; nullptr without one (then every
// failure counts as a try).
QNetworkInformation *information();

// Whether the system says it has no network at all.
bool systemOffline();

// Whether url's host is this machine or on the local network: a loopback,
// private, link-local or unique local address, "localhost", a ".local" name
// or a name of one label.
bool isNearby(const QUrl &url);

// What systemOffline() says from now on instead of the system (tests);
// nullopt: the system again.
void overrideOffline(std::optional<bool> offline);

} // namespace reachability
