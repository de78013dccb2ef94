// A scripted session at the keys, for tests of the key wait: the fake
// keyboard wrapped so that each of its key_ready calls (one per pass of the
// key wait) can act, and a typing script that hands the caller's and the
// sysop's keys over one step at a time, once both sides are idle, so that the
// keys reach the door in the script's order (a local key waiting beside a line
// byte would go first). Waits for "no key" end because the script pushes a
// key, drops the carrier or moves the clock at a chosen pass.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>

enum class KeySide : uint8_t { caller, sysop };

struct KeyStep {
    KeySide side = KeySide::sysop;
    std::string bytes;           // given to the side all at once
    std::function<void()> check; // or, instead of bytes, run when the step is reached
};

struct KeyScript {
    long passes = 0;                          // key_ready calls so far
    std::map<long, std::function<void()>> at; // run at that key_ready call, before it answers
    std::deque<KeyStep> steps;                // handed over once both sides are idle
};

extern KeyScript key_script;

// fakes_install(), then the scripted keyboard in place of the fake keyboard.
void key_script_install();

// Steps for the typing script.
KeyStep caller_types(std::string bytes);
KeyStep sysop_types(std::string bytes);
KeyStep sysop_presses(int function_key); // F1-F10 as 0 and the scan code
KeyStep script_check(std::function<void()> check);
