// The comparison's curve window rebuilding a cycle comparison off screen.
//
// Input: three generated cells of 500 cycles each (50 with KETRIN_BENCH_QUICK=1), about 130
// records a cycle, written to /tmp and removed at the end; the comparison draws every cycle of
// every file against its time, with voltage on Y1 and current on Y2: 3,000 sources (300 quick).
// Figures: the rebuild from the curve group to the fitted and painted picture (sources made, points
// loaded on the window's loading thread, rulers fitted, window painted), the best of three, beside
// a plain cursor traversal of the same records once per axis. Goal: within 2x.
// Second, a mode switch on one long test: one generated file of 5,566 cycles of 4,500 records
// (25 million records, 1.4 GB; 556 cycles of 500 quick), or the file KETRIN_BENCH_FILE names,
// shown whole and then switched to the cycle comparison (11,132 curves of voltage and current over
// time), once with absolute and once with relative time. Figures: the window's thread's steps of
// the switch (the build message; the end of the load with its fit and paint) and a repaint of
// the panel with every cycle's curve on it, each the best of three. Goal: no step above 0.2 s.
// KETRIN_BENCH_ONLY=rebuild or switch runs one of the two.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/bench_support.h"
#include "platform/base/codepage.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/comparison/contrast_file_list.h"
#include "program/comparison/contrast_param.h"
#include "program/comparisonview/contrast_wnd.h"
#include "program/curves/contrast_file_item.h"
#include "program/curves/curve_column_type.h"
#include "program/curves/data_source.h"
#include "program/curveview/curve_messages.h"
#include "program/data/record_file.h"
#include "tests/support/contrast_list_host.h"
#include "tests/support/procedural_test_file.h"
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
// The long test of the mode switch: cycles of five steps (charge, hold, rest, discharge, rest).
constexpr uint64_t kStepsPerCycle = 5;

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

// The frame shown and the comparison's curve window over it.
std::unique_ptr<CContrastWnd> ShowWindow(platform::Window& frame, CContrastParam& param)
{
  ui::ShowWidget(frame, kWidth, kHeight);
  auto wnd = std::make_unique<CContrastWnd>();
  wnd->SetParam(&param);
  if (!wnd->Create(&frame, {0, 0, kWidth, kHeight}))
    return nullptr;
  wnd->show();
  return wnd;
}

// Voltage on Y1 and current on Y2 against the test's time.
CurveGroup VoltageAndCurrentAgainstTime()
{
  CurveGroup group;
  group.xType = kCurveTestTime;
  group.yTypes[0] = static_cast<int32_t>(curve_columns::kVoltage);
  group.yTypes[1] = static_cast<int32_t>(curve_columns::kCurrent);
  group.items[0] = {{0x0000DC, 1, L"", -1}};
  group.items[1] = {{0xDC0000, 1, L"", -1}};
  return group;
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

  platform::Window frame;
  std::unique_ptr<CContrastWnd> wnd = ShowWindow(frame, list->Param());
  if (!wnd)
    return false;
  const CurveGroup group = VoltageAndCurrentAgainstTime();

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

// The window's thread's steps of a switch from the whole test to the cycle comparison and of a
// repaint of its curves, in seconds.
struct SwitchFigures {
  double build = 1e30;  // the build message: curves and sources made
  double ended = 1e30;  // the load's end: rulers fitted, screen points made, the panel painted
  double paint = 1e30;  // a repaint of the panel with every curve on it
};

bool Switch(uint64_t cycles, uint64_t recordsPerStep)
{
  const CurveGroup group = VoltageAndCurrentAgainstTime();
  const char* given = std::getenv("KETRIN_BENCH_FILE");
  std::unique_ptr<testsupport::ProceduralFile> made;
  if (given == nullptr) {
    made = std::make_unique<testsupport::ProceduralFile>(
        "contrast_switch_bench",
        testsupport::ProceduralShape{recordsPerStep * kStepsPerCycle * cycles,
                                     kStepsPerCycle * static_cast<uint64_t>(cycles), true});
    if (!made->Written())
      return false;
  }
  const std::string path = given != nullptr ? std::string(given) : made->Path();
  testsupport::ImmediateContrastHost host;
  auto list = std::make_unique<ContrastFileList>(&host);
  if (!list->AddFile(platform::FsPathToWide(path)))
    return false;
  list->SetCheck(0, true);
  list->LoadItem(0);
  host.RunBuilds(*list);

  platform::Window frame;
  std::unique_ptr<CContrastWnd> wnd = ShowWindow(frame, list->Param());
  if (!wnd)
    return false;
  // A build in the given mode: the message, the load waited for without handling events, then
  // its end handled.
  const auto build = [&](uint8_t mode, SwitchFigures* f) {
    list->Param().mode = mode;
    const double start = benchsupport::Now();
    wnd->SendMessage(WM_BUILD_CURVES, reinterpret_cast<platform::WParam>(&group));
    const double sent = benchsupport::Now();
    while (wnd->IsLoading())
      usleep(1000);
    const double loaded = benchsupport::Now();
    ui::ProcessEvents(0);
    const double ended = benchsupport::Now();
    if (f != nullptr) {
      f->build = std::min(f->build, sent - start);
      f->ended = std::min(f->ended, ended - loaded);
    }
  };
  bool ok = true;
  for (const int absolute : {1, 0}) {
    list->Param().absoluteTime = static_cast<uint8_t>(absolute);
    SwitchFigures f;
    for (int run = 0; run < kRuns; ++run) {
      build(kContrastWhole, nullptr);
      build(kContrastCycles, &f);
      const double start = benchsupport::Now();
      wnd->Panel().repaint();
      f.paint = std::min(f.paint, benchsupport::Now() - start);
    }
    size_t points = 0;
    for (const auto* c : wnd->Curves().GetCurves())
      points += c->GetScreenPoints().size();
    const double longest = std::max({f.build, f.ended, f.paint});
    std::printf(
        "1 file x %d cycles, %s time, whole to cycles: %zu curves, %zu screen points; build %.1f "
        "ms, load's end %.1f ms, repaint %.1f ms; longest step %.1f ms (goal <= 200)\n",
        list->Row(0).item->cycleCount, absolute != 0 ? "absolute" : "relative",
        wnd->Curves().GetCurves().size(), points, f.build * 1000.0, f.ended * 1000.0,
        f.paint * 1000.0, longest * 1000.0);
    ok = ok && wnd->Curves().GetCurves().size() ==
                   static_cast<size_t>(list->Row(0).item->cycleCount * kAxes);
  }
  wnd.reset();
  list.reset();
  return ok;
}

}  // namespace

int main()
{
  ui::EnsureApplication();
  const char* only = std::getenv("KETRIN_BENCH_ONLY");
  const std::string which = only != nullptr ? only : "";
  if (which != "switch" && !Run(benchsupport::Quick() ? 50 : 500)) {
    std::fprintf(stderr, "contrast_wnd_ui_bench: the run failed\n");
    return 1;
  }
  // 900 records a step, a record a second: a test of 25 million records runs 5,566 cycles.
  if (which != "rebuild" && !(benchsupport::Quick() ? Switch(556, 100) : Switch(5566, 900))) {
    std::fprintf(stderr, "contrast_wnd_ui_bench: the mode switch failed\n");
    return 1;
  }
  return 0;
}
