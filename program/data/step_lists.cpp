#include "program/data/step_lists.h"

#include <algorithm>
#include <atomic>

#include "program/data/data_statistics_internal.h"
#include "program/data/side_by_side.h"

namespace {

// Lists of one length are checked pair by pair, by up to kMaxParts threads of at least
// kPairsPerPart pairs each.
constexpr size_t kPairsPerPart = size_t{1} << 16;
constexpr size_t kMaxParts = 8;

// Whether the step end of the same place belongs to open record i, and the next one does not:
// where both lists are of one length, the walk below takes exactly that pair for each record.
bool PairsWithItsOwn(const IndexRecordList& open, const IndexRecordList& end, size_t i)
{
  const VYK90::DfFixed9022& o = open[i].Fixed;
  return SameStep(end[i].Fixed, o) && end[i].Fixed.DataSN >= o.DataSN &&
         (i + 1 == end.size() || !SameStep(end[i + 1].Fixed, o));
}

}  // namespace

bool ListsPairUp(const IndexRecordList& open, const IndexRecordList& end)
{
  if (open.size() == end.size()) {
    std::atomic<bool> apart{false};
    RunInStretches(0, open.size(), PartsFor(open.size(), kPairsPerPart, kMaxParts),
                   [&](size_t begin, size_t stop) {
                     for (size_t i = begin; i < stop; ++i)
                       if (!PairsWithItsOwn(open, end, i)) {
                         apart.store(true, std::memory_order_relaxed);
                         return;
                       }
                   });
    return !apart.load(std::memory_order_relaxed);
  }
  size_t j = 0;
  for (const IndexRecord& o : open) {
    size_t taken = 0;
    while (j < end.size() && SameStep(end[j].Fixed, o.Fixed) &&
           end[j].Fixed.DataSN >= o.Fixed.DataSN) {
      ++j;
      ++taken;
    }
    if (taken == 0)
      return false;
    if (j < end.size() && SameStep(end[j].Fixed, o.Fixed) && end[j].Fixed.DataSN < o.Fixed.DataSN)
      return false;
  }
  return j == end.size();
}

bool LineUpOpenAndEnd(IndexRecordList& open, IndexRecordList& end, uint32_t deviceCount,
                      std::vector<LineUpFinding>& findings)
{
  IndexRecordList& o = open;
  IndexRecordList& e = end;
  if (o.empty() || e.empty()) {
    findings.push_back(LineUpFinding::kListEmpty);
    return false;
  }
  while (!o.empty() && e.back().Fixed.DataSN <= o.back().Fixed.DataSN &&
         e.back().Fixed.StepID != o.back().Fixed.StepID)
    o.pop_back();
  if (o.empty()) {
    findings.push_back(LineUpFinding::kOpenEmpty);
    return false;
  }
  if (o.size() != e.size()) {
    findings.push_back(LineUpFinding::kCountsDiffer);
    const size_t n = std::min(o.size(), e.size());
    o.resize(n);
    e.resize(n);
  }
  // One pass over the pairs. Each open record's number is first moved one on (all but the
  // first's) and its pair checked with it; then it is lowered where the step end before it was
  // (`lower`), and its own step end may be lowered, which lowers the next open record. The
  // findings of the lowering come after those of the checks, as in a pass of each.
  std::vector<LineUpFinding> lowered;
  bool lower = false;
  for (size_t i = 0; i < o.size(); ++i) {
    uint32_t& sO = o[i].Fixed.DataSN;
    if (i > 0)
      ++sO;
    const VYK90::DfFixed9022& fo = o[i].Fixed;
    const VYK90::DfFixed9022& fe = e[i].Fixed;
    const bool same = SameStep(fo, fe) && fe.DataSN >= fo.DataSN;
    if (deviceCount == 0) {
      if (!same || fo.TestID != fe.TestID)
        findings.push_back(LineUpFinding::kNoMatch);
    } else if (!same) {
      findings.push_back(LineUpFinding::kNoMatchDevices);
    }
    if (lower)
      --sO;
    lower = false;
    uint32_t& sE = e[i].Fixed.DataSN;
    if (sE == sO)
      continue;
    const uint64_t tE = stats_detail::EntryTimeUs(e[i].Fixed);
    const uint64_t tO = stats_detail::EntryTimeUs(o[i].Fixed);
    const bool first = uint64_t{sE} == uint64_t{sO} + 1 && tE < tO;
    const bool further = uint64_t{sE} > uint64_t{sO} + 1 && tE <= tO;
    if (!first && !further)
      continue;
    --sE;
    if (sE < sO)
      lowered.push_back(first ? LineUpFinding::kEndBelowOpen : LineUpFinding::kEndBelowOpenLate);
    lower = i + 1 < o.size();
  }
  findings.insert(findings.end(), lowered.begin(), lowered.end());
  return true;
}
