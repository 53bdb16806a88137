#pragma once
// GNU-style --help and --version beside a program's own switches. They are
// looked for before the GUI starts, so both work without a display.

enum class InfoRequest { None, Help, Version };

// The first of "--help", "-h" and "--version" on the command line (argv[0]
// is the program).
InfoRequest FindInfoRequest(int argc, const char* const* argv);
