// The application's settings for window tests of the comparison: a fresh parameter profile in a
// temporary folder, with the unit scheme and the viewer's parameters over it.
#pragma once

#include <string>

#include "platform/base/codepage.h"
#include "program/comparisonview/contrast_wnd.h"
#include "program/settings/ketrin_parameter.h"
#include "program/settings/unit_scheme.h"
#include "tests/support/temp_dir.h"
#include "toolkit/xml_profile.h"

namespace contrasttest {

struct TestProfile {
  explicit TestProfile(const char* tag)
      : dir(tag), loaded(profile.Load(platform::FsPathToWide(dir.Path() + "ketrin_param.r5.xml")))
  {
  }
  // What the main window hands the comparison.
  ContrastWndServices Services() { return {&param, &units, &profile}; }

  testsupport::TempDir dir;
  NS_ZEQ::CXmlProfile profile;
  bool loaded;  // the profile was written and opened
  CUnitScheme units{&profile};
  CKetrinParameter param{&profile, &units, dir.Path() + "KETRIN_CUSTOMCFG.xml"};
};

}  // namespace contrasttest
