// Little-endian numbers in bytes, as the boards' records, the caller log,
// the drop files, SAUCE and the child's answer hold them: read from and
// written to bytes one at a time, whatever the machine's own order.
#pragma once

#include <cstdint>
#include <string>

inline uint16_t le_u16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t le_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline int32_t le_i32(const uint8_t* p) {
    return static_cast<int32_t>(le_u32(p));
}

inline uint64_t le_u64(const uint8_t* p) {
    return uint64_t{le_u32(p)} | uint64_t{le_u32(p + 4)} << 32;
}

inline void le_put_u16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void le_put_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void le_put_i32(uint8_t* p, int32_t v) {
    le_put_u32(p, static_cast<uint32_t>(v));
}

// The number's bytes added to the end of out, lowest first.
inline void le_append(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(value >> (8 * i) & 0xFF);
}
