/*
 * Keeps a flat, path-ordered list of row pairs and toggles pairs in it. MarkDcir sorts and filters
 * the selection, then joins it at either end when it lies wholly outside the existing marks.
 * Otherwise MergeDcirMarks cancels, ignores or adds pair by pair. The ordering must hold between
 * calls, because the end checks read just the first and last marks.
 */
#include "program/grid/grid_dcir_marks.h"

#include <algorithm>
#include <utility>

#include "program/grid/grid_row_rules.h"

namespace gridview {

using NS_ZEQ_LIST::FoldPath;

namespace {

using Pair = std::pair<FoldPath, FoldPath>;

std::vector<Pair> PairsOf(const DcirMarks& marks)
{
  std::vector<Pair> pairs;
  // An unpaired last entry is skipped, and an empty list gives no pairs.
  for (size_t i = 0; i + 1 < marks.size(); i += 2)
    pairs.emplace_back(marks[i], marks[i + 1]);
  return pairs;
}

bool IsRecordPath(const FoldPath& path)
{
  return path.size() == 3 || path.size() == 4;
}

}  // namespace

bool PairsShareEndpoint(const FoldPath& a0, const FoldPath& a1, const FoldPath& b0,
                        const FoldPath& b1)
{
  return a0 == b0 || a0 == b1 || a1 == b0 || a1 == b1;
}

bool PairsOverlap(const FoldPath& a0, const FoldPath& a1, const FoldPath& b0, const FoldPath& b1)
{
  // Ends are inclusive: pairs meeting at one path overlap.
  return !PathLess(a1, b0) && !PathLess(b1, a0);
}

void MergeDcirMarks(DcirMarks& marks, const DcirMarks& added)
{
  std::vector<Pair> fresh = PairsOf(added);
  std::vector<bool> taken(fresh.size(), false);
  std::vector<Pair> kept;
  for (Pair& old : PairsOf(marks)) {
    bool removed = false;
    for (size_t j = 0; j < fresh.size() && !removed; ++j) {
      // One old pair cancels at most one new pair, and a taken pair cannot cancel another.
      if (!taken[j] && PairsShareEndpoint(old.first, old.second, fresh[j].first, fresh[j].second))
        taken[j] = removed = true;
    }
    if (!removed)
      kept.push_back(std::move(old));
  }
  // Bounds the overlap test to surviving old pairs, so new pairs appended below are not tested
  // against each other.
  const size_t keptCount = kept.size();
  for (size_t j = 0; j < fresh.size(); ++j) {
    if (taken[j])
      continue;
    const bool overlaps =
        std::any_of(kept.begin(), kept.begin() + static_cast<long>(keptCount), [&](const Pair& k) {
          return PairsOverlap(k.first, k.second, fresh[j].first, fresh[j].second);
        });
    if (!overlaps)
      kept.push_back(fresh[j]);
  }
  std::sort(kept.begin(), kept.end(),
            [](const Pair& a, const Pair& b) { return PathLess(a.first, b.first); });
  marks.clear();
  for (Pair& p : kept) {
    marks.push_back(std::move(p.first));
    marks.push_back(std::move(p.second));
  }
}

MarkDcirResult MarkDcir(DcirMarks& marks, std::vector<FoldPath> selected)
{
  if (selected.size() < 2)
    return MarkDcirResult::kNothing;
  std::sort(selected.begin(), selected.end(), PathLess);
  DcirMarks added;
  for (FoldPath& path : selected)
    if (IsRecordPath(path))
      added.push_back(std::move(path));
  if (added.size() < 2)
    return MarkDcirResult::kTooFew;
  if (added.size() % 2 != 0)
    added.pop_back();
  // The comparisons are strict, so a shared border row goes to the merge: marks {A, C} plus {C, D}
  // leaves nothing.
  if (marks.empty()) {
    marks = std::move(added);
  } else if (PathLess(marks.back(), added.front())) {
    marks.insert(marks.end(), added.begin(), added.end());
  } else if (PathLess(added.back(), marks.front())) {
    marks.insert(marks.begin(), added.begin(), added.end());
  } else {
    MergeDcirMarks(marks, added);
  }
  // Also returned when the merge removed or ignored pairs.
  return MarkDcirResult::kMarked;
}

std::wstring TooFewDcirRowsText(int language)
{
  return language == 1 ? L"Must select 2 lines at least" : L"选择的记录行数至少有2行";
}

}  // namespace gridview
