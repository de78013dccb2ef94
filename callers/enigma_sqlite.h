// SQLite for the ENiGMA½ reader, loaded only when a call reads the board's
// databases (in the reader's child process), so that a call on another
// source never maps it: its functions are reached through a table filled
// from the library, which sqlite3ext.h's names go through.
#pragma once

#if VARNEL_HAVE_SQLITE

#include <sqlite3ext.h>

extern const sqlite3_api_routines* sqlite3_api;
// sqlite3_config, which the table lacks.
extern int (*sqlite_config)(int, ...);

// Loads the library once and fills the table; a library that is missing or
// lacks a function ends the program with error 1.
void sqlite_load();

#endif
