// The baseline of the workbook benchmarks: a libxlsxwriter workbook in constant-memory mode, as
// a plain program would write the same cells (rows go to disk as they are finished).
#pragma once

#include <xlsxwriter.h>

#include <string>

namespace benchsupport {

// A new constant-memory workbook at `path`; null when it cannot be made.
inline lxw_workbook* NewConstantMemoryWorkbook(const std::string& path)
{
  lxw_workbook_options options = {};
  options.constant_memory = LXW_TRUE;
  return workbook_new_opt(path.c_str(), &options);
}

}  // namespace benchsupport
