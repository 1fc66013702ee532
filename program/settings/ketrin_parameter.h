// The viewer's settings in the parameter profile "ketrin_param.r5.xml": every key lies under the
// section word "KetrinParameter". Values the views read often are loaded into plain members by
// LoadAllParameters; the rest have one getter or setter each. The object also holds the table of
// per-file view layouts behind the layout file "KETRIN_CUSTOMCFG.xml".
//
// Named configurations: the setters and getters that take a configuration name N address the
// section "KetrinParameter" + N + "\" + group, with "DEFAULT" standing for the empty name (so
// "DEFAULT" gives KetrinParameter\CalcABS and "A" gives KetrinParameterA\CalcABS). The width
// getters append N to the key instead; the width setters always write the plain key.
//
// Setters without a configuration name update the member and the profile together; the named
// setters change only the profile (members follow at the next LoadAllParameters). Nothing reaches
// the file before the profile is closed. Getters fall back to their defaults when the profile or
// the key is missing; an element without a value reads 0 through the integer getters.
//
// The profile and the unit scheme are the caller's and outlive this object. One thread (the
// user-interface thread) uses it, with one exception: the table of saved layouts (LoadCustomCfg,
// FindCustomCfg, SaveCustomCfg) is also read by a file's opening on its worker thread while a
// closing window saves into it, so those three take the table's lock (m_layoutLock, taken alone).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "program/settings/layout_table.h"
#include "program/settings/view_layout.h"

namespace NS_ZEQ {
class CXmlProfile;
}
namespace VYK90 {
struct VarInfoTable;
}
class CUnitScheme;

class CKetrinParameter {
public:
  static constexpr const wchar_t* kDefaultConfig = L"DEFAULT";
  static constexpr const char* kCustomCfgFile = "KETRIN_CUSTOMCFG.xml";
  // Most table-label entries read from the profile; a larger ParamTotal is cut to this.
  static constexpr int kMaxTableLabels = 1024;

  // The layout file path defaults to "KETRIN_CUSTOMCFG.xml" in the program's data folder
  // (platform::WritableDataDir).
  CKetrinParameter(NS_ZEQ::CXmlProfile* profile, CUnitScheme* units,
                   std::string customCfgPath = std::string());

  // Loads the members, then the unit scheme, then the layout table. False (and an error line)
  // while the version is 0. A division mode other than 1, 2, 3 and 5, a start step or step count
  // below 1, a platform kind outside 0..2 and a voltage that is no finite number are put back to
  // their defaults, in the profile too, and logged. The platform voltage and its tolerance are
  // read back as the settings dialog stored them.
  bool LoadAllParameters();

  void SetSplitterOffsetLeftScale(int percent);
  int GetSplitterOffsetLeftScale();  // -1 (and an error line) while the version is 0
  void SetLanguageType(int language);
  void SetGSTType(int value);
  int GetGSTType();  // a missing key (or a stored -1) is written as 1 and gives 1

  bool SetABSCapacity(bool flag, const wchar_t* config = kDefaultConfig);
  bool SetABSEnergy(bool flag, const wchar_t* config = kDefaultConfig);
  bool SetPlatVol(double value, const wchar_t* config = kDefaultConfig);
  bool SetPlatVolRange(double value, const wchar_t* config = kDefaultConfig);
  bool SetActiveSubstrate(double value, const wchar_t* config = kDefaultConfig);
  bool SetCycleType(int type, const wchar_t* config = kDefaultConfig);
  bool SetCycleTypeRange(int start, int length, const wchar_t* config = kDefaultConfig);  // true
  bool SetSupperCap(double low, double high, const wchar_t* config = kDefaultConfig);
  bool SetPlatformKind(int kind, const wchar_t* config = kDefaultConfig);

  std::wstring GetExportPath();
  bool SetExportPath(const std::wstring& path);
  std::wstring GetFilterSavePath();
  bool SetFilterSavePath(const std::wstring& path);
  bool SetExportKind(int value);
  bool SetExportCycleKind(int value);
  bool SetExportFmt(int value);

  uint32_t GetPanelBk();          // colour, red in the low byte
  std::wstring GetCurveGroups();  // the default group of two curves when none is stored
  bool SetCurveGroups(const std::wstring& text);
  std::wstring FormatCurveGroup();

  // The first item fills a..d; each later item appends one number to each list.
  void GetRulerScaleLine(int& a, int& b, int& c, int& d, std::vector<int>& list1,
                         std::vector<int>& list2, std::vector<int>& list3, std::vector<int>& list4);
  // One item per entry of list1; a shorter list gives 0 for the entries it lacks.
  bool SetRulerScaleLine(int a, int b, int c, int d, const std::vector<int>& list1,
                         const std::vector<int>& list2, const std::vector<int>& list3,
                         const std::vector<int>& list4);

  int GetAddLostAuxDataState();

  void GetCycleLayerStatus(std::vector<uint32_t>& ids, const wchar_t* config = kDefaultConfig);
  // The step layer keeps, besides the catalogue's ids, the main variables and auxiliary range
  // columns of the file whose columns are asked for: `table` is that file's column table (not
  // owned; null: the catalogue's ids only).
  void GetStepLayerStatus(std::vector<uint32_t>& ids, const VYK90::VarInfoTable* table,
                          const wchar_t* config = kDefaultConfig);
  void GetRecordLayerStatus(std::vector<uint32_t>& ids, const wchar_t* config = kDefaultConfig);

  void GetCycleLayerWidth(std::vector<int>& widths, const wchar_t* config = kDefaultConfig);
  void GetStepLayerWidth(std::vector<int>& widths, const wchar_t* config = kDefaultConfig);
  void GetRecordLayerWidth(std::vector<int>& widths, const wchar_t* config = kDefaultConfig);
  // Widths are clamped to 20..200; the configuration name is not used.
  bool SetCycleLayerWidth(const std::vector<int>& widths, const wchar_t* config = kDefaultConfig);
  bool SetStepLayerWidth(const std::vector<int>& widths, const wchar_t* config = kDefaultConfig);
  bool SetRecordLayerWidth(const std::vector<int>& widths, const wchar_t* config = kDefaultConfig);

  void GetCycleShowCount(int& showAll, int& count, const wchar_t* config = kDefaultConfig);
  // Writes nothing (and logs) for a count below 1.
  bool SetCycleShowCount(int showAll, int count, const wchar_t* config = kDefaultConfig);

  int GetCapOverlay();

  // The kind of each DCIR section; with a place given, kind 1 also reads RecordCount (2) and
  // kind 2 RecordMs (200) into it.
  int GetDcrFirstKind(int* value);
  int GetDcrSecondKind(int* value);
  int GetDcrStepFirstKind(int* value);
  int GetDcrStepSecondKind(int* value);
  // A kind above 3 is ignored; a value is written to RecordCount (kind 1) or RecordMs (kind 2).
  void SetDcrStepFirstKind(int kind, const int* value);
  void SetDcrStepSecondKind(int kind, const int* value);

  std::wstring GetPulseGroup();
  std::wstring GetStepGroup();
  std::wstring GetDcrReportTemplate();
  std::wstring GetDcrReportDir();
  int GetPulsePrecisionFilterEnable();
  float GetPulsePrecisionFilterRange();
  bool SetDcrReportTemplate(const std::wstring& path);
  bool SetDcrReportDir(const std::wstring& folder);
  // The DCIR positions ("Param", nine triples) and the DCIR-P positions ("Param10", ten triples;
  // read from "Param" while "Param10" is missing), so that saving one never resets the other.
  std::wstring GetDcrReportParam();
  std::wstring GetDcrReportParam10();
  bool SetDcrReportParam(const std::wstring& text);
  bool SetDcrReportParam10(const std::wstring& text);

  int GetAuxChlTmpCheck();
  int GetAuxChlVolCheck();
  bool SetAuxChlTmpCheck(uint32_t value);
  bool SetAuxChlVolCheck(uint32_t value);

  bool GetLogLightTip();
  bool GetLogLightWarn();
  bool GetLogLightError();

  void GetConfigParam(std::vector<std::wstring>& names);

  // The password of the test system's database client login: the database refresh hands it to
  // the database library and every task file carries it. Key "DBPassWord" in the section
  // KetrinParameter/Database of the installation's profile; empty when not set (nothing writes
  // it back). Code page 936: a stored password with a character that code page cannot hold gives
  // the empty text and an error line that never shows the password.
  std::string GetDBPassWord();

  // The layout table and its file.
  void LoadCustomCfg();
  ViewLayout FindCustomCfg(int32_t key) const;
  bool SaveCustomCfg(int32_t key, uint64_t timeStamp, const ViewLayout& layout);
  const std::string& CustomCfgPath() const { return m_customCfgPath; }

  // Members (defaults are the constructor's).
  int32_t m_nVersion = 0;  // the application sets 1 after constructing
  int32_t m_nSplitterOffsetLeftScale = 50;
  bool m_bABSCapacity = false;
  bool m_bABSEnergy = false;
  std::vector<std::wstring> m_tableLabelKeys;
  std::vector<std::wstring> m_tableLabels;
  uint32_t m_nCurveSelectedColor = 255;
  int32_t m_nCycleType = 2;
  int32_t m_nCycleStart = 1;
  int32_t m_nCycleLen = 2;
  double m_dActiveSubstance = 1.0;
  int32_t m_nGSTType = 1;
  double m_dPlatVol = 3.5;
  double m_dPlatVolRange = 0.0;
  int32_t m_nPlatformKind = 2;
  double m_dSupperCapLow = 2.0;
  double m_dSupperCapHigh = 5.0;
  int32_t m_nLanguageType = 0;
  int32_t m_nDcrKind = 2;
  int32_t m_nAuxColumnCount = 0;  // set by the record grid: twice the auxiliary count
  int32_t m_nAuxCount = 0;        // set by the record grid
  mutable std::mutex m_layoutLock;  // guards m_layoutTable
  CLayoutTable m_layoutTable;

private:
  // `value` when `valid`; otherwise `def`, written into the key, with a warning in the log.
  int Corrected(const std::wstring& section, const wchar_t* key, int value, bool valid, int def);
  // Writes `def` into the key in place of the text `value`, with a warning in the log naming
  // the reader `where`.
  void CorrectedText(const std::wstring& section, const wchar_t* key, const std::wstring& value,
                     const wchar_t* def,
                     const char* where = "CKetrinParameter::LoadAllParameters");
  // Profile access that tolerates a missing profile (defaults; writes fail).
  int Int(const std::wstring& section, const wchar_t* key, int def) const;
  std::wstring Str(const std::wstring& section, const wchar_t* key, const wchar_t* def) const;
  bool PutInt(const std::wstring& section, const wchar_t* key, int value);
  bool PutStr(const std::wstring& section, const wchar_t* key, const std::wstring& value);

  NS_ZEQ::CXmlProfile* m_profile;  // not owned
  CUnitScheme* m_units;            // not owned
  std::string m_customCfgPath;     // UTF-8
};

// The cycles a test of `cycles` cycles shows when it opens (0-based, inclusive): all of them when
// ShowAllCycle is set, else the last CycleCount, and from the first when that reaches before it.
// A test without cycles shows [0, 0].
struct InitialCycles {
  uint32_t first = 0;
  uint32_t last = 0;
};
InitialCycles InitialShownCycles(bool showAll, int count, uint32_t cycles);
// The same by the viewer parameters (ShowAllCycle and CycleCount); all cycles without them.
InitialCycles OpeningCycleRange(CKetrinParameter* param, uint32_t cycles);
