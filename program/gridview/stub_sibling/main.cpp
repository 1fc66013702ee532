// A stand-in for the sibling programs (the test-building and the report-setting program) in the
// hand-over tests. Copied under the sibling's file name into a test's program folder, it records
// what it was started with and what the block held when it started:
//   $HANDOVER_STUB_OUT/<name>-<pid>.args   the arguments after the program path, one a line
//   $HANDOVER_STUB_OUT/<name>-<pid>.block  the block's bytes: the block named after -MapName,
//                                          else the one named by $HANDOVER_STUB_BLOCK
//   $HANDOVER_STUB_OUT/<name>-<pid>.done   written last
// With $HANDOVER_STUB_HOLD naming a file, it keeps running while that file exists (at most 60 s),
// so that tests have a running sibling to find.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/base/shared_memory.h"

namespace {

std::string BaseName(const std::string& path)
{
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void WriteFile(const std::string& path, const std::string& bytes)
{
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::rename(temp.c_str(), path.c_str());
}

std::string BlockName(int argc, char** argv)
{
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "-MapName")
      return argv[i + 1];
  const char* name = std::getenv("HANDOVER_STUB_BLOCK");
  return name ? name : "";
}

bool Exists(const std::string& path)
{
  return ::access(path.c_str(), F_OK) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
  const char* out = std::getenv("HANDOVER_STUB_OUT");
  if (out == nullptr)
    return 2;
  const std::string stem =
      std::string(out) + "/" + BaseName(argv[0]) + "-" + std::to_string(::getpid());
  std::string args;
  for (int i = 1; i < argc; ++i)
    args += std::string(argv[i]) + "\n";
  WriteFile(stem + ".args", args);

  const std::string block = BlockName(argc, argv);
  platform::SharedBlock map;
  if (!block.empty() &&
      platform::SharedBlock::OpenExisting(block, platform::SharedAccess::kRead, 1, map) ==
          platform::SharedBlockResult::kOk)
    WriteFile(stem + ".block", std::string(reinterpret_cast<const char*>(map.Data()), map.Size()));

  if (const char* hold = std::getenv("HANDOVER_STUB_HOLD")) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Exists(hold) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  WriteFile(stem + ".done", "");
  return 0;
}
