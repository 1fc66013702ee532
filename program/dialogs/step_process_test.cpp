// The step-process window: loop nesting and bracket positions of two loops back to one step, the
// pass counts of the running loops, the test chosen for the current step and the scroll rules.
#include "program/dialogs/step_process.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/base/codepage.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/data/data_cache.h"
#include "program/data/data_chl_info.h"
#include "program/data/data_statistics.h"
#include "tests/support/qdr_file_writer.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::uitest::CountColor;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kYellow = RGB(255, 255, 0);

// Pixels of yellow text (anti-aliased edges included) in a rectangle.
int CountYellowish(const QImage& image, const platform::Rect& r)
{
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) {
      const QRgb c = image.pixel(x, y);
      n += qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 120;
    }
  }
  return n;
}

// Steps 1 to 9; step 6 repeats from step 2 (3 passes), step 8 repeats from step 2 (10 passes).
std::vector<ProcessStep> NestedProgram()
{
  std::vector<ProcessStep> steps;
  for (int n = 1; n <= 9; ++n)
    steps.push_back({n, n == 6 || n == 8 ? kCycleStepType : (n % 2 ? 1 : 4), 0, 0});
  steps[5].repeatFrom = 2;
  steps[5].totalPasses = 3;
  steps[7].repeatFrom = 2;
  steps[7].totalPasses = 10;
  return steps;
}

// A valid cycle-stack record: innermost loop `running`, sequence number seq, passes by depth.
CycleStackBytes Stack(uint8_t running, uint32_t seq, std::vector<uint32_t> passes)
{
  CycleStackBytes s{};
  s[0] = 7;     // device NUID
  s[4] = 108;   // cycle-stack kind
  s[5] = 0x81;  // device type
  s[6] = 1;     // unit
  s[7] = 2;     // channel
  s[8] = running;
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
      s[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(14, seq);
  for (size_t d = 0; d < passes.size(); ++d)
    put(14 + 8 * (d + 1), passes[d]);
  return s;
}

TEST(StepProcess, NestedLoopsGetTheirDepthsAndBracketColumns)
{
  const std::vector<StepLoop> loops = BuildStepLoops(NestedProgram());
  ASSERT_EQ(loops.size(), 2u);
  EXPECT_EQ(loops[0].cycleStep, 6);
  EXPECT_EQ(loops[0].depth, 2);
  EXPECT_EQ(loops[0].enclosing, 1);
  EXPECT_EQ(loops[1].depth, 1);
  EXPECT_TRUE(BuildStepLoops({{1, 1, 0, 0}, {2, 2, 0, 0}}).empty());

  platform::uitest::EnsureApplication();
  StepProcessData data;
  data.programs = {NestedProgram()};
  data.testEndSeqs = {1000};
  data.steps = {{1, 10}, {2, 20}, {3, 30}, {4, 40}};
  data.cycleStacks = {Stack(6, 5, {}), Stack(6, 45, {4, 2})};
  CStepProcess dlg(data, 0);
  dlg.ShowModeless();
  EXPECT_FALSE(dlg.ShowForCurrentStep()) << "nothing while no row was clicked";
  dlg.SetCurrentStep(3);  // step 4, last record 40: the stack at 45 applies
  ASSERT_TRUE(dlg.ShowForCurrentStep());
  platform::uitest::ShowWidget(dlg, 520, 330);
  const QImage shot = platform::uitest::Grab(dlg);
  platform::uitest::SaveScreenshot(shot, "step_process_nested_loops");
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("工步过程"));

  // Rows are 30 high from step 1; the brackets' vertical lines run from row 2 to rows 6 and 8.
  const int y2 = 30 + 15;
  const int y8 = 7 * 30 + 15;
  EXPECT_GT(CountColor(shot, {40, y2 + 3, 41, y8 - 3}, kRed), 20) << "outer loop at x 40";
  EXPECT_EQ(CountColor(shot, {40, y8 + 3, 41, y8 + 30}, kRed), 0);
  EXPECT_GT(CountColor(shot, {80, y2 + 3, 81, 5 * 30 + 15 - 3}, kRed), 20) << "inner loop at x 80";
  EXPECT_EQ(CountColor(shot, {120, y2 + 3, 121, y8}, kRed), 0);
  // The highlighted step 4 and the pass counts at depths 1 and 2, midway between steps 6 and 2.
  EXPECT_GT(CountColor(shot, {200, 90, 300, 120}, kYellow), 0);
  EXPECT_EQ(CountYellowish(shot, {40, 120, 120, 150}), 0);
  EXPECT_EQ(CountColor(shot, {200, 120, 300, 150}, kYellow), 0);
  EXPECT_GT(CountYellowish(shot, {40, 90, 80, 120}), 0);
  EXPECT_GT(CountYellowish(shot, {80, 90, 120, 120}), 0);
  EXPECT_EQ(CycleStackPasses(data.cycleStacks[1], 1), 4);
  EXPECT_EQ(CycleStackPasses(data.cycleStacks[1], 2), 2);

  // A stack that is no cycle-stack record draws no counts.
  CycleStackBytes bad = Stack(6, 45, {4, 2});
  bad[4] = 0;
  CycleStackBytes found;
  EXPECT_FALSE(FindCycleStack({bad}, 40, found));
  EXPECT_FALSE(FindCycleStack({}, 40, found));
}

TEST(StepProcess, TheTestAndTheScrollFollowTheCurrentStep)
{
  EXPECT_EQ(CurrentTestOf({100, 200}, 150), 1u);
  EXPECT_EQ(CurrentTestOf({100, 200}, 100), 0u);
  EXPECT_EQ(CurrentTestOf({100, 200}, 900), 0u) << "none reaches it: the first test";

  EXPECT_EQ(FirstShownForScroll(0, 9), 1);
  EXPECT_EQ(FirstShownForScroll(1, 9), 1);
  EXPECT_EQ(FirstShownForScroll(4, 9), 4);
  EXPECT_EQ(FirstShownForScroll(9, 9), 8);
  EXPECT_EQ(FirstShownForWheel(1, 1, 9), 2);
  EXPECT_EQ(FirstShownForWheel(1, -1, 9), 1);
  EXPECT_EQ(FirstShownForWheel(8, 1, 9), 8);

  platform::uitest::EnsureApplication();
  StepProcessData data;
  data.programs = {NestedProgram(), {{1, 7, 0, 0}, {2, 1, 0, 0}}};
  data.testEndSeqs = {100, 200};
  data.steps = {{1, 50}, {2, 150}};
  CStepProcess dlg(data, 1);
  dlg.ShowModeless();
  dlg.SetCurrentStep(1);
  EXPECT_EQ(dlg.CurrentTest(), 1u);
  EXPECT_EQ(dlg.ScrollMax(), 9);
  platform::uitest::ShowWidget(dlg, 400, 300);
  platform::uitest::Wheel(dlg, {300, 100}, -120);
  EXPECT_EQ(dlg.FirstShownStep(), 2);
  dlg.ScrollTo(0);
  EXPECT_EQ(dlg.FirstShownStep(), 1);
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Step Process"));
}

// A step of a test program: its number and type, and for a cycle step the step it goes back to
// and its passes.
VYK90::StepS ProgramStep(uint32_t no, uint8_t type, float repeatFrom = 0, float passes = 0)
{
  VYK90::StepS s;
  s.stepNo = no;
  s.stepType = type;
  s.slots[0].value = repeatFrom;
  s.slots[2].value = passes;
  return s;
}

// A channel that ran two tests into one file, one record a minute: the first test's program
// charges, rests and discharges twice (a cycle step back to step 1) before it ends, the second's
// rests, charges and discharges once. Its runs' records are numbered on from 1 across the runs.
struct TwoRunFile {
  static constexpr uint32_t kRecordsPerStep = 3;
  std::vector<std::vector<VYK90::StepS>> programs;
  std::vector<uint32_t> endSeqs;  // per run: the number of its last record

  bool Write(const std::string& path)
  {
    programs = {{ProgramStep(1, 1), ProgramStep(2, 4), ProgramStep(3, 2),
                 ProgramStep(4, kCycleStepType, 1, 2), ProgramStep(5, 6)},
                {ProgramStep(1, 4), ProgramStep(2, 1), ProgramStep(3, 2), ProgramStep(4, 6)}};
    const std::vector<std::vector<uint32_t>> ran = {{0, 1, 2, 0, 1, 2}, {0, 1, 2}};
    testsupport::Qdr9022FileDesc file;
    file.varIds = {0x01700028};  // temperature
    testsupport::SetCellTestHead(file.head);
    uint32_t seq = 0;
    double voltage = 3.6;
    for (size_t run = 0; run < programs.size(); ++run) {
      const std::vector<uint8_t> block = testsupport::Qdr9022StepSection(file.varIds, programs[run]);
      file.stepSection.insert(file.stepSection.end(), block.begin(), block.end());
      for (uint32_t index : ran[run]) {
        const VYK90::StepS& s = programs[run][index];
        for (uint32_t r = 0; r < kRecordsPerStep; ++r) {
          testsupport::Qdr9022Fixed f;
          f.stepNo = static_cast<uint8_t>(s.stepNo);
          f.stepType = s.stepType;
          f.testNo = 500 + static_cast<uint32_t>(run);
          f.seq = ++seq;
          f.timeSec = 60 * r;
          voltage += testsupport::CellCurrentMa(s.stepType) * 0.00005;
          testsupport::PutCellValues(f, 60.0 * r, voltage);
          const auto rec = testsupport::Qdr9022Record(file.varIds, f, {{0x01700028, 25.0f}});
          file.records.insert(file.records.end(), rec.begin(), rec.end());
        }
      }
      VYK90::TestInfo test = testsupport::MakeTestInfo(500 + static_cast<uint32_t>(run));
      test.test_datasn = seq;
      endSeqs.push_back(seq);
      file.tests.push_back(test);
    }
    return testsupport::WriteQdr9022File(path, file);
  }
};

TEST(StepProcess, AFileOfTwoTestsShowsTheProgramOfTheClickedStepsTest)
{
  testsupport::TempDir dir("step_process");
  TwoRunFile written;
  ASSERT_TRUE(written.Write(dir.Path() + "two_runs.qdr"));
  CDataCache cache;
  ASSERT_TRUE(cache.Open(platform::Utf8ToWide(dir.Path() + "two_runs.qdr")));
  CDataStatistics index(&cache);
  ASSERT_EQ(index.Create(), 1);
  CDataChlInfo info(&cache);
  info.Initialize();

  const StepProcessData data = StepProcessDataOf(info, index);
  EXPECT_EQ(data.testEndSeqs, written.endSeqs);
  ASSERT_EQ(data.programs.size(), 2u);
  EXPECT_EQ(data.programs[0].size(), 5u);
  EXPECT_EQ(data.programs[0][3].repeatFrom, 1);
  EXPECT_EQ(data.programs[0][3].totalPasses, 2);
  ASSERT_EQ(data.steps.size(), 9u) << "six steps of the first test, three of the second";
  EXPECT_EQ(data.steps[7].stepNo, 2u);
  EXPECT_EQ(data.steps[7].lastSeq, 24u);

  // Made as the record grid makes it: hidden at once, shown by its command later.
  platform::uitest::EnsureApplication();
  CStepProcess dlg(data, 0);
  dlg.resize(400, 90);
  EXPECT_EQ(dlg.ScrollMax(), 5) << "the first program's steps";
  dlg.SetCurrentStep(7);  // the charge of the second test
  ASSERT_TRUE(dlg.ShowForCurrentStep());
  EXPECT_EQ(dlg.CurrentTest(), 1u);
  const QImage shot = platform::uitest::Grab(dlg);
  platform::uitest::SaveScreenshot(shot, "step_process_second_test");
  EXPECT_GT(CountColor(shot, {200, 30, 300, 60}, kYellow), 0) << "step 2 highlighted";
  EXPECT_EQ(CountColor(shot, {200, 0, 300, 30}, kYellow), 0);
  EXPECT_EQ(CountColor(shot, {0, 0, 200, 90}, kRed), 0) << "the second program has no loop";

  // Three rows fit: the wheel brings the later steps up.
  platform::uitest::Wheel(dlg, {300, 40}, -120);
  EXPECT_EQ(dlg.FirstShownStep(), 2);
  platform::uitest::Wheel(dlg, {300, 40}, -120 * 10);
  EXPECT_EQ(dlg.FirstShownStep(), 4);
}


// A step section of outside bytes may number its steps up to 2^32 - 1 and give a cycle step any
// target and pass count: such a program is drawn where its numbers put it, the rows far below
// left out, without the window's arithmetic running out of range.
TEST(StepProcess, AbsurdStepNumbersAndTargetsAreDrawnWithoutRunningOutOfRange)
{
  struct Case {
    const char* name;
    uint32_t lastNo;
    float repeatFrom;
    float passes;
  };
  const Case cases[] = {
      {"last step numbered 2^31 - 1", 0x7FFFFFFFu, 1, 2},
      {"last step numbered 2^32 - 1", 0xFFFFFFFFu, 1, 2},
      {"loop back to step 3e9", 3, 3e9f, 2},
      {"loop back to step -3e9", 3, -3e9f, 2},
      {"loop back to a NaN", 3, std::numeric_limits<float>::quiet_NaN(), 2},
      {"passes 1e20", 3, 1, 1e20f},
  };
  platform::uitest::EnsureApplication();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir("step_process_absurd");
    const std::vector<VYK90::StepS> program = {
        ProgramStep(1, 1), ProgramStep(2, 4),
        ProgramStep(c.lastNo, kCycleStepType, c.repeatFrom, c.passes)};
    testsupport::Qdr9022FileDesc file;
    file.varIds = {0x01700028};  // temperature
    testsupport::SetCellTestHead(file.head);
    file.stepSection = testsupport::Qdr9022StepSection(file.varIds, program);
    double voltage = 3.6;
    for (uint32_t seq = 1; seq <= 6; ++seq) {
      const VYK90::StepS& s = program[(seq - 1) / 3];
      testsupport::Qdr9022Fixed f;
      f.stepNo = static_cast<uint8_t>(s.stepNo);
      f.stepType = s.stepType;
      f.testNo = 500;
      f.seq = seq;
      f.timeSec = 60 * ((seq - 1) % 3);
      voltage += testsupport::CellCurrentMa(s.stepType) * 0.00005;
      testsupport::PutCellValues(f, f.timeSec, voltage);
      const auto rec = testsupport::Qdr9022Record(file.varIds, f, {{0x01700028, 25.0f}});
      file.records.insert(file.records.end(), rec.begin(), rec.end());
    }
    VYK90::TestInfo test = testsupport::MakeTestInfo(500);
    test.test_datasn = 6;
    file.tests.push_back(test);
    ASSERT_TRUE(testsupport::WriteQdr9022File(dir.Path() + "absurd.qdr", file));
    CDataCache cache;
    ASSERT_TRUE(cache.Open(platform::Utf8ToWide(dir.Path() + "absurd.qdr")));
    CDataStatistics index(&cache);
    ASSERT_EQ(index.Create(), 1);
    CDataChlInfo info(&cache);
    info.Initialize();

    CStepProcess dlg(StepProcessDataOf(info, index), 1);
    dlg.resize(400, 120);
    dlg.SetCurrentStep(0);
    ASSERT_TRUE(dlg.ShowForCurrentStep());
    dlg.ScrollTo(dlg.ScrollMax());
    dlg.ScrollTo(0);
    const QImage shot = platform::uitest::Grab(dlg);
    EXPECT_GT(CountColor(shot, {200, 0, 300, 30}, kYellow), 0) << "step 1 highlighted";
    EXPECT_GT(CountColor(shot, {200, 30, 300, 60}, RGB(255, 255, 255)), 0) << "step 2 drawn";
  }
}

}  // namespace
