// Fixture of the restore and check tests: the readers' fixture (client mode 2 on a schema of its
// own, one channel of device type 0x81), and a small backup driver that hands a channel's
// history to the restore writers as the backup tool does through the interface, with the
// fixture's context. Used by unit tests only.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "records/log_record.h"
#include "dblib/core/restore_records.h"
#include "dblib/query/reader_test_fixture.h"
#include "dblib/store/dovrel_writers.h"
#include "dblib/store/restore_writers.h"
#include "dblib/support/byte_block.h"

namespace storetest {

// A channel's history as the backup holds it, restored piece by piece in the backup tool's order:
// the unit, the test with its steps and barcodes, its detail and composite data in pieces of at
// most `pieceRecords` records, its auxiliary map, its device log and the backup progress.
class BackupDriver {
public:
  explicit BackupDriver(DovrelContext& db) : m_db(db) {}

  struct History {
    VYK90::ChlTestIdS chl;
    VYK90::TestInfo test;
    std::string steps;  // the step bytes (without the length word)
    VYK90::ChlBarcodeS barcodes;
    std::string records;  // detail records back to back
    uint32_t recordLength = 0;
    std::string composite;  // composite records of the same length
    std::vector<VYK90::ChlInfoS> aux;
    std::vector<VYK90::LogRecordS> logs;
  };

  bool RestoreTest(const History& h)
  {
    VYK90::ByteBlock steps;
    std::string bytes = h.steps;
    steps.Attach(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    steps.length = static_cast<uint32_t>(bytes.size());
    VYK90::ResetStepRecord reset;
    reset.reset_step = 1;
    return DovrelStore::SaveTestInfoFromBackup(m_db, h.chl, h.test, reset, steps, h.barcodes);
  }

  // Detail data in pieces of at most `pieceRecords` records; false at the first piece refused.
  bool RestoreRecords(const History& h, uint32_t pieceRecords)
  {
    const size_t piece = size_t{pieceRecords} * h.recordLength;
    for (size_t at = 0; at < h.records.size(); at += piece) {
      const size_t n = std::min(piece, h.records.size() - at);
      const auto* data = reinterpret_cast<const uint8_t*>(h.records.data()) + at;
      if (!DovrelStore::SaveDFFromBackup(m_db, h.chl, h.chl.UnitNuid, h.chl.PhyChlID,
                                         h.test.test_id, data, static_cast<uint32_t>(n),
                                         h.recordLength, 0, h.test.test_datasn))
        return false;
    }
    return true;
  }

  bool RestoreHistory(const History& h, uint32_t pieceRecords)
  {
    VYK90::ChlTestRef main{};
    main.chl.MidNuid = h.chl.MidNuid;
    main.chl.UnitNuid = h.chl.UnitNuid;
    main.chl.UnitID = h.chl.UnitID;
    main.chl.PhyChlID = h.chl.PhyChlID;
    main.test_id = h.test.test_id;
    main.bgn_time = h.test.bgn_time;
    main.end_time = h.test.end_time;
    VYK90::ChlBackupTestInfo progress{};
    progress.chl.MidNuid = h.chl.MidNuid;
    progress.chl.UnitNuid = h.chl.UnitNuid;
    progress.chl.PhyChlID = h.chl.PhyChlID;
    progress.test_id = h.test.test_id;
    progress.test_datasn = h.test.test_datasn;
    progress.test_datasn_backup = h.test.test_datasn;
    progress.bgn_time = h.test.bgn_time;
    progress.end_time = h.test.end_time;
    return RestoreTest(h) && RestoreRecords(h, pieceRecords) &&
           (h.composite.empty() ||
            DovrelStore::SaveCompDataFromBackup(
                m_db, h.chl, h.chl.UnitNuid, h.chl.PhyChlID, h.test.test_id,
                reinterpret_cast<const uint8_t*>(h.composite.data()),
                static_cast<uint32_t>(h.composite.size()), h.recordLength)) &&
           (h.aux.empty() || DovrelStore::SaveChlMapFromBackup(m_db, main, h.aux)) &&
           DovrelStore::SaveDevLogFromBackup(m_db, h.logs) &&
           DovrelStore::SaveChlBackupTestInfo(m_db, progress);
  }

private:
  DovrelContext& m_db;
};

class RestoreTest : public dbtest::ReaderTest {
protected:
  void SetUp() override
  {
    ReaderTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    VYK90::SetChl(chl, 0x81, 9, kMidNuid, kUnitNuid, 1, 3, 2, 4, 0);
  }

  // A complete test of the fixture's channel.
  VYK90::TestInfo Test(uint32_t testId) const
  {
    VYK90::TestInfo t;
    t.test_id = testId;
    t.startfirstStepID = 1;
    std::memcpy(t.creator, "o'neil", 6);
    std::memcpy(t.batch, "B-1", 3);
    std::memcpy(t.stepname, "plan", 4);
    t.test_datasn = 2500;
    t.bgn_time = kBgnTime;
    t.end_time = kEndTime0;
    t.mid_dev_id = 9;
    t.mid_nuid = kMidNuid;
    t.unit_nuid = kUnitNuid;
    t.mid_type = 0x81;
    t.unit_id = 1;
    t.chl_phyid = 3;
    t.chl_idrow = 2;
    t.chl_idcol = 4;
    return t;
  }

  static std::string Stored(const std::string& bytes)
  {
    const auto n = static_cast<uint32_t>(bytes.size());
    std::string out(4, '\0');
    std::memcpy(out.data(), &n, 4);
    return out + bytes;
  }

  // A record of `length` bytes: the 36-byte head (kind, step id 1, type 2, test, serial) and
  // bytes that depend on the serial.
  static std::string Record(uint8_t kind, uint32_t testId, uint32_t sn, uint32_t length)
  {
    std::string r(length, '\0');
    VYK90::DfFixed9022 head{};
    head.Kind = kind;
    head.StepID = 1;
    head.StepType = 2;
    head.TestID = testId;
    head.DataSN = sn;
    std::memcpy(r.data(), &head, sizeof head);
    for (uint32_t i = sizeof head; i < length; ++i)
      r[i] = static_cast<char>(sn * 7 + i);
    return r;
  }
};

}  // namespace storetest
