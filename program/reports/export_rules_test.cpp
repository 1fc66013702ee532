/*
 * Pins down the export dialog's rules with tables of inputs and expected results. Most tests call
 * plain functions, while TargetChecks works on a real temporary folder because the target check
 * asks the file system and creates folders. Its fixture holds a plain file and two existing
 * workbooks, and the cases run in the order in which the checks refuse. The limits for data size
 * and name length are tested on both sides of the boundary.
 */
#include "program/reports/export_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/base/codepage.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace reports;

TEST(ExportRules, KindsEnableTheirFormats)
{
  struct Case {
    int kind;
    bool pdfChecked;
    bool text;
    bool detail;
  };
  // The last row repeats the general kind with PDF checked: the PDF check takes the detail option
  // from the layered kind but leaves the text form alone.
  const Case cases[] = {
      {kExportCustom, false, false, false},   {kExportGeneral, false, true, false},
      {kExportLayered, false, false, true},   {kExportLayered, true, false, false},
      {kExportVisual, false, true, false},    {kExportFormation, false, false, false},
      {kExportGeneral, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " pdf " << c.pdfChecked);
    const ExportKindState state = KindState(c.kind, c.pdfChecked);
    EXPECT_TRUE(state.excelEnabled);
    EXPECT_TRUE(state.pdfEnabled);  // every kind has a PDF form
    EXPECT_EQ(state.textEnabled, c.text);
    EXPECT_EQ(state.detailEnabled, c.detail);
  }
  // Kind 7 lies above the last kind, so the range test must leave PDF off.
  EXPECT_FALSE(KindState(7, false).pdfEnabled);
}

TEST(ExportRules, StoredKindsAndFormats)
{
  // Missing keys read 2 (layered), a key without value 0 (custom), 7 is unknown.
  const std::pair<int, int> kinds[] = {{2, kExportLayered}, {0, kExportCustom},
                                       {1, kExportGeneral}, {3, kExportVisual},
                                       {4, kExportFormation}, {7, kExportLayered},
                                       {-1, kExportLayered}};
  for (auto [stored, kind] : kinds)
    EXPECT_EQ(StoredExportKind(stored), kind) << stored;
  EXPECT_STREQ(FormatExtension(0), L".xlsx");
  EXPECT_STREQ(FormatExtension(1), L".pdf");
  EXPECT_STREQ(FormatExtension(2), L".txt");
  EXPECT_STREQ(FormatExtension(9), L".xlsx");
}

TEST(ExportRules, DefaultNameAndFolder)
{
  EXPECT_EQ(DefaultExportName(12, 1, 3, 4567), L"12-103-4567");
  // Unit 0, the literal 0 and channel 12 join to "0012", which shows that a channel of two digits
  // does not absorb the zero.
  EXPECT_EQ(DefaultExportName(4660, 0, 12, 0), L"4660-0012-0");
  EXPECT_EQ(ShownExportFolder(kStoredDefaultFolder, L"/home/u"), L"/home/u/Tarvox/Report/");
  // A home folder that already ends in a slash must not get a second one.
  EXPECT_EQ(ShownExportFolder(L"", L"/home/u/"), L"/home/u/Tarvox/Report/");
  EXPECT_EQ(ShownExportFolder(L"/data/报表", L"/home/u"), L"/data/报表");
}

TEST(ExportRules, SizeWarningByKindAndLength)
{
  struct Case {
    int kind;
    uint64_t length;
    bool recordSheet;
    bool warns;
  };
  // 209,715,200 bytes warns and one byte less does not. The 1ull << 40 rows show that no length
  // makes the layered or formation kind warn, and the two custom rows differ only in the record
  // sheet.
  const Case cases[] = {
      {kExportGeneral, 209'715'200, false, true},  {kExportGeneral, 209'715'199, false, false},
      {kExportVisual, 209'715'200, false, true},   {kExportLayered, 1ull << 40, false, false},
      {kExportFormation, 1ull << 40, false, false}, {kExportCustom, 209'715'200, true, true},
      {kExportCustom, 209'715'200, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NeedsSizeWarning(c.kind, c.length, c.recordSheet), c.warns)
        << c.kind << " " << c.length << " " << c.recordSheet;
}

// The checks as one table, in their order; "exists" comes after the folder was accepted.
TEST(ExportRules, TargetChecks)
{
  testsupport::TempDir dir{"export_rules"};
  const std::wstring root = platform::Utf8ToWide(dir.Path());
  std::ofstream(dir.Path() + "/taken.xlsx") << "x";
  // A plain file where a folder is wanted: the disk check passes for "/file/sub", but the folder
  // cannot be created below it.
  std::ofstream(dir.Path() + "/file") << "x";
  std::filesystem::create_directories(dir.Path() + "/sub");
  // The target of the case whose name holds a backslash; it is found only if "sub\taken" is read
  // as a file in the folder "sub".
  std::ofstream(dir.Path() + "/sub/taken.xlsx") << "x";
  struct Case {
    std::wstring folder;
    std::wstring name;
    ExportRefusal refusal;
    bool accepted;  // the folder was handed on for storing
  };
  // The first two folders are refused because they are not absolute, the third because its top
  // folder is missing. Names of 151 and 150 characters stand on either side of the limit, which
  // counts wide characters and not UTF-8 bytes.
  const Case cases[] = {
      {L"Q:\\x", L"a", ExportRefusal::kDisk, false},
      {L"relative/x", L"a", ExportRefusal::kDisk, false},
      {L"/no-such-top-folder-r87/x", L"a", ExportRefusal::kDisk, false},
      {root + L"/file/sub", L"a", ExportRefusal::kFolder, false},
      {root + L"/new/深/", std::wstring(151, L'名'), ExportRefusal::kTooLong, false},
      {root, L"", ExportRefusal::kEmptyName, false},
      {root, L"taken", ExportRefusal::kExists, true},
      // A backslash of the name ends a folder where the report is written, and so it does here.
      {root, L"sub\\taken", ExportRefusal::kExists, true},
      {root + L"/", std::wstring(150, L'名'), ExportRefusal::kNone, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::WideToUtf8(c.folder + L" " + c.name));
    // Fresh for each case, so an earlier acceptance cannot hide a callback that was not called.
    bool accepted = false;
    EXPECT_EQ(CheckExportTarget(c.folder, c.name, L".xlsx", [&] { accepted = true; }), c.refusal);
    EXPECT_EQ(accepted, c.accepted);
  }
  // The folder was made level by level for the long name before the name was refused.
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path() + "/new/深"));
  // A refused disk must leave nothing behind, not even the top folder.
  EXPECT_FALSE(std::filesystem::exists("/no-such-top-folder-r87"));
  // The comparison's export makes its folder alone.
  EXPECT_TRUE(MakeExportFolder(root + L"/made/in/two"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path() + "/made/in/two"));
  // Without a name to check, the same two obstacles, a file in the way and a folder that is not
  // absolute, give a plain false.
  EXPECT_FALSE(MakeExportFolder(root + L"/file/sub"));
  EXPECT_FALSE(MakeExportFolder(L"Q:\\x"));
}

TEST(ExportRules, RefusalMessages)
{
  // The joined path is reused below as the existing file, the only refusal whose message contains
  // the path.
  const std::wstring path = JoinExportPath(L"/r", L"a.xlsx");
  EXPECT_EQ(path, L"/r/a.xlsx");
  EXPECT_EQ(JoinExportPath(L"/r/", L"a.xlsx"), L"/r/a.xlsx");
  EXPECT_EQ(RefusalMessage(ExportRefusal::kExists, 0, path).text,
            L"文件已存在: /r/a.xlsx\r\n请重新选择存储目录或文件名");
  EXPECT_EQ(RefusalMessage(ExportRefusal::kExists, 1, path).text,
            L"File exists: /r/a.xlsx\r\nPlease select another path or file name");
  // The disk refusal carries a caption, and the path may be empty because this message does not
  // use it.
  EXPECT_EQ(RefusalMessage(ExportRefusal::kDisk, 1, L"").caption, L"Error");
  EXPECT_EQ(RefusalMessage(ExportRefusal::kTooLong, 0, L"").text, L"导出文件名太长");
}

}  // namespace
