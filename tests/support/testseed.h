// The seed of a randomised test: ORVANE_SEED replays a run, otherwise a fresh
// one. Seeds take all 32 bits, so the variable is read as unsigned (as a
// signed int half of the printed seeds would not replay).
#pragma once

#include <QRandomGenerator>
#include <QtGlobal>

inline quint32 testSeed()
{
    return qEnvironmentVariableIsSet("ORVANE_SEED") ? qEnvironmentVariable("ORVANE_SEED").toUInt()
                                                     : QRandomGenerator::global()->generate();
}
