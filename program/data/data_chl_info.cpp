/*
 * Gathers the device, test and step details of an opened data file and hands them out as numbers
 * and text. Initialize has to run before the getters: it branches on the format code taken at
 * construction and fills m_device, m_test and m_steps through the cache's reader, and the getters
 * and FormatStep only read those members. The titles of the step table come from a constant column
 * table instead, so they need neither an object nor a file.
 */
#include "program/data/data_chl_info.h"

#include <algorithm>
#include <memory>

#include "common/conversions.h"
#include "language/multi_lang.h"
#include "logging/log_file.h"
#include "program/data/data_cache.h"
#include "program/data/qdr_file.h"
#include "program/data/qdr_format.h"
#include "program/data/value_formatters.h"

namespace {

constexpr int kChlInfoLogKey = 653;
constexpr uint64_t kOldDeviceBuffer = 414;
constexpr uint64_t kOldTestBuffer = 65536;

// Text before the first zero byte of a field of up to `size` bytes.
std::string ZeroTerminated(const uint8_t* field, size_t size)
{
  // A field filled to its last byte has no terminator, so strnlen bounds the scan at `size`.
  const auto* begin = reinterpret_cast<const char*>(field);
  return std::string(begin, strnlen(begin, size));
}

}  // namespace

CDataChlInfo::CDataChlInfo(CDataCache* cache) : m_cache(cache)
{
  // The format is read once, here, so the cache should already be open; a later Open does not
  // change the branch Initialize takes.
  if (m_cache && m_cache->Adapter())
    m_format = m_cache->Adapter()->GetFormatCode();
}

CDataChlInfo::~CDataChlInfo()
{
  Release();
}

void CDataChlInfo::Release()
{
  m_devices.clear();
  m_tests.clear();
  m_programs.clear();
  m_device.BarcodeList.clear();
  m_steps.steps.clear();
}

void CDataChlInfo::Initialize()
{
  if (m_loaded)
    return;
  IQdrFile* reader = (m_cache && m_cache->Adapter()) ? m_cache->Adapter()->GetQdrFile() : nullptr;
  // m_loaded is still false on this path, so a later call tries again.
  if (!reader)
    return;
  const char* op = "CDataChlInfo::Initialize";
  std::string error;
  if (m_format == qdr::kFormat9022) {
    // Entries that arrived are used even when GetDevInfo reports failure; of several, the last one
    // becomes m_device, as with the tests and programs below.
    if (reader->GetDevInfo(m_devices, error) || !m_devices.empty()) {
      if (!m_devices.empty())
        m_device = m_devices.back();
    }
    error.clear();
    reader->GetTestInfo(m_tests, error);
    if (!m_tests.empty())
      m_test = m_tests.back();
    reader->GetStepsInfo(m_programs);
    if (!m_programs.empty())
      m_steps = m_programs.back();
    m_images = reader->GetImagesExists();
  } else if (m_format == qdr::kFormat9011 || m_format == qdr::kFormat9021) {
    std::vector<uint8_t> buf(kOldDeviceBuffer);
    uint64_t length = 0;
    // The reader reports the length, so it is checked against the buffer before Unpack is told to
    // go that far. A count from Unpack that differs from the length is logged and loading goes on
    // with what m_device then holds.
    if (reader->ReadDevInfoRaw(buf.data(), buf.size(), length) && length <= buf.size()) {
      const uint32_t used = m_device.Unpack(buf.data(), static_cast<uint32_t>(length), error);
      if (used != length)
        CLogFile::GetInstance().WriteLog(2, kChlInfoLogKey, "%s: 获取设备信息失败: %s", op,
                                         error.c_str());
    }
    // Besides zeroing, assign grows the buffer from 414 to 65536 bytes, so no device bytes are
    // left in front of the test data.
    buf.assign(kOldTestBuffer, 0);
    length = 0;
    error.clear();
    if (reader->ReadTestInfoRaw(buf.data(), buf.size(), length) && length <= buf.size()) {
      const uint32_t used = m_test.Decode(buf.data(), length, error);
      if (used != length)
        CLogFile::GetInstance().WriteLog(2, kChlInfoLogKey, "%s: 获取测试信息失败: %s", op,
                                         error.c_str());
    }
    // This step has to follow the device decoding, because the unit, channel and device type are
    // copied from m_device. The steps are copied as well, since `program` is freed at the end of
    // the block.
    std::unique_ptr<VYK90::NewStepInfo> program;
    uint32_t count = 0;
    if (reader->GetStepsInfo(program, count) && program) {
      m_steps.steps = program->steps;
      m_steps.bytes5 = {m_device.UnitID, m_device.ChlID};
      m_steps.field3 = m_device.DevType;
    }
  }
  // Set even when a part failed to decode or the format matched no branch, so the file is not read
  // again by later calls.
  m_loaded = true;
}

float CDataChlInfo::GetMaxCurrentRange() const
{
  const VYK90::ChlRangeInfoS& r = m_device.UnitInfo.range;
  // Starting from 0 means negative fields cannot win: with 100, 6000 and -1 among zeros the result
  // is 6000, and with no positive field it is 0.
  float best = 0;
  for (float v :
       {r.unit_range_ccurr0, r.unit_range_ccurr1, r.unit_range_ccurr2, r.unit_range_ccurr3,
        r.unit_range_dcurr0, r.unit_range_dcurr1, r.unit_range_dcurr2, r.unit_range_dcurr3})
    best = std::max(best, v);
  return best;
}

float CDataChlInfo::GetMaxVoltageRange() const
{
  const VYK90::ChlRangeInfoS& r = m_device.UnitInfo.range;
  float best = 0;
  for (float v : {r.unit_range_volt0, r.unit_range_volt1, r.unit_range_volt2, r.unit_range_volt3})
    best = std::max(best, v);
  return best;
}

std::string CDataChlInfo::GetStartTimeText() const
{
  return TimeMsToStr(m_test.bgn_time);
}
std::string CDataChlInfo::GetEndTimeText() const
{
  return TimeMsToStr(m_test.end_time);
}
std::string CDataChlInfo::GetBatchText() const
{
  // sizeof bounds the text by the whole field, which holds only while the member is an array; for
  // a pointer it would give the pointer's size.
  return FixedFieldToStr(m_test.batch, sizeof m_test.batch);
}
std::string CDataChlInfo::GetCreatorText() const
{
  return FixedFieldToStr(m_test.creator, sizeof m_test.creator);
}
std::string CDataChlInfo::GetRemarkText() const
{
  return FixedFieldToStr(m_test.description, sizeof m_test.description);
}

std::string CDataChlInfo::GetBarcodeText() const
{
  // Each entry holds two texts of up to 32 bytes: the first at byte 0 of its block (entry byte
  // 28), the second at byte 32 (entry byte 60).
  for (const VYK90::ChlBarcodeS& entry : m_device.BarcodeList) {
    // The second text counts only when the first is empty, and an entry with both empty passes the
    // search to the next one; an empty result means no entry had text.
    std::string text = ZeroTerminated(entry.Block, 32);
    if (text.empty())
      text = ZeroTerminated(entry.Block + 32, 32);
    if (!text.empty())
      return text;
  }
  return std::string();
}

void CDataChlInfo::FormatStep(size_t step, StepRow& texts) const
{
  // Cleared before the checks, so an unknown format or a step past the end gives an empty row and
  // not the caller's previous texts.
  for (std::wstring& t : texts)
    t.clear();
  if (m_format != qdr::kFormat9011 && m_format != qdr::kFormat9021 && m_format != qdr::kFormat9022)
    return;
  if (step >= m_steps.steps.size())
    return;
  const VYK90::StepS& s = m_steps.steps[step];
  texts[0] = std::to_wstring(static_cast<int>(s.stepNo));
  texts[1] = GetStepTypeName(s.stepType);
}

void CDataChlInfo::GetStepName(std::wstring& row, size_t step) const
{
  StepRow texts;
  FormatStep(step, texts);
  row.clear();
  // Each column adds its tab even when empty, so every row has the same number of tabs and the
  // cells stay under their columns. Unlike in Join, the trailing tabs stay.
  for (const std::wstring& t : texts) {
    row += t;
    row += L'\t';
  }
}

namespace {

// One column of the step table. `layer` decides where the title comes from: the two texts for 0,
// `key` for 1 and 2. `unit` is appended unchecked, so a column without one needs an empty string,
// not null.
struct StepColumn {
  const wchar_t* chinese;  // null: catalogue title of `key`
  const wchar_t* english;
  int layer;  // 0 fixed text, 1 step-layer key, 2 record-layer key
  uint32_t key;
  const wchar_t* unit;  // appended by the "with units" form
};

// The row order is the column order. Keep the number of rows equal to kStepColumns: too many do
// not compile, while missing ones would be zeroed, with layer 0 and null texts that BuildTitles
// would then assign.
const StepColumn kStepColumnsTable[CDataChlInfo::kStepColumns] = {
    {L"工步序号", L"StepID", 0, 0, L""},
    {nullptr, nullptr, 1, 1, L""},
    {L"时间", L"Time", 0, 0, L"(m:s:ms)"},
    {nullptr, nullptr, 2, 2, L"(V)"},
    {nullptr, nullptr, 2, 3, L"(mA)"},
    {nullptr, nullptr, 2, 5, L"(mAh)"},
    {nullptr, nullptr, 2, 7, L"(mWh)"},
    {L"△V", L"△V", 0, 0, L"(mV)"},
    {nullptr, nullptr, 2, 9, L"(mW)"},
    {L"负载", L"Resistance", 0, 0, L"(mΩ)"},
    {L"截止电流", L"End Curr", 0, 0, L"(mA)"},
    {L"记录条件", L"Record Cond", 0, 0, L""},
    {L"AUX记录条件", L"AuxRecord Cond", 0, 0, L""},
    {L"上限电压", L"Uplimit Volt", 0, 0, L"(V)"},
    {L"下限电压", L"Lowlimit Volt", 0, 0, L"(V)"},
    {L"上限电流", L"Uplimit Curr", 0, 0, L"(mA)"},
    {L"下限电流", L"Lowlimit Curr", 0, 0, L"(mA)"},
    {L"上限容量", L"Uplimit Cap", 0, 0, L"(mAh)"},
    {L"AUX电压上限", L"Uplimit AuxVolt", 0, 0, L"(V)"},
    {L"AUX电压下限", L"Lowlimit AuxVolt", 0, 0, L"(V)"},
    {L"AUX温度上限", L"Uplimit AuxTemp", 0, 0, L"(℃)"},
    {L"AUX温度下限", L"Lowlimit AuxTemp", 0, 0, L"(℃)"},
};

void BuildTitles(std::array<std::wstring, CDataChlInfo::kStepColumns>& titles, bool units)
{
  const int lang = ShownLanguage();
  // The keys are catalogue ids: no file's column table names them.
  const TitleSource catalogues = ShownTitles(nullptr);
  for (size_t i = 0; i < CDataChlInfo::kStepColumns; ++i) {
    const StepColumn& c = kStepColumnsTable[i];
    if (c.layer == 1)
      titles[i] = GetRangeColumnTitle(c.key, catalogues);
    else if (c.layer == 2)
      titles[i] = GetColumnTitle(c.key, catalogues);
    else
      titles[i] = lang == 1 ? c.english : c.chinese;
    // The unit follows without a space: the third row gives "Time(m:s:ms)" when lang is 1 and
    // units are wanted, and plain "Time" otherwise.
    if (units)
      titles[i] += c.unit;
  }
}

std::wstring Join(const std::array<std::wstring, CDataChlInfo::kStepColumns>& titles)
{
  std::wstring text;
  for (const std::wstring& t : titles) {
    text += t;
    text += L'\t';
  }
  // Removes the tab after the last title and also those left by empty titles at the end, while
  // inner ones stay: "a", "", "b", "" becomes a, two tabs, b.
  while (!text.empty() && text.back() == L'\t')
    text.pop_back();
  return text;
}

}  // namespace

void BuildStepTableTitlesWithUnits(std::array<std::wstring, CDataChlInfo::kStepColumns>& titles)
{
  BuildTitles(titles, true);
}

void BuildStepTableTitles(std::array<std::wstring, CDataChlInfo::kStepColumns>& titles)
{
  BuildTitles(titles, false);
}

std::wstring GetStepTableHeaderWithUnits()
{
  std::array<std::wstring, CDataChlInfo::kStepColumns> titles;
  BuildStepTableTitlesWithUnits(titles);
  return Join(titles);
}

// Walks the same column table as GetStepTableHeaderWithUnits, so a column has the same place in
// both headers.
std::wstring GetStepTableHeader()
{
  std::array<std::wstring, CDataChlInfo::kStepColumns> titles;
  BuildStepTableTitles(titles);
  return Join(titles);
}
