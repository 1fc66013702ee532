// The program's per-user settings file (QSettings, INI format: the recent-file list and the
// database refresh's server and login). QSettings reads such a file whole as it is opened and
// writes it whole back, so the file is opened only when it is a regular file of a settings file's
// size: a pipe in its place would keep the program waiting for ever, and a file of hundreds of
// megabytes (a damaged one) would take minutes and gigabytes at every opening of a test. A file
// refused so is neither read nor written: every byte of it stays. User-interface thread only.
#pragma once

#include <QSettings>
#include <cstdint>
#include <memory>
#include <string>

namespace shell {

// The largest settings file opened. The program writes a few kilobytes (ten paths and a login).
inline constexpr uint64_t kProgramSettingsCap = 1ull << 20;

// Why the settings file was not opened.
enum class SettingsRefusal { kNone, kNotRegular, kTooLarge };

// The settings file's path, where QSettings keeps it for this user.
QString ProgramSettingsPath();

// The settings, or none when the file is refused (then `why` says why). A missing file is opened:
// QSettings then starts empty and writes a new one.
std::unique_ptr<QSettings> OpenProgramSettings(SettingsRefusal& why);

// The reason of a refusal in the language given (0 Chinese, 1 English).
std::wstring SettingsRefusalText(SettingsRefusal why, int language);

}  // namespace shell
