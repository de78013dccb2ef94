// varnel-picture-samples DIR: draws the real screens on the test doubles with
// nine sample callers and writes what reached the caller's line, one stream
// per picture: title.ans (the title frame and the rows), banner-window.ans,
// banner-spinner.ans, banner-shimmer.ans, banner-slam.ans (the same screen
// with one frame of each banner design) and closing.ans (the closing line
// after its flashes). varnel-picture turns each into a PNG; the local screen
// model of the title goes to title-local.bin for comparison.
#include "tests/support/fakes.h"
#include "screens/banners.h"
#include "screens/caller_rows.h"
#include "screens/closing.h"
#include "screens/title_frame.h"
#include "rows/field_format.h"
#include "rows/program_state.h"
#include "platform/line.h"
#include "platform/pure/local_screen.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

struct SampleCaller {
    const char* name;
    const char* location;
    uint16_t speed; // units of 100 bit/s, 0 local
    uint8_t line;
    int login_hour, login_minute, minutes_on;
    uint8_t flags;
};

constexpr SampleCaller sample_callers[9] = {
    {"Marta Kowalski", "Gdansk, Poland", 288, 1, 7, 58, 23, 0x0D},
    {"Dave Hollister", "Tulsa, OK", 144, 2, 8, 15, 12, 0x04},
    {"Sysop", "Local console", 0, 1, 8, 40, 5, 0x0C},
    {"Keiko Tanaka", "Osaka, Japan", 336, 3, 9, 2, 41, 0x4F},
    {"Phil Brannigan", "Halifax, NS", 96, 2, 9, 30, 8, 0x90},
    {"Ana Lucia Ferreira", "Porto Alegre, Brazil", 576, 1, 10, 5, 17, 0x06},
    {"Tom O'Rourke", "Cork, Ireland", 1152, 4, 10, 44, 3, 0x80},
    {"Jens Mikkelsen", "Aarhus, Denmark", 240, 3, 11, 9, 26, 0x25},
    {"Rosa Delgado", "El Paso, TX", 288, 2, 11, 51, 9, 0x0E},
};

void fill_sample_callers() {
    for (int i = 0; i < 9; ++i) {
        const SampleCaller& s = sample_callers[i];
        CallerRow& row = program_state.caller_rows[i];
        row.name = s.name;
        row.location = s.location;
        row.speed = s.speed;
        row.line = s.line;
        row.login_time = (s.login_hour * 60 + s.login_minute) * 60;
        row.logoff_time = row.login_time + s.minutes_on * 60;
        row.flags = s.flags;
        make_row_texts(row);
    }
    program_state.show_local_calls = true;
}

void draw_screen() {
    fakes_install();
    fill_sample_callers();
    draw_title_frame();
    draw_caller_rows(program_state);
}

bool save(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) std::fprintf(stderr, "varnel-picture-samples: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

std::string caller_stream() {
    line_flush_output();
    return fake_line.sent;
}

std::string local_dump() {
    std::string dump;
    for (const auto& row : local_screen.cells)
        for (const ScreenCell& cell : row) {
            dump += static_cast<char>(cell.ch);
            dump += static_cast<char>(cell.attr);
        }
    return dump;
}

struct BannerSample {
    const char* file;
    int16_t style;
    int frame; // the frame the picture shows
};

constexpr BannerSample banner_samples[] = {
    {"banner-window.ans", 1, 5},
    {"banner-spinner.ans", 2, 2},
    {"banner-shimmer.ans", 4, 11},
    {"banner-slam.ans", 6, 6},
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: varnel-picture-samples DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;

    draw_screen();
    ok &= save(dir + "/title.ans", caller_stream());
    ok &= save(dir + "/title-local.bin", local_dump());

    for (const BannerSample& sample : banner_samples) {
        draw_screen();
        program_state.banner_style = sample.style;
        program_state.banner_frame_count = banner_frame_count_of(sample.style);
        for (int i = 0; i < sample.frame; ++i)
            banner_step(program_state);
        ok &= save(dir + "/" + sample.file, caller_stream());
    }

    // The closing line between its two lines, at the third (white) flash:
    // everything up to the first step of the slide.
    draw_screen();
    const std::size_t before = caller_stream().size();
    play_closing_sequence();
    std::string closing = caller_stream().substr(before);
    const std::size_t slide = closing.find("\x1b[9;12f\x1b[K");
    ok &= save(dir + "/closing.ans", closing.substr(0, slide));

    fakes_remove();
    return ok ? 0 : 1;
}
