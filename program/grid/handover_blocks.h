// The blocks the record grid hands to its sibling programs: the channel block of the
// test-building program (Brennow) and the report block of the report-setting program (Sorvane).
// Both are named shared-memory blocks; the sibling opens them by name after the station started
// it (or, for a running Sorvane, on its own schedule).
//
// Channel block "Brennow_Map_FromDA", 1,048,576 bytes, no header:
//   0      packed channel record (VYK90::ChlInfoS, flags 0x1D)
//   n      packed channel summary (VYK90::ChlMapInfoS, extended form) directly behind it
//   rest   zero
// Report block "Sorvane_127.0.0.1", data length + 2,052 bytes:
//   0      path of the open test-data file (code page 936), zero bytes after it
//   1024   u32 1, "a task is present", written after every other byte
//   1028   path of the task file, zero bytes after it
//   2052   data: 327,680 bytes holding the packed channel record (flags 0x1C), zero after it
// A path field holds at most 1,023 bytes and its terminator; a longer path is refused.
//
// Channel records are filled from the document's channel information (ChannelSource). The
// functions keep no state; writers map the block into a SharedBlock the caller keeps, so the
// station may hold the mapping for its whole run. One thread at a time per SharedBlock; nothing
// guards a block against the sibling reading while it is rewritten.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "records/chl_info.h"
#include "records/device_info.h"
#include "platform/base/shared_memory.h"

class CDataChlInfo;

namespace handover {

// Every log line of the hand-overs carries this message code.
inline constexpr int kLogCode = 653;

inline constexpr char kChannelBlockName[] = "Brennow_Map_FromDA";
inline constexpr uint64_t kChannelBlockSize = 1048576;
inline constexpr uint8_t kChannelRecordFlags = 0x1D;  // range table, barcodes, steps, test info

inline constexpr char kReportBlockPrefix[] = "Sorvane_";
inline constexpr char kLoopbackAddress[] = "127.0.0.1";
inline constexpr uint64_t kReportDataSize = 0x50000;
inline constexpr uint8_t kReportRecordFlags = 0x1C;  // barcodes, steps, test info
inline constexpr uint64_t kPathFieldSize = 1024;
inline constexpr uint64_t kDataPathAt = 0;
inline constexpr uint64_t kTaskMarkAt = 1024;
inline constexpr uint64_t kTaskPathAt = 1028;
inline constexpr uint64_t kReportDataAt = 2052;
inline constexpr uint32_t kTaskPresent = 1;

// "Sorvane_127.0.0.1".
std::string ReportBlockName();

// What the channel record is filled from: the document's device, test and step lists. The
// current device entry is the last one the file holds.
struct ChannelSource {
  VYK90::st_DeviceInfo current;
  std::vector<VYK90::st_DeviceInfo> devices;
  std::vector<VYK90::TestInfo> tests;
  std::vector<VYK90::NewStepInfo> programs;
};

// The lists of a loaded channel information. Files of the older formats keep one current record
// of each kind and no lists: their current records stand as one-entry lists (the step program
// only when it holds steps).
ChannelSource ChannelSourceOf(const CDataChlInfo& info);

// Resets `record` and fills it: the identity of the current device entry's channel key, the head
// byte 1, the current entry's range table, the first step program and the first test information
// when there are any, and `flags`.
void FillChannelRecord(const ChannelSource& source, uint8_t flags, VYK90::ChlInfoS& record);

// Resets `summary` and takes the unit body of the first device entry when there is one.
void FillChannelSummary(const ChannelSource& source, VYK90::ChlMapInfoS& summary);

// The 1 MiB channel block's content: the packed record, the packed summary behind it, zeros.
// False with the packing's message when they do not fit.
bool BuildChannelData(const VYK90::ChlInfoS& record, const VYK90::ChlMapInfoS& summary,
                      std::vector<uint8_t>& data, std::string& message);

// The report block's 327,680-byte data: the packed record and zeros. False with the packing's
// message when the record does not fit.
bool BuildReportData(const VYK90::ChlInfoS& record, std::vector<uint8_t>& data,
                     std::string& message);

enum class BlockResult {
  kOk,
  kPathTooLong,  // a path does not fit its 1,024-byte field with its terminator
  kTooSmall,     // an existing block of the name is smaller than needed
  kFailed,       // the block could neither be opened nor created, or not mapped, or an existing
                 // block of the name is another user's or open to others
};

// Creates the block `name` of data.size() bytes (or opens the existing one, which must be at
// least that large), clears data.size() bytes and copies the data in. The mapping stays in
// `keep`. Writes the trace line on success and an error line on failure, naming `operation`.
BlockResult WriteChannelBlock(const std::string& operation, const std::string& name,
                              const std::vector<uint8_t>& data, platform::SharedBlock& keep);

// Opens the block `name` or creates it with data.size() + 2,052 bytes, clears that many bytes,
// writes both paths and the data, and then the "task present" mark. The mapping stays in `keep`.
// Paths are checked before anything is touched. Logs as WriteChannelBlock does.
BlockResult WriteReportBlock(const std::string& operation, const std::string& name,
                             const std::vector<uint8_t>& data, const std::string& dataPath,
                             const std::string& taskPath, platform::SharedBlock& keep);

// One running process: its id and the file name of its executable, exactly as it is spelled.
struct RunningProgram {
  pid_t pid = 0;
  std::wstring name;
};
using ProgramLister = std::function<std::vector<RunningProgram>()>;

// The id of the first listed process whose executable name equals `name` exactly (letter case
// counts); 0 when none does or there is no lister.
pid_t FindProcessId(const std::wstring& name, const ProgramLister& lister);

}  // namespace handover
