#include "program/refresh/dovrel_owner.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "logging/log_file.h"
#include "platform/base/fs.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& dir, const std::string& part)
{
  std::string all;
  if (!fs::exists(dir))
    return all;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().find(part) == std::string::npos)
      continue;
    std::ifstream in(e.path(), std::ios::binary);
    all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return all;
}

TEST(DovrelOwner, CreatesAndDeletesOneObjectOfTheLibrary)
{
  CDovrelOwner owner;
  EXPECT_FALSE(owner);
  ASSERT_TRUE(owner.Create());
  IDovrel* first = owner.Get();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(owner.Create());  // keeps its object
  EXPECT_EQ(owner.Get(), first);
  EXPECT_EQ(first->AddRef(), 2);
  EXPECT_EQ(first->Release(), 1);
  EXPECT_EQ(first->GetDBConnect(), nullptr);
  CDovrelOwner other(std::move(owner));
  EXPECT_EQ(other.Get(), first);
  EXPECT_EQ(owner.Get(), nullptr);
  other.Reset();
  EXPECT_FALSE(other);
}

// The library writes its lines into a log of its own: the program's named log never sees them,
// the library's unnamed log (log/ in the program folder) does.
TEST(DovrelOwner, TheLibraryLogsIntoItsOwnLog)
{
  const testsupport::TempDir temp("owner");
  ASSERT_TRUE(temp.Made());
  const std::string dir = temp.Path().substr(0, temp.Path().size() - 1);
  CLogFile::GetInstance().SetLogName((dir + "/program_").c_str());
  CLogFile::GetInstance().WriteLog(2, 110, "%s", "program line");

  CDovrelOwner owner;
  ASSERT_TRUE(owner.Create());
  // A call of the test system's server on a library not started as that server: refused with a
  // line in the library's log.
  uint32_t testId = 0;
  EXPECT_FALSE(owner.Get()->GetUnitMaxTestID(1, testId));
  owner.Reset();

  const std::string refusal = "CDovrel::GetUnitMaxTestID: ";
  const std::string program = ReadAll(dir, "program_");
  EXPECT_NE(program.find("program line"), std::string::npos);
  EXPECT_EQ(program.find(refusal), std::string::npos) << program;
  const std::string library =
      ReadAll(fs::path(platform::ProgramDir()) / "log", "_" + std::to_string(getpid()));
  EXPECT_NE(library.find(refusal), std::string::npos);
  CLogFile::GetInstance().Close();
}

}  // namespace
