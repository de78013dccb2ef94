// The caller rows: which slots are shown and where, each row's columns and
// colours, the fade-in passes and their pauses, and the "?" in place of a
// control byte in a caller's own words.
#include "screens/caller_rows.h"
#include "tests/unit/screens/screen_expect.h"
#include "screens/title_frame.h"
#include "rows/field_format.h"
#include "rows/program_state.h"
#include "door/console/console_context.h"
#include "door/console/console_output.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Slot {
    std::string name;
    std::string location = "Somewhere";
    uint16_t speed = 288;
    uint8_t line = 1;
    uint8_t flags = 0x0D;
};

CallerRow make_row(const Slot& s) {
    CallerRow row;
    row.name = s.name;
    row.location = s.location;
    row.speed = s.speed;
    row.line = s.line;
    row.flags = s.flags;
    row.login_time = 9 * 3600 + 5 * 60;    // " 9:05"
    row.logoff_time = 10 * 3600 + 41 * 60; // "10:41"
    make_row_texts(row);
    return row;
}

// A row as the column table gives it: each text from its start column, the
// name cut to 20 characters and the location to 18 (one blank before the
// next column), in the final colours; the flags as letters or dots.
void want_row(WantScreen& w, const CallerRow& row, int y) {
    w.put(4, y, row.line_text, 14);
    w.put(8, y, caller_visible_text(row.name).substr(0, 20), 7);
    w.put(29, y, caller_visible_text(row.location).substr(0, 18), 3);
    w.put(48, y, speed_text_of(row.speed), 13);
    w.put(55, y, row.login_hour_text + ":" + row.login_minute_text, 9);
    w.put(62, y, row.logoff_hour_text + ":" + row.logoff_minute_text, 9);
    for (int bit = 0; bit < 8; ++bit)
        w.put(69 + bit, y, (row.flags >> bit) & 1 ? std::string(1, "DURWPNQH"[bit]) : "\xFA", 10);
}

// The band as the title frame leaves it: the frame characters and blanks.
WantScreen empty_band() {
    WantScreen w;
    for (int y = 8; y <= 16; ++y) {
        w.at(2, y) = {0xDE, 1, 0};
        w.blank(3, y, 76);
        w.at(79, y) = {0xDD, 1, 0};
    }
    return w;
}

class CallerRows : public ::testing::Test {
  protected:
    void SetUp() override { fakes_install_with_snapshots(); }
    void TearDown() override { fakes_remove(); }

    void load(const std::vector<Slot>& slots, bool show_local) {
        for (std::size_t i = 0; i < slots.size(); ++i)
            program_state.caller_rows[i] = make_row(slots[i]);
        program_state.show_local_calls = show_local;
        draw_title_frame();
        fake_clock.pauses.clear();
    }
};

struct RowsCase {
    const char* name;
    std::vector<Slot> slots;
    bool show_local;
    std::vector<int> shown; // slots (0-based) on rows 8, 9, ... in this order
};

std::vector<Slot> nine_local() {
    std::vector<Slot> slots;
    for (int i = 0; i < 9; ++i)
        slots.push_back({"Sysop " + std::to_string(i), "Console", 0});
    return slots;
}

std::vector<Slot> three_local_six_remote() {
    std::vector<Slot> slots;
    for (int i = 0; i < 9; ++i)
        slots.push_back(
            {"Caller " + std::to_string(i), "Town", static_cast<uint16_t>(i < 3 ? 0 : 144)});
    return slots;
}

TEST_F(CallerRows, ShowsTheRightSlotsOnConsecutiveRows) {
    const std::string name30 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd";
    const RowsCase cases[] = {
        {"empty log", {}, false, {}},
        {"nine local logons without /SL", nine_local(), false, {}},
        {"nine local logons with /SL", nine_local(), true, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"three local then six remote", three_local_six_remote(), false, {3, 4, 5, 6, 7, 8}},
        {"free slots between callers", {{"Ann"}, {""}, {"Bob"}}, false, {0, 2}},
        {"empty line text", {{"Ann", "Here", 288, 0}}, false, {0}},
        {"unknown speed counts as remote", {{"Ann", "Here", 500}}, false, {0}},
        {"flags 0, 255 and 5",
         {{"Ann", "A", 96, 2, 0}, {"Bob", "B", 96, 3, 255}, {"Cid", "C", 96, 4, 5}},
         false,
         {0, 1, 2}},
        {"30-character name, 4-character location", {{name30, "Oslo"}}, false, {0}},
        {"35-character name, 25-character location",
         {{name30 + "efghi", "Llanfairpwllgwyngyllgoger"}},
         false,
         {0}},
        {"20-character name, 18-character location: whole",
         {{name30.substr(0, 20), "Sankt Margen, BW12"}},
         false,
         {0}},
    };
    for (const RowsCase& c : cases) {
        SCOPED_TRACE(c.name);
        fakes_install_with_snapshots();
        load(c.slots, c.show_local);
        draw_caller_rows(program_state);

        WantScreen want = empty_band();
        for (std::size_t i = 0; i < c.shown.size(); ++i)
            want_row(want, make_row(c.slots[static_cast<std::size_t>(c.shown[i])]),
                     8 + static_cast<int>(i));
        EXPECT_EQ(local_differences(want, local_screen, 8, 16), "");
        VtermHarness caller;
        caller.feed_caller_bytes(caller_stream());
        EXPECT_EQ(caller_differences(want, caller, 8, 16), "");
        EXPECT_EQ(vterm_compare(caller, local_screen, 1, 24, CellCompare::exact), "");
        EXPECT_EQ(program_state.row_counter, 6 + c.shown.size());

        std::vector<unsigned> pauses;
        for (std::size_t i = 0; i < c.shown.size(); ++i)
            pauses.insert(pauses.end(), {160, 160, 160, 100});
        EXPECT_EQ(fake_clock.pauses, pauses);
        if (c.shown.empty()) {
            EXPECT_EQ(console_context().output.current_fore, 7);
        } else {
            EXPECT_EQ(console_context().output.current_fore, 10);
            EXPECT_EQ(local_screen.cursor_x, 77);
            EXPECT_EQ(local_screen.cursor_y, 7 + static_cast<int>(c.shown.size()));
        }
    }
}

TEST_F(CallerRows, EdgeCellsOfTheRowTable) {
    const std::string name30 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd";
    load({{"Ann", "Here", 288, 0, 0},
          {"Bob", "B", 500, 3, 255},
          {"Cid", "C", 0, 4, 5},
          {name30, "Oslo"}},
         true);
    draw_caller_rows(program_state);
    auto text = [](int x, int y, int count) {
        std::string t;
        for (int i = 0; i < count; ++i)
            t += static_cast<char>(local_screen.at(x + i, y).ch);
        return t;
    };
    EXPECT_EQ(text(4, 8, 2), "  ");                    // no line number
    EXPECT_EQ(text(69, 8, 8), std::string(8, '\xFA')); // flags 0
    EXPECT_EQ(text(48, 9, 5), "     ");                // unknown speed: nothing at 48
    EXPECT_EQ(text(69, 9, 8), "DURWPNQH");             // flags 255
    EXPECT_EQ(text(48, 10, 5), "Loc. ");
    EXPECT_EQ(text(69, 10, 8), "D\xFAR\xFA\xFA\xFA\xFA\xFA"); // flags 5
    // A long name stops one blank before the location.
    EXPECT_EQ(text(8, 11, 21), name30.substr(0, 20) + " ");
    EXPECT_EQ(text(29, 11, 9), "Oslo     ");
}

TEST_F(CallerRows, FadesInThroughThreeGreysThenTheFinalColours) {
    const Slot slot{"Ann Smith", "Bergen", 288, 3, 5};
    load({slot}, false);
    draw_caller_rows(program_state);

    const std::vector<PauseSnapshot>& snaps = pause_snapshots();
    ASSERT_EQ(snaps.size(), 4u);
    const int greys[3] = {8, 7, 15};
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass + 1));
        EXPECT_EQ(snaps[static_cast<std::size_t>(pass)].ms, 160u);
        // Every character of the row, dots and letters included, in the one grey.
        WantScreen want = empty_band();
        want_row(want, make_row(slot), 8);
        for (int x = 3; x <= 78; ++x)
            if (want.at(x, 8).fg != any_colour) want.at(x, 8).fg = greys[pass];
        const PauseSnapshot& snap = snaps[static_cast<std::size_t>(pass)];
        EXPECT_EQ(local_differences(want, snap.local, 8, 8), "");
        VtermHarness caller;
        caller.feed_caller_bytes(snap.stream);
        EXPECT_EQ(caller_differences(want, caller, 8, 8), "");
    }
    EXPECT_EQ(snaps[3].ms, 100u);
    WantScreen want = empty_band();
    want_row(want, make_row(slot), 8);
    EXPECT_EQ(local_differences(want, snaps[3].local, 8, 8), "");
    VtermHarness caller;
    caller.feed_caller_bytes(snaps[3].stream);
    EXPECT_EQ(caller_differences(want, caller, 8, 8), "");

    // The first pass as it reaches the caller: one colour call, then the seven
    // columns, the dots and the letters of bits 0 and 2 stepping over the rest.
    const std::string pass1 = "\x1b[1;30m\x1b[8;4f 3\x1b[8;8fAnn Smith\x1b[8;29fBergen\x1b[8;48f "
                              "28.8\x1b[8;55f 9:05\x1b[8;62f10:41"
                              "\x1b[8;69f\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\x1b[8;69fD\x1b[8;"
                              "71fR\x1b[8;73f\x1b[8;74f\x1b[8;75f\x1b[8;76f\x1b[8;77f";
    const std::string& first = snaps[0].stream;
    const std::size_t start = first.size() - pass1.size();
    EXPECT_EQ(first.substr(start), pass1);
    // The final pass: yellow for the line number, then light grey for the name
    // (from yellow on black that is a reset).
    const std::string final_pass = snaps[3].stream.substr(snaps[2].stream.size());
    const std::string final_start = "\x1b[33m\x1b[8;4f 3\x1b[0m\x1b[8;8f";
    EXPECT_EQ(final_pass.substr(0, final_start.size()), final_start);
}

TEST_F(CallerRows, ControlBytesInNameAndLocationAreDrawnAsQuestionMarks) {
    load({{"Eve\x1b[2J\x07", "\r\nTown\x08\x1f", 288, 1, 0}}, false);
    draw_caller_rows(program_state);
    std::string name, location;
    for (int x = 8; x < 16; ++x)
        name += static_cast<char>(local_screen.at(x, 8).ch);
    for (int x = 29; x < 37; ++x)
        location += static_cast<char>(local_screen.at(x, 8).ch);
    EXPECT_EQ(name, "Eve?[2J?");
    EXPECT_EQ(location, "??Town??");
    EXPECT_EQ(local_screen.bells, 0u);
    VtermHarness caller;
    caller.feed_caller_bytes(caller_stream());
    EXPECT_EQ(vterm_compare(caller, local_screen, 1, 24, CellCompare::exact), "");
    EXPECT_EQ(caller.modes().bells, 0u);
    const std::string& sent = caller_stream();
    EXPECT_NE(sent.find("\x1b[8;8fEve?[2J?\x1b[8;29f??Town??\x1b"), std::string::npos);
    EXPECT_EQ(sent.find('\x07'), std::string::npos);
    EXPECT_EQ(sent.find("\x1b[2J", 10), std::string::npos); // only the title frame's own clear
    // Every other byte goes as it is.
    EXPECT_EQ(caller_visible_text("\x20\x7F\x80\xFF\xE9"), "\x20\x7F\x80\xFF\xE9");
}

} // namespace
