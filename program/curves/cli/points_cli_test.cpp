#include "program/curves/cli/points_cli.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/grid_fixture_writer.h"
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

TEST_F(PointsCli, WrongArgumentsAndFiles)
{
  const std::vector<std::vector<std::string>> wrong = {
      {},
      {m_path, "--x", "1", "--y", "3"},
      {m_path, "--x", "1", "--y", "3", "--level", "5"},
      {m_path, "--x", "0xZZ", "--y", "3", "--level", "1"},
      {m_path, "--x", "1", "--y", "3", "--level", "1", "--from", "a"},
      {m_path, "--x", "1", "--y", "3", "--level", "1", "--bogus"},
  };
  for (const auto& args : wrong) {
    EXPECT_EQ(Run(args), 2) << args.size();
    EXPECT_NE(m_err.str().find("usage"), std::string::npos);
  }
  EXPECT_EQ(Run({m_dir.Path() + "missing.qdr", "--x", "1", "--y", "3", "--level", "1"}), 1);
}

}  // namespace
