#include "program/dcir/dcir_records.h"

#include <algorithm>
#include <vector>

#include "program/data/qdr_format.h"
#include "program/data/record_file.h"

namespace dcir {

namespace {

// Records a window of an own reader holds: a step's last record and the next step's first are
// mostly neighbours.
constexpr uint64_t kWindowRecords = 256;

}  // namespace

struct DcirRecordReader::Own {
  std::shared_ptr<const RecordFile> file;  // null: nothing is read
  RecordWindow window{kWindowRecords};
  uint64_t at = 0;     // the current record
  bool valid = false;  // standing on a record
  VYK90::st_NEWDFDATA_9022 raw;
  CDataRecord record;

  // The bytes of record n through the window; null past the region or when the read failed.
  const uint8_t* Bytes(uint64_t n)
  {
    if (!file || file->RecordLength() < VYK90::st_NEWDFDATA_9022::kFixedSize)
      return nullptr;
    return window.At(*file, n);
  }
  bool Place(uint64_t n)
  {
    valid = Bytes(n) != nullptr;
    if (valid)
      at = n;
    return valid;
  }
};

DcirRecordReader::DcirRecordReader(CDataCache* cache, double scale)
    : m_cursor{cache}, m_scale(scale != 0 ? scale : 1.0)
{
}

DcirRecordReader::DcirRecordReader(std::unique_ptr<Own> own, double scale)
    : m_own(std::move(own)), m_scale(scale != 0 ? scale : 1.0)
{
}

DcirRecordReader::~DcirRecordReader() = default;
DcirRecordReader::DcirRecordReader(DcirRecordReader&&) noexcept = default;
DcirRecordReader& DcirRecordReader::operator=(DcirRecordReader&&) noexcept = default;

DcirRecordReader DcirRecordReader::OwnOf(CDataCache* cache, double scale)
{
  auto own = std::make_unique<Own>();
  // The cache's cursor forms the records of version-130 files only.
  const CDataAdapter* adapter = cache ? cache->Adapter() : nullptr;
  if (adapter && adapter->GetFormatCode() == qdr::kFormat9022)
    own->file = cache->GetRecordFile();
  return DcirRecordReader(std::move(own), scale);
}

bool DcirRecordReader::Seek(int64_t index)
{
  if (index < 0)
    return false;
  if (m_own)
    return m_own->Place(static_cast<uint64_t>(index));
  return m_cursor.m_cache && m_cursor.Seek(static_cast<uint64_t>(index));
}

bool DcirRecordReader::MoveNext()
{
  if (m_own)
    return m_own->valid && m_own->Place(m_own->at + 1);
  return m_cursor.m_cache && m_cursor.MoveNext();
}

const CDataRecord* DcirRecordReader::OwnRecord(uint64_t& index)
{
  index = 0;
  const uint8_t* bytes = m_own->valid ? m_own->Bytes(m_own->at) : nullptr;
  if (!bytes)
    return nullptr;
  m_own->raw.CopyFixed(bytes, m_own->file->RecordLength());
  m_own->record.Set(CDataRecord::kKind9022, &m_own->raw, 0);
  index = m_own->at;
  return &m_own->record;
}

std::optional<DcirRecordValues> DcirRecordReader::Read()
{
  uint64_t index = 0;
  const CDataRecord* record = m_own ? OwnRecord(index) : m_cursor.Read(index);
  if (!record)
    return std::nullopt;
  DcirRecordValues v;
  v.index = static_cast<int32_t>(index);
  v.word = static_cast<int32_t>(record->GetRecordId());
  v.voltage = record->GetVoltage();
  v.current = record->GetCurrent() / m_scale;
  v.timeUs = static_cast<int64_t>(record->GetTestTimeUs());
  return v;
}

}  // namespace dcir
