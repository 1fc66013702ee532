// The data adapter of an opened test-data file: it owns the file's reader (IQdrFile) and a
// threaded record reader over the record region, and presents the current record as a
// CDataRecord.
//
// Opening reads no record: the open checks the region through the file's shared record region
// (RecordFile), and the threaded record reader, with its windows of up to 3 MB and its worker, is
// started by the first move from one record to the next (NextMain), over the region from the
// record the adapter stands on to the end. Until then a SeekMain reads the one record it stands
// on through the record region, so that an owner that only opens the file, looks at a few records
// by position or traverses the last records (the step index, which reads the other records
// itself) reads and keeps no window it does not use. A later seek to a record before the
// reader's first starts it again over the whole region. The moves go where a record reader
// started at the open would have taken them.
//
// CDataAdapter is the base whose operations give the answers of "no file"; CDataAdapterFile reads
// a file. The CDataRecord that GetCurrentRecord returns is the adapter's own object: it stays
// valid until the next call on the same adapter. An adapter belongs to one thread at a time; it
// has no lock (the record reader's worker thread is internal to it).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "program/data/data_record.h"
#include "program/data/qdr_file.h"
#include "program/data/record_file.h"
#include "toolkit/file_records_read.h"

class CDataAdapter {
public:
  CDataAdapter() = default;
  CDataAdapter(const CDataAdapter&) = delete;
  CDataAdapter& operator=(const CDataAdapter&) = delete;
  virtual ~CDataAdapter() = default;

  virtual bool Open(const std::wstring& path);
  virtual IQdrFile* GetQdrFile();
  // Positions the record traverser on a record (0-based index into the record region).
  virtual bool SeekMain(uint64_t index);
  virtual bool IsMainValid();
  virtual bool NextMain();
  virtual void SeekAux(uint64_t index);
  virtual bool IsAuxValid();
  virtual bool NextAux();
  // The current record and its index; null when there is none.
  virtual CDataRecord* GetCurrentRecord(uint64_t& index);
  // Index of the current record and its bytes in the traverser's buffer.
  virtual bool GetPosition(uint64_t& index, const uint8_t*& record);
  virtual const uint8_t* GetRecordAt(uint64_t n);
  virtual uint64_t GetRecordTotal();
  virtual void FreeBuffer();
  virtual double GetHeadScale();
  virtual void SetHeadScale(double scale);
  virtual const VYK90::VarInfoTable* GetVarInfo();

  // Format code of the open file; 0 before a file is open.
  uint16_t GetFormatCode() const { return m_formatCode; }

protected:
  uint16_t m_formatCode = 0;
  CDataRecord m_record;
};

class CDataAdapterFile final : public CDataAdapter {
public:
  CDataAdapterFile();
  ~CDataAdapterFile() override;

  bool Open(const std::wstring& path) override;
  IQdrFile* GetQdrFile() override { return m_reader.get(); }
  bool SeekMain(uint64_t index) override;
  bool IsMainValid() override { return m_mainValid; }
  bool NextMain() override
  {
    m_formed = false;
    if (!m_records)
      return NextStartingReader();
    m_mainValid = m_records->Next();
    return m_mainValid;
  }
  CDataRecord* GetCurrentRecord(uint64_t& index) override
  {
    if (m_formed) {
      index = m_formedIndex;
      return &m_record;
    }
    if (m_formReady && m_mainValid)
      return FormFromWindow(index);
    return FormCurrentRecord(index);
  }
  // The cursor's step: the next record that can be formed, formed; false at the end.
  bool MoveNextFormed()
  {
    NextMain();
    if (!m_mainValid)
      return false;
    uint64_t at = 0;
    while (GetCurrentRecord(at) == nullptr && m_mainValid)
      NextMain();
    return m_mainValid;
  }
  bool GetPosition(uint64_t& index, const uint8_t*& record) override
  {
    index = 0;
    record = nullptr;
    if (!m_mainValid || (m_records && !m_records->GetCurrentBuffer()))
      return false;
    index = CurrentIndex();
    record = CurrentBytes();
    return record != nullptr;
  }
  // The current record and those after it that the record reader holds already: their number (0
  // when the adapter stands on no record). Their bytes follow GetPosition's record one after
  // another and stay valid until the adapter's next move; they may be read from other threads
  // meanwhile.
  uint64_t RecordsAhead() const
  {
    if (!m_mainValid)
      return 0;
    return m_records ? m_records->RecordsAhead() : 1;
  }
  double GetHeadScale() override;
  void SetHeadScale(double scale) override;
  const VYK90::VarInfoTable* GetVarInfo() override { return m_varInfo; }

  // Number of whole records of the record region (0 before a successful open).
  uint64_t GetRecordCount() const { return m_recordFile ? m_recordFile->RecordCount() : 0; }
  // Whether the threaded record reader was started (by the first NextMain), for tests.
  bool RecordReaderStarted() const { return m_records != nullptr; }
  // The record region for random access by any number of readers (null before a successful
  // open); it stays valid after the adapter is gone.
  std::shared_ptr<const RecordFile> GetRecordFile() const { return m_recordFile; }

  // The format code of a file as a temporary version-130 reader sees it; 0 when it cannot open
  // the file.
  static uint16_t GetQdrFileVersion(const std::wstring& path);
  // The opened reader of the file's version; null for a file that no reader opens, or of an
  // unknown version (a message box says so).
  static std::unique_ptr<IQdrFile> CreateQdrFileObject(const std::wstring& path);
  // The same, saying why no reader opened it.
  // Its message boxes go to the reporter (not owned; null: the log).
  static std::unique_ptr<IQdrFile> CreateQdrFileObject(const std::wstring& path, OpenResult& result,
                                                       FileReporter* reporter = nullptr);
  // The reporter of this adapter's openings: the path of each opening that gets a reader, and
  // the message boxes of the readers it opens (not owned; null: the log).
  void SetReporter(FileReporter* reporter) { m_reporter = reporter; }
  // Why the last Open failed (kOk after a success).
  const OpenResult& GetOpenResult() const { return m_openResult; }
  // After a successful Open: whether the file is damaged and how many records it keeps.
  const OpenDamage& GetDamage() const { return m_damage; }

private:
  // Forms the record of the current position in the holder and the record object.
  CDataRecord* FormCurrentRecord(uint64_t& index);
  // The same once the first record was formed (m_formReady): the file is of version 130 with a
  // readable record length and the holder exists, so only the current record's bytes are
  // copied over from the reader's window.
  CDataRecord* FormFromWindow(uint64_t& index)
  {
    index = CurrentIndex();
    const uint8_t* bytes = CurrentBytes();
    std::memcpy(static_cast<void*>(&m_holder130->Fixed), bytes, sizeof m_holder130->Fixed);
    CopyRecordBytes(m_holderVar.get(), bytes + sizeof m_holder130->Fixed, m_varLength);
    m_record.Set(kFormFormat, m_holder130.get(), m_auxCount);
    m_formed = true;
    m_formedIndex = index;
    return &m_record;
  }
  // Copies the few bytes of a record's variable part in words: cheaper per record than a
  // general copy, whose start-up cost is paid on every record of a traversal.
  static void CopyRecordBytes(uint8_t* dst, const uint8_t* src, uint32_t n)
  {
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t w;
      std::memcpy(&w, src + i, 8);
      std::memcpy(dst + i, &w, 8);
    }
    for (; i < n; ++i)
      dst[i] = src[i];
  }
  static constexpr int16_t kFormFormat = 130;  // the format FormFromWindow forms

  // The current record's number and bytes: the record reader's, or before its start the one
  // record a SeekMain read.
  uint64_t CurrentIndex() const
  {
    return m_records ? m_readerBase + m_records->CurrentRecordNumber() : m_placedIndex;
  }
  const uint8_t* CurrentBytes() const
  {
    return m_records ? m_records->CurrentRecord() : m_placedRecord.get();
  }
  // SeekMain before the record reader's start: reads record n alone.
  bool SeekBeforeReader(uint64_t n);
  // NextMain before the record reader's start: starts it where the adapter stands (the record
  // of the last SeekMain that found one, else record 0, where a started reader stands) and moves
  // on from there.
  bool NextStartingReader();
  // (Re)starts the threaded record reader over the region from record `base` on, standing on
  // it; false (and logged as a failure of `op`) when it cannot start, which is not tried again.
  bool StartRecordReader(uint64_t base, const char* op);

  std::unique_ptr<IQdrFile> m_reader;
  // The threaded record reader: null until the first NextMain starts it.
  std::unique_ptr<NS_ZEQ::NS_ZEQ_FILE::CFileRecordsRead> m_records;
  uint64_t m_readerBase = 0;    // the region's record the reader's record 0 is
  bool m_readerFailed = false;  // it could not start: it is not tried again
  std::shared_ptr<const RecordFile> m_recordFile;
  // The file and the region's length in bytes, for the record reader's (re)start (the region's
  // start and record count are the record region's).
  std::wstring m_path;
  uint64_t m_regionLength = 0;
  // Before the record reader's start: the record the adapter stands on (valid while
  // m_mainValid), read by SeekMain; m_placedIndex stays on the last record found.
  std::unique_ptr<uint8_t[]> m_placedRecord;
  uint64_t m_placedIndex = 0;
  uint64_t m_placedHeld = ~uint64_t{0};  // the record m_placedRecord holds
  OpenResult m_openResult;
  OpenDamage m_damage;
  FileReporter* m_reporter = nullptr;
  bool m_mainValid = false;
  // Holder of the current version-130 record: fixed part and a 768-byte variable buffer plus two
  // words, made on first use.
  std::unique_ptr<VYK90::st_NEWDFDATA_9022> m_holder130;
  std::unique_ptr<uint8_t[]> m_holderVar;
  const VYK90::VarInfoTable* m_varInfo = nullptr;
  uint32_t m_recordLength = 0;
  int32_t m_auxCount = 0;  // also kept as the record reader's owner value
  // The record object already holds the record of the current position.
  bool m_formed = false;
  // A record was formed since the open: FormFromWindow may form the next ones.
  bool m_formReady = false;
  uint32_t m_varLength = 0;  // bytes of the record's variable part
  uint64_t m_formedIndex = 0;
};
