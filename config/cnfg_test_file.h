// Writers of synthetic configuration files for the unit tests of the configuration items and of
// the log's reload. Header only; nothing in the program includes it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/conversions.h"
#include "config/cnfg_item.h"
#include "config/cnfg_mng.h"
#include "tests/support/temp_dir.h"

namespace cnfgtest {

inline std::string Escape(const std::string& text)
{
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// A "CnfgItem" element carrying every field of the item.
inline std::string ItemXml(const CCnfgItem& item)
{
  std::string xml = "<CnfgItem CnfgType=\"" + CnfgTypeToStr(item.CnfgType) + "\"";
  auto attr = [&xml](const char* name, const std::string& value) {
    xml += std::string(" ") + name + "=\"" + Escape(value) + "\"";
  };
  attr("GroupStr", item.GroupStr);
  attr("GroupName", item.GroupName);
  attr("Path", item.Path);
  attr("Name", item.Name);
  attr("Des", item.Des);
  attr("DefaultValue", item.DefaultValue);
  attr("Value", item.Value);
  attr("Regex", item.Regex);
  attr("FileSuffix", item.FileSuffix);
  attr("Decimal", IntToStr(item.Decimal));
  attr("Max", FormatStr("%.17g", item.Max));
  attr("Min", FormatStr("%.17g", item.Min));
  attr("ShowInUI", UIntToStr(item.ShowInUI));
  attr("StoreType", UIntToStr(item.StoreType));
  attr("OptionCount", UIntToStr(static_cast<uint32_t>(item.Options.size())));
  if (item.Options.empty())
    return xml + "/>";
  xml += ">";
  for (size_t i = 0; i < item.Options.size(); ++i) {
    xml += "<Item Option=\"" + Escape(item.Options[i]) + "\" OptionForUI=\"" +
           Escape(i < item.OptionsForUI.size() ? item.OptionsForUI[i] : "") + "\"/>";
  }
  return xml + "</CnfgItem>";
}

// A "CnfgGroup" element with its items (the count attribute says how many).
inline std::string GroupXml(const std::string& groupStr, const std::vector<std::string>& items,
                            const std::string& count = "")
{
  std::string xml = "<CnfgGroup GroupStr=\"" + Escape(groupStr) + "\" CnfgItemCount=\"" +
                    (count.empty() ? IntToStr(static_cast<int32_t>(items.size())) : count) + "\">";
  for (const std::string& item : items)
    xml += item;
  return xml + "</CnfgGroup>";
}

// A section element ("CnfgVYKClnt", "CnfgVYKSrvc", "BakFolder") with its groups.
inline std::string SectionXml(const std::string& name, const std::vector<std::string>& groups,
                              const std::string& count = "")
{
  return "<" + name + "><CnfgS GroupCount=\"" +
         (count.empty() ? IntToStr(static_cast<int32_t>(groups.size())) : count) + "\">" +
         [&] {
           std::string all;
           for (const std::string& g : groups)
             all += g;
           return all;
         }() +
         "</CnfgS></" + name + ">";
}

// A whole file: declaration and root element around the sections.
inline std::string FileXml(const std::vector<std::string>& sections)
{
  std::string xml = "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\r\n<root>\r\n";
  for (const std::string& s : sections)
    xml += s + "\r\n";
  return xml + "</root>\r\n";
}

// A catalogue item (client set, or service set for a container that is no client) with a new
// value, ready to be written into a file.
inline CCnfgItem Defined(const std::string& path, const std::string& value, bool service = false)
{
  CCnfgMng mng(!service);
  mng.DefineItems("/opt/ketrin/");
  bool found = false;
  CCnfgItem item = CCnfgMng::FindItem(service ? mng.ServiceSet() : mng.ClientSet(), path, found);
  if (!found)
    item = CCnfgMng::FindItem(mng.BakFolderSet(), path, found);
  item.Value = value;
  return item;
}

// A temporary folder removed with the object (the shared test helper).
using TempDir = testsupport::TempDir;

}  // namespace cnfgtest
