/*
 * Turns a task list into a TinyXML document and puts that document on disk. BuildTaskDocument
 * parses the empty template and calls TasksS::ToXml, which checks the texts of the whole list
 * before it adds the first element and then has each TaskS append its own. SaveTaskFile prints the
 * finished document to memory and writes it through a temporary file that is renamed at the end.
 * Building and saving are separate calls joined only by the document, and each reports failure by
 * a false result and an error text.
 */
#include "program/settings/task_file.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <tinyxml.h>

#include "common/conversions.h"
#include "common/file_utils.h"
#include "common/shared_constants.h"
#include "platform/base/codepage.h"

namespace {

// An unknown state stays distinct from kTaskInvalid, whose name is "Invid". An unknown kind does
// not: its text equals the name of kDownloadInvalid.
constexpr char kInvalidStateName[] = "无效值";
constexpr char kInvalidKindName[] = "Invid";
constexpr mode_t kTaskFileMode = 0600;

struct Name {
  int32_t value;
  const char* name;
};

// These names are written to the file as the State attribute, so they are part of its format. Some
// differ from their enumerators, such as "Unfinish" for kTaskUnfinished.
constexpr Name kStateNames[] = {
    {kTaskInvalid, "Invid"},     {kTaskStart, "Start"},         {kTaskStop, "Stop"},
    {kTaskCancel, "Cancel"},     {kTaskFail, "Fail"},           {kTaskCurrDownload, "CurrDownload"},
    {kTaskContinue, "Continue"}, {kTaskUnfinished, "Unfinish"}, {kTaskFinished, "Finish"},
};

constexpr Name kKindNames[] = {
    {kDownloadInvalid, "Invid"},
    {kDownloadDevInfo, "DevInfo"},
    {kDownloadTestInfo, "TestInfo"},
    {kDownloadStepInfo, "StepInfo"},
    {kDownloadRTInfo, "RTInfo"},
    {kDownloadLogInfo, "LogInfo"},
    {kDownloadStepEndInfo, "StepEndInfo"},
    {kDownloadStepEndVoltInfo, "StepEndVoltInfo"},
    {kDownloadOpenVoltInfo, "OpenVoltInfo"},
    {kDownloadDcrInfo, "DcrInfo"},
    {kDownloadCycleStack, "CycleStack"},
    {kDownloadBoxPicInfo, "BoxPicInfo"},
    {kDownloadLogExInfo, "LogExInfo"},
    {kDownloadDFInfo, "DFInfo"},
    {kDownloadAuxDFInfo, "AuxDFInfo"},
    {kDownloadCalPosInfo, "CalPosInfo"},
    {kDownloadChlImageInfo, "ChlImageInfo"},
    {kDownloadError, "Error"},
    {kDownloadFinish, "Finish"},
};

// The table's length is deduced from the array, so a new row needs no other change. `other` is
// returned when no row has the value.
template <size_t N>
const char* Lookup(const Name (&table)[N], int32_t value, const char* other)
{
  for (const Name& n : table)
    if (n.value == value)
      return n.name;
  return other;
}

// "%d" of the signed 32-bit view of a value.
std::string SignedText(int64_t value)
{
  // The 64-bit parameter holds every field type without loss, and the casts then keep the low 32
  // bits: 3000000000 becomes -1294967296.
  return IntToStr(static_cast<int32_t>(static_cast<uint32_t>(value)));
}

void SetNumber(TiXmlElement* e, const char* name, int64_t value)
{
  e->SetAttribute(name, SignedText(value).c_str());
}

void SetText(TiXmlElement* e, const char* name, const std::string& text)
{
  e->SetAttribute(name, text.c_str());
}

void SetVersion(TiXmlElement* e)
{
  SetNumber(e, g_VerSWJKey, kTaskVerSWJ);
  SetText(e, g_VerSWJStrKey, kTaskVerSWJStr);
}

TiXmlElement* AddChild(TiXmlElement* parent, const char* name)
{
  // The parent takes ownership of the new element and frees it with the tree, so callers must not
  // delete the pointer.
  return parent->LinkEndChild(new TiXmlElement(name))->ToElement();
}

// The texts of a list and of a task, each with the name of the attribute that carries it.
std::vector<std::pair<const char*, const std::string*>> ListTexts(const TasksS& t)
{
  // The pointers lead into `t` and hold only while it lives unchanged. UnwritableTexts and
  // TasksS::ToXml both walk this list, so the texts checked are the texts written.
  return {{"User", &t.User},     {"Time", &t.Time},
          {"Dir", &t.Dir},       {"DBServerAddr", &t.DBServerAddr},
          {"DBUser", &t.DBUser}, {"DBPassWord", &t.DBPassWord},
          {"DBPort", &t.DBPort}, {"DBName", &t.DBName}};
}

std::vector<std::pair<const char*, const std::string*>> TaskTexts(const TaskS& t)
{
  // Only the check uses this list; TaskS::ToXml sets the same attributes by itself. A new free
  // text of a task must be added in both places, or it is written unchecked.
  return {{"SaveAs", &t.SaveAs},
          {"Name", &t.Name},
          {"strLastTable", &t.strLastTable},
          {"HasDFPath", &t.HasDFPath}};
}

// A single write may take only part of the bytes, so the loop goes on from `done`. On failure
// errno holds the cause, which SaveTaskFile puts in its error text.
bool WriteAll(int fd, const std::string& bytes)
{
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so one is supplied for the caller to report.
      if (n == 0)
        errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

const char* TaskStateToStr(int32_t state)
{
  return Lookup(kStateNames, state, kInvalidStateName);
}

const char* DownloadKindToStr(int32_t kind)
{
  return Lookup(kKindNames, kind, kInvalidKindName);
}

bool IsTaskFileText(const std::string& gbk)
{
  for (const wchar_t c : platform::GbkToWide(gbk)) {
    if (c == L'\xFFFD')  // GBK holds no U+FFFD: the decoder met bytes that are not GBK
      return false;
    if (c < 0x20 && c != L'\t' && c != L'\n' && c != L'\r')
      return false;
  }
  return true;
}

bool TaskS::ToXml(TiXmlElement* tasks, std::string& error) const
{
  if (tasks == nullptr) {
    error = "pTask 为 NULL";
    return false;
  }
  TiXmlElement* e = AddChild(tasks, "Task");
  SetVersion(e);
  SetNumber(e, "ShowUI", ShowUI);
  SetNumber(e, "ExportType", ExportType);
  SetNumber(e, "ReportExport", ReportExport);
  SetNumber(e, "LastUnfinished", LastUnfinished);
  SetNumber(e, "OpenQdr", OpenQdr);
  SetText(e, "SaveAs", SaveAs);
  SetText(e, "Name", Name);
  SetNumber(e, "MidDevID", MidDevID);
  SetNumber(e, "DevType", DevType);
  SetNumber(e, "MidNuid", MidNuid);
  SetNumber(e, "UnitNuid", UnitNuid);
  SetNumber(e, "UnitID", UnitID);
  SetNumber(e, "PhyChlID", PhyChlID);
  SetNumber(e, "ChlIDRow", ChlIDRow);
  SetNumber(e, "ChlIDCol", ChlIDCol);
  SetNumber(e, "ChlIDAuxChlIndex", ChlIDAuxChlIndex);
  SetNumber(e, "TestID", TestID);
  SetNumber(e, "DataSN", DataSN);
  SetText(e, "BgnTestTime", TimeMsToStr(BgnTestTime));
  SetText(e, "EndTestTime", TimeMsToStr(EndTestTime));
  SetNumber(e, "IsChlOrAuxChl", IsChlOrAuxChl);
  // The kind, like State below, goes out as its name and not as its number.
  SetText(e, "DwndData", DownloadKindToStr(DwndData));
  SetNumber(e, "CurrDowdPre", CurrDowdPre);
  SetNumber(e, "WriteLen", WriteLen);
  SetNumber(e, "FileLen", FileLen);
  SetText(e, "strLastTable", strLastTable);
  SetText(e, "State", TaskStateToStr(State));
  SetNumber(e, "AuxChlCount", static_cast<int64_t>(AuxChlIndexes.size()));
  // Attribute names count from 1: two auxiliary channels give AuxChlCount 2 with AuxChlIndex1 and
  // AuxChlIndex2, and none gives a count of 0 and no index attributes.
  for (size_t i = 0; i < AuxChlIndexes.size(); ++i)
    SetNumber(e, ("AuxChlIndex" + std::to_string(i + 1)).c_str(), AuxChlIndexes[i]);
  SetNumber(e, "HasDF", HasDF);
  SetText(e, "HasDFPath", HasDFPath);
  SetNumber(e, "SubDlwnType", SubDlwnType);
  SetNumber(e, "SubBgnDataSN", SubBgnDataSN);
  SetNumber(e, "SubEndDataSN", SubEndDataSN);
  SetNumber(e, "SubBgnTime", SubBgnTime);
  SetNumber(e, "SubEndTime", SubEndTime);
  return true;
}

// No separator is put between the two parts, so the folder text must already end with one.
TasksS::TasksS() : Dir(GetModuleDirA() + "QdrData") {}

std::vector<std::string> TasksS::UnwritableTexts() const
{
  std::vector<std::string> fields;
  for (const auto& [name, text] : ListTexts(*this))
    if (!IsTaskFileText(*text))
      fields.emplace_back(name);
  for (size_t i = 0; i < TaskList.size(); ++i)
    for (const auto& [name, text] : TaskTexts(TaskList[i]))
      if (!IsTaskFileText(*text))
        fields.push_back("Task " + std::to_string(i + 1) + " " + name);
  return fields;
}

bool TasksS::ToXml(TiXmlElement* parent, std::string& error) const
{
  if (parent == nullptr) {
    error = "pTasks 为 NULL";
    return false;
  }
  // The check comes before AddChild, so a refused list leaves no partly filled "Tasks" element
  // under the parent.
  const std::vector<std::string> bad = UnwritableTexts();
  if (!bad.empty()) {
    // Only field names are appended, because the texts include DBPassWord and callers may log this
    // error.
    error = "代码页 936 的 XML 属性无法保存的文本:";
    for (const std::string& field : bad)
      error += " " + field;
    return false;
  }
  TiXmlElement* e = AddChild(parent, "Tasks");
  SetVersion(e);
  for (const auto& [name, text] : ListTexts(*this))
    SetText(e, name, *text);
  SetNumber(e, "Hwnd", Hwnd);
  std::string ignored;  // a task under a present element cannot fail
  for (const TaskS& task : TaskList)
    task.ToXml(e, ignored);
  // Attributes print in the order they were set, inside the start tag, so these two follow Hwnd
  // there although the children were added before them.
  SetNumber(e, "ChlCount", static_cast<int64_t>(TaskList.size()));
  SetNumber(e, "CmdFrProc", CmdFrProc);
  return true;
}

bool BuildTaskDocument(const TasksS& tasks, TiXmlDocument& doc, std::string& error)
{
  // Parse adds to what a document already holds. Without Clear, a reused document would keep its
  // old root, and FirstChildElement would find that one first.
  doc.Clear();
  doc.Parse(g_EmptyXmlDoc, nullptr, TIXML_ENCODING_LEGACY);
  // If the template gave no "root", the null pointer reaches ToXml, which reports it as an error.
  return tasks.ToXml(doc.FirstChildElement("root"), error);
}

std::string TaskDocumentText(const TiXmlDocument& doc)
{
  TiXmlPrinter printer;
  // Printing to memory leaves the file handling to SaveTaskFile, which needs the descriptor for
  // the mode and the sync.
  doc.Accept(&printer);
  return std::string(printer.CStr(), printer.Size());
}

bool SaveTaskFile(const TiXmlDocument& doc, const std::string& gbkPath, std::string& error)
{
  const std::string path = NativePath(gbkPath);
  // The temporary name extends the target path, so both lie in the same folder; rename cannot move
  // a file across file systems.
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());  // created with mode 0600
  if (fd < 0) {
    error = std::string("创建临时文件失败: ") + std::strerror(errno);
    return false;
  }
  const char* step = nullptr;
  int cause = 0;
  // errno is copied at once, since the later close and unlink calls may overwrite it before the
  // error text is built.
  auto fail = [&](const char* what) {
    step = what;
    cause = errno;
  };
  // The mode is set before any content is written, and fchmod, unlike file creation, ignores the
  // umask. The chain stops at the first failure. The sync comes before the rename so that the
  // final name does not point to data still waiting to reach the disk.
  if (::fchmod(fd, kTaskFileMode) != 0)
    fail("设置文件权限失败");
  else if (!WriteAll(fd, TaskDocumentText(doc)))
    fail("写入临时文件失败");
  else if (::fsync(fd) != 0)
    fail("同步临时文件失败");
  // The descriptor is closed whatever happened before, but a close error is recorded only when no
  // earlier step failed, so the first cause is the one reported.
  if (::close(fd) != 0 && step == nullptr)
    fail("关闭临时文件失败");
  if (step == nullptr && std::rename(temp.c_str(), path.c_str()) != 0)
    fail("替换任务文件失败");
  // On each failure path the rename has not taken effect, so an earlier task file at the path is
  // still intact and only the temporary one is removed.
  if (step != nullptr) {
    error = std::string(step) + ": " + std::strerror(cause);
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}
