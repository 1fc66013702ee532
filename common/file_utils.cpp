/*
 * Turns narrow GBK paths into UTF-8 file-system paths and builds existence tests, folder creation
 * and name shortening on them. Decoding comes before any look at separators, because a GBK trail
 * byte can equal a backslash; FitNameComponents, which must return narrow text, gets the same
 * effect by stepping over whole characters. The server-program tests are plain existence tests on
 * one file name in a folder. No state is kept between calls.
 */
#include "common/file_utils.h"

#include "common/shared_constants.h"
#include "platform/base/codepage.h"
#include "platform/base/fs.h"

#include <glob.h>

#include <cstring>
#include <cwchar>

namespace {

// The wide path with every separator '/': a backslash of the narrow text is a separator, an
// escaped one (a backslash within a file-system name) is not.
std::wstring DecodeWithSlashes(const std::string& gbkPath)
{
  std::wstring wide;
  size_t from = 0;
  auto plain = [&](size_t end) {
    std::wstring piece =
        platform::GbkPathToWide(std::string_view(gbkPath).substr(from, end - from));
    for (wchar_t& c : piece)
      if (c == L'\\')
        c = L'/';
    wide += piece;
  };
  for (size_t at = gbkPath.find(platform::kPathEscapeByte); at != std::string::npos;
       at = gbkPath.find(platform::kPathEscapeByte, at + 1)) {
    // Other escapes stay in the current run and are decoded with it; just the escaped backslash
    // must bypass the mapping to '/' in plain.
    if (platform::PathEscapeAt(std::string_view(gbkPath).substr(at)) != L'\\')
      continue;
    plain(at);
    wide += L'\\';
    from = at + platform::kPathEscapeBytes;
    // The loop searches from at + 1, so this resumes exactly at the first byte after the escape.
    at = from - 1;
  }
  plain(gbkPath.size());
  return wide;
}

// Bytes of one character of a narrow path starting at `at` (a lead byte takes its trail with it,
// an escape its digits).
size_t GbkCharAt(const std::string& text, size_t at)
{
  if (platform::PathEscapeAt(std::string_view(text).substr(at)) != 0)
    return platform::kPathEscapeBytes;
  const unsigned char c = static_cast<unsigned char>(text[at]);
  return platform::IsGbkLeadByte(c) && at + 1 < text.size() ? 2 : 1;
}

size_t FsBytes(const std::string& gbkPath)
{
  return platform::WideToUtf8(platform::GbkPathToWide(gbkPath)).size();
}

// One component cut from its end (before its extension when it is the last one) until its
// file-system form fits.
std::string FitComponent(const std::string& name, bool last)
{
  if (FsBytes(name) <= kMaxNameComponentBytes)
    return name;
  size_t stemEnd = name.size();
  if (last) {
    const size_t dot = name.rfind('.');
    // A dot at the start is part of the name, not an extension. An extension counts only up to 127
    // bytes of UTF-8 (127 * 2 = 254), so that it cannot crowd out the stem.
    if (dot != std::string::npos && dot > 0 &&
        FsBytes(name.substr(dot)) * 2 <= kMaxNameComponentBytes)
      stemEnd = dot;
  }
  const std::string tail = name.substr(stemEnd);
  // The tail is paid for first. With ".qdr" and three-byte characters, 4 + 83 * 3 = 253 fits and
  // an 84th character would make 256, so 83 are kept.
  size_t used = FsBytes(tail);
  size_t end = 0;  // the stem's characters up to here fit
  while (end < stemEnd) {
    const size_t length = GbkCharAt(name, end);
    const size_t bytes = FsBytes(name.substr(end, length));
    if (used + bytes > kMaxNameComponentBytes)
      break;
    used += bytes;
    end += length;
  }
  return name.substr(0, end) + tail;
}

}  // namespace

std::string FitNameComponents(const std::string& gbkPath)
{
  std::string out;
  size_t start = 0;
  // The loop runs once at the end position too, which flushes the last component; after a trailing
  // separator that component is empty.
  for (size_t at = 0; at <= gbkPath.size();) {
    if (at == gbkPath.size() || gbkPath[at] == '/' || gbkPath[at] == '\\') {
      const bool last = at == gbkPath.size();
      out += FitComponent(gbkPath.substr(start, at - start), last);
      if (!last)
        out += gbkPath[at];
      start = ++at;
      continue;
    }
    at += GbkCharAt(gbkPath, at);
  }
  return out;
}

std::string NativePath(const std::string& gbkPath)
{
  return platform::WideToUtf8(DecodeWithSlashes(gbkPath));
}

std::string GetModuleDirA()
{
  return platform::FsPathToGbkPath(platform::ProgramDir());
}

bool IsFileExistA(const char* path)
{
  if (path == nullptr || *path == '\0')
    return false;
  const std::string native = NativePath(path);
  if (native.find_first_of("*?") == std::string::npos)
    return platform::PathExists(native);
  glob_t g;
  // Zeroed so that globfree has a valid structure to work on even when glob fails.
  std::memset(&g, 0, sizeof g);
  // GLOB_NOESCAPE keeps a backslash in a name an ordinary character; sorting is skipped because
  // just the number of matches matters.
  const int rc = glob(native.c_str(), GLOB_NOSORT | GLOB_NOESCAPE, nullptr, &g);
  const bool found = rc == 0 && g.gl_pathc > 0;
  globfree(&g);
  return found;
}

bool IsFileExist(const std::string& path)
{
  return IsFileExistA(path.c_str());
}

bool CreateMultiDir(const std::string& path)
{
  const std::wstring wide = DecodeWithSlashes(path);
  if (platform::PathExists(platform::WideToUtf8(wide)))
    return true;
  bool outcome = false;
  for (size_t p = wide.find(L'/'); p != std::wstring::npos; p = wide.find(L'/', p + 1)) {
    if (p == 0 || wide[p - 1] == L'/')
      continue;  // the root, or a doubled separator: no folder ends here
    const std::string prefix = platform::WideToUtf8(wide.substr(0, p));
    if (platform::PathExists(prefix))
      continue;
    outcome = platform::CreateDir(prefix);
  }
  return outcome;
}

bool IsServerProgramIn(const std::string& folder)
{
  return IsFileExist(folder + ServerProgramName + ".exe");
}

bool IsServerProgramPresent()
{
  return IsServerProgramIn(GetModuleDirA());
}

bool ModuleExeExists()
{
  return IsServerProgramIn(GetModuleDirA());
}

std::wstring GbkToWide(const char* text)
{
  if (text == nullptr)
    return std::wstring();
  return platform::GbkToWide(text);
}

std::unique_ptr<wchar_t[]> AnsiToWide(const char* text)
{
  if (text == nullptr)
    return nullptr;
  const std::wstring wide = platform::GbkToWide(text);
  auto out = std::make_unique<wchar_t[]>(wide.size() + 1);
  std::wmemcpy(out.get(), wide.data(), wide.size());
  out[wide.size()] = L'\0';
  return out;
}
