/*
 * Sorts the program's arguments in one pass from left to right and holds the texts printed for
 * help and version. ParseCommandLine tests for plain files first, then "--", help and version, and
 * only then looks in the two Qt tables. Nothing is printed or opened here: the result is a
 * CommandLine that the caller acts on.
 */
#include "program/shell/command_line.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace shell {
namespace {

// Qt's own options that take a value (the next argument, or "=value" joined to it).
constexpr std::array<std::string_view, 15> kQtValueOptions = {
    "-platform",    "-platformpluginpath", "-platformtheme", "-plugin",   "-qwindowgeometry",
    "-qwindowicon", "-qwindowtitle",       "-display",       "-geometry", "-title",
    "-style",       "-stylesheet",         "-session",       "-name",     "-visual"};
// Qt's own options without a value.
constexpr std::array<std::string_view, 6> kQtFlags = {"-reverse", "-nograb",      "-dograb",
                                                      "-sync",    "-widgetcount", "-testability"};

// "--style" is Qt's "-style"; anything else unchanged.
std::string_view SingleDash(std::string_view arg)
{
  // The length test keeps a bare "--" whole, since cutting it would give "-", which means a file.
  if (arg.size() > 2 && arg.substr(0, 2) == "--")
    return arg.substr(1);
  return arg;
}

bool Contains(auto& list, std::string_view name)
{
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv)
{
  CommandLine line;
  line.qtArguments.push_back(argc > 0 && argv[0] != nullptr ? argv[0] : "Ketrin");
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Once "--" was seen this test wins over all later ones, so "--help" is then a file. An empty
    // argument must be caught before front() is called.
    if (optionsEnded || arg.empty() || arg.front() != '-' || arg == "-") {
      line.files.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h" || arg == "-help") {
      line.help = true;
      continue;
    }
    if (arg == "--version" || arg == "-version") {
      line.version = true;
      continue;
    }
    const std::string_view option = SingleDash(arg);
    // Without '=', find gives npos and the name is the whole option. "--style=Fusion" becomes
    // option "-style=Fusion" and name "-style".
    const std::string_view name = option.substr(0, option.find('='));
    if (Contains(kQtValueOptions, name)) {
      line.qtArguments.emplace_back(option);
      // Equal sizes mean that no "=value" was joined, so the next argument is consumed as the
      // value, even one that begins with '-'. As the last argument, the option goes to Qt alone.
      if (name.size() == option.size() && i + 1 < argc)
        line.qtArguments.emplace_back(argv[++i]);
      continue;
    }
    // Flags are compared whole, so "-reverse=1" is no flag and ends up among the files.
    if (Contains(kQtFlags, option) || name == "-qmljsdebugger") {
      line.qtArguments.emplace_back(option);
      continue;
    }
    line.files.emplace_back(arg);  // not an option of ours: a file whose name begins with '-'
  }
  return line;
}

std::string HelpText()
{
  return "Usage: Ketrin [options] [file.qdr ...]\n"
         "Opens each battery test-data file given (Qdr format version 9022; the older versions\n"
         "9021 and 9011 are refused with a message).\n"
         "\n"
         "  -h, --help     print this text and exit\n"
         "  --version      print the program's version and exit\n"
         "  -Lang 0|1      show the texts in Chinese (0) or English (1, or any other value);\n"
         "                 handed to a running program, it switches that one's language\n"
         "  hwnd=N         the window of a test-system program that receives export progress\n"
         "  --             every later argument is a file\n"
         "\n"
         "Qt's own options are taken by Qt, for example -platform NAME, -style NAME,\n"
         "-stylesheet FILE, -reverse.\n";
}

std::string VersionText()
{
  return std::string("KETRIN ") + kProgramVersion + "\n";
}

}  // namespace shell
