// What the screens cost on the caller's line: the bytes and the write calls
// of each piece, and the time the bytes take at 2400 and 28 800 bit/s (ten
// bits a byte). The send queue is flushed at every pause, so the goal is one
// write call for each stretch of output between two pauses (only a stretch
// larger than the queue, line_queue_size, needs one write per queue-full).
#include "tests/support/fakes.h"
#include "screens/banners.h"
#include "screens/caller_rows.h"
#include "screens/closing.h"
#include "screens/title_frame.h"
#include "rows/field_format.h"
#include "rows/program_state.h"
#include "platform/line.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Where each pause fell in the caller's stream.
std::vector<std::size_t> pause_offsets;

void counting_sleep(unsigned ms) {
    pause_offsets.push_back(fake_line.sent.size());
    fake_clock_device.sleep_ms(ms);
}

const Clock counting_clock = {[] { return fake_clock_device.time_of_day(); }, counting_sleep,
                              [] { return fake_clock_device.monotonic_ms(); }};

struct Cost {
    std::size_t bytes = 0;
    std::size_t writes = 0;
    std::size_t stretches = 0;     // runs of output between two pauses
    std::size_t writes_needed = 0; // one per stretch, one per queue-full in a long one
    std::size_t longest_stretch = 0;
};

// Runs one piece of drawing and measures what reached the line for it.
Cost measure(const std::function<void()>& draw) {
    line_flush_output();
    pause_offsets.clear();
    const std::size_t bytes_before = fake_line.sent.size();
    const std::size_t writes_before = fake_line.writes.size();
    draw();
    line_flush_output();
    Cost cost;
    cost.bytes = fake_line.sent.size() - bytes_before;
    cost.writes = fake_line.writes.size() - writes_before;
    std::vector<std::size_t> bounds = {bytes_before};
    bounds.insert(bounds.end(), pause_offsets.begin(), pause_offsets.end());
    bounds.push_back(fake_line.sent.size());
    for (std::size_t i = 1; i < bounds.size(); ++i) {
        const std::size_t stretch = bounds[i] - bounds[i - 1];
        if (stretch == 0) continue;
        ++cost.stretches;
        cost.writes_needed += (stretch + line_queue_size - 1) / line_queue_size;
        cost.longest_stretch = std::max(cost.longest_stretch, stretch);
    }
    return cost;
}

void fill_callers() {
    const char* names[9] = {"Marta Kowalski", "Dave Hollister", "Keiko Tanaka",
                            "Phil Brannigan", "Ana Ferreira",   "Tom O'Rourke",
                            "Jens Mikkelsen", "Rosa Delgado",   "Lee Whitfield"};
    const char* places[9] = {"Gdansk, Poland", "Tulsa, OK",    "Osaka, Japan",
                             "Halifax, NS",    "Porto Alegre", "Cork, Ireland",
                             "Aarhus",         "El Paso, TX",  "Leeds, UK"};
    for (int i = 0; i < 9; ++i) {
        CallerRow& row = program_state.caller_rows[i];
        row.name = names[i];
        row.location = places[i];
        row.speed = 288;
        row.line = static_cast<uint8_t>(1 + i % 4);
        row.login_time = (9 * 60 + 7 * i) * 60;
        row.logoff_time = row.login_time + 1500;
        row.flags = static_cast<uint8_t>(0x0D + i);
        make_row_texts(row);
    }
}

void setup() {
    fakes_install();
    clock_use(&counting_clock);
    fill_callers();
}

double ms_at(double bytes, double bps) {
    return bytes * 10.0 * 1000.0 / bps;
}

void print_row(const char* what, double bytes, const Cost& cost) {
    std::printf("%-28s %8.1f %7zu %9zu %7zu %10.0f %10.1f\n", what, bytes, cost.writes,
                cost.stretches, cost.longest_stretch, ms_at(bytes, 2400), ms_at(bytes, 28800));
    if (cost.writes != cost.stretches)
        std::printf("  %zu writes for %zu stretches (%zu needed: a stretch over %zu bytes needs "
                    "one write per queue-full)\n",
                    cost.writes, cost.stretches, cost.writes_needed, line_queue_size);
}

struct Design {
    const char* name;
    int16_t style;
};

} // namespace

int main() {
    std::printf("%-28s %8s %7s %9s %7s %10s %10s\n", "piece", "bytes", "writes", "stretches",
                "longest", "ms@2400", "ms@28800");

    setup();
    const Cost title = measure([] { draw_title_frame(); });
    print_row("title frame", static_cast<double>(title.bytes), title);

    program_state.caller_rows[0].speed_text = speed_text_of(program_state.caller_rows[0].speed);
    const Cost row = measure([] { draw_caller_row(program_state.caller_rows[0], 8); });
    print_row("one caller row (4 passes)", static_cast<double>(row.bytes), row);

    setup();
    draw_title_frame();
    const Cost rows = measure([] { draw_caller_rows(program_state); });
    print_row("nine caller rows", static_cast<double>(rows.bytes), rows);

    const Design designs[] = {{"window", 1}, {"spinner", 2}, {"shimmer", 4}, {"slam", 6}};
    for (const Design& d : designs) {
        setup();
        draw_title_frame();
        program_state.banner_style = d.style;
        program_state.banner_frame_count = banner_frame_count_of(d.style);
        std::size_t most = 0, total = 0, worst_writes = 0;
        Cost frame;
        // Two cycles: the first frames after the rows, then the steady cycle.
        for (int i = 0; i < 2 * program_state.banner_frame_count; ++i) {
            // The step's pause comes first, then its frame: the frame is the
            // stretch after the pause.
            frame = measure([] { banner_step(program_state); });
            if (i < program_state.banner_frame_count) continue;
            most = std::max(most, frame.bytes);
            total += frame.bytes;
            worst_writes = std::max(worst_writes, frame.writes);
        }
        const double average = static_cast<double>(total) / program_state.banner_frame_count;
        Cost shown = frame;
        shown.writes = worst_writes;
        shown.stretches = 1;
        shown.longest_stretch = most;
        char label[64];
        std::snprintf(label, sizeof label, "%s frame, average", d.name);
        print_row(label, average, shown);
        std::snprintf(label, sizeof label, "%s frame, largest", d.name);
        print_row(label, static_cast<double>(most), shown);
    }

    setup();
    draw_title_frame();
    const Cost closing = measure([] { play_closing_sequence(); });
    print_row("closing sequence", static_cast<double>(closing.bytes), closing);

    std::printf("\nstretch: the output between two pauses; the queue is flushed at every pause.\n"
                "time: bytes * 10 / bit rate, the pauses not included.\n");
    fakes_remove();
    return 0;
}
