#include "program/grid/cli/grid_cli.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <utility>

#include "tests/support/grid_fixture_writer.h"
#include "tests/support/qdr_file_writer.h"
#include "tests/support/sample_cell_test_writer.h"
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
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

  testsupport::TempDir m_dir{"gridcli"};
  std::string m_path = m_dir.Path() + "grid.qdr";
  std::ostringstream m_out, m_err;
};

TEST_F(GridCli, TreeOfEveryMode)
{
  // The first cycle's steps: CC charge of 100 records (folds of 98 and the last), a CV charge of
  // 3 (folds of 1 and the last) and a rest of 2 records (leaf rows).
  const struct {
    const char* mode;
    const char* head;
    std::vector<std::string> firstCycle;
  } cases[] = {
      {"0", "cycles=3 visible=3", {"C1 rows=0", "C2 rows=0"}},
      {"1",
       "cycles=3 visible=21",
       {"C1 rows=6", "  S1 type=1 records=100 rows=0", "  S2 type=3 records=3 rows=0"}},
      {"2",
       "cycles=3 visible=160",
       {"C1 rows=6", "  S1 type=1 records=100 rows=2", "    F1 rows=98", "    F2 rows=0",
        "  S2 type=3 records=3 rows=2", "    F1 rows=1", "    F2 rows=0",
        "  S3 type=4 records=2 rows=2"}},
      {"3",
       "cycles=3 visible=21",
       {"C1 rows=6", "  S1 type=1 records=100 + rows=2", "    F1 + rows=98", "    F2 + rows=0",
        "  S2 type=3 records=3 + rows=2"}},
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
        "  0x0D400004  CC Capacity(mAS)", "  0x0E400007  StepTime(h:m:s:ms:us)",
        "  0x01700024  Voltage(V)", "  0x02700107  T7(V)", "  0x02400104  T4\n", "  0x0000001F  ",
        "  0x01700049  "})
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
}

// A file named in code page 936 bytes in a folder so named ("电.qdr" in "报/"), as the test
// system's Windows machines name them, which are no UTF-8: it opens by those bytes.
TEST_F(GridCli, OpensAFileNamedInCodePage936Bytes)
{
  const std::string folder = m_dir.Path() + "o\xB1\xA8";
  const std::string file = folder + "/g\xB5\xE7.qdr";
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  std::filesystem::rename(m_path, file);
  ASSERT_EQ(Run({"tree", "--mode", "0", file}), 0) << m_err.str();
  EXPECT_EQ(Lines().at(0), "cycles=3 visible=3");
}

// An output on a disk that fills after `room` bytes: every write past them fails with ENOSPC.
class FullDiskBuffer : public std::streambuf {
public:
  explicit FullDiskBuffer(std::streamsize room) : m_room(room) {}

protected:
  int_type overflow(int_type c) override
  {
    return traits_type::eq_int_type(c, traits_type::eof()) || Take(1) ? traits_type::not_eof(c)
                                                                     : traits_type::eof();
  }
  std::streamsize xsputn(const char*, std::streamsize n) override { return Take(n) ? n : 0; }

private:
  bool Take(std::streamsize n)
  {
    if (n > m_room) {
      m_room = 0;
      errno = ENOSPC;
      return false;
    }
    m_room -= n;
    return true;
  }
  std::streamsize m_room;
};

// Rows that a full disk stops are no success, and the failure names the disk's own cause.
TEST_F(GridCli, RowsOnAFullDiskFailNamingTheCause)
{
  for (const char* layer : {"cycle", "step", "record"}) {
    SCOPED_TRACE(layer);
    FullDiskBuffer disk(100);
    std::ostream out(&disk);
    m_err.str("");
    EXPECT_EQ(RunGridCli({"rows", "--layer", layer, m_path}, out, m_err), 1);
    EXPECT_EQ(m_err.str(), std::string("gridcli: the output could not be written: ") +
                               std::strerror(ENOSPC) + "\n");
  }
}

TEST_F(GridCli, RefusesWrongArgumentsByName)
{
  const std::string& f = m_path;
  const std::pair<std::vector<std::string>, std::string> wrong[] = {
      {{}, "no command"},
      {{"tree", f}, "tree needs --mode"},
      {{"tree", "--mode", "4", f}, "--mode 4: not a mode 0 to 3"},
      {{"tree", "--mode", "1", "--mode", "2", f}, "--mode is given twice"},
      {{"tree", "--mode", "1", "--lang", "7", f}, "--lang 7: not 0 or 1"},
      {{"headers", "--mode", "1", f}, "--mode is not an option of headers"},
      {{"list", f}, "list: no such command"},
      {{"tree", "--mode", "1"}, "no FILE"},
      {{"tree", "--mode"}, "--mode needs a value"},
      {{"headers", f, "extra"}, "extra: a second FILE"},
      {{"headers", "--verbose", f}, "--verbose: no such option"},
      {{"rows", f}, "rows needs --layer"},
      {{"rows", "--layer", "cell", f}, "--layer cell: not cycle, step or record"},
      {{"rows", "--lang", "1", "--layer", "step", f}, "--lang is not an option of rows"},
  };
  for (const auto& [args, named] : wrong) {
    SCOPED_TRACE(named);
    EXPECT_EQ(Run(args), 2);
    EXPECT_EQ(m_err.str().rfind("gridcli: " + named, 0), 0u) << m_err.str();
    EXPECT_NE(m_err.str().find("usage"), std::string::npos);
  }
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_EQ(m_out.str().rfind("usage: gridcli", 0), 0u) << m_out.str();
  // Output that cannot be written (a full disk, a closed pipe) is no success.
  std::ostream broken(nullptr);
  m_err.str("");
  EXPECT_EQ(RunGridCli({"rows", "--layer", "record", m_path}, broken, m_err), 1);
  EXPECT_NE(m_err.str().find("gridcli: the output could not be written"), std::string::npos)
      << m_err.str();
  // A damaged file (its record region reaches 50 bytes past its records) is warned of, naming
  // it, and shown with the records it keeps.
  const std::string damaged = m_dir.Path() + "damaged.qdr";
  std::filesystem::copy_file(m_path, damaged);
  ASSERT_TRUE(testsupport::LengthenRecordRegion(damaged, 50));
  ASSERT_EQ(Run({"tree", "--mode", "0", damaged}), 0) << m_err.str();
  EXPECT_EQ(Lines().at(0), "cycles=3 visible=3");
  EXPECT_NE(m_err.str().find("警告: 文件已损坏"), std::string::npos) << m_err.str();
  EXPECT_NE(m_err.str().find("文件: " + damaged), std::string::npos) << m_err.str();

  // A refused file is named with its cause.
  const std::string fifo = m_dir.Path() + "pipe.qdr";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // no writer ever comes: refused, not waited on
  std::ofstream(m_dir.Path() + "short.qdr") << "not a test";
  const std::pair<std::string, std::string> refused[] = {
      {m_dir.Path() + "missing.qdr", "文件不存在"},
      {fifo, "不是普通文件"},
      {m_dir.Path() + "short.qdr", "无效的QDR文件, 文件长度太小"},
      {m_dir.Path() + std::string(300, 'a') + ".qdr", "读文件出错 (File name too long)"},
  };
  for (const auto& [file, cause] : refused) {
    EXPECT_EQ(Run({"headers", file}), 1);
    EXPECT_EQ(m_err.str(), "gridcli: cannot open " + file + ": " + cause + "\n");
  }
}

}  // namespace

namespace {

std::vector<std::string> Cells(const std::string& line)
{
  std::vector<std::string> cells;
  size_t from = 0;
  for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
    cells.push_back(line.substr(from, tab - from));
  cells.push_back(line.substr(from));
  return cells;
}

// The rows of the grid fixture against values worked out from how the fixture is written: one
// record a second from 3.01 V up by 0.01 V a record at 1000 mA, capacity 1000 mAs times the
// record's index in its step, every typed variable holding the record's index.
TEST_F(GridCli, RowsOfEveryLayer)
{
  ASSERT_EQ(Run({"rows", "--layer", "record", m_path}), 0) << m_err.str();
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 139u);
  std::vector<std::string> cells = Cells(lines[0]);
  ASSERT_EQ(cells.size(), 35u);
  const std::vector<std::string> first = {"1",
                                          "1",
                                          "恒流充电",
                                          "0:00:00:000.000",
                                          "1000.000000",
                                          "3.010000",
                                          "0.000000",
                                          "0.000000",
                                          "0",
                                          "0",
                                          "0",
                                          " 0x0000000000000000",
                                          " 0x0000000000000000",
                                          "1765872000000000",
                                          "0",
                                          "0.000000",
                                          "0.000000",
                                          "",
                                          "",
                                          "",
                                          ""};
  EXPECT_EQ(std::vector<std::string>(cells.begin(), cells.begin() + first.size()), first);
  // The pressure id is a main variable (a float 25 read as unsigned 32-bit), then channel 1's
  // voltage and temperature and channel 2's temperature.
  EXPECT_EQ(std::vector<std::string>(cells.end() - 4, cells.end()),
            (std::vector<std::string>{"1103626240", "25.000000", "25.000000", "25.000000"}));
  cells = Cells(lines[1]);
  EXPECT_EQ(cells[5], "3.020000");
  EXPECT_EQ(cells[6], "1000.000000");
  EXPECT_EQ(cells[7], "3020.000000");  // 1000 mAs x 3.02 V
  EXPECT_EQ(cells[11], " 0x0000000000000001");

  ASSERT_EQ(Run({"rows", "--layer", "step", m_path}), 0) << m_err.str();
  lines = Lines();
  ASSERT_EQ(lines.size(), 18u);
  cells = Cells(lines[0]);
  ASSERT_EQ(cells.size(), 61u);
  EXPECT_EQ(cells[0], "1");
  EXPECT_EQ(cells[2], "恒流充电");
  EXPECT_EQ(cells[17], "99000.000000");  // 100 records: 99 x 1000 mAs
  EXPECT_EQ(cells[18], cells[17]);
  EXPECT_EQ(cells[22], "99000.000000");
  EXPECT_EQ(cells[23], "0.000000");
  EXPECT_EQ(cells[29], "");
  EXPECT_EQ(cells[30], "0");
  cells = Cells(lines[3]);  // the first CC discharge: 2 records of 1000 mAs
  EXPECT_EQ(cells[17], "2000.000000");
  EXPECT_EQ(cells[23], "2000.000000");
  EXPECT_EQ(cells[29], "100.00");
  cells = Cells(lines[5]);  // type 17
  for (size_t k = 22; k <= 25; ++k)
    EXPECT_EQ(cells[k], "0.000000") << k;

  ASSERT_EQ(Run({"rows", "--layer", "cycle", m_path}), 0) << m_err.str();
  lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  cells = Cells(lines[1]);
  ASSERT_EQ(cells.size(), 24u);
  EXPECT_EQ(cells[0], "2");
  EXPECT_EQ(cells[8], "2000.000000");
  EXPECT_EQ(cells[16], cells[7]);  // specific capacity and energy: the plain values
  EXPECT_EQ(cells[17], cells[8]);
  EXPECT_EQ(cells[19], cells[11]);

  EXPECT_EQ(Run({"rows", m_path}), 2);
  EXPECT_EQ(Run({"rows", "--layer", "fold", m_path}), 2);
}

// The sample cell as a user first sees it: the first cycle's discharge capacity and energy read
// back as numbers in the units their headers name are those of a 2 Ah cell: the capacity is the
// writer's own sum within 1 %, the energy near 7.4 Wh.
TEST(GridCliSample, FirstCycleIsATwoAmpereHourCell)
{
  testsupport::TempDir dir("gridcli_sample");
  const std::string path = dir.Path() + "sample.qdr";
  testsupport::SampleCellSummary summary;
  ASSERT_TRUE(testsupport::WriteSampleCellTest(path, &summary));
  ASSERT_FALSE(summary.dischargeCapacity.empty());
  std::ostringstream out, err;
  ASSERT_EQ(RunGridCli({"headers", path}, out, err), 0) << err.str();
  // Ah per unit of a header's unit suffix.
  auto perAh = [&](const std::string& id) {
    const std::string text = out.str();
    const size_t line = text.find("  " + id + "  ");
    const size_t open = text.find('(', line);
    const std::string unit = text.substr(open + 1, text.find(')', open) - open - 1);
    return unit == "mAS" || unit == "mWS"   ? testsupport::kMasPerAh
           : unit == "mAh" || unit == "mWh" ? 1000.0
                                            : 1.0;
  };
  const double capacityPerAh = perAh("0x0D400008");
  const double energyPerWh = perAh("0x0D400018");
  out.str("");
  ASSERT_EQ(RunGridCli({"rows", "--layer", "cycle", path}, out, err), 0) << err.str();
  std::istringstream rows(out.str());
  std::string first;
  ASSERT_TRUE(std::getline(rows, first));
  const std::vector<std::string> cells = Cells(first);
  ASSERT_EQ(cells.size(), 24u);
  const double ah = std::stod(cells[8]) / capacityPerAh;
  EXPECT_NEAR(ah, summary.dischargeCapacity[0], 0.01 * summary.dischargeCapacity[0]) << cells[8];
  EXPECT_NEAR(ah, 2.0, 0.1);
  const double wh = std::stod(cells[11]) / energyPerWh;
  EXPECT_NEAR(wh, 7.4, 0.5) << cells[11];
}

}  // namespace
