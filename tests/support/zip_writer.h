// A zip package written from named parts (deflated), and the parts of a small template, for
// tests and benchmarks that give the template reader packages of their own making. Header only; the
// user links minizip (the workbook library does).
#pragma once

#include <zip.h>

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Writes the parts at path (replacing what stood there); false when any step failed.
inline bool WriteZip(const std::string& path,
                     const std::vector<std::pair<std::string, std::string>>& parts)
{
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr)
    return false;
  bool ok = true;
  for (const auto& [name, bytes] : parts) {
    ok = ok && zipOpenNewFileInZip64(zip, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr,
                                     Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1) == ZIP_OK;
    ok =
        ok && zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK;
    ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
  }
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// The parts of a report template of the given worksheet parts (their texts), every sheet named
// "S", in the order given.
inline std::vector<std::pair<std::string, std::string>> TemplateParts(
    const std::vector<std::string>& sheets)
{
  std::string list, rels;
  std::vector<std::pair<std::string, std::string>> parts;
  for (size_t i = 0; i < sheets.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    list += "<sheet name='S' sheetId='" + n + "' r:id='rId" + n + "'/>";
    rels +=
        "<Relationship Id='rId" + n + "' Type='x/worksheet' Target='worksheets/s" + n + ".xml'/>";
    parts.emplace_back("xl/worksheets/s" + n + ".xml", sheets[i]);
  }
  parts.emplace_back("xl/workbook.xml", "<workbook><sheets>" + list + "</sheets></workbook>");
  parts.emplace_back("xl/_rels/workbook.xml.rels", "<Relationships>" + rels + "</Relationships>");
  return parts;
}

}  // namespace testsupport
