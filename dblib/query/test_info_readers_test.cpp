/*
 * Checks the DovrelQuery readers that return a test's newest serial number, end time, head fields,
 * step data, channel image, channel list and barcodes. Each test calls Seed() first, reads through
 * the fixture's dovrel and chl, and compares the results with the seeded values. The serial and
 * end time can come from a data row or from the test row itself, in the running-test or the
 * finished-test table, and much of the code pins down which source wins. Several tests delete or
 * blank rows halfway and then read again, so the blocks inside a test depend on their order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "records/barcode.h"
#include "records/step_info.h"
#include "dblib/query/reader_test_fixture.h"
#include "dblib/support/byte_block.h"

namespace {

class TestInfoReadersTest : public dbtest::ReaderTest {
protected:
  // Slot 47 as the program calls it, with a step buffer when `stepBytes` is not 0.
  bool ReadTestInfo(uint32_t testId, bool& complete, VYK90::TestInfo& test,
                    std::vector<uint8_t>& stepBuf, VYK90::ByteBlock& steps)
  {
    // Callers reuse one block across calls, so it is cleared first. Otherwise a call with an empty
    // `stepBuf` could still see the buffer attached by the call before, and the case without a
    // buffer would go untested.
    steps.Clear();
    if (!stepBuf.empty())
      steps.Attach(stepBuf.data(), static_cast<uint32_t>(stepBuf.size()));
    return DovrelQuery::GetTest_TestInfo(dovrel, chl, testId, kBgnTime, complete, test, steps);
  }
};

TEST_F(TestInfoReadersTest, NewestSerialMergesRunningAndDataRows)
{
  Seed();
  // One row of the table below. The deletions are not undone between rows, so each row runs on the
  // state left by those before it and the order cannot be changed.
  struct Case {
    const char* what;
    const char* sql;  // applied to the seed before the call ("" for none)
    uint32_t testId;
    uint32_t sn;
    uint64_t end;
  };
  const std::string mem = TableOf(DovrelSchema::kTestInfoMemory);
  const std::string fin = TableOf(DovrelSchema::kTestInfo);
  // Rows with data_type=1 are the data rows; the test rows stay. These strings are named variables
  // because the cases keep only their c_str() pointers, which must stay valid through the loop.
  const std::string noRunningData = "delete from " + mem + " where data_type=1";
  const std::string noDataRows = "delete from " + fin + " where data_type=1";
  const std::string noRunning = "delete from " + mem;
  // The sources are peeled off one at a time. Serial 5000 comes from the running data row; without
  // it the finished data row gives 200; without that too the running test row gives 210; with the
  // running-test table empty only the finished test row's 150 is left.
  const Case cases[] = {
      {"running data row wins", "", kTestId, 5000, kEndRunningData},
      {"finished data row", noRunningData.c_str(), kTestId, 200, kEndSplit3},
      {"test id 0 reads the newest test and its data rows", "", 0, 200, kEndSplit3},
      {"running test row above the finished one", noDataRows.c_str(), kTestId, 210, kEndRunning},
      {"finished test row only", noRunning.c_str(), kTestId, 150, kEndTime0},
  };
  for (const Case& c : cases) {
    // An empty statement keeps the tables as the previous row left them, which is how test id 0 is
    // checked against the same state as the explicit id before it.
    if (*c.sql) {
      ASSERT_TRUE(Run(std::string(c.sql))) << c.what;
    }
    // The outputs are fresh in each pass, so a value left over from the previous case cannot
    // satisfy the checks.
    bool complete = false;
    uint32_t sn = 0;
    uint64_t end = 0;
    ASSERT_TRUE(
        DovrelQuery::GetTest_OnlyTestDataSN(dovrel, chl, c.testId, kBgnTime, complete, sn, end))
        << c.what;
    EXPECT_TRUE(complete) << c.what;
    EXPECT_EQ(sn, c.sn) << c.what;
    EXPECT_EQ(end, c.end) << c.what;
  }
}

// The running-test table holds the newest serial number of a running test: a read that loses its
// session there (after the test row's look-up read both of the table's rows) does not know the
// newest serial number and fails, where it gave the finished-test table's older one.
TEST_F(TestInfoReadersTest, ASessionLostOnTheRunningDataRowFailsTheRead)
{
  Seed();
  dovrel.GetDBConnect()->SetReopenOnLoss(true);  // as the service object's main connection
  // The 2 lets the look-up of the test row finish, so the loss falls on the data row read that
  // follows. The call has to fail even though reopening is switched on.
  ASSERT_TRUE(dbtest::EndReadersOf(conn, TableOf(DovrelSchema::kTestInfoMemory), 2))
      << conn.LastError();
  bool complete = false;
  uint32_t sn = 0;
  uint64_t end = 0;
  EXPECT_FALSE(
      DovrelQuery::GetTest_OnlyTestDataSN(dovrel, chl, kTestId, kBgnTime, complete, sn, end))
      << sn;
}

TEST_F(TestInfoReadersTest, MissingTestAndInvalidChannels)
{
  Seed();
  // Starts as true so that the check below shows the reader itself cleared it.
  bool complete = true;
  uint32_t sn = 0;
  uint64_t end = 0;
  // An unknown test is not an error: the call returns true, and only the cleared flag and serial 0
  // tell the caller that nothing was found.
  EXPECT_TRUE(DovrelQuery::GetTest_OnlyTestDataSN(dovrel, chl, 99, kBgnTime, complete, sn, end));
  EXPECT_FALSE(complete);
  EXPECT_EQ(sn, 0u);

  // Works on a copy of the valid channel and changes one field, so each rejection below has a
  // single cause.
  const auto bad = [this](auto change) {
    VYK90::ChlTestIdS c = chl;
    change(c);
    return c;
  };
  // PhyChlID is tried at 0 and 17 and UnitID at 0 and 251, values at both ends that must be
  // refused.
  const VYK90::ChlTestIdS invalid[] = {
      bad([](auto& c) { c.ChlIDAuxChlIndex = 1; }), bad([](auto& c) { c.PhyChlID = 0; }),
      bad([](auto& c) { c.PhyChlID = 17; }),        bad([](auto& c) { c.UnitID = 0; }),
      bad([](auto& c) { c.UnitID = 251; }),         bad([](auto& c) { c.DevType = 0x85; }),
      bad([](auto& c) { c.UnitNuid = 0; }),         bad([](auto& c) { c.MidNuid = 0; }),
  };
  for (const VYK90::ChlTestIdS& c : invalid) {
    // A marker value: if it is still 77 afterwards, the rejected call did not write the serial
    // output.
    sn = 77;
    EXPECT_FALSE(
        DovrelQuery::GetTest_OnlyTestDataSN(dovrel, c, kTestId, kBgnTime, complete, sn, end));
    EXPECT_EQ(sn, 77u);
  }
  // The barcode reader alone accepts a unit NUID of 0.
  std::vector<uint8_t> buf(1024);
  uint32_t len = 0;
  EXPECT_TRUE(DovrelQuery::GetTest_Barcode(dovrel, bad([](auto& c) { c.UnitNuid = 0; }), kTestId,
                                           kBgnTime, buf.data(), 1024, len));
  EXPECT_FALSE(DovrelQuery::GetTest_Barcode(dovrel, bad([](auto& c) { c.PhyChlID = 0; }), kTestId,
                                            kBgnTime, buf.data(), 1024, len));
}

TEST_F(TestInfoReadersTest, TestInfoWithAndWithoutStepBuffer)
{
  Seed(std::string(40, 'c'));  // a creator of 40 bytes
  std::vector<uint8_t> stepBuf(DovrelQuery::kMaxStepBytes);
  VYK90::ByteBlock steps;
  VYK90::TestInfo test;
  bool complete = false;
  ASSERT_TRUE(ReadTestInfo(kTestId, complete, test, stepBuf, steps));
  EXPECT_TRUE(complete);
  // The 40 seeded bytes are cut to the field's 32, which leaves no room for a terminator. The
  // length is therefore given explicitly; reading the field as a C string, as done for the batch
  // below, would run past its end.
  EXPECT_EQ(std::string(test.creator, sizeof test.creator), std::string(32, 'c'));
  EXPECT_EQ(std::string(test.batch), "B-1");
  EXPECT_EQ(std::string(test.stepname), "step-plan");
  EXPECT_EQ(test.test_id, kTestId);
  EXPECT_EQ(test.bgn_time, kBgnTime);
  // Serial and end time are those of the running data row, not the test row's own 150.
  EXPECT_EQ(test.test_datasn, 5000u);
  EXPECT_EQ(test.end_time, kEndRunningData);
  EXPECT_EQ(test.mid_nuid, kMidNuid);
  EXPECT_EQ(test.unit_nuid, kUnitNuid);
  EXPECT_EQ(test.unit_id, 1);
  EXPECT_EQ(test.chl_phyid, 3);
  EXPECT_EQ(test.chl_idrow, 2);
  EXPECT_EQ(test.chl_idcol, 4);
  EXPECT_EQ(test.mid_type, 129);
  EXPECT_EQ(test.test_result, 3);
  EXPECT_EQ(test.ng_code, 77u);
  EXPECT_EQ(test.reserved352, 0x22222222u);  // the step head's two words, reversed
  EXPECT_EQ(test.reserved356, 0x11111111u);
  const std::string stored = StepBlob();
  // The stored block starts with four bytes that are not handed out, so the copied steps are four
  // bytes shorter and match the stored bytes from offset 4 on.
  ASSERT_EQ(steps.length + 4, stored.size());
  EXPECT_EQ(std::memcmp(stepBuf.data(), stored.data() + 4, steps.length), 0);

  // Without a step buffer the steps cannot be taken: the call fails after the row's fields were
  // written, without the complete flag and without the data-row look-up.
  std::vector<uint8_t> none;
  VYK90::TestInfo plain;
  // Set to true again, since the failing call has to clear the flag and not merely leave it alone.
  complete = true;
  EXPECT_FALSE(ReadTestInfo(kTestId, complete, plain, none, steps));
  EXPECT_FALSE(complete);
  EXPECT_EQ(plain.test_id, kTestId);
  EXPECT_EQ(std::string(plain.batch), "B-1");
  EXPECT_EQ(steps.length, 0u);

  // A test row without step data fails once a buffer is given, with its fields written.
  ASSERT_TRUE(Run("update " + TableOf(DovrelSchema::kTestInfo) + " set step_excutedata=NULL"));
  VYK90::TestInfo noSteps;
  EXPECT_FALSE(ReadTestInfo(kTestId, complete, noSteps, stepBuf, steps));
  EXPECT_FALSE(complete);
  EXPECT_EQ(noSteps.test_id, kTestId);
}

TEST_F(TestInfoReadersTest, SerialWithStepCheckAndInfoWithoutSteps)
{
  Seed();
  bool complete = false;
  uint32_t sn = 0;
  uint64_t end = 0;
  ASSERT_TRUE(DovrelQuery::GetTest_TestDataSN(dovrel, chl, kTestId, kBgnTime, complete, sn, end));
  EXPECT_TRUE(complete);
  EXPECT_EQ(sn, 5000u);
  VYK90::TestInfo test;
  // Test id 0 selects the newest test, which the returned id confirms.
  ASSERT_TRUE(DovrelQuery::GetTest_OnlyTestInfo(dovrel, chl, 0, kBgnTime, complete, test));
  EXPECT_TRUE(complete);
  EXPECT_EQ(test.test_id, kTestId);
  EXPECT_EQ(test.ng_code, 77u);
  EXPECT_EQ(test.test_datasn, 5000u);

  // Without step data only the step-checking reader fails.
  ASSERT_TRUE(Run("update " + TableOf(DovrelSchema::kTestInfo) + " set step_excutedata=NULL"));
  EXPECT_FALSE(DovrelQuery::GetTest_TestDataSN(dovrel, chl, kTestId, kBgnTime, complete, sn, end));
  EXPECT_FALSE(complete);
  EXPECT_TRUE(DovrelQuery::GetTest_OnlyTestInfo(dovrel, chl, kTestId, kBgnTime, complete, test));
}

TEST_F(TestInfoReadersTest, TestInfoWithChannelImage)
{
  Seed();
  std::vector<uint8_t> imageBuf(DovrelQuery::kMaxStepBytes);
  VYK90::ByteBlock image;
  image.Attach(imageBuf.data(), DovrelQuery::kMaxStepBytes);
  VYK90::TestInfo test;
  test.uploadserver = 9;  // not selected: stays
  bool read = false;
  // Without an image: read, nothing copied.
  ASSERT_TRUE(DovrelQuery::GetChlImg_TestInfo(dovrel, chl, kTestId, kBgnTime, read, test, image));
  EXPECT_TRUE(read);
  EXPECT_EQ(image.length, 0u);
  EXPECT_EQ(test.uploadserver, 9);
  EXPECT_EQ(test.test_datasn, 150u);  // the finished-test row alone

  // A stored image is a four-byte little-endian length followed by the data: 5, then the five
  // bytes of "image", nine in all. The explicit 4 is needed because a C string would end at the
  // first zero byte.
  const std::string stored = std::string("\x05\0\0\0", 4) + "image";
  // The literal 7 has to hit the newest test's row, because the next read asks for test id 0 and
  // expects to find this image.
  ASSERT_TRUE(Run(SqlStatement("update {} set image_data=? where test_id=7")
                      .Name(TableOf(DovrelSchema::kTestInfo))
                      .Blob(stored.data(), stored.size())));
  ASSERT_TRUE(DovrelQuery::GetChlImg_TestInfo(dovrel, chl, 0, kBgnTime, read, test, image));
  EXPECT_EQ(std::string(imageBuf.begin(), imageBuf.begin() + image.length), "image");

  std::vector<uint8_t> stepBuf(DovrelQuery::kMaxStepBytes);
  VYK90::ByteBlock steps;
  steps.Attach(stepBuf.data(), DovrelQuery::kMaxStepBytes);
  bool complete = false;
  // Fills both blocks in one call; as with slot 47, the steps come back without their four leading
  // bytes.
  ASSERT_TRUE(DovrelQuery::GetStepChlImg_TestInfo(dovrel, chl, kTestId, kBgnTime, complete, test,
                                                  steps, image));
  EXPECT_TRUE(complete);
  EXPECT_EQ(steps.length + 4, StepBlob().size());

  // A holder without a buffer cannot take the image.
  VYK90::ByteBlock none;
  EXPECT_FALSE(DovrelQuery::GetChlImg_TestInfo(dovrel, chl, kTestId, kBgnTime, read, test, none));
}

TEST_F(TestInfoReadersTest, AllTestsNewestFirst)
{
  Seed();
  // The reader supplies the vector through this pointer, and the caller gives it back with
  // ReleaseList180, which also sets the pointer to null.
  std::vector<VYK90::TestInfo>* list = nullptr;
  ASSERT_TRUE(DovrelQuery::GetTest_TestInfoAll(dovrel, chl, 0, &list));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].test_id, kTestId);
  EXPECT_EQ((*list)[0].test_datasn, 150u);  // the test row's own serial
  // The list form leaves the unit NUID at 0, while the buffer form further down fills it in.
  EXPECT_EQ((*list)[0].unit_nuid, 0u);
  dovrel.ReleaseList180(&list);
  EXPECT_EQ(list, nullptr);
  // A non-null marker that shows whether the pointer was written. It refers to no real object, so
  // it must not be dereferenced or released.
  auto* const mark = reinterpret_cast<std::vector<VYK90::TestInfo>*>(0x10);
  list = mark;
  ASSERT_TRUE(
      DovrelQuery::GetTest_TestInfoAll(dovrel, chl, 8, &list));  // no row: the pointer stays
  EXPECT_EQ(list, mark);

  // Room for two records and ten bytes more. With 6 as the id argument only the test kTestId is
  // returned, so one record is written and `len` is the size of one, not of the buffer.
  std::vector<uint8_t> buf(2 * VYK90::TestInfo::kSize + 10);
  uint32_t len = 9;
  ASSERT_TRUE(DovrelQuery::GetTest_TestInfoAll(dovrel, chl, buf.data(),
                                               static_cast<uint32_t>(buf.size()), 6, len));
  ASSERT_EQ(len, VYK90::TestInfo::kSize);
  VYK90::TestInfo first;
  std::string message;
  ASSERT_EQ(first.Decode(buf.data(), len, message), VYK90::TestInfo::kSize);
  EXPECT_EQ(first.test_id, kTestId);
  EXPECT_EQ(first.unit_nuid, kUnitNuid);
  // One byte short of a record still returns true, so a caller has to look at `len` to learn that
  // nothing was written.
  ASSERT_TRUE(DovrelQuery::GetTest_TestInfoAll(dovrel, chl, buf.data(), VYK90::TestInfo::kSize - 1,
                                               0, len));
  EXPECT_EQ(len, 0u);  // no record fits
}

// Only the finished-test table loses its data rows; the running-test table keeps its own, serial
// 5000 included. The read still gives serial 0 and the start time as the end.
TEST_F(TestInfoReadersTest, TestWithoutDataRowsEndsAtItsStart)
{
  Seed();
  ASSERT_TRUE(Run("delete from " + TableOf(DovrelSchema::kTestInfo) + " where data_type=1"));
  std::vector<uint8_t> stepBuf(DovrelQuery::kMaxStepBytes);
  VYK90::ByteBlock steps;
  VYK90::TestInfo test;
  bool complete = false;
  ASSERT_TRUE(ReadTestInfo(kTestId, complete, test, stepBuf, steps));
  EXPECT_EQ(test.end_time, kBgnTime);
  EXPECT_EQ(test.test_datasn, 0u);
}

TEST_F(TestInfoReadersTest, ChannelListWithAuxiliaryChannelsAndRanges)
{
  Seed();
  std::vector<uint8_t> buf(65536);
  uint32_t len = 0;
  ASSERT_TRUE(DovrelQuery::GetTest_ChlInfo(dovrel, chl, kTestId, kBgnTime, buf.data(), 65536, len));
  std::vector<VYK90::ChlInfoS> list;
  std::string message;
  // The unpacker returns the bytes it used, so equality with `len` shows the list fills the output
  // exactly.
  ASSERT_EQ(VYK90::UnpackChlInfoList(list, buf.data(), len, message), len) << message;
  ASSERT_EQ(list.size(), 2u);  // the map row with index 0 is the main channel's: skipped
  // The main channel comes first with type 1, followed by its auxiliary channel with type 2 and
  // that channel's own unit and physical channel.
  EXPECT_EQ(list[0].chl_type, 1);
  EXPECT_EQ(list[0].MidDevID, kMidDevId);
  EXPECT_EQ(list[0].chl_workstatus, 1u);
  EXPECT_EQ(list[1].chl_type, 2);
  EXPECT_EQ(list[1].ChlIDAuxChlIndex, 1);
  EXPECT_EQ(list[1].UnitNuid, kAuxUnitNuid);
  EXPECT_EQ(list[1].PhyChlID, 2);
  for (const VYK90::ChlInfoS& e : list) {
    EXPECT_EQ(e.chl_range.unit_range_mask, 4097);
    EXPECT_FLOAT_EQ(e.chl_range.Value(0), 5.0f);
  }

  // Too small a buffer, a start time of 0, a unit without ranges: false.
  EXPECT_FALSE(DovrelQuery::GetTest_ChlInfo(dovrel, chl, kTestId, kBgnTime, buf.data(), 8, len));
  EXPECT_FALSE(DovrelQuery::GetTest_ChlInfo(dovrel, chl, kTestId, 0, buf.data(), 65536, len));
  // Only the auxiliary channel's unit is removed, yet the whole read fails; no shortened list with
  // just the main channel is returned.
  ASSERT_TRUE(Run("delete from vyk902_unit where unit_nuid=" + std::to_string(kAuxUnitNuid)));
  EXPECT_FALSE(
      DovrelQuery::GetTest_ChlInfo(dovrel, chl, kTestId, kBgnTime, buf.data(), 65536, len));
  // No channel row: true with nothing written.
  ASSERT_TRUE(Run(std::string("delete from vyk902_chl")));
  // The auxiliary unit is still missing here, but with no channel row the call succeeds and resets
  // the stale 5 to 0.
  len = 5;
  EXPECT_TRUE(DovrelQuery::GetTest_ChlInfo(dovrel, chl, kTestId, kBgnTime, buf.data(), 65536, len));
  EXPECT_EQ(len, 0u);
}

TEST_F(TestInfoReadersTest, BarcodeBlock)
{
  Seed();
  std::vector<uint8_t> buf(65536);
  uint32_t len = 0;
  ASSERT_TRUE(DovrelQuery::GetTest_Barcode(dovrel, chl, kTestId, kBgnTime, buf.data(), 65536, len));
  VYK90::ChlBarcodeS block;
  std::string message;
  ASSERT_EQ(block.Unpack(buf.data(), len, message), len) << message;
  // The codes sit in the block at fixed offsets, the second one at byte 32, and each ends with a
  // zero byte, so they can be read as C strings.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.Block)), "BC-0001");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.Block + 32)), "PL-77");
  EXPECT_EQ(block.MidNuid, kMidNuid);
  EXPECT_TRUE(block.Items.empty());

  // Ten bytes are too few, and test id 0 is refused here although the serial readers take it as
  // the newest test. An unknown id such as 99 is no failure and gives length 0.
  EXPECT_FALSE(DovrelQuery::GetTest_Barcode(dovrel, chl, kTestId, kBgnTime, buf.data(), 10, len));
  EXPECT_FALSE(DovrelQuery::GetTest_Barcode(dovrel, chl, 0, kBgnTime, buf.data(), 65536, len));
  len = 9;
  EXPECT_TRUE(DovrelQuery::GetTest_Barcode(dovrel, chl, 99, kBgnTime, buf.data(), 65536, len));
  EXPECT_EQ(len, 0u);
}

// The program's refresh: 76 (else 75), 44, 39, 47 with a step buffer, 54.
TEST_F(TestInfoReadersTest, RefreshSequence)
{
  Seed();
  // Goes in as the size of one record and comes out as the size of all the data. The fallback call
  // relies on the value still being the record size after the first call failed.
  uint64_t length = kRecordLen;
  if (!DovrelQuery::GetDataLen_DF_memory(dovrel, chl, kTestId, length)) {
    ASSERT_TRUE(DovrelQuery::GetDataLen_DF(dovrel, chl, kTestId, length));
  }
  EXPECT_EQ(length, 5000u * kRecordLen);
  bool complete = false;
  uint32_t sn = 0;
  uint64_t end = 0;
  ASSERT_TRUE(
      DovrelQuery::GetTest_OnlyTestDataSN(dovrel, chl, kTestId, kBgnTime, complete, sn, end));
  // Two independent readers must agree on the amount of data: serial 5000 times the record size.
  // The widening keeps the product in 64 bits.
  EXPECT_EQ(uint64_t{sn} * kRecordLen, length);
  std::vector<uint8_t> buf(65536);
  uint32_t len = 0;
  ASSERT_TRUE(DovrelQuery::GetTest_ChlInfo(dovrel, chl, kTestId, kBgnTime, buf.data(), 65536, len));
  EXPECT_GT(len, 0u);
  std::vector<uint8_t> stepBuf(DovrelQuery::kMaxStepBytes);
  VYK90::ByteBlock steps;
  VYK90::TestInfo test;
  ASSERT_TRUE(ReadTestInfo(kTestId, complete, test, stepBuf, steps));
  EXPECT_TRUE(complete);
  // Uses the id and start time just read into `test`, so this step depends on the slot 47 call
  // before it.
  ASSERT_TRUE(DovrelQuery::GetTest_Barcode(dovrel, chl, test.test_id, test.bgn_time, buf.data(),
                                           65536, len));
  EXPECT_GT(len, 0u);
}

// Slot 46: the test row of the finished-test table, the newest data row of that table only, and
// the step list packed with the channel's head into the caller's buffer.
TEST_F(TestInfoReadersTest, TheNineArgumentFormPacksTheStepsWithTheChannel)
{
  Seed();
  bool complete = false;
  VYK90::TestInfo test;
  test.Reset();
  std::vector<uint8_t> stepBuf(DovrelQuery::kMaxStepBytes);
  uint32_t stepOut = 0;
  ASSERT_TRUE(DovrelQuery::GetTest_TestInfo(dovrel, chl, kTestId, kBgnTime, complete, test,
                                            stepBuf.data(), static_cast<uint32_t>(stepBuf.size()),
                                            stepOut));
  EXPECT_TRUE(complete);
  EXPECT_EQ(+test.test_id, kTestId);
  EXPECT_EQ(+test.test_datasn, 200u);  // the running-test table is not read by this form
  EXPECT_EQ(+test.end_time, kEndSplit3);
  ASSERT_GT(stepOut, 0u);
  VYK90::NewStepInfo steps;
  ASSERT_EQ(steps.Unpack(stepBuf.data(), stepOut), stepOut);
  ASSERT_EQ(steps.steps.size(), 1u);
  // The packed head repeats the channel's identity: device type, the two NUIDs, then unit and
  // physical channel number.
  EXPECT_EQ(steps.field3, chl.DevType);
  EXPECT_EQ(steps.words4[0], kMidNuid);
  EXPECT_EQ(steps.words4[1], kUnitNuid);
  EXPECT_EQ(steps.bytes5[0], chl.UnitID);
  EXPECT_EQ(steps.bytes5[1], chl.PhyChlID);

  // The caller's room also bounds the stored block: a block longer than it does not decode.
  uint8_t small[8];
  test.Reset();
  EXPECT_FALSE(DovrelQuery::GetTest_TestInfo(dovrel, chl, kTestId, kBgnTime, complete, test, small,
                                             sizeof small, stepOut));
  // Both outputs held values from the successful call above, so these checks show that a failing
  // call resets them.
  EXPECT_EQ(stepOut, 0u);
  EXPECT_FALSE(complete);
  // A test without data rows ends at its start.
  ASSERT_TRUE(Run("delete from " + TableOf(DovrelSchema::kTestInfo) + " where data_type=1"));
  test.Reset();
  ASSERT_TRUE(DovrelQuery::GetTest_TestInfo(dovrel, chl, kTestId, kBgnTime, complete, test,
                                            stepBuf.data(), static_cast<uint32_t>(stepBuf.size()),
                                            stepOut));
  EXPECT_EQ(+test.test_datasn, 0u);
  EXPECT_EQ(+test.end_time, test.bgn_time);
}

}  // namespace
