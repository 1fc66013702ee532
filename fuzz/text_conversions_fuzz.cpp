// Fuzz target over the text parsers that read settings and user input: hexadecimal byte texts,
// durations, integers, splitting and replacing, the regular-expression checks of the narrow
// conversions and of the in-house string, and the escapes of narrow paths and their file-system
// names. The input is split at its first NUL byte into a pattern (kept short: patterns are short
// settings) and a text.
#include "common/conversions.h"
#include "common/file_utils.h"
#include "common/my_string.h"
#include "platform/base/codepage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string all(reinterpret_cast<const char*>(data), size);
  const size_t nul = all.find('\0');
  std::string pattern = nul == std::string::npos ? std::string() : all.substr(0, nul);
  const std::string text = nul == std::string::npos ? all : all.substr(nul + 1);
  if (pattern.size() > 64)
    pattern.resize(64);

  uint8_t bytes[kHexBytesMax];
  uint32_t count = 0xFFFFFFFFu;
  if (HexStrToBytes(text, bytes, count) && (count == 0 || count > kHexBytesMax))
    __builtin_trap();
  uint64_t seconds = 0;
  (void)HmsToSeconds(text, seconds);
  int32_t value = 0;
  (void)StrToInt(text, value);

  std::vector<std::string> pieces;
  SplitStr(text, pattern, pieces);
  size_t total = 0;
  for (const auto& p : pieces)
    total += p.size();
  if (total > text.size())
    __builtin_trap();
  std::string changed = text;
  ReplaceAll(pattern, "", changed);
  if (changed.size() > text.size())
    __builtin_trap();

  (void)RegexMatchStr(pattern, text);

  // A narrow path read back and written again reads back the same characters.
  const std::wstring path = platform::GbkPathToWide(text);
  if (platform::GbkPathToWide(platform::WideToGbkPath(path)) != path)
    __builtin_trap();
  // The narrow path of a file-system path names that path again: its backslashes (no separators
  // there) and characters outside code page 936 come back as they were.
  const std::string fsPath = text.substr(0, text.find('\0'));
  if (NativePath(platform::FsPathToGbkPath(fsPath)) != fsPath)
    __builtin_trap();

  const NS_ZEQ::CMyStringW wide(platform::GbkToWide(text));
  const std::wstring widePattern = platform::GbkToWide(pattern);
  std::vector<std::wstring> out;
  const int32_t n = wide.RegexSplit(widePattern.c_str(), out);
  if (n != static_cast<int32_t>(out.size()))
    __builtin_trap();
  (void)wide.RegexCount(widePattern.c_str());
  std::unique_ptr<NS_ZEQ::CMyStringW[]> parts;
  int32_t partCount = 0;
  wide.Split(widePattern.c_str(), parts, partCount);
  return 0;
}
