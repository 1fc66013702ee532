/*
 * Builds the record codecs' failure and dump texts from language texts, and forwards the small
 * conversions to common helpers.
 */
#include "records/record_text.h"

#include "common/conversions.h"
#include "language/multi_lang.h"
#include "language/type_names.h"

namespace VYK90 {
namespace records_detail {

const char kPackFailedLead[] = "打包失败: ";
const char kUnpackFailedLead[] = "解包失败: ";

std::string LangText(int id)
{
  return MultiLang::MultiLangMng::Instance().GetLangStr(id);
}

std::string Dec(uint64_t v)
{
  return UInt64ToStr(v);
}

std::string ShortBufferText(uint64_t given, uint64_t needed, int firstTextId)
{
  // For given 10 and needed 18 the result is the first text, "10, ", text 842 and "18".
  return LangText(firstTextId) + Dec(given) + ", " + LangText(842) + Dec(needed);
}

std::string NewerVersionText(uint32_t found)
{
  // This build's own version is named first, then the one found.
  return LangText(759) + SwjVerName(kRecordVersion) + ", " + LangText(760) + SwjVerName(found) +
         LangText(761);
}

std::string OlderVersionText(uint32_t found)
{
  return LangText(762) + SwjVerName(found) + ", " + LangText(763);
}

std::string SwjVerName(uint32_t code)
{
  return SwjVerToStr(code);
}

std::string DevTypeName(uint32_t code)
{
  return DevTypeToStr(code);
}

bool IsValidDataKind(uint32_t code)
{
  return IsValidDFKind(code);
}

std::string TimeMsText(uint64_t t)
{
  return TimeMsToStr(t);
}

std::string FixedField(const char* field, size_t width)
{
  // The helper takes a 32-bit width, so the field width must fit in that.
  return FixedFieldToStr(field, static_cast<uint32_t>(width));
}

}  // namespace records_detail
}  // namespace VYK90
