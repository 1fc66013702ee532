#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dblib/core/dovrel_context.h"
#include "dblib/core/table_schema.h"
#include "dblib/core/table_test_fixture.h"

namespace {

namespace S = DovrelSchema;

class RetireService : public DovrelContext {
public:
  bool Open(const dbtest::ServerSettings& s, const std::string& schema)
  {
    m_pDBConnect = new CMainConnect;
    return m_pDBConnect->Open(s.host, s.user, s.password, schema, s.port);
  }
};

class RetireTest : public dbtest::TableTest {
protected:
  void SetUp() override
  {
    TableTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    ASSERT_TRUE(svc.Open(server, schema));
    for (const char* base : {S::kMid, S::kUnit, S::kChl})
      ASSERT_TRUE(Run(S::CreateTableStatement(*S::FindTable(base), base))) << conn.LastError();
  }

  static VYK90::UnitInfoS Unit(uint32_t nuid, uint16_t type, uint8_t unitId, float volt0)
  {
    VYK90::UnitInfoS u;
    u.body.MidNuid = 0x100;
    u.body.unit_nuid = nuid;
    u.body.unit_type = type;
    u.body.unit_id = unitId;
    u.body.range.unit_range_mask = 1;
    u.body.range.unit_range_volt0 = volt0;
    VYK90::ChlInfoS c;
    c.MidNuid = 0x100;
    c.UnitNuid = nuid;
    c.UnitID = 99;  // the unit's own id is the one stored
    c.PhyChlID = 2;
    c.chl_type = 1;
    u.channels.push_back(c);
    return u;
  }

  RetireService svc;
};

// Retiring sets status 1 and keeps the stored values; devices without rows are inserted as
// current ones; a unit of type 136 is skipped with its channels, its machine is still retired.
TEST_F(RetireTest, RetiredDevicesKeepTheirRowsWithStatusOne)
{
  ASSERT_TRUE(
      Run("insert into vyk902_unit (unit_nuid, unit_id, unit_range_mask, "
          "unit_range_volt0, mid_nuid) values (17, 1, 1, 5, 256)"));
  ASSERT_TRUE(Run("insert into vyk902_mid (mid_nuid, mid_sn) values (256, 'SN-OLD')"));
  VYK90::MidInfoS mid;
  mid.mid_nuid = 0x100;
  std::memcpy(mid.mid_sn, "SN-NEW'\\", 8);
  std::memcpy(mid.mid_dev_name, "0123456789abcdef", 16);  // fills its field
  mid.units = {Unit(17, 0x81, 1, 9.5f), Unit(18, 136, 2, 1)};
  const std::vector<VYK90::UnitInfoS> alone = {Unit(19, 0x82, 3, 2), Unit(20, 136, 4, 1)};

  EXPECT_TRUE(svc.DelMidAndUnitToHistroyTable({mid}, alone));
  EXPECT_EQ(Column("select concat(mid_nuid, '|', mid_sn, '|', mid_status) from vyk902_mid"),
            std::vector<std::string>{"256|SN-OLD|1"});
  EXPECT_EQ(Column("select concat(unit_nuid, '|', unit_range_volt0, '|', unit_status) from "
                   "vyk902_unit order by unit_nuid"),
            (std::vector<std::string>{"17|5|1", "19|2|0"}));
  EXPECT_EQ(Column("select concat(unit_nuid, '|', unit_id, '|', chl_status) from vyk902_chl "
                   "order by unit_nuid"),
            (std::vector<std::string>{"17|1|0", "19|3|0"}));
  // A second call retires the rows the first one inserted.
  EXPECT_TRUE(svc.DelMidAndUnitToHistroyTable({}, alone));
  EXPECT_EQ(Scalar("select chl_status from vyk902_chl where unit_nuid=19"), "1");
  EXPECT_TRUE(svc.DelMidAndUnitToHistroyTable({}, {}));
}

TEST_F(RetireTest, AFailedStatementIsReportedAndTheOthersStillRun)
{
  ASSERT_TRUE(Run("drop table vyk902_chl"));
  EXPECT_FALSE(svc.DelMidAndUnitToHistroyTable({}, {Unit(21, 0x81, 1, 1)}));
  EXPECT_EQ(Scalar("select unit_status from vyk902_unit where unit_nuid=21"), "0");
  // Without table upkeep (no Init) slot 111 has nothing to create tables with.
  EXPECT_FALSE(svc.CreateChlDataTable(VYK90::MidInfoS()));
}

}  // namespace
