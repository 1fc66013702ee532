// Test continuation and repair checks on the test server: slots 49, 169, 176 and 24.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "dblib/store/original_forms.h"
#include "dblib/store/restore_test_fixture.h"
#include "tests/support/step_section_writer.h"

// This target compiles narrow literals as code page 936, as the log writes them.
namespace {

class TestChecks : public storetest::RestoreTest {
protected:
  void SetUp() override
  {
    RestoreTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    VYK90::SetChl(chl, 0x81, 9, kMidNuid, kUnitNuid, 1, 3, 0, 0, 0);
    Seed();
  }
  // A stored step block with the given steps and update flag.
  static std::string Steps(size_t count, uint8_t updateFlag)
  {
    testsupport::StepSectionContent content;
    content.headVersion = 10;
    for (size_t i = 0; i < count; ++i) {
      VYK90::StepS step;
      step.stepNo = static_cast<uint8_t>(i + 1);
      step.stepType = 1;
      content.stepInfo.steps.push_back(step);
    }
    content.stepInfo.word6 = updateFlag;
    content.words3 = {7};
    content.item16Count = 1;
    const std::vector<uint8_t> section = testsupport::WriteStepSection(content);
    return Stored(std::string(section.begin(), section.end()));
  }
  void SetSteps(uint32_t testId, const std::string& stored)
  {
    ASSERT_TRUE(Run(SqlStatement("update {} set step_excutedata=? where test_id=? and data_type=0")
                        .Name(TableOf(DovrelSchema::kTestInfo))
                        .Blob(stored.data(), stored.size())
                        .Value(testId)))
        << conn.LastError();
  }
  // The start-backup list of the channel, without entries.
  VYK90::StartBackupChlList ChannelList() const
  {
    VYK90::StartBackupChlList list;
    list.DevType = chl.DevType;
    list.MidNuid = kMidNuid;
    list.UnitNuid = kUnitNuid;
    list.UnitID = 1;
    list.PhyChlID = 3;
    return list;
  }
  void InsertTest(uint32_t testId, bool withSteps)
  {
    InsertTestRow(testId, 10, kEndTime0, "x", withSteps);
  }
};

TEST_F(TestChecks, StepsMayBeUpdatedOnlyWhenTheirFlagSaysSo)
{
  dbtest::LogCapture log;
  bool canUpdate = true;
  // Test id 0: the newest test (7), whose step list does not allow updates.
  ASSERT_TRUE(DovrelStore::CheckStepInfoCanUpdate_ByTestID(dovrel, chl, 0, 0, 0, canUpdate));
  EXPECT_FALSE(canUpdate);
  SetSteps(7, Steps(1, 1));
  ASSERT_TRUE(DovrelStore::CheckStepInfoCanUpdate_ByTestID(dovrel, chl, 0, 0, 0, canUpdate));
  EXPECT_TRUE(canUpdate);
  // A test that is not there: true, no update.
  ASSERT_TRUE(DovrelStore::CheckStepInfoCanUpdate_ByTestID(dovrel, chl, 99, 0, 0, canUpdate));
  EXPECT_FALSE(canUpdate);
  // A test without steps, and one whose steps do not decode: false.
  InsertTest(20, false);
  EXPECT_FALSE(DovrelStore::CheckStepInfoCanUpdate_ByTestID(dovrel, chl, 20, 0, 0, canUpdate));
  SetSteps(7, Stored("not steps"));
  EXPECT_FALSE(DovrelStore::CheckStepInfoCanUpdate_ByTestID(dovrel, chl, 7, 0, 0, canUpdate));
  EXPECT_NE(log.Text().find("CDovrel::CheckStepInfoCanUpdate_ByTestID: 通道 "), std::string::npos);
  // Only the memory table's statement fails: false, and the statement is logged.
  ASSERT_TRUE(Run("drop table " + TableOf(DovrelSchema::kTestInfoMemory)));
  EXPECT_FALSE(DovrelStore::CheckStepInfoCanUpdate_ByTestID(dovrel, chl, 5, 0, 0, canUpdate));
  EXPECT_NE(log.Text().find("执行 SQL 语句失败, SQL: select test_id, test_datasn, end_time from `" +
                            TableOf(DovrelSchema::kTestInfoMemory)),
            std::string::npos);
  // An auxiliary channel is not a key.
  VYK90::ChlTestIdS aux = chl;
  aux.ChlIDAuxChlIndex = 1;
  EXPECT_FALSE(DovrelStore::CheckStepInfoCanUpdate_ByTestID(dovrel, aux, 7, 0, 0, canUpdate));
  EXPECT_NE(log.Text().find("取通道测试信息失败, 主通道号无效"), std::string::npos);
}

TEST_F(TestChecks, ARepairCheckWritesTheTestAndItsSteps)
{
  std::vector<uint8_t> buf(DovrelQuery::kMaxStepBytes);
  bool needsRepair = false;
  uint32_t written = 0;
  ASSERT_EQ(DovrelStore::CheckTestRepairTest(dovrel, chl, 7, needsRepair, buf.data(), buf.size(),
                                             written),
            1);
  EXPECT_FALSE(needsRepair);
  VYK90::TestInfo test;
  std::string message;
  ASSERT_EQ(test.Decode(buf.data(), written, message), VYK90::TestInfo::kSize);
  EXPECT_EQ(test.test_id, 7u);
  EXPECT_EQ(std::string(test.creator), "tester");
  EXPECT_EQ(test.test_datasn, 150u);
  EXPECT_EQ(test.mid_nuid, kMidNuid);
  VYK90::NewStepInfo steps;
  ASSERT_EQ(steps.Unpack(buf.data() + VYK90::TestInfo::kSize, written - VYK90::TestInfo::kSize),
            written - VYK90::TestInfo::kSize);
  EXPECT_EQ(steps.steps.size(), 1u);
  EXPECT_EQ(steps.field3, chl.DevType);
  EXPECT_EQ(steps.words4, (std::array<uint32_t, 2>{kMidNuid, kUnitNuid}));

  // A stored step list without steps: found, still to be repaired, and written.
  SetSteps(5, Steps(0, 0));
  ASSERT_EQ(DovrelStore::CheckTestRepairTest(dovrel, chl, 5, needsRepair, buf.data(), buf.size(),
                                             written),
            1);
  EXPECT_TRUE(needsRepair);
  EXPECT_GT(written, VYK90::TestInfo::kSize);
  // Missing: 0 and the flag stays set. A short buffer takes what fits.
  needsRepair = false;
  EXPECT_EQ(DovrelStore::CheckTestRepairTest(dovrel, chl, 99, needsRepair, buf.data(), buf.size(),
                                             written),
            0);
  EXPECT_TRUE(needsRepair);
  ASSERT_EQ(DovrelStore::CheckTestRepairTest(dovrel, chl, 7, needsRepair, buf.data(), 400, written),
            1);
  EXPECT_EQ(written, VYK90::TestInfo::kSize);
}

TEST_F(TestChecks, StartedTestsThatAreGoneComeBackInInputOrder)
{
  VYK90::StartBackupChlList in = ChannelList(), out;
  for (auto [id, state] : {std::pair{7u, 0u}, {99u, 1u}, {98u, 2u}, {5u, 1u}, {97u, 0u}}) {
    VYK90::StartBackupItem item;
    item.test_id = id;
    item.state = state;
    in.items.push_back(item);
  }
  out.items.resize(3);
  ASSERT_TRUE(DovrelStore::CheckStartBackTest(dovrel, in, out));
  ASSERT_EQ(out.items.size(), 2u);
  EXPECT_EQ(out.items[0].test_id, 99u);
  EXPECT_EQ(out.items[1].test_id, 97u);
  // An empty list returns at once.
  EXPECT_TRUE(DovrelStore::CheckStartBackTest(dovrel, VYK90::StartBackupChlList(), out));
  EXPECT_EQ(out.items.size(), 2u);
}

// A test table that does not read (here one made before its step column, as a half-made upgrade
// leaves it) says nothing of the tests it holds: they are not listed as gone, and the check is not
// whole. A unit whose test table is not there at all holds none of them.
TEST_F(TestChecks, StartedTestsOfATestTableThatDoesNotReadAreNotCalledGone)
{
  dbtest::LogCapture log;
  VYK90::StartBackupChlList in = ChannelList(), out;
  for (uint32_t id : {7u, 99u}) {
    VYK90::StartBackupItem item;
    item.test_id = id;
    in.items.push_back(item);
  }
  const std::string table = TableOf(DovrelSchema::kTestInfo);
  ASSERT_TRUE(Run(SqlStatement("alter table {} drop column step_excutedata;").Name(table)))
      << conn.LastError();
  EXPECT_FALSE(DovrelStore::CheckStartBackTest(dovrel, in, out));
  EXPECT_TRUE(out.items.empty());
  EXPECT_NE(log.Text().find("测试ID: 7, 测试表读取失败"), std::string::npos);
  std::vector<VYK90::TestInfo> tests(1), gone;
  tests[0].mid_type = chl.DevType;
  tests[0].mid_nuid = kMidNuid;
  tests[0].unit_nuid = kUnitNuid;
  tests[0].unit_id = 1;
  tests[0].chl_phyid = 3;
  tests[0].test_id = 7;
  EXPECT_FALSE(DovrelStore::CheckStartBackTest(dovrel, tests, gone));
  EXPECT_TRUE(gone.empty());

  ASSERT_TRUE(Run(SqlStatement("drop table {};").Name(table))) << conn.LastError();
  ASSERT_TRUE(DovrelStore::CheckStartBackTest(dovrel, in, out));
  ASSERT_EQ(out.items.size(), 2u);
  EXPECT_EQ(out.items[0].test_id, 7u);
  EXPECT_EQ(out.items[1].test_id, 99u);
}

// A started test that is there with a stored step list without steps gets the steps of its own
// start backup, chosen by the step the entry names, in the stored form the readers decode.
TEST_F(TestChecks, AStartedTestWithoutStepsIsRepairedFromItsStartBackup)
{
  dbtest::LogCapture log;
  const std::string backups = TableOf(DovrelSchema::kBackMidTestInfo);
  Create(DovrelSchema::kBackMidTestInfo, backups);
  // Backups: test 5 (charge, then a rest as step 2) and the earlier test 4, which also has a
  // step 2 of type 3 and must not lend its steps to test 5.
  auto steps = [](std::initializer_list<std::pair<uint32_t, uint8_t>> list) {
    VYK90::NewStepInfo info;
    for (auto [no, type] : list) {
      VYK90::StepS step;
      step.stepNo = no;
      step.stepType = type;
      info.steps.push_back(step);
    }
    return info;
  };
  const VYK90::NewStepInfo ofFive = steps({{1, 1}, {2, 3}, {3, 2}});
  for (auto [testId, info, creator] :
       {std::tuple{5u, ofFive, "five"}, std::tuple{4u, steps({{1, 1}, {2, 3}}), "four"}}) {
    const std::string stored = DovrelQuery::PackStoredSteps(info);
    ASSERT_FALSE(stored.empty());
    ASSERT_TRUE(Run(SqlStatement("insert into {} (mid_nuid, mid_type, mid_dev_id, unit_nuid, "
                                 "unit_id, chl_phyid, test_id, creator, batch, bgn_time, "
                                 "startfirstStepID, reset_step, step_excutedata) values (?, 129, "
                                 "9, ?, 1, 3, ?, ?, 'B-7', ?, 2, 4, ?)")
                        .Name(backups)
                        .Value(kMidNuid)
                        .Value(kUnitNuid)
                        .Value(testId)
                        .Text(creator)
                        .Value(kBgnTime + testId)
                        .Blob(stored.data(), stored.size())))
        << conn.LastError();
  }
  VYK90::StartBackupChlList in = ChannelList(), out;
  auto entry = [](uint32_t testId, uint32_t state, uint8_t stepNo, uint8_t stepType) {
    VYK90::StartBackupItem item;
    item.test_id = testId;
    item.state = state;
    item.step_no = stepNo;
    item.step_type = stepType;
    return item;
  };
  auto repaired = [&](uint32_t testId) {
    std::vector<uint8_t> buf(DovrelQuery::kMaxStepBytes);
    bool needsRepair = true;
    uint32_t written = 0;
    DovrelStore::CheckTestRepairTest(dovrel, chl, testId, needsRepair, buf.data(), buf.size(),
                                     written);
    return !needsRepair;
  };
  const std::string row = "select creator, batch, startfirstStepID, reset_step, bgn_time from " +
                          TableOf(DovrelSchema::kTestInfo) + " where test_id=5 and data_type=0";

  // Entries that find no fitting backup change nothing: a step the backup lacks, a step of
  // another type, a state past started.
  SetSteps(5, Steps(0, 0));
  const std::vector<std::string> before = dbtest::QueryRows(conn, row);
  for (const VYK90::StartBackupItem& item :
       {entry(5, 1, 4, 1), entry(5, 0, 2, 1), entry(5, 2, 2, 3)}) {
    in.items = {item};
    ASSERT_TRUE(DovrelStore::CheckStartBackTest(dovrel, in, out));
    EXPECT_TRUE(out.items.empty());
    EXPECT_FALSE(repaired(5)) << +item.step_no << "/" << +item.step_type << "/" << item.state;
  }
  EXPECT_EQ(dbtest::QueryRows(conn, row), before);
  EXPECT_NE(log.Text().find("没有可用的启动备份"), std::string::npos);

  // The entry's step is in its test's backup: the row takes the backup's texts, first step,
  // start time, reset step and step list.
  in.items = {entry(5, 1, 2, 3)};
  ASSERT_TRUE(DovrelStore::CheckStartBackTest(dovrel, in, out));
  EXPECT_TRUE(out.items.empty());
  EXPECT_TRUE(repaired(5));
  EXPECT_EQ(dbtest::QueryRows(conn, row),
            std::vector<std::string>{"five|B-7|2|4|" + std::to_string(kBgnTime + 5)});
  CRecordSet rs;
  ASSERT_TRUE(ExeSQL(&conn,
                     SqlStatement("select step_excutedata from {} where test_id=5 "
                                  "and data_type=0")
                         .Name(TableOf(DovrelSchema::kTestInfo)),
                     rs));
  ASSERT_TRUE(rs.FetchRow());
  VYK90::NewStepInfo stored;
  ASSERT_TRUE(DovrelQuery::UnpackStoredSteps(reinterpret_cast<const uint8_t*>(rs.GetText(0)),
                                             rs.GetLength(0), stored));
  ASSERT_EQ(stored.steps.size(), ofFive.steps.size());
  for (size_t i = 0; i < stored.steps.size(); ++i) {
    EXPECT_EQ(stored.steps[i].stepNo, ofFive.steps[i].stepNo);
    EXPECT_EQ(stored.steps[i].stepType, ofFive.steps[i].stepType);
  }
}

// Slot 176's original form: the tests of the list, on the channel of the first, checked as the
// appended slot checks them; the tests that cannot be found come back, in input order.
TEST_F(TestChecks, TheListFormOfTheStartCheckReturnsTheTestsThatAreGone)
{
  std::vector<VYK90::TestInfo> in;
  for (uint32_t id : {99u, 7u, 5u, 97u}) {
    VYK90::TestInfo test{};
    test.mid_type = chl.DevType;
    test.mid_nuid = kMidNuid;
    test.unit_nuid = kUnitNuid;
    test.unit_id = 1;
    test.chl_phyid = 3;
    test.test_id = id;
    in.push_back(test);
  }
  std::vector<VYK90::TestInfo> out(1);
  ASSERT_TRUE(DovrelStore::CheckStartBackTest(dovrel, in, out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(+out[0].test_id, 99u);
  EXPECT_EQ(+out[1].test_id, 97u);
}

TEST_F(TestChecks, TheTestTableAndItsCopyAreMergedPerTest)
{
  const std::string main = TableOf(DovrelSchema::kTestInfo);
  const std::string copy = TableOf(DovrelSchema::kTestInfoBackUpdate);
  Create(DovrelSchema::kTestInfoBackUpdate, copy);
  const std::string columns =
      "select test_id, split_count, data_type, test_datasn, end_time, creator, test_result, "
      "ng_code, uploadserver, step_excutedata, image_data, reserved1_data from ";
  auto rows = [&](const std::string& table) {
    return dbtest::QueryRows(conn, columns + table + " order by test_id, split_count, data_type");
  };
  ASSERT_TRUE(DovrelStore::GetAllChlLastTest(dovrel));
  EXPECT_EQ(rows(copy), rows(main));
  EXPECT_EQ(rows(copy).size(), 4u);

  // One serial number differs: the copy takes the newer row with every column.
  ASSERT_TRUE(Run("update " + main +
                  " set test_datasn=160, image_data='img', reserved1_data='r1', test_result=4, "
                  "ng_code=9 where test_id=7 and data_type=0"));
  // A test that only the copy kept goes back to the test table; a newer copy row wins.
  ASSERT_TRUE(Run("insert into " + copy +
                  " (chl_phyid, test_id, split_count, data_type, test_datasn, creator) values "
                  "(3, 3, 0, 0, 44, 'kept')"));
  ASSERT_TRUE(Run("update " + copy +
                  " set test_datasn=101 where test_id=7 and split_count=0 and "
                  "data_type=1"));
  ASSERT_TRUE(DovrelStore::GetAllChlLastTest(dovrel));
  EXPECT_EQ(rows(copy), rows(main));
  const std::vector<std::string> merged = rows(main);
  ASSERT_EQ(merged.size(), 5u);
  EXPECT_EQ(merged[0].substr(0, 15), "3|0|0|44|0|kept");
  EXPECT_EQ(Scalar("select test_datasn from " + main +
                   " where test_id=7 and data_type=1 and "
                   "split_count=0"),
            "101");
  EXPECT_EQ(Scalar("select concat(test_datasn, image_data, reserved1_data, test_result, ng_code) "
                   "from " +
                   copy + " where test_id=7 and data_type=0"),
            "160imgr149");
  // Nothing differs: nothing changes.
  ASSERT_TRUE(DovrelStore::GetAllChlLastTest(dovrel));
  EXPECT_EQ(rows(main), merged);
}

}  // namespace
