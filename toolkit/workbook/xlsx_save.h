// Saves a workbook model as an .xlsx package through libxlsxwriter.
//
// The sheets are written row by row in ascending order, merging the pasted blocks (read back
// from the spool file), the single cells and the formats that cover each row, so libxlsxwriter
// runs in its constant-memory mode unless a picture or chart would cross rows of their own
// height (libxlsxwriter forgets flushed rows' heights when it places objects).
//
// The finished package is read back once (every part's checksum, every sheet's XML complete):
// libxlsxwriter does not notice when its own temporary files hit a full disk. Parts of 4 MiB and
// more are read back on threads of their own (up to three) that end before the save returns.
//
// The package is written to a temporary file in the target's folder and renamed over the
// target only when it is complete: a failed save leaves no file under the target's name and an
// existing file there untouched.
#pragma once

#include <string>

#include "toolkit/workbook/workbook_model.h"

namespace NS_ZEQ {

enum class XlsxSaveStatus {
  kOk,
  kIncomplete,     // the model lost rows (its spool file failed); nothing written
  kCannotCreate,   // no temporary file in the folder (missing folder, no permission)
  kWriteFailed,    // writing failed (full disk, ...); the temporary file is removed
  kCannotReplace,  // the finished file could not be renamed to the target
};

struct XlsxSaveInfo {
  bool constantMemory = false;  // libxlsxwriter ran in its constant-memory mode
};

// utf8Path: file-system path. The book is not changed.
XlsxSaveStatus SaveWorkbookXlsx(const CWorkbook& book, const std::string& utf8Path,
                                XlsxSaveInfo* info = nullptr);

}  // namespace NS_ZEQ
