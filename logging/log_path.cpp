/*
 * Converts the path before testing for '/', so a leading '\' also makes it absolute.
 */
#include "logging/log_path.h"

#include "common/file_utils.h"
#include "platform/base/fs.h"

std::string LogPathToFs(std::string_view gbkPath)
{
  std::string path = NativePath(std::string(gbkPath));
  if (!path.empty() && path.front() == '/')
    return path;
  return platform::WritableDataDir() + path;
}
