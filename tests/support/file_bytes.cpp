/*
 * Reads a file in binary mode through stream-buffer iterators, which skip no whitespace.
 */
#include "tests/support/file_bytes.h"

#include <fstream>
#include <iterator>

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
