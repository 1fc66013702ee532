/*
 * Decides whether the service may start by reading a small ini file afresh on each call, with no
 * state kept between calls. The path goes through NativePath to ReadKey, and the text found there
 * is turned into a number; a missing file, section or key gives empty text, which counts as 0 and
 * allows the start.
 */
#include "dblib/core/srvc_status.h"

#include <algorithm>
#include <cstdlib>

#include "common/file_utils.h"
#include "platform/base/file_io.h"

namespace {

constexpr const char* kFileName = "SrvcStatus.ini";
constexpr const char* kSection = "ExitStatus";
constexpr const char* kKey = "status";
constexpr size_t kMaxValue = 64;

std::string Trim(const std::string& s)
{
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos)
    return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

bool SameName(const std::string& a, const char* b)
{
  std::string lower;
  for (char c : a)
    lower += static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
  std::string want;
  for (const char* p = b; *p; ++p)
    want += static_cast<char>((*p >= 'A' && *p <= 'Z') ? *p - 'A' + 'a' : *p);
  return lower == want;
}

// The key's text in the section, as a profile reader gives it ("" when absent).
std::string ReadKey(const std::string& path)
{
  // A regular file only: a pipe at the path would hold the start up for ever.
  std::string text;
  if (!platform::PosixFiles().ReadWholeFile(path, text))
    return {};
  bool inSection = false;
  for (size_t at = 0; at < text.size();) {
    // A last line without a newline ends at the text's size, so at becomes size + 1 and the loop
    // stops.
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = Trim(text.substr(at, end - at));
    at = end + 1;
    if (line.empty() || line[0] == ';')
      continue;
    if (line.front() == '[') {
      size_t close = line.find(']');
      inSection = close != std::string::npos && SameName(Trim(line.substr(1, close - 1)), kSection);
      continue;
    }
    size_t eq = line.find('=');
    if (inSection && eq != std::string::npos && SameName(Trim(line.substr(0, eq)), kKey))
      return Trim(line.substr(eq + 1)).substr(0, kMaxValue);
  }
  return {};
}

}  // namespace

bool ReadSrvcExitStatusIn(const std::string& folder)
{
  std::string value = ReadKey(NativePath(folder + kFileName));
  // atol reads the leading number only: "1 ;off" gives 1 and blocks the start, "on" gives 0 and
  // allows it.
  return std::atol(value.c_str()) < 1;
}

bool ReadSrvcExitStatus()
{
  return ReadSrvcExitStatusIn(GetModuleDirA());
}
