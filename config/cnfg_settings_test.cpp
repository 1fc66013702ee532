/*
 * Checks how the settings record gets its values: first as constructed, then after a fill from a
 * configuration container. In most tests, catalogue items with new values are written to an XML
 * file in a temporary folder, a container is defined and loaded from that file, and the record is
 * filled from the container. Items absent from the file keep their catalogue defaults, so several
 * expectations name values that no test sets. Client and service containers are filled separately,
 * because each reads its own section. The last test skips the file and fills one record twice.
 */
#include "config/cnfg_settings.h"

#include <gtest/gtest.h>

#include <functional>

#include "config/cnfg_mng.h"
#include "config/cnfg_test_file.h"

namespace {

using cnfgtest::Defined;
using cnfgtest::FileXml;
using cnfgtest::GroupXml;
using cnfgtest::ItemXml;
using cnfgtest::SectionXml;

// Ends in a separator because folder names are appended directly: "CaliReport" becomes
// "/opt/ketrin/CaliReport".
const char* const kProgramDir = "/opt/ketrin/";

// An item whose file definition drops its pattern, so that any value text reaches the record.
CCnfgItem Raw(const std::string& path, const std::string& value)
{
  CCnfgItem item = Defined(path, value);
  item.Regex = "";
  item.CnfgType = CnfgType::Str;  // no rule of a selection or number stands in the way
  // Without options ItemXml writes an element with OptionCount 0 and no children, so the loaded
  // item has no list to hold the value against.
  item.Options.clear();
  item.OptionsForUI.clear();
  return item;
}

// Carries a test value along the whole path from file to record. GoogleTest builds a new fixture
// for each test, so the folder is shared only by the Fill calls within one test, which write the
// same file name again.
class CnfgSettingsFill : public ::testing::Test {
protected:
  // Fills record from a container (client or not) loaded from a file of the given items.
  void Fill(CCnfgSettings& record, const std::vector<CCnfgItem>& clientItems, bool client = true,
            const std::vector<CCnfgItem>& serviceItems = {}, const std::string& dir = kProgramDir)
  {
    // Each item is wrapped in a group of its own, so items with the same GroupStr end up in
    // several groups of one section.
    std::vector<std::string> clientXml, serviceXml;
    for (const CCnfgItem& i : clientItems)
      clientXml.push_back(GroupXml(i.GroupStr, {ItemXml(i)}));
    for (const CCnfgItem& i : serviceItems)
      serviceXml.push_back(GroupXml(i.GroupStr, {ItemXml(i)}));
    std::vector<std::string> sections = {SectionXml("CnfgVYKClnt", clientXml)};
    // With no service items the section is left out altogether rather than written empty. The
    // failing load in the service test depends on this.
    if (!serviceItems.empty())
      sections.push_back(SectionXml("CnfgVYKSrvc", serviceXml));
    CCnfgMng mng(client);
    // Must come before Load: the catalogue supplies the defaults of the items the file doesn't
    // mention.
    mng.DefineItems(dir);
    std::string err;
    // The result is only stored, and the record is filled even after a failed load, since one test
    // needs exactly that. Callers that expect success have to check m_loaded themselves.
    m_loaded = mng.Load(m_dir.Write("VYKCnfg.xml", FileXml(sections)), err);
    m_err = err;
    record.FromItems(mng, dir);
  }

  cnfgtest::TempDir m_dir;
  bool m_loaded = false;
  std::string m_err;
};

TEST(CnfgSettings, StartValues)
{
  const CCnfgSettings s;
  ASSERT_EQ(s.m_vcDataUnit.size(), 17u);
  ASSERT_EQ(s.m_vcDataUnitName.size(), 17u);
  // The index is the data type. The bits above the low byte follow the quantity and the low byte
  // picks the unit: 0x100 is V here, and 0x101 is mV in the fill test below. Code 17 at index 0
  // has an empty name and is also the result for an unknown unit text.
  const std::vector<int32_t> codes = {17,    0x100, 0x200, 0x300, 0x400, 0x501, 0x601, 0x700, 0x800,
                                      0xA00, 9,     0xB,   0xC,   0xD,   0xE,   0xF,   0x10};
  EXPECT_EQ(s.m_vcDataUnit, codes);
  EXPECT_EQ(s.m_vcDataUnitName[0], "");
  EXPECT_EQ(s.m_vcDataUnitName[1], "V");
  EXPECT_EQ(s.m_vcDataUnitName[3], "μs");
  EXPECT_EQ(s.m_vcDataUnitName[4], "℃");
  EXPECT_EQ(s.m_vcDataUnitName[5], "mAh");
  EXPECT_EQ(s.m_vcDataUnitName[7], "mΩ");
  // A code without a known unit is named by a message that holds the code as eight hex digits, so
  // 0xA00 appears as 0x00000A00.
  EXPECT_EQ(s.m_vcDataUnitName[9], "无效单位类型(0x00000A00)");
  EXPECT_EQ(s.m_vcDataUnitName[11], "C");
  EXPECT_EQ(s.m_vcDataUnitName[16], "无效单位类型(0x00000010)");
  EXPECT_EQ(std::vector<int32_t>(s.m_nSmallIconRow, s.m_nSmallIconRow + 6),
            (std::vector<int32_t>{1, 2, 4, 5, 6, 7}));
  EXPECT_TRUE(s.m_bBarcodeFromSMBUS);
  EXPECT_EQ(s.m_nAuxChlWaitMilliSecond, 1200);
  EXPECT_EQ(s.m_nMiddReConnect, 1);
  EXPECT_TRUE(s.m_mapSvrIP.empty());
  EXPECT_EQ(&CCnfgSettings::GetInstance(), &CCnfgSettings::GetInstance());
}

// A file with client, service and backup sections, code page 936 texts included.
TEST_F(CnfgSettingsFill, SynthesisedFileFillsTheRecord)
{
  const std::vector<CCnfgItem> client = {
      Defined("VYK\\Language", "1"),
      Defined("VYK\\SvrIP1", "192.168.1.20"),
      Defined("VYK\\SvrIP3", "10.0.0.3"),
      Defined("Unit\\Volt", "mV"),
      Defined("Unit\\Curr", "μA"),
      Defined("Unit\\Cap", "Ah"),
      Defined("Unit\\IR", "Ω"),
      Defined("UIShow\\List\\4", "0"),
      Defined("DefPrmPrt\\CCCapUpper", "1000"),
      Defined("DefPrmPrt\\DCVoltLower", "2.75"),
      Defined("ChlColor\\Chg", "0x00FF8000"),
      Defined("Dastrel\\QDRSaveDays", "45"),
      Defined("Dastrel\\QDRExportDirPath", "E:\\数据\\%Batch%.qdr"),
      Defined("Barcode\\BarcodeSizeRange", "4-20"),
      Defined("Barcode\\Symbol", "+;=;*"),
      Defined("Barcode\\From", "2"),
      Defined("Cali\\DefaultReportName", "校准报告"),
      Defined("Cali\\MeterCerNum", "证书甲-001"),
      Defined("Cali\\EnvirTemp", "-12.25"),
      Defined("Cali\\EnvirHumid", "45.5"),
      Defined("Cali\\IsDebug", "1"),
      Defined("ClntBuffer\\CurrCaliDate", "2021年9月16日"),
      Defined("LogFile\\WriteHit", "1"),
      Defined("LogFile\\Time", "600"),
      Defined("PressMach\\RepeatCount", "7"),
      Defined("SmallIconShow\\Row2", "5"),
  };
  CCnfgItem note = Defined("Cali\\PDFLeftBottomString", "页脚");
  CCnfgSettings s;
  std::vector<CCnfgItem> all = client;
  all.push_back(note);

  // The backup section comes as a section of its own.
  std::vector<std::string> clientXml;
  for (const CCnfgItem& i : all)
    clientXml.push_back(GroupXml(i.GroupStr, {ItemXml(i)}));
  // The backup section stands ahead of the client section, and a service section with its WriteHit
  // switched on follows. The client container has to load this without a message and keep the
  // service switch out of the record.
  const std::string xml = FileXml(
      {SectionXml("BakFolder", {GroupXml("BakFolder", {ItemXml(Defined("BakFolder\\flag", "1"))})}),
       SectionXml("CnfgVYKClnt", clientXml),
       SectionXml(
           "CnfgVYKSrvc",
           {GroupXml("ServerLog", {ItemXml(Defined("SrvcLogFile\\WriteHit", "1", true))})})});
  CCnfgMng mng(true);
  mng.DefineItems(kProgramDir);
  std::string err;
  ASSERT_TRUE(mng.Load(m_dir.Write("VYKCnfg.xml", xml), err)) << err;
  EXPECT_EQ(err, "");
  s.FromItems(mng, kProgramDir);

  EXPECT_EQ(s.m_nLanguage, 1);
  // The fill creates entries 1 to 10 even though the file sets only two addresses; the others hold
  // an empty text.
  ASSERT_EQ(s.m_mapSvrIP.size(), 10u);
  EXPECT_EQ(s.m_mapSvrIP.at(1), "192.168.1.20");
  EXPECT_EQ(s.m_mapSvrIP.at(2), "");
  EXPECT_EQ(s.m_mapSvrIP.at(3), "10.0.0.3");
  EXPECT_EQ(s.m_vcDataUnit[1], 0x101);
  // One item sets two entries: the voltage unit also replaces the start code 0xA00 of data type 9.
  EXPECT_EQ(s.m_vcDataUnit[9], 0x101);
  EXPECT_EQ(s.m_vcDataUnit[2], 0x202);
  EXPECT_EQ(s.m_vcDataUnit[5], 0x502);
  EXPECT_EQ(s.m_vcDataUnit[6], 0x601);
  EXPECT_EQ(s.m_vcDataUnit[7], 0x701);
  EXPECT_EQ(s.m_vcDataUnit[8], 0x800);
  EXPECT_EQ(s.m_vcDataUnit[0], 17);
  EXPECT_EQ(s.m_vcDataUnitName[1], "mV");
  EXPECT_EQ(s.m_vcDataUnitName[9], "mV");
  EXPECT_EQ(s.m_vcDataUnitName[2], "μA");
  EXPECT_EQ(s.m_vcDataUnitName[7], "Ω");
  EXPECT_EQ(s.m_vcDataUnitName[0], "");
  ASSERT_EQ(s.m_mapListShow.size(), 13u);
  EXPECT_FALSE(s.m_mapListShow.at(4));
  EXPECT_TRUE(s.m_mapListShow.at(5));
  // The item's text is in mAh and the record keeps mA·s: 1000 * 3600 = 3600000.
  EXPECT_DOUBLE_EQ(s.m_dCCCapUpper, 3600000.0);
  EXPECT_DOUBLE_EQ(s.m_dDCVoltLower, 2.75);
  EXPECT_DOUBLE_EQ(s.m_dCCVoltUpper, 4.5);
  EXPECT_EQ(s.m_clrChg, 0x00FF8000u);
  EXPECT_EQ(s.m_clrRest, 0x00B4B4B4u);
  EXPECT_TRUE(s.m_bShowChlInfo);
  EXPECT_EQ(s.m_nQdrSaveDays, 45);
  EXPECT_EQ(s.m_strQdrExportDirPath, "E:\\数据\\%Batch%.qdr");
  // No item in the file sets this path, so the default pattern is appended to the program folder.
  // The pattern brings its own backslashes, hence the mixed separators.
  EXPECT_EQ(
      s.m_strReportExportDirPath,
      "/opt/ketrin/Reports\\%Model%\\%Batch%\\%TestName%-%DevId%-%UnitId%%Chl%-%TestId%.xlsx");
  EXPECT_EQ(s.m_nBarcodeSizeMin, 4);
  EXPECT_EQ(s.m_nBarcodeSizeMax, 20);
  EXPECT_EQ(s.m_vcBarcodeSymbol, (std::vector<std::string>{"+", "=", "*"}));
  EXPECT_EQ(s.m_btBarcodeFrom, 2);
  EXPECT_EQ(s.m_nBarcodeRowHeight, 30);
  EXPECT_EQ(s.m_strCaliDefaultReportName, "校准报告");
  EXPECT_EQ(s.m_strMeterCerNum, "证书甲-001");
  EXPECT_EQ(s.m_strPDFLeftBottomString, "页脚");
  EXPECT_FLOAT_EQ(s.m_fEnvirTemp, -12.25f);
  EXPECT_FLOAT_EQ(s.m_fEnvirHumid, 45.5f);
  EXPECT_TRUE(s.m_bCaliIsDebug);
  EXPECT_EQ(s.m_strCurrCaliDate, "2021年9月16日");
  EXPECT_EQ(s.m_strCaliFileFormat, "PDF");
  EXPECT_EQ(s.m_nCaliReportSaveDays, 180);
  EXPECT_EQ(s.m_strCaliFilePath, "/opt/ketrin/CaliReport");
  EXPECT_TRUE(s.m_bLogWriteHit);
  EXPECT_TRUE(s.m_bLogWriteWarn);
  EXPECT_FALSE(s.m_bLogWriteTrace);
  EXPECT_EQ(s.m_nLogTime, 600);
  EXPECT_EQ(s.m_nPressRepeatCount, 7);
  EXPECT_DOUBLE_EQ(s.m_dPressRate, 90);
  // Row2 is the second entry, at index 1. The third entry turns from the start value 4 into 3,
  // which comes from the catalogue because the file has no Row3. Option 5 now stands in two rows,
  // so the fill doesn't remove duplicates.
  EXPECT_EQ(std::vector<int32_t>(s.m_nSmallIconRow, s.m_nSmallIconRow + 6),
            (std::vector<int32_t>{1, 5, 3, 5, 6, 7}));
  // A client container leaves the service values at their start values.
  EXPECT_FALSE(s.m_bSrvcLogWriteHit);
  EXPECT_EQ(s.m_nAuxChlWaitMilliSecond, 1200);
  // This value tells the two sources apart: the constructor gives 1, while a service set that was
  // read would give its default 0. The 1200 above is the same in both.
  EXPECT_EQ(s.m_nMiddReConnect, 1);
  EXPECT_EQ(s.m_nSrvcLogTime, 0);
}

TEST_F(CnfgSettingsFill, ServiceValuesComeFromTheServiceSection)
{
  CCnfgSettings s;
  // The client switch is set as well, to show that a service container ignores the client section
  // of the file.
  Fill(s, {Defined("LogFile\\WriteHit", "1")}, false,
       {Defined("SrvcLogFile\\WriteHit", "1", true), Defined("SrvcLogFile\\Time", "900", true),
        Defined("SrvcCali\\SampleWhileWait", "1", true),
        Defined("SrvcNetwork\\BufCount", "4096", true),
        Defined("OtherCnfg\\RecordWarn", "12", true), Defined("Srvc\\IsDebug", "1", true)});
  ASSERT_TRUE(m_loaded) << m_err;
  EXPECT_TRUE(s.m_bSrvcLogWriteHit);
  EXPECT_TRUE(s.m_bSrvcLogWriteWarn);
  EXPECT_FALSE(s.m_bSrvcLogWriteTrace);
  EXPECT_EQ(s.m_nSrvcLogTime, 900);
  EXPECT_EQ(s.m_nSampleWhileWait, 1);
  EXPECT_EQ(s.m_nBufCount, 4096);
  EXPECT_EQ(s.m_nRecordWarn, 12);
  EXPECT_TRUE(s.m_bSrvcIsDebug);
  EXPECT_EQ(s.m_nMiddReConnect, 0);  // the service copy's default
  EXPECT_EQ(s.m_nAuxChlWaitMilliSecond, 1200);
  EXPECT_EQ(s.m_nWorkThreadCount, 8);
  EXPECT_EQ(s.m_nBufFileSeconds, 300);
  // The client section is not read by a container that is no client.
  EXPECT_FALSE(s.m_bLogWriteHit);
  // The client fields are still filled, but from catalogue defaults: 300 here, not the start value
  // 0.
  EXPECT_EQ(s.m_nLogTime, 300);

  // Without a service section the load fails and the service copies' defaults apply.
  CCnfgSettings d;
  // No service items means no service section, so Load returns false. The 0 expected for
  // m_nMiddReConnect, against a start value of 1, shows that the fill still took place.
  Fill(d, {}, false);
  EXPECT_FALSE(m_loaded);
  EXPECT_EQ(d.m_nMiddReConnect, 0);
  EXPECT_EQ(d.m_nAuxChlWaitMilliSecond, 1200);
  EXPECT_EQ(d.m_nSampleWhileWait, 0);
}

TEST_F(CnfgSettingsFill, ConversionsOfValueTexts)
{
  // Each case turns its field into text, so one table covers numbers, flags, colours and lists. In
  // a size range an upper bound of 0 becomes 32, so "5-0" gives 5-32, and a text without a dash or
  // without digits gives 0-32. Numbers are read up to the first character that doesn't fit: "12.9"
  // gives 12 and " 1x" gives 1.
  const struct {
    const char* path;
    const char* value;
    std::function<std::string(const CCnfgSettings&)> field;
    const char* expected;
  } cases[] = {
      {"Unit\\Volt", "kV",
       [](auto& s) { return IntToStr(s.m_vcDataUnit[1]) + "|" + s.m_vcDataUnitName[1]; }, "17|"},
      {"ChlColor\\Chg", "0x123", [](auto& s) { return UIntToStr(s.m_clrChg); }, "0"},
      {"ChlColor\\Chg", "", [](auto& s) { return UIntToStr(s.m_clrChg); }, "0"},
      {"Barcode\\BarcodeSizeRange", "0-32",
       [](auto& s) { return IntToStr(s.m_nBarcodeSizeMin) + "-" + IntToStr(s.m_nBarcodeSizeMax); },
       "0-32"},
      {"Barcode\\BarcodeSizeRange", "5-0",
       [](auto& s) { return IntToStr(s.m_nBarcodeSizeMin) + "-" + IntToStr(s.m_nBarcodeSizeMax); },
       "5-32"},
      {"Barcode\\BarcodeSizeRange", "8",
       [](auto& s) { return IntToStr(s.m_nBarcodeSizeMin) + "-" + IntToStr(s.m_nBarcodeSizeMax); },
       "0-32"},
      {"Barcode\\BarcodeSizeRange", "x-y",
       [](auto& s) { return IntToStr(s.m_nBarcodeSizeMin) + "-" + IntToStr(s.m_nBarcodeSizeMax); },
       "0-32"},
      {"Barcode\\BarcodeSizeRange", "4-20",
       [](auto& s) { return IntToStr(s.m_nBarcodeSizeMin) + "-" + IntToStr(s.m_nBarcodeSizeMax); },
       "4-20"},
      {"Barcode\\From", "3", [](auto& s) { return UIntToStr(s.m_btBarcodeFrom); }, "0"},
      {"Barcode\\From", "1", [](auto& s) { return UIntToStr(s.m_btBarcodeFrom); }, "1"},
      {"Dastrel\\ShowChlInfo", "", [](auto& s) { return IntToStr(s.m_bShowChlInfo); }, "1"},
      {"Dastrel\\ShowChlInfo", "0", [](auto& s) { return IntToStr(s.m_bShowChlInfo); }, "0"},
      {"Dastrel\\ShowChlInfo", "1", [](auto& s) { return IntToStr(s.m_bShowChlInfo); }, "1"},
      {"Cali\\IsDebug", "2", [](auto& s) { return IntToStr(s.m_bCaliIsDebug); }, "0"},
      {"Barcode\\Symbol", "a;;b;",
       [](auto& s) {
         // The count comes first to pin down the split: "a;;b;" gives three parts, keeping the
         // empty middle one, and the final separator adds no fourth.
         return IntToStr(static_cast<int>(s.m_vcBarcodeSymbol.size())) +
                JoinStrList(s.m_vcBarcodeSymbol);
       },
       "3a;;b"},
      {"VYK\\Language", " 1x", [](auto& s) { return IntToStr(s.m_nLanguage); }, "1"},
      {"Dastrel\\QDRSaveDays", "12.9", [](auto& s) { return IntToStr(s.m_nQdrSaveDays); }, "12"},
      {"UIShow\\List\\2", "abc", [](auto& s) { return IntToStr(s.m_mapListShow.at(2)); }, "0"},
  };
  // Flags follow two rules. ShowChlInfo is off only for "0", so an empty text turns it on, whereas
  // IsDebug stays off for "2".
  for (const auto& c : cases) {
    // A new record for each case keeps a value from an earlier case from passing as this one's
    // result.
    CCnfgSettings s;
    Fill(s, {Raw(c.path, c.value)});
    ASSERT_TRUE(m_loaded) << c.path << ": " << m_err;
    EXPECT_EQ(c.field(s), c.expected) << c.path << " = " << c.value;
  }
}

TEST_F(CnfgSettingsFill, EmptyValuesTakeTheirDefaults)
{
  // An empty capacity takes the default text's number; empty folders take their patterns.
  CCnfgItem cap = Raw("DefPrmPrt\\CCCapUpper", "");
  // This default travels through the file with the item and is converted like a value: 2 * 3600 =
  // 7200.
  cap.DefaultValue = "2";
  const struct {
    const char* dir;
    const char* qdr;
    const char* cali;
  } dirs[] = {
      {"D:\\Test\\Client\\Bin\\",
       "D:\\Test\\QDR\\%Model%\\%Batch%\\%TestName%-%DevId%-%UnitId%%Chl%-%TestId%.qdr",
       "D:\\Test\\Client\\Bin\\CaliReport"},
      {"D:\\Test\\Bin\\",
       "D:\\Test\\Bin\\QDR\\%Model%\\%Batch%\\%TestName%-%DevId%-%UnitId%%Chl%-%TestId%.qdr",
       "D:\\Test\\Bin\\CaliReport"},
  };
  for (const auto& d : dirs) {
    CCnfgSettings s;
    Fill(s, {cap, Raw("Dastrel\\QDRExportDirPath", ""), Raw("Cali\\FilePath", "")}, true, {},
         d.dir);
    ASSERT_TRUE(m_loaded) << m_err;
    EXPECT_DOUBLE_EQ(s.m_dCCCapUpper, 7200.0);
    EXPECT_EQ(s.m_strQdrExportDirPath, d.qdr);
    EXPECT_EQ(s.m_strCaliFilePath, d.cali);
  }
}

TEST(CnfgSettings, ASecondFillReplacesWhatItWrites)
{
  CCnfgSettings s;
  // Defining without loading is enough here: the container then holds the catalogue defaults.
  CCnfgMng defined(true);
  defined.DefineItems(kProgramDir);
  s.FromItems(defined, kProgramDir);
  EXPECT_EQ(s.m_mapListShow.size(), 13u);
  EXPECT_FALSE(s.m_bInsertBarcode);
  // Changed by hand so that the check after the second fill can show the entry was left alone.
  s.m_mapListShow[3] = false;

  // From a container without items every field takes its missing-item result, except the
  // list columns, which stay.
  CCnfgMng empty(true);
  s.FromItems(empty, kProgramDir);
  EXPECT_EQ(s.m_mapListShow.size(), 13u);
  EXPECT_FALSE(s.m_mapListShow.at(3));
  EXPECT_TRUE(s.m_bInsertBarcode);  // flag unless "0" of a missing item
  EXPECT_EQ(s.m_nQdrSaveDays, 0);
  // A missing unit item gives the same code 17 as an unknown unit text.
  EXPECT_EQ(s.m_vcDataUnit[1], 17);
  EXPECT_EQ(s.m_mapSvrIP.size(), 10u);
  EXPECT_EQ(s.m_nBarcodeSizeMax, 32);
  // The log switches treat a missing item the opposite way to m_bInsertBarcode: this one is on by
  // catalogue default but off when the item doesn't exist.
  EXPECT_FALSE(s.m_bLogWriteWarn);
}

}  // namespace
