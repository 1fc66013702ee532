/*
 * Turns the outcome of opening a test-data file into words, for the shell, the logs and the
 * command-line tools. Constant tables pair each code with a name and a Chinese and an English
 * message; a lookup by code picks the row, the language flag picks the column, and the detail from
 * the result is formatted into the text. The overloads without a flag take the language from the
 * language manager, the one piece of outside state read here. The tool functions build on the same
 * texts, fixed to Chinese and converted to UTF-8.
 */
#include "program/data/open_result.h"

#include <cstring>

#include "common/win_format.h"
#include "platform/base/codepage.h"
#include "language/multi_lang.h"

namespace {

// One row per code: its name, and its message in Chinese and in English. A message may hold one
// %I64u for the detail value.
template <class Code>
struct CodeText {
  Code code;
  const char* name;
  const wchar_t* chinese;
  const wchar_t* english;
};

// The row of a code; the fallback row for a code the table does not hold.
template <class Code, size_t N>
const CodeText<Code>& Find(const CodeText<Code> (&rows)[N], Code code, size_t fallback)
{
  // Rows are matched by their code, not by their position, so an enum value and its row number
  // need not agree, except for the fallback row.
  for (const CodeText<Code>& t : rows)
    if (t.code == code)
      return t;
  // The fallback is a row number, not a code: moving rows in a table can change which row an
  // unlisted code gets.
  return rows[fallback];
}

// The first five rows must stay in enum order, because Row uses the number of kReadFailed (4) as a
// row index. A placeholder may stand in one language only: kTooShort gives its size in English but
// not in Chinese.
constexpr CodeText<OpenCode> kTexts[] = {
    {OpenCode::kOk, "ok", L"", L""},
    {OpenCode::kMissing, "missing", L"文件不存在", L"The file does not exist."},
    {OpenCode::kNotAFile, "not a file", L"所选路径不是文件",
     L"The path names a folder, not a file."},
    {OpenCode::kNoPermission, "no permission", L"没有读取该文件的权限",
     L"There is no permission to read the file."},
    {OpenCode::kReadFailed, "read failed", L"读文件出错", L"The file could not be read."},
    {OpenCode::kTooShort, "too short", L"无效的QDR文件, 文件长度太小",
     L"Not a test-data file: the file is too short (%I64u bytes)."},
    {OpenCode::kBadMagic, "bad magic", L"文件标识不为: TARVOX",
     L"Not a test-data file: the file mark is not TARVOX."},
    {OpenCode::kUnknownVersion, "unknown version", L"无法识别的qdr文件版本(%I64u)",
     L"Unknown Qdr Version(%I64u)."},
    {OpenCode::kUnsupportedVersion, "unsupported version", L"不支持打开该版本的qdr文件(%I64u)",
     L"Test-data files of version %I64u cannot be opened."},
    {OpenCode::kBadRecordLength, "bad record length", L"无效的DF数据长度: %I64u, 有效范围 36 - 804",
     L"Invalid record length %I64u; records of 36 to 804 bytes can be read."},
    {OpenCode::kRegionPastEnd, "region past the end", L"记录数据区的起始位置(%I64u)超出文件末尾",
     L"The record region (at byte %I64u) starts past the end of the file."},
    {OpenCode::kDamagedSteps, "damaged step section", L"工步信息损坏, 无法确定记录数据长度",
     L"The step section is damaged and the record length cannot be found."},
    {OpenCode::kNoRecords, "no records", L"文件中没有完整的记录数据",
     L"The file holds no whole record."},
    {OpenCode::kNoMemory, "no memory", L"no memory error!", L"no memory error!"},
    {OpenCode::kNotRegular, "not a regular file", L"不是普通文件",
     L"The path names a pipe, device or socket, not a regular file."},
    {OpenCode::kBadRecords, "records disagree with the steps",
     L"记录数据与工步信息中的记录长度(%I64u)不符, 无法确定记录数据长度",
     L"The records do not match the record length of the step section (%I64u bytes), and no "
     L"record length can be found in them."},
};

const CodeText<OpenCode>& Row(OpenCode code)
{
  // A code without a row is reported as a read failure: kReadFailed is 4, and row 4 of kTexts is
  // "read failed".
  return Find(kTexts, code, static_cast<size_t>(OpenCode::kReadFailed));
}

// One row per kind of damage; each message holds one %I64u for the records kept (after the %s
// of the sections, for sections past the end).
constexpr CodeText<DamageCode> kDamageTexts[] = {
    {DamageCode::kNone, "none", L"", L""},
    {DamageCode::kRegionPastEnd, "region past the end",
     L"文件已损坏: 记录数据区超出文件末尾, 只显示文件中的 %I64u 条完整记录",
     L"The file is damaged: its record region reaches past the end of the file. The %I64u whole "
     L"records in the file are shown."},
    {DamageCode::kRegionOverSection, "region over a section",
     L"文件已损坏: 记录数据区与文件中的其他数据重叠, 只显示其前的 %I64u 条完整记录",
     L"The file is damaged: its record region runs into the file's other sections. The %I64u "
     L"whole records before them are shown."},
    {DamageCode::kCutInRecord, "cut inside a record",
     L"文件已损坏: 文件在一条记录中间结束, 只显示其前的 %I64u 条完整记录",
     L"The file is damaged: it ends inside a record. The %I64u whole records before it are "
     L"shown."},
    {DamageCode::kSectionPastEnd, "sections past the end",
     L"文件已损坏: 文件末尾截断了%s, 无法读取; 显示文件中的 %I64u 条完整记录",
     L"The file is damaged: the end of the file cuts off its %s, which cannot be read. The "
     L"%I64u whole records in the file are shown."},
    {DamageCode::kStepsUnreadable, "step section unreadable",
     L"文件已损坏: 工步信息无法读取, 记录中电压、电流、容量、能量以外的数据不显示; 显示文件中的 "
     L"%I64u 条完整记录",
     L"The file is damaged: its step information cannot be read, so the records' values other "
     L"than voltage, current, capacity and energy are not shown. The %I64u whole records in the "
     L"file are shown."},
    {DamageCode::kRegionNotWholeRecords, "region not whole records",
     L"文件已损坏: 记录数据区的长度不是整数条记录, 只显示其中的 %I64u 条完整记录",
     L"The file is damaged: its record region is not a whole number of records long. The %I64u "
     L"whole records in it are shown."},
};

// The sections a damaged file may lack, by directory entry, as the damage text names them.
struct SectionName {
  // The directory entry number is also the bit number in OpenDamage::sections, so entry 14 is
  // tested as 0x4000.
  int entry;
  const wchar_t* chinese;
  const wchar_t* english;
};
// The order of the rows is the order of the names in the warning. A mask bit without a row here
// adds no name.
constexpr SectionName kSectionNames[] = {
    {0, L"设备信息", L"device information"},
    {1, L"测试信息", L"test information"},
    {2, L"工步信息", L"step information"},
    {6, L"工步终止数据", L"step-end records"},
    {8, L"开路电压", L"open-circuit voltages"},
    {10, L"DCR信息", L"DC internal resistance records"},
    {11, L"辅助通道DCR信息", L"auxiliary-channel DC internal resistance records"},
    {14, L"扩展日志信息", L"extended log"},
};

// The named sections of a mask, in directory order: "测试信息、工步信息" or "test information,
// step information".
std::wstring SectionList(uint16_t sections, bool english)
{
  // For a mask of 0x0006, bits 1 and 2 are set: the first match adds its name alone, the second
  // adds the separator and then its name. An empty mask gives an empty string.
  std::wstring out;
  for (const SectionName& s : kSectionNames) {
    if ((sections & (1u << s.entry)) == 0)
      continue;
    if (!out.empty())
      out += english ? L", " : L"、";
    out += english ? s.english : s.chinese;
  }
  return out;
}

const CodeText<DamageCode>& DamageRow(DamageCode code)
{
  // Row 0 is kNone, so a code without a row gets the name "none" and empty messages.
  return Find(kDamageTexts, code, 0);
}

bool English()
{
  // Type 1 selects English; every other value falls to Chinese.
  return MultiLang::MultiLangMng::Instance().GetCurLangType() == 1;
}

}  // namespace

const char* OpenCodeName(OpenCode code)
{
  // The pointer is to a literal in a constant table: it stays valid for the whole run and must not
  // be freed.
  return Row(code).name;
}

std::wstring OpenResultText(const OpenResult& result, bool english)
{
  const CodeText<OpenCode>& t = Row(result.code);
  const wchar_t* format = english ? t.english : t.chinese;
  // The test is made on the message in the chosen language. With kTooShort and a value of 1023,
  // the English text goes on to be formatted as "(1023 bytes)", while the Chinese one has no
  // placeholder and is returned as it stands.
  if (std::wcsstr(format, L"%I64u") == nullptr)
    return format;
  return NS_ZEQ::FormatW(format, result.value);
}

std::wstring OpenResultText(const OpenResult& result)
{
  return OpenResultText(result, English());
}

const char* DamageCodeName(DamageCode code)
{
  return DamageRow(code).name;
}

std::wstring OpenDamageText(const OpenDamage& damage, bool english)
{
  // Leaving here keeps the empty messages of the kNone row from being formatted.
  if (!damage.Damaged())
    return std::wstring();
  const CodeText<DamageCode>& t = DamageRow(damage.code);
  // This is the one damage whose message takes two arguments, the section names for %s and then
  // the count for %I64u, so both languages must keep that order. The temporary list lives until
  // the end of the full expression, which keeps its c_str() valid during the call.
  if (damage.code == DamageCode::kSectionPastEnd)
    return NS_ZEQ::FormatW(english ? t.english : t.chinese,
                           SectionList(damage.sections, english).c_str(), damage.recordsKept);
  return NS_ZEQ::FormatW(english ? t.english : t.chinese, damage.recordsKept);
}

std::wstring OpenDamageText(const OpenDamage& damage)
{
  return OpenDamageText(damage, English());
}

std::string ToolOpenCause(const OpenResult& result)
{
  // The language is fixed to Chinese, whatever the language manager says. The system's words are
  // added after the conversion, as bytes that are already narrow.
  std::string text = platform::WideToUtf8(OpenResultText(result, false));
  // The system's own words where it refused (a name too long, an input/output error).
  if (result.code == OpenCode::kReadFailed && result.systemError != 0)
    text += std::string(" (") + std::strerror(result.systemError) + ")";
  return text;
}

std::string ToolDamageWarning(const OpenDamage& damage, const std::string& path)
{
  // The path is appended unconverted, so the caller supplies it in the encoding the output needs.
  // Damaged() is not tested here: for an undamaged file the line would hold the warning label and
  // the path with no message between them.
  return platform::WideToUtf8(L"警告: " + OpenDamageText(damage, false) + L"  文件: ") + path;
}
