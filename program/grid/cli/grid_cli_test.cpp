#include "program/grid/cli/grid_cli.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/grid_fixture_writer.h"
#include "tests/support/temp_dir.h"

namespace {

class GridCli : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(testsupport::WriteGridFixture(m_path)); }

  int Run(const std::vector<std::string>& args)
  {
    m_out.str("");
    m_err.str("");
    return RunGridCli(args, m_out, m_err);
  }
  std::vector<std::string> Lines() const
  {
    std::vector<std::string> lines;
    std::istringstream in(m_out.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  testsupport::TempDir m_dir{"gridcli"};
  std::string m_path = m_dir.Path() + "grid.qdr";
  std::ostringstream m_out, m_err;
};

TEST_F(GridCli, TreeOfEveryMode)
{
  // The first cycle's steps: CC charge of 100 records (folds of 98 and the last), a CV charge of
  // 2 and a rest of 1 record (leaf rows).
  const struct {
    const char* mode;
    const char* head;
    std::vector<std::string> firstCycle;
  } cases[] = {
      {"0", "cycles=3 visible=3", {"C1 rows=0", "C2 rows=0"}},
      {"1", "cycles=3 visible=21",
       {"C1 rows=6", "  S1 type=1 records=100 rows=0", "  S2 type=3 records=2 rows=0"}},
      {"2", "cycles=3 visible=158",
       {"C1 rows=6", "  S1 type=1 records=100 rows=2", "    F1 rows=98", "    F2 rows=0",
        "  S2 type=3 records=2 rows=2", "  S3 type=4 records=1 rows=1"}},
      {"3", "cycles=3 visible=21",
       {"C1 rows=6", "  S1 type=1 records=100 + rows=2", "    F1 + rows=98", "    F2 + rows=0",
        "  S2 type=3 records=2 + rows=2"}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Run({"tree", "--mode", c.mode, m_path}), 0) << m_err.str();
    const std::vector<std::string> lines = Lines();
    ASSERT_GT(lines.size(), c.firstCycle.size());
    EXPECT_EQ(lines[0], c.head) << c.mode;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 1 + c.firstCycle.size()),
              c.firstCycle)
        << c.mode;
  }
}

TEST_F(GridCli, HeadersWithUnits)
{
  ASSERT_EQ(Run({"headers", "--lang", "1", m_path}), 0) << m_err.str();
  const std::string text = m_out.str();
  for (const char* expected :
       {"layer 0: 24 columns", "layer 1: 61 columns", "layer 2: 35 columns", "layer 3: 35 columns",
        "  0x0D400004  CC Capacity(mAS)", "  0x0E400007  StepTime(ms)", "  0x01700024  Voltage(V)",
        "  0x02700107  T7(V)", "  0x02400104  T4\n", "  0x0000001F  ", "  0x01700049  "})
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
}

TEST_F(GridCli, RefusesWrongArguments)
{
  const std::vector<std::vector<std::string>> wrong = {
      {}, {"tree", m_path}, {"tree", "--mode", "4", m_path}, {"headers", "--mode", "1", m_path},
      {"list", m_path}, {"tree", "--mode", "1"}, {"headers", m_path, "extra"}};
  for (const auto& args : wrong) {
    EXPECT_EQ(Run(args), 2);
    EXPECT_NE(m_err.str().find("usage"), std::string::npos);
  }
  EXPECT_EQ(Run({"headers", m_dir.Path() + "missing.qdr"}), 1);
}

}  // namespace
