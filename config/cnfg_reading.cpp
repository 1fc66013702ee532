#include "config/cnfg_reading.h"

#include "common/file_utils.h"
#include "config/cnfg_mng.h"
#include "config/cnfg_settings.h"
#include "config/log_reload.h"
#include "logging/log_file.h"

namespace cnfg {

bool ReadConfiguration(CCnfgSettings& record, bool client, std::string& err)
{
  return ReadConfiguration(record, client, GetModuleDirA() + CCnfgMng::kFileName, err);
}

bool ReadConfiguration(CCnfgSettings& record, bool client, const std::string& path,
                       std::string& err)
{
  InstallLogReload();
  CCnfgMng mng(client);
  mng.DefineItems();
  err.clear();
  const bool loaded = mng.Load(path, err);
  if (!loaded && IsFileExist(path)) {
    CLogFile::GetInstance().WriteLog(logging::kWarn, 0, "%s: 加载配置文件失败, 使用默认配置: %s",
                                     "cnfg::ReadConfiguration", err.c_str());
  }
  record.FromItems(mng);
  return loaded;
}

}  // namespace cnfg
