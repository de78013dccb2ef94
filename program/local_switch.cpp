/*
 * Compares the program's first thirty parameters with eight fixed spellings, letter case included,
 * and reports whether one matches.
 */
#include "program/local_switch.h"

#include <string_view>

namespace {

constexpr std::string_view local_switch_spellings[8] = {"/sl", "-sl", "/Sl", "-Sl",
                                                        "/sL", "-sL", "/SL", "-SL"};
constexpr int scanned_parameters = 30;

} // namespace

bool scan_local_switch(int argc, char** argv) {
    bool found = false;
    for (int i = 1; i <= scanned_parameters; ++i) {
        // The index is tested first, so argv is never read at or beyond argc.
        std::string_view parameter = i < argc && argv[i] != nullptr ? argv[i] : "";
        for (std::string_view spelling : local_switch_spellings)
            if (parameter == spelling) found = true;
    }
    return found;
}
