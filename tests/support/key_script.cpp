/*
 * Drives a scripted typing session from inside the door's own key polling. Each key_ready call
 * counts a pass, runs the action set for that pass, hands over the next step if both fake queues
 * are empty, and then answers from the fake keyboard.
 */
#include "tests/support/key_script.h"

#include "tests/support/fakes.h"
#include "platform/keyboard.h"

KeyScript key_script;

namespace {

void hand_over_next_step() {
    while (!key_script.steps.empty() && fake_line.input.empty() && fake_keyboard.keys.empty()) {
        KeyStep step = std::move(key_script.steps.front());
        key_script.steps.pop_front();
        // A check fills no queue, so the loop goes straight on to the next step in the same pass.
        if (step.check) {
            step.check();
            continue;
        }
        auto& queue = step.side == KeySide::caller ? fake_line.input : fake_keyboard.keys;
        for (char c : step.bytes)
            queue.push_back(static_cast<uint8_t>(c));
    }
}

bool scripted_ready() {
    ++key_script.passes;
    auto action = key_script.at.find(key_script.passes);
    // Runs before the handover: a key pushed here holds the next step back.
    if (action != key_script.at.end()) action->second();
    hand_over_next_step();
    return fake_keyboard_device.key_ready();
}

uint8_t scripted_read() {
    return fake_keyboard_device.read_key();
}
int scripted_fd() {
    return -1;
}

const Keyboard scripted_keyboard = {scripted_ready, scripted_read, scripted_fd};

} // namespace

void key_script_install() {
    fakes_install();
    key_script = KeyScript{};
    keyboard_use(&scripted_keyboard);
}

KeyStep caller_types(std::string bytes) {
    return {KeySide::caller, std::move(bytes), {}};
}
KeyStep sysop_types(std::string bytes) {
    return {KeySide::sysop, std::move(bytes), {}};
}
KeyStep sysop_presses(int function_key) {
    return {KeySide::sysop, std::string{'\0', static_cast<char>(0x3A + function_key)}, {}};
}
KeyStep script_check(std::function<void()> check) {
    return {KeySide::sysop, {}, std::move(check)};
}
