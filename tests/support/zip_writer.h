// A zip package written from named parts (deflated), for tests and benchmarks that give the
// template reader packages of their own making. Header only; the user links minizip (the
// workbook library does).
#pragma once

#include <zip.h>

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Writes the parts at path (replacing what stood there); false when any step failed.
inline bool WriteZip(const std::string& path,
                     const std::vector<std::pair<std::string, std::string>>& parts)
{
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr)
    return false;
  bool ok = true;
  for (const auto& [name, bytes] : parts) {
    ok = ok && zipOpenNewFileInZip64(zip, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr,
                                     Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1) == ZIP_OK;
    ok =
        ok && zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK;
    ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
  }
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

}  // namespace testsupport
