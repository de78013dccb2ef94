// The sysop keyboard's decoder on any bytes, with a pause wherever the input
// has a byte 0xFF after a 0xFE. A 0 it gives is always followed by a scan code
// of a key the decoder knows, no call gives more than two bytes, and after a
// pause nothing is under way.
#include "platform/pure/key_decoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool known_scan(uint8_t scan) {
    return function_key_number(scan) != 0 || scan == scan_code_f11 || scan == scan_code_f12 ||
           scan == scan_code_home || scan == scan_code_up || scan == scan_code_page_up ||
           scan == scan_code_left || scan == scan_code_right || scan == scan_code_end ||
           scan == scan_code_down || scan == scan_code_page_down || scan == scan_code_insert ||
           scan == scan_code_delete || scan == scan_code_back_tab;
}

void check(const KeyBytes& out) {
    if (out.count < 0 || out.count > 2) std::abort();
    for (int i = 0; i < out.count; ++i) {
        if (out.bytes[i] != 0) continue;
        if (i + 1 >= out.count || !known_scan(out.bytes[i + 1])) std::abort();
        ++i;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    KeyDecoder decoder;
    for (std::size_t i = 0; i < size; ++i) {
        KeyBytes out;
        if (data[i] == 0xFE && i + 1 < size && data[i + 1] == 0xFF) {
            key_decoder_timeout(decoder, out);
            if (key_decoder_waiting(decoder)) std::abort();
            ++i;
        } else {
            key_decoder_feed(decoder, data[i], out);
        }
        check(out);
        if (decoder.length > sizeof decoder.sequence) std::abort();
    }
    return 0;
}
