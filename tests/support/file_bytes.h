// A file's whole contents, for tests that check what the door wrote.
#pragma once

#include <string>

// Every byte of the file; empty when it cannot be read.
std::string file_bytes(const std::string& path);
