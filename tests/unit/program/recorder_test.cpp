// The recorder's own rules: its arguments, the flag letters, and the record
// of a logon made from the door state the drop file leaves.
#include "program/recorder.h"

#include "callers/caller_log.h"

#include <gtest/gtest.h>

namespace {

// Checks how a command line becomes a RecorderRequest, how flag letters and a connect speed become
// the values a record stores, and how a DoorState becomes the bytes of a logon record. The
// argument cases go through one helper that lays out an argv as main receives it and hands the
// parser's result and error text back. The record is checked by decoding it again with
// caller_record_decode, and by reading raw bytes where the decoded row has no field for them. No
// state is shared between the tests.
bool parse(std::vector<std::string> args, RecorderRequest& request, std::string& error) {
    args.insert(args.begin(), "varnel");
    // The pointers are taken only after the insert above, which may move the strings, and they
    // stay valid because args lives until the parser returns.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // The closing null is not counted in argc, which is taken from args and not from argv.
    argv.push_back(nullptr);
    return recorder_parse(static_cast<int>(args.size()), argv.data(), request, error);
}

TEST(Recorder, ArgumentsLeaveTheDoorsOptionsInOrder) {
    const struct {
        std::vector<std::string> args;
        // When this is false only the error text is compared, so the event, flags and door
        // arguments in such a row are mere fillers.
        bool ok;
        RecorderEvent event;
        // Bit i stands for letter i of DURWPNQH in either case, so "dw" is 0x01 | 0x08 = 0x09 and
        // "N" is 0x20.
        uint8_t flags;
        // What is left once --record and --flags are taken out with their values, in the order
        // given, even when --flags stands between two door options.
        std::vector<std::string> door_arguments;
        // The exact message; the escape byte of the last case must come out as a question mark.
        std::string error;
    } cases[] = {
        {{"--record", "logon"}, true, RecorderEvent::logon, 0, {}, ""},
        {{"--record", "logoff", "/N2", "--flags", "dw", "/Pdrop", "/SL"},
         true,
         RecorderEvent::logoff,
         0x09,
         {"/N2", "/Pdrop", "/SL"},
         ""},
        {{"--record", "logon", "--flags", "N", "/N3"},
         true,
         RecorderEvent::logon,
         0x20,
         {"/N3"},
         ""},
        {{"--record", "logoff", "--flags", ""}, true, RecorderEvent::logoff, 0, {}, ""},
        {{"--record"},
         false,
         RecorderEvent::logon,
         0,
         {},
         "--record needs an event: logon or logoff"},
        {{"--record", "LOGON"},
         false,
         RecorderEvent::logon,
         0,
         {},
         "--record event not logon or logoff: LOGON"},
        {{"--record", "/N2", "logon"},
         false,
         RecorderEvent::logon,
         0,
         {},
         "--record event not logon or logoff: /N2"},
        {{"--record", "logoff", "/N2", "--flags"},
         false,
         RecorderEvent::logon,
         0,
         {},
         "--flags needs its letters, of DURWPNQH"},
        {{"--record", "logoff", "--flags", "D", "--flags", "U"},
         false,
         RecorderEvent::logon,
         0,
         {},
         "--flags given twice"},
        {{"--record", "logon", "--falgs", "D"},
         false,
         RecorderEvent::logon,
         0,
         {},
         "unknown option --falgs"},
        {{"--record", "logoff", "--flags", "DX\x1b"},
         false,
         RecorderEvent::logon,
         0,
         {},
         "--flags takes only the letters DURWPNQH, not DX?"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const std::string& a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        RecorderRequest request;
        std::string error;
        ASSERT_EQ(parse(c.args, request, error), c.ok) << error;
        if (!c.ok) {
            EXPECT_EQ(error, c.error);
            continue;
        }
        EXPECT_EQ(request.event, c.event);
        EXPECT_EQ(request.flags, c.flags);
        EXPECT_EQ(request.door_arguments, c.door_arguments);
    }
}

TEST(Recorder, FlagLettersInEitherCaseAreTheFlagBits) {
    // Starting with all bits set shows that each call replaces the old value instead of adding to
    // it: "hqd" must give 0xC1.
    uint8_t flags = 0xFF;
    ASSERT_TRUE(recorder_flags_of("DURWPNQH", flags));
    EXPECT_EQ(flags, 0xFF);
    ASSERT_TRUE(recorder_flags_of("hqd", flags));
    EXPECT_EQ(flags, 0x80 | 0x40 | 0x01);
    // No letters is valid input and clears the flags, unlike the stray dot and space below, which
    // are refused.
    ASSERT_TRUE(recorder_flags_of("", flags));
    EXPECT_EQ(flags, 0);
    EXPECT_FALSE(recorder_flags_of("D.", flags));
    EXPECT_FALSE(recorder_flags_of("D U", flags));
}

TEST(Recorder, SpeedIsZeroOnlyForALocalCall) {
    const struct {
        bool local;
        int32_t connect_speed;
        // The speed in hundreds, rounded down, so 199 gives 1. A remote 99 would give 0, which is
        // kept for local calls, so it becomes 65535, as do zero, negative speeds and quotients
        // past 16 bits such as 6553600 / 100 = 65536.
        uint16_t speed;
    } cases[] = {
        {true, 38400, 0},        {false, 38400, 384},     {false, 115200, 1152},
        {false, 33600, 336},     {false, 2400, 24},       {false, 199, 1},
        {false, 99, 65535},      {false, 0, 65535},       {false, -300, 65535},
        {false, 6553500, 65535}, {false, 6553600, 65535}, {false, 2147483647, 65535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.connect_speed) + (c.local ? " local" : " remote"));
        DoorState d;
        d.local_mode = c.local;
        d.connect_speed = c.connect_speed;
        EXPECT_EQ(recorder_speed_of(d), c.speed);
    }
}

TEST(Recorder, LogonRecordHoldsTheCallerAsTheDoorKnowsIt) {
    DoorState d;
    d.user_first_name = "GRACE";
    d.user_last_name = "HOLLOWAY";
    d.user_other_name = "Grace of the Forty Thieves and the Long Names"; // 45
    d.user_location = "Bristol, England, United Kingdom";                // 32
    d.connect_speed = 28800;
    d.node = 7;
    uint8_t record[caller_record_size];
    // A fill that is neither zero nor a likely value exposes each checked byte that the record
    // maker fails to write.
    std::fill_n(record, sizeof record, 0xEE);
    recorder_logon_record(d, 1797937175, 0x21, record);

    const CallerRow row = caller_record_decode(record);
    EXPECT_EQ(row.name, "GRACE HOLLOWAY");
    EXPECT_EQ(row.location, d.user_location.substr(0, caller_location_max));
    EXPECT_EQ(row.speed, 288);
    EXPECT_EQ(row.line, 7);
    EXPECT_EQ(row.login_time, 1797937175);
    // At logon there is no logoff time yet, so the login time stands in both fields.
    EXPECT_EQ(row.logoff_time, 1797937175);
    EXPECT_EQ(row.flags, 0x21);
    // The second name is a length byte followed by its text; the 45 characters are cut to 35, the
    // last of which is a space.
    EXPECT_EQ(record[caller_record_second_name], 35);
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(record) + caller_record_second_name + 1, 35),
        d.user_other_name.substr(0, 35));
    // The bytes of no field are zero, as the door's own maker writes them,
    // but for the recorder's mark of a call still open.
    for (std::size_t i : {std::size_t{0}, std::size_t{114}, std::size_t{138}})
        EXPECT_EQ(record[i], 0) << "byte " << i;
    EXPECT_EQ(record[caller_record_call_state], caller_call_open);

    // One name alone, as a drop file with no last name gives it.
    d.user_last_name.clear();
    // The same buffer is used again, so a longer name left from the first record must not show,
    // nor a space after the first name.
    recorder_logon_record(d, 0, 0, record);
    EXPECT_EQ(caller_record_decode(record).name, "GRACE");
}

} // namespace
