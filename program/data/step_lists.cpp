#include "program/data/step_lists.h"

#include <algorithm>
#include <atomic>
#include <optional>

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

// The finding of the check of pair i, its open record's number sO as it is moved one on.
std::optional<LineUpFinding> PairFinding(const VYK90::DfFixed9022& fo, uint32_t sO,
                                         const VYK90::DfFixed9022& fe, uint32_t deviceCount)
{
  const bool same = SameStep(fo, fe) && fe.DataSN >= sO;
  if (deviceCount == 0) {
    if (!same || fo.TestID != fe.TestID)
      return LineUpFinding::kNoMatch;
  } else if (!same) {
    return LineUpFinding::kNoMatchDevices;
  }
  return std::nullopt;
}

// Whether the step end of pair i is lowered (its clock says it was written before its step's
// open-circuit record), the open record's number sO as it is moved one on (and lowered where the
// step end before it was).
bool EndIsLowered(const IndexRecord& o, uint32_t sO, const IndexRecord& e)
{
  const uint32_t sE = e.Fixed.DataSN;
  if (sE == sO)
    return false;
  const uint64_t tE = stats_detail::EntryTimeUs(e.Fixed);
  const uint64_t tO = stats_detail::EntryTimeUs(o.Fixed);
  const bool first = uint64_t{sE} == uint64_t{sO} + 1 && tE < tO;
  const bool further = uint64_t{sE} > uint64_t{sO} + 1 && tE <= tO;
  return first || further;
}

// The pass over the pairs of lists of one length, in order. Each open record's number is first
// moved one on (all but the first's) and its pair checked with it; then it is lowered where the
// step end before it was (`lower`), and its own step end may be lowered, which lowers the next
// open record. The findings of the lowering come after those of the checks, as in a pass of each.
void LineUpPairs(IndexRecordList& o, IndexRecordList& e, uint32_t deviceCount,
                 std::vector<LineUpFinding>& findings)
{
  std::vector<LineUpFinding> lowered;
  bool lower = false;
  for (size_t i = 0; i < o.size(); ++i) {
    uint32_t& sO = o[i].Fixed.DataSN;
    if (i > 0)
      ++sO;
    if (const std::optional<LineUpFinding> f = PairFinding(o[i].Fixed, sO, e[i].Fixed, deviceCount))
      findings.push_back(*f);
    if (lower)
      --sO;
    lower = false;
    if (!EndIsLowered(o[i], sO, e[i]))
      continue;
    uint32_t& sE = e[i].Fixed.DataSN;
    const bool first = uint64_t{sE} == uint64_t{sO} + 1;
    --sE;
    if (sE < sO)
      lowered.push_back(first ? LineUpFinding::kEndBelowOpen : LineUpFinding::kEndBelowOpenLate);
    lower = i + 1 < o.size();
  }
  findings.insert(findings.end(), lowered.begin(), lowered.end());
}

// LineUpPairs where no step end is lowered (as a file mostly has it), on lists of one length:
// the open records' numbers are moved on by stretches side by side, each pair checked with its
// open record's number as moved one on, and first, where `pairs` is set, checked to pair up as
// ListsPairUp checks it (the two checks then go in one pass). False, with the lists as they were,
// where a step end would be lowered or a pair does not pair up (the checks then go in turn), and
// for short lists, which are read on one thread.
bool LineUpPlain(IndexRecordList& o, IndexRecordList& e, bool pairs, uint32_t deviceCount,
                 std::vector<LineUpFinding>& findings)
{
  const size_t n = o.size();
  const size_t parts = PartsFor(n, kPairsPerPart, kMaxParts);
  if (n == 0 || e.size() != n || parts < 2)
    return false;
  std::vector<std::vector<LineUpFinding>> found(parts);
  std::vector<size_t> moved(parts);  // per stretch, the end of the open records moved on
  std::atomic<bool> fails{false};
  RunParts(parts, [&](size_t k) {
    const size_t stop = n * (k + 1) / parts;
    size_t i = n * k / parts;
    for (; i < stop; ++i) {
      const uint32_t sO = o[i].Fixed.DataSN + (i > 0 ? 1u : 0u);
      if ((pairs && !PairsWithItsOwn(o, e, i)) || EndIsLowered(o[i], sO, e[i])) {
        fails.store(true, std::memory_order_relaxed);
        break;
      }
      if (const std::optional<LineUpFinding> f =
              PairFinding(o[i].Fixed, sO, e[i].Fixed, deviceCount))
        found[k].push_back(*f);
      o[i].Fixed.DataSN = sO;
    }
    moved[k] = i;
  });
  if (fails.load(std::memory_order_relaxed)) {
    RunParts(parts, [&](size_t k) {
      for (size_t i = std::max<size_t>(n * k / parts, 1); i < moved[k]; ++i)
        --o[i].Fixed.DataSN;
    });
    return false;
  }
  for (const std::vector<LineUpFinding>& f : found)
    findings.insert(findings.end(), f.begin(), f.end());
  return true;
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
  if (!LineUpPlain(o, e, false, deviceCount, findings))
    LineUpPairs(o, e, deviceCount, findings);
  return true;
}

bool PairAndLineUp(IndexRecordList& open, IndexRecordList& end, bool usable, uint32_t deviceCount,
                   std::vector<LineUpFinding>& findings)
{
  // Lists that pair up lose no open-circuit record at their end and are of one length (what
  // LineUpOpenAndEnd does first), so the pass takes them as LineUpPlain does.
  if (usable && LineUpPlain(open, end, true, deviceCount, findings))
    return true;
  if (!usable || !ListsPairUp(open, end))
    open.clear();
  return LineUpOpenAndEnd(open, end, deviceCount, findings);
}
