// CStepProcess: the step-process window of an opened test. It lists the steps of the test's step
// program from top to bottom, draws each loop as a dotted red bracket from its cycle step back to
// the step it repeats from (nested loops further right), highlights the step last clicked in the
// record grid and, when a cycle-stack record covers that step, writes the pass counts of the loops
// it runs in.
//
// The loop nesting, the choice of test and cycle stack and the scroll rules are plain functions
// below; the window paints what they give. The inputs are copied at construction (StepProcessData,
// built from a document's channel information and index by StepProcessDataOf). User-interface
// thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "records/step_info.h"
#include "records/test_info.h"
#include "platform/qt/dialog.h"

class CDataChlInfo;
class CDataStatistics;

// One step of a program as the window shows it.
// Numbers are wide: a step section of outside bytes numbers its steps up to 2^32 - 1.
struct ProcessStep {
  int64_t number = 0;
  int type = 0;
  int64_t repeatFrom = 0;  // cycle steps: the step the loop goes back to
  int totalPasses = 0;     // cycle steps
};

// One loop: a cycle step and the step it repeats from.
struct StepLoop {
  int64_t cycleStep = 0;
  int64_t target = 0;
  int depth = 1;       // 1 for a loop no other loop encloses
  int enclosing = -1;  // index of the loop that directly encloses it; -1 for none
};

// A step entry of the index: its step number and the sequence number of its last record.
struct ProcessStepEntry {
  uint32_t stepNo = 0;
  uint32_t lastSeq = 0;
};

using CycleStackBytes = std::array<uint8_t, 70>;

struct StepProcessData {
  std::vector<std::vector<ProcessStep>> programs;  // one per test
  std::vector<uint32_t> testEndSeqs;               // one per test: its end sequence number
  std::vector<ProcessStepEntry> steps;             // the index's steps
  std::vector<CycleStackBytes> cycleStacks;        // the index's cycle-stack records, in order
};

inline constexpr int kCycleStepType = 5;

std::vector<ProcessStep> ProcessStepsOf(const VYK90::NewStepInfo& program);
// The loops of a program in step order, with their nesting.
std::vector<StepLoop> BuildStepLoops(const std::vector<ProcessStep>& steps);
// The test whose end sequence number reaches lastSeq (the first one); 0 when none does.
size_t CurrentTestOf(const std::vector<uint32_t>& testEndSeqs, uint32_t lastSeq);
// The cycle stack of a step: the first record whose sequence number (u32 at 14) reaches lastSeq;
// false when there is none or it is not a valid cycle-stack record (reason in the log).
bool FindCycleStack(const std::vector<CycleStackBytes>& stacks, uint32_t lastSeq,
                    CycleStackBytes& stack);
// The pass count of loop depth d (1 upwards) in a cycle stack (0 beyond the record).
int CycleStackPasses(const CycleStackBytes& stack, int depth);
// The first shown step for a scroll position of a bar whose maximum is max.
int FirstShownForScroll(int position, int max);
// The first shown step after the wheel moved it by notches (down positive), kept in 1 .. max - 1.
int FirstShownForWheel(int firstShown, int notches, int max);

// The window's inputs from an opened document.
StepProcessData StepProcessDataOf(const CDataChlInfo& info, const CDataStatistics& index);

class CStepProcess : public platform::Dialog {
public:
  static constexpr int kRowHeight = 30;
  static constexpr int kTextLeft = 200;
  static constexpr int kDepthWidth = 40;

  CStepProcess(StepProcessData data, int language, QWidget* owner = nullptr);

  // The owner's current step: an index into the index's steps, -1 for none. A shown window
  // repaints when it changes, so that it highlights the step last clicked.
  void SetCurrentStep(int step);
  int GetCurrentStep() const { return m_currentStep; }
  // The grid's "工步过程" command: nothing while no step is current or there is no step program
  // to draw; else shows and repaints.
  bool ShowForCurrentStep();
  // The display language of the caption and the pass texts (0 Chinese, 1 English); the grid
  // hands it on when the program's language changes. Takes effect at the next paint.
  void SetLanguage(int language);

  int FirstShownStep() const { return m_firstShown; }
  const std::vector<StepLoop>& Loops(size_t test) const { return m_loops[test]; }
  size_t CurrentTest() const;
  // Whether the current test has a step program to draw (a file cut short before its step
  // section has none: the window would stay empty).
  bool HasStepProgram() const;
  // The vertical scroll bar's maximum (the number of steps of the first program).
  int ScrollMax() const { return m_scrollMax; }
  void ScrollTo(int position);

protected:
  void OnInitDialog() override;
  void OnPaint(platform::DrawContext& dc) override;
  bool OnEraseBkgnd(platform::DrawContext& dc) override;
  void OnVScroll(unsigned code, int pos, platform::ScrollBar* bar) override;
  bool OnMouseWheel(unsigned flags, int delta, platform::Point p) override;
  void OnSize(int cx, int cy) override;

private:
  int64_t RowTop(int64_t stepNumber) const { return (stepNumber - m_firstShown) * kRowHeight; }
  void DrawLoops(platform::DrawContext& dc, const std::vector<StepLoop>& loops);
  void DrawPasses(platform::DrawContext& dc, const std::vector<StepLoop>& loops);

  StepProcessData m_data;
  std::vector<std::vector<StepLoop>> m_loops;
  int m_language = 0;
  int m_currentStep = -1;
  int m_firstShown = 1;
  int m_scrollMax = 0;
  platform::ScrollBar* m_bar = nullptr;
};
