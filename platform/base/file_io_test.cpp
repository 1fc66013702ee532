#include "platform/base/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

using platform::FileOp;
using platform::FileSystem;
using platform::MemoryFiles;
using platform::OpenMode;

// The same behaviour from the real file system and from the double.
class FileSystems : public ::testing::TestWithParam<bool> {
protected:
  FileSystem& Files()
  {
    return GetParam() ? static_cast<FileSystem&>(m_memory) : platform::PosixFiles();
  }
  std::string PathOf(const std::string& name) { return m_dir.Path() + name; }

  testsupport::TempDir m_dir{"file_io"};
  MemoryFiles m_memory;
};

TEST_P(FileSystems, WritesReadsAppendsTruncatesRenamesAndRemoves)
{
  FileSystem& files = Files();
  const std::string a = PathOf("a.bin"), b = PathOf("b.bin");
  EXPECT_EQ(files.Open(a, OpenMode::kRead), nullptr);       // missing
  EXPECT_EQ(files.Open(a, OpenMode::kReadWrite), nullptr);  // missing
  {
    auto f = files.Open(a, OpenMode::kCreate);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->WriteAt(4, "tail", 4));  // a gap reads as zero bytes
    EXPECT_TRUE(f->WriteAt(0, "head", 4));
    EXPECT_TRUE(f->Append("!", 1));
    EXPECT_EQ(f->Size(), 9u);
    char buf[16];
    size_t got = 0;
    EXPECT_TRUE(f->ReadAt(6, buf, sizeof buf, got));
    EXPECT_EQ(std::string(buf, got), "il!");  // short at the end of the file
    EXPECT_FALSE(f->ReadExactAt(6, buf, 4));
    EXPECT_TRUE(f->Truncate(8));
    EXPECT_TRUE(f->Sync());
    EXPECT_TRUE(f->Close());
    EXPECT_FALSE(f->Close());
    EXPECT_FALSE(f->WriteAt(0, "x", 1));  // closed
  }
  {
    auto f = files.Open(a, OpenMode::kAppend);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->Append("++", 2));
  }
  EXPECT_EQ(files.Open(a, OpenMode::kCreateNew), nullptr);  // exists: left as it is
  {
    auto f = files.Open(PathOf("new.bin"), OpenMode::kCreateNew);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->Append("n", 1));
  }
  EXPECT_TRUE(files.Remove(PathOf("new.bin")));
  std::string bytes;
  ASSERT_TRUE(files.ReadWholeFile(a, bytes));
  EXPECT_EQ(bytes, "headtail++");
  EXPECT_FALSE(files.ReadWholeFile(a, bytes, 9));  // above the limit
  EXPECT_TRUE(bytes.empty());
  {
    auto f = files.Open(a, OpenMode::kRead);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->WriteAt(0, "x", 1));  // read only
  }
  EXPECT_TRUE(files.Rename(a, b));
  EXPECT_FALSE(files.IsFile(a));
  EXPECT_TRUE(files.IsFile(b));
  EXPECT_TRUE(files.Remove(b));
  EXPECT_FALSE(files.Remove(b));
  EXPECT_FALSE(files.Rename(a, b));
}

// A rename that must not replace: a free name is taken, a file under the name stays as it was.
TEST_P(FileSystems, ARenameThatMustNotReplaceLeavesAFileUnderTheNameAlone)
{
  FileSystem& files = Files();
  const std::string from = PathOf("from.bin"), to = PathOf("to.bin"), other = PathOf("o.bin");
  const auto write = [&files](const std::string& path, const char* text) {
    auto f = files.Open(path, OpenMode::kCreate);
    return f && f->Append(text, std::char_traits<char>::length(text)) && f->Close();
  };
  ASSERT_TRUE(write(from, "new"));
  ASSERT_TRUE(write(other, "kept"));
  errno = 0;
  EXPECT_FALSE(files.RenameNoReplace(from, other));
  EXPECT_EQ(errno, EEXIST);
  std::string bytes;
  ASSERT_TRUE(files.ReadWholeFile(other, bytes));
  EXPECT_EQ(bytes, "kept");
  EXPECT_TRUE(files.IsFile(from));
  EXPECT_TRUE(files.RenameNoReplace(from, to));
  EXPECT_FALSE(files.IsFile(from));
  ASSERT_TRUE(files.ReadWholeFile(to, bytes));
  EXPECT_EQ(bytes, "new");
}

TEST_P(FileSystems, AnExclusiveOpenerKeepsOtherExclusiveOpenersOut)
{
  FileSystem& files = Files();
  const std::string path = PathOf("locked.log");
  auto first = files.Open(path, OpenMode::kAppend, true);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(files.Open(path, OpenMode::kAppend, true), nullptr);
  EXPECT_NE(files.Open(path, OpenMode::kRead), nullptr);  // readers share it
  ASSERT_TRUE(first->Append("x", 1));
  // A second exclusive creator must neither get in nor empty the file.
  EXPECT_EQ(files.Open(path, OpenMode::kCreate, true), nullptr);
  std::string bytes;
  EXPECT_TRUE(files.ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, "x");
  first.reset();
  EXPECT_NE(files.Open(path, OpenMode::kAppend, true), nullptr);
}

// Open-always keeps what it finds, truncate-existing needs a file; failed opens say why.
TEST_P(FileSystems, OpenModesKeepOrEmptyAndFailedOpensSayWhy)
{
  FileSystem& files = Files();
  const std::string path = PathOf("m.bin");
  int error = -1;
  EXPECT_EQ(files.Open(path, OpenMode::kTruncateExisting, false, &error), nullptr);
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(files.Open(path, OpenMode::kRead, false, &error), nullptr);
  EXPECT_EQ(error, ENOENT);
  {
    auto f = files.Open(path, OpenMode::kOpenAlways, false, &error);  // created
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(f->Append("abc", 3));
  }
  EXPECT_NE(files.Open(path, OpenMode::kOpenAlways), nullptr);  // kept
  std::string bytes;
  ASSERT_TRUE(files.ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, "abc");
  EXPECT_EQ(files.Open(path, OpenMode::kCreateNew, false, &error), nullptr);
  EXPECT_EQ(error, EEXIST);
  {
    auto f = files.Open(path, OpenMode::kTruncateExisting);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Size(), 0u);
  }
  if (!GetParam()) {  // the double has no folders
    EXPECT_EQ(files.Open(m_dir.Path(), OpenMode::kRead, false, &error), nullptr);
    EXPECT_EQ(error, EISDIR);
  }
}

INSTANTIATE_TEST_SUITE_P(PosixAndMemory, FileSystems, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Memory" : "Posix"; });

// Each call can be made to fail, once at the nth call or from then on; a failed write writes
// nothing.
TEST(MemoryFiles, EveryCallCanBeMadeToFail)
{
  const struct {
    FileOp op;
    std::function<bool(MemoryFiles&)> call;
  } cases[] = {
      {FileOp::kOpen, [](MemoryFiles& m) { return m.Open("f", OpenMode::kRead) != nullptr; }},
      {FileOp::kRead,
       [](MemoryFiles& m) {
         char c;
         return m.Open("f", OpenMode::kRead)->ReadExactAt(0, &c, 1);
       }},
      {FileOp::kWrite,
       [](MemoryFiles& m) { return m.Open("f", OpenMode::kReadWrite)->WriteAt(0, "y", 1); }},
      {FileOp::kWrite,
       [](MemoryFiles& m) { return m.Open("f", OpenMode::kReadWrite)->Append("y", 1); }},
      {FileOp::kSize,
       [](MemoryFiles& m) { return m.Open("f", OpenMode::kRead)->Size().has_value(); }},
      {FileOp::kTruncate,
       [](MemoryFiles& m) { return m.Open("f", OpenMode::kReadWrite)->Truncate(0); }},
      {FileOp::kSync, [](MemoryFiles& m) { return m.Open("f", OpenMode::kReadWrite)->Sync(); }},
      {FileOp::kClose, [](MemoryFiles& m) { return m.Open("f", OpenMode::kReadWrite)->Close(); }},
      {FileOp::kRename, [](MemoryFiles& m) { return m.Rename("f", "g"); }},
      {FileOp::kRemove, [](MemoryFiles& m) { return m.Remove("f"); }},
      {FileOp::kMakeFolder, [](MemoryFiles& m) { return m.MakeFolder("d"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.op));
    MemoryFiles m;
    m.SetContents("f", "x");
    m.FailAt(c.op, 2);
    EXPECT_TRUE(c.call(m));
    m.SetContents("f", "x");
    EXPECT_FALSE(c.call(m));
    m.SetContents("f", "x");
    EXPECT_EQ(m.Contents("f"), "x");  // the failed call changed nothing
    EXPECT_TRUE(c.call(m));           // once only
    m.SetContents("f", "x");
    m.FailAt(c.op, 1, true);
    EXPECT_FALSE(c.call(m));
    m.SetContents("f", "x");
    EXPECT_FALSE(c.call(m));  // sticky
    m.ClearFaults();
    m.SetContents("f", "x");
    EXPECT_TRUE(c.call(m));
    EXPECT_GE(m.Calls(c.op), 6);
  }
}

}  // namespace

namespace {

// A folder is made owner-only, and one that exists already is fine; a file in the way or a
// missing parent is not.
TEST(PosixFiles, MakeFolderMakesAnOwnerOnlyFolderOrFindsOne)
{
  const testsupport::TempDir dir("file_io_folders");
  ASSERT_TRUE(dir.Made());
  FileSystem& files = platform::PosixFiles();
  const std::string folder = dir.Path() + "made";
  ASSERT_TRUE(files.MakeFolder(folder));
  struct stat st;
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(files.MakeFolder(folder));
  EXPECT_FALSE(files.MakeFolder(dir.Write("plain", "abc")));
  EXPECT_FALSE(files.MakeFolder(dir.Path() + "none/inner"));
}

// A file renamed over a user's file (a report or a setting written whole beside it first) takes
// the mode of the file it replaces, as a save in place would keep it; one renamed to a free name
// keeps its own.
TEST(PosixFiles, ARenameOverAFileKeepsTheModeOfTheFileItReplaces)
{
  const testsupport::TempDir dir("file_io_modes");
  ASSERT_TRUE(dir.Made());
  FileSystem& files = platform::PosixFiles();
  const auto modeOf = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
  };
  for (const mode_t mode : {0600u, 0640u, 0755u}) {
    SCOPED_TRACE(mode);
    const std::string target = dir.Write("target", "old");
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
    const std::string temp = dir.Write("temp", "new");
    ASSERT_EQ(::chmod(temp.c_str(), 0644), 0);
    ASSERT_TRUE(files.Rename(temp, target));
    EXPECT_EQ(modeOf(target), mode);
  }
  const std::string temp = dir.Write("temp", "new");
  ASSERT_EQ(::chmod(temp.c_str(), 0604), 0);
  ASSERT_TRUE(files.Rename(temp, dir.Path() + "free"));
  EXPECT_EQ(modeOf(dir.Path() + "free"), 0604u);
}

// The mode a new file would get follows the umask, which reading it leaves as it was.
TEST(PosixFiles, TheModeOfANewFileIsTheOrdinaryModeLessTheUmask)
{
  const mode_t saved = ::umask(027);
  EXPECT_EQ(platform::ModeOfNewFile(), 0640u);
  ::umask(077);
  EXPECT_EQ(platform::ModeOfNewFile(), 0600u);
  EXPECT_EQ(::umask(saved), 077u) << "the umask is left as it was";
}

// Reading opens regular files only, and never waits: a pipe without a writer (which would block
// an ordinary open for ever), a folder and a device are refused at once, saying so.
TEST(PosixFiles, ReadingOpensOnlyRegularFilesAndNeverWaits)
{
  const testsupport::TempDir dir("file_io_kinds");
  ASSERT_TRUE(dir.Made());
  const std::string fifo = dir.Path() + "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string file = dir.Write("plain", "abc");
  const struct {
    std::string path;
    int error;
  } cases[] = {
      {fifo, platform::kNotRegularFile},
      {"/dev/null", platform::kNotRegularFile},
      {dir.Path(), EISDIR},
      {dir.Path() + "none", ENOENT},
      {file, 0},
  };
  for (const auto& c : cases) {
    int error = -1;
    const auto opened =
        platform::PosixFiles().Open(c.path, platform::OpenMode::kRead, false, &error);
    EXPECT_EQ(error, c.error) << c.path;
    EXPECT_EQ(opened != nullptr, c.error == 0) << c.path;
    std::FILE* stream = platform::OpenReadStream(c.path, &error);
    EXPECT_EQ(error, c.error) << c.path;
    EXPECT_EQ(stream != nullptr, c.error == 0) << c.path;
    if (stream != nullptr) {
      char got[4] = {};
      EXPECT_EQ(std::fread(got, 1, 3, stream), 3u);
      EXPECT_STREQ(got, "abc");
      std::fclose(stream);
    }
  }
  // Writing still opens what it is given (a device such as /dev/full is how tests fill a disk).
  EXPECT_NE(platform::PosixFiles().Open("/dev/null", platform::OpenMode::kReadWrite), nullptr);
}

}  // namespace
