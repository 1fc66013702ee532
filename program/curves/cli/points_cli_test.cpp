#include "program/curves/cli/points_cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/support/grid_fixture_writer.h"
#include "tests/support/qdr_file_writer.h"
#include "tests/support/temp_dir.h"

namespace {

class PointsCli : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(testsupport::WriteGridFixture(m_path)); }

  int Run(std::vector<std::string> args)
  {
    m_out.str("");
    m_err.str("");
    return RunPointsCli(args, m_out, m_err);
  }
  std::string FirstLine() const { return m_out.str().substr(0, m_out.str().find('\n')); }

  testsupport::TempDir m_dir{"points_cli"};
  std::string m_path = m_dir.Path() + "grid.qdr";
  std::ostringstream m_out, m_err;
};

TEST_F(PointsCli, CountAndExtremesOfACurve)
{
  // Level 0: one point per step (3 cycles of 6 steps), voltages 3.0 to 4.2 V.
  ASSERT_EQ(Run({m_path, "--x", "1", "--y", "0x1700024", "--level", "0"}), 0) << m_err.str();
  EXPECT_EQ(FirstLine(), "count=18");
  EXPECT_NE(m_out.str().find("\nx="), std::string::npos);
  // One cycle, every record (14) and the two runs of its one-record pulse step, as CSV.
  ASSERT_EQ(Run({m_path, "--x", "1", "--y", "3", "--level", "4", "--cycles", "2", "2", "--csv"}),
            0);
  std::istringstream lines(m_out.str());
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "count=16");
  std::getline(lines, line);
  EXPECT_EQ(line, "x,y");
  // The per-cycle numbers.
  ASSERT_EQ(Run({m_path, "--x", "0x0D400003", "--y", "0x0D400003", "--level", "1"}), 0);
  EXPECT_EQ(m_out.str(), "count=3\nx=1..3 y=0..2\n");
}

// A file named in code page 936 bytes in a folder so named ("电.qdr" in "报/"), as the test
// system's Windows machines name them, which are no UTF-8: it opens by those bytes.
TEST_F(PointsCli, OpensAFileNamedInCodePage936Bytes)
{
  const std::string folder = m_dir.Path() + "o\xB1\xA8";
  const std::string file = folder + "/g\xB5\xE7.qdr";
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  std::filesystem::rename(m_path, file);
  ASSERT_EQ(Run({file, "--x", "1", "--y", "0x1700024", "--level", "0"}), 0) << m_err.str();
  EXPECT_EQ(FirstLine(), "count=18");
}

TEST_F(PointsCli, WrongArgumentsAreNamed)
{
  // The fixture has 3 cycles (0 to 2) and no column 99.
  const std::string& f = m_path;
  const struct {
    std::vector<std::string> args;
    const char* named;
  } wrong[] = {
      {{}, "no FILE"},
      {{f, "--x", "1", "--y", "3"}, "no --level"},
      {{f, "--x", "1", "--y", "3", "--level", "5"}, "--level 5"},
      {{f, "--x", "0xZZ", "--y", "3", "--level", "1"}, "--x 0xZZ"},
      {{f, "--x", "1", "--x", "2", "--y", "3", "--level", "1"}, "--x is given twice"},
      {{f, "--x", "1", "--y", "3", "--level", "1", "--from", "a"}, "--from a"},
      {{f, "--x", "1", "--y", "3", "--level", "1", "--from", "nan"}, "--from nan"},
      {{f, "--x", "1", "--y", "3", "--level", "1", "--to", "inf"}, "--to inf"},
      {{f, "--x", "1", "--y", "3", "--level", "1", "--from", "5"}, "--from and --to go together"},
      {{f, "--x", "1", "--y", "3", "--level", "1", "--from", "9", "--to", "5"}, "--from 9 lies"},
      {{f, "--x", "1", "--y", "3", "--level", "1", f}, "a second FILE"},
      {{f, "--x", "1", "--y", "3", "--level"}, "--level needs a value"},
      {{f, "--x", "1", "--y", "3", "--level", "1", "--cycles", "0", "99999999999"},
       "--cycles 0 99999999999"},
      // Keys the curve does not draw for this file, and cycles it does not hold.
      {{f, "--x", "99", "--y", "3", "--level", "0"}, "--x 0x00000063"},
      {{f, "--x", "1", "--y", "99", "--level", "0"}, "--y 0x00000063"},
      {{f, "--x", "1", "--y", "0x0D400007", "--level", "1"}, "--y 0x0D400007"},
      {{f, "--x", "0x0D400003", "--y", "3", "--level", "1"}, "--y 0x00000003"},
      {{f, "--x", "1", "--y", "12", "--level", "4"}, "--y 0x0000000C"},
      {{f, "--x", "1", "--y", "3", "--level", "4", "--cycles", "2", "3"}, "has 3 cycles (0 to 2)"},
      {{f, "--x", "1", "--y", "3", "--level", "1", "--bogus"}, "--bogus: no such option"},
  };
  for (const auto& c : wrong) {
    SCOPED_TRACE(c.named);
    EXPECT_EQ(Run(c.args), 2);
    EXPECT_EQ(m_err.str().rfind("points: ", 0), 0u) << m_err.str();
    EXPECT_NE(m_err.str().find(c.named), std::string::npos) << m_err.str();
    EXPECT_EQ(m_out.str(), "");
  }
  EXPECT_NE(m_err.str().find("usage"), std::string::npos);  // after the arguments' fault
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_EQ(m_out.str().rfind("usage: points FILE", 0), 0u) << m_out.str();
}

TEST_F(PointsCli, FilesThatDoNotOpenWhollyAndOutputThatFails)
{
  EXPECT_EQ(Run({m_dir.Path() + "missing.qdr", "--x", "1", "--y", "3", "--level", "1"}), 1);
  EXPECT_NE(m_err.str().find("missing.qdr: "), std::string::npos) << m_err.str();
  // A record region that reaches past its records into the next section: warned of, and drawn
  // with the records the file keeps.
  const std::string damaged = m_dir.Path() + "damaged.qdr";
  std::filesystem::copy_file(m_path, damaged);
  ASSERT_TRUE(testsupport::LengthenRecordRegion(damaged, 50));
  ASSERT_EQ(Run({damaged, "--x", "1", "--y", "3", "--level", "0"}), 0) << m_err.str();
  EXPECT_EQ(FirstLine(), "count=18");
  EXPECT_NE(m_err.str().find(reinterpret_cast<const char*>(u8"警告: 文件已损坏")), std::string::npos)
      << m_err.str();
  EXPECT_NE(m_err.str().find(reinterpret_cast<const char*>(u8"文件: ") + damaged), std::string::npos)
      << m_err.str();
  // Output that cannot be written (a full disk, a closed pipe) is no success.
  std::ostream broken(nullptr);
  m_err.str("");
  EXPECT_EQ(RunPointsCli({m_path, "--x", "1", "--y", "3", "--level", "0"}, broken, m_err), 1);
  EXPECT_NE(m_err.str().find("points: the output could not be written"), std::string::npos)
      << m_err.str();
}

}  // namespace
