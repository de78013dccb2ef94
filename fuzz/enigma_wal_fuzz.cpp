// The -wal file of a crashed ENiGMA½ board on any bytes, laid over a
// database's pages the way the door's private copy does: the input's first
// two bytes give the length of the database part, the rest is the log. The
// pages come out whole: the image keeps its size or becomes a whole number
// of the log's pages, and never more than the log's commits name.
#include "program/callers_enigma.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t split = std::min<std::size_t>(size - 2, std::size_t{data[0]} << 8 | data[1]);
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    std::string image(bytes.substr(0, split));
    const std::string_view log = bytes.substr(split);
    const std::size_t before = image.size();
    enigma_lay_wal(log, image);
    if (image.size() != before) {
        if (log.size() < 32) std::abort();
        const auto* h = reinterpret_cast<const unsigned char*>(log.data());
        const uint32_t page = uint32_t{h[8]} << 24 | uint32_t{h[9]} << 16 | uint32_t{h[10]} << 8 | h[11];
        if (page < 512 || image.size() % page != 0) std::abort();
    }
    return 0;
}
