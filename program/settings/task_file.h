// Task files for the sibling programs: the data downloader (Dastrel) and the report-setting
// program (Sorvane). A task file is an XML document made from the empty template (g_EmptyXmlDoc:
// declaration naming GB2312, root element "root") under whose root TasksS::ToXml adds one "Tasks"
// element: the database connection, output folder and caller, and one "Task" child per channel.
//
//   <root>
//       <Tasks VerSWJ="12" VerSWJStr=".." User Time Dir DBServerAddr DBUser DBPassWord DBPort
//              DBName Hwnd  ChlCount CmdFrProc>
//           <Task VerSWJ VerSWJStr ShowUI .. AuxChlCount AuxChlIndex1 .. AuxChlIndexN .. />
//       </Tasks>
//   </root>
//
// Attributes appear in the order in which ToXml sets them (ChlCount and CmdFrProc are set after
// the children). Numbers are the "%d" text of their signed 32-bit view, so an unsigned 32-bit value
// above 0x7FFFFFFF is written negative, as the siblings read it. Times are TimeMsToStr texts.
//
// Texts are narrow code page 936 (GBK) bytes; the file is code page 936 although its declaration
// names GB2312. The XML library escapes attribute values (& < > " '), and since no GBK trail byte
// is one of those characters, a character whose second byte is 0x5C ('\') passes unchanged. A text
// that code page 936 cannot hold (bytes that are not GBK, or control characters other than tab,
// line feed and carriage return, which XML 1.0 cannot carry) is never written changed: ToXml
// refuses the whole list and names the fields (never their values) in its error text.
//
// The task list carries the database password because the sibling reads it from the file: it is
// never logged (error texts name fields only), and SaveTaskFile gives the file mode 0600.
//
// The records are plain values; the functions keep no state and may run on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TiXmlDocument;
class TiXmlElement;

// Version of the task-file records, set first on "Tasks" and on every "Task".
inline constexpr int32_t kTaskVerSWJ = 12;
inline constexpr char kTaskVerSWJStr[] = "9.1.4.5.20210916.R5";

// The connection the siblings use: the test system's client login on its database.
inline constexpr char kTaskDBUser[] = "VykClient";
inline constexpr char kTaskDBName[] = "vyk63";
inline constexpr char kTaskDBPort[] = "3307";

// Values of TaskS::State (names: TaskStateToStr).
enum TaskState : int32_t {
  kTaskInvalid = 0,
  kTaskStart = 1,
  kTaskStop = 2,
  kTaskCancel = 3,
  kTaskFail = 4,
  kTaskCurrDownload = 5,
  kTaskContinue = 6,
  kTaskUnfinished = 7,
  kTaskFinished = 255,
};

// Values of TaskS::DwndData: the sections of a test-data file and of the database that the
// downloader fetches (names: DownloadKindToStr). 16 is unused.
enum DownloadKind : int32_t {
  kDownloadInvalid = 0,
  kDownloadDevInfo = 1,
  kDownloadTestInfo = 2,
  kDownloadStepInfo = 3,
  kDownloadRTInfo = 4,
  kDownloadLogInfo = 5,
  kDownloadStepEndInfo = 6,
  kDownloadStepEndVoltInfo = 7,
  kDownloadOpenVoltInfo = 8,
  kDownloadDcrInfo = 9,
  kDownloadCycleStack = 10,
  kDownloadBoxPicInfo = 11,
  kDownloadLogExInfo = 12,
  kDownloadDFInfo = 13,
  kDownloadAuxDFInfo = 14,
  kDownloadCalPosInfo = 15,
  kDownloadChlImageInfo = 17,
  kDownloadError = 254,
  kDownloadFinish = 255,
};

// Name of a task state; "无效值" (code page 936) for a value without one.
const char* TaskStateToStr(int32_t state);
// Name of a download kind; "Invid" for 16 and for every value without a name.
const char* DownloadKindToStr(int32_t kind);

// One channel's task. Fields are named as the attributes that carry them; those marked "not
// written" are carried for the record's shape only. Copied and moved member by member.
struct TaskS {
  uint8_t ShowUI = 0;                // whether the sibling shows its window
  int32_t ExportType = 0;            // downloader callers 4; report callers 3 for several tasks
  uint8_t ReportExport = 0;          // report export wanted
  uint8_t LastUnfinished = 0;        // continue an unfinished task
  uint8_t OpenQdr = 0;               // open the resulting test-data file
  std::string SaveAs;                // folder of the result file, with its trailing separator
  std::string Name;                  // file name of the result file
  std::string Reserved1, Reserved2;  // not written
  std::array<uint8_t, 64> ReservedBlock{};  // not written

  // The channel.
  uint8_t DevType = 0;
  uint16_t ChlIdLength = 12;  // not written
  uint16_t MidDevID = 0;
  uint32_t MidNuid = 0;
  uint32_t UnitNuid = 0;
  uint8_t UnitID = 0;
  uint8_t PhyChlID = 0;
  uint8_t ChlIDRow = 0;
  uint8_t ChlIDCol = 0;
  uint8_t ChlIDAuxChlIndex = 0;

  // The test.
  int32_t TestID = 0;                  // test id in the database
  int32_t DataSN = 0;                  // data serial number
  int32_t Reserved3 = 0;               // not written
  uint64_t BgnTestTime = 0;            // microseconds since 1970-01-01
  uint64_t EndTestTime = 0;            // microseconds since 1970-01-01
  std::vector<uint8_t> AuxChlIndexes;  // written as AuxChlCount and AuxChlIndex1 .. n

  // Progress, as the sibling reports it.
  uint8_t IsChlOrAuxChl = 0;             // main channel or auxiliary channel
  uint8_t CurrDowdPre = 0;               // current download progress
  int32_t Reserved4 = 0;                 // not written
  int32_t WriteLen = 0;                  // bytes written
  int32_t FileLen = 0;                   // file length
  int32_t State = kTaskInvalid;          // TaskState
  int32_t DwndData = kDownloadInvalid;   // DownloadKind being downloaded
  uint8_t Reserved5 = 0, Reserved6 = 0;  // not written
  std::string strLastTable;              // last database table read (64 characters reserved)
  uint8_t Reserved7 = 0;                 // not written
  uint8_t HasDF = 0;                     // detail data present
  std::string HasDFPath;                 // path of the detail data

  // Partial download.
  uint8_t SubDlwnType = 0;    // 1 partial, 0 whole
  uint32_t SubBgnDataSN = 0;  // first data serial number
  uint32_t SubEndDataSN = 0;  // last data serial number
  int32_t SubBgnTime = 0;
  int32_t SubEndTime = 0;

  // Adds one "Task" element at the end of the children of `tasks` (the "Tasks" element). False
  // with the error text "pTask 为 NULL" when it is null. Texts are not checked here (TasksS::ToXml
  // checks the whole list first).
  bool ToXml(TiXmlElement* tasks, std::string& error) const;
};

// A task list for a sibling program.
struct TasksS {
  TasksS();  // Dir is the program folder (GetModuleDirA) + "QdrData"; the task list is empty

  uint8_t ReservedFlag1 = 0;  // not written
  std::string DBServerAddr;   // database server address
  std::string DBUser;
  std::string DBPassWord;  // the password setting; never logged
  std::string DBPort;
  std::string DBName;           // database schema
  uint8_t ReservedFlag2 = 0;    // not written
  std::string User;             // user of the program
  std::string Time;             // when the task was made
  std::string Dir;              // output folder
  std::vector<TaskS> TaskList;  // one task a channel
  int32_t CmdFrProc = 0;        // calling command: 1 database refresh, 0 report export
  int32_t Reserved1 = 30;       // not written
  int16_t Reserved2 = 0;        // not written
  int32_t Hwnd = 0;             // window handle of the caller; no caller sets it
  int32_t Reserved3 = 0;        // not written

  // Adds the "Tasks" element at the end of the children of `parent` and fills it, one "Task" per
  // task in list order. False, adding nothing, when `parent` is null (error text "pTasks 为
  // NULL") or a text of the list or of a task is not one code page 936 can hold (the error text
  // names every such field, e.g. "Task 2 Name").
  bool ToXml(TiXmlElement* parent, std::string& error) const;

  // The names of the fields whose texts a task file cannot carry unchanged; empty when all can.
  std::vector<std::string> UnwritableTexts() const;
};

// True when the text is code page 936 that an XML 1.0 attribute can carry unchanged: every byte
// sequence is GBK and no control character other than tab, line feed and carriage return occurs.
bool IsTaskFileText(const std::string& gbk);

// Parses the empty template into `doc` and lets the list fill its root. The result and error text
// are those of TasksS::ToXml; the document holds at least the template afterwards, so a caller
// that logs a failure can still save it.
bool BuildTaskDocument(const TasksS& tasks, TiXmlDocument& doc, std::string& error);

// The document as the XML library prints it (the text of a task file).
std::string TaskDocumentText(const TiXmlDocument& doc);

// Writes the document's text to `gbkPath` (code page 936, either separator; the folder must
// exist) through a temporary file of mode 0600 in the same folder, synced and then renamed over
// the path, so the file is never seen half written nor readable by others. False with an error
// text naming the step that failed (never the content); the temporary file is removed then.
bool SaveTaskFile(const TiXmlDocument& doc, const std::string& gbkPath, std::string& error);
