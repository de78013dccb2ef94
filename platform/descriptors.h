// The descriptors the program was started with. A BBS hands the caller over
// on standard input and output or on a descriptor it names; every other file
// the program opens is its own and must never be taken for the caller's line.
// So before the program opens anything, descriptors_survey notes which
// descriptors are open, and puts /dev/null on a closed 0, 1 or 2: the
// program's own files then never land there (a log on descriptor 1 would get
// the caller's screen), and a write to a closed standard stream goes nowhere.
#pragma once

// Notes the open descriptors and fills a closed 0, 1 or 2. Run once, first.
void descriptors_survey();

// The descriptor was open when the program started (standard input, output
// and error: before /dev/null was put there). Before descriptors_survey has
// run (tests in one process) every descriptor counts as passed.
bool descriptor_passed(int fd);
