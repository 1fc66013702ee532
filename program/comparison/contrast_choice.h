// The rules of the comparison's choice dialogs without a window: the working copies a dialog
// edits, the copies of a choice to the other files, the checks of a cycle range, and the step
// tree of the step choice with its picks. The dialogs (program/comparisonview) show these and
// forward the user's actions; tests call them directly.
//
// Working copies: a dialog edits one copy of each file it was given and, on OK, writes back the
// one field it edits; Cancel drops the copies and leaves every file as it was. A copy holds the
// file's strings and lists by value; its cache, statistics and channel information point at the
// given file's without owning them (the given files outlive the dialog, which is modal).
//
// Ownership: WorkingCopies owns the copies, not the given items. StepTree holds what it read of
// the statistics (types and first steps), never the statistics. User-interface thread only (the
// items are the file list's rows); the published index they read may be shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "program/curves/contrast_file_item.h"

namespace contrast_choice {

inline constexpr const wchar_t* kStartAfterEnd = L"起始循环不能大于结束循环";
inline constexpr const wchar_t* kStartAfterEndEn = L"Start-cycle can't be larger than end-cycle";
inline constexpr const wchar_t* kSameStepResult = L"选取成功, 有 %d 个循环满足条件";
inline constexpr const wchar_t* kHintCaption = L"提示";

// --- Working copies ---------------------------------------------------------------------------

// The field a choice dialog edits and OK writes back.
enum class ChoiceField { kCycles, kRange, kSteps };

class WorkingCopies {
public:
  WorkingCopies() = default;
  explicit WorkingCopies(const std::vector<ContrastFileItem*>& given) { Reset(given); }

  // Drops the copies held and makes one of each given item, in order.
  void Reset(const std::vector<ContrastFileItem*>& given);
  size_t Size() const { return m_copies.size(); }
  bool Empty() const { return m_copies.empty(); }
  ContrastFileItem& Copy(size_t i) { return m_copies[i]; }
  const ContrastFileItem& Copy(size_t i) const { return m_copies[i]; }
  const std::vector<ContrastFileItem*>& Given() const { return m_given; }
  // Every given item takes that field of its copy; nothing else of it changes.
  void WriteBack(ChoiceField field) const;

private:
  std::vector<ContrastFileItem*> m_given;
  std::vector<ContrastFileItem> m_copies;
};

// --- Cycles -----------------------------------------------------------------------------------

// The cycles of `shown` that a file of `cycleCount` cycles has, in their order.
std::vector<uint32_t> CyclesFor(const std::vector<uint32_t>& shown, int32_t cycleCount);
// Every copy but `shown` takes the shown copy's cycles (CyclesFor its own count).
void CopyCyclesToOthers(WorkingCopies& copies, size_t shown);
// The checks of a cycle list of `rows` rows showing `cycles` (indexes beyond the list dropped),
// and back: the checked rows in ascending order.
std::vector<uint8_t> CycleChecks(const std::vector<uint32_t>& cycles, size_t rows);
std::vector<uint32_t> CheckedCycles(const std::vector<uint8_t>& checks);
// The range pick of the cycle list: rows from..to (0-based, both included) checked, every other
// row unchecked. False, with nothing changed, when `to` is before `from`.
bool PickRange(std::vector<uint8_t>& checks, int from, int to);

// --- Cycle range of the whole-test comparison ----------------------------------------------------

struct CycleRange {
  int first = -1;
  int last = -1;
  friend bool operator==(const CycleRange&, const CycleRange&) = default;
};

enum class RangeCheck { kAccepted, kBeyondCycles, kBackwards };

// What the range boxes of a list of `entries` cycles show for a file: its range, or the whole
// test while either end is -1.
CycleRange ShownRange(const ContrastFileItem& item, int entries);
// The range the boxes stand for: with no selection in either box, the whole list of `entries`.
CycleRange ChosenRange(int fromSelection, int toSelection, int entries);
// Whether a file of `cycleCount` cycles takes the range: an end beyond its cycles is refused
// before a range that runs backwards.
RangeCheck CheckRange(const CycleRange& range, int32_t cycleCount);
// The range given to another file of `cycleCount` cycles: each end kept when the file has that
// cycle, else the first (start) or the last (end) cycle of the file.
CycleRange ClipRange(const CycleRange& range, int32_t cycleCount);
// Every copy but `shown` takes the shown copy's range, clipped to its own cycles.
void CopyRangeToOthers(WorkingCopies& copies, size_t shown);
// The message of a backwards range in the display language (0 Chinese, 1 English); empty in
// any other language.
std::wstring BackwardsRangeText(int language);

// --- Steps ------------------------------------------------------------------------------------

// The cycle whose steps the same-step pick compares with: index 1 when the file has more than
// two cycles, else 0.
size_t ReferenceCycle(size_t cycles);

// The kinds of the quick picks.
enum class StepKind { kCharge, kDischarge, kCcCharge, kCcDischarge };
bool StepKindHas(StepKind kind, uint32_t stepType);

// Every copy but `shown` takes the shown copy's steps by cycle index and position in the cycle,
// without the steps its own cycles lack: a position its cycle does not reach or where its step is
// of another type (a copy without statistics keeps its steps).
void CopyStepsToOthers(WorkingCopies& copies, size_t shown);

// The step tree of one file: one group per cycle, one check per step of the cycle, and the
// group's own (header) check.
class StepTree {
public:
  struct Group {
    uint32_t firstStep = 0;      // index of its first step in the file's step list
    std::vector<uint8_t> types;  // its steps' types, in order
    std::vector<uint8_t> checks;
    bool header = false;
  };

  StepTree() = default;
  // The cycles of the statistics (none without statistics), every check cleared.
  explicit StepTree(const CDataStatistics* statistics);

  const std::vector<Group>& Groups() const { return m_groups; }
  size_t Size() const { return m_groups.size(); }
  bool Header(size_t group) const { return m_groups[group].header; }
  bool Step(size_t group, size_t pos) const { return m_groups[group].checks[pos] != 0; }

  // "Cycle %-6dStep Count=%d" of a group.
  std::wstring HeaderText(size_t group) const;
  // "%d " + type name of a step: with its number in the file (index + 1) for the tree, with its
  // position in the cycle (from 1) for the step boxes.
  std::wstring StepText(size_t group, size_t pos) const;
  std::wstring PositionText(size_t group, size_t pos) const;

  // Shows a file's choice (step indexes): the steps checked, then the headers brought in line.
  // A step outside the file's steps is left out.
  void Show(const std::vector<uint32_t>& steps);
  // The checked steps as step indexes, ascending (headers are not looked at).
  std::vector<uint32_t> Chosen() const;

  // "全选": every header and every step checked or cleared.
  void CheckAll(bool check);
  // A kind pick: every step of the kind checked or cleared, the others left alone; headers in
  // line afterwards.
  void PickKind(StepKind kind, bool check);
  // The custom pick: step `pos` of group `group` checked (none when pos < 0), then its header.
  void PickStep(size_t group, int pos);
  // The same-step pick: every cycle whose step at `pos` has the type of the reference cycle's
  // step there gets that step and its header checked; returns how many cycles did. Nothing is
  // unchecked; 0 when the reference cycle has no step there.
  int PickSameStep(size_t pos);
  // A click toggled a header (now `checked`): on, with no step checked, checks them all; off,
  // with every step checked, clears them all; otherwise the steps stay.
  void HeaderClicked(size_t group, bool checked);
  // A click set a step's check; its header follows its steps.
  void StepClicked(size_t group, size_t pos, bool checked);
  // Every header checked when at least one of its steps is.
  void AlignHeaders();

private:
  void AlignHeader(Group& g);

  std::vector<Group> m_groups;
};

}  // namespace contrast_choice
