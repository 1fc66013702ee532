// Fuzz target of the custom report's settings: any bytes as the parameter profile, the record
// loaded over a small grid (defaults first), written back and loaded again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/profile_bytes.h"
#include "platform/base/codepage.h"
#include "program/reports/report_setting.h"
#include "toolkit/xml_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  NS_ZEQ::CXmlProfile profile;
  if (!fuzzsupport::OpenProfileFromBytes(profile, data, size))
    return 0;
  reports::ReportSettingSource grid;
  grid.cycleStates.assign(reports::kCustomCycleColumns, 1);
  grid.stepStates = {1, 0, 1};
  grid.recordStates = {0, 1};
  reports::CReportSetting setting;
  reports::SetReportDefaults(setting, grid);
  reports::LoadReportSetting(profile, grid, setting);
  reports::SaveReportSetting(profile, setting);
  reports::CReportSetting again;
  reports::LoadReportSetting(profile, grid, again);
  if (again.m_bTestInfo != setting.m_bTestInfo || again.m_nToStep != setting.m_nToStep)
    __builtin_trap();  // what was written must read back
  return 0;
}
