/*
 * Generates cell-test records by formula, so a record follows from its index alone and a long file
 * need not sit in memory. WriteProceduralFile hands MakeProceduralRecord to WriteQdr9022File for
 * the record region and calls it itself for the open-circuit and step-end lists, which therefore
 * agree with the records. ProceduralFile ties the written file to the life of an object.
 */
#include "tests/support/procedural_test_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "tests/support/qdr_file_writer.h"

namespace testsupport {

const std::vector<uint32_t> kProceduralVarIds = {0x01700028, 0x01700027, 0x01700026, 0x01500014};

namespace {

constexpr uint8_t kStepTypes[5] = {1, 3, 4, 2,
                                   4};  // CC charge, CV charge, rest, CC discharge, rest
constexpr uint64_t kClockStart = 1600000000000000ull;  // real-time clock of record 0, in us

// The division drops the remainder: 10 records in 3 steps give 3 a step, and record 9 falls into a
// fourth.
uint64_t PerStep(const ProceduralShape& shape)
{
  return shape.steps == 0 ? shape.records : shape.records / shape.steps;
}

}  // namespace

uint32_t ProceduralRecordLength()
{
  return Qdr9022RecordLength(kProceduralVarIds);
}

// Bytes 40 to 47 are not written, so rec must come in zeroed.
void MakeProceduralRecord(const ProceduralShape& shape, uint64_t index, uint8_t* rec)
{
  const uint64_t per = PerStep(shape) == 0 ? 1 : PerStep(shape);
  const uint64_t step = index / per;
  const uint64_t k = index % per;
  Qdr9022Fixed f;
  f.stepNo = static_cast<uint8_t>(step % 5 + 1);
  f.stepType = kStepTypes[step % 5];
  f.seq = static_cast<uint32_t>(index + 1);
  f.timeSec = static_cast<uint32_t>(1000 + index);
  // PutCellValues takes the current from f.stepType, which must be set by now. With 4 records a
  // step, k = 3 gives 4 s and 3.75 V.
  PutCellValues(f, static_cast<double>(k + 1),
                3.0 + static_cast<double>(k) / static_cast<double>(per));
  PutQdr9022Fixed(rec, f);
  const float temperature = 25.0f;
  std::memcpy(rec + 36, &temperature, 4);
  const uint64_t clock = kClockStart + index * 1000000u;
  std::memcpy(rec + 48, &clock, 8);
}

bool WriteProceduralFile(const std::string& path, const ProceduralShape& shape)
{
  Qdr9022FileDesc file;
  file.varIds = kProceduralVarIds;
  file.head.DevEntryCount = 1;
  file.head.HeadScale = kUnitHeadScale;
  file.steps.clear();
  for (uint8_t s = 0; s < 5; ++s)
    file.steps.emplace_back(static_cast<uint8_t>(s + 1), kStepTypes[s]);
  file.recordCount = shape.records;
  file.makeRecord = [shape](uint64_t i, uint8_t* rec) { MakeProceduralRecord(shape, i, rec); };
  if (shape.sections && shape.steps > 0) {
    const uint64_t per = PerStep(shape);
    std::vector<uint8_t> rec(ProceduralRecordLength());
    for (uint64_t s = 0; s < shape.steps; ++s) {
      MakeProceduralRecord(shape, s * per, rec.data());
      // An open-circuit record carries the sequence number before its step's first record: with
      // 100 a step, step 2 opens at record 200 (number 201) and gets 200. The first step has none
      // before it and keeps 1.
      const uint32_t openSeq = static_cast<uint32_t>(s == 0 ? 1 : s * per);
      std::memcpy(rec.data() + 8, &openSeq, 4);
      file.openVolt.insert(file.openVolt.end(), rec.begin(), rec.end());
      MakeProceduralRecord(shape, s * per + per - 1, rec.data());
      file.stepEnd.insert(file.stepEnd.end(), rec.begin(), rec.end());
    }
  }
  return WriteQdr9022File(path, file);
}

ProceduralFile::ProceduralFile(const std::string& name, const ProceduralShape& shape)
    : path_("/tmp/ketrin_" + name + "_" + std::to_string(getpid()) + ".qdr"), shape_(shape)
{
  written_ = WriteProceduralFile(path_, shape_);
  if (!written_)
    std::fprintf(stderr, "cannot write %s\n", path_.c_str());
}

ProceduralFile::~ProceduralFile()
{
  std::remove(path_.c_str());
}

}  // namespace testsupport
