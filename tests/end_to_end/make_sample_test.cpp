// The sample writer as the run command and a user start it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace {

std::string SampleFileText(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class MakeSample : public ::testing::Test {
protected:
  // Runs the writer in the test's folder; its exit code, with its output in m_out.
  int Run(const std::string& arguments, const std::string& before = "")
  {
    const std::string line = "cd " + m_dir.Path() + " && (" + before + " " KETRIN_MAKE_SAMPLE +
                             std::string(" ") + arguments + ") 2>&1; echo rc=$?";
    m_out = testsupport::RunCommand("sh -c '" + line + "'");
    const size_t at = m_out.rfind("rc=");
    return at == std::string::npos ? -1 : std::stoi(m_out.substr(at + 3));
  }
  std::vector<std::string> Names() const
  {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(m_dir.Path()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  testsupport::TempDir m_dir{"make_sample"};
  std::string m_out;
};

TEST_F(MakeSample, OptionsAreNotFileNames)
{
  EXPECT_EQ(Run("--help"), 0);
  EXPECT_NE(m_out.find("usage:"), std::string::npos) << m_out;
  EXPECT_EQ(Run("-x"), 2);
  EXPECT_NE(m_out.find("-x: no such option"), std::string::npos) << m_out;
  EXPECT_EQ(Run(""), 2);
  EXPECT_EQ(Run("a.qdr b.qdr"), 2);
  EXPECT_TRUE(Names().empty());
  // After "--" a name that looks like an option is a file.
  EXPECT_EQ(Run("-- --help"), 0) << m_out;
  EXPECT_EQ(Names(), std::vector<std::string>{"--help"});
}

TEST_F(MakeSample, AFailedWriteLeavesNoPartialFileAndKeepsTheOldOne)
{
  ASSERT_EQ(Run("cell.qdr"), 0) << m_out;
  const std::string whole = SampleFileText(m_dir.Path() + "cell.qdr");
  ASSERT_GT(whole.size(), 20000u);
  std::ofstream(m_dir.Path() + "old.qdr") << "the file already there";
  // Writes past a few KiB fail (as on a full disk): the cause is named, nothing partial is left.
  EXPECT_EQ(Run("old.qdr", "trap \"\" XFSZ; ulimit -f 16;"), 1);
  EXPECT_NE(m_out.find("cannot write old.qdr: "), std::string::npos) << m_out;
  EXPECT_EQ(SampleFileText(m_dir.Path() + "old.qdr"), "the file already there");
  EXPECT_EQ(Run("new.qdr", "trap \"\" XFSZ; ulimit -f 16;"), 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"cell.qdr", "old.qdr"}));
  // A missing folder is named too.
  EXPECT_EQ(Run("no/such/cell.qdr"), 1);
  EXPECT_NE(m_out.find("No such file or directory"), std::string::npos) << m_out;
  // Written again, the file is whole and the same.
  ASSERT_EQ(Run("old.qdr"), 0) << m_out;
  EXPECT_EQ(SampleFileText(m_dir.Path() + "old.qdr"), whole);
}

}  // namespace
