// Fuzz target of the parameter profile: any bytes as the profile file, opened and read through
// the lookups the program makes (nested sections, numbers, colours), then written back as text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/profile_bytes.h"
#include "platform/base/codepage.h"
#include "toolkit/xml_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  NS_ZEQ::CXmlProfile profile;
  if (!fuzzsupport::OpenProfileFromBytes(profile, data, size))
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
