// The device-information operations of the version-9022 reader.
#include <cstring>

#include "records/device_info.h"
#include "logging/log_file.h"
#include "program/data/qdr_file_9022.h"
#include "program/data/qdr_format.h"

namespace {

constexpr int kQdrDeviceLogKey = 654;
// Version number opening a machine's version block of a packed device entry: the middle-machine
// block starts at 16, the lower-machine block at 144.
std::string VersionText(const std::vector<uint8_t>& entry, size_t at)
{
  // The entry must hold at least at + 2 bytes. The copy avoids an unaligned read and takes the
  // bytes in the machine's order: on a little-endian one, 10 09 (hex) gives 0x0910, returned as
  // "2320".
  uint16_t v = 0;
  std::memcpy(&v, entry.data() + at, 2);
  return std::to_string(v);
}

}  // namespace

// Unpacks just the entry at the start of the section; entries after it are ignored and do not make
// the call fail. On failure the reason is appended to error, so text the caller already had there
// stays.
bool CQdrFile9022::GetDevInfo(VYK90::st_DeviceInfo& record, std::string& error)
{
  std::vector<uint8_t> bytes;
  std::string why;
  bool ok = ReadInfoSection(qdr::kBlockDevice, m_head.DevInfoSeg, true, bytes, why);
  if (ok) {
    std::string message;
    const uint32_t used = record.Unpack(bytes.data(), static_cast<uint32_t>(bytes.size()), message);
    if (used == 0) {
      why = "解包 QDR 文件中设备信息失败";
      ok = false;
    } else if (used > bytes.size()) {
      why = "解包 QDR 文件中设备信息失败, 未完全解包";
      ok = false;
    }
  }
  if (!ok) {
    error += why;
    CLogFile::GetInstance().WriteLog(2, kQdrDeviceLogKey,
                                     "%s\n Params-1--QDR_9022, 获取设备信息失败: %s",
                                     Op("GetDevInfo").c_str(), why.c_str());
  }
  return ok;
}

// Walks the entries, which lie back to back, each starting where the last one ended. An entry that
// fails stops the walk and the result is false, but the entries unpacked before it stay in
// records.
bool CQdrFile9022::GetDevInfo(std::vector<VYK90::st_DeviceInfo>& records, std::string& error)
{
  records.clear();
  std::vector<uint8_t> bytes;
  std::string why;
  bool ok = ReadInfoSection(qdr::kBlockDevice, m_head.DevInfoSeg, true, bytes, why);
  uint64_t pos = 0;
  while (ok && pos < bytes.size()) {
    VYK90::st_DeviceInfo info;
    std::string message;
    const uint32_t used =
        info.Unpack(bytes.data() + pos, static_cast<uint32_t>(bytes.size() - pos), message);
    if (used == 0) {
      why = "解包 QDR 文件中设备信息失败";
      ok = false;
    } else if (used > bytes.size() - pos) {
      // Checked before pos moves, so pos never passes the end and the unsigned bytes.size() - pos
      // cannot wrap.
      why = "解包 QDR 文件中设备信息失败, 未完全解包";
      ok = false;
    } else {
      records.push_back(info);
      pos += used;
    }
  }
  if (!ok) {
    error += why;
    CLogFile::GetInstance().WriteLog(2, kQdrDeviceLogKey,
                                     "%s\n Params-2--QDR_9022, 获取设备信息失败: %s",
                                     Op("GetDevInfo").c_str(), why.c_str());
  }
  // The head copy keeps the file's own device count: the step-end and open-circuit choices read
  // it, and the index must not depend on whether the device entries were read first.
  return ok;
}

// Reports failure only through the strings: both are cleared first and stay empty unless every
// check passes.
void CQdrFile9022::GetZwjAndXwjVersion(std::string& middle, std::string& lower)
{
  middle.clear();
  lower.clear();
  std::vector<uint8_t> bytes;
  std::string why;
  if (!ReadInfoSection(qdr::kBlockDevice, m_head.DevInfoSeg, true, bytes, why))
    return;
  if (bytes.size() > 65536)
    bytes.resize(65536);
  VYK90::st_DeviceInfo info;
  std::string message;
  const uint32_t used = info.Unpack(bytes.data(), static_cast<uint32_t>(bytes.size()), message);
  // Stricter than GetDevInfo: bytes left over after the first entry are refused too.
  if (used == 0 || used != bytes.size()) {
    CLogFile::GetInstance().WriteLog(2, kQdrDeviceLogKey, "%s: QDR_9021, 解包设备信息失败: %s",
                                     Op("GetZwjAndXwjVersion").c_str(), message.c_str());
    return;
  }
  // The level is tested first so that ToStr does not build its text for a line that would not be
  // logged.
  if (CLogFile::GetInstance().CheckLevel(4))
    CLogFile::GetInstance().WriteLog(4, kQdrDeviceLogKey, "%s\n获取设备信息成功: %s",
                                     Op("GetZwjAndXwjVersion").c_str(), info.ToStr().c_str());
  // The numbers are taken from the raw bytes; info serves only for the check and the log.
  middle = VersionText(bytes, 16);
  lower = VersionText(bytes, 144);
}
