// Two opened test-data files whose records are laid out differently (other auxiliary channels),
// drawn at the same time on two threads: each file's grid titles, curve points, ruler title and
// curve-group tab text come from that file's own record layout, whatever the other thread reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "records/var_info.h"
#include "language/multi_lang.h"
#include "platform/base/codepage.h"
#include "program/curves/curve_column_type.h"
#include "program/curves/curve_group_rules.h"
#include "program/curves/graph_data_source.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/data/value_formatters.h"
#include "program/grid/grid_data_access.h"
#include "tests/support/grid_fixture_writer.h"
#include "tests/support/temp_dir.h"

namespace record_layouts_test {

constexpr int kEnglish = 1;
constexpr int kRounds = 40;

// The data layer a document opens for one file: the grid's cache and index, and the curve pane's
// own cache with a copy of the index.
struct OpenedFile {
  CDataCache gridCache;
  CDataStatistics gridIndex{&gridCache};
  CDataCache curveCache;
  CDataStatistics curveIndex{&curveCache};

  bool Open(const std::string& path)
  {
    const std::wstring wide = platform::Utf8ToWide(path);
    return gridCache.Open(wide) && gridIndex.Create() == 1 && curveCache.Open(wide) &&
           gridIndex.CopyTo(&curveIndex) == 1;
  }
  // The first auxiliary voltage column of the file.
  uint32_t AuxVoltageId() const
  {
    for (const VYK90::AuxVarGroup& g : curveCache.RecordLayout()->groups)
      if (g.slots[VYK90::AuxVarGroup::kVoltageSlot].IsSet())
        return g.slots[VYK90::AuxVarGroup::kVoltageSlot].varId;
    return 0;
  }
};

// What a test window shows of a file: the step and record layers' titles, and one curve of an
// auxiliary voltage against time with its ruler title and its group's tab text.
struct Drawn {
  std::vector<std::wstring> stepTitles;
  std::vector<std::wstring> recordTitles;
  std::wstring rulerTitle;
  std::wstring tabText;
  size_t points = 0;
  float lowest = 0;
  float highest = 0;
  bool operator==(const Drawn&) const = default;
};

Drawn Draw(OpenedFile& file, uint32_t auxId)
{
  Drawn d;
  GridContext context;
  context.language = kEnglish;
  const CGridDataAccess grid(&file.gridCache, &file.gridIndex, &context);
  d.stepTitles = grid.GetLayerTitles(kStepLayer);
  d.recordTitles = grid.GetLayerTitles(kRecordLayer);

  const VYK90::VarInfoTable* layout = file.curveCache.RecordLayout();
  d.rulerTitle = GetColumnTypeName(auxId, TitleSource{kEnglish, layout});
  CurveGroup group;
  group.xType = kCurveTestTime;
  group.yTypes[0] = kCurveVoltage;
  group.yTypes[1] = static_cast<int32_t>(auxId);
  d.tabText = curvegroups::DisplayText(group, layout);

  CGraphDataSource source(kCurveTestTime, auxId, &file.curveCache, &file.curveIndex,
                          CDataSource::kNoAuxChannel);
  std::vector<CGraphDataSource::Point> points;
  source.GetPoints(points, 0, 0, 0);
  d.points = points.size();
  if (!points.empty()) {
    const auto [lowest, highest] = std::minmax_element(
        points.begin(), points.end(), [](const auto& l, const auto& r) { return l.y < r.y; });
    d.lowest = lowest->y;
    d.highest = highest->y;
  }
  return d;
}

TEST(RecordLayouts, TwoFilesDrawnAtOnceEachKeepTheirOwnColumns)
{
  MultiLang::MultiLangMng::Instance().SetCurLangType(kEnglish);
  testsupport::TempDir dir{"record_layouts"};
  ASSERT_TRUE(dir.Made());
  ASSERT_TRUE(testsupport::WriteGridFixture(dir.Path() + "a.qdr"));
  ASSERT_TRUE(testsupport::WriteGridFixtureOtherAux(dir.Path() + "b.qdr"));
  auto a = std::make_unique<OpenedFile>();
  auto b = std::make_unique<OpenedFile>();
  ASSERT_TRUE(a->Open(dir.Path() + "a.qdr"));
  ASSERT_TRUE(b->Open(dir.Path() + "b.qdr"));
  const uint32_t auxA = a->AuxVoltageId();
  const uint32_t auxB = b->AuxVoltageId();
  ASSERT_NE(auxA, 0u);
  ASSERT_NE(auxB, 0u);

  // Drawn one after the other first: the files name their columns differently.
  const Drawn alone[] = {Draw(*a, auxA), Draw(*b, auxB)};
  EXPECT_NE(alone[0].stepTitles, alone[1].stepTitles);
  EXPECT_NE(alone[0].recordTitles, alone[1].recordTitles);
  for (const Drawn& d : alone) {
    EXPECT_FALSE(d.rulerTitle.empty());
    EXPECT_NE(d.tabText.find(d.rulerTitle), std::wstring::npos)
        << platform::WideToUtf8(d.tabText);
    EXPECT_GT(d.points, 0u);
    EXPECT_GT(d.highest, d.lowest);
  }
  // A column of one file is not named by the other's layout.
  EXPECT_NE(Draw(*b, auxA).rulerTitle, alone[0].rulerTitle);

  // Then both at once, many times over.
  std::atomic<int> mismatches[2] = {0, 0};
  std::atomic<int> ready = 0;
  const auto drawMany = [&](int which, OpenedFile& file, uint32_t auxId) {
    ++ready;
    while (ready.load() < 2) {
    }
    for (int round = 0; round < kRounds; ++round)
      if (!(Draw(file, auxId) == alone[which]))
        ++mismatches[which];
  };
  std::thread first(drawMany, 0, std::ref(*a), auxA);
  std::thread second(drawMany, 1, std::ref(*b), auxB);
  first.join();
  second.join();
  EXPECT_EQ(mismatches[0].load(), 0);
  EXPECT_EQ(mismatches[1].load(), 0);
}

}  // namespace record_layouts_test
