/*
 * Makes a uniquely named directory, writes files below it and removes the whole tree on
 * destruction.
 */
#include "tests/support/temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

TempDir::TempDir(std::string_view prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base && *base ? base : "/tmp") + "/" + std::string(prefix) + "-XXXXXX";
    // mkdtemp replaces the six X's in pattern's own buffer, so pattern holds the real name only
    // after this call.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make " + pattern + ": " + std::strerror(errno));
    path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload reports failure without throwing a filesystem error out of the
    // destructor.
    std::filesystem::remove_all(path, ignored);
}

std::string TempDir::write(std::string_view name, std::string_view contents) const {
    std::filesystem::path full = std::filesystem::path(path) / name;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out) throw std::runtime_error("cannot write " + full.string());
    return full.string();
}
