// The program's own command-line switch: /SL lists local logons too.
#pragma once

// True when one of parameters 1 to 30 is exactly one of "/sl", "-sl", "/Sl",
// "-Sl", "/sL", "-sL", "/SL", "-SL". All 30 are examined (a number beyond
// the parameter count is an empty text); parameter 31 and later never are.
bool scan_local_switch(int argc, char** argv);
