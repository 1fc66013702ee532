// Step data of a test: as stored, re-packed, as a step count and as the length of one detail
// record (slots 172, 173, 174, 175, 40).
#include <cstring>
#include <memory>
#include <vector>

#include "records/step_section.h"
#include "records/step_section_writer.h"
#include "dblib/core/table_schema.h"
#include "dblib/query/dovrel_readers.h"
#include "dblib/support/byte_block.h"
#include "logging/log_file.h"

namespace DovrelQuery {

namespace {

// Longest reserved1_data value that is handed out. The caller passes no buffer size, so its buffer
// needs room for this many bytes.
constexpr uint32_t kReserved1Max = 255;
constexpr uint32_t kFixedRecordLen = 36;
// The size code is in bits 20 to 23 of a variable id: 0x01300001 shifted right by 20 is 0x13, and
// the mask leaves code 3, which is 4 bytes.
constexpr unsigned kSizeCodeShift = 20;
constexpr uint32_t kSizeCodeMask = 0xF;

// Bytes of a detail-data column by the size code of its variable id; 0 for the codes without a
// size (13 to 15).
constexpr uint32_t kSizeOfCode[16] = {1, 2, 2, 4, 4, 8, 8, 4, 8, 7, 16, 32, 64, 0, 0, 0};

// One value of the test row (the caller's test, or the newest for test id 0), read once and
// stored whole. False when the statement failed (logged) or found no row.
bool ReadTestValue(DovrelContext& self, const VYK90::ChlTestIdS& chl, uint32_t testId,
                   const char* column, const char* logName, CRecordSet& rs)
{
  // The column name becomes part of the statement text, so it has to be a fixed name chosen in the
  // code, not input. The table name and the values are filled in separately.
  SqlStatement sql(std::string("select ") + column +
                   (testId != 0 ? " from {} where chl_phyid=? and data_type=0 and test_id=? "
                                  "limit 1;"
                                : " from {} where chl_phyid=? and data_type=0 order by test_id "
                                  "desc limit 1"));
  sql.Name(ChlTable(chl, DovrelSchema::kTestInfo)).Value(uint32_t{chl.PhyChlID});
  // The text for test id 0 has only one placeholder, so the test id is bound only when the text
  // asks for it.
  if (testId != 0)
    sql.Value(testId);
  if (!ExeSQL(self.GetDBConnect(), sql, rs)) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, "%s: 执行 SQL 语句失败, SQL: %s",
                                     logName, sql.Template().c_str());
    return false;
  }
  return rs.FetchRow() != nullptr;
}

}  // namespace

bool UnpackStoredSteps(const uint8_t* stored, uint64_t length, VYK90::NewStepInfo& info)
{
  // The block decodes into this memory, so the vector has to live until the section has been read
  // from it.
  std::vector<uint8_t> buffer(kMaxStepBytes);
  VYK90::ByteBlock block;
  block.Attach(buffer.data(), kMaxStepBytes);
  if (!stored || block.DecodeSteps(stored, length, kMaxStepBytes) == 0)
    return false;
  auto section = std::make_unique<VYK90::StepSection9022>();
  if (block.length < 2 || section->Read(block.buffer, block.length) == 0)
    return false;
  // The caller's list is replaced only after both the decoding and the section read succeeded; on
  // false it is as it was.
  info = std::move(section->stepInfo);
  return true;
}

// The counterpart of UnpackStoredSteps for writing a list to the database. An empty string means
// that no section could be made or that it exceeds kMaxStepBytes, so test for it before storing
// the result.
std::string PackStoredSteps(const VYK90::NewStepInfo& info)
{
  std::vector<uint8_t> section = VYK90::WriteStepListSection(info);
  if (section.empty() || section.size() > kMaxStepBytes)
    return std::string();
  VYK90::ByteBlock block;
  block.Attach(section.data(), static_cast<uint32_t>(section.size()));
  block.length = static_cast<uint32_t>(section.size());
  // The string gets room for the block's length field and the section bytes before Write fills it.
  // The block still points into the section vector, which must not be resized until then.
  std::string stored(sizeof block.length + section.size(), '\0');
  block.Write(reinterpret_cast<uint8_t*>(stored.data()));
  return stored;
}

// Hands out the column bytes without decoding them. The buffer must hold kMaxStepBytes, as its
// size is not passed in. A NULL value succeeds with length 0 and leaves the buffer alone; on false
// the length is unchanged.
bool GetStepExcuteInfo(DovrelContext& self, const ChlId& chl, uint32_t testId, uint8_t* buf,
                       uint32_t& length)
{
  if (!PassChlCheck(chl, EChlCheck::kMain))
    return false;
  CRecordSet rs;
  if (!ReadTestValue(self, chl, testId, "step_excutedata", "CDovrel::GetStepExcuteInfo", rs))
    return false;
  const unsigned long stored = rs.GetLength(0);
  // The callers' buffers hold the largest step block the library accepts.
  if (stored > kMaxStepBytes)
    return false;
  length = static_cast<uint32_t>(stored);
  if (rs.GetText(0) && stored != 0)
    std::memcpy(buf, rs.GetText(0), stored);
  return true;
}

bool GetTestReserved1_Data(DovrelContext& self, const ChlId& chl, uint32_t testId, uint8_t* buf,
                           uint32_t& length)
{
  if (!PassChlCheck(chl, EChlCheck::kMain))
    return false;
  CRecordSet rs;
  if (!ReadTestValue(self, chl, testId, "reserved1_data", "CDovrel::GetTestReserved1_Data", rs))
    return false;
  const unsigned long stored = rs.GetLength(0);
  // Unlike in GetStepExcuteInfo, an empty value counts as a failure here. It sets the length to 0,
  // while a refused channel or a failed read leaves the length as it was.
  if (!rs.GetText(0) || stored == 0 || stored > kReserved1Max) {
    length = 0;
    return false;
  }
  length = static_cast<uint32_t>(stored);
  std::memcpy(buf, rs.GetText(0), stored);
  return true;
}

// On entry the length is the capacity of the buffer, on success the packed size. A test without
// step data also returns true but leaves the length alone, so a caller has to compare it with the
// capacity it passed.
bool GetStepInfo(DovrelContext& self, const ChlId& chl, uint32_t testId, uint8_t* buf,
                 uint32_t& length)
{
  if (!PassChlCheck(chl, EChlCheck::kMain))
    return false;
  CRecordSet rs;
  if (!ReadTestValue(self, chl, testId, "step_excutedata", "CDovrel::GetStepInfo", rs))
    return false;
  if (!rs.GetText(0) || rs.GetLength(0) == 0)
    return true;
  VYK90::NewStepInfo info;
  if (!UnpackStoredSteps(reinterpret_cast<const uint8_t*>(rs.GetText(0)), rs.GetLength(0), info))
    return false;
  length = info.Pack(buf, length);
  return length != 0;
}

uint32_t GetTestDFRecordLen(DovrelContext& self, const ChlId& chl, uint32_t testId)
{
  std::vector<uint8_t> buffer(kMaxStepBytes);
  uint32_t length = kMaxStepBytes;
  // A length still equal to the capacity means that the test has no step data and nothing was
  // written to the buffer.
  if (!GetStepInfo(self, chl, testId, buffer.data(), length) || length == 0 ||
      length == kMaxStepBytes)
    return 0;
  VYK90::NewStepInfo info;
  if (info.Unpack(buffer.data(), length) == 0)
    return 0;
  // For example, variables with the size codes 3 and 9 give 36 + 4 + 7 = 47 bytes.
  uint32_t total = kFixedRecordLen;
  for (const VYK90::VarIdEntry& var : info.varIds) {
    const uint32_t size = kSizeOfCode[(var.varId >> kSizeCodeShift) & kSizeCodeMask];
    if (size == 0)
      return 0;  // a size code without a size: the record length is unknown
    total += size;
  }
  return total;
}

uint32_t GetTest_StepCount(DovrelContext& self, const ChlId& chl, uint32_t testId)
{
  constexpr const char* kLogName = "CDovrel::GetTest_StepCount";
  if (!CheckChl(chl, EChlCheck::kMain, kLogName, "%s: 取通道测试信息失败, 主通道号无效: %s"))
    return 0;
  CRecordSet rs;
  if (!ReadTestValue(self, chl, testId, "step_excutedata", kLogName, rs))
    return 0;
  VYK90::NewStepInfo info;
  // A NULL column arrives as a null pointer, which UnpackStoredSteps refuses. The result 0
  // therefore stands for missing data and for errors alike.
  if (!UnpackStoredSteps(reinterpret_cast<const uint8_t*>(rs.GetText(0)), rs.GetLength(0), info))
    return 0;
  return static_cast<uint32_t>(info.steps.size());
}

}  // namespace DovrelQuery
