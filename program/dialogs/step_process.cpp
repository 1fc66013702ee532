/*
 * Draws a step program as a scrolling list of rows, with dotted brackets for its loops and, where
 * cycle-stack data exists, the pass counts around the current step. StepProcessDataOf copies what
 * is needed into plain data, and the constructor derives one loop list per program from it. When
 * painting, the current step gives its last sequence number, that number selects the test, and the
 * test selects the program and its loops. Scroll bar and wheel both change the first shown step,
 * which painting reads; they only request a repaint and draw nothing themselves.
 */
#include "program/dialogs/step_process.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "records/data_record.h"
#include "logging/log_file.h"
#include "platform/qt/scroll_bar.h"
#include "program/data/data_chl_info.h"
#include "program/data/data_statistics.h"
#include "program/data/value_formatters.h"

namespace {

constexpr int kLogError = 2;
constexpr int kLogCode = 652;
constexpr const char* kStackName = "CStepProcess::GetCurCycleStack";
// Byte offsets in a cycle-stack record: a 32-bit sequence number starts at 14, and the single byte
// at 8 holds the step number of the running loop's cycle step.
constexpr size_t kStackSeqAt = 14;
constexpr size_t kStackLoopAt = 8;
constexpr int kPageStep = 20;
constexpr COLORREF kBackground = RGB(26, 172, 226);
constexpr COLORREF kHighlight = RGB(255, 255, 0);
constexpr COLORREF kNormal = RGB(255, 255, 255);
constexpr COLORREF kBracket = RGB(255, 0, 0);
constexpr int kMaxDepthColumns = 5;
constexpr int kTextRight = 4000;

// A row or bracket point further than this from the window is drawn at this distance: a bracket
// to a far step still crosses the rows shown, and no coordinate runs out of range.
constexpr int64_t kFarAway = int64_t{1} << 20;

int WindowY(int64_t y)
{
  // The bound is 1048576, well inside int, so the cast loses nothing.
  return static_cast<int>(std::clamp(y, -kFarAway, kFarAway));
}

// A stored floating value truncated to an integer, held within [lo, hi]; a NaN reads 0.
template <typename T>
T TruncatedValue(float value, T lo, T hi)
{
  // Must come first: every comparison with a NaN is false, so it would pass both limits and reach
  // a cast that is undefined for it.
  if (std::isnan(value))
    return 0;
  // Compared as double because that holds the largest int exactly, while a float would round
  // 2147483647 up to 2147483648. Truncation is towards zero: 3.9 gives 3 and -3.9 gives -3.
  const double v = std::trunc(static_cast<double>(value));
  if (v <= static_cast<double>(lo))
    return lo;
  // Both limits are tested before the cast, since converting a value outside the target type is
  // undefined. Infinities end at the limits too.
  if (v >= static_cast<double>(hi))
    return hi;
  return static_cast<T>(v);
}

// Reads four bytes, lowest first, whatever the byte order of the machine: 01 02 00 00 gives 513.
// The caller must make sure that at + 3 is still inside the record.
uint32_t U32At(const CycleStackBytes& stack, size_t at)
{
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | stack[at + static_cast<size_t>(i)];
  return v;
}

}  // namespace

std::vector<ProcessStep> ProcessStepsOf(const VYK90::NewStepInfo& program)
{
  std::vector<ProcessStep> steps;
  for (const VYK90::StepS& s : program.steps) {
    ProcessStep p;
    p.number = s.stepNo;
    p.type = s.stepType;
    // Only cycle steps carry a loop; for other types the two loop fields keep their defaults.
    if (p.type == kCycleStepType) {
      // Parameter 2 is the step the loop goes back to, parameter 3 its passes.
      constexpr int64_t kStepNumbers = int64_t{1} << 32;
      p.repeatFrom = TruncatedValue<int64_t>(s.slots[0].value, -kStepNumbers, kStepNumbers);
      p.totalPasses = TruncatedValue<int>(s.slots[2].value, std::numeric_limits<int>::min(),
                                          std::numeric_limits<int>::max());
    }
    steps.push_back(p);
  }
  return steps;
}

// Gives one loop per cycle step, in program order; enclosing is an index into the returned vector,
// or -1 for none. With cycle step 4 going back to 2 and cycle step 6 going back to 1, the first
// loop gets enclosing 1 and depth 2, the second -1 and depth 1. Depth 1 is thus the outermost
// level.
std::vector<StepLoop> BuildStepLoops(const std::vector<ProcessStep>& steps)
{
  std::vector<StepLoop> loops;
  for (const ProcessStep& s : steps) {
    if (s.type == kCycleStepType)
      loops.push_back({s.number, s.repeatFrom, 1, -1});
  }
  for (size_t e = 0; e < loops.size(); ++e) {
    for (size_t f = e + 1; f < loops.size(); ++f) {
      // A later loop that goes back at least as far surrounds this one; an equal target counts as
      // surrounding. The search stops at the first match, which is the nearest such loop, and the
      // depth count below relies on that chain.
      if (loops[f].cycleStep > loops[e].cycleStep && loops[f].target <= loops[e].target) {
        loops[e].enclosing = static_cast<int>(f);
        break;
      }
    }
  }
  for (StepLoop& loop : loops) {
    // The chain of enclosing loops only runs to later loops, so it ends.
    for (int up = loop.enclosing; up >= 0; up = loops[static_cast<size_t>(up)].enclosing)
      ++loop.depth;
  }
  return loops;
}

// Picks the first test that ends at or after lastSeq, which presumes end numbers in rising order.
// With ends 100 and 250, lastSeq 180 gives test 1; 300 lies past both and gives 0.
size_t CurrentTestOf(const std::vector<uint32_t>& testEndSeqs, uint32_t lastSeq)
{
  for (size_t t = 0; t < testEndSeqs.size(); ++t) {
    if (testEndSeqs[t] >= lastSeq)
      return t;
  }
  return 0;
}

// Takes the first record whose sequence number reaches lastSeq. On false the output may already
// have been overwritten, so a caller must not use it then.
bool FindCycleStack(const std::vector<CycleStackBytes>& stacks, uint32_t lastSeq,
                    CycleStackBytes& stack)
{
  if (stacks.empty())
    return false;
  // If no record reaches lastSeq, the bytes stay zero and CheckKind below judges those.
  stack.fill(0);
  for (const CycleStackBytes& s : stacks) {
    if (U32At(s, kStackSeqAt) >= lastSeq) {
      stack = s;
      break;
    }
  }
  VYK90::CycleStackS record;
  // Copied rather than cast, so the byte array needs neither the alignment nor the type of the
  // record.
  std::memcpy(&record, stack.data(), sizeof(record));
  std::string reason;
  if (!record.CheckKind(reason)) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogCode, "%s:获取通道当前的堆栈内容失败",
                                     kStackName);
    return false;
  }
  return true;
}

int CycleStackPasses(const CycleStackBytes& stack, int depth)
{
  // Pass counts lie 8 bytes apart, the first one 8 bytes after the sequence number: depth 1 is
  // read at 22, depth 2 at 30. A negative depth only wraps this unsigned value and is refused by
  // the next test.
  const size_t at = kStackSeqAt + 8 * static_cast<size_t>(depth);
  // A depth whose four bytes would run past the record gives 0 instead of reading beyond it.
  if (depth < 1 || at + 4 > stack.size())
    return 0;
  return static_cast<int>(U32At(stack, at));
}

// Maps a bar position to a step number counted from 1. With max 30, positions 0 and 1 both give 1,
// 29 gives 29 and 30 gives 29. The inner max keeps the result at 1 for programs of one step or
// none.
int FirstShownForScroll(int position, int max)
{
  if (position <= 0)
    return 1;
  if (position >= max)
    return std::max(1, max - 1);
  return position;
}

int FirstShownForWheel(int firstShown, int notches, int max)
{
  // Same limits as FirstShownForScroll. The upper one is raised to at least 1 because std::clamp
  // needs its low limit not above its high one.
  return std::clamp(firstShown + notches, 1, std::max(1, max - 1));
}

StepProcessData StepProcessDataOf(const CDataChlInfo& info, const CDataStatistics& index)
{
  StepProcessData data;
  for (const VYK90::NewStepInfo& program : info.m_programs)
    data.programs.push_back(ProcessStepsOf(program));
  // The single program is only a fallback for an empty list. Without steps it is not added, so
  // programs stays empty and painting stops after the background.
  if (data.programs.empty() && !info.StepProgram().steps.empty())
    data.programs.push_back(ProcessStepsOf(info.StepProgram()));
  // The records are packed: their fields are copied out, never bound by reference.
  for (const VYK90::TestInfo& test : info.m_tests)
    data.testEndSeqs.push_back(uint32_t{test.test_datasn});
  // The order is kept because m_currentStep is used as an index into this list.
  for (const auto& step : index.Steps())
    data.steps.push_back({step.stepNo, step.endSeq});
  // The index keeps no cycle-stack records yet: no pass counts are drawn.
  return data;
}

CStepProcess::CStepProcess(StepProcessData data, int language, QWidget* owner)
    : platform::Dialog(owner), m_data(std::move(data)), m_language(language)
{
  setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint);
  // Built in the order of the programs, so m_loops[test] always belongs to m_data.programs[test];
  // OnPaint relies on the two having equal length.
  for (const auto& program : m_data.programs)
    m_loops.push_back(BuildStepLoops(program));
  // Made before the resize and before OnInitDialog, since OnSize and OnInitDialog use the bar
  // without a null test.
  m_bar = new platform::ScrollBar(Qt::Vertical, this, 0);
  resize(520, 480);
  // The grid makes the window hidden and later only shows it: it is initialised here, as a
  // window is when it is made, so that its scroll bar has its range from the first showing on.
  OnInitDialog();
}

void CStepProcess::OnInitDialog()
{
  SetWindowText(m_language == 1 ? L"Step Process" : L"工步过程");
  if (!m_data.programs.empty()) {
    m_scrollMax = static_cast<int>(m_data.programs[0].size());
    m_bar->SetScrollInfo(0, m_scrollMax, 1, 0);
    m_bar->show();
  }
}

void CStepProcess::SetCurrentStep(int step)
{
  if (step == m_currentStep)
    return;
  m_currentStep = step;
  // A hidden window only stores the step; ShowForCurrentStep asks for the repaint when it is
  // shown.
  if (isVisible())
    Invalidate();
}

bool CStepProcess::ShowForCurrentStep()
{
  // A negative step means that none is chosen. In that case, or without a program, the window is
  // left as it is and the caller gets false.
  if (m_currentStep < 0 || !HasStepProgram())
    return false;
  SetWindowText(m_language == 1 ? L"Step Process" : L"工步过程");
  ShowInPlace();
  Invalidate();
  return true;
}

void CStepProcess::SetLanguage(int language)
{
  m_language = language;
  SetWindowText(m_language == 1 ? L"Step Process" : L"工步过程");
  Invalidate();
}

size_t CStepProcess::CurrentTest() const
{
  if (m_currentStep < 0 || static_cast<size_t>(m_currentStep) >= m_data.steps.size())
    return 0;
  const size_t test =
      CurrentTestOf(m_data.testEndSeqs, m_data.steps[static_cast<size_t>(m_currentStep)].lastSeq);
  // Falls back to 0 when the test has no program of its own. With no programs at all 0 is no valid
  // index either, so HasStepProgram and OnPaint check for that themselves.
  return test < m_data.programs.size() ? test : 0;
}

bool CStepProcess::HasStepProgram() const
{
  const size_t test = CurrentTest();
  return test < m_data.programs.size() && !m_data.programs[test].empty();
}

bool CStepProcess::OnEraseBkgnd(platform::DrawContext&)
{
  return true;  // OnPaint covers the window
}

void CStepProcess::OnPaint(platform::DrawContext& dc)
{
  const platform::Rect client = GetClientRect();
  dc.FillSolidRect(client, kBackground);
  if (m_data.programs.empty())
    return;
  dc.SetBkMode(platform::BkMode::kTransparent);
  const size_t test = CurrentTest();
  const bool hasCurrent =
      m_currentStep >= 0 && static_cast<size_t>(m_currentStep) < m_data.steps.size();
  // -1 stands for no current step, so that no row numbered from 0 up is highlighted.
  const int64_t currentNo =
      hasCurrent ? int64_t{m_data.steps[static_cast<size_t>(m_currentStep)].stepNo} : -1;
  const std::vector<ProcessStep>& steps = m_data.programs[test];
  // m_firstShown counts from 1 and the index from 0. The place of a row comes from its step number
  // through RowTop, not from this index.
  for (size_t i = static_cast<size_t>(std::max(0, m_firstShown - 1)); i < steps.size(); ++i) {
    const ProcessStep& s = steps[i];
    const int64_t top = RowTop(s.number);
    if (top + kRowHeight <= client.top || top >= client.bottom)
      continue;  // not in the window
    // Types outside 0 to 23 are never passed to GetStepTypeName; such a row shows its number
    // alone.
    std::wstring text =
        std::to_wstring(s.number) + L" " +
        (s.type >= 0 && s.type <= 23 ? GetStepTypeName(static_cast<uint32_t>(s.type)) : L"");
    if (s.type == kCycleStepType)
      text += (m_language == 1 ? L"(Total Times=" : L"(总次数=") + std::to_wstring(s.totalPasses) +
              L")";
    dc.SetTextColor(s.number == currentNo ? kHighlight : kNormal);
    dc.DrawText(text,
                platform::Rect{kTextLeft, WindowY(top), kTextRight, WindowY(top) + kRowHeight},
                platform::kTextSingleLine | platform::kTextVCenter);
  }
  // All loops are drawn, not only those with a visible row: a bracket can cross the window while
  // both of its ends lie outside.
  DrawLoops(dc, m_loops[test]);
  if (hasCurrent)
    DrawPasses(dc, m_loops[test]);
}

void CStepProcess::DrawLoops(platform::DrawContext& dc, const std::vector<StepLoop>& loops)
{
  dc.SetPen(platform::Pen::Dotted(kBracket));
  for (const StepLoop& loop : loops) {
    // Outer loops reach further left, so nested brackets do not cover each other: depth 1 spans
    // four depth widths, depth 2 three.
    const int w = (kMaxDepthColumns - loop.depth) * kDepthWidth;
    const int ya = WindowY(RowTop(loop.cycleStep) + kRowHeight / 2);
    const int yb = WindowY(RowTop(loop.target) + kRowHeight / 2);
    const platform::Point bracket[] = {
        {kTextLeft, ya}, {kTextLeft - w, ya}, {kTextLeft - w, yb}, {kTextLeft, yb}};
    dc.Polyline(bracket);
    // An arrowhead pointing up at the bracket's corner on the target row, where the loop goes back
    // to.
    const platform::Point arrow[] = {
        {kTextLeft - w - 2, yb + 10}, {kTextLeft - w, yb}, {kTextLeft - w + 2, yb + 10}};
    dc.Polyline(arrow);
  }
}

void CStepProcess::DrawPasses(platform::DrawContext& dc, const std::vector<StepLoop>& loops)
{
  CycleStackBytes stack{};
  // Indexes without a range test: OnPaint calls this only when the current step lies inside the
  // list.
  const uint32_t lastSeq = m_data.steps[static_cast<size_t>(m_currentStep)].lastSeq;
  if (!FindCycleStack(m_data.cycleStacks, lastSeq, stack))
    return;
  const int running = stack[kStackLoopAt];
  auto named = std::find_if(loops.begin(), loops.end(),
                            [&](const StepLoop& l) { return l.cycleStep == running; });
  if (named == loops.end()) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogCode, "%s:获取当前循环节点失败", kStackName);
    return;
  }
  // The row halfway between the cycle step and its target. For steps 6 and 2 with step 1 shown
  // first, (5 + 1) / 2 gives 3, so the counts stand three row heights down. Dividing before
  // multiplying keeps them on a whole row.
  const int top = WindowY(
      ((named->cycleStep - m_firstShown) + (named->target - m_firstShown)) / 2 * kRowHeight);
  dc.SetTextColor(kHighlight);
  // Walks from the running loop outwards until enclosing is -1. The counts share one row, each in
  // the column of its depth, so the outermost stands furthest left.
  for (int at = static_cast<int>(named - loops.begin()); at >= 0;
       at = loops[static_cast<size_t>(at)].enclosing) {
    const int depth = loops[static_cast<size_t>(at)].depth;
    dc.DrawText(std::to_wstring(CycleStackPasses(stack, depth)),
                platform::Rect{depth * kDepthWidth, top, depth * kDepthWidth + kDepthWidth,
                               top + kRowHeight},
                platform::kTextSingleLine | platform::kTextVCenter);
  }
}

void CStepProcess::ScrollTo(int position)
{
  m_bar->SetScrollPos(std::clamp(position, 0, m_scrollMax));
  // Read back from the bar after setting it, so the shown row follows the position the bar really
  // took.
  m_firstShown = FirstShownForScroll(m_bar->GetScrollPos(), m_scrollMax);
  Invalidate();
}

void CStepProcess::OnVScroll(unsigned code, int pos, platform::ScrollBar*)
{
  int position = m_bar->GetScrollPos();
  // Each code becomes an absolute position; pos matters only for the thumb codes. Values out of
  // range need no care here because ScrollTo clamps them, and other codes leave without a repaint.
  switch (code) {
    case platform::kSbLineUp: position -= 1; break;
    case platform::kSbLineDown: position += 1; break;
    case platform::kSbPageUp: position -= kPageStep; break;
    case platform::kSbPageDown: position += kPageStep; break;
    case platform::kSbThumbTrack:
    case platform::kSbThumbPosition: position = pos; break;
    case platform::kSbTop: position = 0; break;
    case platform::kSbBottom: position = m_scrollMax; break;
    default: return;
  }
  ScrollTo(position);
}

bool CStepProcess::OnMouseWheel(unsigned, int delta, platform::Point)
{
  // A positive delta moves towards earlier steps, hence the minus sign. The integer division drops
  // parts of a notch, so a delta smaller than kWheelDelta moves nothing.
  m_firstShown = FirstShownForWheel(m_firstShown, -delta / platform::kWheelDelta, m_scrollMax);
  m_bar->SetScrollPos(m_firstShown - 1);
  Invalidate();
  return true;
}

void CStepProcess::OnSize(int cx, int cy)
{
  const int width = m_bar->sizeHint().width();
  // The bar keeps its preferred width at the right edge and takes the full height.
  m_bar->setGeometry(cx - width, 0, width, cy);
}
