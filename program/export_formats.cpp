#include "program/export_formats.h"

#include "screens/caller_rows.h"
#include "callers/caller_row_fill.h"
#include "rows/field_format.h"
#include "platform/pure/ansi_colour.h"
#include "platform/pure/byte_order.h"
#include "platform/pure/cp437.h"

#include <cstdio>
#include <ctime>
#include <utility>

namespace {

constexpr uint8_t blink_bit = 0x80;
constexpr uint8_t bright_bit = 0x08;

int foreground_of(uint8_t attr) {
    return attr & 0x0F;
}
int background_of(uint8_t attr) {
    return (attr >> 4) & 0x07;
}

// A cell that a cleared screen shows already: a blank glyph on black.
bool blank_on_black(const ScreenCell& cell) {
    return (cell.ch == ' ' || cell.ch == 0x00 || cell.ch == 0xFF) && background_of(cell.attr) == 0;
}

// The columns of a row up to its last cell a cleared screen would not show.
int row_length(const LocalScreen& screen, int y) {
    int length = screen_columns;
    while (length > 0 && blank_on_black(screen.at(length, y)))
        --length;
    return length;
}

// The byte a cell's glyph is written as: a byte that ANSI viewers,
// terminals or boards act on instead of drawing it (SUB ends the file for a
// reader of SAUCE; DEL is dropped or rubs out) as "?", and without low
// glyphs every glyph below 20h as its look-alike.
char picture_byte(uint8_t byte, bool low_glyphs) {
    if (byte == 0x00) return ' ';
    if (byte == 0x7F) return '?';
    if (byte >= 0x20) return static_cast<char>(byte);
    if (!low_glyphs) {
        const char c = cp437_text_low_glyphs_replaced(std::string(1, static_cast<char>(byte)))[0];
        return static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    }
    const bool control = (byte >= 0x07 && byte <= 0x0F) || byte == 0x1A || byte == 0x1B;
    return control ? '?' : static_cast<char>(byte);
}

// The SGR sequence that takes a terminal from attribute old_attr to new_attr.
// Bold and blink can only be taken away by a reset, which the sequence then
// begins with.
std::string sgr_change(uint8_t old_attr, uint8_t new_attr) {
    if (new_attr == attribute_light_grey_on_black) return "\x1b[0m";
    const bool bold = foreground_of(new_attr) & bright_bit;
    const bool blink = new_attr & blink_bit;
    const bool reset =
        (!bold && (foreground_of(old_attr) & bright_bit)) || (!blink && (old_attr & blink_bit));
    if (reset) old_attr = attribute_light_grey_on_black;
    std::string parts = reset ? "0;" : "";
    if (bold && !(foreground_of(old_attr) & bright_bit)) parts += "1;";
    if (blink && !(old_attr & blink_bit)) parts += "5;";
    const int fore = foreground_of(new_attr) & 7, back = background_of(new_attr);
    if (fore != (foreground_of(old_attr) & 7))
        parts += std::to_string(30 + ansi_colour_index[fore]) + ";";
    if (back != background_of(old_attr))
        parts += std::to_string(40 + ansi_colour_index[back]) + ";";
    if (parts.empty()) return {};
    parts.pop_back();
    return "\x1b[" + parts + "m";
}

std::string cursor_to_row(int y) {
    return "\x1b[" + std::to_string(y) + ";1H";
}

// A CP437 text cut or padded with blanks to a SAUCE field.
std::string sauce_field(std::string_view text, std::size_t width) {
    std::string field(text.substr(0, width));
    field.resize(width, ' ');
    return field;
}

// A time as its broken-down UTC form: the board's clock counts local
// seconds as if they were UTC ones.
std::tm broken_down(int64_t seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}

std::string iso_date_time(const std::tm& tm) {
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::string zone_text(int offset) {
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    char zone[32];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    return zone;
}

std::string iso_made(const ExportFacts& facts) {
    return iso_date_time(broken_down(facts.made_unix + facts.made_utc_offset)) +
           zone_text(facts.made_utc_offset);
}

std::string flag_text(uint8_t flags) {
    std::string text;
    for (int k = 0; k < 8; ++k)
        if (flags & (1u << k)) text += flag_letters[k];
    return text;
}

// A JSON string of a UTF-8 text. "<", ">" and "&" are escaped as well, so
// the text may stand inside a page's script element as it is.
std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || c == '<' || c == '>' || c == '&') {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A UTF-8 text as HTML text or attribute value.
std::string html_escaped(std::string_view text) {
    static const std::pair<char, const char*> entities[] = {
        {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&#39;"}};
    std::string out;
    for (char c : text) {
        const char* entity = nullptr;
        for (const auto& [character, name] : entities)
            if (c == character) entity = name;
        if (entity != nullptr)
            out += entity;
        else
            out += c;
    }
    return out;
}

// The sixteen PC colours, black to white.
constexpr const char* pc_colours[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

std::string html_style() {
    std::string css = "body{background:#202020;color:#aaa;margin:1em}"
                      ".screen{display:inline-block;margin:0;padding:0;background:#000;color:#aaa;"
                      "font-family:\"DejaVu Sans Mono\",\"Noto Sans Mono\",\"Liberation Mono\","
                      "\"Cascadia Mono\",Consolas,\"Lucida Console\",\"Courier New\",monospace;"
                      "font-size:16px;line-height:1;white-space:pre}"
                      ".k{animation:k 1s steps(1) infinite}@keyframes k{50%{color:transparent}}"
                      "@media (prefers-reduced-motion:reduce){.k{animation:none}}"
                      ".readers{position:absolute;width:1px;height:1px;overflow:hidden;"
                      "clip:rect(0 0 0 0);clip-path:inset(50%);white-space:nowrap}";
    for (int c = 0; c < 16; ++c)
        css += ".f" + std::to_string(c) + "{color:" + pc_colours[c] + "}";
    // Black is the screen's own: a cell on black paints no background, so
    // that the descenders of the row above it are not painted over.
    for (int c = 1; c < 8; ++c)
        css += ".b" + std::to_string(c) + "{background:" + pc_colours[c] + "}";
    return css;
}

std::string html_span_open(uint8_t attr) {
    std::string classes =
        "f" + std::to_string(foreground_of(attr)) + " b" + std::to_string(background_of(attr));
    if (attr & blink_bit) classes += " k";
    return "<span class=\"" + classes + "\">";
}

std::string html_picture(const LocalScreen& screen) {
    std::string out = "<pre class=\"screen\" aria-hidden=\"true\">";
    for (int y = 1; y <= screen_rows; ++y) {
        int x = 1;
        while (x <= screen_columns) {
            const uint8_t attr = screen.at(x, y).attr;
            std::string run;
            for (; x <= screen_columns && screen.at(x, y).attr == attr; ++x)
                run += cp437_to_utf8(screen.at(x, y).ch);
            out += html_span_open(attr) + html_escaped(run) + "</span>";
        }
        out += '\n';
    }
    return out + "</pre>\n";
}

std::string html_cell(std::string_view tag, std::string_view utf8) {
    return "<" + std::string(tag) + ">" + html_escaped(utf8) + "</" + std::string(tag) + ">";
}

// A row's time as the door shows it, with the whole time for a machine.
std::string html_time_cell(int64_t board_seconds, int32_t utc_offset, const std::string& shown) {
    return "<td><time datetime=\"" + export_local_time(board_seconds, utc_offset) + "\">" +
           html_escaped(shown) + "</time></td>";
}

std::string html_table(const std::vector<CallerRow>& rows) {
    std::string out = "<table class=\"readers\">\n<caption>The last callers</caption>\n<tr>";
    for (const char* heading : {"Line", "Name", "Location", "Speed", "Login", "Logoff", "Flags"})
        out += html_cell("th", heading);
    out += "</tr>\n";
    for (const CallerRow& row : rows) {
        out += "<tr>" + html_cell("td", row.line_text) +
               html_cell("td", export_whole_text(row.name_whole_utf8, row.name)) +
               html_cell("td", export_whole_text(row.location_whole_utf8, row.location)) +
               html_cell("td", row.speed_text);
        out += html_time_cell(row.login_time, row.utc_offset,
                              row.login_hour_text + ":" + row.login_minute_text);
        out += html_time_cell(row.logoff_time, row.utc_offset,
                              row.logoff_hour_text + ":" + row.logoff_minute_text);
        out += html_cell("td", flag_text(row.flags)) + "</tr>\n";
    }
    return out + "</table>\n";
}

} // namespace

std::string export_utf8(std::string_view cp437) {
    return cp437_text_to_utf8(caller_visible_text(cp437));
}

int export_machine_offset(int64_t board_seconds) {
    std::tm tm = broken_down(board_seconds);
    tm.tm_isdst = -1;
    const std::time_t unix_seconds = std::mktime(&tm);
    if (unix_seconds == static_cast<std::time_t>(-1)) return 0;
    return static_cast<int>(board_seconds - static_cast<int64_t>(unix_seconds));
}

std::string export_local_time(int64_t board_seconds, int32_t utc_offset) {
    const int offset =
        utc_offset == row_offset_unknown ? export_machine_offset(board_seconds) : utc_offset;
    return iso_date_time(broken_down(board_seconds)) + zone_text(offset);
}

std::string export_whole_text(std::string_view whole_utf8, std::string_view cp437) {
    if (whole_utf8.empty()) return export_utf8(cp437);
    std::string text(whole_utf8);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    // C1 controls (U+0080 to U+009F, C2 80 to C2 9F) as well.
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '\xC2' && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            text.replace(i, 2, "?");
    return text;
}

namespace {

// The look-alikes of the characters that begin a board's code.
struct CodeLookAlike {
    char code;
    char cp437;
    const char* utf8;
};
constexpr CodeLookAlike code_look_alikes[] = {
    {'|', '\xB3', "\u2502"}, {'@', '\xE0', "\u03B1"}, {'%', '\xF6', "\u00F7"}};

} // namespace

std::string export_board_safe(std::string_view cp437) {
    std::string out(cp437);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
        for (const CodeLookAlike& look : code_look_alikes)
            if (c == look.code) c = look.cp437;
    }
    return out;
}

std::string export_board_safe_utf8(std::string_view utf8) {
    std::string out;
    for (char c : utf8) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            out += '?';
            continue;
        }
        const char* look_alike = nullptr;
        for (const CodeLookAlike& look : code_look_alikes)
            if (c == look.code) look_alike = look.utf8;
        if (look_alike != nullptr)
            out += look_alike;
        else
            out += c;
    }
    return out;
}

std::string export_ansi_picture(const LocalScreen& screen, const ExportFacts& facts) {
    std::string out = "\x1b[0m\x1b[2J\x1b[1;1H";
    int last_row = screen_rows;
    while (last_row > 0 && row_length(screen, last_row) == 0)
        --last_row;
    uint8_t attr = attribute_light_grey_on_black;
    int previous_length = 0;
    for (int y = 1; y <= last_row; ++y) {
        // A row that fills column 80 leaves a viewer's cursor where it
        // wraps or not as the viewer likes: the next row is gone to.
        if (y > 1)
            out += facts.row_moves || previous_length == screen_columns ? cursor_to_row(y) : "\r\n";
        const int length = row_length(screen, y);
        for (int x = 1; x <= length; ++x) {
            const ScreenCell& cell = screen.at(x, y);
            if (cell.attr != attr) {
                out += sgr_change(attr, cell.attr);
                attr = cell.attr;
            }
            out += picture_byte(cell.ch, facts.low_glyphs);
        }
        previous_length = length;
    }
    if (last_row > 0 && last_row < screen_rows)
        out += facts.row_moves || previous_length == screen_columns ? cursor_to_row(last_row + 1)
                                                                    : "\r\n";
    return out + "\x1b[0m";
}

std::string export_sauce_record(std::string_view title, const ExportFacts& facts,
                                std::size_t file_size) {
    const std::tm made = broken_down(facts.made_unix + facts.made_utc_offset);
    char date[48];
    std::snprintf(date, sizeof date, "%04d%02d%02d", made.tm_year + 1900, made.tm_mon + 1,
                  made.tm_mday);
    std::string out = "\x1A"; // the end of the file's text
    out += "SAUCE00";
    out += sauce_field(title, 35);
    out += sauce_field(facts.board_name, 20);
    out += sauce_field("", 20); // the group
    out += sauce_field(date, 8);
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((file_size >> shift) & 0xFF);
    out += '\x01'; // character data
    out += '\x01'; // ANSI
    le_append(out, screen_columns, 2);
    le_append(out, screen_rows, 2);
    le_append(out, 0, 2);
    le_append(out, 0, 2);
    out += '\0'; // no comment lines
    out += '\0'; // iCE colours off: bit 7 blinks; no letter spacing or aspect asked
    std::string font = "IBM VGA";
    font.resize(22, '\0');
    return out + font;
}

std::string export_ans(const LocalScreen& screen, const ExportFacts& facts) {
    std::string picture = export_ansi_picture(screen, facts);
    if (!facts.sauce || !facts.low_glyphs) return picture;
    return picture + export_sauce_record("The Last Callers", facts, picture.size());
}

std::string export_html(const LocalScreen& screen, const std::vector<CallerRow>& rows,
                        const ExportFacts& facts) {
    const std::string board = html_escaped(export_utf8(facts.board_name));
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    out += "<title>The last callers of " + board + "</title>\n";
    out += "<style>" + html_style() + "</style>\n</head>\n<body>\n";
    out += "<h1 class=\"readers\">The last callers of " + board + "</h1>\n";
    out += html_picture(screen);
    out += html_table(rows);
    out += "<p class=\"readers\">Made " + html_escaped(iso_made(facts)) + "</p>\n";
    return out + "</body>\n</html>\n";
}

std::string export_json(const std::vector<CallerRow>& rows, const ExportFacts& facts) {
    std::string out = "{\n  \"board\": " + json_string(export_utf8(facts.board_name)) + ",\n";
    out += "  \"made\": " + json_string(iso_made(facts)) + ",\n  \"callers\": [";
    bool first = true;
    for (const CallerRow& row : rows) {
        out += first ? "\n" : ",\n";
        first = false;
        // A network call's speed is not known; a local logon's is 0.
        const std::string speed = row.speed == caller_speed_unknown
                                      ? "null"
                                      : std::to_string(static_cast<long>(row.speed) * 100);
        // A source with no lines (a network board's) shows none.
        const std::string line = row.line_text.empty() ? "null" : std::to_string(row.line);
        out +=
            "    {\"line\": " + line + ", \"line_text\": " + json_string(row.line_text) +
            ",\n     \"name\": " + json_string(export_whole_text(row.name_whole_utf8, row.name)) +
            ",\n     \"location\": " +
            json_string(export_whole_text(row.location_whole_utf8, row.location)) +
            ",\n     \"speed\": " + speed + ", \"speed_text\": " + json_string(row.speed_text) +
            ",\n     \"login\": " + json_string(export_local_time(row.login_time, row.utc_offset)) +
            ", \"login_text\": " + json_string(row.login_hour_text + ":" + row.login_minute_text) +
            ",\n     \"logoff\": " +
            json_string(export_local_time(row.logoff_time, row.utc_offset)) +
            ", \"logoff_text\": " +
            json_string(row.logoff_hour_text + ":" + row.logoff_minute_text) +
            ",\n     \"flags\": " + json_string(flag_text(row.flags)) +
            ", \"flag_bits\": " + std::to_string(row.flags) + "}";
    }
    return out + (first ? "]\n}\n" : "\n  ]\n}\n");
}
