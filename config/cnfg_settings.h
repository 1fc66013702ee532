// The settings record: the typed snapshot of the configuration that the program reads at run
// time. One field per configuration item that some part of the test system needs, holding the
// item's value already converted to the field's type.
//
// A record is filled from a container that has been defined and loaded (CCnfgMng); it keeps
// copies only, so the container may be discarded right after the fill. Fields of the service
// (the second block below) are filled only from a container whose client flag is clear, from its
// service set; a client container leaves them at their start values.
//
// Each deliverable keeps one process-wide record behind GetInstance(); the program fills it once
// at start-up on its user-interface thread, before any worker thread exists. The record has no
// lock. The log's configuration reload fills a local record of its own.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CCnfgMng;

class CCnfgSettings {
public:
  // Number of data-type units (index: data-type number).
  static constexpr size_t kDataUnitCount = 17;

  // Every field at its start value, the 17 data-type units with their names included (the names
  // of units without a text come from the language manager).
  CCnfgSettings();
  ~CCnfgSettings() = default;

  // The process-wide record of this deliverable, constructed on the first call (thread-safe).
  static CCnfgSettings& GetInstance();

  // Copies the values of a defined and loaded container into the record; every field written is
  // overwritten. Reports nothing. The second form takes the program folder (GBK, ending in a
  // separator) that empty export and report folders are built from; the first uses
  // GetModuleDirA.
  void FromItems(const CCnfgMng& mng);
  void FromItems(const CCnfgMng& mng, const std::string& programDir);

  // --- language, servers, units, list columns ---
  int32_t m_nLanguage = 0;                    // index of the enabled language: 0 Chinese, 1 English
  std::map<int32_t, std::string> m_mapSvrIP;  // 1..10 -> server address ("" when not set)
  std::vector<int32_t> m_vcDataUnit;          // data type -> unit code
  std::vector<std::string> m_vcDataUnitName;  // data type -> unit name
  std::map<int32_t, bool> m_mapListShow;      // list column 0..12 -> shown

  // --- default protection limits (capacities in mA·s) ---
  double m_dCCVoltLower = 0, m_dCCVoltUpper = 0, m_dCCCurrLower = 0, m_dCCCurrUpper = 0,
         m_dCCCapUpper = 0;
  double m_dDCVoltLower = 0, m_dDCVoltUpper = 0, m_dDCCurrLower = 0, m_dDCCurrUpper = 0,
         m_dDCCapUpper = 0;
  double m_dRestVoltLower = 0, m_dRestVoltUpper = 0, m_dRestCurrLower = 0, m_dRestCurrUpper = 0,
         m_dRestCapUpper = 0;

  // --- small-icon rows (option numbers: 1 voltage ... 7 auxiliary voltage) and colours ---
  int32_t m_nSmallIconRow[6] = {1, 2, 4, 5, 6, 7};
  uint32_t m_clrChg = 0, m_clrDChg = 0, m_clrRest = 0, m_clrOther = 0, m_clrTestFinish = 0,
           m_clrNG = 0, m_clrStop = 0, m_clrPause = 0, m_clrFree = 0, m_clrWarn = 0;

  // --- data downloader and export patterns ---
  bool m_bShowChlInfo = false;
  bool m_bShowQdrFilePath = false;
  int32_t m_nQdrSaveDays = 0;
  std::string m_strQdrExportDirPath;
  std::string m_strReportExportDirPath;

  // --- barcodes ---
  bool m_bInsertBarcode = false;
  bool m_bModifyBarcode = false;
  int32_t m_nBarcodeRowHeight = 0;
  int32_t m_nBarcodeSizeMax = 0;
  int32_t m_nBarcodeSizeMin = 0;
  std::vector<std::string> m_vcBarcodeSymbol;
  bool m_bBarcodeShowType = false;
  bool m_bBarcodePlayBack = false;
  bool m_bBarcodeFromSMBUS = true;
  uint8_t m_btBarcodeFrom = 0;

  // --- calibration ---
  std::string m_strCaliFilePath;
  std::string m_strCaliDefaultReportName;
  std::string m_strCaliFileFormat;
  int32_t m_nCaliPointPercentageMax = 0;
  int32_t m_nCaliPointPercentageMin = 0;
  std::string m_strPDFLeftTopLogoPath;
  std::string m_strPDFRightBottomLogoPath;
  std::string m_strCaliPDFRightTopString;
  std::string m_strCheckPDFRightTopString;
  std::string m_strPDFLeftBottomString;
  std::string m_strPDFRightBottomString;
  int32_t m_nCaliReportSaveDays = 0;
  std::string m_strCaliFilenameSuffix;
  std::string m_strCurrCaliDate;
  std::string m_strMeterCerNum;
  std::string m_strShuntCerNum;
  float m_fEnvirTemp = 0;
  float m_fEnvirHumid = 0;
  bool m_bCaliIsDebug = false;

  // --- client log (the three detail switches have no item and stay off) and meter address ---
  bool m_bLogWriteVerboseRT = false;
  bool m_bLogWriteVerboseDF = false;
  bool m_bLogWriteTrace = false;
  bool m_bLogWriteHit = false;
  bool m_bLogWriteWarn = false;
  bool m_bLogWriteError = false;
  bool m_bLogWriteSeriError = false;
  int32_t m_nLogTime = 0;  // seconds
  std::string m_strInsertMeterIP;

  // --- service: debug flag and log (filled only from a container that is no client) ---
  bool m_bSrvcIsDebug = false;
  bool m_bSrvcLogWriteVerboseRT = false;
  bool m_bSrvcLogWriteVerboseDF = false;
  bool m_bSrvcLogWriteTrace = false;
  bool m_bSrvcLogWriteHit = false;
  bool m_bSrvcLogWriteWarn = false;
  bool m_bSrvcLogWriteError = false;
  bool m_bSrvcLogWriteSeriError = false;
  int32_t m_nSrvcLogTime = 0;  // seconds

  // --- press bed ---
  int32_t m_nPressRepeatCount = 0;
  double m_dPressCurr = 0;
  double m_dPressTestTime = 0;
  double m_dPressRate = 0;

  // --- service: record-count warning (ten thousands of records; 0 = no limit) ---
  int32_t m_nRecordWarn = 0;

  // --- service: channel calibration ---
  int32_t m_nMaxReSampleCount = 2;
  int32_t m_nSmallCurrChlCVCurrValue = 4096;
  int32_t m_nLargeCurrChlCVBaseCurrValue = 8192;
  int32_t m_nLargeCurrChlCCVoltValue = 61440;
  int32_t m_nSmallCurrChlWaitMilliSecond = 3000;
  int32_t m_nCVMoreWaitMilliSecond = 1500;
  int32_t m_nLargeCurrChlWaitMilliSecond = 3500;
  int32_t m_nChlChgDChgStartDelay = 2000;
  int32_t m_nAuxChlWaitMilliSecond = 1200;
  int32_t m_nSampleDataStrictCheck = 1;
  int32_t m_nSampleWhileWait = 0;
  int32_t m_nFailSampleAndContinue = 1;
  int32_t m_nMiddReConnect = 1;
  int32_t m_nSampleDiffPercent = 10;
  int32_t m_nPreheatRange = 4;
  int32_t m_nPreheatPer = 25;
  int32_t m_nCCPreheatTimeCali = 300;
  int32_t m_nDCPreheatTimeCali = 300;
  int32_t m_nCCPreheatTimeCheck = 300;
  int32_t m_nDCPreheatTimeCheck = 300;

  // --- service: network and database ---
  int32_t m_nMaxTCPCnnctCount = 300;
  int32_t m_nWorkThreadCount = 8;
  int32_t m_nBufCount = 2048;
  int32_t m_nBufFileSeconds = 300;  // seconds

private:
  void FromServiceItems(const CCnfgMng& mng);
};
