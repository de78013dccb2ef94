// The ANSI colour numbers of the eight PC colours: PC colour c is ANSI
// colour ansi_colour_index[c] (SGR 30 + it for the foreground, 40 + it for
// the background). The PC order is black, blue, green, cyan, red, magenta,
// brown, grey; ANSI swaps blue with red and cyan with brown.
#pragma once

constexpr int ansi_colour_index[8] = {0, 4, 2, 6, 1, 5, 3, 7};
