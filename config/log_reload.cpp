#include "config/log_reload.h"

#include <mutex>

#include "common/file_utils.h"
#include "config/cnfg_mng.h"
#include "config/cnfg_settings.h"

namespace cnfg {
namespace {

std::string DefaultConfigPath()
{
  return GetModuleDirA() + CCnfgMng::kFileName;
}

struct SourceSlot {
  std::mutex lock;
  LogReloadSource source = DefaultLogReloadSource();
};

SourceSlot& Slot()
{
  static SourceSlot slot;
  return slot;
}

LogSettings ReadFromSource()
{
  const LogReloadSource source = GetLogReloadSource();
  return ReadLogSettings(source.ConfigPath(), source.ServerPresent());
}

}  // namespace

LogSettings ReadLogSettings(const std::string& cnfgPath, bool service)
{
  LogSettings out;
  CCnfgSettings settings;
  {
    CCnfgMng mng(false);
    mng.DefineItems();
    out.Missing = !IsFileExist(cnfgPath);
    out.Loaded = mng.Load(cnfgPath, out.Error);
    settings.FromItems(mng);
    // The container is no client's, so the client group keeps its defaults whatever the file
    // holds: a client's log uses nothing of the file, and a client's file has no service section
    // to fail on. The start-up's own reading reports a file that does not read.
    out.Consulted = service;
  }
  if (service) {
    out.WriteHit = settings.m_bSrvcLogWriteHit;
    out.WriteWarn = settings.m_bSrvcLogWriteWarn;
    out.WriteError = settings.m_bSrvcLogWriteError;
    out.WriteHighest = settings.m_bSrvcLogWriteSeriError;
    out.WriteTrace = settings.m_bSrvcLogWriteTrace;
    out.WriteVerboseDF = settings.m_bSrvcLogWriteVerboseDF;
    out.WriteVerboseRT = settings.m_bSrvcLogWriteVerboseRT;
    out.Time = settings.m_nSrvcLogTime;
  } else {
    out.WriteHit = settings.m_bLogWriteHit;
    out.WriteWarn = settings.m_bLogWriteWarn;
    out.WriteError = settings.m_bLogWriteError;
    out.WriteHighest = settings.m_bLogWriteSeriError;
    out.WriteTrace = settings.m_bLogWriteTrace;
    out.WriteVerboseDF = settings.m_bLogWriteVerboseDF;
    out.WriteVerboseRT = settings.m_bLogWriteVerboseRT;
    out.Time = settings.m_nLogTime;
  }
  return out;
}

LogReloadSource DefaultLogReloadSource()
{
  return {&DefaultConfigPath, &IsServerProgramPresent};
}

LogReloadSource GetLogReloadSource()
{
  SourceSlot& slot = Slot();
  std::lock_guard<std::mutex> guard(slot.lock);
  return slot.source;
}

void SetLogReloadSource(const LogReloadSource& source)
{
  SourceSlot& slot = Slot();
  std::lock_guard<std::mutex> guard(slot.lock);
  slot.source = source;
}

void InstallLogReload()
{
  logging::SetLogSettingsReader(&ReadFromSource);
}

}  // namespace cnfg
