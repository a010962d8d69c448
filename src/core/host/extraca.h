// One more CA to trust besides the system's, for test and demo builds: the
// framework reads no certificate file named by the environment, and their
// servers' certificates come from a CA of their own.
#pragma once

#include <QString>

// Adds the certificates in the PEM file at pemPath to the CAs every later
// TLS connection of the process trusts. False, logged, when it holds none.
bool trustExtraCa(const QString &pemPath);
