/*
 * Checks the splitting of arguments with a table of command lines, and the help text for the two
 * arguments that are not Qt's. The cases go through Parse, which puts a program name in front as a
 * real argv has one.
 */
#include "program/shell/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes the vector by value, so inserting the name leaves the caller's case unchanged. Without
// that name the first argument would be skipped as argv[0].
shell::CommandLine Parse(std::vector<const char*> args)
{
  args.insert(args.begin(), "Ketrin");
  return shell::ParseCommandLine(static_cast<int>(args.size()), args.data());
}

using Strings = std::vector<std::string>;

TEST(CommandLine, QtTakesItsOptionsAndEveryOtherArgumentIsAFile)
{
  // A case lists the input, the expected Qt arguments, the expected files and the two flags.
  // Double dashes in the input are expected back as single ones, but only for Qt's options.
  const struct {
    std::vector<const char*> args;
    Strings qt;  // after the program name
    Strings files;
    bool help, version;
  } cases[] = {
      {{"a.qdr", "b.qdr"}, {}, {"a.qdr", "b.qdr"}, false, false},
      {{"-platform", "xcb", "a.qdr"}, {"-platform", "xcb"}, {"a.qdr"}, false, false},
      {{"-style", "Fusion", "--help"}, {"-style", "Fusion"}, {}, true, false},
      {{"--style=Fusion", "-reverse", "x"}, {"-style=Fusion", "-reverse"}, {"x"}, false, false},
      {{"--version", "a.qdr"}, {}, {"a.qdr"}, false, true},
      {{"--", "-style", "--help"}, {}, {"-style", "--help"}, false, false},
      {{"-odd-name.qdr", "-"}, {}, {"-odd-name.qdr", "-"}, false, false},
      {{"\xFF\xFE"}, {}, {"\xFF\xFE"}, false, false},
      {{"-platform"}, {"-platform"}, {}, false, false},  // a missing value is Qt's to refuse
  };
  for (const auto& c : cases) {
    const shell::CommandLine line = Parse(c.args);
    Strings qt = c.qt;
    qt.insert(qt.begin(), "Ketrin");
    // The argument count is printed on failure as a hint to which case broke.
    EXPECT_EQ(line.qtArguments, qt) << c.args.size();
    EXPECT_EQ(line.files, c.files);
    EXPECT_EQ(line.help, c.help);
    EXPECT_EQ(line.version, c.version);
  }
}

TEST(CommandLine, HelpNamesTheLanguageAndCallerWindowArguments)
{
  const std::string help = shell::HelpText();
  EXPECT_NE(help.find("-Lang 0|1"), std::string::npos) << help;
  EXPECT_NE(help.find("hwnd=N"), std::string::npos) << help;
  // The language argument and its value are no Qt option: they reach the program as items.
  EXPECT_EQ(Parse({"-Lang", "1", "a.qdr"}).files, (Strings{"-Lang", "1", "a.qdr"}));
}

}  // namespace
