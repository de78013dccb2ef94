// Mystic's records on any bytes: the input's first 896 bytes (zeros after a
// short input) as a callers.dat record, the rest as users.dat records. A
// caller becomes a row whose texts stay within their rooms and hold no
// control byte, with no speed; the users' word only ever moves its logoff
// on from its login.
#include "callers/callers_mystic.h"
#include "rows/field_format.h"
#include "fuzz/fuzz_checks.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<uint8_t> record(mystic_caller_record_size, 0);
    for (std::size_t i = 0; i < size && i < record.size(); ++i)
        record[i] = data[i];
    CallerRow row;
    std::string handle;
    mystic_caller_decode(record.data(), row, handle);
    if (!fuzz_text_clean(row.name, 35) || !fuzz_text_clean(row.location, 25) ||
        !speed_text_of(row.speed).empty() || handle.size() > 30 ||
        row.logoff_time != row.login_time)
        std::abort();

    MysticUser user;
    for (std::size_t at = mystic_caller_record_size; at + mystic_user_record_size <= size;
         at += mystic_user_record_size)
        mystic_user_match(data + at, handle, user);
    const int32_t login = row.login_time;
    mystic_newest_call(row, user);
    if (row.login_time != login || row.logoff_time < login || (row.flags & ~0x20) != 0)
        std::abort();
    return 0;
}
