// The telnet filter on any bytes. Its data is never longer than its input and
// comes out the same whether the input arrives whole or cut at any two
// points. Any data escaped for output and filtered again comes back as it
// was, apart from the NUL or LF after a CR, which the filter drops. Whatever
// state the input leaves it in, no subnegotiation left open swallows the
// keys for ever: after telnet_sub_limit + 2 more bytes with no IAC in them,
// the filter passes data again.
#include "platform/pure/telnet.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

std::vector<uint8_t> filter_pieces(const uint8_t* data, std::size_t size, std::size_t cut1,
                                   std::size_t cut2) {
    TelnetInput input;
    std::vector<uint8_t> out(size); // exactly the room: AddressSanitizer sees a write beyond it
    std::size_t written = 0;
    const std::size_t cuts[] = {0, cut1, cut2, size};
    for (int i = 0; i < 3; ++i) {
        std::size_t n = cuts[i + 1] - cuts[i];
        std::size_t got = telnet_filter_input(input, data + cuts[i], n, out.data() + written);
        if (got > n) std::abort();
        written += got;
    }
    out.resize(written);
    return out;
}

// The data a peer that escapes its 0xFF bytes sends, as the filter keeps it.
std::vector<uint8_t> expected_after_round_trip(const uint8_t* data, std::size_t size) {
    std::vector<uint8_t> kept;
    bool after_cr = false;
    for (std::size_t i = 0; i < size; ++i) {
        if (after_cr && (data[i] == 0 || data[i] == 10)) {
            after_cr = false;
            continue;
        }
        kept.push_back(data[i]);
        after_cr = data[i] == 13;
    }
    return kept;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<uint8_t> whole = filter_pieces(data, size, 0, 0);
    if (size > 0) {
        std::size_t cut1 = data[0] % (size + 1);
        std::size_t cut2 = cut1 + data[size - 1] % (size - cut1 + 1);
        if (filter_pieces(data, size, cut1, cut2) != whole) std::abort();
    }

    TelnetInput after;
    std::vector<uint8_t> scratch(size);
    telnet_filter_input(after, data, size, scratch.data());
    std::vector<uint8_t> keys(telnet_sub_limit + 3, 'k');
    std::vector<uint8_t> keys_out(keys.size());
    const std::size_t through =
        telnet_filter_input(after, keys.data(), keys.size(), keys_out.data());
    if (through == 0 || keys_out[through - 1] != 'k') std::abort();

    std::vector<uint8_t> escaped(2 * size + 1);
    std::size_t n = telnet_escape_output(data, size, escaped.data());
    if (n < size || n > 2 * size) std::abort();
    std::vector<uint8_t> back = filter_pieces(escaped.data(), n, n / 3, n / 2);
    if (back != expected_after_round_trip(data, size)) std::abort();
    return 0;
}
