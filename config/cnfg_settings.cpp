/*
 * Turns the text items of a CCnfgMng into the typed fields of a settings record. A record starts
 * with fixed data units; FromItems then reads the client item set through a Reader, which finds an
 * item by its path and converts the value text, and it adds the service values when the container
 * is no client. The container must be defined and loaded beforehand, because the fields are copies
 * that do not follow later changes to it. Empty folder texts are replaced by paths built from the
 * program folder.
 */
#include "config/cnfg_settings.h"

#include <cstdio>

#include "common/conversions.h"
#include "common/file_utils.h"
#include "config/cnfg_mng.h"
#include "config/cnfg_number.h"
#include "language/unit_codes.h"

namespace {

// The data-type units a record starts with.
constexpr int32_t kStartUnits[CCnfgSettings::kDataUnitCount] = {
    17,    0x100, 0x200, 0x300, 0x400, 0x501, 0x601, 0x700, 0x800,
    0xA00, 9,     0xB,   0xC,   0xD,   0xE,   0xF,   0x10};

// The placeholders stay in the text as they are; nothing here expands them.
const char* const kPatternFile = "%TestName%-%DevId%-%UnitId%%Chl%-%TestId%";

// Looks items up in one item set and converts their value texts.
class Reader {
public:
  // Only a reference is kept, so the item set must outlive the Reader.
  explicit Reader(const CnfgItemSet& set) : m_set(set) {}

  // FindItem needs a flag to write to, so a local one serves the callers that do not ask whether
  // the item exists.
  CCnfgItem Item(const std::string& path, bool* found = nullptr) const
  {
    bool f = false;
    CCnfgItem item = CCnfgMng::FindItem(m_set, path, f);
    if (found)
      *found = f;
    return item;
  }
  std::string Text(const std::string& path) const { return Item(path).GetValueText(); }
  int32_t Integer(const std::string& path) const { return cnfg::LeadingInt(Text(path)); }
  double Number(const std::string& path) const { return Item(path).GetNumValue(); }
  // Truncates toward zero and holds the range, so 12.9 becomes 12 and 1e12 becomes 2147483647.
  int32_t Whole(const std::string& path) const { return cnfg::TruncToInt32(Number(path)); }
  // Any text other than exactly "0" counts as set, so an empty text and "00" give true.
  bool FlagUnless0(const std::string& path) const { return Text(path) != "0"; }
  // The opposite bias: only the exact text "1" counts as set, so an empty text and "01" give
  // false.
  bool FlagIf1(const std::string& path) const { return Text(path) == "1"; }
  uint32_t Colour(const std::string& path) const { return Item(path).GetColorValue(); }
  int32_t Unit(const std::string& path) const { return StrToDataFormat(Text(path)); }
  std::vector<std::string> List(const std::string& path) const { return Item(path).GetListValue(); }

private:
  const CnfgItemSet& m_set;
};

// The default pattern of an export folder: the program folder cut before its first "Client".
std::string ExportPattern(const std::string& programDir, const char* folder, const char* ext)
{
  std::string root = programDir;
  const size_t at = root.find("Client");
  if (at != std::string::npos)
    root.erase(at);
  return root + folder + "\\%Model%\\%Batch%\\" + kPatternFile + ext;
}

}  // namespace

// Copies the table, so the unit entries are usable before any configuration has been read.
CCnfgSettings::CCnfgSettings() : m_vcDataUnit(kStartUnits, kStartUnits + kDataUnitCount)
{
  // One name per code in the same order, so that one index serves both vectors.
  for (int32_t code : m_vcDataUnit) {
    m_vcDataUnitName.push_back(DataFormatNames(static_cast<uint32_t>(code)));
  }
}

// The shared record is built at the first call, and the language guarantees that this happens once
// even if several threads arrive together. Code may still create records of its own.
CCnfgSettings& CCnfgSettings::GetInstance()
{
  static CCnfgSettings settings;
  return settings;
}

// Takes the folder from GetModuleDirA; the other form lets the caller supply it, which changes
// only the default paths.
void CCnfgSettings::FromItems(const CCnfgMng& mng)
{
  FromItems(mng, GetModuleDirA());
}

// Can be called again on the same record. Fields are overwritten, except for list columns whose
// item is absent and units that have no item. programDir should end with a separator, since names
// are appended to it directly.
void CCnfgSettings::FromItems(const CCnfgMng& mng, const std::string& programDir)
{
  // The client set is read for either kind of container; the service values at the end come in
  // addition.
  const Reader r(mng.ClientSet());

  // 1. Language.
  m_nLanguage = r.Integer("VYK\\Language");

  // 2. Servers 1 to 10, always all ten keys.
  for (int32_t n = 1; n <= 10; ++n)
    m_mapSvrIP[n] = r.Text("VYK\\SvrIP" + IntToStr(n));

  // 3. Units; entry 9 shows voltages as well. Then every name anew.
  m_vcDataUnit.resize(kDataUnitCount);
  // Only entries 1, 2 and 5 to 9 have an item. The others keep the code they already held, such as
  // 0x300 in entry 3 from the start table. With the text mV entry 1 becomes 0x101, with V it is
  // 0x100.
  m_vcDataUnit[1] = r.Unit("Unit\\Volt");
  m_vcDataUnit[9] = r.Unit("Unit\\Volt");
  m_vcDataUnit[2] = r.Unit("Unit\\Curr");
  m_vcDataUnit[5] = r.Unit("Unit\\Cap");
  m_vcDataUnit[6] = r.Unit("Unit\\Eng");
  m_vcDataUnit[7] = r.Unit("Unit\\IR");
  m_vcDataUnit[8] = r.Unit("Unit\\Power");
  // Emptied first because the loop appends: otherwise the old names would stay in front and index
  // n would still give the former unit's name.
  m_vcDataUnitName.clear();
  for (int32_t code : m_vcDataUnit) {
    m_vcDataUnitName.push_back(DataFormatNames(static_cast<uint32_t>(code)));
  }

  // 4. List columns: an entry is written only when its item exists.
  for (int32_t n = 0; n <= 12; ++n) {
    // The longest key, for column 12, has 14 characters and fits with room to spare.
    char key[50];
    std::snprintf(key, sizeof key, "UIShow\\List\\%d", n);
    bool found = false;
    // When the item is absent the map has no entry for n, or still has the one that an earlier
    // call wrote.
    const CCnfgItem item = r.Item(key, &found);
    if (found)
      m_mapListShow[n] = cnfg::LeadingInt(item.GetValueText()) != 0;
  }

  // 5. Protection limits; capacities from mAh to mA·s.
  m_dCCVoltLower = r.Number("DefPrmPrt\\CCVoltLower");
  m_dCCVoltUpper = r.Number("DefPrmPrt\\CCVoltUpper");
  m_dCCCurrLower = r.Number("DefPrmPrt\\CCCurrLower");
  m_dCCCurrUpper = r.Number("DefPrmPrt\\CCCurrUpper");
  // A limit of 2 mAh is held as 2 * 3600 = 7200 mA·s. The other two capacity limits are scaled
  // alike, while voltages and currents are taken over unscaled.
  m_dCCCapUpper = r.Number("DefPrmPrt\\CCCapUpper") * 3600;
  m_dDCVoltLower = r.Number("DefPrmPrt\\DCVoltLower");
  m_dDCVoltUpper = r.Number("DefPrmPrt\\DCVoltUpper");
  m_dDCCurrLower = r.Number("DefPrmPrt\\DCCurrLower");
  m_dDCCurrUpper = r.Number("DefPrmPrt\\DCCurrUpper");
  m_dDCCapUpper = r.Number("DefPrmPrt\\DCCapUpper") * 3600;
  m_dRestVoltLower = r.Number("DefPrmPrt\\RestVoltLower");
  m_dRestVoltUpper = r.Number("DefPrmPrt\\RestVoltUpper");
  m_dRestCurrLower = r.Number("DefPrmPrt\\RestCurrLower");
  m_dRestCurrUpper = r.Number("DefPrmPrt\\RestCurrUpper");
  m_dRestCapUpper = r.Number("DefPrmPrt\\RestCapUpper") * 3600;

  // 6. Colours.
  m_clrChg = r.Colour("ChlColor\\Chg");
  m_clrDChg = r.Colour("ChlColor\\DChg");
  m_clrRest = r.Colour("ChlColor\\Rest");
  m_clrOther = r.Colour("ChlColor\\Other");
  m_clrTestFinish = r.Colour("ChlColor\\TestFinish");
  m_clrNG = r.Colour("ChlColor\\NG");
  m_clrStop = r.Colour("ChlColor\\Stop");
  m_clrPause = r.Colour("ChlColor\\Pause");
  m_clrFree = r.Colour("ChlColor\\Free");
  m_clrWarn = r.Colour("ChlColor\\Warn");

  // 7. Data downloader; empty folders become the default patterns.
  m_bShowChlInfo = r.FlagUnless0("Dastrel\\ShowChlInfo");
  m_bShowQdrFilePath = r.FlagUnless0("Dastrel\\ShowQDRFilePath");
  m_nQdrSaveDays = r.Whole("Dastrel\\QDRSaveDays");
  m_strQdrExportDirPath = r.Text("Dastrel\\QDRExportDirPath");
  // The default is worked out at each reading from where the program lies, so it follows a moved
  // program folder as long as the item stays empty.
  if (m_strQdrExportDirPath.empty())
    m_strQdrExportDirPath = ExportPattern(programDir, "QDR", ".qdr");
  m_strReportExportDirPath = r.Text("Dastrel\\ReportExportDirPath");
  if (m_strReportExportDirPath.empty()) {
    m_strReportExportDirPath = ExportPattern(programDir, "Reports", ".xlsx");
  }

  // 8. Barcodes. The size range is "lower-upper"; a part without a number keeps its bound.
  m_bInsertBarcode = r.FlagUnless0("Barcode\\InsertBarcode");
  m_bModifyBarcode = r.FlagUnless0("Barcode\\ModifyBarcode");
  m_nBarcodeRowHeight = r.Whole("Barcode\\RowHeight");
  // These bounds apply when the text has no dash at all.
  int32_t lower = 0;
  int32_t upper = 32;
  const std::string range = r.Text("Barcode\\BarcodeSizeRange");
  // The text is split at its first dash: "8-24" gives the upper bound 24 from the part after it
  // and the lower bound 8 from the part before it.
  const size_t dash = range.find('-');
  if (dash != std::string::npos) {
    StrToInt(range.substr(dash + 1), upper);
    StrToInt(range.substr(0, dash), lower);
  }
  // An upper bound of 0 would leave no usable range, so it is replaced by 32: "5-0" gives 5 to 32.
  if (upper == 0)
    upper = 32;
  m_nBarcodeSizeMin = lower;
  m_nBarcodeSizeMax = upper;
  m_vcBarcodeSymbol = r.List("Barcode\\Symbol");
  m_bBarcodeShowType = r.FlagUnless0("Barcode\\ShowType");
  m_bBarcodePlayBack = r.FlagUnless0("Barcode\\PlayBack");
  m_bBarcodeFromSMBUS = r.FlagUnless0("Barcode\\FromSMBUS");
  const std::string from = r.Text("Barcode\\From");
  // Any text other than "1" or "2" gives 0, so the field holds no value besides these three.
  m_btBarcodeFrom = from == "0" ? 0 : from == "1" ? 1 : from == "2" ? 2 : 0;

  // 9. Press bed.
  m_nPressRepeatCount = r.Whole("PressMach\\RepeatCount");
  m_dPressCurr = r.Number("PressMach\\Curr");
  m_dPressTestTime = r.Number("PressMach\\TestTime");
  m_dPressRate = r.Number("PressMach\\PressRate");

  // 10. Small-icon rows 1 to 3; rows 4 to 6 have no item.
  m_nSmallIconRow[0] = r.Whole("SmallIconShow\\Row1");
  m_nSmallIconRow[1] = r.Whole("SmallIconShow\\Row2");
  m_nSmallIconRow[2] = r.Whole("SmallIconShow\\Row3");

  // 11. Calibration and client buffers.
  m_strCaliFilePath = r.Text("Cali\\FilePath");
  // Unlike the export folders above, this default lies inside the program folder itself, which is
  // not cut at "Client".
  if (m_strCaliFilePath.empty())
    m_strCaliFilePath = programDir + "CaliReport";
  m_strCaliDefaultReportName = r.Text("Cali\\DefaultReportName");
  m_strCaliFileFormat = r.Text("Cali\\FileFormat");
  m_nCaliPointPercentageMax = r.Whole("Cali\\CaliPointPercentageMax");
  m_nCaliPointPercentageMin = r.Whole("Cali\\CaliPointPercentageMin");
  m_strPDFLeftTopLogoPath = r.Text("Cali\\PDFLeftTopLogoPath");
  m_strPDFRightBottomLogoPath = r.Text("Cali\\PDFRightBottomLogoPath");
  m_strCaliPDFRightTopString = r.Text("Cali\\CaliPDFRightTopString");
  m_strCheckPDFRightTopString = r.Text("Cali\\CheckPDFRightTopString");
  m_strPDFLeftBottomString = r.Text("Cali\\PDFLeftBottomString");
  m_strPDFRightBottomString = r.Text("Cali\\PDFRightBottomString");
  m_nCaliReportSaveDays = r.Whole("Cali\\ReportSaveDays");
  m_strCaliFilenameSuffix = r.Text("Cali\\FilenameSuffix");
  m_strCurrCaliDate = r.Text("ClntBuffer\\CurrCaliDate");
  m_strMeterCerNum = r.Text("Cali\\MeterCerNum");
  m_strShuntCerNum = r.Text("Cali\\ShuntCerNum");
  // The number is read as a double and held as a float, so the cast makes the loss of precision
  // explicit.
  m_fEnvirTemp = static_cast<float>(r.Number("Cali\\EnvirTemp"));
  m_fEnvirHumid = static_cast<float>(r.Number("Cali\\EnvirHumid"));
  m_bCaliIsDebug = r.FlagIf1("Cali\\IsDebug");

  // 12. Client log switches and interval, then the meter address.
  m_bLogWriteHit = r.FlagIf1("LogFile\\WriteHit");
  m_bLogWriteWarn = r.FlagIf1("LogFile\\WriteWarn");
  m_bLogWriteError = r.FlagIf1("LogFile\\WriteError");
  m_bLogWriteSeriError = r.FlagIf1("LogFile\\WriteSeriError");
  m_nLogTime = r.Whole("LogFile\\Time");
  m_strInsertMeterIP = r.Text("ClntBuffer\\InsertMeterIP");

  // 13. The service's values, only from a container that is no client.
  if (!mng.IsClient())
    FromServiceItems(mng);
}

// Called by FromItems only after its check that the container is no client. The service set of a
// client container is empty, so reading it here would overwrite the service fields with the values
// of items that were not found.
void CCnfgSettings::FromServiceItems(const CCnfgMng& mng)
{
  const Reader r(mng.ServiceSet());
  m_bSrvcIsDebug = r.FlagIf1("Srvc\\IsDebug");
  m_bSrvcLogWriteHit = r.FlagIf1("SrvcLogFile\\WriteHit");
  m_bSrvcLogWriteWarn = r.FlagIf1("SrvcLogFile\\WriteWarn");
  m_bSrvcLogWriteError = r.FlagIf1("SrvcLogFile\\WriteError");
  m_bSrvcLogWriteSeriError = r.FlagIf1("SrvcLogFile\\WriteSeriError");
  // Kept apart from m_nLogTime: with a service container both are filled, one from LogFile\Time
  // and the other from SrvcLogFile\Time.
  m_nSrvcLogTime = r.Whole("SrvcLogFile\\Time");

  m_nMaxReSampleCount = r.Whole("SrvcCali\\MaxReSampleCount");
  m_nSmallCurrChlCVCurrValue = r.Whole("SrvcCali\\SmallCurrChlCVCurrValue");
  m_nLargeCurrChlCVBaseCurrValue = r.Whole("SrvcCali\\LargeCurrChlCVBaseCurrValue");
  m_nLargeCurrChlCCVoltValue = r.Whole("SrvcCali\\LargeCurrChlCCVoltValue");
  m_nSmallCurrChlWaitMilliSecond = r.Whole("SrvcCali\\SmallCurrChlWaitMilliSecond");
  m_nCVMoreWaitMilliSecond = r.Whole("SrvcCali\\CVMoreWaitMilliSecond");
  m_nLargeCurrChlWaitMilliSecond = r.Whole("SrvcCali\\LargeCurrChlWaitMilliSecond");
  m_nChlChgDChgStartDelay = r.Whole("SrvcCali\\ChlChgDChgStartDelay");
  m_nAuxChlWaitMilliSecond = r.Whole("SrvcCali\\AuxChlWaitMilliSecond");
  // This switch and the next three are held as integers but are still compared as text, so "2"
  // gives 0 and not 2.
  m_nSampleDataStrictCheck = r.FlagIf1("SrvcCali\\SampleDataStrictCheck") ? 1 : 0;
  m_nSampleWhileWait = r.FlagIf1("SrvcCali\\SampleWhileWait") ? 1 : 0;
  m_nFailSampleAndContinue = r.FlagIf1("SrvcCali\\FailSampleAndContinue") ? 1 : 0;
  m_nMiddReConnect = r.FlagIf1("SrvcCali\\MiddReConnect") ? 1 : 0;
  m_nSampleDiffPercent = r.Whole("SrvcCali\\SampleDiffPercent");
  m_nPreheatRange = r.Whole("SrvcCali\\PreheatRange");
  m_nPreheatPer = r.Whole("SrvcCali\\PreheatPer");
  m_nCCPreheatTimeCali = r.Whole("SrvcCali\\CCPreheatTimeCali");
  m_nDCPreheatTimeCali = r.Whole("SrvcCali\\DCPreheatTimeCali");
  m_nCCPreheatTimeCheck = r.Whole("SrvcCali\\CCPreheatTimeCheck");
  m_nDCPreheatTimeCheck = r.Whole("SrvcCali\\DCPreheatTimeCheck");

  m_nMaxTCPCnnctCount = r.Whole("SrvcNetwork\\MaxTCPCnnctCount");
  m_nWorkThreadCount = r.Whole("SrvcNetwork\\WorkThreadCount");
  m_nBufCount = r.Whole("SrvcNetwork\\BufCount");
  m_nBufFileSeconds = r.Whole("SrvcDB\\BufFileSeconds");
  m_nRecordWarn = r.Whole("OtherCnfg\\RecordWarn");
}
