// The export's formats from a screen model and rows: the ANSI picture as a
// terminal shows it (every attribute, the low glyphs, a row that fills
// column 80, the bytes a viewer would act on), the SAUCE record field by
// field, the JSON parsed back, and the HTML page scanned for markup that a
// caller's text could have added.
#include "program/export_formats.h"
#include "tests/support/vterm_harness.h"
#include "callers/caller_row_fill.h"
#include "rows/field_format.h"
#include "platform/pure/cp437.h"

#include <gtest/gtest.h>
#if __has_include(<nlohmann/json.hpp>)
#include <nlohmann/json.hpp>
// Defined only when the header is found. An undefined name counts as 0 in #if, so without the
// library the JSON test drops out and the rest still builds.
#define VARNEL_TEST_HAVE_JSON 1
#endif

#include <cstring>
#include <set>

namespace {

// 2025-03-14 21:07:33 UTC, made an hour east of it.
ExportFacts sample_facts() {
    ExportFacts facts;
    // The name is in code page 437, where 0x82 is an e with an acute accent. At 31 characters it
    // is also too long for the 20-character SAUCE field, so one name tests both conversion and
    // cutting.
    facts.board_name = "The \x82l\x82gant Board of Everything";
    facts.made_unix = 1741986453;
    facts.made_utc_offset = 3600;
    return facts;
}

CallerRow sample_row(std::string name, std::string location, uint16_t speed, int32_t login,
                     uint8_t flags) {
    CallerRow row;
    row.name = std::move(name);
    row.location = std::move(location);
    row.speed = speed;
    row.line = 7;
    row.login_time = login;
    // The logoff is 1500 seconds, or 25 minutes, after the login: a login at 10:00 gives a logoff
    // at 10:25.
    row.logoff_time = login + 1500;
    row.flags = flags;
    // The numbers must be in the row before this call, since the texts are made from them. A test
    // that changes a number afterwards has to call it again.
    make_row_texts(row);
    row.speed_text = speed_text_of(speed);
    return row;
}

TEST(ExportAnsi, ATerminalShowsTheModelCellForCell) {
    LocalScreen model;
    for (int y = 1; y <= 23; ++y)
        for (int x = 1; x <= screen_columns; ++x) {
            ScreenCell& cell = model.at(x, y);
            cell.ch = static_cast<uint8_t>(1 + (x * 3 + y * 5) % 254);
            cell.attr = static_cast<uint8_t>(x + y * 80); // every attribute, blink and bright
        }
    // A row that ends early, a blank row and one on the last row.
    for (int x = 40; x <= screen_columns; ++x)
        model.at(x, 5) = ScreenCell{};
    for (int x = 1; x <= screen_columns; ++x)
        model.at(x, 24) = ScreenCell{};
    model.at(3, 25) = ScreenCell{'Z', 0x1E};

    // As every board takes it, as WWIV's (each row gone to, no line end) and
    // with LOWGLYPHS OFF (no byte below 20h but ESC, CR and LF).
    ExportFacts row_moves, no_low_glyphs;
    row_moves.row_moves = true;
    no_low_glyphs.low_glyphs = false;
    for (const ExportFacts& facts : {ExportFacts{}, row_moves, no_low_glyphs}) {
        SCOPED_TRACE(facts.row_moves    ? "row moves"
                     : facts.low_glyphs ? "default"
                                        : "no low glyphs");
        const std::string picture = export_ansi_picture(model, facts);
        VtermHarness terminal;
        terminal.feed_caller_bytes(picture);

        LocalScreen expected = model;
        for (int y = 1; y <= screen_rows; ++y)
            for (int x = 1; x <= screen_columns; ++x) {
                uint8_t& ch = expected.at(x, y).ch;
                if (ch < 0x20 && !facts.low_glyphs) {
                    ch = static_cast<uint8_t>(
                        cp437_text_low_glyphs_replaced(std::string(1, static_cast<char>(ch)))[0]);
                    if (ch < 0x20) ch = '?';
                } else if ((ch >= 0x07 && ch <= 0x0F) || ch == 0x1A || ch == 0x1B || ch == 0x7F) {
                    ch = '?';
                }
            }
        EXPECT_EQ(vterm_compare(terminal, expected, 1, screen_rows, CellCompare::as_seen), "")
            << terminal.dump();
        EXPECT_TRUE(picture.ends_with("\x1b[0m"));
        EXPECT_EQ(picture.find('\x1A'), std::string::npos);
        EXPECT_EQ(picture.find('\x7F'), std::string::npos);
        if (facts.row_moves) {
            EXPECT_EQ(picture.find_first_of("\r\n"), std::string::npos);
        }
        if (!facts.low_glyphs) {
            for (char c : picture)
                EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\x1b' || c == '\r' ||
                            c == '\n')
                    << static_cast<int>(c);
        }
    }
}

// The codes of each board that a caller's text could carry into its display
// files, and what the file shows in their place: one byte for one, nothing
// that any of the boards expands.
TEST(ExportAnsi, NoBoardCodeOfACallersText) {
    const struct {
        const char* board;
        std::string text;
    } codes[] = {
        {"Mystic pipe colour and commands", "Pipe|12Red |CR|PA|DE"},
        {"WWIV pipe and heart codes", "|#1x \x03"
                                      "5y"},
        {"Synchronet at-codes and Ctrl-A", "@EXEC:x@ @INCLUDE:f@ \x01R"},
        {"ENiGMA pipe and MCI", "|00 %UN %BN"},
        {"PCBoard and Wildcat at-codes", "@X1F @FIRST@"},
        {"escape, DEL and SUB", "\x1b[2J\x7F\x1A"},
    };
    for (const auto& c : codes) {
        SCOPED_TRACE(c.board);
        const std::string safe = export_board_safe(c.text);
        EXPECT_EQ(safe.size(), c.text.size());
        EXPECT_EQ(safe.find_first_of("|@%\x7F"), std::string::npos) << safe;
        for (char ch : safe)
            EXPECT_GE(static_cast<unsigned char>(ch), 0x20u);
        // The UTF-8 form has the same characters, as their glyphs.
        EXPECT_EQ(export_board_safe_utf8(c.text), cp437_text_to_utf8(safe));
    }
    EXPECT_EQ(export_board_safe("a|b@c%d"), "a\xB3"
                                            "b\xE0"
                                            "c\xF6"
                                            "d");
    EXPECT_EQ(export_board_safe_utf8("\xC5\x81"
                                     "\xC3\xB3"
                                     "d\xC5\xBA|"),
              "\xC5\x81\xC3\xB3"
              "d\xC5\xBA\u2502");
}

TEST(ExportAnsi, SauceRecordDescribesTheFile) {
    LocalScreen model;
    model.at(1, 1).ch = 'x';
    const std::string file = export_ans(model, sample_facts());
    ASSERT_GT(file.size(), export_sauce_size + 1);
    const std::string body = file.substr(0, file.size() - export_sauce_size - 1);
    EXPECT_EQ(body, export_ansi_picture(model));
    EXPECT_EQ(file[body.size()], '\x1A');

    const auto* s = reinterpret_cast<const uint8_t*>(file.data() + body.size() + 1);
    auto text = [&](std::size_t at, std::size_t n) {
        return std::string(reinterpret_cast<const char*>(s + at), n);
    };
    auto le = [&](std::size_t at, int n) {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = v << 8 | s[at + static_cast<std::size_t>(i)];
        return v;
    };
    EXPECT_EQ(text(0, 7), "SAUCE00");
    EXPECT_EQ(text(7, 35), "The Last Callers" + std::string(19, ' '));
    EXPECT_EQ(text(42, 20), "The \x82l\x82gant Board of"); // the board's name, cut to 20
    EXPECT_EQ(text(62, 20), std::string(20, ' '));
    EXPECT_EQ(text(82, 8), "20250314");
    EXPECT_EQ(le(90, 4), body.size());
    EXPECT_EQ(s[94], 1); // character data
    EXPECT_EQ(s[95], 1); // ANSI
    EXPECT_EQ(le(96, 2), 80u);
    EXPECT_EQ(le(98, 2), 25u);
    EXPECT_EQ(le(100, 4), 0u);
    EXPECT_EQ(s[104], 0);     // no comments
    EXPECT_EQ(s[105] & 1, 0); // iCE colours off
    EXPECT_EQ(text(106, 22), std::string("IBM VGA") + std::string(15, '\0'));
}

// The machine's zone for a test, put back after it.
struct ZoneForTest {
    std::string before;
    bool had = false;
    explicit ZoneForTest(const char* zone) {
        if (const char* tz = std::getenv("TZ")) before = tz, had = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneForTest() {
        if (had)
            setenv("TZ", before.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
};

#if VARNEL_TEST_HAVE_JSON
TEST(ExportJson, ParsesBackToTheRowsWithTheirTexts) {
    const ZoneForTest zone("CET-1CEST,M3.5.0,M10.5.0/3");
    std::vector<CallerRow> rows = {
        sample_row("Bob \"Q\" \\ <b>&amp; \x82\x1b[2J", "Z\x81rich\x07", 288, 36000, 0x05),
        sample_row("Sysop", "Local", 0, 86400 + 60, 0),
        sample_row("Net", "Far", caller_speed_unknown, -60, 0xFF),
    };
    rows[2].line = 0; // a source with no lines
    make_row_texts(rows[2]);
    // A board's own offset, and a board's UTF-8 texts whole, past the rooms
    // of the columns and fields.
    rows.push_back(sample_row("Lukasz", "Lodz", 288, 1751371200, 0)); // 2025-07-01 12:00
    rows.push_back(rows.back());
    rows[3].utc_offset = -5 * 3600;
    rows[4].name_whole_utf8 = "\xC5\x81ukasz \xC5\xBBurawski";
    rows[4].location_whole_utf8 = "\xC5\x81\xC3\xB3"
                                  "d\xC5\xBA-Ba\xC5\x82uty, wojew\xC3\xB3"
                                  "dztwo \xC5\x82\xC3\xB3"
                                  "dzkie\x07";
    const auto json = nlohmann::json::parse(export_json(rows, sample_facts()));
    EXPECT_EQ(json["board"], "The \u00e9l\u00e9gant Board of Everything");
    EXPECT_EQ(json["made"], "2025-03-14T22:07:33+01:00");
    ASSERT_EQ(json["callers"].size(), 5u);

    const auto& first = json["callers"][0];
    EXPECT_EQ(first["name"], "Bob \"Q\" \\ <b>&amp; \u00e9?[2J");
    EXPECT_EQ(first["location"], "Z\u00fcrich?");
    EXPECT_EQ(first["line"], 7);
    EXPECT_EQ(first["line_text"], " 7");
    EXPECT_EQ(first["speed"], 28800);
    EXPECT_EQ(first["speed_text"], rows[0].speed_text);
    EXPECT_EQ(first["login"], "1970-01-01T10:00:00+01:00");
    EXPECT_EQ(first["login_text"], "10:00");
    EXPECT_EQ(first["logoff"], "1970-01-01T10:25:00+01:00");
    EXPECT_EQ(first["logoff_text"], "10:25");
    EXPECT_EQ(first["flags"], "DR");
    EXPECT_EQ(first["flag_bits"], 5);

    EXPECT_EQ(json["callers"][1]["speed"], 0);
    EXPECT_EQ(json["callers"][1]["speed_text"], "Loc.");
    EXPECT_EQ(json["callers"][1]["login"], "1970-01-02T00:01:00+01:00");
    EXPECT_TRUE(json["callers"][2]["speed"].is_null());
    EXPECT_TRUE(json["callers"][2]["line"].is_null());
    EXPECT_EQ(json["callers"][2]["line_text"], "");
    EXPECT_EQ(json["callers"][2]["login"], "1969-12-31T23:59:00+01:00");
    EXPECT_EQ(json["callers"][2]["flags"], "DURWPNQH");
    EXPECT_EQ(json["callers"][3]["login"], "2025-07-01T12:00:00-05:00");
    EXPECT_EQ(json["callers"][4]["login"], "2025-07-01T12:00:00+02:00"); // summer time
    EXPECT_EQ(json["callers"][4]["logoff"], "2025-07-01T12:25:00+02:00");
    EXPECT_EQ(json["callers"][4]["name"], "\u0141ukasz \u017burawski");
    EXPECT_EQ(json["callers"][4]["location"],
              "\u0141\u00f3d\u017a-Ba\u0142uty, wojew\u00f3dztwo \u0142\u00f3dzkie?");

    // No caller at all: an empty list, still JSON.
    EXPECT_TRUE(nlohmann::json::parse(export_json({}, sample_facts()))["callers"].empty());
    // The text can stand in a page's script element: no "<" at all.
    EXPECT_EQ(export_json(rows, sample_facts()).find('<'), std::string::npos);
}
#endif

// The page's tags in order, and its text with the entities resolved; a "<"
// that begins no tag of the page's own ends up in the error.
struct ScannedPage {
    // Kept without the angle brackets but with attributes and a leading slash, so a test can
    // search the attributes as well.
    std::vector<std::string> tags;
    std::string text;
    std::string error;
};

ScannedPage scan_page(const std::string& page) {
    static const std::set<std::string> own = {
        "!DOCTYPE", "html",  "head",    "meta", "title", "style", "body", "h1",  "pre",
        "span",     "table", "caption", "tr",   "th",    "td",    "p",    "time"};
    static const std::pair<const char*, const char*> entities[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}};
    ScannedPage scanned;
    std::size_t at = 0;
    while (at < page.size()) {
        if (page[at] == '<') {
            const std::size_t end = page.find('>', at);
            std::string tag = page.substr(at + 1, end - at - 1);
            std::string name = tag.substr(tag[0] == '/' ? 1 : 0);
            name = name.substr(0, name.find_first_of(" >"));
            if (!own.contains(name)) scanned.error += "<" + tag + "> ";
            scanned.tags.push_back(tag);
            at = end + 1;
            if (name == "style" && tag[0] != '/') at = page.find("</style>", at);
        } else if (page[at] == '&') {
            bool known = false;
            for (const auto& [entity, character] : entities)
                if (page.compare(at, std::strlen(entity), entity) == 0) {
                    scanned.text += character;
                    at += std::strlen(entity);
                    known = true;
                    break;
                }
            if (!known) scanned.error += "a bare & ";
            if (!known) ++at;
        } else {
            scanned.text += page[at++];
        }
    }
    return scanned;
}

TEST(ExportHtml, EveryTextIsEscapedAndThePictureHasItsCells) {
    std::vector<CallerRow> rows = {
        sample_row("<script>alert(1)</script>", "Oslo & \"Bergen\" 'x'", 288, 36000, 1),
        sample_row("Lukasz", "Lodz", 288, 36000, 0),
    };
    rows[1].name_whole_utf8 = "\xC5\x81ukasz <\xC5\xBBurawski>";
    rows[1].location_whole_utf8 = "\xC5\x81\xC3\xB3"
                                  "d\xC5\xBA-Ba\xC5\x82uty, a place far past twenty-five";
    rows[1].utc_offset = 3600;
    LocalScreen model;
    const std::string hostile = "<img src=x onerror=alert(2)>&lt;";
    for (std::size_t i = 0; i < hostile.size(); ++i)
        model.at(static_cast<int>(5 + i), 9).ch = static_cast<uint8_t>(hostile[i]);
    model.at(2, 1) = ScreenCell{0xDE, 0x01};
    model.at(3, 1) = ScreenCell{0xC4, 0x9A}; // blinking light green on blue
    ExportFacts facts = sample_facts();
    facts.board_name = "A&B <Board>";

    const std::string page = export_html(model, rows, facts);
    const ScannedPage scanned = scan_page(page);
    EXPECT_EQ(scanned.error, "");
    // No script and no outside file.
    for (const std::string& tag : scanned.tags) {
        EXPECT_EQ(tag.find("script"), std::string::npos) << tag;
        EXPECT_EQ(tag.find("src="), std::string::npos) << tag;
    }
    EXPECT_NE(scanned.text.find("<script>alert(1)</script>"), std::string::npos);
    EXPECT_NE(scanned.text.find("Oslo & \"Bergen\" 'x'"), std::string::npos);
    EXPECT_NE(scanned.text.find("The last callers of A&B <Board>"), std::string::npos);
    EXPECT_NE(scanned.text.find(hostile), std::string::npos);
    EXPECT_NE(page.find("<span class=\"f10 b1 k\">\u2500</span>"), std::string::npos);
    EXPECT_EQ(page.find("url("), std::string::npos);
    // The board's texts whole, and each time with its offset for a machine.
    EXPECT_NE(scanned.text.find("\u0141ukasz <\u017burawski>"), std::string::npos);
    EXPECT_NE(scanned.text.find("\u0141\u00f3d\u017a-Ba\u0142uty, a place far past twenty-five"),
              std::string::npos);
    EXPECT_NE(page.find("<time datetime=\"1970-01-01T10:25:00+01:00\">10:25</time>"),
              std::string::npos);

    // The picture: 25 lines of 80 glyphs each.
    const std::size_t pre = page.find("<pre"), pre_end = page.find("</pre>");
    const ScannedPage picture = scan_page(page.substr(pre, pre_end - pre));
    std::vector<std::size_t> widths;
    std::u32string line;
    for (char32_t c : utf8_decode(picture.text)) {
        if (c != U'\n') {
            line += c;
            continue;
        }
        widths.push_back(line.size());
        line.clear();
    }
    EXPECT_EQ(widths, std::vector<std::size_t>(screen_rows, screen_columns));
    EXPECT_NE(utf8_decode(picture.text).find(U"\u2590\u2500"), std::u32string::npos);
}

} // namespace
