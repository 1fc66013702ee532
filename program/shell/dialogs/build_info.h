// What the build knows of the program: the commit it was built from, the date
// it was built, the Qt it runs with, its licence and the web address the About dialog links to
// (empty: no link is shown). The licence and the web address are build settings
// (KETRIN_LICENSE_TEXT, KETRIN_WEB_ADDRESS in CMake). Any thread.
#pragma once

#include <string>

namespace build_info {

// The short commit name of the sources the program was built from; empty when they were no git
// checkout.
std::wstring BuildCommit();
// The day the program was built, "YYYY-MM-DD".
std::wstring BuildDate();
// The version of the Qt library the program runs with.
std::wstring QtVersion();
std::wstring LicenseText();
std::wstring WebAddress();

}  // namespace build_info
