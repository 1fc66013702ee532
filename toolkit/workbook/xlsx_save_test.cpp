#include "toolkit/workbook/xlsx_save.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/file_io.h"
#include "tests/support/small_tmpfs.h"
#include "tests/support/watched_syncs.h"
#include "toolkit/workbook/workbook_model.h"
#include "toolkit/workbook/workbook_test_support.h"

namespace NS_ZEQ {
namespace {

// Record rows as a report pastes them: index, step time, voltage (V), current (mA), capacity
// (mA·s), energy (mW·s) and the record's date-time.
std::string RecordLines(uint32_t first, uint32_t count)
{
  std::string lines;
  char line[160];
  for (uint32_t i = first; i < first + count; ++i) {
    std::snprintf(line, sizeof line, "%u\t0:%02u:%02u:000\t%.4f\t%.1f\t%.1f\t%.1f\t2021-09-16 08:%02u:%02u\n",
                  i, i / 60 % 60, i % 60, 3.2 + (i % 1000) * 0.001, 1000.0 + i % 7, 30000.0 * i,
                  111000.0 * i, i / 60 % 60, i % 60);
    lines += line;
  }
  return lines;
}

// A sheet of `rows` record rows pasted in blocks of 1,000.
bool FillRecords(CWorkbook& book, uint32_t rows)
{
  CWorksheet* sheet = book.SheetCount() ? book.Sheet(1) : book.AddSheetAt(1);
  for (uint32_t r = 0; r < rows; r += 1000)
    if (!sheet->PasteBlock(r + 1, 1, RecordLines(r + 1, std::min<uint32_t>(1000, rows - r))))
      return false;
  return true;
}

std::string Listing(const std::string& folder)
{
  std::string names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names += e.path().filename().string() + " ";
  return names;
}

constexpr size_t kSmallTmpfs = 256u << 10;
constexpr uint32_t kRows = 20000;  // about 1.3 MB of text, 3 MB of sheet XML

TEST(XlsxSave, AFullTemporaryFolderFailsTheSaveAndLeavesNothing)
{
  // Whether the spool or libxlsxwriter's own files meet the full folder, the save fails as the
  // temporary folder's, names that folder and leaves nothing under the target or beside it.
  const workbooktest::ScopedFolder out("tmpfull");
  const workbooktest::ScopedFolder tmp("tmpfs");
  const std::string target = out.path + "/records.xlsx";
  struct Case {
    const char* name;
    bool spoolInTmpfs;  // the book is built with TMPDIR on the small folder too
  };
  for (const Case c : {Case{"the spool", true}, Case{"libxlsxwriter's sheet files", false}}) {
    SCOPED_TRACE(c.name);
    const int code = testsupport::RunWithSmallTmpfs(tmp.path, kSmallTmpfs, [&] {
      const std::string small = std::getenv("TMPDIR");
      if (!c.spoolInTmpfs)
        setenv("TMPDIR", "/tmp", 1);
      CWorkbook book;
      const bool filled = FillRecords(book, kRows);
      setenv("TMPDIR", small.c_str(), 1);
      if (filled == c.spoolInTmpfs)
        return 2;  // the spool was to fail in the small folder only
      XlsxSaveInfo info;
      const XlsxSaveStatus status = SaveWorkbookXlsx(book, target, &info);
      if (status != XlsxSaveStatus::kTempFolderFull || info.tempFolder != small)
        return 3;
      return std::filesystem::is_empty(small) ? 0 : 4;  // the folder's room given back
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Listing(out.path), "");
  }
  // The same workbook with room saves whole, its rows read back by a standard reader.
  CWorkbook book;
  ASSERT_TRUE(FillRecords(book, kRows));
  ASSERT_EQ(SaveWorkbookXlsx(book, target), XlsxSaveStatus::kOk);
  EXPECT_EQ(testsupport::RunCommand(
                "/usr/bin/python3 -c \"import openpyxl,sys; ws=openpyxl.load_workbook(sys.argv[1],"
                "read_only=True).active; r=list(ws.iter_rows(values_only=True)); "
                "print(len(r), r[-1])\" " + target),
            "20000 (20000, '0:33:20:000', 3.2, 1001, 600000000, 2220000000, '2021-09-16 08:33:20')\n");
}

TEST(XlsxSave, TheReadBackRefusesEmptyShortAndUnfinishedParts)
{
  // A saved package rewritten by a standard zip writer with one part spoilt as a full disk
  // spoils it: the part empty, the sheet's last rows gone (its XML still closed), the sheet cut.
  const workbooktest::ScopedFolder folder("readback");
  const std::string good = folder.path + "/good.xlsx";
  CWorkbook book;
  CWorksheet* sheet = book.AddSheetAt(1);
  ASSERT_TRUE(sheet->PasteBlock(1, 1, RecordLines(1, 50)));
  sheet->SetCellText(60, 2, "end");
  ASSERT_EQ(SaveWorkbookXlsx(book, good), XlsxSaveStatus::kOk);
  const std::vector<XlsxSheetRows> written = {{51, 60}};
  EXPECT_TRUE(XlsxPackageIsWhole(good, written));
  EXPECT_FALSE(XlsxPackageIsWhole(good, {{52, 60}}));
  EXPECT_FALSE(XlsxPackageIsWhole(good, {{51, 61}}));
  EXPECT_FALSE(XlsxPackageIsWhole(good, {{51, 60}, {1, 1}}));  // a sheet that is not there

  struct Case {
    const char* name;
    const char* part;
    const char* change;  // python: text -> text
  };
  const Case cases[] = {
      {"empty content types", "[Content_Types].xml", "''"},
      {"empty styles", "xl/styles.xml", "''"},
      {"rows lost, sheet closed", "xl/worksheets/sheet1.xml",
       "re.sub(r'<row r=\"(4[0-9]|5[0-9]|60)\".*?</row>', '', t, flags=re.S)"},
      {"sheet cut", "xl/worksheets/sheet1.xml", "t[:len(t) // 2]"},
      {"workbook cut before its root's end", "xl/workbook.xml", "t[:t.rfind('</workbook>')]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bad = folder.path + "/bad.xlsx";
    const std::string script =
        std::string("import re,sys,zipfile\n"
                    "src=zipfile.ZipFile(sys.argv[1]);dst=zipfile.ZipFile(sys.argv[2],'w',zipfile.ZIP_DEFLATED)\n"
                    "for i in src.infolist():\n"
                    "  t=src.read(i).decode('utf-8')\n"
                    "  if i.filename==sys.argv[3]: t=") +
        c.change + "\n  dst.writestr(i.filename,t)\ndst.close()\nprint('ok')\n";
    const std::string py = folder.path + "/spoil.py";
    std::FILE* f = std::fopen(py.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(script.c_str(), f);
    std::fclose(f);
    ASSERT_EQ(testsupport::RunCommand("/usr/bin/python3 " + py + " " + good + " " + bad + " '" +
                                      c.part + "' 2>&1"),
              "ok\n");
    EXPECT_FALSE(XlsxPackageIsWhole(bad, written));
  }
}

TEST(XlsxSave, AStopLeavesNothingAndAOneTimeSaveCannotBeRepeated)
{
  const workbooktest::ScopedFolder folder("stop");
  CWorkbook book;
  ASSERT_TRUE(FillRecords(book, kRows));
  std::atomic<bool> stop{true};
  XlsxSaveOptions options;
  options.stop = &stop;
  EXPECT_EQ(SaveWorkbookXlsx(book, folder.path + "/a.xlsx", nullptr, options),
            XlsxSaveStatus::kStopped);
  EXPECT_EQ(Listing(folder.path), "");
  stop = false;
  options.releaseSpool = true;
  EXPECT_EQ(SaveWorkbookXlsx(book, folder.path + "/a.xlsx", nullptr, options),
            XlsxSaveStatus::kOk);
  EXPECT_EQ(SaveWorkbookXlsx(book, folder.path + "/b.xlsx"), XlsxSaveStatus::kIncomplete);
  EXPECT_EQ(Listing(folder.path), "a.xlsx ");
}

// The temporary file beside the target is named after it: a target name the folder takes is
// saved whatever its length (an 80-character Chinese name is 245 bytes with ".xlsx"); one the
// folder does not take fails as the name's fault, leaving nothing.
TEST(XlsxSave, ALongNameTheFolderTakesIsSavedAndOneItDoesNotIsRefused)
{
  const workbooktest::ScopedFolder folder("long");
  CWorkbook book;
  ASSERT_TRUE(FillRecords(book, 10));
  const std::string dian = "\xe7\x94\xb5";  // U+7535 in UTF-8 (narrow literals here are GBK)
  std::string fits;
  for (int i = 0; i < 80; ++i)
    fits += dian;
  EXPECT_EQ(SaveWorkbookXlsx(book, folder.path + "/" + fits + ".xlsx"), XlsxSaveStatus::kOk);
  EXPECT_EQ(Listing(folder.path), fits + ".xlsx ");
  errno = 0;
  const std::string tooLong = fits + dian + dian + dian + dian + dian + ".xlsx";  // 260 bytes
  EXPECT_EQ(SaveWorkbookXlsx(book, folder.path + "/" + tooLong), XlsxSaveStatus::kCannotCreate);
  EXPECT_EQ(errno, ENAMETOOLONG);
  EXPECT_EQ(Listing(folder.path), fits + ".xlsx ");

  // The shortened temporary name keeps whole characters and fits.
  const std::string temp = HiddenTempPathBeside("/x/" + fits + ".xlsx", ".123456-7.part");
  ASSERT_EQ(temp.rfind("/x/.", 0), 0u);
  const std::string name = temp.substr(3);
  EXPECT_LE(name.size(), 255u);
  EXPECT_EQ(name.substr(name.size() - 14), ".123456-7.part");
  EXPECT_EQ((name.size() - 1 - 14) % 3, 0u);  // only whole three-byte characters
}

std::string Contents(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file under the target: a save told the name was free leaves it and fails (another writer's
// file); one told to keep what it replaces leaves it beside the target under a hidden name; a
// plain save replaces it. A free name is saved by each. The workbook that replaces a file keeps
// that file's mode (a private one stays private).
TEST(XlsxSave, AFileUnderTheNameIsLeftKeptOrReplacedAsTheCallerSays)
{
  const workbooktest::ScopedFolder folder("taken");
  const std::string target = folder.path + "/a.xlsx";
  const struct {
    const char* name;
    bool noReplace;
    bool keepReplaced;
    XlsxSaveStatus status;
    bool stays;
    bool kept;
  } cases[] = {{"name to be free", true, false, XlsxSaveStatus::kNameTaken, true, false},
               {"kept aside", false, true, XlsxSaveStatus::kOk, false, true},
               {"replaced", false, false, XlsxSaveStatus::kOk, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CWorkbook book;
    ASSERT_TRUE(FillRecords(book, 10));
    XlsxSaveOptions options;
    options.noReplace = c.noReplace;
    options.keepReplaced = c.keepReplaced;
    EXPECT_EQ(SaveWorkbookXlsx(book, folder.path + "/b.xlsx", nullptr, options),
              XlsxSaveStatus::kOk);
    EXPECT_TRUE(std::filesystem::remove(folder.path + "/b.xlsx"));
    std::ofstream(target) << "old";
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    XlsxSaveInfo info;
    errno = 0;
    EXPECT_EQ(SaveWorkbookXlsx(book, target, &info, options), c.status);
    if (c.stays) {
      EXPECT_EQ(errno, EEXIST);
    }
    EXPECT_EQ(Contents(target) == "old", c.stays);
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(!info.kept.empty(), c.kept);
    if (c.kept) {
      EXPECT_TRUE(Contents(info.kept) == "old");
      EXPECT_EQ(info.kept.rfind(folder.path + "/.a.xlsx.", 0), 0u) << info.kept;
      std::filesystem::remove(info.kept);
    }
    EXPECT_EQ(Listing(folder.path), "a.xlsx ");
    std::filesystem::remove(target);
  }
}


// The workbook is on the disk before it takes the target's name: its sync comes while the file
// that stood there still does, and holds the whole package; a sync that fails leaves that file
// as it was, no temporary file and the sync's reason.
TEST(XlsxSave, TheWorkbookIsSyncedBeforeItTakesTheNameAndAFailedSyncFailsTheSave)
{
  const workbooktest::ScopedFolder folder("synced");
  const std::string target = folder.path + "/a.xlsx";
  for (const int syncError : {0, ENOSPC, EIO}) {
    SCOPED_TRACE(syncError);
    std::ofstream(target) << "old";
    CWorkbook book;
    ASSERT_TRUE(FillRecords(book, 3000));
    testsupport::WatchedSyncs files;
    std::vector<std::string> synced;  // what each synced file held then
    files.onSync = [&](const std::string& path) {
      synced.push_back(Contents(target) == "old" && path != target ? Contents(path) : "");
      return syncError;
    };
    XlsxSaveOptions options;
    options.files = &files;
    errno = 0;
    const XlsxSaveStatus status = SaveWorkbookXlsx(book, target, nullptr, options);
    ASSERT_EQ(synced.size(), 1u);
    EXPECT_EQ(Listing(folder.path), "a.xlsx ");
    if (syncError != 0) {
      EXPECT_EQ(status, XlsxSaveStatus::kWriteFailed);
      EXPECT_EQ(errno, syncError);
      EXPECT_EQ(Contents(target), "old");
      continue;
    }
    EXPECT_EQ(status, XlsxSaveStatus::kOk);
    EXPECT_TRUE(synced[0] == Contents(target)) << "the synced file is the saved workbook";
    EXPECT_EQ(files.syncedFolders, std::vector<std::string>{folder.path});
    EXPECT_EQ(synced[0].rfind("PK", 0), 0u) << "a zip package";
  }
}

}  // namespace
}  // namespace NS_ZEQ
