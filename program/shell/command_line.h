// The program's command line: which arguments belong to Qt, which ask for help or the version,
// and which name test-data files. Headless, so that tests run it without a window system.
#pragma once

#include <string>
#include <vector>

namespace shell {

// The version the program names in its title and at --version.
inline constexpr const char* kProgramVersion = "9.1.4.5.20210916.R5";

struct CommandLine {
  std::vector<std::string> qtArguments;  // the program name first, then Qt's own options
  std::vector<std::string> files;        // every other argument, as the bytes the system gave
  bool help = false;                     // --help or -h: print HelpText() and exit 0
  bool version = false;                  // --version: print VersionText() and exit 0
};

// Splits argv. Qt's options (-platform NAME, -style NAME or -style=NAME, -reverse, ..., also
// with two dashes) go to Qt with their values; "--" ends the options, and everything after it is
// a file. An option this program does not know is taken as a file name too, so that a file whose
// name begins with '-' opens.
CommandLine ParseCommandLine(int argc, const char* const* argv);

std::string HelpText();
std::string VersionText();

}  // namespace shell
