// The log's configuration reload: re-reads the level switches and the reload interval from the
// shared configuration file at most once per interval.
#include <atomic>
#include <string>

#include "common/conversions.h"
#include "logging/log_file.h"
#include "logging/log_settings.h"

namespace {

// Bounds of a configured reload interval, in seconds; other values are ignored.
constexpr int32_t kMinInterval = 60;
constexpr int32_t kMaxInterval = 28800;

// The message of the last configuration file that did not load, so that a file that stays
// broken is reported once rather than at every reload. Guarded by the log's lock.
std::string g_lastLoadError;

std::atomic<logging::LogSettingsReader> g_reader{nullptr};

}  // namespace

namespace logging {

LogSettingsReader GetLogSettingsReader()
{
  return g_reader.load();
}

void SetLogSettingsReader(LogSettingsReader reader)
{
  g_reader.store(reader);
}

}  // namespace logging

void CLogFile::LoadLogCnfg()
{
  // 1. At most one load per interval; a clock set back waits until it passes the last load.
  const int64_t now = NowSeconds();
  if (now < m_lastLoad || now - m_lastLoad < static_cast<int64_t>(ConfIntervalTime))
    return;
  const logging::LogSettingsReader reader = logging::GetLogSettingsReader();
  if (reader == nullptr)
    return;  // nothing installed yet: the switches stay as they are

  // 2. Remember what was in force.
  const bool first = m_lastLoad == 0;
  m_lastLoad = now;
  const bool before[7] = {WriteHit,   WriteWarn,      WriteError,    WriteHighest,
                          WriteTrace, WriteVerboseDF, WriteVerboseRT};
  const uint32_t intervalBefore = ConfIntervalTime;

  // 3./4. Service or client keys, read by the configuration layer's reader.
  const logging::LogSettings loaded = reader();

  // 5./6. Switches; the interval only within its bounds.
  WriteHit = loaded.WriteHit;
  WriteWarn = loaded.WriteWarn;
  WriteError = loaded.WriteError;
  WriteHighest = loaded.WriteHighest;
  WriteTrace = loaded.WriteTrace;
  WriteVerboseDF = loaded.WriteVerboseDF;
  WriteVerboseRT = loaded.WriteVerboseRT;
  if (loaded.Time >= kMinInterval && loaded.Time <= kMaxInterval) {
    ConfIntervalTime = static_cast<uint32_t>(loaded.Time);
  }

  // A file that is there but does not load leaves the defaults in force for what it did not give
  // before its fault; say so once per problem. A missing file is the normal case on many machines
  // and is not reported.
  if (first)
    g_lastLoadError.clear();
  if (loaded.Consulted && !loaded.Loaded && !loaded.Missing && loaded.Error != g_lastLoadError) {
    g_lastLoadError = loaded.Error;
    if (IsLevelOn(logging::kWarn)) {
      const std::string line =
          FormatStr("%s: 加载配置文件失败, 保留出错之前读到的配置, 其余使用默认配置: %s",
                    "CLogFile::LoadLogCnfg", loaded.Error.c_str());
      WriteLine(logging::kWarn, 0, line.data(), static_cast<int>(line.size()));
    }
  } else if (loaded.Loaded) {
    g_lastLoadError.clear();
  }

  // 7. Announce a change, except at the first load.
  const bool after[7] = {WriteHit,   WriteWarn,      WriteError,    WriteHighest,
                         WriteTrace, WriteVerboseDF, WriteVerboseRT};
  bool changed = ConfIntervalTime != intervalBefore;
  for (int i = 0; i < 7; ++i)
    changed = changed || before[i] != after[i];
  if (!changed || first)
    return;

  const std::string beforeLine = FormatStr(
      "%s: 加载日志配置之前: WriteHit = %d, WriteWarn = %d, WriteError = %d, WriteHighest = %d, "
      "WriteTrace = %d, WriteVerboseDF = %d, WriteVerboseRT = %d, ConfIntervalTime = %u",
      "CLogFile::LoadLogCnfg", before[0], before[1], before[2], before[3], before[4], before[5],
      before[6], intervalBefore);
  const std::string afterLine = FormatStr(
      "%s: 加载日志配置之后: WriteHit = %d, WriteWarn = %d, WriteError = %d, WriteHighest = %d, "
      "WriteTrace = %d, WriteVerboseDF = %d, WriteVerboseRT = %d, ConfIntervalTime = %u",
      "CLogFile::LoadLogCnfg", after[0], after[1], after[2], after[3], after[4], after[5], after[6],
      ConfIntervalTime);
  WriteLine(logging::kHit, 0, beforeLine.data(), static_cast<int>(beforeLine.size()));
  WriteLine(logging::kHit, 0, afterLine.data(), static_cast<int>(afterLine.size()));
}
