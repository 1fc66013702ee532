#include "common/file_utils.h"

#include "common/shared_constants.h"
#include "platform/base/codepage.h"
#include "platform/base/fs.h"

#include <glob.h>

#include <cstring>
#include <cwchar>

namespace {

std::wstring DecodeWithSlashes(const std::string& gbkPath)
{
  std::wstring wide = platform::GbkToWide(gbkPath);
  for (wchar_t& c : wide)
    if (c == L'\\')
      c = L'/';
  return wide;
}

}  // namespace

std::string NativePath(const std::string& gbkPath)
{
  return platform::WideToUtf8(DecodeWithSlashes(gbkPath));
}

std::string GetModuleDirA()
{
  return platform::Utf8ToGbk(platform::ProgramDir());
}

bool IsFileExistA(const char* path)
{
  if (path == nullptr || *path == '\0')
    return false;
  const std::string native = NativePath(path);
  if (native.find_first_of("*?") == std::string::npos)
    return platform::PathExists(native);
  glob_t g;
  std::memset(&g, 0, sizeof g);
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
