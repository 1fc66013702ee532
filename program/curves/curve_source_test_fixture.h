// Tests of the curve data sources: small tests made in memory, step by step and record by record,
// written as a bare record region (40-byte records: the fixed part and one float, the AC
// resistance) with a step index over it, and attached to a source in place of a file.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "program/curves/data_source.h"
#include "program/curves/graph_data_source.h"
#include "program/data/record_file.h"
#include "program/data/step_index.h"
#include "tests/support/temp_dir.h"

namespace curvetest {

inline constexpr uint32_t kAcColumn = 0x01700027;
inline constexpr uint32_t kVarLength = 4;
inline constexpr uint32_t kRecordLength = 36 + kVarLength;

struct Rec {
  double seconds = 0;
  float voltage = 3.0f;
  float current = 0.0f;
  float capacity = 0.0f;  // mAs
  float ac = 0.0f;
};

struct Step {
  uint8_t type = 1;
  std::vector<Rec> records;
};

// Records one second apart from `start`, voltages from `values`.
inline Step StepOf(uint8_t type, double start, const std::vector<float>& values)
{
  Step s;
  s.type = type;
  for (size_t i = 0; i < values.size(); ++i)
    s.records.push_back({start + static_cast<double>(i), values[i], 1000.0f, 0.0f, 0.0f});
  return s;
}

inline VYK90::VarInfoTable AcLayout()
{
  VYK90::VarInfoTable t;
  VYK90::VarInfoEntry e;
  e.varId = kAcColumn;
  e.info.varId = kAcColumn;
  e.info.code = 7;
  e.info.size = 4;
  t.columns.push_back(e);
  return t;
}

inline uint32_t FloatBits(float f)
{
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// The test's record region and index; cycles hold steps in order.
class MemoryTest {
public:
  MemoryTest(const std::vector<std::vector<Step>>& cycles, bool stepEnds = false)
  {
    StepIndexData d;
    d.format = 130;
    d.recordLength = kRecordLength;
    d.varLength = kVarLength;
    d.built = true;
    std::vector<uint8_t> bytes;
    uint32_t pos = 0;
    for (const std::vector<Step>& cycle : cycles) {
      CycleStatRecord c;
      c.index = static_cast<uint32_t>(d.cycles.size());
      c.firstStep = static_cast<uint32_t>(d.steps.size());
      for (const Step& step : cycle) {
        StepStatRecord s;
        s.index = static_cast<uint32_t>(d.steps.size());
        s.type = step.type;
        s.startPos = pos;
        s.endPos = pos + static_cast<uint32_t>(step.records.size()) - 1;
        s.startSeq = s.startPos + 1;
        s.endSeq = s.endPos + 1;
        s.duration = static_cast<uint64_t>(
            (step.records.back().seconds - step.records.front().seconds) * 1e6);
        s.capacity = step.records.back().capacity;
        for (const Rec& r : step.records) {
          const size_t at = bytes.size();
          bytes.resize(at + kRecordLength);
          VYK90::DfFixed9022 f{};
          f.Kind = 1;
          f.StepType = step.type;
          f.DataSN = ++pos;
          f.Words[0] = static_cast<uint32_t>(r.seconds);
          f.Words[1] = static_cast<uint32_t>((r.seconds - f.Words[0]) * 1e9);
          f.Words[2] = FloatBits(r.current);
          f.Words[3] = FloatBits(r.voltage);
          f.Words[4] = FloatBits(r.capacity);
          std::memcpy(bytes.data() + at, &f, sizeof f);
          std::memcpy(bytes.data() + at + 36, &r.ac, 4);
          if (stepEnds && &r == &step.records.back()) {
            IndexRecord end;
            end.Fixed = f;
            d.stepEnds.push_back(end);
          }
        }
        d.steps.push_back(s);
      }
      c.lastStep = static_cast<uint32_t>(d.steps.size()) - 1;
      c.steps = CycleSteps(c.firstStep, c.lastStep - c.firstStep + 1);
      d.cycles.push_back(c);
    }
    m_path = m_dir.Path() + "records.bin";
    std::ofstream(m_path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    m_records = RecordFile::Open(std::wstring(m_path.begin(), m_path.end()), 0, bytes.size(),
                                 kRecordLength);
    m_index = std::make_shared<const StepIndex>(std::move(d));
  }

  // Gives the source this test in place of a file (and, for a graph source, all its cycles).
  void Attach(CDataSource& source) const
  {
    source.SetFileLayout(AcLayout(), kVarLength, 0);
    source.SetFileData(m_index, m_records);
    if (auto* graph = dynamic_cast<CGraphDataSource*>(&source))
      graph->SetCycleRange(0, static_cast<uint32_t>(m_index->Cycles().size()) - 1);
  }
  const std::shared_ptr<const StepIndex>& Index() const { return m_index; }
  bool Ok() const { return m_records != nullptr; }

private:
  testsupport::TempDir m_dir{"curve_source"};
  std::string m_path;
  std::shared_ptr<const RecordFile> m_records;
  std::shared_ptr<const StepIndex> m_index;
};

}  // namespace curvetest
