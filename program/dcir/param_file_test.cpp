/*
 * Checks how choices and combination lines travel through a parameter file. Controls become
 * sections, sections become GBK text stamped with a fixed time, and parsing that text has to give
 * equal sections back. Hand-written texts then probe which files are loaded, refused or not taken
 * as XML. Saves run against an in-memory file system that fails at a chosen operation and against
 * real folders that refuse the write; both expect the old contents kept and no temporary file left
 * over. The last test maps combination lines to pairs of type codes.
 */
#include "program/dcir/param_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/base/codepage.h"
#include "platform/base/file_io.h"
#include "tests/support/repeat_text.h"
#include "tests/support/small_tmpfs.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::Repeat;

using dcir::ParamLoad;

// A fixed time, so that two texts made from the same sections are equal byte for byte. tm_year
// counts from 1900 and tm_mon from 0, so month 11 is December and the header reads 2026-12-18
// 04:30:00.
const std::tm kWritten = [] {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 18;
  t.tm_hour = 4;
  t.tm_min = 30;
  return t;
}();

dcir::ChoiceControls SomeControls()
{
  dcir::ChoiceControls c;
  c.count1Item = 2;
  c.count2Item = 1;
  c.first1 = true;
  c.last1 = false;
  c.useNth1 = true;
  c.nth1 = L" 2 , 5 ";
  c.ms1 = L" 7 , 9 ";  // unchecked: kept as its commas
  c.useMs2 = true;
  c.ms2 = L" 100";
  c.computeDcir = false;
  return c;
}

TEST(DcirpParamFile, StepFileComesBackExactly)
{
  const std::vector<std::wstring> lines{L"静置 -->恒流放电", L"恒流充电 -->静置"};
  const dcir::ParamSections saved = dcir::StepSections(SomeControls(), 3, 4, false, lines);
  const std::string text = dcir::ParamFileText(saved, kWritten);
  // With start position 0, rfind can match only at the very beginning: 0 means the text starts
  // with this header, anything else gives npos.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<ListInfo Version=\"1\" "
                       "LastUpdateData=\"2026-12-18 04:30:00\" />\n<Version>\n",
                       0),
            0u)
      << text;
  // The file's bytes are GBK, so the wide literal is converted before the search. The arrow's ">"
  // has to be written as an entity.
  EXPECT_NE(text.find(platform::WideToGbk(L"<value001 value=\"静置 --&gt;恒流放电\" />")),
            std::string::npos);
  // The edit " 7 , 9 " of the unchecked choice has lost its digits and blanks; its one comma is
  // what remains.
  EXPECT_NE(text.find("<value002 value=\",\" />"), std::string::npos);

  const dcir::ParamFileRead read = dcir::ParseParamFile(text);
  ASSERT_EQ(read.status, ParamLoad::Loaded);
  dcir::ParamSections expected = saved;
  // The sections hold "," before any text is written, so the reduction belongs to making the
  // sections, and the comparison of saved and read sections can be exact.
  EXPECT_EQ((*expected.firstEdit)[1], L",");
  EXPECT_EQ(read.sections, expected);
  // 2 and 1 are the two count items of the controls; 3 and 4 are the numbers passed to
  // StepSections. The pulse file below has the first two only.
  EXPECT_EQ(read.sections.selectCom, (std::vector<int32_t>{2, 1, 3, 4}));
  EXPECT_EQ(read.sections.checks, (std::vector<int32_t>{1, 0, 0, 1}));
  EXPECT_EQ(read.sections.calculate, (std::vector<int32_t>{0, 1}));

  // The pulse dialog's file holds the choice sections only.
  const dcir::ParamFileRead pulse =
      dcir::ParseParamFile(dcir::ParamFileText(dcir::ChoiceSections(SomeControls()), kWritten));
  ASSERT_EQ(pulse.status, ParamLoad::Loaded);
  EXPECT_EQ(pulse.sections.selectCom, (std::vector<int32_t>{2, 1}));
  EXPECT_FALSE(pulse.sections.lines);
  EXPECT_FALSE(pulse.sections.nearStep);
}

TEST(DcirpParamFile, FilesAsFound)
{
  const std::string head = "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n";
  // hasSelect tells whether a SelectCom section was found. The first case contains one and still
  // yields none, because a refused file hands over no sections.
  const struct {
    std::string text;
    ParamLoad status;
    bool hasSelect;
  } cases[] = {
      {head + "<ListInfo/><Version><choice001 value=\"2\"/></Version><SelectCom><value001 "
              "value=\"1\"/></SelectCom>",
       ParamLoad::Refused, false},
      {head + "<ListInfo/><Version/>", ParamLoad::Refused, false},
      {head + "<ListInfo/><SelectCom><value001 value=\"1\"/></SelectCom>", ParamLoad::Loaded, true},
      // Any first element: the sections are its later siblings; one before it is not found.
      {head + "<Other/><SelectCom><value001 value=\"x\"/></SelectCom>", ParamLoad::Loaded, true},
      {head + "<SelectCom><value001 value=\"1\"/></SelectCom><Other/>", ParamLoad::Loaded, false},
      {head + "<ListInfo><unclosed>", ParamLoad::NotXml, false},
      {"", ParamLoad::NotXml, false},
      // Refused before the parser sees them: deep enough to exhaust its stack, wide enough to
      // take it minutes, larger than any parameter file.
      {head + "<ListInfo/>" + Repeat("<SelectCom>", 100000), ParamLoad::NotXml, false},
      {head + "<ListInfo/><SelectCom " + Repeat("a=\"1\" ", 50000) + "/>", ParamLoad::NotXml,
       false},
      {head + "<ListInfo/>" + std::string(dcir::kMaxParamFileBytes, ' '), ParamLoad::NotXml, false},
  };
  for (const auto& c : cases) {
    const dcir::ParamFileRead read = dcir::ParseParamFile(c.text);
    EXPECT_EQ(read.status, c.status) << c.text;
    EXPECT_EQ(read.sections.selectCom.has_value(), c.hasSelect) << c.text;
  }
  // Case 3 is the one with value "x": text that is no number reads as 0 and does not fail the
  // load. The index is a position in the table, so a case inserted before it must move it.
  EXPECT_EQ(dcir::ParseParamFile(cases[3].text).sections.selectCom, std::vector<int32_t>{0});
}

TEST(DcirpParamFile, FailedSaveKeepsTheOldFile)
{
  const dcir::ParamSections s = dcir::ChoiceSections(SomeControls());
  for (platform::FileOp op : {platform::FileOp::kOpen, platform::FileOp::kWrite,
                              platform::FileOp::kSync, platform::FileOp::kClose,
                              platform::FileOp::kRename}) {
    // A new file system for each operation, so that neither the armed failure nor a leftover file
    // reaches the next round.
    platform::MemoryFiles fs;
    fs.SetContents("param1.xml", "old");
    fs.FailAt(op);
    EXPECT_FALSE(dcir::SaveParamFile(fs, "param1.xml", s, kWritten)) << int(op);
    EXPECT_EQ(fs.Contents("param1.xml"), std::optional<std::string>("old")) << int(op);
    // The target is the only path left, even when the failure comes as late as the rename, after
    // the new contents were written.
    EXPECT_EQ(fs.Paths(), std::vector<std::string>{"param1.xml"}) << int(op);
  }
  platform::MemoryFiles fs;
  ASSERT_TRUE(dcir::SaveParamFile(fs, "param1.xml", s, kWritten));
  EXPECT_EQ(dcir::LoadParamFile(fs, "param1.xml").sections, dcir::ParseParamFile(
                                                                 dcir::ParamFileText(s, kWritten))
                                                                 .sections);
  EXPECT_EQ(dcir::LoadParamFile(fs, "missing.xml").status, ParamLoad::Unreadable);
  fs.SetContents("other.txt", "not xml");
  // Readable text that is no XML counts as not a step parameter file; a file that cannot be read
  // does not, so the two failures can be told apart.
  EXPECT_TRUE(dcir::IsNotStepParamFile(dcir::LoadParamFile(fs, "other.txt")));
  EXPECT_FALSE(dcir::IsNotStepParamFile(dcir::LoadParamFile(fs, "missing.xml")));
}

TEST(DcirpParamFile, SaveLeavesAFileBesideTheTargetAlone)
{
  // A file of the user's whose name is the target's with ".tmp" added stays as it was.
  const dcir::ParamSections s = dcir::ChoiceSections(SomeControls());
  platform::MemoryFiles fs;
  fs.SetContents("param1.xml.tmp", "mine");
  ASSERT_TRUE(dcir::SaveParamFile(fs, "param1.xml", s, kWritten));
  EXPECT_EQ(fs.Contents("param1.xml.tmp"), std::optional<std::string>("mine"));
  EXPECT_EQ(fs.Paths(), (std::vector<std::string>{"param1.xml", "param1.xml.tmp"}));
  EXPECT_EQ(fs.Contents("param1.xml"), dcir::ParamFileText(s, kWritten));
}

TEST(DcirpParamFile, SaveOnARefusingDiskNamesTheReasonAndKeepsTheOldFile)
{
  const dcir::ParamSections s = dcir::ChoiceSections(SomeControls());
  testsupport::TempDir dir("dcir_param");
  ASSERT_TRUE(dir.Made());
  const std::string folder = dir.Path() + "disk";
  std::filesystem::create_directory(folder);
  const std::string target = folder + "/param1.xml";
  const struct {
    testsupport::RefusingFolder kind;
    int error;
  } cases[] = {{testsupport::RefusingFolder::kFull, ENOSPC},
               {testsupport::RefusingFolder::kReadOnly, EROFS}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // The first lambda puts the old file in place while the folder still takes it; the second
    // saves under the refusal and returns the number of the first check that fails, or 0.
    const int code = testsupport::RunWithRefusingFolder(
        folder, c.kind, [&] { std::ofstream(target, std::ios::binary) << "old"; },
        [&] {
          int error = 0;
          if (dcir::SaveParamFile(platform::PosixFiles(), target, s, kWritten, &error))
            return 1;
          if (error != c.error)
            return 2;
          std::string kept;
          if (!platform::PosixFiles().ReadWholeFile(target, kept) || kept != "old")
            return 3;
          // Only the filler of a full disk and the old file remain.
          for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.path().filename() != "param1.xml" && e.path().filename() != "filler")
              return 4;
          return 0;
        });
    EXPECT_EQ(code, 0) << "1 saved, 2 another reason, 3 old file changed, 4 a file left";
  }

  // A folder under the name, a name longer than the folder takes; a name as long as it takes is
  // written.
  const std::string longest = dir.Path() + std::string(251, 'p') + ".xml";
  const struct {
    std::string path;
    int error;
  } names[] = {{dir.Path() + "taken", EISDIR},
               {dir.Path() + std::string(252, 'p') + ".xml", ENAMETOOLONG},
               {longest, 0}};
  std::filesystem::create_directory(dir.Path() + "taken");
  for (const auto& n : names) {
    SCOPED_TRACE(n.error);
    int error = 0;
    EXPECT_EQ(dcir::SaveParamFile(platform::PosixFiles(), n.path, s, kWritten, &error),
              n.error == 0);
    EXPECT_EQ(error, n.error);
  }
  EXPECT_EQ(dcir::LoadParamFile(platform::PosixFiles(), longest).status, ParamLoad::Loaded);
  size_t entries = 0;
  // A hidden entry counts 100, so a dot-named leftover cannot pass for one of the three expected
  // entries: "disk", "taken" and the long file.
  for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
    entries += e.path().filename().string()[0] == '.' ? 100 : 1;
  EXPECT_EQ(entries, 3u) << "the folders and the long file, no temporary file";
}

TEST(DcirpParamFile, CombinationLinesToPairs)
{
  const std::vector<std::pair<std::wstring, uint8_t>> types{
      {L"恒流充电", 1}, {L"恒流放电", 2}, {L"静置", 4}, {L"CC Chg", 7}};
  // The repeated line, the unknown type, the line without an arrow and the variant with two blanks
  // add nothing. "cc" finds "CC Chg", code 7, despite its case and missing rest.
  const dcir::TypeLines made = dcir::LinesToPairs(
      {L"静置 -->恒流放电", L"静置 -->恒流放电", L"静置 -->未知", L"恒流充电 -->静置",
       L"cc -->静置", L"没有箭头", L"静置  -->恒流放电"},
      types);
  EXPECT_EQ(made.lines, (std::vector<std::wstring>{L"静置 -->恒流放电", L"恒流充电 -->静置",
                                                   L"cc -->静置"}));
  // Pairs run parallel to the kept lines: the first line goes from type 4 to type 2, giving {4,
  // 2}.
  EXPECT_EQ(made.pairs, (std::vector<dcir::CodePair>{{4, 2}, {1, 4}, {7, 4}}));
}

}  // namespace
