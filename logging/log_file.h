// The process-wide daily log of a deliverable.
//
// CLogFile writes one text file per process and per day, named from the log name (a path
// prefix), the local date and the process id: "<log name>YYYYMMDD_<pid>.log". Every line is
//   [YYYY-MM-DD hh:mm:ss:mmm <level name>] <text>CR LF
// and is flushed before the call returns. Each of the levels 0 (hint) to 6 (real-time verbose)
// has a switch; lines of a level that is switched off, and of any level outside 0..6, are not
// written. Every line carries a line key that selects a per-file cap: 10,001 lines per key and
// file (500,001 for key 8888); later lines of that key are dropped until the next file.
//
// All texts are narrow code page 936 bytes. The log name is a code page 936 path whose
// separators may be '\' or '/'; a name that is not absolute lies below the program's data folder
// (platform::WritableDataDir: the program folder when writable, else a per-user folder).
//
// Each deliverable has its own instance behind GetInstance(). Any thread may call any member;
// one re-entrant lock serialises them, so lines of several threads never interleave. The log
// never reports a failure to its caller: a line that cannot be written is dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "logging/locks.h"
#include "platform/base/clock.h"
#include "platform/base/file_io.h"

namespace logging {

// The levels of the log, each with its switch.
enum LogLevel : int {
  kHit = 0,  // hints
  kWarn = 1,
  kError = 2,
  kHighest = 3,  // the most serious errors
  kTrace = 4,
  kVerboseDF = 5,  // verbose data-file lines
  kVerboseRT = 6,  // verbose real-time lines
};

}  // namespace logging

// The time source of the log: local time of lines and file names, and whole seconds since
// 1970-01-01 for the configuration reload. Tests replace it; both pointers must be set.
struct CLogClock {
  platform::LocalTime (*NowLocal)();
  int64_t (*NowSeconds)();

  static CLogClock System();
};

class CLogFile {
public:
  // Size of the formatting buffer: a text and its terminator fit into it.
  static constexpr uint32_t kBufferSize = 131072;
  // Sizes of the log name and file path fields (with the terminator), and of the file name
  // formed from the log name (with the terminator). Longer names are refused.
  static constexpr size_t kNameSize = 520;
  static constexpr size_t kFileNameSize = 512;
  // Lines per key and file: the first line counts 0, so cap + 1 lines reach one file.
  static constexpr int kLineCap = 10000;
  static constexpr int kLineCapKey = 8888;
  static constexpr int kLineCapOfKey = 500000;

  // The process-wide log, built on first use (thread-safe) and destroyed at process exit.
  static CLogFile& GetInstance();

  CLogFile();
  virtual ~CLogFile();

  CLogFile(const CLogFile&) = delete;
  CLogFile& operator=(const CLogFile&) = delete;

  // Names the files of the log from now on: the next line opens "<name>YYYYMMDD_<pid>.log".
  // A null or empty name, or one of kNameSize bytes or more, changes nothing. Also reloads the
  // configuration and fills the message-code texts.
  void SetLogName(const char* name);

  // Formats a text (printf-style, with the Windows meaning of the format: %I64d, %S, ...) and
  // writes it as one line when the level is switched on. An empty text, or one that does not fit
  // the buffer with its terminator, writes nothing.
  void WriteLog(int level, int lineKey, const char* format, ...);

  // Writes `length` bytes of `text` as one line when the level is switched on. A null text or a
  // negative length writes nothing.
  void WriteBuf(int level, int lineKey, const char* text, int length);

  // Which calls CheckLevel counts: the database library counts levels 0, 3 and any level
  // outside 0..6; the program counts every level but 4.
  enum class CountingRule { Library, Program };
  void SetCountingRule(CountingRule rule) { m_countingRule.store(rule, std::memory_order_relaxed); }

  // The switch of a level. Calls are counted by the counting rule (the library's by default),
  // and every 1024th counted call reloads the configuration. Does not take the lock for the test
  // itself.
  bool CheckLevel(int level);

  // Closes the file and forgets the file path, the log name, the last configuration load and the
  // call counter. A later line opens the file of the unnamed log.
  void Close();

  // Creates one folder (its parent must exist). True when it was created or already existed;
  // false for a null path or any other failure. The path is a code page 936 path like a log name.
  bool CreateDir(const char* path);

  // Message codes (see message_codes.cpp). WriteCode writes the code's text at the code's level
  // with line key 0; WriteCodeEx appends ": " and the extra text when that is not empty, and uses
  // the caller's line key. A code without a text, or of a level switched off, writes nothing.
  void WriteCode(int code);
  void WriteCodeEx(int code, int lineKey, std::string extra);

  // The level of a message code from its category: 0, 1, 2, or -1 for a code in no range.
  static int GetCodeLevel(int code);

  // Replaces the file system (tests: an in-memory one). Closes the open file; the file system
  // must outlive the log or be replaced again. Takes the lock.
  void SetFileSystem(platform::FileSystem& files);

  // Replaces the time source (tests). Takes the lock.
  void SetClock(const CLogClock& clock);

private:
  // Re-reads the switches and the interval when the interval has passed. Caller holds the lock.
  void LoadLogCnfg();
  // Fills the message-code texts. Caller holds the lock.
  void InitCodeTexts();
  // The switch of levels 0..6; false for any other level.
  bool IsLevelOn(int level) const;
  // Makes sure that the file of the given day is open. Caller holds the lock.
  void OpenLogFile(const platform::LocalTime& now);
  // Whether the open file is gone from its folder, looked at the first time in each second.
  // Caller holds the lock.
  bool OpenFileRemoved();
  // Counts and caps, then writes head, text and CR LF and flushes; does not test the switch.
  // Caller holds the lock.
  void WriteLine(int level, int lineKey, const char* text, int length);
  // Closes the file, if any, and clears the file path. Caller holds the lock.
  void CloseFile();
  int64_t NowSeconds() const { return m_clock.NowSeconds(); }

  std::unique_ptr<char[]> m_buffer;  // formatting buffer of the code writers
  std::string m_filePath;            // file name of the open file (code page 936), or empty
  std::string m_fileNative;          // the same name as the file system takes it
  std::string m_logName;             // prefix of every file name, as set; empty until named
  platform::FileSystem* m_files = &platform::PosixFiles();  // not owned
  std::unique_ptr<platform::File> m_file;                   // the open file, or null
  uint64_t m_fileSize = 0;  // bytes of the open file that end in a whole line
  int64_t m_fileCheckedAt = 0;  // second at which the open file was last found in its folder
  std::string m_line;                                       // the line being written
  TARVOX::CCriticalSection m_lock;                          // guards every other field
  int64_t m_lastLoad = 0;  // seconds of the last configuration load; 0 = never

  std::atomic<bool> WriteHit{false};        // level 0
  std::atomic<bool> WriteWarn{true};        // level 1
  std::atomic<bool> WriteError{true};       // level 2
  std::atomic<bool> WriteHighest{true};     // level 3
  std::atomic<bool> WriteTrace{false};      // level 4
  std::atomic<bool> WriteVerboseDF{false};  // level 5
  std::atomic<bool> WriteVerboseRT{false};  // level 6
  uint32_t ConfIntervalTime = 300;          // least seconds between two configuration loads

  std::map<int, int> m_lineCounts;  // per line key: lines counted in the current file
  std::atomic<CountingRule> m_countingRule{CountingRule::Library};
  std::atomic<int> m_callCounter{0};       // calls counted by CheckLevel since the last reload
  std::map<int, std::string> m_codeTexts;  // message code to text
  CLogClock m_clock;
  uint32_t m_processId;  // read once: the process keeps its id for its whole run
};
