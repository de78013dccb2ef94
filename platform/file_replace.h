// A whole file replaced at one go: the new contents are written to a fresh
// file beside it, forced to the disk and renamed over the old name, so that a
// reader (a web server, a BBS showing a display file) finds the old file or
// the new one, never a part of either.
#pragma once

#include <string>
#include <string_view>

// Replaces the file at the Linux path with bytes. The new file keeps the
// permission bits of the one it replaces, or takes 0666 less the umask when
// there was none. The signals that end a program from outside (HUP, INT,
// QUIT, TERM) wait until it is done. Returns 0, or the errno of the step
// that failed (the file at path is then as it was, and no temporary file is
// left).
int file_replace(const std::string& path, std::string_view bytes);
