// The comparison's curve window rebuilding a cycle comparison off screen.
//
// Input: three generated cells of 500 cycles each (50 with KETRIN_BENCH_QUICK=1), about 130
// records a cycle, written to /tmp and removed at the end; the comparison draws every cycle of
// every file against its time, with voltage on Y1 and current on Y2: 3,000 sources (300 quick).
// Figures: the rebuild from the curve group to the fitted and painted picture (sources made, points
// loaded on the window's loading thread, rulers fitted, window painted), the best of three, beside
// a plain cursor traversal of the same records once per axis. Goal: within 2x.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/bench_support.h"
#include "platform/base/codepage.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/comparison/contrast_file_list.h"
#include "program/comparisonview/contrast_wnd.h"
#include "program/curves/contrast_file_item.h"
#include "program/curves/curve_column_type.h"
#include "program/curves/data_source.h"
#include "program/curveview/curve_messages.h"
#include "program/data/record_file.h"
#include "tests/support/contrast_list_host.h"
#include "tests/support/three_cycle_cell_writer.h"

namespace {

namespace ui = platform::uitest;

constexpr int kFiles = 3;
constexpr int kAxes = 2;
constexpr int kRuns = 3;
constexpr int kWidth = 1600;
constexpr int kHeight = 800;
constexpr int kWaitMs = 600000;
constexpr double kGoal = 2.0;

// One pass over every record of the file, reading each record's bytes once.
uint64_t Traverse(const ContrastFileItem& item)
{
  const CDataSource probe(kCurveTestTime, kCurveTestTime, item.cache.get(), item.statistics.get(),
                          CDataSource::kGraphSource);
  RecordCursor cursor(probe.Records());
  const uint32_t length = probe.Records() ? probe.Records()->RecordLength() : 0;
  uint64_t sum = 0;
  for (uint64_t n = 0; n < cursor.RecordCount(); ++n)
    if (const uint8_t* rec = cursor.At(n))
      for (uint32_t k = 0; k < length; ++k)
        sum += rec[k];
  return sum;
}

bool Run(int cycles)
{
  const std::string dir = "/tmp/contrast_wnd_bench_" + std::to_string(getpid()) + "/";
  std::filesystem::create_directories(dir);
  testsupport::ImmediateContrastHost host;
  auto list = std::make_unique<ContrastFileList>(&host);
  for (int f = 0; f < kFiles; ++f) {
    const std::string path = dir + "cell" + std::to_string(f) + ".qdr";
    if (!testsupport::WriteCycledCell(path, cycles) || !list->AddFile(platform::FsPathToWide(path)))
      return false;
    list->SetCheck(f, true);
    list->LoadItem(f);
  }
  host.RunBuilds(*list);
  list->Param().mode = kContrastCycles;

  ui::EnsureApplication();
  platform::Window frame;
  ui::ShowWidget(frame, kWidth, kHeight);
  auto wnd = std::make_unique<CContrastWnd>();
  wnd->SetParam(&list->Param());
  if (!wnd->Create(&frame, {0, 0, kWidth, kHeight}))
    return false;
  wnd->show();
  CurveGroup group;
  group.xType = kCurveTestTime;
  group.yTypes[0] = static_cast<int32_t>(curve_columns::kVoltage);
  group.yTypes[1] = static_cast<int32_t>(curve_columns::kCurrent);
  group.items[0] = {{0x0000DC, 1, L"", -1}};
  group.items[1] = {{0xDC0000, 1, L"", -1}};

  double rebuild = 1e30;
  for (int run = 0; run < kRuns; ++run) {
    const double start = benchsupport::Now();
    wnd->SendMessage(WM_BUILD_CURVES, reinterpret_cast<platform::WParam>(&group));
    if (!ui::WaitUntil([&] { return !wnd->IsLoading(); }, kWaitMs))
      return false;
    ui::ProcessEvents(0);  // the posted end of the load: the fit
    wnd->repaint();
    rebuild = std::min(rebuild, benchsupport::Now() - start);
  }
  const size_t curves = wnd->Curves().GetCurves().size();
  size_t points = 0;
  for (const auto* c : wnd->Curves().GetCurves())
    points += c->GetLoadedCount();

  double traversal = 1e30;
  uint64_t check = 0;
  for (int run = 0; run < kRuns; ++run) {
    const double start = benchsupport::Now();
    for (int axis = 0; axis < kAxes; ++axis)
      for (int f = 0; f < kFiles; ++f)
        check += Traverse(*list->Row(f).item);
    traversal = std::min(traversal, benchsupport::Now() - start);
  }
  std::printf(
      "%d files x %d cycles x %d axes: %zu curves, %zu points; rebuild to the fitted picture "
      "%.1f ms; cursor traversal once per axis %.1f ms; ratio %.2f (goal <= %.1f)  [%llu]\n",
      kFiles, cycles, kAxes, curves, points, rebuild * 1000.0, traversal * 1000.0,
      rebuild / traversal, kGoal, static_cast<unsigned long long>(check % 1000));
  wnd.reset();
  list.reset();
  std::filesystem::remove_all(dir);
  return curves == static_cast<size_t>(kFiles * cycles * kAxes);
}

}  // namespace

int main()
{
  if (!Run(benchsupport::Quick() ? 50 : 500)) {
    std::fprintf(stderr, "contrast_wnd_ui_bench: the run failed\n");
    return 1;
  }
  return 0;
}
