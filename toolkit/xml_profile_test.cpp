#include "toolkit/xml_profile.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>

#include <cstring>

#include "common/xml_text.h"
#include "platform/base/codepage.h"
#include "platform/base/file_io.h"
#include "tests/support/repeat_text.h"
#include "tests/support/run_command.h"
#include "tests/support/small_tmpfs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/watched_syncs.h"

namespace fs = std::filesystem;
using NS_ZEQ::CXmlProfile;

namespace {

using testsupport::Repeat;

std::string ReadFile(const fs::path& p)
{
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const fs::path& p, const std::string& bytes)
{
  std::ofstream(p, std::ios::binary) << bytes;
}

class XmlProfileTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(temp_.Made());
    dir_ = temp_.Path();
    path_ = dir_ / "ketrin_param.r5.xml";
  }

  std::wstring WPath() const { return platform::Utf8ToWide(path_.string()); }

  // A fresh profile on the default document.
  void OpenDefault(CXmlProfile& p)
  {
    ASSERT_FALSE(p.Open(WPath()));
    ASSERT_TRUE(p.Load(WPath()));
    ASSERT_TRUE(p.IsOpen());
  }

  testsupport::TempDir temp_{"xml_profile"};
  fs::path dir_;
  fs::path path_;
};

TEST_F(XmlProfileTest, LoadWritesTheDefaultDocument)
{
  CXmlProfile p;
  OpenDefault(p);
  EXPECT_EQ(ReadFile(path_), "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<params />\n");
  ASSERT_NE(p.Root(), nullptr);
  EXPECT_STREQ(p.Root()->Value(), "params");
}

TEST_F(XmlProfileTest, MissingValueAndPathRules)
{
  CXmlProfile p;
  OpenDefault(p);
  ASSERT_NE(p.FindOrCreateNode(L"A\\B", L"K"), nullptr);  // no value attribute

  EXPECT_EQ(p.GetInt(L"A\\B", L"K", 50), 0);         // element without value: 0
  EXPECT_EQ(p.GetInt(L"A\\B", L"Missing", 50), 50);  // no element: the default
  EXPECT_EQ(p.GetString(L"A\\B", L"K", L"dflt"), L"dflt");

  ASSERT_TRUE(p.WriteInt(L"A\\B\\\\", L"K", -17));  // trailing backslashes are stripped
  EXPECT_EQ(p.GetInt(L"A\\B", L"K", 0), -17);
  EXPECT_EQ(p.FindNode(L"A\\B\\", L"K"), p.FindNode(L"A\\B", L"K"));

  // A leading backslash names an empty word: never found, and never created (an element
  // without a name would make the whole file unreadable).
  EXPECT_EQ(p.FindNode(L"\\A\\B", L"K"), nullptr);
  EXPECT_EQ(p.FindOrCreateNode(L"\\A\\B", L"K"), nullptr);
  EXPECT_FALSE(p.WriteInt(L"A", L"1st", 1));
  EXPECT_EQ(p.FindNode(nullptr, L"K"), nullptr);
  EXPECT_EQ(p.FindNode(L"A", nullptr), nullptr);

  // Removing a key that does not exist changes nothing and succeeds.
  const std::string before = CXmlProfile::DocumentText(*p.Root()->GetDocument());
  EXPECT_TRUE(p.WriteString(L"A\\C", L"Gone", nullptr));
  EXPECT_EQ(p.FindNode(L"A\\C", L"Gone"), nullptr);
  ASSERT_TRUE(p.WriteString(L"A\\B", L"K", nullptr));
  EXPECT_EQ(p.FindNode(L"A\\B", L"K"), nullptr);
  EXPECT_NE(before, CXmlProfile::DocumentText(*p.Root()->GetDocument()));
}

TEST_F(XmlProfileTest, GetIntReadsLikePercentD)
{
  CXmlProfile p;
  OpenDefault(p);
  const struct {
    const wchar_t* text;
    int value;
  } cases[] = {{L"  42abc", 42},
               {L"-7", -7},
               {L"+3", 3},
               {L"x9", 0},
               {L"", 0},
               {L"99999999999", 2147483647},
               {L"-99999999999", -2147483647 - 1}};
  for (const auto& c : cases) {
    ASSERT_TRUE(p.WriteString(L"S", L"K", c.text));
    EXPECT_EQ(p.GetInt(L"S", L"K", 5), c.value) << platform::WideToUtf8(c.text);
  }
}

TEST_F(XmlProfileTest, Colors)
{
  const struct {
    const wchar_t* text;
    uint32_t color;
  } cases[] = {{L"RGB(255, 255, 255", 0xFFFFFF},
               {L"RGB(10, 20, 30)", 0x1E140A},
               {L"1 and 2", 0x0201},
               {L"", 0},
               {L"RGB(256, 257, 511)", 0xFF0100}};
  for (const auto& c : cases)
    EXPECT_EQ(CXmlProfile::GetColor(c.text), c.color) << platform::WideToUtf8(c.text);
  EXPECT_EQ(CXmlProfile::WriteColor(0x1E140A), L"RGB(10, 20, 30)");
  EXPECT_EQ(CXmlProfile::GetColor(CXmlProfile::WriteColor(0x123456)), 0x123456u);
}

TEST_F(XmlProfileTest, ValuesSurviveTheFileWhateverTheyHold)
{
  const std::wstring longText(9000, L'x');
  const std::wstring tricky = L"a&#x41;b \"q\" 'a' <t> & \n\t 电池 end";
  {
    CXmlProfile p;
    OpenDefault(p);
    ASSERT_TRUE(p.WriteString(L"KetrinParameter\\ExportPath", L"ExportPath", longText.c_str()));
    ASSERT_TRUE(p.WriteString(L"KetrinParameter\\ExportPath", L"Tricky", tricky.c_str()));
    ASSERT_TRUE(p.WriteInt(L"KetrinParameter", L"Number", 12));
    EXPECT_TRUE(p.Close());
  }
  CXmlProfile q;
  ASSERT_TRUE(q.Open(WPath()));
  EXPECT_EQ(q.GetString(L"KetrinParameter\\ExportPath", L"ExportPath", L""), longText);
  EXPECT_EQ(q.GetString(L"KetrinParameter\\ExportPath", L"Tricky", L""), tricky);

  // A standard parser reads the same value.
  const std::string out = testsupport::RunCommand(
      "/usr/bin/python3 -c \"import sys,xml.etree.ElementTree as E; "
      "r=E.parse(sys.argv[1]).getroot(); "
      "sys.stdout.buffer.write(r.find('KetrinParameter/ExportPath/Tricky').get('value')"
      ".encode('utf-8'))\" " +
      path_.string());
  EXPECT_EQ(out, platform::WideToUtf8(tricky));
}

// A folder named in code page 936 bytes ("报/", as the test system's Windows machines name
// folders), stored as a setting: the profile stays one a standard parser reads, and the folder
// comes back byte for byte.
TEST_F(XmlProfileTest, AFolderNamedInCodePage936BytesIsStoredByteForByte)
{
  const std::wstring folder = platform::FsPathToWide("/data/o\xB1\xA8/");
  // Texts that hold the noncharacter U+FDD0 the stored bytes are marked with come back too.
  const std::wstring marked[] = {L"a\xFDD0" L"B1", L"a\xFDD0" L"00", L"a\xFDD0", L"\xFDD0" L"7F"};
  {
    CXmlProfile p;
    OpenDefault(p);
    ASSERT_TRUE(p.WriteString(L"KetrinParameter\\ExportPath", L"ExportPath", folder.c_str()));
    for (size_t i = 0; i < std::size(marked); ++i)
      ASSERT_TRUE(p.WriteString(L"Marked", (L"K" + std::to_wstring(i)).c_str(), marked[i].c_str()));
    EXPECT_TRUE(p.Close());
  }
  CXmlProfile q;
  ASSERT_TRUE(q.Open(WPath()));
  EXPECT_EQ(q.GetString(L"KetrinParameter\\ExportPath", L"ExportPath", L""), folder);
  for (size_t i = 0; i < std::size(marked); ++i)
    EXPECT_EQ(q.GetString(L"Marked", (L"K" + std::to_wstring(i)).c_str(), L""), marked[i]);
  const std::string out = testsupport::RunCommand(
      "/usr/bin/python3 -c \"import sys,xml.etree.ElementTree as E; E.parse(sys.argv[1]); "
      "print('parsed')\" " +
      path_.string());
  EXPECT_EQ(out, "parsed\n");
}

TEST_F(XmlProfileTest, NewElementsComeLastAndWritesAfterCloseStayInMemory)
{
  CXmlProfile p;
  OpenDefault(p);
  ASSERT_TRUE(p.WriteInt(L"S", L"B", 1));
  ASSERT_TRUE(p.WriteInt(L"S", L"A", 2));
  ASSERT_TRUE(p.WriteInt(L"S", L"B", 3));  // existing element keeps its place
  ASSERT_TRUE(p.Close());
  EXPECT_EQ(ReadFile(path_),
            "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
            "<params>\n"
            "    <S>\n"
            "        <B value=\"3\" />\n"
            "        <A value=\"2\" />\n"
            "    </S>\n"
            "</params>\n");

  ASSERT_TRUE(p.WriteInt(L"S", L"C", 4));  // after Close: memory only
  EXPECT_EQ(p.GetInt(L"S", L"C", 0), 4);
  EXPECT_TRUE(p.Close());
  EXPECT_EQ(ReadFile(path_).find("<C"), std::string::npos);
}

TEST_F(XmlProfileTest, UnusableFileIsKeptAsBakBeforeDefaultsReplaceIt)
{
  const struct {
    const char* name;
    std::string bytes;
    bool parses;
  } cases[] = {{"malformed", "<params><KetrinParameter>", false},
               {"wrong root", "<?xml version=\"1.0\"?>\n<other><x value=\"1\"/></other>", true},
               {"valid", "<params><S><K value=\"9\" /></S></params>", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(path_, c.bytes);
    fs::remove(path_.string() + ".bak");
    CXmlProfile p;
    const bool opened = p.Open(WPath());
    EXPECT_EQ(p.IsOpen(), c.parses);
    if (!opened) {
      EXPECT_EQ(p.GetInt(L"S", L"K", 5), 5);
      EXPECT_FALSE(p.WriteInt(L"S", L"K", 1));
    }
    ASSERT_TRUE(p.Load(WPath()));  // Load never reads what stood there
    EXPECT_EQ(p.GetInt(L"S", L"K", 5), 5);
    EXPECT_EQ(ReadFile(path_.string() + ".bak"), c.bytes);
    EXPECT_EQ(ReadFile(path_), "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<params />\n");
  }
}

// On a disk that fills as an unusable profile is kept, the backup an earlier start kept stays
// whole, and no part of the copy is left.
TEST_F(XmlProfileTest, ABackupTheFullDiskCannotHoldLeavesTheEarlierOne)
{
  testsupport::TempDir dir("profile_disk");
  ASSERT_TRUE(dir.Made());
  const std::string disk = dir.Path() + "disk";
  ASSERT_TRUE(fs::create_directory(disk));
  const std::string file = disk + "/ketrin_param.r5.xml";
  const std::string earlier = "<params><S><K value=\"7\" /></S></params>";
  const std::string damaged = "<params>" + std::string(64 * 1024, ' ');  // cut short
  const int code = testsupport::RunWithRefusingFolder(
      disk, testsupport::RefusingFolder::kFull,
      [&] {
        std::ofstream(file + ".bak", std::ios::binary) << earlier;
        std::ofstream(file, std::ios::binary) << damaged;
      },
      [&] {
        CXmlProfile p;
        p.Load(platform::Utf8ToWide(file));
        if (p.KeptBackup())
          return 1;
        if (ReadFile(file + ".bak") != earlier)
          return 2;
        return fs::exists(file + ".bak.tmp") ? 3 : 0;
      });
  EXPECT_EQ(code, 0) << "1 said kept, 2 earlier backup changed, 3 a part left";
}

// The copy of an unusable profile is on the disk before it is called the backup (the profile is
// replaced next); a sync the disk refuses leaves the backup an earlier start kept, and no part of
// the copy.
TEST_F(XmlProfileTest, TheBackupIsSyncedBeforeItTakesItsName)
{
  const std::string file = path_.string();
  const std::string earlier = "<params><S><K value=\"7\" /></S></params>";
  const std::string damaged = "<params><KetrinParameter>";
  for (const int syncError : {0, EIO}) {
    SCOPED_TRACE(syncError);
    WriteFile(file + ".bak", earlier);
    WriteFile(file, damaged);
    testsupport::WatchedSyncs files;
    std::string copyAtSync;    // what the copy held when it was synced
    std::string backupAtSync;  // what the backup held then
    files.onSync = [&](const std::string& synced) {
      if (synced != file + ".bak.tmp")
        return 0;
      copyAtSync = ReadFile(synced);
      backupAtSync = ReadFile(file + ".bak");
      return syncError;
    };
    CXmlProfile p;
    ASSERT_TRUE(p.Load(WPath(), files));
    EXPECT_EQ(copyAtSync, damaged);
    EXPECT_EQ(backupAtSync, earlier);
    EXPECT_EQ(p.KeptBackup(), syncError == 0);
    EXPECT_EQ(ReadFile(file + ".bak"), syncError == 0 ? damaged : earlier);
    EXPECT_FALSE(fs::exists(file + ".bak.tmp"));
  }
}

// Files that would crash, exhaust or stall the parser are refused before it sees them, and the
// program goes on as with any unusable profile: defaults, the old bytes kept as ".bak".
TEST_F(XmlProfileTest, HostileFilesAreRefusedUnparsedAndReplacedByTheDefault)
{
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"100,000 deep", "<params>" + Repeat("<a>", 100000)},
      {"50,000 attributes", "<params><a " + Repeat("x=\"1\" ", 50000) + "/></params>"},
      {"larger than the cap", "<params>" + std::string(kXmlSettingsFileCap, ' ') + "</params>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(path_, c.bytes);
    CXmlProfile p;
    EXPECT_FALSE(p.Open(WPath()));
    EXPECT_FALSE(p.IsOpen());
    ASSERT_TRUE(p.Load(WPath()));
    EXPECT_EQ(p.GetInt(L"S", L"K", 5), 5);
    EXPECT_EQ(ReadFile(path_.string() + ".bak").size(), c.bytes.size());
  }

  // A pipe without a writer: an ordinary open would wait for ever.
  fs::remove(path_);
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  CXmlProfile p;
  EXPECT_FALSE(p.Open(WPath()));
  ASSERT_TRUE(p.Load(WPath()));
  EXPECT_TRUE(fs::is_regular_file(path_));
}

// Indentation stops growing past a few levels, so a deep profile is written back at a size in
// proportion to what it holds, and reads back the same.
TEST_F(XmlProfileTest, ADeepProfileIsWrittenBackInProportion)
{
  const size_t depth = kXmlMaxDepth - 2;  // params and K are levels too
  const std::string bytes =
      "<params>" + Repeat("<a>", depth) + "<K value=\"7\"/>" + Repeat("</a>", depth) + "</params>";
  WriteFile(path_, bytes);
  {
    CXmlProfile p;
    ASSERT_TRUE(p.Open(WPath()));
    ASSERT_TRUE(p.Close());
  }
  const std::string written = ReadFile(path_);
  EXPECT_LT(written.size(), bytes.size() * 16);
  CXmlProfile again;
  ASSERT_TRUE(again.Open(WPath()));
  std::wstring section = L"a";
  for (size_t i = 1; i < depth; ++i)
    section += L"\\a";
  EXPECT_EQ(again.GetInt(section.c_str(), L"K", 0), 7);
}

// Profiles just under the reader's cap, written without blanks by another program: each is
// written back on close in a form the next start reads, with the change made in between, or,
// when no form fits, left as it was. A control character XML cannot carry is left out of the
// file rather than making it unreadable.
TEST_F(XmlProfileTest, AProfileNearTheCapSurvivesACloseAndARestart)
{
  // Nested sections: the usual layout indents each line by up to 32 blanks.
  std::string keys;
  for (int i = 0; keys.size() < kXmlSettingsFileCap / 4 * 3; ++i)
    keys += "<k" + std::to_string(i) + " value=\"" + std::to_string(i) + "\"/>";
  const std::string nested =
      "<params><a><b><c><d><e><f><g><h>" + keys + "</h></g></f></e></d></c></b></a></params>";
  // A value of apostrophes, which the writer escapes: longer than the cap in any layout.
  const std::string flat =
      "<params><S v=\"" + std::string(kXmlSettingsFileCap - 64, '\'') + "\"/></params>";
  ASSERT_LT(nested.size(), kXmlSettingsFileCap);
  ASSERT_LT(flat.size(), kXmlSettingsFileCap);
  for (const std::string* bytes : {&nested, &flat}) {
    WriteFile(path_, *bytes);
    {
      CXmlProfile p;
      ASSERT_TRUE(p.Open(WPath()));
      ASSERT_TRUE(p.WriteInt(L"Changed", L"K", 5));
      p.Close();
    }
    EXPECT_LE(fs::file_size(path_), kXmlSettingsFileCap);
    CXmlProfile again;
    ASSERT_TRUE(again.Open(WPath()));
    if (bytes == &nested) {
      EXPECT_EQ(again.GetInt(L"Changed", L"K", 0), 5);
      EXPECT_EQ(again.GetInt(L"a\\b\\c\\d\\e\\f\\g\\h", L"k1000", 0), 1000);
    } else {
      EXPECT_EQ(ReadFile(path_), flat);  // no layout fits: the file stays as it was
    }
  }
  fs::remove(path_);
  {
    CXmlProfile p;
    OpenDefault(p);
    ASSERT_TRUE(p.WriteString(L"S", L"K", L"a\x01" L"b\tc"));
    ASSERT_TRUE(p.Close());
  }
  CXmlProfile again;
  ASSERT_TRUE(again.Open(WPath()));
  EXPECT_EQ(again.GetString(L"S", L"K", L""), L"ab\tc");
}

TEST_F(XmlProfileTest, FailedSavesAreReported)
{
  CXmlProfile p;
  EXPECT_FALSE(p.Load(platform::Utf8ToWide((dir_ / "no_such_dir" / "p.xml").string())));
  EXPECT_FALSE(p.IsOpen());

  OpenDefault(p);
  ASSERT_TRUE(p.WriteInt(L"S", L"K", 1));
  fs::remove_all(dir_);
  EXPECT_FALSE(p.Close());
  EXPECT_FALSE(p.IsOpen());
  EXPECT_FALSE(fs::exists(path_.string() + ".tmp"));
}

// Two runs of the program on one profile (two users of one program folder): each closing run
// keeps what the other wrote meanwhile, and a key both wrote holds the value of the later close.
TEST_F(XmlProfileTest, TwoRunsOnOneProfileKeepEachOthersWrites)
{
  WriteFile(path_, "<params><Old><K value=\"9\" /><Gone value=\"1\" /></Old></params>");
  CXmlProfile first;
  CXmlProfile second;
  ASSERT_TRUE(first.Open(WPath()));
  ASSERT_TRUE(second.Open(WPath()));
  ASSERT_TRUE(first.WriteInt(L"KetrinParameter\\CycleType", L"type", 3));
  ASSERT_TRUE(first.WriteInt(L"Both", L"K", 1));
  ASSERT_TRUE(second.WriteString(L"KetrinParameter\\UnitParams", L"UnitV", L"0"));
  ASSERT_TRUE(second.WriteString(L"Old", L"Gone", nullptr));
  ASSERT_TRUE(second.WriteInt(L"Both", L"K", 2));
  // A value written as it stood (the unit scheme is saved whole at every exit) is no change.
  ASSERT_TRUE(first.WriteInt(L"Old", L"K", 5));
  ASSERT_TRUE(second.WriteString(L"Old", L"K", L"9"));
  ASSERT_TRUE(second.WriteString(L"Old", L"Never", nullptr));
  ASSERT_TRUE(first.Close());
  ASSERT_TRUE(second.Close());

  CXmlProfile again;
  ASSERT_TRUE(again.Open(WPath()));
  EXPECT_EQ(again.GetInt(L"KetrinParameter\\CycleType", L"type", -1), 3);
  EXPECT_EQ(again.GetInt(L"KetrinParameter\\UnitParams", L"UnitV", -1), 0);
  EXPECT_EQ(again.GetInt(L"Old", L"K", -1), 5);
  EXPECT_EQ(again.FindNode(L"Old", L"Gone"), nullptr);
  EXPECT_EQ(again.GetInt(L"Both", L"K", -1), 2);

  // A file damaged meanwhile is replaced by the closing run's whole document.
  ASSERT_TRUE(again.WriteInt(L"Mine", L"K", 4));
  WriteFile(path_, "<params><Old>");
  ASSERT_TRUE(again.Close());
  CXmlProfile last;
  ASSERT_TRUE(last.Open(WPath()));
  EXPECT_EQ(last.GetInt(L"Mine", L"K", -1), 4);
  EXPECT_EQ(last.GetInt(L"Old", L"K", -1), 5);
}

// A setting saved while the run goes on is in the file at once, in the file's own layout, and a
// run that then ends without closing (killed) leaves it there; the close at the end lays only
// what changed after the save over the file, so another run's value written in between stays.
TEST_F(XmlProfileTest, SaveWritesTheFileAndTheProfileStaysOpen)
{
  WriteFile(path_, "<params><Other><K value=\"9\" /></Other></params>");
  {
    CXmlProfile p;
    ASSERT_TRUE(p.Open(WPath()));
    EXPECT_TRUE(p.Save());  // nothing written: the file keeps its bytes
    EXPECT_EQ(ReadFile(path_), "<params><Other><K value=\"9\" /></Other></params>");
    ASSERT_TRUE(p.WriteString(L"KetrinParameter\\Report\\CustomReport\\ReportProperty",
                              L"SheetName_Cycle", L"cycles"));
    ASSERT_TRUE(p.WriteInt(L"KetrinParameter\\Report\\CustomReport\\ReportProperty",
                           L"bReportAux", 0));
    ASSERT_TRUE(p.Save());
    EXPECT_TRUE(p.IsOpen());
    p.Forget();  // the run ends here without its close
  }
  EXPECT_EQ(ReadFile(path_),
            "<params>\n"
            "    <Other>\n"
            "        <K value=\"9\" />\n"
            "    </Other>\n"
            "    <KetrinParameter>\n"
            "        <Report>\n"
            "            <CustomReport>\n"
            "                <ReportProperty>\n"
            "                    <SheetName_Cycle value=\"cycles\" />\n"
            "                    <bReportAux value=\"0\" />\n"
            "                </ReportProperty>\n"
            "            </CustomReport>\n"
            "        </Report>\n"
            "    </KetrinParameter>\n"
            "</params>\n");

  CXmlProfile p;
  ASSERT_TRUE(p.Open(WPath()));
  ASSERT_TRUE(p.WriteInt(L"S", L"K", 1));
  ASSERT_TRUE(p.Save());
  CXmlProfile other;
  ASSERT_TRUE(other.Open(WPath()));
  ASSERT_TRUE(other.WriteInt(L"S", L"K", 7));
  ASSERT_TRUE(other.Close());
  ASSERT_TRUE(p.WriteInt(L"S", L"L", 2));
  ASSERT_TRUE(p.Close());
  CXmlProfile again;
  ASSERT_TRUE(again.Open(WPath()));
  EXPECT_EQ(again.GetInt(L"S", L"K", -1), 7);
  EXPECT_EQ(again.GetInt(L"S", L"L", -1), 2);
  EXPECT_EQ(again.GetString(L"KetrinParameter\\Report\\CustomReport\\ReportProperty",
                            L"SheetName_Cycle", L""),
            L"cycles");
}

// A save that finds the file read-only writes nothing and keeps the run's writes: once the file
// may be written again, the close still brings them.
TEST_F(XmlProfileTest, ASaveRefusedByAReadOnlyFileKeepsTheWritesForTheClose)
{
  const std::string bytes = "<params><S><K value=\"9\" /></S></params>";
  WriteFile(path_, bytes);
  CXmlProfile p;
  ASSERT_TRUE(p.Open(WPath()));
  ASSERT_TRUE(p.WriteInt(L"S", L"K", 1));
  ASSERT_EQ(::chmod(path_.c_str(), 0444), 0);
  EXPECT_FALSE(p.Save());
  EXPECT_EQ(ReadFile(path_), bytes);
  EXPECT_FALSE(fs::exists(path_.string() + ".tmp"));
  ASSERT_EQ(::chmod(path_.c_str(), 0644), 0);
  ASSERT_TRUE(p.Close());
  CXmlProfile again;
  ASSERT_TRUE(again.Open(WPath()));
  EXPECT_EQ(again.GetInt(L"S", L"K", -1), 1);
}

// A profile that no one may write (made read-only on purpose) keeps every byte and its mode,
// whoever runs the program, and the close says that the run's settings were not kept.
TEST_F(XmlProfileTest, AReadOnlyProfileIsLeftAsItIs)
{
  const std::string bytes = "<params><S><K value=\"9\" /></S></params>";
  WriteFile(path_, bytes);
  ASSERT_EQ(::chmod(path_.c_str(), 0444), 0);
  CXmlProfile p;
  ASSERT_TRUE(p.Open(WPath()));
  ASSERT_TRUE(p.WriteInt(L"S", L"K", 1));
  EXPECT_FALSE(p.Close());
  EXPECT_EQ(ReadFile(path_), bytes);
  struct stat st;
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  EXPECT_FALSE(fs::exists(path_.string() + ".tmp"));
  EXPECT_EQ(p.GetInt(L"S", L"K", 0), 1);  // the run goes on with its own value
}

// A save that fails at any step leaves the old profile whole and no temporary file behind.
TEST(XmlProfileSave, AFailedStepLeavesTheOldFileAndNoTemporary)
{
  TiXmlDocument doc;
  doc.Parse(CXmlProfile::kDefaultDocument, nullptr, TIXML_ENCODING_UTF8);
  const std::string path = "/profiles/ketrin_param.r5.xml";
  for (platform::FileOp op :
       {platform::FileOp::kOpen, platform::FileOp::kWrite, platform::FileOp::kSync,
        platform::FileOp::kClose, platform::FileOp::kRename}) {
    SCOPED_TRACE(static_cast<int>(op));
    platform::MemoryFiles files;
    files.SetContents(path, "old");
    files.FailAt(op);
    EXPECT_FALSE(CXmlProfile::SaveDocument(doc, path, files));
    EXPECT_EQ(files.Contents(path), "old");
    EXPECT_EQ(files.Paths(), std::vector<std::string>{path});
  }
  platform::MemoryFiles files;
  files.SetContents(path, "old");
  ASSERT_TRUE(CXmlProfile::SaveDocument(doc, path, files));
  EXPECT_EQ(files.Contents(path), CXmlProfile::DocumentText(doc));
  EXPECT_EQ(files.Paths(), std::vector<std::string>{path});
}

// Damaged texts at the very end of readable memory, the next page unreadable: TinyXML, which
// steps over a UTF-8 sequence by its announced length and looks at the bytes after a "&", stops
// on the zeros behind the text instead of reading past it.
TEST(XmlTextToParse, TinyXmlStopsOnTheZerosBehindADamagedText)
{
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  char* const memory = static_cast<char*>(map);
  ASSERT_EQ(mprotect(memory + page, page, PROT_NONE), 0);
  for (const char* text : {"<a>T\xc3", "<a>T\xe4", "<a>T\xf0", "<a b='\xf0", "<\xf0", "<a>&",
                           "<a>&#", "<a>&#x", "<a><!--\xf0", "\xef\xbb"}) {
    const std::string padded = XmlTextToParse(text, false);
    char* const at = memory + page - padded.size();
    std::memcpy(at, padded.data(), padded.size());
    TiXmlDocument doc;
    doc.Parse(at, nullptr, TIXML_ENCODING_UTF8);  // a read past the zeros would fault
    EXPECT_TRUE(doc.Error()) << text;
  }
  munmap(map, 2 * page);
}

}  // namespace
