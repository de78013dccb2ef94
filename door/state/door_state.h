// The door-state record: everything the door layer knows about its run.
// There is one instance for the run, `door_state`; functions below the top
// take the record they work on, so a test builds a fresh one with DoorState{}.
// Texts are CP437 bytes; each text field has a room (the most bytes it holds),
// and every writer cuts to it with text_cut().
#pragma once

#include <cstdint>
#include <string>

enum class DropFileType : uint8_t {
    maintenance = 0,
    local_logon = 1,
    quick = 3,
    pcb12 = 4,
    wwiv = 5,
    pcb15 = 6,
    rbbs = 7,
    phoenix = 8,
    dorinfo1 = 9,
    pcb14 = 10,
    doorsys = 11,
    spitfire = 12,
    two_am = 13,
    tribbs = 14,
    door32 = 15, // DOOR32.SYS, the drop file of today's BBSes
};

// What the control file's CHARSET says of the caller's terminal: nothing
// (CP437 unless /U or UTF8), find it out at start (AUTO), or CP437 or UTF-8.
enum class CallerCharset : uint8_t { unset, auto_detect, cp437, utf8 };

enum class StartOverride : uint8_t { none, local_logon, maintenance };
enum class LinePortDriver : uint8_t { fossil, uart, digi };

struct ClockTime {
    int hour = 0, minute = 0, second = 0;
};

// Rooms of the text fields.
constexpr std::size_t name_room = 30;
constexpr std::size_t bbs_name_room = 70;
constexpr std::size_t long_text_room = 255;
constexpr std::size_t suffix_room = 2;
constexpr std::size_t program_name_room = 60;
constexpr std::size_t other_name_room = 35; // the caller log's second name field
constexpr std::size_t location_room = 25;   // the caller log's location field

struct DoorState {
    // Settings: control file and command-line options.
    std::string sysop_first_name; // 30
    std::string sysop_last_name;  // 30
    std::string bbs_name;         // 70
    DropFileType drop_file_type = DropFileType::maintenance;
    bool status_line_on = false;
    bool use_fossil = false;
    bool fossil_preset = false;
    bool use_digi = false;
    int32_t locked_speed = 0; // 0 = none
    uint8_t status_fore = 0;
    uint8_t status_back = 0;
    uint16_t max_minutes = 0;
    bool local_colour = false;
    bool dorinfo_one_is_ansi = false;
    uint8_t com_port = 0; // 0 = no port
    uint8_t node = 0;
    std::string drop_file_dir;   // 255; empty = current directory
    std::string ctl_name_suffix; // 2
    bool local_rip = false;
    bool local_display_off = false;
    bool dos5_network = false;
    StartOverride start_override = StartOverride::none;

    // Linux lines (control-file keywords and options of this port of the door).
    std::string com_device;     // COMDEVICE: tty path; empty = /dev/ttyS(n-1)
    bool telnet = true;         // TELNET ON/OFF on a socket line
    bool telnet_given = false;  // the control file has a TELNET line
    int socket_fd = -1;         // /D n: the caller is on this open socket
    int tty_fd = -1;            // DOOR32.SYS comm type 1: the caller is on this open tty
    int local_call_handle = -1; // DOOR32.SYS comm type 0: its handle all the same
    uint16_t connect_port = 0;  // /T port: the door connects to 127.0.0.1:port; 0 = no
    bool utf8_caller = false;   // /U, UTF8: the caller's terminal reads and sends UTF-8
    bool utf8_option = false;   // /U was given: the board says UTF-8, whatever CHARSET says
    CallerCharset caller_charset = CallerCharset::unset; // CHARSET
    bool charset_answered = false; // CHARSET AUTO: the caller's terminal answered the door
    bool low_glyphs = true;        // LOWGLYPHS: OFF sends the glyphs of bytes below 0x20 as
                                   // look-alikes from 0x20 up (the local screen keeps them)
    std::string monitor_dir;       // MONITOR: where the sysop monitor's socket is; empty = none
    std::string caller_source = "LASTCALL"; // CALLERS: the source's name, upper case (the
                                            // program reads it: callers/caller_sources.h)
    std::string callers_dir; // CALLERS: the board's db/, data/ or base directory, as written
    std::string log_file;    // LOGFILE: the door's log, appended to; empty = none

    // Caller and line: the drop file or the local logon.
    std::string user_first_name; // 30, upper case
    std::string user_last_name;  // 30, upper case
    std::string user_name_utf8;  // both names as the drop file wrote them in UTF-8,
                                 // upper case, for the log; empty: CP437
    std::string user_other_name; // 35, as written: the drop file's alias where the
                                 // door takes the real name, or its real name
                                 // where the door takes the alias; empty: none
    std::string user_location;   // 25, as written; empty: the file names none
    uint16_t security_level = 0;
    int16_t minutes_left = 0;   // never above max_minutes
    int32_t connect_speed = 0;  // bit/s; 0 = local
    bool local_mode = false;    // no caller on the line
    uint8_t graphics_mode = 0;  // 1 plain, 3 ANSI, 5 RIP; 2 and 4 between
    bool ansi_graphics = false; // graphics_mode is 3 or more

    // Machine and run.
    std::string program_name; // 60
    uint8_t multitasker = 0;  // class 0-6
    bool dv_api_present = false;
    ClockTime start_time;
    bool line_open = false;
};

// The one record of the run.
extern DoorState door_state;

// Cuts a text to the room of its field.
inline std::string text_cut(std::string text, std::size_t room) {
    if (text.size() > room) text.resize(room);
    return text;
}
