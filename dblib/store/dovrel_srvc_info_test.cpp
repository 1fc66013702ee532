// The device tree of the server written from the service information, and the flush of what
// other operations marked.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "dblib/store/store_test_fixture.h"
#include "tests/support/tcp_proxy.h"

// This target compiles narrow literals as code page 936, as the log writes them.
namespace {

using storetest::ServiceTest;

constexpr uint32_t kMid = 0x11223344;

VYK90::UnitInfoS MakeUnit(uint32_t nuid, uint8_t id, uint16_t type = 0x81)
{
  VYK90::UnitInfoS unit;
  unit.body.MidNuid = kMid;
  unit.body.unit_nuid = nuid;
  unit.body.unit_id = id;
  unit.body.unit_type = type;
  unit.body.range.unit_range_volt0 = 5.5f;
  unit.body.range.unit_range_temp = 0.1f;
  unit.tail_byte = 1;
  for (uint8_t c = 1; c <= 16; ++c) {
    VYK90::ChlInfoS chl;
    chl.MidNuid = kMid;
    chl.UnitNuid = nuid;
    chl.UnitID = id;
    chl.chl_type = 1;
    chl.PhyChlID = c;
    chl.ChlIDRow = c;
    chl.ChlIDCol = 1;
    chl.store_mark = 1;
    unit.channels.push_back(chl);
  }
  return unit;
}

VYK90::SrvcInfo MakeTree()
{
  VYK90::SrvcInfo info;
  VYK90::SrvcDev& dev = info.devices[kMid];
  dev.changed = 1;
  dev.mid.mid_nuid = kMid;
  dev.mid.mid_dev_type = 0x81;
  std::memcpy(dev.mid.mid_sn, "S'N\\0123456789AB", 16);  // fills the field
  std::memcpy(dev.mid.mid_dev_name,
              "\x81\x5C"
              "x'\\",
              5);  // a 0x5C trail byte
  std::strcpy(dev.mid.mid_dev_ip, "10.0.0.7");
  dev.mid.units.push_back(MakeUnit(0xA1, 1));
  dev.mid.units.push_back(MakeUnit(0xA2, 2));
  dev.mid.units.push_back(MakeUnit(0xA3, 3, 136));  // never written
  return info;
}

TEST_F(ServiceTest, TheDeviceTreeIsWrittenAndAFlushWritesOnlyWhatWasMarked)
{
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 1), 1);
  ASSERT_TRUE(s->SetSrvcInfo(MakeTree()));
  EXPECT_EQ(Rows("select mid_sn, hex(mid_dev_name), mid_dev_ip, mid_status from vyk902_mid"),
            std::vector<std::string>{"S'N\\0123456789AB|815C78275C|10.0.0.7|0"});
  EXPECT_EQ(Rows("select unit_nuid, unit_id, unit_range_volt0, unit_range_temp, mid_nuid from "
                 "vyk902_unit order by 1"),
            (std::vector<std::string>{"161|1|5.5|0.1|287454020", "162|2|5.5|0.1|287454020"}));
  EXPECT_EQ(Rows("select count(*), count(distinct unit_nuid) from vyk902_chl"),
            std::vector<std::string>{"32|2"});
  EXPECT_EQ(s->CachedSrvcInfo().IsChanged(), 0);

  // Rows changed behind the library's back show what a flush rewrites.
  ASSERT_TRUE(conn.ExeNoRs(SqlStatement("update vyk902_chl set chl_workstatus=99"), false));
  ASSERT_TRUE(conn.ExeNoRs(SqlStatement("update vyk902_mid set mid_status=1"), false));
  s->ChangeSrvcInfo([](VYK90::SrvcInfo& info) {
    VYK90::ChlInfoS* chl = info.FindDev(kMid)->mid.FindChl(0xA2, 5);
    chl->chl_workstatus = 7;
    chl->store_mark = 1;
  });
  s->FlushSrvcInfo();
  EXPECT_EQ(Rows("select unit_nuid, chl_phyid, chl_workstatus from vyk902_chl where "
                 "chl_workstatus<>99"),
            std::vector<std::string>{"162|5|7"});
  EXPECT_EQ(Rows("select mid_status from vyk902_mid"), std::vector<std::string>{"1"});
  EXPECT_EQ(s->CachedSrvcInfo().IsChanged(), 0);

  // A marked middle machine in the history is current again.
  s->ChangeSrvcInfo([](VYK90::SrvcInfo& info) { info.FindDev(kMid)->changed = 1; });
  s->FlushSrvcInfo();
  EXPECT_EQ(Rows("select mid_status from vyk902_mid"), std::vector<std::string>{"0"});
}

// The device tree handed in while the server is away keeps its marks: the first flush once the
// server is back writes it, and only what it could not write before. A statement the server
// itself refuses (here its table is away) is not sent again.
TEST_F(ServiceTest, ADeviceTreeHandedInWhileTheServerIsAwayIsWrittenByTheNextFlush)
{
  testsupport::TcpProxy proxy(server.host, static_cast<uint16_t>(server.port));
  ASSERT_TRUE(proxy.Start());
  auto s = MakeService();
  ASSERT_EQ(s->Open(DovrelContext::kVersionText, "127.0.0.1", server.user.c_str(),
                    server.password.c_str(), schema.c_str(), proxy.Port(), 1),
            1);
  VYK90::SrvcInfo tree = MakeTree();
  tree.devices[kMid].mid.units[1].tail_byte = 0;  // written before, its channels not
  proxy.SetRefusing(true);
  proxy.CutAll();
  ASSERT_TRUE(s->SetSrvcInfo(tree));
  EXPECT_TRUE(Rows("select * from vyk902_chl").empty());
  EXPECT_NE(s->CachedSrvcInfo().IsChanged(), 0);
  // The same tree handed in again, with nothing marked, while the server is still away.
  VYK90::SrvcInfo unmarked = tree;
  unmarked.ClearChanged();
  ASSERT_TRUE(s->SetSrvcInfo(unmarked));
  EXPECT_NE(s->CachedSrvcInfo().IsChanged(), 0);

  proxy.SetRefusing(false);
  s->FlushSrvcInfo();
  EXPECT_EQ(Rows("select mid_sn from vyk902_mid"), std::vector<std::string>{"S'N\\0123456789AB"});
  EXPECT_EQ(Rows("select unit_nuid from vyk902_unit"), std::vector<std::string>{"161"});
  EXPECT_EQ(Rows("select count(*), count(distinct unit_nuid) from vyk902_chl"),
            std::vector<std::string>{"32|2"});
  EXPECT_EQ(s->CachedSrvcInfo().IsChanged(), 0);

  ASSERT_TRUE(conn.ExeNoRs(SqlStatement("rename table vyk902_unit to away_unit"), false));
  s->ChangeSrvcInfo([](VYK90::SrvcInfo& info) { info.FindDev(kMid)->mid.units[0].tail_byte = 1; });
  s->FlushSrvcInfo();
  EXPECT_EQ(s->CachedSrvcInfo().IsChanged(), 0);
  ASSERT_TRUE(conn.ExeNoRs(SqlStatement("rename table away_unit to vyk902_unit"), false));
}

// Data of the live service go on changing the cached entries while a flush writes its copy of
// them (here another session holds the device tables locked, so the flush's statements wait on
// the server): a middle machine's greater test id and a channel's new transferred serial that
// arrive then stay marked, and the next flush writes them; what the copy held is not taken for
// what the entries hold now.
TEST_F(ServiceTest, AChangeMadeWhileAFlushWritesIsWrittenByTheNextFlush)
{
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 1), 1);
  ASSERT_TRUE(s->SetSrvcInfo(MakeTree()));
  auto arrive = [&](uint32_t testId, uint32_t dataSn) {
    s->ChangeSrvcInfo([&](VYK90::SrvcInfo& info) {
      VYK90::SrvcDev* dev = info.FindDev(kMid);
      dev->mid.mid_max_test_id = testId;
      dev->changed = 1;
      VYK90::ChlInfoS* chl = dev->mid.FindChl(0xA1, 3);
      chl->test_id_dftrans = testId;
      chl->test_datasn_dftrans = dataSn;
      chl->store_mark = 1;
    });
  };
  arrive(5, 10);
  CMainConnect locker;
  ASSERT_TRUE(OpenOther(locker)) << locker.LastError();
  ASSERT_TRUE(locker.ExeNoRs(SqlStatement("lock tables vyk902_mid write, vyk902_chl write"), false))
      << locker.LastError();
  std::atomic<bool> flushed{false};
  std::thread flush([&] {
    s->FlushSrvcInfo();
    flushed = true;
  });
  // The flush has copied the entries once its first statement waits for the locked table.
  const std::string waiting =
      "select count(*) from information_schema.processlist where db=database() and state like "
      "'Waiting for table%' and info like '%vyk902_mid%'";
  while (!flushed && Rows(waiting) != std::vector<std::string>{"1"})
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  arrive(7, 20);
  ASSERT_TRUE(locker.ExeNoRs(SqlStatement("unlock tables"), false)) << locker.LastError();
  flush.join();
  EXPECT_EQ(Rows("select mid_max_test_id from vyk902_mid"), std::vector<std::string>{"5"});
  EXPECT_NE(s->CachedSrvcInfo().IsChanged(), 0);
  s->FlushSrvcInfo();
  EXPECT_EQ(Rows("select mid_max_test_id from vyk902_mid"), std::vector<std::string>{"7"});
  EXPECT_EQ(Rows("select test_id_dftrans, test_datasn_dftrans from vyk902_chl where "
                 "unit_nuid=161 and chl_phyid=3"),
            std::vector<std::string>{"7|20"});
  EXPECT_EQ(s->CachedSrvcInfo().IsChanged(), 0);
}

TEST_F(ServiceTest, InvalidEntriesAreSkippedAndLogged)
{
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 1), 1);
  VYK90::SrvcInfo info;
  info.devices[0].changed = 1;
  info.devices[0].mid.units.push_back(MakeUnit(0xB1, 1));
  VYK90::SrvcDev& dev = info.devices[kMid];
  dev.mid.mid_nuid = kMid;
  dev.mid.units.push_back(MakeUnit(0, 4));  // unit NUID 0
  VYK90::UnitInfoS unit = MakeUnit(0xC1, 5);
  unit.channels.resize(2);
  unit.channels[0].UnitNuid = 0;             // not written
  unit.channels[1].test_info.last_byte = 1;  // marked test without id
  dev.mid.units.push_back(unit);
  ASSERT_TRUE(s->SetSrvcInfo(info));
  EXPECT_TRUE(Rows("select * from vyk902_mid").empty());  // its mark was clear
  EXPECT_EQ(Rows("select unit_nuid from vyk902_unit"), std::vector<std::string>{"193"});
  EXPECT_EQ(Rows("select chl_phyid from vyk902_chl"), std::vector<std::string>{"2"});
  const std::string log = LogText();
  EXPECT_EQ(Count(log, "产品 NUID 错误"), 2u) << log;
  EXPECT_EQ(Count(log, "测试 ID 或者测试开始时间为零"), 1u) << log;
}

}  // namespace
