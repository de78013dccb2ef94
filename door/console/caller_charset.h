// Which characters the caller's terminal reads, found out at the start of a
// call (CHARSET AUTO): the door prints one letter that is two bytes in UTF-8
// and asks the terminal where its cursor is. A UTF-8 terminal has moved one
// column, a CP437 one two (one glyph per byte); a terminal that does not
// answer in time gets CP437. The answer is never a key, however late it
// comes; the letter is wiped again.
#pragma once

// How long the door waits for the answer before it takes CP437: a call
// across the world through a BBS's relay answers in a few hundred ms.
constexpr int charset_answer_ms = 1000;
// How long an answer is still taken out of the caller's keys after that.
constexpr int charset_late_answer_ms = 30000;

// With CHARSET AUTO on a remote call, and neither /U nor UTF8 given: asks
// the terminal and sets utf8_caller and charset_answered by its answer.
// Does nothing otherwise. Ends the door like any output on a lost carrier.
void door_find_caller_charset();

// What the door found, for the start's line of the log: "" without CHARSET
// AUTO.
const char* caller_charset_note();
