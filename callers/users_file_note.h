// A board's users file, which a source reads beside its list of calls for
// what the list lacks (Mystic's users.dat: the logoffs and the new users;
// WWIV's user.lst: the end of a call that looks still on). One that cannot
// be read costs only that: it is named in the door's log with the reason,
// and the rows go on without it.
#pragma once

#include "platform/files.h"

#include <string>
#include <string_view>

// Writes the note "MYSTIC: cannot read /mystic/data/users.dat (error 5,
// access denied: is not a regular file); the rows go on without its logoffs
// and N flags". source is the source's word in CALLERS, why the reason's
// text (empty: the error number's own), lost what the rows go without.
void users_file_unreadable(std::string_view source, const std::string& path, int dos_error,
                           std::string_view why, std::string_view lost);

// The same for a failed open, with its refusal's reason.
void users_file_unreadable(std::string_view source, const OpenedFile& opened,
                           std::string_view lost);
