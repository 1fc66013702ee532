#include "dblib/store/test_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dblib/core/dovrel_context.h"
#include "dblib/core/table_schema.h"
#include "dblib/core/table_test_fixture.h"
#include "dblib/query/dovrel_readers.h"
#include "dblib/query/table_names.h"
#include "dblib/store/context_parts.h"
#include "dblib/store/dovrel_tables_store.h"
#include "dblib/support/byte_block.h"
#include "dblib/support/records.h"
#include "tests/support/step_section_writer.h"

namespace {

namespace S = DovrelSchema;

constexpr uint32_t kMid = 0x01020304;
constexpr uint32_t kUnit = 0x0a0b0c0d;
constexpr uint8_t kPhy = 3;
constexpr uint64_t kBgn = 1700000000000000ull;

// A service object in service mode on the test schema, with the table upkeep of the store layer.
class RowService : public DovrelContext {
public:
  using DovrelContext::SetMode;
  bool Open(const dbtest::ServerSettings& s, const std::string& schema)
  {
    SetMode(kModeService);
    SetParts(DovrelStore::StoreParts());
    m_pDBConnect = new CMainConnect;
    if (!m_pDBConnect->Open(s.host, s.user, s.password, schema, s.port))
      return false;
    m_tables = MakeDovrelTables(*this);
    return true;
  }
  // Nothing is flushed at the end: the schema is gone by then.
  ~RowService() override { SetMode(kModeNone); }
};

std::string StepSection()
{
  testsupport::StepSectionContent content;
  content.headVersion = 10;
  VYK90::StepS step;
  step.stepNo = 1;
  step.stepType = 1;
  content.stepInfo.steps.push_back(step);
  content.words3 = {7};
  content.item16Count = 1;
  const std::vector<uint8_t> bytes = testsupport::WriteStepSection(content);
  return std::string(bytes.begin(), bytes.end());
}

std::string Stored(const std::string& bytes)
{
  const auto n = static_cast<uint32_t>(bytes.size());
  std::string out(4, '\0');
  std::memcpy(out.data(), &n, 4);
  return out + bytes;
}

template <size_t N>
void SetText(char (&field)[N], const std::string& text)
{
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(N, text.size()));
}

class TestRowsTest : public dbtest::TableTest {
protected:
  void SetUp() override
  {
    TableTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    ASSERT_TRUE(svc.Open(server, schema));
    VYK90::SetChl(chl, 0x81, 9, kMid, kUnit, 1, kPhy, 2, 4, 0);
    for (const char* base : {S::kTestInfo, S::kTestInfoBackUpdate, S::kTestInfoMemory})
      Create(base, DovrelQuery::ChlTable(chl, base));
    for (const char* base : {S::kUnitTestId, S::kChlMove, S::kMid, S::kUnit, S::kChl})
      Create(base, base);
    SeedCache();
    steps = StepSection();
    stepBlock.Attach(reinterpret_cast<uint8_t*>(steps.data()), static_cast<uint32_t>(steps.size()));
    stepBlock.length = static_cast<uint32_t>(steps.size());
    range.range.unit_range_mask = 0x1001;
    range.range.unit_range_volt0 = 5;
    range.range.unit_range_temp = 100;
  }

  void Create(const char* base, const std::string& name)
  {
    ASSERT_TRUE(Run(S::CreateTableStatement(*S::FindTable(base), name))) << conn.LastError();
  }
  void SeedCache()
  {
    VYK90::SrvcDev dev;
    dev.mid.mid_nuid = kMid;
    dev.mid.mid_dev_id = 9;
    VYK90::UnitInfoS unit;
    unit.body.MidNuid = kMid;
    unit.body.unit_nuid = kUnit;
    unit.body.unit_id = 1;
    unit.body.range.unit_range_mask = 1;
    unit.body.range.unit_range_volt0 = 7;
    VYK90::ChlInfoS c;
    c.MidNuid = kMid;
    c.UnitNuid = kUnit;
    c.PhyChlID = kPhy;
    unit.channels.push_back(c);
    dev.mid.units.push_back(unit);
    svc.ChangeSrvcInfo([&](VYK90::SrvcInfo& info) { info.devices[kMid] = dev; });
  }
  VYK90::ChlInfoS CachedChl()
  {
    return *svc.CachedSrvcInfo().FindDev(kMid)->mid.FindChl(kUnit, kPhy);
  }
  // The channel's transfer stands at a test, its serial number and end time (on a device of type
  // 0x81, whose identity names per-channel tables).
  void TransferStandsAt(uint32_t testId, uint32_t dataSn, uint64_t endUs, bool marked)
  {
    svc.ChangeSrvcInfo([&](VYK90::SrvcInfo& info) {
      VYK90::ChlInfoS* c = info.FindDev(kMid)->mid.FindChl(kUnit, kPhy);
      c->DevType = 0x81;
      c->UnitID = 1;
      c->ChlIDRow = 2;
      c->ChlIDCol = 4;
      c->test_id_dftrans = testId;
      c->test_datasn_dftrans = dataSn;
      c->dftrans_words = {static_cast<uint32_t>(endUs), static_cast<uint32_t>(endUs >> 32)};
      c->store_mark = marked ? 1 : 0;
    });
  }

  VYK90::TestInfo Test(uint32_t id)
  {
    VYK90::TestInfo t;
    t.startfirstStepID = 1;
    SetText(t.creator, "tester");
    SetText(t.batch, "B-1");
    SetText(t.stepname, "plan");
    t.test_id = id;
    t.test_datasn = 0;
    t.bgn_time = kBgn + id;
    t.end_time = kBgn + id;
    t.mid_dev_id = 9;
    t.mid_nuid = kMid;
    t.unit_nuid = kUnit;
    t.mid_type = 0x81;
    t.unit_id = 1;
    t.chl_phyid = kPhy;
    t.chl_idrow = 2;
    t.chl_idcol = 4;
    t.uploadserver = 1;
    return t;
  }

  std::string Table(const char* base) { return DovrelQuery::ChlTable(chl, base); }
  std::vector<std::string> Rows(const std::string& query) { return dbtest::QueryRows(conn, query); }
  std::vector<std::string> TestRows(const char* base,
                                    const std::string& cols = "test_id, syntestidstatus")
  {
    return Rows("select " + cols + " from " + Table(base) + " where data_type=0 order by test_id");
  }

  RowService svc;
  VYK90::ChlTestIdS chl;
  VYK90::ChlMapInfoS range;
  std::string steps;
  VYK90::ByteBlock stepBlock;
};

using Lines = std::vector<std::string>;

// Provisional starts 7 and 9 in the three tables, then the real id 1000: the newest provisional
// row takes it in each table, 7 stays provisional; the previous test's row is closed from the
// cache; barcodes, the unit's and the middle machine's greatest ids follow the real id.
TEST_F(TestRowsTest, ProvisionalStartsTakeTheRealIdOnTheNewestRow)
{
  ASSERT_TRUE(DovrelStore::SaveTest(svc, chl, range, Test(7), nullptr, stepBlock, true, false));
  EXPECT_EQ(CachedChl().test_info.test_id, 7u);
  EXPECT_EQ(CachedChl().test_info.last_byte, 1);
  // The live data reached serial 150 of test 7 when test 9 starts.
  svc.ChangeSrvcInfo([](VYK90::SrvcInfo& info) {
    VYK90::ChlInfoS* c = info.FindDev(kMid)->mid.FindChl(kUnit, kPhy);
    c->test_info.test_datasn = 150;
    c->test_info.end_time = kBgn + 8;
    c->store_mark = 1;
  });
  ASSERT_TRUE(DovrelStore::SaveTest(svc, chl, range, Test(9), nullptr, stepBlock, true, false));
  EXPECT_EQ(CachedChl().store_mark, 0);
  for (uint32_t id : {7u, 9u}) {
    EXPECT_TRUE(
        DovrelStore::SaveTestUpdate(svc, chl, range, Test(id), nullptr, stepBlock, true, false));
    EXPECT_TRUE(DovrelStore::SaveTestMemory(svc, chl, nullptr, Test(id), nullptr, true, false));
  }
  EXPECT_EQ(TestRows(S::kTestInfo, "test_id, test_datasn, end_time, syntestidstatus"),
            (Lines{"7|150|" + std::to_string(kBgn + 8) + "|1",
                   "9|0|" + std::to_string(kBgn + 9) + "|1"}));
  // The blobs are the caller's bytes in their stored form, and the packed unit range.
  std::string packedRange(255, '\0'), message;
  packedRange.resize(range.Pack(reinterpret_cast<uint8_t*>(packedRange.data()), 255, message));
  EXPECT_EQ(Rows("select step_excutedata, reserved1_data, reset_step, uploadserver from " +
                 Table(S::kTestInfo) + " where test_id=9"),
            Lines{Stored(steps) + "|" + packedRange + "|0|1"});
  EXPECT_EQ(TestRows(S::kTestInfoBackUpdate, "test_id, bgn_update_flag, end_update_flag"),
            (Lines{"7|1|0", "9|1|0"}));

  VYK90::TestInfo real = Test(1000);
  VYK90::ChlBarcodeS barcodes;
  std::memcpy(barcodes.Block, "BC-1'\\", 6);
  std::memcpy(barcodes.Block + 32, "PL-2", 4);
  ASSERT_TRUE(DovrelStore::UpdateTestID(svc, chl, nullptr, real, barcodes, nullptr, true));
  ASSERT_TRUE(DovrelStore::UpdateTestIDUpdate(svc, chl, nullptr, real, nullptr, true));
  ASSERT_TRUE(DovrelStore::UpdateTestIDMemory(svc, chl, nullptr, real, nullptr, true));
  for (const char* base : {S::kTestInfo, S::kTestInfoBackUpdate, S::kTestInfoMemory})
    EXPECT_EQ(TestRows(base, "test_id, syntestidstatus, bgn_time"),
              (Lines{"7|1|" + std::to_string(kBgn + 7), "1000|0|" + std::to_string(kBgn + 1000)}))
        << base;
  const std::string barcodeTable =
      S::kBarcode + S::CTableNames(svc.SplitTablePeriod()).FormatTimeSuffix(real.bgn_time);
  EXPECT_EQ(Rows("select test_id, barcode, barcode_pallet from " + barcodeTable),
            Lines{"1000|BC-1'\\|PL-2"});
  EXPECT_EQ(Rows("select unit_nuid, test_id from vyk902_unit_testid"),
            Lines{std::to_string(kUnit) + "|1000"});
  EXPECT_EQ(svc.CachedSrvcInfo().FindDev(kMid)->mid.mid_max_test_id, 1000u);

  // Without a provisional row the insert meets the row of the real id: it is there, so true.
  ASSERT_TRUE(Run("delete from " + Table(S::kTestInfoMemory) + " where test_id=7"));
  EXPECT_TRUE(DovrelStore::UpdateTestIDMemory(svc, chl, nullptr, real, nullptr, true));
  EXPECT_EQ(TestRows(S::kTestInfoMemory), Lines{"1000|0"});

  // The backup-update row is closed; a channel move stored under 9 takes 1000.
  EXPECT_TRUE(DovrelStore::UpdatebackUpdateTest(svc, chl, 1000));
  EXPECT_EQ(TestRows(S::kTestInfoBackUpdate, "test_id, end_update_flag"), (Lines{"7|0", "1000|1"}));
  ASSERT_TRUE(Run(SqlStatement("insert into vyk902_chl_move (desc_mid_nuid, desc_unit_nuid, "
                               "desc_unit_id, desc_chl_phyid, desc_test_id, desc_bgn_time) "
                               "values (?, ?, 1, 3, 9, ?)")
                      .Value(kMid)
                      .Value(kUnit)
                      .Value(real.bgn_time)));
  EXPECT_TRUE(DovrelStore::UpdateTestIDChlMove(svc, chl, real, 9));
  EXPECT_EQ(Rows("select desc_test_id from vyk902_chl_move"), Lines{"1000"});
}

// The insert of a synchronised id meets its own row (a duplicate key: success) while another
// host thread's statements fail on the same connection: the sync reads its own statement's
// failure, never the other thread's.
TEST_F(TestRowsTest, ASyncMeetingItsRowIsNotMisledByAnotherThreadsFailure)
{
  ASSERT_TRUE(DovrelStore::SaveTestMemory(svc, chl, nullptr, Test(1000), nullptr, false, false));
  constexpr int kRounds = 2000;
  std::atomic<bool> done{false};
  std::thread other([&] {
    while (!done.load())
      EXPECT_FALSE(
          ExeSQLNoRs(svc.GetDBConnect(), SqlStatement("insert into no_such_t values (1)")));
  });
  int refused = 0;
  for (int n = 0; n < kRounds; ++n)
    refused +=
        DovrelStore::UpdateTestIDMemory(svc, chl, nullptr, Test(1000), nullptr, true) ? 0 : 1;
  done = true;
  other.join();
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(TestRows(S::kTestInfoMemory), Lines{"1000|0"});
}

TEST_F(TestRowsTest, StartsAreRefusedOnBadInputAndReplaceDropsProvisionalRows)
{
  VYK90::ChlTestIdS aux = chl;
  aux.ChlIDAuxChlIndex = 1;
  EXPECT_FALSE(DovrelStore::SaveTest(svc, aux, range, Test(7), nullptr, stepBlock, true, false));
  VYK90::TestInfo noUnit = Test(7);
  noUnit.unit_nuid = 0;
  EXPECT_FALSE(DovrelStore::SaveTest(svc, chl, range, noUnit, nullptr, stepBlock, true, false));
  // A block that claims more bytes than its buffer holds is never read past the buffer.
  VYK90::ByteBlock lying = stepBlock;
  lying.length = lying.capacity + 1;
  EXPECT_FALSE(DovrelStore::SaveTest(svc, chl, range, Test(7), nullptr, lying, true, false));
  // A first step id beyond its column is refused, not clamped.
  VYK90::TestInfo bigStep = Test(7);
  bigStep.startfirstStepID = 70000;
  EXPECT_FALSE(DovrelStore::SaveTest(svc, chl, range, bigStep, nullptr, stepBlock, true, false));
  EXPECT_TRUE(TestRows(S::kTestInfo).empty());

  // The memory table accepts a test without unit NUID; its insert has no duplicate clause.
  EXPECT_TRUE(DovrelStore::SaveTestMemory(svc, chl, nullptr, noUnit, nullptr, false, false));
  EXPECT_FALSE(DovrelStore::SaveTestMemory(svc, chl, nullptr, noUnit, nullptr, false, false));

  ASSERT_TRUE(DovrelStore::SaveTest(svc, chl, range, Test(5), nullptr, stepBlock, true, false));
  ASSERT_TRUE(DovrelStore::SaveTest(svc, chl, range, Test(7), nullptr, stepBlock, false, false));
  ASSERT_TRUE(DovrelStore::SaveTest(svc, chl, range, Test(7), nullptr, stepBlock, false, true));
  EXPECT_EQ(TestRows(S::kTestInfo, "test_id, syntestidstatus, reset_step"), Lines{"7|0|0"});
}

// Result, information with hostile texts, step and image blobs; bounds of the blobs.
TEST_F(TestRowsTest, ResultInformationAndImagesReachTheirRowsByteExact)
{
  ASSERT_TRUE(DovrelStore::SaveTest(svc, chl, range, Test(7), nullptr, stepBlock, false, false));
  ASSERT_TRUE(
      DovrelStore::SaveTestUpdate(svc, chl, range, Test(7), nullptr, stepBlock, false, false));
  EXPECT_TRUE(DovrelStore::UpdateTestResult(svc, chl, 7, 0));
  EXPECT_EQ(TestRows(S::kTestInfoBackUpdate, "test_result, ng_code"), Lines{"1|0"});
  EXPECT_TRUE(DovrelStore::UpdateTestResult(svc, chl, 7, 5));
  for (const char* base : {S::kTestInfo, S::kTestInfoBackUpdate})
    EXPECT_EQ(TestRows(base, "test_result, ng_code"), Lines{"2|5"});
  VYK90::ChlTestIdS unknown = chl;
  unknown.MidNuid = 0x77;
  EXPECT_FALSE(DovrelStore::UpdateTestResult(svc, unknown, 7, 0));

  VYK90::TestInfo t = Test(7);
  const std::string full(32, 'F');
  std::memcpy(t.creator, full.data(), 32);  // fills its field: no terminator
  SetText(t.batch, "it's");
  SetText(t.battery_model, "a\\b");
  SetText(t.description, "\xB5\xE7\x95\x5C\xB3\xD8");  // GBK, one trail byte is 0x5C
  SetText(t.filename, "x'); drop table vyk902_mid; --");
  t.startfirstStepID = 3;
  ASSERT_TRUE(DovrelStore::UpdateTestInfoAndStepInfo(svc, chl, 7, t, stepBlock, false));
  EXPECT_EQ(
      TestRows(S::kTestInfo,
               "startfirstStepID, creator, batch, battery_model, description, "
               "filename"),
      Lines{"3|" + full + "|it's|a\\b|\xB5\xE7\x95\x5C\xB3\xD8|x'); drop table vyk902_mid; --"});
  const std::vector<std::string> blob =
      Column("select step_excutedata from " + Table(S::kTestInfo));
  ASSERT_EQ(blob.size(), 1u);
  std::vector<uint8_t> out(steps.size());
  VYK90::ByteBlock decoded;
  decoded.Attach(out.data(), static_cast<uint32_t>(out.size()));
  EXPECT_EQ(decoded.DecodeSteps(reinterpret_cast<const uint8_t*>(blob[0].data()), blob[0].size(),
                                VYK90::ByteBlock::kMaxSize),
            steps.size() + 4);

  std::string image(DovrelStore::kMaxImageStored - 4, '\x5C');
  VYK90::ByteBlock imageBlock;
  imageBlock.Attach(reinterpret_cast<uint8_t*>(image.data()), static_cast<uint32_t>(image.size()));
  imageBlock.length = static_cast<uint32_t>(image.size());
  EXPECT_TRUE(DovrelStore::UpdateTestChlImage(svc, chl, 7, imageBlock));
  EXPECT_EQ(Column("select image_data from " + Table(S::kTestInfo)), Lines{Stored(image)});
  image.push_back('!');  // one byte beyond the bound: refused, the stored image stays
  imageBlock.Attach(reinterpret_cast<uint8_t*>(image.data()), static_cast<uint32_t>(image.size()));
  imageBlock.length = static_cast<uint32_t>(image.size());
  EXPECT_FALSE(DovrelStore::UpdateBackupTestChlImage(svc, chl, 7, imageBlock));
  EXPECT_EQ(Rows("select image_data from " + Table(S::kTestInfoBackUpdate)), Lines{"NULL"});
  VYK90::ChlTestIdS bad = chl;
  bad.PhyChlID = 17;
  EXPECT_FALSE(DovrelStore::UpdateTestChlImage(svc, bad, 7, imageBlock));
}

// An update of a test that a table does not hold says false, with the rows that do hold it
// written; an update that sets the values a row holds already says true.
TEST_F(TestRowsTest, UpdatesOfATestThatIsGoneSayFalse)
{
  ASSERT_TRUE(DovrelStore::SaveTest(svc, chl, range, Test(7), nullptr, stepBlock, false, false));
  ASSERT_TRUE(DovrelStore::SaveTest(svc, chl, range, Test(8), nullptr, stepBlock, false, false));
  ASSERT_TRUE(
      DovrelStore::SaveTestUpdate(svc, chl, range, Test(8), nullptr, stepBlock, false, false));
  std::string image(333, '\x5C');
  VYK90::ByteBlock imageBlock;
  imageBlock.Attach(reinterpret_cast<uint8_t*>(image.data()), static_cast<uint32_t>(image.size()));
  imageBlock.length = static_cast<uint32_t>(image.size());
  struct Case {
    uint32_t testId;
    bool held;  // both tables hold the test
  };
  for (const Case c : {Case{99, false}, Case{7, false}, Case{8, true}}) {
    SCOPED_TRACE(c.testId);
    for (int twice = 0; twice < 2; ++twice) {
      EXPECT_EQ(DovrelStore::UpdateTestResult(svc, chl, c.testId, 4), c.held);
      EXPECT_EQ(DovrelStore::UpdateBackupTestChlImage(svc, chl, c.testId, imageBlock), c.held);
      EXPECT_EQ(DovrelStore::UpdatebackUpdateTest(svc, chl, c.testId), c.held);
    }
  }
  // Test 7 has its test row alone: that row takes the result.
  EXPECT_EQ(TestRows(S::kTestInfo, "test_id, test_result, ng_code"), (Lines{"7|2|4", "8|2|4"}));
  EXPECT_EQ(TestRows(S::kTestInfoBackUpdate, "test_id, test_result, ng_code, end_update_flag"),
            Lines{"8|2|4|1"});
  EXPECT_EQ(Column("select image_data from " + Table(S::kTestInfoBackUpdate)),
            Lines{Stored(image)});
  for (int twice = 0; twice < 2; ++twice) {
    EXPECT_FALSE(DovrelStore::UpdateTestChlImage(svc, chl, 99, imageBlock));
    EXPECT_FALSE(DovrelStore::UpdateTestInfoAndStepInfo(svc, chl, 99, Test(99), stepBlock, false));
    EXPECT_TRUE(DovrelStore::UpdateTestChlImage(svc, chl, 7, imageBlock));
    EXPECT_TRUE(DovrelStore::UpdateTestInfoAndStepInfo(svc, chl, 7, Test(7), stepBlock, false));
  }
  EXPECT_EQ(TestRows(S::kTestInfo, "test_id"), (Lines{"7", "8"}));
}

// Serial number and end time: raised where lower, kept otherwise; a missing test gets its rows
// with the serial reached while the channel keeps its current test.
TEST_F(TestRowsTest, SerialAndEndTimeAreRaisedAndMissingRowsRepaired)
{
  ASSERT_TRUE(DovrelStore::SaveTest(svc, chl, range, Test(7), nullptr, stepBlock, false, false));
  ASSERT_TRUE(
      DovrelStore::SaveTestUpdate(svc, chl, range, Test(7), nullptr, stepBlock, false, false));
  const uint64_t end = kBgn + 500;
  EXPECT_TRUE(DovrelStore::UpdateTestDataSNAndEndTime(svc, chl, 7, 120, end));
  for (const char* base : {S::kTestInfo, S::kTestInfoBackUpdate})
    EXPECT_EQ(TestRows(base, "test_datasn, end_time"), Lines{"120|" + std::to_string(end)});
  // Lower serial and earlier end: nothing changes.
  EXPECT_TRUE(DovrelStore::UpdateTestDataSNAndEndTime(svc, chl, 7, 100, end - 1));
  EXPECT_EQ(TestRows(S::kTestInfo, "test_datasn, end_time"), Lines{"120|" + std::to_string(end)});

  ASSERT_TRUE(DovrelStore::SaveTest(svc, chl, range, Test(9), nullptr, stepBlock, false, false));
  EXPECT_TRUE(DovrelStore::UpdateTestDataSNAndEndTime(svc, chl, 8, 300, end));
  for (const char* base : {S::kTestInfo, S::kTestInfoBackUpdate})
    EXPECT_EQ(Rows("select test_id, test_datasn, bgn_time, end_time from " + Table(base) +
                   " where test_id=8"),
              Lines{"8|300|" + std::to_string(end) + "|" + std::to_string(end)})
        << base;
  EXPECT_EQ(CachedChl().test_info.test_id, 9u);
  EXPECT_EQ(Rows("select test_id from vyk902_unit_testid"), Lines{"8"});

  EXPECT_FALSE(DovrelStore::UpdateTestDataSNAndEndTime(svc, chl, 7, 0, end));
  svc.SetMode(DovrelContext::kModeClient);
  EXPECT_FALSE(DovrelStore::UpdateTestDataSNAndEndTime(svc, chl, 7, 130, end));
  EXPECT_FALSE(DovrelStore::SetUnitMaxTestID(svc, kUnit, 20));
  svc.SetMode(DovrelContext::kModeService);
  EXPECT_FALSE(DovrelStore::SetUnitMaxTestID(svc, kUnit, 0));
  EXPECT_TRUE(DovrelStore::SetUnitMaxTestID(svc, kUnit, 5));  // below the cached 8: no statement
  EXPECT_EQ(Rows("select test_id from vyk902_unit_testid"), Lines{"8"});
}

// A unit's greatest test id that its table did not take stays raised in the cache, and the next
// call for the unit writes it, whatever id that call brings; until then the call does not say
// that the table holds it.
TEST_F(TestRowsTest, AUnitTestIdTheTableDidNotTakeIsWrittenByTheNextCall)
{
  ASSERT_TRUE(Run(SqlStatement("rename table vyk902_unit_testid to away_unit_testid")));
  EXPECT_FALSE(DovrelStore::SetUnitMaxTestID(svc, kUnit, 30));
  ASSERT_TRUE(Run(SqlStatement("rename table away_unit_testid to vyk902_unit_testid")));
  uint32_t cached = 0;
  ASSERT_TRUE(svc.GetUnitMaxTestID(kUnit, cached));
  EXPECT_EQ(cached, 30u);
  EXPECT_TRUE(DovrelStore::SetUnitMaxTestID(svc, kUnit, 30));
  EXPECT_EQ(Rows("select test_id from vyk902_unit_testid"), Lines{"30"});

  ASSERT_TRUE(Run(SqlStatement("rename table vyk902_unit_testid to away_unit_testid")));
  EXPECT_FALSE(DovrelStore::SetUnitMaxTestID(svc, kUnit, 31));
  ASSERT_TRUE(Run(SqlStatement("rename table away_unit_testid to vyk902_unit_testid")));
  EXPECT_TRUE(DovrelStore::SetUnitMaxTestID(svc, kUnit, 12));  // a lower id writes the cached one
  EXPECT_EQ(Rows("select test_id from vyk902_unit_testid"), Lines{"31"});
  EXPECT_TRUE(DovrelStore::SetUnitMaxTestID(svc, kUnit, 12));  // written: no statement
  ASSERT_TRUE(Run(SqlStatement("update vyk902_unit_testid set test_id=1")));
  EXPECT_TRUE(DovrelStore::SetUnitMaxTestID(svc, kUnit, 12));
  EXPECT_EQ(Rows("select test_id from vyk902_unit_testid"), Lines{"1"});
}

// The unit's row keeps its greatest test id when a call brings a lower one that the cache does
// not know to be lower (the cache not loaded yet, or its load failed): the earlier test of a
// channel whose end a flush records, for one.
TEST_F(TestRowsTest, AUnitsStoredGreatestTestIdIsNotLoweredByAnEarlierOne)
{
  ASSERT_TRUE(Run(SqlStatement("insert into vyk902_unit_testid set unit_nuid=" +
                               std::to_string(kUnit) + ", test_id=500, update_time=now()")));
  EXPECT_TRUE(DovrelStore::SetUnitMaxTestID(svc, kUnit, 120));
  EXPECT_EQ(Rows("select test_id from vyk902_unit_testid"), Lines{"500"});
  uint32_t cached = 0;
  ASSERT_TRUE(svc.GetUnitMaxTestID(kUnit, cached));
  EXPECT_EQ(cached, 500u);
  EXPECT_TRUE(DovrelStore::SetUnitMaxTestID(svc, kUnit, 501));
  EXPECT_EQ(Rows("select test_id from vyk902_unit_testid"), Lines{"501"});
}

// The flush of a channel that moved from test 7 to test 8 stores test 7's last transferred
// serial number and end time in its rows.
TEST_F(TestRowsTest, AFlushRecordsTheEndOfTheTestTheChannelLeft)
{
  ASSERT_TRUE(
      DovrelStore::SaveTestUpdate(svc, chl, range, Test(7), nullptr, stepBlock, false, false));
  ASSERT_TRUE(DovrelStore::SaveTest(svc, chl, range, Test(7), nullptr, stepBlock, false, false));
  ASSERT_TRUE(DovrelStore::SaveTest(svc, chl, range, Test(8), nullptr, stepBlock, false, false));
  const uint64_t end = kBgn + 777;
  TransferStandsAt(7, 5000, end, true);
  svc.FlushSrvcInfo();
  for (const char* base : {S::kTestInfo, S::kTestInfoBackUpdate})
    EXPECT_EQ(Rows("select test_datasn, end_time from " + Table(base) + " where test_id=7"),
              Lines{"5000|" + std::to_string(end)})
        << base;
  EXPECT_EQ(CachedChl().test_info.test_id, 8u);
}

// The live path: a batch of test 8 on a channel whose transfer stood at test 7 stores test 7's
// last transferred serial number and end time in its rows.
TEST_F(TestRowsTest, ABatchOfTheNextTestRecordsTheEndOfTheTestTheChannelLeft)
{
  ASSERT_TRUE(
      DovrelStore::SaveTestUpdate(svc, chl, range, Test(7), nullptr, stepBlock, false, false));
  ASSERT_TRUE(DovrelStore::SaveTest(svc, chl, range, Test(7), nullptr, stepBlock, false, false));
  const uint64_t end = kBgn + 999;
  TransferStandsAt(7, 4000, end, false);
  VYK90::DFPacket batch;
  batch.MidNuid = kMid;
  batch.UnitNuid = kUnit;
  batch.PhyChlID = kPhy;
  VYK90::ChlPos& record = batch.items.emplace_back();
  record.fixed.Kind = 'U';
  record.fixed.TestID = 8;
  record.fixed.DataSN = 1;
  svc.SyncChlTests(batch);
  for (const char* base : {S::kTestInfo, S::kTestInfoBackUpdate})
    EXPECT_EQ(Rows("select test_datasn, end_time from " + Table(base) + " where test_id=7"),
              Lines{"4000|" + std::to_string(end)})
        << base;
  EXPECT_EQ(CachedChl().test_id_dftrans, 8u);
}

TEST_F(TestRowsTest, StartBackupRowCreatesItsTableAndNeedsSteps)
{
  const std::string table = S::CTableNames().GetRealTableName(chl, S::kBackMidTestInfo, 0);
  VYK90::NewStepInfo info;
  VYK90::ChlBarcodeS barcodes;
  std::memcpy(barcodes.Block, "BC-9", 4);
  EXPECT_FALSE(DovrelStore::SaveStartBackupTest(svc, Test(7), info, barcodes));
  EXPECT_FALSE(HasTable(table));
  VYK90::StepS step;
  step.stepNo = 1;
  step.stepType = 1;
  info.steps.push_back(step);
  info.field3 = 2;
  ASSERT_TRUE(DovrelStore::SaveStartBackupTest(svc, Test(7), info, barcodes));
  std::string packed(DovrelStore::kMaxStepStored, '\0');
  packed.resize(info.Pack(reinterpret_cast<uint8_t*>(packed.data()), packed.size()));
  EXPECT_EQ(Rows("select test_id, barcode, creator, reset_step, step_excutedata from " + table),
            Lines{"7|BC-9|tester|2|" + packed});
}

// Slot 111 reaches the table set-up: the per-unit tables of the machine's units.
TEST_F(TestRowsTest, CreateChlDataTableMakesTheUnitTables)
{
  ASSERT_TRUE(CommitSQL(svc.GetDBConnect(), S::InstallProcedureStatements()));
  VYK90::MidInfoS mid;
  mid.mid_nuid = kMid;
  VYK90::UnitInfoS unit;
  unit.unit_workstatus = 1;
  unit.body.unit_nuid = 0x0000beef;
  unit.body.unit_type = 0x82;
  VYK90::ChlInfoS c;
  c.DevType = 0x82;
  c.MidNuid = kMid;
  c.UnitNuid = 0x0000beef;
  c.PhyChlID = 1;
  unit.channels.push_back(c);
  mid.units.push_back(unit);
  EXPECT_TRUE(svc.CreateChlDataTable(mid));
  EXPECT_TRUE(HasTable("vyk902_testinfo_h_0000beef"));
  EXPECT_TRUE(HasTable("vyk902_data_df_blob_0000beef"));
}

}  // namespace
