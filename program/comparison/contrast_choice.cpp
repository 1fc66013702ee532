/*
 * Carries a choice of cycles, a cycle range or steps from the file shown in a dialog to the other
 * files compared with it. Edits land in WorkingCopies; the CopyToOthers functions then fit the
 * shown copy's choice to what each other copy has, and only WriteBack touches the given items.
 * Steps need a detour, since a step index means something else in each file: StepTree turns
 * indexes into cycle and position, lets clicks and picks change the checks, and turns them back
 * into indexes. Show therefore comes before the edits and Chosen after them.
 */
#include "program/comparison/contrast_choice.h"

#include <algorithm>

#include "common/win_format.h"
#include "language/type_names.h"
#include "program/data/value_formatters.h"

namespace contrast_choice {
namespace {

constexpr uint32_t kCcChargeType = 1;
constexpr uint32_t kCcDischargeType = 2;
constexpr int kChoiceEnglish = 1;
constexpr int kChoiceChinese = 0;

// A pointer to what `p` points at that does not share its ownership.
template <class T>
std::shared_ptr<T> Borrowed(const std::shared_ptr<T>& p)
{
  // Aliasing an empty owner gives a pointer that keeps nothing alive. It is valid only as long as
  // the given item holds the object, and a null `p` stays null.
  return std::shared_ptr<T>(std::shared_ptr<T>(), p.get());
}

}  // namespace

// --- Working copies ---------------------------------------------------------------------------

void WorkingCopies::Reset(const std::vector<ContrastFileItem*>& given)
{
  m_copies.clear();
  m_copies.reserve(given.size());
  for (const ContrastFileItem* item : given) {
    // Copying the whole item shares its three pointers for a moment; the next lines replace them
    // with borrowed ones. The item is dereferenced unchecked, so `given` must hold no null.
    ContrastFileItem copy = *item;
    copy.cache = Borrowed(item->cache);
    copy.statistics = Borrowed(item->statistics);
    copy.channelInfo = Borrowed(item->channelInfo);
    m_copies.push_back(std::move(copy));
  }
  m_given = given;
}

void WorkingCopies::WriteBack(ChoiceField field) const
{
  // Copy i belongs to given item i, because Reset fills both lists in the same order. The items
  // must still exist at this point.
  for (size_t i = 0; i < m_given.size(); ++i) {
    ContrastFileItem& item = *m_given[i];
    const ContrastFileItem& copy = m_copies[i];
    switch (field) {
      case ChoiceField::kCycles: item.cycles = copy.cycles; break;
      case ChoiceField::kRange:
        item.firstCycle = copy.firstCycle;
        item.lastCycle = copy.lastCycle;
        break;
      case ChoiceField::kSteps: item.steps = copy.steps; break;
    }
  }
}

// --- Cycles -----------------------------------------------------------------------------------

std::vector<uint32_t> CyclesFor(const std::vector<uint32_t>& shown, int32_t cycleCount)
{
  // The count is tested before the cast, since a negative one would turn into a huge unsigned
  // number and let every cycle through. With a count of 5, {0, 4, 9} becomes {0, 4}.
  std::vector<uint32_t> out;
  for (uint32_t c : shown)
    if (cycleCount > 0 && c < static_cast<uint32_t>(cycleCount))
      out.push_back(c);
  return out;
}

void CopyCyclesToOthers(WorkingCopies& copies, size_t shown)
{
  const std::vector<uint32_t> cycles = copies.Copy(shown).cycles;
  for (size_t i = 0; i < copies.Size(); ++i)
    if (i != shown)
      copies.Copy(i).cycles = CyclesFor(cycles, copies.Copy(i).cycleCount);
}

std::vector<uint8_t> CycleChecks(const std::vector<uint32_t>& cycles, size_t rows)
{
  // A repeated cycle sets the same check twice, so a trip through here and CheckedCycles also
  // sorts and removes duplicates: {3, 1, 1, 8} over 5 rows comes back as {1, 3}.
  std::vector<uint8_t> checks(rows, 0);
  for (uint32_t c : cycles)
    if (c < rows)
      checks[c] = 1;
  return checks;
}

std::vector<uint32_t> CheckedCycles(const std::vector<uint8_t>& checks)
{
  std::vector<uint32_t> cycles;
  for (size_t row = 0; row < checks.size(); ++row)
    if (checks[row])
      cycles.push_back(static_cast<uint32_t>(row));
  return cycles;
}

bool PickRange(std::vector<uint8_t>& checks, int from, int to)
{
  if (to < from)
    return false;
  for (size_t row = 0; row < checks.size(); ++row) {
    const int r = static_cast<int>(row);
    // Ends past the list are not refused: 2 to 9 over 5 rows checks rows 2, 3 and 4.
    checks[row] = r >= from && r <= to ? 1 : 0;
  }
  return true;
}

// --- Cycle range ------------------------------------------------------------------------------

CycleRange ShownRange(const ContrastFileItem& item, int entries)
{
  if (item.firstCycle >= 0 && item.lastCycle >= 0)
    return {item.firstCycle, item.lastCycle};
  return {0, entries - 1};
}

CycleRange ChosenRange(int fromSelection, int toSelection, int entries)
{
  // One box without a selection is enough to mean the whole list. An empty list gives {0, -1},
  // which CheckRange refuses.
  if (fromSelection < 0 || toSelection < 0)
    return {0, entries - 1};
  return {fromSelection, toSelection};
}

RangeCheck CheckRange(const CycleRange& range, int32_t cycleCount)
{
  // With 5 cycles, {6, 2} is reported as beyond the cycles although it also runs backwards, {3, 1}
  // as backwards, and {2, 2} is accepted. A file without cycles refuses every range.
  if (range.first < 0 || range.last < 0 || range.first >= cycleCount || range.last >= cycleCount)
    return RangeCheck::kBeyondCycles;
  return range.last >= range.first ? RangeCheck::kAccepted : RangeCheck::kBackwards;
}

CycleRange ClipRange(const CycleRange& range, int32_t cycleCount)
{
  // Each end is clipped by itself. In a file of 3 cycles {1, 8} becomes {1, 2}, and {5, 8} becomes
  // {0, 2}, the whole test. Ends of -1 pass through, so an unset range stays unset.
  return {range.first < cycleCount ? range.first : 0,
          range.last < cycleCount ? range.last : cycleCount - 1};
}

void CopyRangeToOthers(WorkingCopies& copies, size_t shown)
{
  const ContrastFileItem& from = copies.Copy(shown);
  const CycleRange range{from.firstCycle, from.lastCycle};
  for (size_t i = 0; i < copies.Size(); ++i) {
    if (i == shown)
      continue;
    ContrastFileItem& to = copies.Copy(i);
    const CycleRange clipped = ClipRange(range, to.cycleCount);
    to.firstCycle = clipped.first;
    to.lastCycle = clipped.last;
  }
}

std::wstring BackwardsRangeText(int language)
{
  if (language == kChoiceChinese)
    return kStartAfterEnd;
  return language == kChoiceEnglish ? kStartAfterEndEn : std::wstring();
}

// --- Steps ------------------------------------------------------------------------------------

size_t ReferenceCycle(size_t cycles)
{
  // Returns 0 even when there are no cycles, so the caller has to check the index before using it.
  return cycles > 2 ? 1 : 0;
}

bool StepKindHas(StepKind kind, uint32_t stepType)
{
  switch (kind) {
    case StepKind::kCharge: return IsChargeStep(stepType);
    // The charge and discharge kinds ask a predicate that may accept several types; the two below
    // match a single type code.
    case StepKind::kDischarge: return IsDischargeStep(stepType);
    case StepKind::kCcCharge: return stepType == kCcChargeType;
    case StepKind::kCcDischarge: return stepType == kCcDischargeType;
  }
  return false;
}

void CopyStepsToOthers(WorkingCopies& copies, size_t shown)
{
  const ContrastFileItem& from = copies.Copy(shown);
  if (!from.statistics)
    return;
  StepTree source(from.statistics.get());
  // Turns the shown file's step indexes into cycle and position, which can be compared between
  // files. With 3 steps per cycle, index 4 is position 1 of the second cycle; in a file with 4
  // steps per cycle that same place is index 5.
  source.Show(from.steps);
  for (size_t i = 0; i < copies.Size(); ++i) {
    ContrastFileItem& to = copies.Copy(i);
    if (i == shown || !to.statistics)  // a file without its index keeps its choice
      continue;
    // Starts with every check cleared, so the copy's earlier steps are replaced, even if nothing
    // matches.
    StepTree target(to.statistics.get());
    for (size_t g = 0; g < std::min(source.Size(), target.Size()); ++g) {
      const size_t steps =
          std::min(source.Groups()[g].checks.size(), target.Groups()[g].checks.size());
      // A cycle of another test program may hold a step of another type there (a discharge
      // where the shown file rests): that step is not the one chosen.
      for (size_t p = 0; p < steps; ++p)
        if (source.Step(g, p) && source.Groups()[g].types[p] == target.Groups()[g].types[p])
          target.StepClicked(g, p, true);
    }
    to.steps = target.Chosen();
  }
}

StepTree::StepTree(const CDataStatistics* statistics)
{
  if (statistics == nullptr)
    return;
  const StepList& steps = statistics->Steps();
  const CycleList& cycles = statistics->Cycles();
  m_groups.resize(cycles.size());
  for (size_t c = 0; c < cycles.size(); ++c) {
    Group& g = m_groups[c];
    // Show, StepText and Chosen compute a step's index as firstStep plus its position, so the
    // steps of a cycle must follow one another in the step list.
    g.firstStep = cycles[c].steps.front();
    for (uint32_t s : cycles[c].steps)
      g.types.push_back(s < steps.size() ? steps[s].type : 0);
    g.checks.assign(g.types.size(), 0);
  }
}

std::wstring StepTree::HeaderText(size_t group) const
{
  return NS_ZEQ::FormatW(L"Cycle %-6dStep Count=%d", static_cast<int>(group + 1),
                         static_cast<int>(m_groups[group].types.size()));
}

std::wstring StepTree::StepText(size_t group, size_t pos) const
{
  const Group& g = m_groups[group];
  // A cycle starting at index 6 shows its third step as 9 here, while PositionText shows it as 3.
  return NS_ZEQ::FormatW(L"%d ", static_cast<int>(g.firstStep + pos + 1)) +
         GetStepTypeName(g.types[pos]);
}

std::wstring StepTree::PositionText(size_t group, size_t pos) const
{
  return NS_ZEQ::FormatW(L"%d ", static_cast<int>(pos + 1)) +
         GetStepTypeName(m_groups[group].types[pos]);
}

void StepTree::Show(const std::vector<uint32_t>& steps)
{
  for (Group& g : m_groups) {
    std::fill(g.checks.begin(), g.checks.end(), 0);
    g.header = false;
  }
  for (uint32_t s : steps) {
    // The groups are in step order: the last one starting at or before s holds it.
    auto it = std::upper_bound(m_groups.begin(), m_groups.end(), s,
                               [](uint32_t step, const Group& g) { return step < g.firstStep; });
    if (it == m_groups.begin()) {
      if (!m_groups.empty())
        m_groups.front().header = true;
      continue;
    }
    // With cycles starting at 0, 3 and 7, step 5 stops the search at 7, and the one before it
    // starts at 3, which makes it position 2. The subtraction cannot wrap, as firstStep is at most
    // s here, and the size test drops steps past the cycle's end.
    Group& g = *std::prev(it);
    if (s - g.firstStep < g.checks.size())
      g.checks[s - g.firstStep] = 1;
  }
  AlignHeaders();
}

std::vector<uint32_t> StepTree::Chosen() const
{
  std::vector<uint32_t> steps;
  for (const Group& g : m_groups)
    for (size_t p = 0; p < g.checks.size(); ++p)
      if (g.checks[p])
        steps.push_back(g.firstStep + static_cast<uint32_t>(p));
  return steps;
}

void StepTree::CheckAll(bool check)
{
  for (Group& g : m_groups) {
    std::fill(g.checks.begin(), g.checks.end(), check ? 1 : 0);
    g.header = check;
  }
}

void StepTree::PickKind(StepKind kind, bool check)
{
  for (Group& g : m_groups)
    for (size_t p = 0; p < g.types.size(); ++p)
      if (StepKindHas(kind, g.types[p]))
        g.checks[p] = check ? 1 : 0;
  AlignHeaders();
}

void StepTree::PickStep(size_t group, int pos)
{
  if (group >= m_groups.size())
    return;
  Group& g = m_groups[group];
  if (pos >= 0 && static_cast<size_t>(pos) < g.checks.size())
    g.checks[static_cast<size_t>(pos)] = 1;
  // Set even if no step was checked, and kept until the headers are next aligned. Chosen reads
  // only the step checks, so this adds no step.
  g.header = true;
}

int StepTree::PickSameStep(size_t pos)
{
  const size_t reference = ReferenceCycle(m_groups.size());
  // Also catches an empty tree, whose reference index 0 names no group.
  if (reference >= m_groups.size() || pos >= m_groups[reference].types.size())
    return 0;
  const uint8_t type = m_groups[reference].types[pos];
  int count = 0;
  for (Group& g : m_groups) {
    // The length is tested first, as cycles may be shorter than the reference. With types {1, 2},
    // {1, 3}, {1, 3} and position 1, the second cycle is the reference, its type is 3, and the
    // result is 2.
    if (g.types.size() > pos && g.types[pos] == type) {
      g.header = true;
      g.checks[pos] = 1;
      ++count;
    }
  }
  return count;
}

void StepTree::HeaderClicked(size_t group, bool checked)
{
  Group& g = m_groups[group];
  g.header = checked;
  // Both answers are taken before any check changes. A partial choice is neither none nor all, so
  // it survives the click, and the header may then differ from its steps until the next alignment.
  const bool none = std::none_of(g.checks.begin(), g.checks.end(), [](uint8_t c) { return c; });
  const bool all = std::all_of(g.checks.begin(), g.checks.end(), [](uint8_t c) { return c; });
  if (checked && none)
    std::fill(g.checks.begin(), g.checks.end(), 1);
  else if (!checked && all)
    std::fill(g.checks.begin(), g.checks.end(), 0);
}

void StepTree::StepClicked(size_t group, size_t pos, bool checked)
{
  Group& g = m_groups[group];
  g.checks[pos] = checked ? 1 : 0;
  AlignHeader(g);
}

void StepTree::AlignHeaders()
{
  for (Group& g : m_groups)
    AlignHeader(g);
}

void StepTree::AlignHeader(Group& g)
{
  // A partly checked cycle counts as checked, and a group without steps gets a cleared header.
  g.header = std::any_of(g.checks.begin(), g.checks.end(), [](uint8_t c) { return c; });
}

}  // namespace contrast_choice
