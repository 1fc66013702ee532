#include "logging/log_path.h"

#include "platform/base/codepage.h"
#include "platform/base/fs.h"

std::string LogPathToFs(std::string_view gbkPath)
{
  std::wstring wide = platform::GbkToWide(gbkPath);
  for (wchar_t& c : wide) {
    if (c == L'\\')
      c = L'/';
  }
  std::string path = platform::WideToUtf8(wide);
  if (!path.empty() && path.front() == '/')
    return path;
  return platform::ProgramDir() + path;
}
