#include "config/cnfg_mng.h"

#include <tinyxml.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "common/file_utils.h"
#include "common/xml_text.h"
#include "config/cnfg_number.h"
#include "logging/log_file.h"
#include "platform/base/file_io.h"

namespace {

// Items of these key paths are read from the file but never stored: the detail switches of the
// log stay off.
bool IsDetailLogSwitch(const std::string& path)
{
  static const char* const kPaths[] = {
      "SrvcLogFile\\WriteRT", "SrvcLogFile\\WriteDF", "SrvcLogFile\\WriteTrace",
      "LogFile\\WriteDF",     "LogFile\\WriteRT",     "LogFile\\WriteTrace",
  };
  for (const char* p : kPaths) {
    if (path == p)
      return true;
  }
  return false;
}

// Unsigned count of an attribute: a negative count becomes a very large one, so that every
// element present is read and the count message follows.
uint32_t CountOf(const char* text)
{
  return static_cast<uint32_t>(cnfg::LeadingInt(text));
}

// Logs why a configuration file was not parsed, once while it stays refused for that cause: the
// log reads the file again at every reload of its switches, and a file that stays broken would
// say so all day. A missing file is the normal case and is not logged. Every load of a path
// passes here, so that a file mended and broken again is logged again.
void LogRefusal(const std::string& path, XmlRefusal why)
{
  static std::mutex lock;
  static std::map<std::string, XmlRefusal> logged;  // path -> the cause last logged
  {
    std::lock_guard<std::mutex> hold(lock);
    if (why == XmlRefusal::kNone || why == XmlRefusal::kMissing) {
      logged.erase(path);
      return;
    }
    const auto [at, added] = logged.try_emplace(path, why);
    if (!added && at->second == why)
      return;
    at->second = why;
  }
  CLogFile::GetInstance().WriteLog(logging::kWarn, 0, "%s: 配置文件未读取: %s (%s)",
                                   "CCnfgMng::Load", path.c_str(), XmlRefusalText(why));
}

}  // namespace

CFileData::~CFileData()
{
  if (m_hFile >= 0)
    ::close(m_hFile);
}

CCnfgMng::CCnfgMng(bool client) : m_bClient(client) {}

bool CCnfgMng::Load(const std::string& path, std::string& err)
{
  // Only a regular file of a sane size is read (a device or pipe could deliver without end).
  TiXmlDocument doc;
  return Read(doc, LoadXmlFile(NativePath(path), Bounds(), TIXML_ENCODING_LEGACY, doc), path, err);
}

bool CCnfgMng::LoadText(const std::string& bytes, const std::string& path, std::string& err)
{
  TiXmlDocument doc;
  return Read(doc, ParseXmlBounded(bytes, Bounds(), TIXML_ENCODING_LEGACY, true, doc), path, err);
}

bool CCnfgMng::Read(const TiXmlDocument& doc, XmlRefusal parsed, const std::string& path,
                    std::string& err)
{
  // 1. Parsed? Bytes are taken as they stand (code page 936), whatever the declaration says.
  m_lastRefusal = parsed;
  LogRefusal(path, parsed);
  if (parsed != XmlRefusal::kNone) {
    err = "打开文件: " + path + " 失败!";
    return false;
  }

  // 2. The root element.
  const TiXmlElement* pRoot = doc.FirstChildElement("root");
  if (!pRoot) {
    err = "从文件: " + path + "无节点: " + "root";
    return false;
  }

  // 3. Backup folder: optional; its problems never fail the load.
  const TiXmlElement* pBak = pRoot->FirstChildElement("BakFolder");
  if (!pBak) {
    err = "从文件: " + path + "无节点: " + "BakFolder";
  } else if (!LoadGroups(m_BakFolderSet, pBak, err)) {
    err = "从文件: " + path + "加载配置失败: " + err;
  }

  // 4./5. The section of the container's kind.
  const char* sectionName = m_bClient ? "CnfgVYKClnt" : "CnfgVYKSrvc";
  CnfgItemSet& set = m_bClient ? m_ClientSet : m_ServiceSet;
  const TiXmlElement* pSection = pRoot->FirstChildElement(sectionName);
  if (!pSection) {
    err = "从文件: " + path + "加载配置失败, 无节点: " + sectionName;
    return false;
  }
  // The section's messages are kept apart from the backup folder's, so that a failure names
  // only its own cause; messages of a section read whole are added to what stands.
  std::string sectionErr;
  if (!LoadGroups(set, pSection, sectionErr)) {
    err = "从文件: " + path + "加载配置失败: " + sectionErr;
    return false;
  }
  err += sectionErr;
  return true;
}

bool CCnfgMng::LoadGroups(CnfgItemSet& set, const TiXmlElement* pSection, std::string& err)
{
  if (!pSection) {
    err = "pNode 节点为空";
    return false;
  }
  const TiXmlElement* pCnfgS = pSection->FirstChildElement("CnfgS");
  if (!pCnfgS) {
    err = "pNode 节点 无 CnfgS 子节点";
    return false;
  }
  const char* groupCount = pCnfgS->Attribute("GroupCount");
  if (!groupCount) {
    err = "CnfgS 节点无 GroupCount 属性";
    return false;
  }
  const uint32_t groups = CountOf(groupCount);
  if (groups == 0)
    return true;

  const TiXmlElement* pGroup = pCnfgS->FirstChildElement("CnfgGroup");
  if (!pGroup) {
    err = "CnfgS 节点无 CnfgGroup 子节点";
    return false;
  }
  for (uint32_t g = 0; g < groups; ++g) {
    if (!pGroup->Attribute("GroupStr")) {
      err = "CnfgGroup 节点无 GroupStr 属性";
      return false;
    }
    const char* itemCount = pGroup->Attribute("CnfgItemCount");
    if (!itemCount) {
      err = "CnfgGroup 节点无 CnfgItemCount 属性";
      return false;
    }
    const uint32_t items = CountOf(itemCount);
    if (items != 0) {
      const TiXmlElement* pItem = pGroup->FirstChildElement("CnfgItem");
      if (!pItem) {
        err = std::string("CnfgGroup 节点 无 ") + "CnfgItem" + " 子节点";
        return false;
      }
      for (uint32_t i = 0; i < items; ++i) {
        if (!pItem->Attribute("Path")) {
          err = std::string("CnfgItem") + " 节点无 Path 属性";
          return false;
        }
        CCnfgItem item;
        if (!item.FromXml(pItem, err)) {
          err = "解析配置项信息失败: " + err;
          return false;
        }
        if (!IsDetailLogSwitch(item.Path) && !SetItem(set, item.Path, item, err)) {
          err = "保存配置项失败: " + err;
          return false;
        }
        pItem = pItem->NextSiblingElement("CnfgItem");
        if (!pItem && i + 1 < items) {
          err = std::string("CnfgItem") + " 节点个数不正确";
          return false;
        }
      }
    }
    pGroup = pGroup->NextSiblingElement("CnfgGroup");
    if (!pGroup && g + 1 < groups) {
      err = "CnfgGroup 节点个数不正确";
      return false;
    }
  }
  return true;
}

bool CCnfgMng::SetItem(CnfgItemSet& set, const std::string& keyPath, const CCnfgItem& item,
                       std::string& err)
{
  if (!item.Validate(err)) {
    err = "配置项无效: " + item.ToStr() + ", 错误: " + err;
    return false;
  }
  auto group = set.find(item.GroupStr);
  if (group == set.end()) {
    set[item.GroupStr].emplace(keyPath, item);
    return true;
  }
  auto found = group->second.find(keyPath);
  if (found == group->second.end()) {
    group->second.emplace(keyPath, item);
    return true;
  }
  CCnfgItem& stored = found->second;
  stored.CnfgType = item.CnfgType;
  stored.Name = item.Name;
  stored.Des = item.Des;
  stored.DefaultValue = item.DefaultValue;
  stored.Value = item.Value;
  stored.Regex = item.Regex;
  stored.FileSuffix = item.FileSuffix;
  stored.Decimal = item.Decimal;
  stored.Max = item.Max;
  stored.Min = item.Min;
  stored.Options = item.Options;
  stored.OptionsForUI = item.OptionsForUI;
  stored.ShowInUI = item.ShowInUI;
  stored.StoreType = item.StoreType;
  return true;
}

CCnfgItem CCnfgMng::FindItem(const CnfgItemSet& set, const std::string& keyPath, bool& found)
{
  found = false;
  if (keyPath.find('\\') == std::string::npos)
    return CCnfgItem();
  for (const auto& [groupStr, group] : set) {
    auto it = group.find(keyPath);
    if (it != group.end()) {
      found = true;
      return it->second;
    }
  }
  return CCnfgItem();
}
