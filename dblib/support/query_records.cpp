/*
 * Tells which search conditions a QueryCnd has set, renders them as log text, and packs a found
 * test into bytes. Word puts the six separate bitmap fields behind one index, and HasCnd and
 * GetCndCount follow that index as a chain in which bit 31 of a word leads on to the next. ToStr
 * takes its kinds from GetSetTypes, which filters GetAllTypes through HasCnd, and gets a line for
 * each from CndToStr. QueryResult::Pack writes its parts one behind another and stops at the first
 * that fails.
 */
#include "dblib/support/query_records.h"

#include <bit>

#include "common/conversions.h"
#include "dblib/support/helpers.h"
#include "dblib/support/records.h"

namespace {

constexpr int kWordCount = 6;
constexpr int32_t kKindsPerWord = 32;
// The bound itself is excluded, so 159, which is bit 30 of word 5, is the highest kind HasCnd can
// report.
constexpr int32_t kLastBound = 160;
constexpr uint32_t kNextWordBit = 0x80000000u;
constexpr uint32_t kConditionBits = 0x7fffffffu;
constexpr uint32_t kQueryChlSize = 19;

constexpr int kTextLength = 1060;  // "长度:"
constexpr int kTextCount = 1061;   // "参数个数:"
constexpr int kTextBitmap = 1062;  // "位图:"
constexpr int kTextDevId = 378;    // "设备ID"

std::string Joined(const std::vector<std::string>& values)
{
  std::string out;
  for (size_t i = 0; i < values.size(); ++i)
    out += (i ? ", " : "") + values[i];
  return out;
}

std::string JoinedNumbers(const std::vector<uint32_t>& values)
{
  std::string out;
  for (size_t i = 0; i < values.size(); ++i)
    out += (i ? ", " : "") + UIntToStr(values[i]);
  return out;
}

std::string TimeText(uint64_t us)
{
  return TimeMsToStr(us) + "(" + UInt64ToStr(us) + ")";
}

}  // namespace

// Words are counted from 1; an index outside 1 to 6 reads as a word with no bits set.
uint32_t QueryCnd::Word(int w) const
{
  switch (w) {
    case 1: return m_Bitmap1;
    case 2: return m_Bitmap2;
    case 3: return m_Bitmap3;
    case 4: return m_Bitmap4;
    case 5: return m_Bitmap5;
    case 6: return m_Bitmap6;
    default: return 0;
  }
}

bool QueryCnd::HasCnd(int32_t kind) const
{
  if (kind <= 0 || kind >= kLastBound || kind % kKindsPerWord == 0)
    return false;
  // Kind 33 gives word 33 / 32 + 1 = 2 and, below, bit (33 - 1) % 32 = 0. Kind 32 would land on
  // bit 31 of word 2, a link and no condition, which is why multiples of 32 are turned away first.
  const int w = kind / kKindsPerWord + 1;
  for (int earlier = 1; earlier < w; ++earlier)
    if (!(Word(earlier) & kNextWordBit))
      return false;
  return (Word(w) >> ((kind - 1) % kKindsPerWord)) & 1u;
}

int32_t QueryCnd::GetCndCount() const
{
  int32_t count = 0;
  for (int w = 1; w <= kWordCount; ++w) {
    // The link bit is masked out of the count: 0x80000001 followed by 0x3 gives 1 + 2 = 3.
    count += std::popcount(Word(w) & kConditionBits);
    if (!(Word(w) & kNextWordBit))
      break;
  }
  return count;
}

// Kind 8 is left out, so its bit raises the count from GetCndCount but adds no line to ToStr.
std::vector<uint32_t> QueryCnd::GetAllTypes()
{
  return {eCnd_ChlID,       eCnd_Creator,     eCnd_Batch,         eCnd_Desc,
          eCnd_Barcode,     eCnd_DevId,       eCnd_PrdSN,         eCnd_BlurCnd,
          eCnd_TestBgnTime, eCnd_TestEndTime, eCnd_RcrdCountLimit};
}

std::vector<uint32_t> QueryCnd::GetSetTypes() const
{
  std::vector<uint32_t> set;
  for (uint32_t kind : GetAllTypes())
    if (HasCnd(static_cast<int32_t>(kind)))
      set.push_back(kind);
  return set;
}

// Formats the values whether or not the kind's bit is set; the filtering is done by GetSetTypes.
std::string QueryCnd::CndToStr(uint32_t kind) const
{
  std::string values;
  switch (kind) {
    case eCnd_ChlID:
      for (size_t i = 0; i < m_ChlIDs.size(); ++i)
        values +=
            (i ? ", " : "") + FormatStr("%d-%d", m_ChlIDs[i].m_UnitId, m_ChlIDs[i].m_PhyChlId);
      break;
    case eCnd_Creator: values = Joined(m_Creators); break;
    case eCnd_Batch: values = Joined(m_Batches); break;
    case eCnd_Desc: values = Joined(m_Descs); break;
    case eCnd_Barcode: values = Joined(m_Barcodes); break;
    case eCnd_PrdSN: values = Joined(m_PrdSNs); break;
    case eCnd_BlurCnd: values = Joined(m_BlurCnds); break;
    case eCnd_DevId:
      values = JoinedNumbers(m_DevIds) + "(" + VYK90::DefaultText(kTextDevId) + ": " +
               JoinedNumbers(m_DevIds) + ")";
      break;
    case eCnd_TestBgnTime: values = TimeText(m_TestBgnTime); break;
    case eCnd_TestEndTime: values = TimeText(m_TestEndTime); break;
    case eCnd_RcrdCountLimit: values = UIntToStr(m_RcrdCountLimit); break;
    default: return {};
  }
  return VYK90::QueryCndName(kind) + ": " + values;
}

std::string QueryCnd::ToStr() const
{
  std::string out = "QueryCnd: " + VYK90::DefaultText(kTextLength) + UIntToStr(m_Len) + ", " +
                    VYK90::DefaultText(kTextCount) + IntToStr(GetCndCount());
  out += "\n" + VYK90::DefaultText(kTextBitmap) +
         FormatStr("0x%08X, 0x%08X, 0x%08X, 0x%08X, 0x%08X, 0x%08X", m_Bitmap1, m_Bitmap2,
                   m_Bitmap3, m_Bitmap4, m_Bitmap5, m_Bitmap6);
  for (uint32_t kind : GetSetTypes())
    out += "\n    " + CndToStr(kind);
  return out;
}

void QueryResult::Clear()
{
  m_Reserved = 0;
  m_ChlTestId = VYK90::ChlTestIdS();
  m_TestInfo.Reset();
  m_Barcode = VYK90::ChlBarcodeS();
}

uint32_t QueryResult::Pack(uint8_t* buf, uint32_t room, std::string& error) const
{
  std::string reason;
  const uint32_t chl = VYK90::ToQueryChl(m_ChlTestId, true, buf, room, reason);
  // A result other than 19 ends the packing before room - chl is computed; that subtraction is
  // unsigned and would wrap to a huge room if chl were larger than room.
  if (chl != kQueryChlSize) {
    error = "打包通道信息失败: " + reason;
    return 0;
  }
  const uint32_t test = m_TestInfo.Encode(buf + chl, room - chl, reason);
  if (test == 0) {
    error = "打包测试信息失败: " + reason;
    return 0;
  }
  // Here 19 + 385 = 404 bytes are used, so a barcode block without entries ends at 404 + 82 = 486.
  const uint32_t used = chl + test;
  const uint32_t barcode = m_Barcode.Pack(buf + used, room - used, reason);
  if (barcode == 0) {
    error = "打包条码信息失败: " + reason;
    return 0;
  }
  return used + barcode;
}
