/*
 * Sets up the two 1,024-byte file heads and turns them into readable dumps. Each ToStr pairs
 * language text ids with pointers to its own directory entries and hands them to DumpHead, which
 * writes the common start and one line per entry through SegInfo::ToStr.
 */
#include "records/qdr_head.h"

#include <cstring>

#include "common/qdr_codes.h"
#include "records/record_text.h"

namespace VYK90 {

namespace rd = records_detail;

namespace {

// The line of a head dump that shows one directory entry.
struct DumpLine {
  int label;
  const SegInfo* seg;
};

// Works for both heads because it reads only members they share; the entries come in as pointers
// since their offsets differ. The array reference fixes the table at 14 lines at compile time.
template <typename Head>
std::string DumpHead(const char* name, const Head& h, const DumpLine (&lines)[14])
{
  std::string s = name;
  s += "\n";
  // Magic and TimeStamp have no terminator, so their width must be passed along.
  s += rd::LangText(1147) + rd::FixedField(h.Magic, sizeof h.Magic) + ", ";
  s += rd::LangText(1148) + rd::FixedField(h.TimeStamp, sizeof h.TimeStamp) + ", ";
  s += rd::LangText(1149) + rd::Dec(h.QdrVer) + ", ";
  s += rd::LangText(1150) + rd::SwjVerName(h.VerSWJ) + "\n";
  for (const DumpLine& line : lines)
    s += rd::LangText(line.label) + line.seg->ToStr() + "\n";
  return s;
}

}  // namespace

std::string SegInfo::ToStr() const
{
  return rd::LangText(1145) + rd::Dec(Pos) + ", " + rd::LangText(1146) + rd::Dec(Len);
}

st_QDR_HeadInfo::st_QDR_HeadInfo()
{
  // Clearing has to come first, or it would wipe the values set below.
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  RecordDataSeg.Pos = kQdrHeadSize;
  VerSWJ = kRecordVersion;
}

std::string st_QDR_HeadInfo::ToStr() const
{
  // The auxiliary-channel record data entry is not shown.
  const DumpLine lines[14] = {
      {1151, &DevInfoSeg},     {1152, &TestInfoSeg},    {1153, &StepInfoSeg},
      {1154, &RealInfoSeg},    {1155, &RecordDataSeg},  {1157, &LogInfoSeg},
      {1158, &StepEndDataSeg}, {1159, &StepEndVoltSeg}, {1160, &OpenVoltSeg},
      {1161, &DcrInfoSeg},     {1175, &AuxDcrInfoSeg},  {1162, &PicInfoSeg},
      {1176, &ExtLogInfoSeg},  {1163, &SegPosSeg},
  };
  return DumpHead("VYK90::st_QDR_HeadInfo::ToStr", *this, lines);
}

st_QDR_HeadInfo_9022::st_QDR_HeadInfo_9022()
{
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  VerSWJ = kRecordVersion;
  // sizeof Magic is 6, so the literal's terminator is not copied into the time stamp.
  std::memcpy(Magic, "TARVOX", sizeof Magic);
  std::memcpy(TimeStamp, "20210916", sizeof TimeStamp);
  RecordDataSeg.Pos = kQdrHeadSize;
  QdrVer = kQdrFormat9022;
  ViewLayoutSeg.Len = 0;
  HeadFlag = 0;
}

std::string st_QDR_HeadInfo_9022::ToStr() const
{
  // The channel-image entry and the fields after the directory, except the head text, are not
  // shown.
  const DumpLine lines[14] = {
      {1151, &DevInfoSeg},     {1152, &TestInfoSeg},    {1153, &StepInfoSeg},
      {1154, &RealInfoSeg},    {1155, &RecordDataSeg},  {1157, &LogInfoSeg},
      {1158, &StepEndDataSeg}, {1159, &StepEndVoltSeg}, {1160, &OpenVoltSeg},
      {1161, &DcrInfoSeg},     {1175, &AuxDcrInfoSeg},  {1162, &PicInfoSeg},
      {1176, &ExtLogInfoSeg},  {1163, &SegPosSeg},
  };
  std::string s = DumpHead("VYK90::st_QDR_HeadInfo_9022::ToStr", *this, lines);
  // DumpHead already ends with a line break, so a non-empty text follows after a blank line.
  std::string text = rd::FixedField(HeadText, sizeof HeadText);
  if (!text.empty())
    s += "\n" + text;
  return s;
}

}  // namespace VYK90
