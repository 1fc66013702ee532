// Fuzz target: opening a test-data file and reading every section of it. The input is the whole
// file; it is written to a temporary file because the readers work on files.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "program/data/data_adapter.h"
#include "program/data/qdr_file_9022.h"

namespace {

// The temporary file of this process, removed at exit.
struct TempFile {
  std::string path = "/tmp/ketrin_qdr_open_fuzz_" + std::to_string(getpid()) + ".qdr";
  ~TempFile() { unlink(path.c_str()); }
};

std::string TempPath()
{
  static const TempFile file;
  return file.path;
}

bool WriteInput(const std::string& path, const uint8_t* data, size_t size)
{
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f)
    return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string path = TempPath();
  if (!WriteInput(path, data, size))
    return 0;
  const std::wstring wpath = platform::Utf8ToWide(path);

  // Version detection and reader creation, as the data adapter does it.
  std::unique_ptr<IQdrFile> reader = CDataAdapterFile::CreateQdrFileObject(wpath);
  if (reader) {
    const VYK90::VarInfoTable* table = nullptr;
    reader->GetVarInfo(table);
    reader->GetDataLength();
  }
  reader.reset();

  CQdrFile9022 file;
  if (file.OpenFile(wpath)) {
    std::vector<VYK90::NewStepInfo> blocks;
    file.GetStepsInfo(blocks);
    std::unique_ptr<VYK90::NewStepInfo> first;
    uint32_t steps = 0;
    file.GetStepsInfo(first, steps);
    std::string error;
    std::vector<VYK90::TestInfo> tests;
    file.GetTestInfo(tests, error);
    VYK90::TestInfo test;
    file.GetTestInfo(test, error);
    std::vector<DeviceLogRecord> logs;
    file.GetLogExInfo(logs);
    std::vector<VYK90::ChlPos> records;
    file.GetStepsOpenVoltInfo(records, 0);
    file.GetStepsEndInfo(records, 0);
    file.GetDcrInfo(records);
    file.GetAuxDcrInfo(records);
    VYK90::ChlPos one;
    file.ReadFirstRecord(one);
    file.GetLostRecordCount();
    file.GetDataLength();
    file.GetImagesExists();
    std::string middle;
    std::string lower;
    file.GetZwjAndXwjVersion(middle, lower);
  }
  return 0;
}
