// Fuzz target of the parameter profile: any bytes as the profile file, opened and read through
// the lookups the program makes (nested sections, numbers, colours), then written back as text.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "platform/base/codepage.h"
#include "toolkit/xml_profile.h"

namespace {

struct TempFile {
  std::string path = "/tmp/ketrin_xml_profile_fuzz_" + std::to_string(getpid()) + ".xml";
  ~TempFile() { unlink(path.c_str()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const TempFile file;
  {
    std::ofstream out(file.path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  NS_ZEQ::CXmlProfile profile;
  if (!profile.Open(platform::Utf8ToWide(file.path)) || !profile.Root())
    return 0;
  profile.GetInt(L"KetrinParameter", L"Number", 7);
  profile.GetInt(L"KetrinParameter\\Grid", L"Width", 0);
  NS_ZEQ::CXmlProfile::GetColor(profile.GetString(L"KetrinParameter\\Colors", L"Back", L""));
  profile.GetString(L"S", L"K", L"none");
  for (const TiXmlElement* e = profile.Root()->FirstChildElement(); e; e = e->NextSiblingElement())
    profile.GetString(platform::Utf8ToWide(e->Value()).c_str(), L"value", L"");
  (void)NS_ZEQ::CXmlProfile::DocumentText(*profile.Root()->GetDocument());
  return 0;
}
