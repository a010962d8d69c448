// The most a server may send for each kind of answer. A request past its
// limit is stopped as soon as the limit is passed (by the announced length or
// the running count), so memory never grows with what a server sends.
#pragma once

#include <QtGlobal>

namespace answerlimits {

// The order reply. Its bulk is the digest lists: 20 bytes per block, about 27
// in Base64, stored as UTF-16 text: about 53 bytes per block. An order of
// 64 GiB in 64 KiB blocks (a million blocks) takes 53 MiB of digests; the
// names, addresses and properties of 5000 files take about 5 MiB more.
constexpr qint64 OrderReply = qint64(64) << 20;

// The skin: a Qt style sheet is a few KiB; its images are logos, buttons and
// backgrounds.
constexpr qint64 StyleSheet = qint64(1) << 20;
constexpr qint64 SkinImage = qint64(8) << 20;
constexpr int SkinImages = 64;

// Any other answer kept in memory (the statistics notices' answers).
constexpr qint64 InMemory = qint64(1) << 20;

} // namespace answerlimits
