#include "dblib/query/device_tree_readers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dblib/query/reader_test_fixture.h"

namespace {

// The records are packed: their fields are compared as copies, never bound to references.
template <class T>
T ByValue(T value)
{
  return value;
}

class DeviceTreeTest : public dbtest::ReaderTest {
protected:
  uint64_t Selects()
  {
    CRecordSet rs;
    EXPECT_TRUE(
        dovrel.GetDBConnect()->ExeQuery(SqlStatement("SHOW SESSION STATUS LIKE 'Com_select'"), rs));
    return rs.FetchRow() ? std::stoull(rs.GetText(1)) : 0;
  }
  std::vector<VYK90::ChlInfoS> Unpack(const std::vector<uint8_t>& buf, uint32_t length)
  {
    std::vector<VYK90::ChlInfoS> list;
    std::string message;
    EXPECT_EQ(VYK90::UnpackChlInfoList(list, buf.data(), length, message), length) << message;
    return list;
  }
  std::vector<uint8_t> buf = std::vector<uint8_t>(1 << 20);
  uint32_t length = 0;
};

// A main channel with its unit's ranges, its newest test with steps and barcodes, and the test
// id and serial of the last stored record; the packed list reads back byte-exact.
TEST_F(DeviceTreeTest, ChlInfoSCarriesTheNewestTestAndTheLastStoredRecord)
{
  Seed();
  ASSERT_TRUE(DovrelQuery::GetChlInfoS(dovrel, kUnitNuid, 0, buf.data(),
                                       static_cast<uint32_t>(buf.size()), length));
  const std::vector<VYK90::ChlInfoS> list = Unpack(buf, length);
  ASSERT_EQ(list.size(), 1u);
  const VYK90::ChlInfoS& c = list[0];
  EXPECT_EQ(c.flags, 0x3D);
  EXPECT_EQ(c.MidNuid, kMidNuid);
  EXPECT_EQ(c.UnitNuid, kUnitNuid);
  EXPECT_EQ(c.PhyChlID, 3);
  EXPECT_EQ(c.chl_range.unit_range_mask, 4097);
  EXPECT_FLOAT_EQ(c.chl_range.unit_range_volt0, 5.0f);
  EXPECT_FLOAT_EQ(c.chl_range.unit_range_temp, 100.0f);
  EXPECT_EQ(c.test_info.test_id, kTestId);
  EXPECT_STREQ(c.test_info.creator, "tester");
  EXPECT_EQ(c.step_info.steps.size(), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.chl_barcode.Block)), "BC-0001");
  EXPECT_EQ(c.test_id_dftrans, kTestId);
  EXPECT_EQ(c.test_datasn_dftrans, 200u);  // the last record of split 3
  std::vector<uint8_t> again(buf.size());
  std::string message;
  ASSERT_EQ(VYK90::ChlInfoS::PackList(list, again.data(), again.size(), message), length);
  EXPECT_EQ(std::memcmp(again.data(), buf.data(), length), 0);
}

// A channel's newest test, barcodes and last stored record that the reader could not get because
// its session was lost are no channel without them: the reader fails, where it gave the channel
// without its barcodes, or with the last record of an older split table.
TEST_F(DeviceTreeTest, ChlInfoSWhoseSessionIsLostOnAChannelFails)
{
  Seed();
  dovrel.GetDBConnect()->SetReopenOnLoss(true);  // as the service object's main connection
  for (const std::string& table :
       {PeriodTable(DovrelSchema::kBarcode), DovrelQuery::BlobTable(chl, 3)}) {
    ASSERT_TRUE(DovrelQuery::GetChlInfoS(dovrel, kUnitNuid, 0, buf.data(),
                                         static_cast<uint32_t>(buf.size()), length))
        << table;
    ASSERT_TRUE(dbtest::EndReadersOf(conn, table)) << conn.LastError();
    EXPECT_FALSE(DovrelQuery::GetChlInfoS(dovrel, kUnitNuid, 0, buf.data(),
                                          static_cast<uint32_t>(buf.size()), length))
        << table;
    ASSERT_TRUE(Run(SqlStatement("drop view {}").Name(table)));
    ASSERT_TRUE(
        Run(SqlStatement("rename table {} to {}").Name("kept" + table.substr(6)).Name(table)));
  }
}

// The last stored record of a channel comes from its own tests: a newer test of another channel
// of the same unit, whose rows share the unit's tables, is not taken for it.
TEST_F(DeviceTreeTest, LastStoredRecordIsTheChannelsOwn)
{
  Seed();
  constexpr uint32_t kOtherTest = 8;
  ASSERT_TRUE(Run(SqlStatement("insert into {} (chl_phyid, test_id, split_count, data_type, "
                               "test_datasn, bgn_time) values (5, ?, 0, 1, 30, ?)")
                      .Name(TableOf(DovrelSchema::kTestInfo))
                      .Value(kOtherTest)
                      .Value(kBgnTime + 1000)))
      << conn.LastError();
  InsertBlobs(DovrelQuery::BlobTable(chl, 0), kOtherTest, 1, 30);
  ASSERT_TRUE(DovrelQuery::GetChlInfoS(dovrel, kUnitNuid, 3, buf.data(),
                                       static_cast<uint32_t>(buf.size()), length));
  const std::vector<VYK90::ChlInfoS> list = Unpack(buf, length);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].test_id_dftrans, kTestId);
  EXPECT_EQ(list[0].test_datasn_dftrans, 200u);
}

// A stored block whose record count runs past its bytes (or is 0) is not read: the last-record
// values are 0. A channel without a current unit row has no ranges: false.
TEST_F(DeviceTreeTest, ShortBlocksAreNotReadAndMissingRangesFail)
{
  Seed();
  for (const char* count : {"100", "0"}) {
    ASSERT_TRUE(
        Run("update " + DovrelQuery::BlobTable(chl, 3) + " set test_record_count=" + count));
    ASSERT_TRUE(
        Run("update " + DovrelQuery::BlobTable(chl, 0) + " set test_record_count=" + count));
    ASSERT_TRUE(DovrelQuery::GetChlInfoS(dovrel, kUnitNuid, 3, buf.data(),
                                         static_cast<uint32_t>(buf.size()), length));
    const std::vector<VYK90::ChlInfoS> list = Unpack(buf, length);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].test_id_dftrans, 0u) << count;
    EXPECT_EQ(list[0].test_datasn_dftrans, 0u) << count;
  }
  ASSERT_TRUE(Run("update vyk902_unit set unit_status=1"));
  EXPECT_FALSE(DovrelQuery::GetChlInfoS(dovrel, kUnitNuid, 0, buf.data(),
                                        static_cast<uint32_t>(buf.size()), length));
  EXPECT_FALSE(DovrelQuery::GetChlInfoS(dovrel, 0, 0, buf.data(), static_cast<uint32_t>(buf.size()),
                                        length));
}

// The head-only list: every record with the ranges of its own unit, retired channels included.
TEST_F(DeviceTreeTest, ChlInfoSAllGivesEachUnitItsOwnRanges)
{
  Seed();
  ASSERT_TRUE(Run(SqlStatement("insert into vyk902_chl (mid_nuid, unit_nuid, unit_id, chl_phyid, "
                               "chl_type, chl_status) values (?, ?, 2, 3, 1, 1)")
                      .Value(kMidNuid)
                      .Value(kAuxUnitNuid)));
  ASSERT_TRUE(Run(SqlStatement("update vyk902_unit set unit_range_volt0=8 where unit_nuid=?")
                      .Value(kAuxUnitNuid)));
  ASSERT_TRUE(DovrelQuery::GetChlInfoSAll(dovrel, 0, 3, buf.data(),
                                          static_cast<uint32_t>(buf.size()), length));
  const std::vector<VYK90::ChlInfoS> list = Unpack(buf, length);
  ASSERT_EQ(list.size(), 2u);
  for (const VYK90::ChlInfoS& c : list) {
    EXPECT_EQ(c.flags, 0x01);
    EXPECT_FLOAT_EQ(c.chl_range.unit_range_volt0, c.UnitNuid == kUnitNuid ? 5.0f : 8.0f);
  }
  ASSERT_TRUE(DovrelQuery::GetChlInfoSAll(dovrel, 0x7777, 0, buf.data(),
                                          static_cast<uint32_t>(buf.size()), length));
  EXPECT_EQ(length, 0u);
}

// A unit's thirteen ranges as its device reports them (calibrated full scales of seven digits, a
// negative discharge range) come back from every reader of ranges as the floats that were stored,
// not as the six digits the server shows a float column with.
TEST_F(DeviceTreeTest, RangesReadBackAsTheFloatsStored)
{
  Seed();
  constexpr float kRanges[VYK90::ChlRangeInfoS::kValueCount] = {
      5.000125f,  4.200037f,  2.500013f,  1.000047f,  100.0125f, 10.00318f,  1.000235f,
      0.1000321f, -100.0125f, -10.00318f, -1.000235f, -0.1000321f, 125.0062f};
  SqlStatement update(
      "update vyk902_unit set unit_range_volt0=?, unit_range_volt1=?, unit_range_volt2=?, "
      "unit_range_volt3=?, unit_range_ccurr0=?, unit_range_ccurr1=?, unit_range_ccurr2=?, "
      "unit_range_ccurr3=?, unit_range_dcurr0=?, unit_range_dcurr1=?, unit_range_dcurr2=?, "
      "unit_range_dcurr3=?, unit_range_temp=?, unit_range_mask=0x1FFF, mid_nuid=?, unit_id=1, "
      "unit_status=0");
  for (float v : kRanges)
    update.Value(static_cast<double>(v));  // as the service writes a unit's row
  ASSERT_TRUE(Run(update.Value(kMidNuid)));
  auto expectRanges = [&](const VYK90::ChlRangeInfoS& r, const char* reader) {
    for (uint32_t i = 0; i < VYK90::ChlRangeInfoS::kValueCount; ++i)
      EXPECT_EQ(r.Value(i), kRanges[i]) << reader << ", value " << i;
  };

  ASSERT_TRUE(DovrelQuery::GetChlInfoSAll(dovrel, 0, 3, buf.data(),
                                          static_cast<uint32_t>(buf.size()), length));
  const std::vector<VYK90::ChlInfoS> all = Unpack(buf, length);
  ASSERT_FALSE(all.empty());
  expectRanges(all[0].chl_range, "GetChlInfoSAll");

  ASSERT_TRUE(DovrelQuery::GetChlInfoS(dovrel, kUnitNuid, 0, buf.data(),
                                       static_cast<uint32_t>(buf.size()), length));
  const std::vector<VYK90::ChlInfoS> one = Unpack(buf, length);
  ASSERT_EQ(one.size(), 1u);
  expectRanges(one[0].chl_range, "GetChlInfoS");

  ASSERT_TRUE(DovrelQuery::GetUnitInfoS(dovrel, kMidNuid, kUnitNuid, buf.data(), 4096, length));
  VYK90::UnitInfoS unit;
  std::string message;
  ASSERT_EQ(unit.Unpack(buf.data(), length, message), length) << message;
  expectRanges(unit.body.range, "GetUnitInfoS");

  ASSERT_TRUE(DovrelQuery::GetTest_ChlInfo(dovrel, chl, kTestId, kBgnTime, buf.data(),
                                           static_cast<uint32_t>(buf.size()), length));
  std::vector<VYK90::ChlInfoS> ofTest;
  ASSERT_EQ(VYK90::UnpackChlInfoList(ofTest, buf.data(), length, message), length) << message;
  ASSERT_FALSE(ofTest.empty());
  expectRanges(ofTest[0].chl_range, "GetTest_ChlInfo");
}

// A retired machine appears only in the reader of all machines; a short room fails before any
// statement; units pack with the low 16 bits of their channel mask.
TEST_F(DeviceTreeTest, MachinesAndUnitsWithRetiredOnes)
{
  Seed();
  ASSERT_TRUE(Run("update vyk902_mid set mid_sn='0123456789ABCDEF', mid_status=1"));
  ASSERT_TRUE(DovrelQuery::GetDevMidInfoS(dovrel, nullptr, 0, buf.data(), 4096, length));
  EXPECT_EQ(length, 0u);
  ASSERT_TRUE(DovrelQuery::GetMidInfoSAll(dovrel, 0, 0, buf.data(), 4096, length));
  VYK90::MidInfoS mid;
  std::string message;
  ASSERT_EQ(mid.Unpack(buf.data(), length, message), length) << message;
  EXPECT_EQ(ByValue(mid.mid_nuid), kMidNuid);
  EXPECT_EQ(ByValue(mid.mid_dev_id), kMidDevId);
  EXPECT_EQ(std::string(mid.mid_sn, 16), "0123456789ABCDEF");
  ASSERT_TRUE(DovrelQuery::GetMidInfoSAll(dovrel, kMidDevId, kMidNuid, buf.data(), 4096, length));
  EXPECT_GT(length, 0u);
  const uint64_t before = Selects();
  EXPECT_FALSE(DovrelQuery::GetMidInfoSAll(dovrel, 0, 0, buf.data(),
                                           DovrelQuery::kMidRecordSize - 1, length));
  EXPECT_EQ(Selects(), before);
  uint16_t devId = 0;
  EXPECT_TRUE(DovrelQuery::GetMidDevIdByNuid(dovrel, devId, kMidNuid));
  EXPECT_EQ(devId, kMidDevId);
  EXPECT_FALSE(DovrelQuery::GetMidDevIdByNuid(dovrel, devId, 0x55));

  ASSERT_TRUE(Run(SqlStatement("update vyk902_unit set mid_nuid=?, unit_id=1, "
                               "unit_chl_mask=0x1FFFF, unit_status=0 where unit_nuid=?")
                      .Value(kMidNuid)
                      .Value(kUnitNuid)));
  ASSERT_TRUE(DovrelQuery::GetUnitInfoS(dovrel, kMidNuid, 0, buf.data(), 4096, length));
  VYK90::UnitInfoS unit;
  ASSERT_EQ(unit.Unpack(buf.data(), length, message), length) << message;
  EXPECT_EQ(ByValue(unit.body.unit_nuid), kUnitNuid);
  EXPECT_EQ(ByValue(unit.body.unit_chl_mask), 0xFFFF);
  std::vector<VYK90::UnitInfoS>* units = nullptr;
  ASSERT_TRUE(DovrelQuery::GetUnitInfo(dovrel, kMidNuid, 0, &units));
  ASSERT_NE(units, nullptr);
  EXPECT_EQ(units->size(), 1u);
  dovrel.ReleaseList181(&units);
  EXPECT_FALSE(DovrelQuery::GetUnitInfoS(dovrel, 0, 0, buf.data(), 4096, length));

  // The raw block: 110 bytes or nothing.
  EXPECT_FALSE(DovrelQuery::GetUnitInfoByNuid(dovrel, kUnitNuid, buf.data(),
                                              DovrelQuery::kUnitBlockSize - 1, length));
  ASSERT_TRUE(DovrelQuery::GetUnitInfoByNuid(dovrel, kUnitNuid, buf.data(),
                                             DovrelQuery::kUnitBlockSize, length));
  EXPECT_EQ(length, DovrelQuery::kUnitBlockSize);
  uint32_t word = 0;
  std::memcpy(&word, buf.data() + 2, 4);
  EXPECT_EQ(word, kMidNuid);
  std::memcpy(&word, buf.data() + 6, 4);
  EXPECT_EQ(word, kUnitNuid);
  uint16_t mask = 0;
  std::memcpy(&mask, buf.data() + 52, 2);
  EXPECT_EQ(mask, 4097);
}

}  // namespace
