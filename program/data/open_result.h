// Why opening a test-data file failed: a code and its detail, which the shell turns into a message
// in the user's language (OpenResultText). The log still gets the readers' own lines.
#pragma once

#include <cstdint>
#include <string>

enum class OpenCode : uint8_t {
  kOk = 0,
  kMissing,             // the path names nothing
  kNotAFile,            // the path names a folder
  kNoPermission,        // the file may not be read
  kReadFailed,          // the system failed to open or read it (detail: systemError)
  kTooShort,            // shorter than a file head (detail: value = the file's size)
  kBadMagic,            // the head does not carry the file mark
  kUnknownVersion,      // a format code no reader knows (detail: value = the code)
  kUnsupportedVersion,  // a known older format whose records this program cannot show (value =
                        // its version number: 9021 for format code 129, 9011 for 19)
  kBadRecordLength,     // a record length outside 36 to 804 bytes (value = the length)
  kRegionPastEnd,       // the record region starts past the end (value = its offset)
  kDamagedSteps,        // no step section and no record length to be found in the records
  kNoRecords,           // the record region holds no whole record (or starts at the end)
  kNoMemory,
  kNotRegular,          // the path names a pipe, device or socket
  kBadRecords,          // the step section gives a record length (value) that the records do not
                        // start at, and no length can be found in them
};

struct OpenResult {
  OpenCode code = OpenCode::kOk;
  uint64_t value = 0;   // the detail the code names
  int systemError = 0;  // the system's error number, where the system refused

  bool Ok() const { return code == OpenCode::kOk; }
  static OpenResult Fail(OpenCode code, uint64_t value = 0, int systemError = 0)
  {
    return OpenResult{code, value, systemError};
  }
};

// What the reader kept of a damaged file that still opens: the file is shown, and the shell
// warns that it is damaged and how many records it keeps. The log gets the reader's own line.
enum class DamageCode : uint8_t {
  kNone = 0,
  kRegionPastEnd,      // the record region the head gives reaches past the end of the file
  kRegionOverSection,  // the record region reaches into another section of the file
  kCutInRecord,        // the file ends inside a record
  kSectionPastEnd,     // the records are whole, but sections the head points at reach past the
                       // end of the file (sections: their directory entries)
  kStepsUnreadable,    // the file holds its step section, but it does not decode: the records are
                       // shown through the length found in them, without the values it names
  kRegionNotWholeRecords,  // the record region is not whole records, and the file goes on after it
};

struct OpenDamage {
  DamageCode code = DamageCode::kNone;
  uint64_t recordsKept = 0;  // whole records kept of the region
  uint16_t sections = 0;     // kSectionPastEnd: bit n for directory entry n of each such section

  bool Damaged() const { return code != DamageCode::kNone; }
};

// The code's name in code ("missing", "bad magic", ...), for logs and tests.
const char* OpenCodeName(OpenCode code);

// The message for the user: English when `english`, else Chinese.
std::wstring OpenResultText(const OpenResult& result, bool english);
// The same in the language manager's current language.
std::wstring OpenResultText(const OpenResult& result);

// The damage's name in code ("region past the end", ...), for logs and tests.
const char* DamageCodeName(DamageCode code);
// The warning for the user (empty for an undamaged file): English when `english`, else Chinese.
std::wstring OpenDamageText(const OpenDamage& damage, bool english);
// The same in the language manager's current language.
std::wstring OpenDamageText(const OpenDamage& damage);

// The command-line tools' words (Chinese, in UTF-8): why a file did not open (a pipe, device or
// socket is "不是普通文件", as the settings readers name it; every other cause is the reader's own
// message, with the system's words where the system refused), and the one-line warning for a damaged file, which names the file as the program's
// message box does.
std::string ToolOpenCause(const OpenResult& result);
std::string ToolDamageWarning(const OpenDamage& damage, const std::string& path);
