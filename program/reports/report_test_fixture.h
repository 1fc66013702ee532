// A small test-data file for the report tests: a cell on device 0x1234, channel 2, with `aux`
// auxiliary channels (voltage and temperature each), over two cycles of a constant-current
// charge (4 records), a rest (2) and a constant-current discharge (3), one record every 30 s.
// With `repeatedAt`, that record (0-based) repeats the previous record's number.
// Main variables: temperature, DC and AC internal resistance and the real-time clock, so that
// the record row's cell 11 is the record time. Values in the records' units (V, mA, mA·s, mW·s).
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/column_ids.h"
#include "platform/base/codepage.h"
#include "program/data/record_file.h"
#include "program/grid/grid_row_texts.h"
#include "program/reports/report_base.h"
#include "tests/support/qdr_file_writer.h"
#include "tests/support/small_tmpfs.h"

namespace reporttest {

// Answers every question with a fixed answer and counts them.
struct CountingPrompt : NS_ZEQ::IExcelPrompt {
  explicit CountingPrompt(bool yes) : answer(yes) {}
  bool AskYesNo(const std::wstring&, const std::wstring&) override
  {
    ++questions;
    return answer;
  }
  void ShowError(const std::wstring& text, const std::wstring&) override
  {
    ++errors;
    lastError = text;
  }
  bool answer;
  int questions = 0;
  int errors = 0;
  std::wstring lastError;
};

// Sets the writer's stop flag at the k-th progress step.
struct StoppingSink : reports::IReportProgressSink {
  StoppingSink(reports::CReportBase& writer, int k) : m_writer(writer), m_k(k) {}
  void OnProgress(int, int) override
  {
    if (++m_steps == m_k)
      m_writer.m_bStop = true;
  }
  reports::CReportBase& m_writer;
  int m_k;
  int m_steps = 0;
};

// Cuts a test-data file short at the k-th progress step, to `size` bytes: the test system
// rewrote it while the export read it. The rows read so far stand, the records after the cut
// are gone.
struct CuttingSink : reports::IReportProgressSink {
  CuttingSink(std::string file, uint64_t bytes, int k) : path(std::move(file)), size(bytes), at(k)
  {
  }
  void OnProgress(int, int) override
  {
    if (++steps == at)
      std::filesystem::resize_file(path, size);
  }
  std::string path;
  uint64_t size;
  int at;
  int steps = 0;
};

// Fills the temporary folder (TMPDIR) up at the first progress step: the export meets a full
// folder half way, after its room was checked.
struct FillingSink : reports::IReportProgressSink {
  void OnProgress(int, int) override
  {
    if (!filled)
      filled = testsupport::FillFolder(std::getenv("TMPDIR"));
  }
  bool filled = false;
};

// Runs an export in a child whose temporary folder is a small tmpfs at `tmpfs` that runs full
// half way (FillingSink). `report` makes its writer over the sink and the prompt and gives
// DoReport's result. 0 when the export failed saying "临时文件夹空间不足：<the folder>"; another
// code names what went wrong (1 written, 2 not filled, 3 not said).
inline int ExportOnFullTempFolder(
    const std::string& tmpfs,
    const std::function<bool(reports::IReportProgressSink&, CountingPrompt&)>& report)
{
  return testsupport::RunWithSmallTmpfs(tmpfs, 8u << 20, [&] {
    FillingSink sink;
    CountingPrompt prompt(false);
    if (report(sink, prompt))
      return 1;
    if (!sink.filled) {
      std::fprintf(stderr, "not filled; said: %ls\n", prompt.lastError.c_str());
      return 2;
    }
    std::string folder = tmpfs;
    while (folder.size() > 1 && folder.back() == '/')
      folder.pop_back();
    const std::wstring said = L"临时文件夹空间不足：" + std::wstring(folder.begin(), folder.end());
    if (prompt.lastError.find(said) == std::wstring::npos) {
      std::fprintf(stderr, "said: %ls\n", prompt.lastError.c_str());
      return 3;
    }
    return 0;
  });
}

// The names in a folder, sorted, each followed by a blank: what an export left there.
inline std::string FolderNames(const std::string& folder)
{
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& n : names)
    out += n + " ";
  return out;
}

// The size of an opened test-data file cut to its first `records` records.
inline uint64_t SizeKeeping(CGridDataAccess& access, uint64_t records)
{
  const RecordFile& region = *RowSourceOf(access)->records;
  return region.RegionStart() + records * region.RecordLength();
}

// Expects one box on the prompt, saying (in the language) that the test-data file was cut short
// during the export and naming it and the record (1-based) it no longer holds.
inline void ExpectToldCutShort(const CountingPrompt& prompt, const std::string& file,
                               uint32_t record, int language = reports::kLanguageChinese)
{
  const std::wstring& text = prompt.lastError;
  const std::wstring n = std::to_wstring(record);
  EXPECT_EQ(prompt.errors, 1);
  if (language == reports::kLanguageEnglish) {
    EXPECT_NE(text.find(L"cut short"), std::wstring::npos) << platform::WideToUtf8(text);
    EXPECT_NE(text.find(L"record " + n + L" "), std::wstring::npos) << platform::WideToUtf8(text);
  } else {
    EXPECT_NE(text.find(L"被截短"), std::wstring::npos) << platform::WideToUtf8(text);
    EXPECT_NE(text.find(L"第" + n + L"条记录"), std::wstring::npos) << platform::WideToUtf8(text);
  }
  EXPECT_NE(text.find(platform::Utf8ToWide(file)), std::wstring::npos);
}

inline constexpr uint32_t kDeviceId = 0x1234;
inline constexpr uint8_t kChannel = 2;
inline constexpr uint32_t kCycles = 2;
inline constexpr uint32_t kStepRecords[] = {4, 2, 3};
inline constexpr uint8_t kStepTypes[] = {1, 4, 2};
inline constexpr uint32_t kRecords = kCycles * (4 + 2 + 3);
inline constexpr uint64_t kStartSeconds = 1631779200;  // 2021-09-16 08:00:00 UTC
inline constexpr uint32_t kSecondsPerRecord = 30;
inline constexpr uint32_t kTestNo = 81;

inline constexpr uint32_t kTemperature = 0x01700028;
inline constexpr uint32_t kDcResistance = 0x01700026;
inline constexpr uint32_t kAcResistance = 0x01700027;
inline constexpr uint32_t kRealTime = 0x01500014;
inline constexpr uint32_t kDfSerial = 0x0140000A;
inline constexpr uint32_t kDfSerialBase = 5000;  // the DF serial of the first record

inline std::vector<uint32_t> VarIds(int aux)
{
  std::vector<uint32_t> ids = {kTemperature, kDcResistance, kAcResistance, kRealTime};
  for (int k = 1; k <= aux; ++k) {
    ids.push_back(*AuxVoltageColumnId(k));
    ids.push_back(*AuxTemperatureColumnId(k));
  }
  return ids;
}

// What a fixture file holds beyond the cell's records.
struct ReportFixtureDesc {
  int aux = 0;
  // The channel's numbers in the device information (the device id is 16 bits there).
  uint32_t device = kDeviceId;
  int unit = -1;  // -1: 1
  uint8_t channel = kChannel;
  bool zeroFirstDischarge = false;  // the first cycle's discharge ends at once: 0 mA·s
  // The second cycle's discharge draws nothing: its records read a current, a capacity and an
  // energy of noise a hair below 0 (-0.001 as stored).
  bool noiseSecondDischarge = false;
  bool zeroTimes = false;           // the test's begin and end times are 0
  uint32_t repeatedAt = UINT32_MAX;  // this record (0-based) repeats the previous one's number
  std::vector<float> auxVoltages;    // channel k's voltage in every record (else the cell's)
  std::string batch = "REP-01";      // the battery batch text of the test information
  std::string barcode;  // the cell's scanned barcode in the device information (none when empty)
  // The open-circuit and step-end entries of every step, numbered as a tester numbers them: a
  // step's open-circuit entry carries the number of the record before the step (the first step's
  // its own), its step-end entry the number of its last record. The index then places the steps
  // from them instead of reading every record.
  bool stepEntries = false;
  uint32_t secondsPerRecord = kSecondsPerRecord;  // at 1 A: a charge step of 4 holds 3 x this mA·s
  // The record region last in the file and stored as running "to the end", as a test still
  // running writes it (so that a cut end cuts a record).
  bool regionLast = false;
  bool dfSerial = false;  // the file's own variables list the DF serial (0x0140000A) first
  uint32_t cycles = kCycles;  // each of charge, rest and discharge, as the first two are
};

inline bool WriteReportFixture(const std::string& path, const ReportFixtureDesc& desc);

inline bool WriteReportFixture(const std::string& path, int aux, uint32_t repeatedAt = UINT32_MAX)
{
  ReportFixtureDesc desc;
  desc.aux = aux;
  desc.repeatedAt = repeatedAt;
  return WriteReportFixture(path, desc);
}

inline bool WriteReportFixture(const std::string& path, const ReportFixtureDesc& desc)
{
  const int aux = desc.aux;
  using namespace testsupport;
  std::vector<uint32_t> ids = VarIds(aux);
  if (desc.dfSerial)
    ids.insert(ids.begin(), kDfSerial);
  const uint32_t length = Qdr9022RecordLength(ids);
  Qdr9022FileDesc file;
  file.varIds = ids;
  file.steps = {{1, 1}, {2, 4}, {3, 2}, {4, 5}, {5, 6}};
  uint32_t n = 0;
  for (uint32_t c = 0; c < desc.cycles; ++c) {
    for (uint8_t s = 0; s < 3; ++s) {
      for (uint32_t r = 0; r < kStepRecords[s]; ++r, ++n) {
        Qdr9022Fixed f;
        f.stepNo = static_cast<uint8_t>(s + 1);
        f.stepType = kStepTypes[s];
        f.testNo = kTestNo;
        f.seq = n == desc.repeatedAt ? n : n + 1;
        f.timeSec = n * desc.secondsPerRecord;
        const double v = s == 0 ? 3.6 + 0.1 * r : (s == 1 ? 4.0 : 3.9 - 0.2 * r);
        PutCellValues(f, double(r) * desc.secondsPerRecord, v);
        if (desc.zeroFirstDischarge && c == 0 && s == 2)
          f.capacity = f.energy = 0;
        if (desc.noiseSecondDischarge && c == 1 && s == 2)
          f.current = f.capacity = f.energy = -0.001f;
        std::vector<std::pair<uint32_t, float>> values = {
            {kTemperature, 25.0f + 0.5f * float(r)}, {kDcResistance, 52.0f}, {kAcResistance, 31.0f}};
        for (int k = 1; k <= aux; ++k) {
          const size_t at = static_cast<size_t>(k - 1);
          const float volts =
              at < desc.auxVoltages.size() ? desc.auxVoltages[at] : float(v - 0.001 * k);
          values.push_back({*AuxVoltageColumnId(k), volts});
          values.push_back({*AuxTemperatureColumnId(k), 24.0f + float(k)});
        }
        std::vector<uint8_t> rec = Qdr9022Record(ids, f, values);
        const uint32_t clock[2] = {static_cast<uint32_t>(kStartSeconds + f.timeSec), 0};
        std::memcpy(rec.data() + 36 + Qdr9022VarOffset(ids, kRealTime), clock, sizeof clock);
        if (desc.dfSerial) {
          const uint32_t serial = kDfSerialBase + n;  // an integer variable
          std::memcpy(rec.data() + 36 + Qdr9022VarOffset(ids, kDfSerial), &serial, sizeof serial);
        }
        file.records.insert(file.records.end(), rec.begin(), rec.begin() + length);
        if (desc.stepEntries && r == 0) {
          std::vector<uint8_t> entry(rec.begin(), rec.begin() + length);
          const uint32_t before = n == 0 ? f.seq : f.seq - 1;
          std::memcpy(entry.data() + 8, &before, sizeof before);  // the record's number
          file.openVolt.insert(file.openVolt.end(), entry.begin(), entry.end());
        }
        if (desc.stepEntries && r + 1 == kStepRecords[s])
          file.stepEnd.insert(file.stepEnd.end(), rec.begin(), rec.begin() + length);
      }
    }
  }
  VYK90::TestInfo info = MakeTestInfo(kTestNo, "report", desc.batch);
  // The device information names the channel; the test information keeps numbers of its own
  // (device 1, unit 2, channel 1: another channel's).
  file.device = desc.barcode.empty() ? DeviceEntryBytes(1, 1) : DeviceEntryBytes(1, 1, desc.barcode);
  SetDeviceEntryNumbers(file.device, static_cast<uint16_t>(desc.device),
                        static_cast<uint8_t>(desc.unit >= 0 ? desc.unit : 1), desc.channel);
  info.mid_dev_id = 1;
  info.unit_id = 2;
  info.chl_phyid = 1;
  info.test_datasn = n;
  info.bgn_time = desc.zeroTimes ? 0 : kStartSeconds * 1000000u;
  info.end_time = desc.zeroTimes ? 0 : (kStartSeconds + uint64_t{n} * kSecondsPerRecord) * 1000000u;
  file.tests = {info};
  if (desc.regionLast) {
    file.regionOffset = 1;
    file.storedRegionLength = 0;
  }
  SetCellTestHead(file.head);
  return WriteQdr9022File(path, file);
}

}  // namespace reporttest
