// A fresh directory under the temporary folder ($TMPDIR, else /tmp), removed
// with everything in it when the value goes.
#pragma once

#include <string>
#include <string_view>

struct TempDir {
    // The directory's name starts with prefix and ends in six random letters.
    explicit TempDir(std::string_view prefix = "varnel");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string path;
    std::string file(std::string_view name) const { return path + "/" + std::string(name); }
    // Writes a file in it (name relative to path, folders made on the way)
    // and returns its full path.
    std::string write(std::string_view name, std::string_view contents) const;
};
