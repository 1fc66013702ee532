#include "common/file_utils.h"

#include "common/shared_constants.h"
#include "platform/base/codepage.h"
#include "platform/base/fs.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The shared temporary folder, named without its trailing '/'.
class TempDir {
public:
  std::string Path() const
  {
    std::string path = m_dir.Path();
    if (!path.empty())
      path.pop_back();
    return path;
  }

private:
  testsupport::TempDir m_dir{"file_utils"};
};

void Touch(const std::string& utf8Path)
{
  FILE* f = std::fopen(utf8Path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << utf8Path;
  std::fclose(f);
}

TEST(GbkToWide, DecodesCodePage936)
{
  EXPECT_EQ(GbkToWide("\xCD\xA8\xB5\xC0\xBA\xC5"), L"\u901A\u9053\u53F7");
  EXPECT_EQ(GbkToWide("通道号"), L"通道号");  // narrow literals here are code page 936
  EXPECT_EQ(GbkToWide(""), L"");
  EXPECT_EQ(GbkToWide(nullptr), L"");
}

TEST(GbkToWide, RoundTripKeepsEveryTwoByteCharacter)
{
  size_t decoded = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F)
        continue;
      const char bytes[] = {static_cast<char>(lead), static_cast<char>(trail), '\0'};
      const std::wstring wide = GbkToWide(bytes);
      if (wide.size() != 1 || wide[0] == L'\uFFFD')
        continue;  // a code GBK leaves unassigned
      ++decoded;
      ASSERT_EQ(platform::WideToGbk(wide), std::string(bytes, 2))
          << std::hex << lead << " " << trail;
    }
  }
  // The GBK table assigns 21,791 two-byte codes (characters and symbols).
  EXPECT_GE(decoded, 21791u);
}

TEST(AnsiToWide, CopiesWithTerminator)
{
  auto empty = AnsiToWide("");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], L'\0');
  auto text = AnsiToWide("a通");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::wstring(text.get()), L"a通");
  EXPECT_EQ(AnsiToWide(nullptr), nullptr);
}

TEST(FileUtils, NativePathDecodesBeforeMappingSeparators)
{
  // "乗" is 81 5C in code page 936: its trail byte is a backslash.
  EXPECT_EQ(NativePath("a\\乗\\b"), platform::WideToUtf8(L"a/乗/b"));
  EXPECT_EQ(NativePath("/x/y\\z"), "/x/y/z");
}

// Names built from database texts: each component fits the file system's 255 bytes once it is
// UTF-8 (a two-byte code page 936 character takes three), cut at a character, the last one
// keeping its extension; short components and the separators stay as they were.
TEST(FileUtils, FitNameComponentsCutsEachComponentToTheFileSystemLimit)
{
  std::string zhong;  // 100 characters "中": 200 bytes here, 300 in UTF-8
  for (int i = 0; i < 100; ++i)
    zhong += "\xD6\xD0";
  const std::string fitted = FitNameComponents("/d/" + zhong + "\\" + zhong + ".qdr");
  EXPECT_EQ(fitted, "/d/" + zhong.substr(0, 170) + "\\" + zhong.substr(0, 166) + ".qdr");
  EXPECT_EQ(FitNameComponents("/d/a\\b.qdr"), "/d/a\\b.qdr");
  EXPECT_EQ(FitNameComponents(std::string(300, 'x')), std::string(255, 'x'));
  // A trail byte 0x5C is part of its character, never a separator.
  const std::string withTrail = "\x81\x5C" + std::string(300, 'y');
  EXPECT_EQ(FitNameComponents(withTrail), withTrail.substr(0, 254));
}

TEST(FileUtils, ProgramFolderAndExistence)
{
  const std::string dir = GetModuleDirA();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_EQ(NativePath(dir), platform::ProgramDir());
  EXPECT_TRUE(IsFileExistA(dir.c_str()));

  TempDir tmp;
  ASSERT_FALSE(tmp.Path().empty());
  const std::string base = platform::Utf8ToGbk(tmp.Path());
  Touch(tmp.Path() + "/" + platform::GbkToUtf8("数据乗.qdr"));
  EXPECT_TRUE(IsFileExist(base));
  EXPECT_TRUE(IsFileExist(base + "\\数据乗.qdr"));
  EXPECT_TRUE(IsFileExist(base + "/*.qdr"));
  EXPECT_FALSE(IsFileExist(base + "/*.xlsx"));
  EXPECT_FALSE(IsFileExist(base + "\\missing"));
  EXPECT_FALSE(IsFileExist("/no_such_root_folder/x"));
  EXPECT_FALSE(IsFileExistA(nullptr));
  EXPECT_FALSE(IsFileExistA(""));
}

TEST(FileUtils, CreateMultiDir)
{
  TempDir tmp;
  ASSERT_FALSE(tmp.Path().empty());
  const std::string base = platform::Utf8ToGbk(tmp.Path());
  const std::string u8 = tmp.Path();

  EXPECT_TRUE(CreateMultiDir(base));  // exists: nothing to do

  EXPECT_TRUE(CreateMultiDir(base + "\\new1\\new2\\"));
  EXPECT_TRUE(platform::DirExists(u8 + "/new1/new2"));

  EXPECT_TRUE(CreateMultiDir(base + "/only1/notme"));
  EXPECT_TRUE(platform::DirExists(u8 + "/only1"));
  EXPECT_FALSE(platform::DirExists(u8 + "/only1/notme"));

  // GBK names whose trail byte is 0x5C stay whole.
  EXPECT_TRUE(CreateMultiDir(base + "\\报表乗\\俓\\"));
  EXPECT_TRUE(platform::DirExists(u8 + "/" + platform::GbkToUtf8("报表乗/俓")));

  EXPECT_FALSE(CreateMultiDir("no_separator_and_missing"));
  // Everything before the last separator exists already: no creation was attempted.
  EXPECT_FALSE(CreateMultiDir(base + "/new1/missing_leaf"));

  // A file in the way makes the creation below it fail.
  Touch(u8 + "/file");
  EXPECT_FALSE(CreateMultiDir(base + "/file/sub/"));
}

// A folder whose name code page 936 cannot hold ("Größe", Hangul, an emoji), or whose name holds
// a backslash, is reached whole by its narrow path: made, found and named, and a name cut to the
// file system's limit is cut at a whole character, never inside one.
TEST(FileUtils, AFolderNamedOutsideCodePage936IsReachedByItsNarrowPath)
{
  TempDir tmp;
  ASSERT_FALSE(tmp.Path().empty());
  for (const char* name : {reinterpret_cast<const char*>(u8"Größe 시험😀"), "ket\\dir"}) {
    SCOPED_TRACE(name);
    const std::string u8 = tmp.Path() + "/" + name;
    const std::string base = platform::FsPathToGbkPath(u8);
    EXPECT_TRUE(CreateMultiDir(base + "\\log\\"));
    EXPECT_TRUE(platform::DirExists(u8 + "/log"));
    EXPECT_EQ(NativePath(base + "\\log"), u8 + "/log");
    Touch(u8 + "/VYKCnfg.xml");
    EXPECT_TRUE(IsFileExist(base + "/VYKCnfg.xml"));
    EXPECT_TRUE(IsFileExist(base + "/*.xml"));
  }

  std::string hangul;  // 100 characters "시": 300 bytes of UTF-8
  for (int i = 0; i < 100; ++i)
    hangul += reinterpret_cast<const char*>(u8"시");
  const std::string fitted = FitNameComponents(platform::FsPathToGbkPath("/d/" + hangul + ".qdr"));
  EXPECT_EQ(NativePath(fitted), "/d/" + hangul.substr(0, 83 * 3) + ".qdr");
}

TEST(FileUtils, ServerProgramTest)
{
  TempDir tmp;
  ASSERT_FALSE(tmp.Path().empty());
  const std::string folder = platform::Utf8ToGbk(tmp.Path()) + "\\";
  EXPECT_FALSE(IsServerProgramIn(folder));
  Touch(tmp.Path() + "/" + ServerProgramName);  // without ".exe" it does not count
  EXPECT_FALSE(IsServerProgramIn(folder));
  Touch(tmp.Path() + "/" + ServerProgramName + ".exe");
  EXPECT_TRUE(IsServerProgramIn(folder));

  // The program's own test looks into the program folder (the build folder holds no server).
  const bool present = IsServerProgramIn(GetModuleDirA());
  EXPECT_EQ(IsServerProgramPresent(), present);
  EXPECT_EQ(ModuleExeExists(), present);
}

}  // namespace
