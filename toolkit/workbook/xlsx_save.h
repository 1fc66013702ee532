// Saves a workbook model as an .xlsx package through libxlsxwriter.
//
// The sheets are written row by row in ascending order, merging the pasted blocks (read back
// from the spool file), the single cells and the formats that cover each row, so libxlsxwriter
// runs in its constant-memory mode unless a picture or chart would cross rows of their own
// height (libxlsxwriter forgets flushed rows' heights when it places objects).
//
// Every libxlsxwriter call's result is checked. The finished package is read back once: every
// part must be there with bytes, inflate with its checksum and end its XML, and every sheet must
// hold at least the rows that were written into it; libxlsxwriter does not notice when its own
// temporary files hit a full disk. Parts of 4 MiB and more are read back on threads of their
// own (up to three) that end before the save returns.
//
// Temporary files: libxlsxwriter's go to WorkbookTempFolder() (the folder of the workbook's
// spool too). While the rows are written the folder's free room is looked at now and then; a
// save whose files come back short while that folder ran (nearly) out of room fails as
// kTempFolderFull, naming the folder.
//
// The package is written to a temporary file in the target's folder and renamed over the
// target only when it is complete: a failed save leaves no file under the target's name and an
// existing file there untouched. A save told that the name was free (noReplace) does not replace
// a file that came under it meanwhile; one told to keep the file it replaces (keepReplaced)
// leaves it under a hidden name beside the target, for the caller to put back or remove.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/file_io.h"
#include "toolkit/workbook/workbook_model.h"

namespace NS_ZEQ {

enum class XlsxSaveStatus {
  kOk,
  // The model lost rows (its spool file failed, or a sheet refused them); nothing written.
  // errno: the spool's error, EOVERFLOW for rows a sheet could not hold, else EIO.
  kIncomplete,
  kCannotCreate,   // no temporary file in the folder (missing folder, no permission)
  // Writing failed (full disk, a text longer than a cell's 32,767 characters, ...); the
  // temporary file is removed. errno says why (EOVERFLOW for the text).
  kWriteFailed,
  kCannotReplace,  // the finished file could not be renamed to the target
  kTempFolderFull,  // the temporary folder ran out of room; the temporary file is removed
  kStopped,         // the caller's stop flag was set while the rows were written
  kNameTaken,       // noReplace: a file came under the name meanwhile; it stays (errno EEXIST)
};

struct XlsxSaveInfo {
  bool constantMemory = false;  // libxlsxwriter ran in its constant-memory mode
  std::string tempFolder;       // where the save's temporary files went
  uint64_t tempFreeBytes = 0;   // the least free room seen there while the rows were written
  // keepReplaced: where the file the save replaced was kept (file-system form); empty when the
  // save replaced none or failed.
  std::string kept;
};

struct XlsxSaveOptions {
  // Read between rows (may be null; set from any thread): ends the save as kStopped.
  const std::atomic<bool>* stop = nullptr;
  // The book is saved this once: the spool's room goes back to the folder as the rows are
  // written, so its text and libxlsxwriter's sheet files do not take room side by side. The book
  // cannot be saved again (kIncomplete).
  bool releaseSpool = false;
  // No file stood under the target when the save was asked for (nobody was asked about one): a
  // file that another writer put there meanwhile is not replaced (kNameTaken).
  bool noReplace = false;
  // A file the save replaces is kept under a hidden name beside the target (XlsxSaveInfo::kept):
  // a hard link, or the file itself moved there where the file system has no hard links.
  bool keepReplaced = false;
  // Called once the package is whole and synced, just before it takes the target's name (may be
  // empty).
  std::function<void()> beforePlacing;
  // Where the finished package is synced before it takes the target's name, and the target's
  // folder after (not owned; the real file system when null). A failed sync fails the save as
  // kWriteFailed with its errno, leaving nothing under the target's name.
  platform::FileSystem* files = nullptr;
};

// utf8Path: file-system path. The book is not changed unless options.releaseSpool.
XlsxSaveStatus SaveWorkbookXlsx(const CWorkbook& book, const std::string& utf8Path,
                                XlsxSaveInfo* info = nullptr, const XlsxSaveOptions& options = {});

// What a sheet's part must hold at least: the rows that had a cell written into them.
struct XlsxSheetRows {
  uint64_t rows = 0;
  uint32_t lastRow = 0;  // 1-based; 0 when none
};
// The read-back of a saved package: every part there with bytes, inflating with its checksum
// and ending its XML's root, and the part of sheet n ("xl/worksheets/sheet<n>.xml") holding at
// least sheets[n - 1].rows rows, up to sheets[n - 1].lastRow.
bool XlsxPackageIsWhole(const std::string& path, const std::vector<XlsxSheetRows>& sheets);

// The room a workbook of `cells` filled cells needs in the temporary folder while it is built
// and saved (libxlsxwriter's sheet files and its copy of a sheet while it zips it; the spool's
// text, given back as it is read, is smaller), with a margin.
uint64_t WorkbookTempBytesFor(uint64_t cells);
// The free room of a folder (bytes an unprivileged writer may use); false when it cannot be read.
bool FolderFreeBytes(const std::string& folder, uint64_t& bytes);

// A hidden temporary file's path beside a target (platform/base/file_io.h).
using platform::HiddenTempPathBeside;

}  // namespace NS_ZEQ
