// Files of fixed-size records that several programs share: the door reads the
// board's caller log while the recorders of other nodes add to it. Whole
// records are written in one call at a record boundary, under a write lock;
// readers take a shared lock while they read. The locks are fcntl locks of
// the open file (not of the process), so they conflict with each other within
// one program too, and with the classic fcntl locks of other programs; they go
// with the descriptor's close, or the program's end, so a writer that dies
// never leaves the file locked. Failures are the file layer's numbers.
#pragma once

#include "platform/files.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class FileLockKind { shared, exclusive };

// How long a lock is waited for before the file counts as locked for good.
constexpr unsigned file_lock_wait_ms = 2000;

// Takes the lock on the whole file, waiting up to file_lock_wait_ms (on the
// clock in use) while another holds a conflicting one. Returns 0,
// dos_lock_violation when the bound passed, or the errno of a refusal
// (ENOLCK where the file system keeps no locks).
int file_lock(int fd, FileLockKind kind);
// The same, waiting until deadline_ms on the monotonic clock in use (a
// read's own deadline) instead.
int file_lock_by(int fd, FileLockKind kind, uint64_t deadline_ms);
void file_unlock(int fd);

// A refusal of file_lock that says only that the file system has no locks.
bool file_lock_unsupported(int error);

// Opens for reading and writing like files_open with FileAccess::update (no
// symbolic link at the name is followed, dangling or not), and makes the file
// when its name does not exist (the directory must); a new file gets mode
// 0644, less the umask.
OpenedFile file_open_or_create(std::string_view dos_name);

// Reads exactly count bytes at offset; returns 0, dos_read_past_end when the
// file ends first, or the error number.
int file_read_at(int fd, int64_t offset, void* bytes, std::size_t count);

// Writes count bytes over the file's bytes at offset, in one call where the
// system allows it; returns 0 or the error number.
int file_write_at(int fd, int64_t offset, const void* bytes, std::size_t count);

// Adds count bytes at the end of a file of length bytes, in one call where the
// system allows it. A write that the system cuts short (a full disk) puts the
// file back to its length, so that no part of a record stays behind. Returns
// 0 or the error number.
int file_append(int fd, int64_t length, const void* bytes, std::size_t count);
