// Shared by the fuzz targets: quiet Qt, and a check that stops the run with a
// readable reason (libFuzzer keeps the input that got there).
#pragma once

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline void quietMessages()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

[[noreturn]] inline void fail(const char *what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

} // namespace fuzz

#define FUZZ_CHECK(condition)                                                                                       \
    do {                                                                                                           \
        if (!(condition))                                                                                          \
            fuzz::fail(#condition);                                                                                \
    } while (false)
