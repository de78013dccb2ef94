#include "callers/enigma_sqlite.h"

#if VARNEL_HAVE_SQLITE

#include "platform/files.h"
#include "platform/files_fatal.h"

#include <dlfcn.h>
#include <string>
#include <type_traits>

const sqlite3_api_routines* sqlite3_api = nullptr;
int (*sqlite_config)(int, ...) = nullptr;

namespace {

constexpr char sqlite_library[] = "libsqlite3.so.0";

// The library's symbols are looked up in its own dependencies (libc, libm)
// first: the lookups then leave the door's and libstdc++'s symbol tables
// alone, which would otherwise be paged into the reader's resident set. The
// sanitizers' runtime cannot work with that, so their builds bind as usual.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int sqlite_bind = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
constexpr int sqlite_bind = 0;
#else
constexpr int sqlite_bind = RTLD_DEEPBIND;
#endif
#else
constexpr int sqlite_bind = RTLD_DEEPBIND;
#endif

sqlite3_api_routines sqlite_functions{};

} // namespace

void sqlite_load() {
    if (sqlite3_api != nullptr) return;
    void* library = dlopen(sqlite_library, RTLD_NOW | RTLD_LOCAL | sqlite_bind);
    const char* missing = nullptr;
    auto take = [&](auto& slot, const char* name) {
        void* address = library != nullptr ? dlsym(library, name) : nullptr;
        if (address == nullptr && missing == nullptr) missing = name;
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(address);
    };
    sqlite3_api_routines& f = sqlite_functions;
    take(sqlite_config, "sqlite3_config");
    take(f.soft_heap_limit64, "sqlite3_soft_heap_limit64");
    take(f.open_v2, "sqlite3_open_v2");
    take(f.close_v2, "sqlite3_close_v2");
    take(f.hard_heap_limit64, "sqlite3_hard_heap_limit64");
    take(f.vfs_find, "sqlite3_vfs_find");
    take(f.vfs_register, "sqlite3_vfs_register");
    take(f.errmsg, "sqlite3_errmsg");
    take(f.errstr, "sqlite3_errstr");
    take(f.extended_errcode, "sqlite3_extended_errcode");
    take(f.busy_handler, "sqlite3_busy_handler");
    take(f.progress_handler, "sqlite3_progress_handler");
    take(f.db_config, "sqlite3_db_config");
    take(f.exec, "sqlite3_exec");
    take(f.prepare_v2, "sqlite3_prepare_v2");
    take(f.step, "sqlite3_step");
    take(f.reset, "sqlite3_reset");
    take(f.clear_bindings, "sqlite3_clear_bindings");
    take(f.finalize, "sqlite3_finalize");
    take(f.bind_text, "sqlite3_bind_text");
    take(f.bind_int64, "sqlite3_bind_int64");
    take(f.column_text, "sqlite3_column_text");
    take(f.column_bytes, "sqlite3_column_bytes");
    take(f.column_int64, "sqlite3_column_int64");
    take(f.column_type, "sqlite3_column_type");
    take(f.sleep, "sqlite3_sleep");
    if (library == nullptr || missing != nullptr) {
        const char* why = library == nullptr ? dlerror() : missing;
        files_fatal_report(dos_invalid_function,
                           std::string("the SQLite library could not be loaded: ") +
                               (why != nullptr ? why : "unknown"),
                           sqlite_library, "opening");
    }
    sqlite3_api = &sqlite_functions;
}

#endif
