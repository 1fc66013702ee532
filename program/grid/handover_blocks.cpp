/*
 * Turns channel information into the bytes of two named shared-memory blocks and writes them for
 * other processes to read. Data moves in stages: ChannelSourceOf gathers the lists, the Fill
 * functions set the record and the summary, the Build functions pack them into zero-padded
 * buffers, and the Write functions copy a buffer into a mapping. Both writers map through
 * MapBlock, which logs a refusal. FindProcessId stands apart and only searches the list its caller
 * supplies.
 */
#include "program/grid/handover_blocks.h"

#include <atomic>
#include <cstring>

#include "logging/log_file.h"
#include "program/data/data_chl_info.h"
#include "program/data/qdr_format.h"

namespace handover {

namespace {

constexpr uint8_t kMainChannelHead = 1;

template <typename... Texts>
void LogError(const char* format, const std::string& operation, const Texts&... details)
{
  // The temporary strings live until the whole call ends, so the c_str() pointers stay valid while
  // WriteLog formats them.
  CLogFile::GetInstance().WriteLog(logging::kError, kLogCode, format, operation.c_str(),
                                   std::string(details).c_str()...);
}

// Maps the block and reports a refusal; true when `keep` holds a mapping of at least `size`.
BlockResult MapBlock(const std::string& operation, const std::string& name, uint64_t size,
                     platform::SharedBlock& keep)
{
  // Mapped into a local first and moved to `keep` only on success, so a refusal leaves the
  // caller's earlier mapping in place.
  platform::SharedBlock block;
  const platform::SharedBlockResult result = platform::SharedBlock::CreateOrOpen(name, size, block);
  if (result == platform::SharedBlockResult::kTooSmall) {
    LogError("%s: 共享内存 %s 已存在且小于所需大小，拒绝写入", operation, name);
    return BlockResult::kTooSmall;
  }
  if (result == platform::SharedBlockResult::kNotOurs) {
    LogError("%s: 共享内存 %s 已存在但属于其他用户或他人可访问，拒绝写入", operation, name);
    return BlockResult::kFailed;
  }
  if (result != platform::SharedBlockResult::kOk) {
    LogError("%s: 共享内存 %s 无法打开或创建: %s", operation, name,
             std::strerror(block.SystemError()));
    return BlockResult::kFailed;
  }
  keep = std::move(block);
  CLogFile::GetInstance().WriteLog(logging::kTrace, kLogCode, "%s: brennow 创建共享内存: %s",
                                   operation.c_str(), name.c_str());
  return BlockResult::kOk;
}

bool FitsPathField(const std::string& path)
{
  // The strict comparison keeps one byte for the terminator: 1,023 characters pass, 1,024 do not.
  // A zero byte inside the path would end it early for a reader of the field.
  return path.size() < kPathFieldSize && path.find('\0') == std::string::npos;
}

}  // namespace

std::string ReportBlockName()
{
  return std::string(kReportBlockPrefix) + kLoopbackAddress;
}

ChannelSource ChannelSourceOf(const CDataChlInfo& info)
{
  ChannelSource source;
  source.current = info.Device();
  source.devices = info.m_devices;
  source.tests = info.m_tests;
  source.programs = info.m_programs;
  if (info.IsLoaded() && info.FormatCode() != qdr::kFormat9022) {
    source.tests.push_back(info.Test());
    // A program without steps is left out, so the record's step list stays empty and callers can
    // test for that.
    if (!info.StepProgram().steps.empty())
      source.programs.push_back(info.StepProgram());
  }
  return source;
}

void FillChannelRecord(const ChannelSource& source, uint8_t flags, VYK90::ChlInfoS& record)
{
  // The reset matters when a record is reused: lists that are empty below would otherwise leave
  // the previous steps or test in it.
  record = VYK90::ChlInfoS();
  const VYK90::ChlTestIdS& id = source.current.ChlTestId;
  record.DevType = id.DevType;
  record.MidDevID = id.MidDevID;
  record.MidNuid = id.MidNuid;
  record.UnitNuid = id.UnitNuid;
  record.UnitID = id.UnitID;
  record.PhyChlID = id.PhyChlID;
  record.ChlIDRow = id.ChlIDRow;
  record.ChlIDCol = id.ChlIDCol;
  record.ChlIDAuxChlIndex = id.ChlIDAuxChlIndex;
  record.chl_type = kMainChannelHead;
  record.chl_range = source.current.UnitInfo.range;
  if (!source.programs.empty())
    record.step_info = source.programs.front();
  if (!source.tests.empty())
    record.test_info = source.tests.front();
  record.flags = flags;
}

void FillChannelSummary(const ChannelSource& source, VYK90::ChlMapInfoS& summary)
{
  summary = VYK90::ChlMapInfoS();
  // The summary comes from the first device entry, while the record's identity and range come from
  // `current`; with several entries the two can differ.
  if (!source.devices.empty())
    summary = source.devices.front().UnitInfo;
}

bool BuildChannelData(const VYK90::ChlInfoS& record, const VYK90::ChlMapInfoS& summary,
                      std::vector<uint8_t>& data, std::string& message)
{
  data.assign(kChannelBlockSize, 0);
  const uint32_t used = record.Pack(data.data(), data.size(), message);
  // Pack returns the bytes it used and 0 on failure. After a record of 5,000 bytes the summary
  // starts at 5,000 and has 1,043,576 left. A failed record skips the summary, so `message` keeps
  // the first error.
  if (used == 0 || summary.Pack(data.data() + used, data.size() - used, message) == 0) {
    // Wipes a record that may already be packed, so a failed build never leaves half a block in
    // `data`.
    data.assign(kChannelBlockSize, 0);
    return false;
  }
  return true;
}

bool BuildReportData(const VYK90::ChlInfoS& record, std::vector<uint8_t>& data,
                     std::string& message)
{
  data.assign(kReportDataSize, 0);
  if (record.Pack(data.data(), data.size(), message) == 0) {
    data.assign(kReportDataSize, 0);
    return false;
  }
  return true;
}

BlockResult WriteChannelBlock(const std::string& operation, const std::string& name,
                              const std::vector<uint8_t>& data, platform::SharedBlock& keep)
{
  const BlockResult mapped = MapBlock(operation, name, data.size(), keep);
  if (mapped != BlockResult::kOk)
    return mapped;
  // Copies exactly data.size() bytes; in a larger existing block the bytes behind them stay as
  // they were.
  std::memcpy(keep.Data(), data.data(), data.size());
  return BlockResult::kOk;
}

BlockResult WriteReportBlock(const std::string& operation, const std::string& name,
                             const std::vector<uint8_t>& data, const std::string& dataPath,
                             const std::string& taskPath, platform::SharedBlock& keep)
{
  // Both paths are checked before mapping, so a refusal leaves an earlier task in the block
  // intact.
  for (const std::string* path : {&dataPath, &taskPath}) {
    if (!FitsPathField(*path)) {
      LogError("%s: 路径过长 (%s 字节), 无法写入共享内存", operation, std::to_string(path->size()));
      return BlockResult::kPathTooLong;
    }
  }
  const uint64_t size = data.size() + kReportDataAt;
  const BlockResult mapped = MapBlock(operation, name, size, keep);
  if (mapped != BlockResult::kOk)
    return mapped;
  uint8_t* view = keep.Data();
  // Clearing takes the old mark down before the new fields go in, and it supplies the terminators,
  // since the copies below bring none: a 14-character path leaves bytes 14 to 1023 zero.
  std::memset(view, 0, size);
  std::memcpy(view + kDataPathAt, dataPath.data(), dataPath.size());
  std::memcpy(view + kTaskPathAt, taskPath.data(), taskPath.size());
  std::memcpy(view + kReportDataAt, data.data(), data.size());
  // The mark goes last, as a release store: a sibling that sees it finds every other byte
  // written. The block is page-aligned, so the mark's four bytes are aligned for the store.
  static_assert(kTaskMarkAt % std::atomic_ref<uint32_t>::required_alignment == 0);
  std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(view + kTaskMarkAt))
      .store(kTaskPresent, std::memory_order_release);
  return BlockResult::kOk;
}

pid_t FindProcessId(const std::wstring& name, const ProgramLister& lister)
{
  // Calling an empty std::function would throw, so a missing lister counts as nothing running.
  if (!lister)
    return 0;
  for (const RunningProgram& program : lister())
    if (program.pid != 0 && program.name == name)
      return program.pid;
  return 0;
}

}  // namespace handover
