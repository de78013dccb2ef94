// The /SL switch: the eight exact spellings anywhere among parameters 1 to 30.
#include "program/local_switch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds an argv like the one main receives. The strings are taken by value so that data() gives
// writable characters, and they outlive the call because the vector is not changed after its
// pointers are taken.
bool scan(std::vector<std::string> parameters) {
    std::vector<char*> argv;
    std::string program = "varnel";
    argv.push_back(program.data());
    for (std::string& p : parameters)
        argv.push_back(p.data());
    argv.push_back(nullptr);
    // The closing null pointer is in the vector but not in the count.
    return scan_local_switch(static_cast<int>(argv.size() - 1), argv.data());
}

// Puts number - 1 other switches in front, so for 30 there are 29 of them and the spelling is the
// last parameter still looked at. For 31 it is one too far.
std::vector<std::string> switch_as_parameter(int number, const std::string& spelling) {
    std::vector<std::string> parameters(static_cast<std::size_t>(number - 1), "/N1");
    parameters.push_back(spelling);
    return parameters;
}

TEST(LocalSwitch, ExactSpellingsAmongTheFirstThirtyParameters) {
    struct Case {
        const char* name;
        std::vector<std::string> parameters;
        bool lists_local;
    } const cases[] = {
        {"no parameters", {}, false},
        {"/sl", {"/sl"}, true},
        {"-SL after other switches", {"/B", "-SL"}, true},
        {"/Sl", {"/Sl"}, true},
        {"-sL", {"-sL"}, true},
        {"a longer parameter", {"/SLX"}, false},
        {"the letters without a prefix", {"SL"}, false},
        {"another prefix", {"+SL"}, false},
        {"an empty parameter", {""}, false},
        {"as parameter 30", switch_as_parameter(30, "/SL"), true},
        {"as parameter 31", switch_as_parameter(31, "/SL"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scan(c.parameters), c.lists_local);
    }
}

} // namespace
