// The open-circuit and step-end lists of a fast build, read from a file's step sections: whether
// they pair up, and lining them up entry by entry (the repair of their sequence numbers) before
// the steps are placed from them.
//
// Threads: the functions work on the caller's lists alone; ListsPairUp may read a long pair of
// lists on several threads at once, and returns once they are done.
#pragma once

#include <cstdint>
#include <vector>

#include "records/data_record.h"
#include "program/data/index_record.h"

// Whether two records belong to one step (same step number and type).
inline bool SameStep(const VYK90::DfFixed9022& a, const VYK90::DfFixed9022& b)
{
  return a.StepID == b.StepID && a.StepType == b.StepType;
}

// Whether every open-circuit record is followed by the step-end records that belong to it (of
// its step, none before it in sequence) and both lists run out together.
bool ListsPairUp(const IndexRecordList& open, const IndexRecordList& end);

// What lining the lists up found, in the order found; each is one line of the build's log.
enum class LineUpFinding : uint8_t {
  kListEmpty,        // one of the lists is empty
  kOpenEmpty,        // no open-circuit record is left once those past the last step end go
  kCountsDiffer,     // the lists were cut to the shorter one's length
  kNoMatch,          // an entry pair of another step or test, or the end before the open
                     // (a file that counts no device records)
  kNoMatchDevices,   // an entry pair of another step, or the end before the open
  kEndBelowOpen,     // a step end lowered below its open-circuit record (a step end one
                     // after it and earlier in time)
  kEndBelowOpenLate  // likewise (a step end further on and no later in time)
};

// Lines the lists up entry by entry: drops the open-circuit records after the last step end
// that belong to another step number, moves each open-circuit record's sequence number past the
// step end before it (all but the first), cuts both lists to one length, checks each pair
// (findings only) and, where a step end's clock says it was written before its step's
// open-circuit record, lowers the step end's sequence number and the next open-circuit
// record's by one. False when either list is empty or no open-circuit record is left (the
// lists are then not lined up).
bool LineUpOpenAndEnd(IndexRecordList& open, IndexRecordList& end, uint32_t deviceCount,
                      std::vector<LineUpFinding>& findings);

// The lists of a fast build checked and lined up: where `usable` (both hold records and every step
// program has steps) and the lists pair up (ListsPairUp) they are lined up (LineUpOpenAndEnd),
// else the open-circuit list is emptied first (which lining up finds). Lists of one length that
// pair up and need no step end lowered, as a file mostly has them, are checked and lined up in
// one pass side by side. The result and the findings are LineUpOpenAndEnd's.
bool PairAndLineUp(IndexRecordList& open, IndexRecordList& end, bool usable, uint32_t deviceCount,
                   std::vector<LineUpFinding>& findings);
