#include "config/cnfg_reading.h"

#include "common/conversions.h"
#include "common/file_utils.h"
#include "config/cnfg_mng.h"
#include "config/cnfg_settings.h"
#include "config/log_reload.h"
#include "logging/log_file.h"

namespace cnfg {
namespace {

// Bytes of the loader's message that a warning quotes: the message quotes the values of an item
// it refused, and a line that does not fit the log's buffer would not be written at all.
constexpr size_t kMaxQuotedMessage = 16 * 1024;

// The message cut at a character boundary, with "..." where it was cut.
std::string Quoted(const std::string& message)
{
  const size_t length = GbkPrefixLength(message.data(), message.size(), kMaxQuotedMessage);
  return length == message.size() ? message : message.substr(0, length) + "...";
}

}  // namespace

bool ReadConfiguration(CCnfgSettings& record, bool client, std::string& err)
{
  return ReadConfiguration(record, client, GetModuleDirA() + CCnfgMng::kFileName, err);
}

bool ReadConfiguration(CCnfgSettings& record, bool client, const std::string& path,
                       std::string& err, XmlRefusal* refusal)
{
  InstallLogReload();
  CCnfgMng mng(client);
  mng.DefineItems();
  err.clear();
  const bool loaded = mng.Load(path, err);
  if (refusal != nullptr)
    *refusal = mng.LastRefusal();
  if (!loaded && IsFileExist(path)) {
    CLogFile::GetInstance().WriteLog(
        logging::kWarn, 0, "%s: 加载配置文件失败, 保留出错之前读到的配置, 其余使用默认配置: %s",
        "cnfg::ReadConfiguration", Quoted(err).c_str());
  }
  record.FromItems(mng);
  return loaded;
}

}  // namespace cnfg
