// The binary formats drawn in the sources' comments as OFFSET SIZE
// DESCRIPTION tables against the code that reads and writes them: each table
// covers its record byte for byte, the named offsets stand where the table
// says, and records built from a table alone read as they should through the
// door's own decoders (and, for LASTCALL.DAT, come out of the tests' writer,
// the door's encoder and the manual page's table byte for byte). The tables
// are found by their titles anywhere in the source tree, so a reader may move.
#include "tests/support/e2e_runner.h"
#include "tests/support/fakes.h"
#include "tests/support/lastcall_writer.h"
#include "tests/support/man_page.h"
#include "program/export_formats.h"
#include "callers/caller_log.h"
#include "callers/callers_mystic.h"
#include "callers/callers_wwiv.h"
#include "door/setup/drop_files.h"
#include "door/state/door_state.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>

namespace {

struct FormatRow {
    std::size_t offset = 0, size = 0;
    std::string label; // the description up to its first ':', or all of it
};

struct FormatTable {
    std::string title; // the comment paragraph above the table, joined
    std::string file;  // relative to the source tree
    std::vector<FormatRow> rows;
    const FormatRow& row(std::string_view label) const {
        for (const FormatRow& r : rows)
            if (r.label == label) return r;
        ADD_FAILURE() << title << ": no row " << label;
        static const FormatRow none;
        return none;
    }
};

std::string trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return std::string(text);
}

// The words of a text joined by one blank.
std::string words(std::string_view text) {
    std::istringstream in{std::string(text)};
    std::string word, joined;
    while (in >> word)
        joined += (joined.empty() ? "" : " ") + word;
    return joined;
}

// "OFFSET SIZE text" as a row; false for a line that is no row.
bool parse_row(std::string_view line, FormatRow& row) {
    std::istringstream in{std::string(line)};
    std::string offset, size;
    if (!(in >> offset >> size)) return false;
    auto number = [](const std::string& t, std::size_t& n) {
        auto digit = [](char c) { return c >= '0' && c <= '9'; };
        if (t.empty() || !std::all_of(t.begin(), t.end(), digit)) return false;
        n = std::stoul(t);
        return true;
    };
    if (!number(offset, row.offset) || !number(size, row.size)) return false;
    std::string rest;
    std::getline(in, rest);
    rest = trim(rest);
    row.label = rest.substr(0, rest.find(':'));
    return true;
}

// The comment text of a "//" line, or nullopt for a line of code.
std::optional<std::string> comment_of(const std::string& line) {
    const std::string t = trim(line);
    if (t.rfind("//", 0) != 0) return std::nullopt;
    return t.substr(2);
}

// Every table of the file's comments: a "//   OFFSET  SIZE  DESCRIPTION"
// line, its rows (a line without numbers goes on the row above) up to a
// blank comment line, and as its title the paragraph above it.
std::vector<FormatTable> tables_in(const std::string& code, const std::string& file) {
    std::vector<std::string> lines;
    std::istringstream in(code);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::vector<FormatTable> found;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto head = comment_of(lines[i]);
        if (!head || words(*head) != "OFFSET SIZE DESCRIPTION") continue;
        FormatTable table;
        table.file = file;
        std::vector<std::string> title;
        for (std::size_t j = i; j-- > 0;) {
            const auto above = comment_of(lines[j]);
            if (!above || (trim(*above).empty() && !title.empty())) break;
            if (!trim(*above).empty()) title.insert(title.begin(), trim(*above));
        }
        for (const std::string& t : title)
            table.title += (table.title.empty() ? "" : " ") + t;
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            const auto text = comment_of(lines[j]);
            if (!text || trim(*text).empty()) break;
            FormatRow row;
            if (parse_row(*text, row)) table.rows.push_back(row);
        }
        found.push_back(table);
    }
    return found;
}

const std::string source_dir = VARNEL_SOURCE_DIR;

// The tables of the door's own sources (not the tests' or a build's).
const std::vector<FormatTable>& source_tables() {
    static const std::vector<FormatTable> all = [] {
        namespace fs = std::filesystem;
        std::vector<FormatTable> tables;
        for (auto it = fs::recursive_directory_iterator(source_dir); it != fs::end(it); ++it) {
            const std::string name = it->path().filename().string();
            if (it->is_directory() &&
                (name.rfind("build", 0) == 0 || name.front() == '.' || name == "tests")) {
                it.disable_recursion_pending();
                continue;
            }
            const std::string ext = it->path().extension().string();
            if (!it->is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
            const std::string file = fs::relative(it->path(), source_dir).string();
            for (FormatTable& t : tables_in(read_file(it->path().string()), file))
                tables.push_back(std::move(t));
        }
        return tables;
    }();
    return all;
}

const FormatTable& table(std::string_view title_start) {
    const FormatTable* found = nullptr;
    for (const FormatTable& t : source_tables())
        if (t.title.rfind(title_start, 0) == 0) {
            EXPECT_EQ(found, nullptr) << "two tables " << title_start;
            found = &t;
        }
    if (found == nullptr) {
        ADD_FAILURE() << "no table " << title_start;
        static const FormatTable none;
        return none;
    }
    return *found;
}

// A record of a table's size, every byte of its "Not read" rows (and of any
// row the caller leaves alone) set to filler.
struct RecordImage {
    const FormatTable& table;
    std::string bytes;
    RecordImage(const FormatTable& t, char filler)
        : table(t), bytes(t.rows.empty() ? 0 : t.rows.back().offset + t.rows.back().size, filler) {}
    std::size_t at(std::string_view label) const { return table.row(label).offset; }
    void number(std::string_view label, uint64_t value) {
        const FormatRow& r = table.row(label);
        for (std::size_t i = 0; i < r.size; ++i)
            bytes[r.offset + i] = static_cast<char>(value >> (8 * i));
    }
    // A length byte and the text (a String[n], a LASTCALL.DAT text).
    void counted(std::string_view label, std::string_view text) {
        const FormatRow& r = table.row(label);
        ASSERT_LT(text.size(), r.size) << label;
        bytes[r.offset] = static_cast<char>(text.size());
        bytes.replace(r.offset + 1, text.size(), text);
    }
    // The text in the row's columns, blanks after it.
    void padded(std::string_view label, std::string_view text, char pad = ' ') {
        const FormatRow& r = table.row(label);
        ASSERT_LE(text.size(), r.size) << label;
        std::string field(text);
        field.resize(r.size, pad);
        bytes.replace(r.offset, r.size, field);
    }
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(bytes.data()); }
};

TEST(Formats, EachTableCoversItsRecordByteForByte) {
    // Title, the record's size as the code has it (0: a text line).
    const struct {
        const char* title;
        std::size_t size;
    } expected[] = {
        {"LASTCALL.DAT record, 140 bytes", caller_record_size},
        {"Mystic callers.dat record, 896 bytes", mystic_caller_record_size},
        {"Mystic users.dat record, 1536 bytes", mystic_user_record_size},
        {"WWIV user.lst record, 1024 bytes", 1024},
        {"WWIV laston.txt line with city and state", 0},
        {"WWIV laston.txt line without city and state", 0},
        {"PCBOARD.SYS record, older layout, 128 bytes", 128},
        {"PCBoard.Sys record, newer layout, 128 bytes", 128},
        {"SAUCE record, 128 bytes", export_sauce_size},
    };
    for (const auto& e : expected) {
        const FormatTable& t = table(e.title);
        if (e.size != 0) {
            ASSERT_FALSE(t.rows.empty()) << e.title;
            EXPECT_EQ(t.rows.back().offset + t.rows.back().size, e.size) << e.title;
        }
    }
    // Every table of the tree: no gap, no overlap, no empty row, and a
    // byte count in its title that is where it ends.
    for (const FormatTable& t : source_tables()) {
        SCOPED_TRACE(t.file + ": " + t.title);
        ASSERT_FALSE(t.rows.empty());
        std::size_t next = 0;
        for (const FormatRow& r : t.rows) {
            EXPECT_EQ(r.offset, next) << r.label;
            EXPECT_GT(r.size, 0u) << r.label;
            next = r.offset + r.size;
        }
        const std::size_t mark = t.title.find(" bytes");
        if (mark != std::string::npos) {
            const std::size_t start = t.title.find_last_of(' ', mark - 1) + 1;
            EXPECT_EQ(std::to_string(next), t.title.substr(start, mark - start));
        }
    }
}

// The table of the manual page of the caller-log maker (between .nf and .fi).
std::vector<FormatRow> man_lastcall_rows() {
    std::istringstream in(read_file(source_dir + "/man/varnel-make-lastcall.1.in"));
    std::vector<FormatRow> rows;
    bool in_table = false;
    for (std::string line; std::getline(in, line);) {
        if (words(line) == "OFFSET SIZE DESCRIPTION")
            in_table = true;
        else if (in_table && line.rfind(".fi", 0) == 0)
            break;
        else if (in_table) {
            FormatRow row;
            EXPECT_TRUE(parse_row(line, row)) << line;
            rows.push_back(row);
        }
    }
    return rows;
}

TEST(Formats, LastcallRecordOffsetsWriterEncoderAndPageAgree) {
    const FormatTable& t = table("LASTCALL.DAT record");
    const struct {
        const char* label;
        std::size_t offset;
    } named[] = {
        {"Name", caller_record_name},
        {"Second name", caller_record_second_name},
        {"Location", caller_record_location},
        {"Speed", caller_record_speed},
        {"Call state", caller_record_call_state},
        {"Line", caller_record_line},
        {"Login", caller_record_login},
        {"Logoff", caller_record_logoff},
        {"Flags", caller_record_flags},
    };
    for (const auto& n : named)
        EXPECT_EQ(t.row(n.label).offset, n.offset) << n.label;
    EXPECT_EQ(t.row("Name").size, caller_name_max + 1);
    EXPECT_EQ(t.row("Second name").size, caller_name_max + 1);
    EXPECT_EQ(t.row("Location").size, caller_location_max + 1);

    const std::vector<FormatRow> page = man_lastcall_rows();
    ASSERT_EQ(page.size(), t.rows.size());
    for (std::size_t i = 0; i < page.size(); ++i) {
        EXPECT_EQ(page[i].offset, t.rows[i].offset) << t.rows[i].label;
        EXPECT_EQ(page[i].size, t.rows[i].size) << t.rows[i].label;
        EXPECT_EQ(page[i].label, t.rows[i].label);
    }

    // One call laid out by the table alone; zeros in the bytes not read.
    LastCallEntry entry;
    entry.name = "ANN EXAMPLE";
    entry.location = "Oslo, Norway";
    entry.speed = 0x0120;
    entry.line = 3;
    entry.login_time = -0x12345678;
    entry.logoff_time = 0x2D5E1234;
    entry.flags = 0xA5;
    entry.call_state = caller_call_ended;
    RecordImage image(t, '\0');
    image.counted("Name", entry.name);
    image.counted("Location", entry.location);
    image.number("Speed", entry.speed);
    image.number("Call state", entry.call_state);
    image.number("Line", entry.line);
    image.number("Login", static_cast<uint32_t>(entry.login_time));
    image.number("Logoff", static_cast<uint32_t>(entry.logoff_time));
    image.number("Flags", entry.flags);
    EXPECT_EQ(lastcall_record(entry), image.bytes) << "the tests' writer";

    const CallerRow row = caller_record_decode(image.data());
    EXPECT_EQ(row.name, entry.name);
    EXPECT_EQ(row.location, entry.location);
    EXPECT_EQ(row.speed, entry.speed);
    EXPECT_EQ(row.line, entry.line);
    EXPECT_EQ(row.login_time, entry.login_time);
    EXPECT_EQ(row.logoff_time, entry.logoff_time);
    EXPECT_EQ(row.flags, entry.flags);

    // The door's encoder, with the recorder's second name and end of call.
    image.counted("Second name", "Ann Q. Example");
    uint8_t encoded[caller_record_size];
    caller_record_encode(row, encoded);
    caller_record_put_second_name(encoded, "Ann Q. Example");
    caller_record_put_logoff(encoded, entry.logoff_time, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(encoded), sizeof encoded), image.bytes)
        << "the door's encoder";
}

// A DOS packed date and time.
uint32_t dos_packed(int year, int month, int day, int hour, int minute, int second) {
    return static_cast<uint32_t>((year - 1980) << 25 | month << 21 | day << 16 | hour << 11 |
                                 minute << 5 | second / 2);
}

TEST(Formats, MysticRecordsLaidOutByTheirTablesRead) {
    // Every byte the tables call not read is 0xFF: a reader that looked there
    // would see it.
    RecordImage caller(table("Mystic callers.dat record"), '\xFF');
    const uint32_t login = dos_packed(2024, 3, 5, 14, 30, 10);
    caller.number("DateTime", login);
    caller.number("Node", 7);
    caller.counted("Handle", "Ann");
    caller.counted("City", "Oslo");
    CallerRow row;
    std::string handle;
    mystic_caller_decode(caller.data(), row, handle);
    int64_t login_seconds = 0;
    ASSERT_TRUE(mystic_dos_seconds(login, login_seconds));
    EXPECT_EQ(handle, "Ann");
    EXPECT_EQ(row.name, "Ann");
    EXPECT_EQ(row.location, "Oslo");
    EXPECT_EQ(row.line, 7);
    EXPECT_EQ(row.login_time, login_seconds);

    RecordImage user(table("Mystic users.dat record"), '\xFF');
    const uint32_t last_on = dos_packed(2024, 3, 5, 15, 2, 0);
    user.counted("Handle", "Ann");
    user.number("LastOn", last_on);
    user.number("Calls", 1);
    MysticUser found;
    mystic_user_match(user.data(), "Ann", found);
    int64_t last_on_seconds = 0;
    ASSERT_TRUE(mystic_dos_seconds(last_on, last_on_seconds));
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.last_on, last_on_seconds);
    EXPECT_EQ(found.calls, 1);
}

TEST(Formats, WwivLastonLinesLaidOutByTheirTablesRead) {
    const int64_t today = 1714953600 + 82800; // 2024-05-06 23:00 on the board's clock
    const struct {
        const char* title;
        const char* location; // as shown
    } layouts[] = {{"WWIV laston.txt line with city and state", "Oslo, NO"},
                   {"WWIV laston.txt line without city and state", ""}};
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.title);
        const FormatTable& t = table(layout.title);
        RecordImage line(t, ' ');
        for (const FormatRow& r : t.rows)
            if (r.label.rfind("Not read", 0) == 0) line.bytes.replace(r.offset, 2, "xx");
        line.padded("Caller", "42");
        line.padded("Name", "Ann Example #3");
        line.padded("Time", "12:34");
        line.padded("Date", "05/06");
        line.padded("Speed", "28800");
        if (*layout.location != '\0') {
            line.padded("City", "Oslo");
            line.padded("State", "NO");
        }
        WwivCall call;
        ASSERT_TRUE(wwiv_laston_decode("|#1" + line.bytes, today, call)) << line.bytes;
        EXPECT_EQ(call.caller_number, 42);
        EXPECT_EQ(call.user_number, 3);
        EXPECT_EQ(call.name, "Ann Example");
        EXPECT_EQ(call.location, layout.location);
        EXPECT_EQ(call.login % 86400, 12 * 3600 + 34 * 60);
        EXPECT_EQ(call.row.speed, 288);
    }
}

TEST(Formats, WwivUserLstRecordLaidOutByItsTableGivesTheLogoff) {
    // The list's one call, of user 3, is in no day log: the user's record
    // says when it ended.
    const int64_t today = clock_local_seconds(1714953600 + 82800);
    const FormatTable& t = table("WWIV laston.txt line with city and state");
    RecordImage line(t, ' ');
    line.padded("Caller", "42");
    line.padded("Name", "Ann Example #3");
    line.padded("Time", "00:05");
    line.padded("Date", "05/06");
    const FormatTable& u = table("WWIV user.lst record");
    RecordImage user(u, '\xFF');
    const uint32_t ended = 1714953600 + 82800 - 600; // after the login in any time zone
    user.number("Last logoff", ended);
    const std::string empty(user.bytes.size(), '\0');
    E2eTempDir board;
    std::filesystem::create_directories(board.path + "/gfiles");
    std::filesystem::create_directories(board.path + "/data");
    board.write("gfiles/laston.txt", "|#1" + line.bytes + "\r\n");
    board.write("data/user.lst", empty + empty + empty + user.bytes);
    CallerRow rows[caller_slot_count];
    read_wwiv_callers(board.path, today, rows);
    EXPECT_EQ(rows[0].name, "Ann Example");
    EXPECT_EQ(rows[0].logoff_time, clock_local_seconds(ended));
}

TEST(Formats, PcboardRecordsLaidOutByTheirTablesRead) {
    struct Field {
        const char* label;
        std::string bytes; // blanks after it to the row's size
    };
    const struct {
        const char* title;
        const char* file;
        DropFileType type;
        std::vector<Field> fields;
        int32_t speed;
        int minutes, graphics_mode;
    } layouts[] = {
        // 3600 seconds as an interpreter number: 00 00 61 8C.
        {"PCBOARD.SYS record, older layout",
         "PCBOARD.SYS",
         DropFileType::pcb12,
         {{"Speed, first character", "9"},
          {"Speed, second character", "6"},
          {"User name", "GRACE HOLLOWAY"},
          {"Graphics", "1"},
          {"Time X", std::string("\x00\x00\x61\x8C", 4)},
          {"Time Z", std::string(4, '\0')},
          {"Time Y", std::string(4, '\0')}},
         9600,
         60,
         3},
        {"PCBoard.Sys record, newer layout",
         "PCBoard.Sys",
         DropFileType::pcb15,
         {{"Graphics", "Y"},
          {"Speed", "28800"},
          {"Local", ""},
          {"First name", "GRACE"},
          {"Full name", "GRACE HOLLOWAY"},
          {"Minutes left", std::string("\x02\x01", 2)},
          {"COM port", "2"},
          {"Flags", "\x02"}},
         28800,
         0x0102,
         5},
    };
    fakes_install();
    E2eTempDir dir;
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.title);
        RecordImage record(table(layout.title), 'x');
        for (const Field& f : layout.fields)
            record.padded(f.label, f.bytes);
        dir.write(layout.file, record.bytes);
        door_state.drop_file_dir = dir.path + "/";
        drop_file_read(door_state, layout.type, {});
        EXPECT_EQ(door_state.connect_speed, layout.speed);
        EXPECT_EQ(door_state.user_first_name, "GRACE");
        EXPECT_EQ(door_state.user_last_name, "HOLLOWAY");
        EXPECT_EQ(door_state.minutes_left, layout.minutes);
        EXPECT_EQ(door_state.graphics_mode, layout.graphics_mode);
    }
    EXPECT_EQ(door_state.com_port, 2);
    fakes_remove();
}

TEST(Formats, SauceRecordStandsWhereItsTableSays) {
    const FormatTable& t = table("SAUCE record");
    ExportFacts facts;
    facts.board_name = "Night Owl BBS";
    facts.made_unix = 1714953600; // 2024-05-06
    const std::string written = export_sauce_record("The Last Callers", facts, 0x012345);
    ASSERT_EQ(written.size(), 1 + export_sauce_size);
    EXPECT_EQ(written[0], '\x1A');
    RecordImage image(t, '\0');
    image.bytes = written.substr(1);
    const struct {
        const char* label;
        std::string bytes;
    } fields[] = {
        {"ID", "SAUCE"},
        {"Version", "00"},
        {"Title", "The Last Callers"},
        {"Author", "Night Owl BBS"},
        {"Group", ""},
        {"Date", "20240506"},
        {"FileSize", std::string("\x45\x23\x01\x00", 4)},
        {"DataType", "\x01"},
        {"FileType", "\x01"},
        {"TInfo1", std::string("\x50\x00", 2)},
        {"TInfo2", std::string("\x19\x00", 2)},
        {"TInfo3", std::string(2, '\0')},
        {"TInfo4", std::string(2, '\0')},
        {"Comments", std::string(1, '\0')},
        {"TFlags", std::string(1, '\0')},
    };
    for (const auto& f : fields) {
        const FormatRow& r = t.row(f.label);
        std::string want = f.bytes;
        want.resize(r.size, ' ');
        EXPECT_EQ(image.bytes.substr(r.offset, r.size), want) << f.label;
    }
    const FormatRow& font = t.row("TInfoS");
    EXPECT_EQ(image.bytes.substr(font.offset, font.size),
              std::string("IBM VGA") + std::string(15, '\0'));
}

} // namespace
