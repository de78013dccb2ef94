// A whole regular file replaced at one go, for a list that a board or a web
// server shows: a reader finds the old file or the new one, never a part of
// either; nothing but a regular file is ever replaced; and no temporary name
// is left behind by any signal.
//
// The new contents are written into an unnamed file of the target's folder
// (O_TMPFILE), forced to the disk, and only then given a name: straight at
// the target when there is none yet, else a temporary name
// ".NAME.varnel-PID" that is at once renamed over the target, with every
// signal that can be held held meanwhile. SIGKILL between those two calls
// (a few microseconds) leaves that name; the next replace of the same target
// removes every such name whose process is gone. On a filesystem without
// unnamed files the same name is made first and written; an end by a signal
// that cannot be held leaves it until that next replace too.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

struct FileReplaceResult {
    int dos_error = 0; // 0, or the file layer's number of the refusal or failure
    std::string why;   // the refusal's reason: "is a symbolic link", "is not a regular file"
};

// Replaces the regular file at the Linux path with bytes, or makes it. A
// symbolic link, a directory, a FIFO, a device or a socket at the path is
// refused with 5 and left as it is. A replaced file keeps its owner, its
// group and its mode as far as the user may set them (the owner only for
// root, the group for one of the user's groups); a new file gets new_mode,
// whatever the umask. A folder that is not there is 3, no right to write
// in it 5, a full disk or quota 39, a failed write or sync 29.
FileReplaceResult file_replace(const std::string& path, std::string_view bytes,
                               mode_t new_mode = 0644);

// The temporary names of the target at path left by replaces that were
// ended by SIGKILL (their process gone): removed. Called by file_replace.
void file_replace_remove_stale(const std::string& path);
