#include "core/program_flow.h"

int main(int argc, char** argv) { program_main(argc, argv); }
