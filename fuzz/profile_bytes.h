// For the fuzz targets that read a parameter profile: the bytes written to a profile file of
// the process's own (removed at its end) and opened there, as the program opens its profile.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "platform/base/codepage.h"
#include "toolkit/xml_profile.h"

namespace fuzzsupport {

// True when the bytes opened as a profile with a root element.
inline bool OpenProfileFromBytes(NS_ZEQ::CXmlProfile& profile, const uint8_t* data, size_t size)
{
  struct TempFile {
    std::string path = "/tmp/ketrin_profile_fuzz_" + std::to_string(getpid()) + ".xml";
    ~TempFile() { unlink(path.c_str()); }
  };
  static const TempFile file;
  {
    std::ofstream out(file.path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  return profile.Open(platform::Utf8ToWide(file.path)) && profile.Root();
}

}  // namespace fuzzsupport
