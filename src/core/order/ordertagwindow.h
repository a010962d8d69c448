// The order tag window parsed over plain bytes, without Qt: the application's
// reader and the Windows test that reads its own image share these rules.
#pragma once

#include <cstddef>
#include <string>

struct OrderTagFields {
    std::string process; // "ORV" or "VEMA"; selects the fields that follow
    std::string id;
    std::string code;
    std::string server;
};

// The window is a big-endian stream of byte arrays: a 32-bit length, then its
// bytes (0xFFFFFFFF is a null array, read as empty). A field's text ends at its
// first zero byte. Reads stop at the first length that runs past the window;
// that field and every later one stay empty. The kind is compared exactly.
OrderTagFields parseOrderTagWindow(const unsigned char *window, std::size_t size);
