// The store side of live detail data: the workers' channel caches of detail records, their cuts
// into blob rows with the split-table bookkeeping, the blob writer of worker 16, the composite
// and status rows, the last-data rows and the calibration rows.
//
// A channel cache holds its records in the blob's layout; a cut hands its buffer on as it is. A
// full cache is cut at once; when its series ends right there (another test, a lower serial, a
// closing record, the flush), the closing bookkeeping goes as an item without records that follows
// that cut's row.
// Blob rows and their bookkeeping travel together as one item to worker 16, which writes the
// blob rows through statements it keeps prepared per table and then frees the items' records.
// When a round holds rows of several tables, worker 16 shares them out, whole tables, by bytes
// between itself and up to three helper blob writers (threads with connections and statements
// of their own) whose connections are open, and all write at the same time; worker 16 waits for
// them before it goes on, so that the rounds stay in order. Without the helpers' connections,
// worker 16 writes every row.
// While more items are already queued, up to 64 rows (64 MiB) wait for them, so that the rows of a
// table go several a statement and a round holds several tables for the helpers; otherwise a row
// goes as soon as it arrives. Once an item's blob row is stored (and every item before it has its
// row), its bookkeeping goes to one of four bookkeeping threads, each with a connection of its own
// (a family's items, and so a channel's and a unit's, always to the same one, in order). A
// bookkeeping thread takes what has queued up (up to 1,024 items) and writes the rows of one table
// and kind (a channel's split and test rows together) in one multi-row statement (a later row of
// the same key wins, as a later statement would; a family's row count keeps the highest, since the
// cuts of its channels reach worker 16 from several workers in any order). While worker 16 still has blob rows to write, a
// bookkeeping thread waits for 16 items or half a second, so that its statements go several rows at
// a time; with nothing more queued, worker 16 lets them all write and waits for them (5 s at most),
// so that an idle worker 16 means written bookkeeping.
//
// An item that cannot be written because the connection is gone is kept, in order, and tried
// again after the connection is back: blob rows with each later item and on the retry timer every
// second, bookkeeping every second on its thread ("insert ignore" and the absolute bookkeeping
// values make a repeat harmless). A row the server refuses while connected is never dropped: it
// is kept and tried again on the retry timer after a delay that doubles from 50 ms up to 5 s (the
// rows of its table wait behind it, the other tables go on), unless the server refuses it as a
// packet larger than it takes (max_allowed_packet), which no later try changes: such a row is set
// aside at once into a file beside the journal that no start replays (DfJournal::kSetAsideSuffix),
// named in the log, and the rows behind it go on. Kept rows count in the pool's budget
// (DovrelContext::SaveDF refuses a batch when it is full, so that the caller keeps it), and the
// log says when rows begin to wait and when the last is stored, with the records waiting; then the
// memory they added to the allocator's reuse goes back to the system. At UnInit the kept rows are
// tried, refused ones included, until they are stored, until a round stores nothing while the
// connection stands (the server refuses what is left) or for a bounded time; the rest is written
// to the journal (df_journal.h), one file per channel, which the next start (Start) stores before
// new data (of a damaged file, the intact rows before the damage). The bookkeeping of stored rows
// that the bookkeeping threads could not write by then goes to the same files, in the order of
// the channel's cuts and without the records, and the next start writes it from the step where it
// stopped, without storing those rows again. Records or bookkeeping that reach neither the server
// nor the journal are named in the log and make UnInit return false.
// A composite row (or the composite copy of a status record, or its last-data row, or the two rows
// of SaveChlStateAndChlLastData) that finds no server is kept, in the pool's budget as well, and stored after the next composite row that a
// server takes or on the next commit pass; one the server refuses is logged and given up. A kept
// last-data row leaves a newer status of its channel, stored meanwhile, in place. At UnInit the kept composite
// rows are tried once more when the server answers; the rest is named in the log as lost (they
// are not journaled) and makes UnInit return false.
// The connections of the further writers and of the bookkeeping threads are opened by Start.
//
// Ownership: the saver belongs to the context, which deletes it after the workers ended;
// it ends the helper writers and the bookkeeping threads in FinishBlobWriter (or its destructor).
// Threads: see IDovrelSaver; the kept blob items are touched by worker 16 only (and by
// FinishBlobWriter once it has ended), except the items of a share, which are its helper's
// from the hand-over until the helper reports back under its lock; a bookkeeping queue by
// worker 16 and its thread under the queue's lock; each worker's channel map is changed under
// its lock, which slot 124 takes to read it.
#pragma once

#include <memory>

#include "dblib/core/dovrel_saver.h"

// Makes the saver of a context (DovrelParts::makeSaver, see context_parts.h).
std::unique_ptr<IDovrelSaver> MakeDovrelSaver(DovrelContext& service);
