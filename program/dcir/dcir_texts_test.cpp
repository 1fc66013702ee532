/*
 * Checks the DCIR texts and curve helpers against one small list of five rows: a normal pair, a
 * pair without a current change and a lone first row. Units go through a real CUnitScheme, so
 * UnitsOf is exercised along with the formatting. The fixture switches the language manager to
 * Chinese for each test and puts the earlier language back afterwards.
 */
#include "program/dcir/dcir_texts.h"

#include <gtest/gtest.h>

#include "language/multi_lang.h"
#include "platform/base/codepage.h"
#include "program/settings/unit_scheme.h"

namespace {

using dcir::DcirRow;

// Ids count from 1 and positions from 0. The step type is the pulse step's code, which the
// expected step name depends on, and the power stays 0 unless a test sets it.
DcirRow Row(int32_t id, double v, double i, int64_t us, bool second = false, double r = 0)
{
  DcirRow row;
  row.recordId = id;
  row.position = id - 1;
  row.stepIndex = 0;
  row.stepType = 16;
  row.testTimeUs = us;
  row.voltage = v;
  row.current = i;
  row.isSecond = second;
  row.resistance = r;
  return row;
}

dcir::DcirUnits Units(int ohm, int language = 0)
{
  // The current unit is left at the scheme's default, which the expected texts show to be mA.
  CUnitScheme scheme;
  scheme.m_nUnitV = 1;
  scheme.m_nUnitO = ohm;
  scheme.m_nTimeType = 5;  // milliseconds
  return dcir::UnitsOf(scheme, language, 130);
}

// Step type names follow the language manager's current language and not DcirUnits::language, so
// the expected Chinese names need that shared setting fixed for the test.
class DcirTexts : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The old language has to be read before it is replaced, or TearDown would have nothing to
    // restore.
    m_lang = MultiLang::MultiLangMng::Instance().GetCurLangType();
    MultiLang::MultiLangMng::Instance().SetCurLangType(0);
  }
  void TearDown() override { MultiLang::MultiLangMng::Instance().SetCurLangType(m_lang); }

  // 3.700 V at rest, then 3.650 V at -1,000 mA: 50 mΩ; then a pair without a current change and a
  // lone row.
  const std::vector<DcirRow> m_rows{Row(1, 3.7, 0, 0),
                                    Row(2, 3.65, -1000, 100000, true, 50.0),
                                    Row(3, 3.7, 5, 200000),
                                    Row(4, 3.6, 5, 300000, true, dcir::kNoResistance),
                                    Row(5, 3.7, 0, 400000)};
  MultiLang::LangType m_lang = 0;
};

TEST_F(DcirTexts, CellsByPositionAndUnit)
{
  // Row 1 is tried in both units: 50 mΩ times 0.001 gives 0.05000. Position 4 is the lone first
  // row, whose number and DCIR cells stay empty, and position 9 is past the five rows.
  const struct {
    size_t position;
    int column;
    int ohm;
    const wchar_t* text;
  } cases[] = {
      {0, 0, 0, L""},         {1, 0, 0, L"1"},         {1, 1, 0, L"2"},
      {1, 2, 0, L"1 脉冲工步"}, {1, 4, 0, L"3.65000"},   {1, 5, 0, L"-1000.0000"},
      {0, 6, 0, L""},         {1, 6, 0, L"50.00"},     {1, 6, 1, L"0.05000"},
      {3, 6, 0, L"ΔI=0；dcr=∞"}, {4, 0, 0, L""},       {4, 6, 0, L""},
      {9, 1, 0, L""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dcir::CellText(m_rows, c.position, c.column, Units(c.ohm)), c.text)
        << c.position << "," << c.column;
  EXPECT_EQ(dcir::ColumnTitles(Units(0))[6], L"DCIR(mΩ)");
  EXPECT_EQ(dcir::ColumnTitles(Units(1, 1))[4], L"Voltage(V)");
}

TEST_F(DcirTexts, StatisticsLabels)
{
  const dcir::StatsLabels mOhm = dcir::StatsLabelsOf(12.0, 10.0, Units(0));
  EXPECT_EQ(mOhm.max, L"最大阻值=12.00 (mΩ)");
  EXPECT_EQ(mOhm.min, L"最小阻值=10.00 (mΩ)");
  EXPECT_EQ(mOhm.offset, L"偏差=2.00 (mΩ)");
  EXPECT_EQ(mOhm.unit, L"(mΩ)");
  // In ohms the values become 0.012 and 0.010, printed with five decimals instead of two.
  const dcir::StatsLabels ohm = dcir::StatsLabelsOf(12.0, 10.0, Units(1, 1));
  EXPECT_EQ(ohm.max, L"Max Resistance=0.01200 (Ω)");
  EXPECT_EQ(ohm.offset, L"Offset=0.00200 (Ω)");
}

TEST_F(DcirTexts, ClipboardTexts)
{
  const std::wstring header =
      L"序号\t记录序号\t工步序号\t时间(ms)\t电压(V)\t电流(mA)\tDCIR(mΩ)\t\r\n";
  // The time text is taken from CellText instead of being spelled out, since its layout belongs to
  // the time formatter. The check that it is not empty keeps the comparison below from passing on
  // a missing time.
  const std::wstring time1 = dcir::CellText(m_rows, 1, 3, Units(0));
  EXPECT_FALSE(time1.empty());
  // Item 2 is left out on purpose: item 3 must still carry pair number 2, which proves that the
  // number comes from the list position.
  EXPECT_EQ(dcir::CopyRowsText(m_rows, {0, 1, 3}, Units(0)),
            header + L" \t1\t1 脉冲工步\t" + dcir::CellText(m_rows, 0, 3, Units(0)) +
                L"\t3.70000\t0.0000\t\r\n" + L"1\t2\t1 脉冲工步\t" + time1 +
                L"\t3.65000\t-1000.0000\t50.00\t\r\n" + L"2\t4\t1 脉冲工步\t" +
                dcir::CellText(m_rows, 3, 3, Units(0)) + L"\t3.60000\t5.0000\tΔI=0；dcr=∞\t\r\n");
  // The DCIR column drops the first rows 0, 2 and 4, while the record id column keeps all five.
  EXPECT_EQ(dcir::CopyColumnText(m_rows, 6, Units(0)), L"DCIR(mΩ)\r\n50.00\r\nΔI=0；dcr=∞\r\n");
  EXPECT_EQ(dcir::CopyColumnText(m_rows, 1, Units(0)), L"记录序号\r\n1\r\n2\r\n3\r\n4\r\n5\r\n");
  EXPECT_EQ(dcir::CopyColumnText(m_rows, 9, Units(0)), L"");
}

TEST_F(DcirTexts, PowerTwinTexts)
{
  // m_rows is const and has no powers, so the test fills in a copy.
  std::vector<DcirRow> rows = m_rows;
  rows[1].power = 3.65;  // 3.650 V at -1,000 mA
  // 3.6 V times 5 mA is 18 mW, or 0.018 W; the copied line rounds it to 0.02.
  rows[3].power = 0.018;
  EXPECT_EQ(dcir::PowerCellText(rows[1]), L"3.650000");
  EXPECT_EQ(dcir::PowerCellText(rows[0]), L"0.000000");
  const std::wstring header =
      L"序号\t记录序号\t工步序号\t时间(ms)\t电压(V)\t电流(mA)\tDCIR(mΩ)\tP(W)\t\r\n";
  // A first row has an empty DCIR cell; a pair without a current change stays on one line.
  EXPECT_EQ(dcir::CopyRowsTextP(rows, {0, 1, 3}, Units(0)),
            header + L" \t1\t1 脉冲工步\t" + dcir::CellText(rows, 0, 3, Units(0)) +
                L"\t3.70000\t0.0000\t\t0.00\t\r\n" + L"1\t2\t1 脉冲工步\t" +
                dcir::CellText(rows, 1, 3, Units(0)) + L"\t3.65000\t-1000.0000\t50.00\t3.65\t\r\n" +
                L"2\t4\t1 脉冲工步\t" + dcir::CellText(rows, 3, 3, Units(0)) +
                L"\t3.60000\t5.0000\tΔI=0；dcr=∞\t0.02\t\r\n");
  EXPECT_EQ(dcir::StatsLabelsOfP(12.0, 10.0, Units(0)).max, L"最大阻值=12.00(mΩ)");
  EXPECT_EQ(dcir::StatsLabelsOfP(12.0, 10.0, Units(1, 1)).offset, L"Offset=0.00200(Ω)");
  const auto points = dcir::PowerPoints(rows);
  ASSERT_EQ(points.size(), 2u);  // only rows with a power above 0
  // The second point comes from row 3, which has no resistance: the power curve does not ask for
  // one.
  EXPECT_DOUBLE_EQ(points[1].second, 0.018);
  EXPECT_DOUBLE_EQ(points[1].first, 300000 / 3600000000.0);
}

TEST_F(DcirTexts, CurvePointsHighlightAndZoom)
{
  const auto points = dcir::DcirPoints(m_rows);
  ASSERT_EQ(points.size(), 1u);  // the pair without a current change has no point
  EXPECT_DOUBLE_EQ(points[0].first, 100000 / 3600000000.0);
  EXPECT_DOUBLE_EQ(points[0].second, 50.0);
  // Either row of the first pair names its point; the pair without a current change and the lone
  // row have none, and name no other pair's point either.
  const struct {
    // Items 2 and 3 belong to the pair without a current change. Item 4 has no second row, and
    // item 5 is itself past the end.
    int item;
    int point;
  } highlights[] = {{0, 0}, {1, 0}, {2, -1}, {3, -1}, {4, -1}, {5, -1}, {-1, -1}};
  for (const auto& h : highlights)
    EXPECT_EQ(dcir::HighlightOfItem(m_rows, h.item), h.point) << h.item;
  EXPECT_EQ(dcir::HighlightOfItem({}, 0), -1);
  // The range is 0 to 100 about its middle, so each half of 50 becomes 45 or 55. A delta of 0 must
  // return the range untouched.
  const struct {
    int delta;
    double lo, hi;
  } cases[] = {{120, 5, 95}, {-120, -5, 105}, {0, 0, 100}};
  for (const auto& c : cases) {
    const auto [lo, hi] = dcir::WheelZoom(0, 100, 50, c.delta);
    // 0.9 and 1.1 have no exact binary form, hence the tolerance.
    EXPECT_NEAR(lo, c.lo, 1e-9) << c.delta;
    EXPECT_NEAR(hi, c.hi, 1e-9) << c.delta;
  }
}

}  // namespace
