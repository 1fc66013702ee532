// CReportSetting: the custom report's choices (which sheets, their names, the unit-scheme and
// test-information items, the cycle and step ranges, the step kinds, the columns of the three
// grid layers, the curve groups and the auxiliary tables), and their place in the parameter
// profile under "KetrinParameter\Report\CustomReport".
//
// The record is plain data. The settings dialog owns one, fills it with SetReportDefaults and
// LoadReportSetting when it opens, lets its pages push their controls into it and writes it with
// SaveReportSetting before a custom export; the writer only reads it during the export.
//
// The grid's column states are not part of the profile's say: the step and record columns
// always follow what the grid shows (the stored "bStepCols" and "bRecordCols" are written but
// never read), and the cycle columns fall back to the grid when the stored text has another
// length.
//
// Free functions without state; the profile belongs to the caller's thread (the window thread).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace NS_ZEQ {
class CXmlProfile;
}

namespace reports {

// The test-information items, in the order of m_bTestInfo.
enum TestInfoItem : int {
  kInfoStartStep = 0,
  kInfoCycleCount,
  kInfoBatch,
  kInfoCreator,
  kInfoDeviceRange,
  kInfoRemark,
  kInfoStepPlan,
  kInfoStartTime,
  kInfoBarcode,
  kTestInfoItems,
};
inline constexpr size_t kCustomCycleColumns = 24;

struct CReportSetting {
  bool m_bUnitProj = false;
  bool m_bHasUnit = false;
  std::array<bool, kTestInfoItems> m_bTestInfo{};
  bool m_bAllCycle = false;
  int32_t m_nFromCycle = 0;
  int32_t m_nToCycle = 0;
  std::array<bool, kCustomCycleColumns> m_bCycleCols{};
  bool m_bAllStep = false;
  int32_t m_nFromStep = 0;
  int32_t m_nToStep = 0;
  std::vector<bool> m_vStepCols;  // bit i: step text i
  bool m_bAllStepKind = false;
  bool m_bChargeStep = false;
  bool m_bDischargeStep = false;
  bool m_bRecAllCycle = false;
  int32_t m_nRecFromCycle = 0;
  int32_t m_nRecToCycle = 0;
  bool m_bRecAllStep = false;
  int32_t m_nRecFromStep = 0;
  int32_t m_nRecToStep = 0;
  bool m_bRecAllStepKind = false;
  bool m_bRecChargeStep = false;
  bool m_bRecDischargeStep = false;
  std::vector<bool> m_vRecordCols;  // bit k - 1: record page item k (record text k - 1)
  std::wstring m_strGroupsName;     // a curve-group string
  bool m_bAuxVol = false;
  bool m_bAuxTemp = false;
  bool m_bReportUnit = false;
  bool m_bReportTest = false;
  bool m_bReportCycle = false;
  bool m_bReportStep = false;
  bool m_bReportRecord = false;
  bool m_bReportCurve = false;
  bool m_bReportAux = false;
  std::wstring m_strSheetName_Unit;
  std::wstring m_strSheetName_Test;
  std::wstring m_strSheetName_Cycle;
  std::wstring m_strSheetName_Step;
  std::wstring m_strSheetName_Record;
  std::wstring m_strSheetName_Curve;
  std::wstring m_strSheetName_Aux;
};

// What the defaults come from: the grid's column states of its cycle, step and record layers
// (one byte per column, non-zero for a shown column) and the curve view's curve-group string.
struct ReportSettingSource {
  std::vector<uint8_t> cycleStates;
  std::vector<uint8_t> stepStates;
  std::vector<uint8_t> recordStates;
  std::wstring curveGroups;
};

// The section of the record in the profile.
inline constexpr const wchar_t* kCustomReportSection = L"KetrinParameter\\Report\\CustomReport";

// Every switch on, every range 0, the columns from the grid, the curve view's groups, the sheet
// names "Unit", "test", "cycle", "step", "record", "curve", "aux".
void SetReportDefaults(CReportSetting& setting, const ReportSettingSource& grid);
// Sets every field again from the profile (SetReportDefaults first: the items a short
// "TestInfoSetting" leaves out keep their values). A missing boolean element reads true, one
// without "value" false; a stored number counts as true when it is not 0 for the seven sheet
// switches, "bUnitProj", "bHasUnit" and the cycle page's "bAllCycle", and only when it is 1
// for the other booleans.
void LoadReportSetting(NS_ZEQ::CXmlProfile& profile, const ReportSettingSource& grid,
                       CReportSetting& setting);
// Writes every key (missing elements are made); the caller writes the profile file.
void SaveReportSetting(NS_ZEQ::CXmlProfile& profile, const CReportSetting& setting);

}  // namespace reports
