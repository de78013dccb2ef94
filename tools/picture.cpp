// varnel-picture: renders what the caller saw as an 80 x 25 PNG in the PC
// font. The input is the byte stream sent to the caller's line, played on a
// small terminal that knows what the door sends (CP437 text, CR, LF, BS, BEL
// and the ANSI sequences SGR, cursor position, erase display and erase to end
// of line), or with --bin a 4000-byte screen dump (character and attribute
// pairs, row by row) such as the local screen model. The final cells become
// such a dump, and ansilove draws it; ansilove's own ANSI reader is not used
// because it does not know erase to end of line.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int columns = 80;
constexpr int rows = 25;

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07; // PC text attribute: bits 0-3 foreground, 4-6 background, 7 blink
};

// The caller's terminal, starting in its reset state (light grey on black,
// cursor home). Wrapping after column 80 is deferred to the next character,
// as terminals do.
struct Terminal {
    Cell cells[rows][columns];
    int x = 0, y = 0;
    bool pending_wrap = false;
    int fore = 7, back = 0; // ANSI colour indexes 0-7
    bool bold = false, blink = false;
};

// ANSI colour index to the PC colour number of the same colour.
constexpr uint8_t pc_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

uint8_t attribute(const Terminal& t) {
    return static_cast<uint8_t>(pc_colour[t.fore] | (t.bold ? 8 : 0) | pc_colour[t.back] << 4 |
                                (t.blink ? 0x80 : 0));
}

// Erased cells take the current background, as on the caller's terminal.
void erase(Terminal& t, int row, int from, int to) {
    for (int x = from; x < to; ++x)
        t.cells[row][x] = {' ', static_cast<uint8_t>(pc_colour[t.back] << 4 | 7)};
}

void line_feed(Terminal& t) {
    if (t.y < rows - 1) {
        ++t.y;
        return;
    }
    for (int y = 1; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            t.cells[y - 1][x] = t.cells[y][x];
    erase(t, rows - 1, 0, columns);
}

void put(Terminal& t, uint8_t ch) {
    if (t.pending_wrap) {
        t.pending_wrap = false;
        t.x = 0;
        line_feed(t);
    }
    t.cells[t.y][t.x] = {ch, attribute(t)};
    if (t.x == columns - 1)
        t.pending_wrap = true;
    else
        ++t.x;
}

void select_rendition(Terminal& t, const std::vector<int>& params) {
    for (int p : params) {
        if (p == 0) {
            t.fore = 7, t.back = 0, t.bold = false, t.blink = false;
        } else if (p == 1) {
            t.bold = true;
        } else if (p == 5) {
            t.blink = true;
        } else if (p == 22) {
            t.bold = false;
        } else if (p == 25) {
            t.blink = false;
        } else if (p >= 30 && p <= 37) {
            t.fore = p - 30;
        } else if (p == 39) {
            t.fore = 7;
        } else if (p >= 40 && p <= 47) {
            t.back = p - 40;
        } else if (p == 49) {
            t.back = 0;
        }
    }
}

void control_sequence(Terminal& t, const std::vector<int>& params, char final) {
    auto param = [&](std::size_t i, int fallback) {
        return i < params.size() && params[i] > 0 ? params[i] : fallback;
    };
    switch (final) {
    case 'm':
        select_rendition(t, params.empty() ? std::vector<int>{0} : params);
        break;
    case 'H':
    case 'f':
        t.y = std::min(param(0, 1), rows) - 1;
        t.x = std::min(param(1, 1), columns) - 1;
        t.pending_wrap = false;
        break;
    case 'J': {
        const int mode = params.empty() ? 0 : params[0];
        for (int y = 0; y < rows; ++y) {
            if (mode == 2 || (mode == 0 && y > t.y) || (mode == 1 && y < t.y))
                erase(t, y, 0, columns);
        }
        if (mode == 0) erase(t, t.y, t.x, columns);
        if (mode == 1) erase(t, t.y, 0, t.x + 1);
        break;
    }
    case 'K': {
        const int mode = params.empty() ? 0 : params[0];
        if (mode == 0) erase(t, t.y, t.x, columns);
        if (mode == 1) erase(t, t.y, 0, t.x + 1);
        if (mode == 2) erase(t, t.y, 0, columns);
        t.pending_wrap = false;
        break;
    }
    default:
        break; // not sent by the door
    }
}

void play(Terminal& t, const std::string& stream) {
    for (std::size_t i = 0; i < stream.size(); ++i) {
        const auto byte = static_cast<uint8_t>(stream[i]);
        if (byte == 0x1B && i + 1 < stream.size() && stream[i + 1] == '[') {
            std::vector<int> params;
            std::size_t j = i + 2;
            int value = -1;
            for (; j < stream.size(); ++j) {
                const char c = stream[j];
                if (c >= '0' && c <= '9') {
                    value = (value < 0 ? 0 : value * 10) + (c - '0');
                    if (value > 9999) value = 9999;
                } else if (c == ';') {
                    params.push_back(value < 0 ? 0 : value);
                    value = -1;
                } else {
                    break;
                }
            }
            if (value >= 0 || !params.empty()) params.push_back(value < 0 ? 0 : value);
            if (j < stream.size()) control_sequence(t, params, stream[j]);
            i = j;
            continue;
        }
        switch (byte) {
        case 13:
            t.x = 0, t.pending_wrap = false;
            break;
        case 10:
            line_feed(t);
            break;
        case 8:
            if (t.x > 0) --t.x;
            t.pending_wrap = false;
            break;
        case 7:
            break;
        case 0x1B:
            break; // a lone ESC
        default:
            put(t, byte);
        }
    }
}

std::string dump_of(const Terminal& t) {
    std::string dump;
    for (const auto& row : t.cells)
        for (const Cell& cell : row) {
            dump += static_cast<char>(cell.ch);
            dump += static_cast<char>(cell.attr);
        }
    return dump;
}

bool read_file(const char* path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out);
}

// ansilove, without a shell in between: the file names go as they are.
bool run_ansilove(const std::string& bin, const char* png) {
    std::string out = png;
    const char* argv[] = {"ansilove", "-q", "-b", "9",         "-t",        "bin",
                          "-c",       "80", "-o", out.c_str(), bin.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ansilove", nullptr, nullptr, const_cast<char* const*>(argv), environ) !=
        0) {
        std::fprintf(stderr, "varnel-picture: cannot run ansilove (apt-get install ansilove)\n");
        return false;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "varnel-picture: ansilove failed\n");
        return false;
    }
    return true;
}

int usage() {
    std::fprintf(stderr, "usage: varnel-picture [--bin] [--keep-bin FILE] INPUT OUTPUT.png\n"
                         "  INPUT is the byte stream sent to the caller (CP437 and ANSI), or with\n"
                         "  --bin a 4000-byte screen dump of character and attribute pairs.\n"
                         "  --keep-bin FILE also writes the final 80 x 25 cells as such a dump.\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    bool input_is_bin = false;
    std::string keep_bin;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--bin") == 0) {
            input_is_bin = true;
        } else if (std::strcmp(argv[i], "--keep-bin") == 0 && i + 1 < argc) {
            keep_bin = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return usage();
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.size() != 2) return usage();

    std::string input;
    if (!read_file(files[0], input)) {
        std::fprintf(stderr, "varnel-picture: cannot read %s\n", files[0]);
        return 1;
    }
    std::string dump;
    if (input_is_bin) {
        if (input.size() != columns * rows * 2) {
            std::fprintf(stderr, "varnel-picture: %s is not a 4000-byte screen dump\n", files[0]);
            return 1;
        }
        dump = input;
    } else {
        static Terminal terminal;
        play(terminal, input);
        dump = dump_of(terminal);
    }

    std::string bin = keep_bin;
    if (bin.empty()) {
        char name[] = "/tmp/varnel-picture-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) {
            std::perror("varnel-picture: mkstemp");
            return 1;
        }
        close(fd);
        bin = name;
    }
    if (!write_file(bin, dump)) {
        std::fprintf(stderr, "varnel-picture: cannot write %s\n", bin.c_str());
        return 1;
    }
    const bool drawn = run_ansilove(bin, files[1]);
    if (keep_bin.empty()) unlink(bin.c_str());
    return drawn ? 0 : 1;
}
