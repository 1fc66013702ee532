// The record grid's DCIR pair marks, without windows: the ordered list of fold paths of marked
// record rows, taken two by two (entries 0 and 1 form the first pair). Marking the selected record
// rows adds them as pairs; marking a pair again removes it, and a new pair that overlaps a kept
// pair without sharing a row is ignored.
//
// Stateless functions over the caller's lists; any thread.
#pragma once

#include <string>
#include <vector>

#include "toolkit/folding_list/fold_tree.h"

namespace gridview {

using DcirMarks = std::vector<NS_ZEQ_LIST::FoldPath>;

// Whether two pairs (each two paths, first not after second) name a common row.
bool PairsShareEndpoint(const NS_ZEQ_LIST::FoldPath& a0, const NS_ZEQ_LIST::FoldPath& a1,
                        const NS_ZEQ_LIST::FoldPath& b0, const NS_ZEQ_LIST::FoldPath& b1);
// Whether neither pair ends before the other begins, in path order.
bool PairsOverlap(const NS_ZEQ_LIST::FoldPath& a0, const NS_ZEQ_LIST::FoldPath& a1,
                  const NS_ZEQ_LIST::FoldPath& b0, const NS_ZEQ_LIST::FoldPath& b1);

// Merges new pairs (an even list in path order) into marks that overlap them in path order: an
// existing pair sharing a row with a new pair goes together with the first such new pair; a
// remaining new pair that overlaps a kept pair is ignored; the rest are sorted in path order.
void MergeDcirMarks(DcirMarks& marks, const DcirMarks& added);

enum class MarkDcirResult {
  kNothing,  // fewer than two rows selected
  kTooFew,   // fewer than two record rows among them: the message is shown
  kMarked,
};
// Adds the selected rows' paths (any order) to the marks: only record rows (paths of 3 or 4
// indexes) count, in path order; an odd last one is dropped.
MarkDcirResult MarkDcir(DcirMarks& marks, std::vector<NS_ZEQ_LIST::FoldPath> selected);

// "选择的记录行数至少有2行" / "Must select 2 lines at least".
std::wstring TooFewDcirRowsText(int language);

}  // namespace gridview
