// Lines per second of the daily log, from 1 and 16 threads, beside a bare write(2) loop that
// appends the same bytes (head, text, CR LF) to a file. Every line of the log is flushed, so the
// log's cost over the bare loop is its formatting, lock, line caps and stream.
//
// KETRIN_BENCH_QUICK=1 runs a fixed small number of lines.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "tests/support/temp_dir.h"

namespace {

bool Quick()
{
  const char* quick = std::getenv("KETRIN_BENCH_QUICK");
  return quick != nullptr && quick[0] == '1';
}

const std::string& Folder()
{
  static const testsupport::TempDir folder("log_bench");  // removed at exit
  static const std::string path = folder.Made() ? folder.Path() : std::string("/tmp/");
  return path;
}

// The text of every line: ASCII and code page 936, about 80 bytes.
const std::string& Text()
{
  static const std::string text =
      platform::Utf8ToGbk("CDovrel::GetDFData: channel 12-3-4, records 1024, 读取明细数据完成 ok");
  return text;
}

CLogFile& Log()
{
  static CLogFile log;
  return log;
}

std::atomic<int> g_run{0};

// The log through WriteBuf (the caller's bytes) and WriteLog (formatted), at the error level.
// Line keys rotate over 1,000 keys so that no key reaches its cap within one run; each run
// writes its own file, removed afterwards.
void BM_LogWriteBuf(benchmark::State& state)
{
  std::string file;
  if (state.thread_index() == 0) {
    const std::string prefix = Folder() + "BUF" + std::to_string(g_run++) + "_";
    Log().SetLogName(prefix.c_str());
    file = prefix;
  }
  const std::string& text = Text();
  int key = static_cast<int>(state.thread_index()) * 61;
  for (auto _ : state) {
    Log().WriteBuf(2, key, text.data(), static_cast<int>(text.size()));
    key = (key + 1) % 1000;
  }
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    Log().Close();
    for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
      if (entry.path().filename().string().rfind(file.substr(Folder().size()), 0) == 0)
        std::filesystem::remove(entry.path());
    }
  }
}

void BM_LogWriteLog(benchmark::State& state)
{
  std::string file;
  if (state.thread_index() == 0) {
    const std::string prefix = Folder() + "FMT" + std::to_string(g_run++) + "_";
    Log().SetLogName(prefix.c_str());
    file = prefix;
  }
  int key = static_cast<int>(state.thread_index()) * 61;
  int64_t n = 0;
  for (auto _ : state) {
    Log().WriteLog(2, key, "CDovrel::GetDFData: channel %d-%d-%d, records %I64d, %s", 12, 3, 4, n++,
                   "ok");
    key = (key + 1) % 1000;
  }
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    Log().Close();
    for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
      if (entry.path().filename().string().rfind(file.substr(Folder().size()), 0) == 0)
        std::filesystem::remove(entry.path());
    }
  }
}

int g_fd = -1;

// The same line bytes appended with one write(2) per line, no lock and no formatting.
void BM_BareWrite(benchmark::State& state)
{
  const std::string path = Folder() + "bare.log";
  if (state.thread_index() == 0)
    g_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_TRUNC | O_CLOEXEC, 0644);
  const std::string line =
      "[2021-09-16 08:03:07:045 " + platform::Utf8ToGbk("错误") + "] " + Text() + "\r\n";
  for (auto _ : state) {
    if (::write(g_fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      state.SkipWithError("write failed");
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
  if (state.thread_index() == 0) {
    ::close(g_fd);
    g_fd = -1;
    std::filesystem::remove(path);
  }
}

void Configure(benchmark::internal::Benchmark* b)
{
  b->Threads(1)->Threads(16)->UseRealTime();
  if (Quick())
    b->Iterations(500);
}

BENCHMARK(BM_LogWriteBuf)->Apply(Configure);
BENCHMARK(BM_LogWriteLog)->Apply(Configure);
BENCHMARK(BM_BareWrite)->Apply(Configure);

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder());
  return 0;
}
