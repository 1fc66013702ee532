/*
 * Checks the channel descriptions and step-table titles against known input. One test writes a
 * small .qdr file, opens it through CDataCache and loads the descriptions from it. Others pass a
 * null cache and look at the unloaded object, or put values straight into its device record. Texts
 * that depend on the language are compared after the test has chosen one, and the fixture puts the
 * earlier choice back.
 */
#include "program/data/data_chl_info.h"

#include <gtest/gtest.h>

#include <cstring>

#include "language/multi_lang.h"
#include "program/data/data_cache.h"
#include "program/data/data_test_fixture.h"
#include "tests/support/qdr_file_writer.h"

namespace {

class ChannelInfo : public datatest::DataTest {
protected:
  void SetUp() override
  {
    DataTest::SetUp();
    // The language manager is shared by the whole process, so a language set in one test would
    // carry over into later ones unless it is restored.
    m_lang = MultiLang::MultiLangMng::Instance().GetCurLangType();
  }
  void TearDown() override
  {
    MultiLang::MultiLangMng::Instance().SetCurLangType(m_lang);
    DataTest::TearDown();
  }

  // A small file with three test records and two step blocks.
  std::unique_ptr<CDataCache> OpenSample()
  {
    testsupport::Qdr9022FileDesc fileDesc;
    fileDesc.varIds = {0x01700028};
    fileDesc.steps = {{1, 1}, {2, 7}, {3, 2}};
    fileDesc.stepBlocks = 2;
    const uint32_t length = testsupport::Qdr9022RecordLength(fileDesc.varIds);
    for (uint32_t i = 0; i < 5; ++i) {
      testsupport::Qdr9022Fixed f;
      f.seq = i + 1;
      const auto rec = testsupport::Qdr9022Record(fileDesc.varIds, f);
      fileDesc.records.insert(fileDesc.records.end(), rec.begin(), rec.end());
    }
    (void)length;
    // The creators differ (creator11 to creator13) while the batch is the same, so the creator
    // text reveals which record became the current one.
    for (uint32_t id : {11u, 12u, 13u}) {
      VYK90::TestInfo t = testsupport::MakeTestInfo(id, "creator" + std::to_string(id), "batch");
      t.bgn_time = 0;
      testsupport::SetField(t.description, "remark");
      fileDesc.tests.push_back(t);
    }
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_TRUE(testsupport::WriteQdr9022File(PathOf("chl.qdr"), fileDesc));
    auto cache = std::make_unique<CDataCache>();
    EXPECT_TRUE(cache->Open(WPathOf("chl.qdr")));
    return cache;
  }

  MultiLang::LangType m_lang = 0;
};

TEST_F(ChannelInfo, LoadsTheLastRecordsOnce)
{
  // Declared before info, so it is destroyed after it; info only borrows the cache.
  auto cache = OpenSample();
  CDataChlInfo info(cache.get());
  EXPECT_FALSE(info.IsLoaded());
  info.Initialize();
  EXPECT_TRUE(info.IsLoaded());
  ASSERT_EQ(info.m_tests.size(), 3u);
  EXPECT_EQ(info.GetCreatorText(), "creator13");
  EXPECT_EQ(info.GetBatchText(), "batch");
  EXPECT_EQ(info.GetRemarkText(), "remark");
  EXPECT_EQ(info.GetStartTimeText(), "0000-00-00 00:00:00.000");
  ASSERT_EQ(info.m_programs.size(), 2u);
  EXPECT_EQ(info.StepProgram().steps.size(), 3u);
  // A second load changes nothing.
  info.m_tests.clear();
  info.Initialize();
  // A reload would have put the three records back. The creator text below still works because it
  // comes from the current record, not from this list.
  EXPECT_TRUE(info.m_tests.empty());
  EXPECT_EQ(info.GetCreatorText(), "creator13");

  MultiLang::MultiLangMng::Instance().SetCurLangType(1);
  std::wstring row;
  info.GetStepName(row, 1);
  // Index 1 is the step {2, 7}. Its two filled texts bring one TAB each and the 20 empty ones add
  // 20 more, 22 in all.
  EXPECT_EQ(row, L"2\tCCCV_Chg\t" + std::wstring(20, L'\t'));
  CDataChlInfo::StepRow texts;
  info.FormatStep(7, texts);
  for (const std::wstring& t : texts)
    EXPECT_TRUE(t.empty());
}

TEST_F(ChannelInfo, NoReaderStaysUnloaded)
{
  CDataChlInfo info(nullptr);
  info.Initialize();
  EXPECT_FALSE(info.IsLoaded());
  EXPECT_EQ(info.GetBarcodeText(), "");
  EXPECT_EQ(info.GetMaxCurrentRange(), 0.0f);
}

TEST_F(ChannelInfo, RangesAndBarcode)
{
  CDataChlInfo info(nullptr);
  // Device() gives read access only; writing through the cast is defined because info itself is
  // not const.
  auto& device = const_cast<VYK90::st_DeviceInfo&>(info.Device());
  VYK90::ChlRangeInfoS& r = device.UnitInfo.range;
  r.unit_range_ccurr0 = -5;
  r.unit_range_dcurr3 = -1;
  EXPECT_EQ(info.GetMaxCurrentRange(), 0.0f);  // all negative: never below 0
  r.unit_range_dcurr2 = 300;
  r.unit_range_ccurr1 = 200;
  EXPECT_EQ(info.GetMaxCurrentRange(), 300.0f);
  r.unit_range_volt2 = 5;
  EXPECT_EQ(info.GetMaxVoltageRange(), 5.0f);

  EXPECT_EQ(info.GetBarcodeText(), "");
  VYK90::ChlBarcodeS empty;
  VYK90::ChlBarcodeS second;
  // The text starts 32 bytes into the block, so the lookup must also find a barcode that does not
  // begin at offset 0.
  std::memcpy(second.Block + 32, "CELL-60", 7);
  VYK90::ChlBarcodeS third;
  std::memcpy(third.Block, "CELL-28", 7);
  device.BarcodeList = {empty, second, third};
  EXPECT_EQ(info.GetBarcodeText(), "CELL-60");
  // With both blocks filled, the earlier list entry wins: CELL-28 now, although CELL-60 was found
  // when it came first.
  device.BarcodeList = {third, second};
  EXPECT_EQ(info.GetBarcodeText(), "CELL-28");
}

TEST_F(ChannelInfo, StepTableTitles)
{
  MultiLang::MultiLangMng::Instance().SetCurLangType(1);
  const std::wstring header = GetStepTableHeader();
  EXPECT_EQ(header.substr(0, 16), L"StepID\tStep Type");
  EXPECT_NE(header.back(), L'\t');
  EXPECT_NE(header.find(L"\tVoltage\tCurrent\tCap\tEnergy\t△V\tPower\tResistance\t"),
            std::wstring::npos);
  EXPECT_EQ(header.substr(header.size() - 16), L"Lowlimit AuxTemp");
  const std::wstring units = GetStepTableHeaderWithUnits();
  EXPECT_NE(units.find(L"Time(m:s:ms)\tVoltage(V)\tCurrent(mA)\tCap(mAh)\tEnergy(mWh)\t△V(mV)"),
            std::wstring::npos);
  // The 16 characters of the title plus the three of its unit make 19.
  EXPECT_EQ(units.substr(units.size() - 19), L"Lowlimit AuxTemp(℃)");
  MultiLang::MultiLangMng::Instance().SetCurLangType(0);
  std::array<std::wstring, CDataChlInfo::kStepColumns> titles;
  BuildStepTableTitles(titles);
  EXPECT_EQ(titles[0], L"工步序号");
  EXPECT_EQ(titles[1], L"工步类型");
  EXPECT_EQ(titles[3], L"电压");
  EXPECT_EQ(titles[9], L"负载");
}

}  // namespace
