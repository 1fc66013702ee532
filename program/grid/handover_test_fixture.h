// Test fixture of the hand-over tests: a temporary folder with the process log pointed into it,
// block names of this test process only (so parallel test runs never share a block), and a
// channel source with a device entry, a step program and a test whose texts are set per case.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "logging/log_file.h"
#include "platform/base/shared_memory.h"
#include "program/grid/handover_blocks.h"
#include "tests/support/temp_dir.h"

namespace handovertest {

// A block name no other test process uses; removed again by the fixture.
inline std::string UniqueBlockName(const std::string& tag)
{
  return "ketrin_handover_" + tag + "_" + std::to_string(::getpid());
}

// Copies a text into a fixed field of the test information (cut to the field).
template <size_t N>
void SetField(char (&field)[N], const std::string& text)
{
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(N, text.size()));
}

// A channel of device type 7, device id 7, NUIDs 0x01020304 / 0x0A0B0C0D, unit 3, channel 5,
// with one device entry, a two-step program and a test 12 begun at 2021-09-04 08:00:00 UTC.
inline handover::ChannelSource MakeSource()
{
  handover::ChannelSource source;
  VYK90::ChlTestIdS& id = source.current.ChlTestId;
  id.DevType = 7;
  id.MidDevID = 7;
  id.MidNuid = 0x01020304;
  id.UnitNuid = 0x0A0B0C0D;
  id.UnitID = 3;
  id.PhyChlID = 5;
  id.ChlIDRow = 1;
  id.ChlIDCol = 2;
  id.ChlIDAuxChlIndex = 0;
  source.current.UnitInfo.unit_nuid = 0x0A0B0C0D;
  source.current.UnitInfo.unit_id = 3;
  source.current.UnitInfo.range.unit_range_mask = 0x0003;
  source.current.UnitInfo.range.unit_range_volt0 = 5.0f;
  source.current.UnitInfo.range.unit_range_volt1 = 10.0f;
  source.devices.push_back(source.current);
  VYK90::NewStepInfo program;
  program.steps.resize(2);
  program.steps[0].stepNo = 1;
  program.steps[1].stepNo = 2;
  source.programs.push_back(program);
  VYK90::TestInfo test;
  test.test_id = 12;
  test.bgn_time = 1630742400ull * 1000000;
  test.end_time = 1630746000ull * 1000000;
  test.chl_idrow = 4;
  test.chl_idcol = 6;
  source.tests.push_back(test);
  return source;
}

class HandoverTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_temp.Made());
    m_dir = m_temp.Path();
    std::filesystem::create_directory(m_dir + "log");
    CLogFile::GetInstance().SetLogName((m_dir + "log/T").c_str());
  }
  void TearDown() override
  {
    CLogFile::GetInstance().Close();
    for (const std::string& name : m_blocks)
      platform::RemoveSharedBlock(name);
  }

  // A block name of this test, removed at its end.
  std::string Block(const std::string& tag)
  {
    m_blocks.push_back(UniqueBlockName(tag));
    platform::RemoveSharedBlock(m_blocks.back());
    return m_blocks.back();
  }

  // Everything the log has written so far (code page 936 bytes).
  std::string LogText() const
  {
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir + "log")) {
      std::ifstream in(entry.path(), std::ios::binary);
      all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return all;
  }
  bool LogHas(const std::string& text) const { return LogText().find(text) != std::string::npos; }

  testsupport::TempDir m_temp{"handover"};
  std::string m_dir;  // ends in '/'
  std::vector<std::string> m_blocks;
};

}  // namespace handovertest
