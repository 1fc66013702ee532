// Test helpers of the workbook writer's tests: a small PNG image, temporary paths and the
// standard reader (openpyxl through testdata/dump_xlsx.py) that reports what a written workbook
// holds. Tests only.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/png_image.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace workbooktest {

using testsupport::MakePng;
using testsupport::PutBig32;
using testsupport::PutChunk;

// A fresh folder that is removed with everything in it when the test ends; `path` has no
// closing '/' (empty when the folder could not be made).
struct ScopedFolder {
  explicit ScopedFolder(const std::string& tag)
      : folder("wb_" + tag),
        path(folder.Made() ? folder.Path().substr(0, folder.Path().size() - 1) : "")
  {
  }
  const testsupport::TempDir folder;
  const std::string path;
};

inline std::string DumpWorkbook(const std::string& path, bool valuesOnly = false)
{
  return testsupport::RunCommand("/usr/bin/python3 " KETRIN_WORKBOOK_TESTDATA "/dump_xlsx.py '" +
                                 path + "'" + (valuesOnly ? " --values-only" : "") + " 2>&1");
}

// UTF-8 text regardless of the narrow execution character set (the tests' is code page 936).
inline std::string Utf8(const char8_t* s)
{
  return reinterpret_cast<const char*>(s);
}

// An ASCII path as wide text.
inline std::wstring Wide(const std::string& s)
{
  return std::wstring(s.begin(), s.end());
}

inline bool Has(const std::string& dump, const std::string& line)
{
  return dump.find(line + "\n") != std::string::npos;
}

}  // namespace workbooktest
