// The writers of live detail data that the service object hands to the store code above it: the
// workers' handlers of detail, composite and status records, the blob writer of worker 16 and the
// host's writers of last data and calibration rows.
//
// The context makes its saver on first use after Open through DovrelParts::makeSaver
// (dovrel_context.h; dblib/store gives the maker) and deletes it in Close, after the workers have
// ended. Without a maker the handlers keep nothing and the writers refuse with a line.
//
// Threads: the handlers run on the worker they are given (OnWriteChlDFToBlob on worker 16 only);
// SaveChlStateAndChlLastData, SaveChlLastDF and SaveChlCaliData on host threads; ReplayJournal on
// the thread of Open (Start); BeforeWorkersStop and FinishBlobWriter on the thread of Close (the
// latter once every worker has ended); PendingBytes and PendingRecords on any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dblib/core/db_connect.h"
#include "dblib/support/records.h"

class DovrelContext;
class CThreadListHandle;
class ChlDataFlash;

class IDovrelSaver {
public:
  virtual ~IDovrelSaver() = default;

  virtual bool OnSaveDF(CThreadListHandle* worker, uint32_t index, VYK90::DFPacket* batch,
                        bool flushAll) = 0;
  virtual bool OnForceSaveDF(CThreadListHandle* worker, uint32_t index, VYK90::DFPacket* batch,
                             bool last) = 0;
  // The detail records [first, end) of a batch as OnSaveDF (or, with `forced`, OnForceSaveDF
  // with `last` for the batch's last record or a batch of one) would take them one by one.
  virtual bool OnSaveDFRecords(CThreadListHandle* worker, VYK90::DFPacket* batch, uint32_t first,
                               uint32_t end, bool forced) = 0;
  virtual bool OnSaveComprehensive(CThreadListHandle* worker, uint32_t index,
                                   VYK90::DFPacket* batch) = 0;
  virtual bool OnSaveChlStatus(CThreadListHandle* worker, uint32_t index,
                               VYK90::DFPacket* batch) = 0;
  // `item` may be null: then only the items kept after a failure are tried again. The item stays
  // the dispatcher's; the saver moves what it keeps out of it.
  virtual bool OnWriteChlDFToBlob(CThreadListHandle* worker, ChlDataFlash* item) = 0;
  virtual bool OnFreeIdleChlDFBlock(CThreadListHandle* worker) = 0;

  virtual bool SaveChlStateAndChlLastData(const VYK90::ChlTestIdS& chl, const VYK90::ChlPos& state,
                                          const VYK90::ChlPos& last) = 0;
  // The last-data row of SaveChlStateAndChlLastData for records the caches hold already: the
  // state's serial, test and time with the last record's bytes, without offering them to the
  // caches. False when the statement failed (logged).
  virtual bool WriteChlLastData(const VYK90::ChlTestIdS& chl, const VYK90::ChlPos& state,
                                const VYK90::ChlPos& last) = 0;
  virtual bool SaveChlLastDF() = 0;
  // Without range times (the form of slot 146, which carries none) a new row gets zero times
  // and a stored calibration of the channel and mode keeps its calibration and range times.
  virtual bool SaveChlCaliData(const VYK90::ChlTestIdS& chl, uint32_t mode, uint64_t caliTimeUs,
                               const uint64_t* rangeTimes16, const uint8_t* data,
                               uint32_t length) = 0;

  // Bytes of the blob rows kept after a failure (the connection lost, or the row refused by the
  // server) and of those queued to the blob writer, and the records of the kept ones not yet
  // stored.
  virtual uint64_t PendingBytes() const = 0;
  virtual uint64_t PendingRecords() const = 0;
  // Open, once the workers run: opens the connections of the further blob writers and of the
  // bookkeeping threads, so that the first rows do not wait for them, then hands the rows of the
  // journal of the last stop (DovrelContext::JournalDir) to worker 16, before any new data.
  virtual void Start() = 0;
  // Ends what posts to the workers on its own (the retry timer of kept rows): Close, before the
  // workers stop.
  virtual void BeforeWorkersStop() = 0;
  // The server cannot be reached while the service stops: the saver's own connections (helper
  // writers, bookkeeping) stop connecting (TDBConnect::StopConnecting). Close, before the workers
  // stop; any thread may still be using those connections.
  virtual void StopConnecting() {}
  // Tries the kept rows on `connection` (worker 16's), reopening it as needed, until they are
  // stored, until nothing more can be stored (the connection is up and a round of tries, refused
  // rows included, stored nothing: the server refuses what is left) or for up to `waitMs`, then
  // writes the rows it could not store into the journal. False when records were lost: a journal
  // file could not be written (the log names its rows) or records made no row.
  virtual bool FinishBlobWriter(CWorkerConnect* connection, int64_t waitMs) = 0;
};
