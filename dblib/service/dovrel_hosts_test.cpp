// Hosts that hold several objects at once: the analysis program opens one object for each child
// window that refreshes from the database, each on a thread of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "dblib/core/test_schema.h"
#include "dblib/service/dovrel.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr uint32_t kHostMode = 2;

class DovrelHostsTest : public dbtest::SchemaTest {
protected:
  int32_t Init(CDovrel& d)
  {
    d.Context().SetProgramDir(dir.Path());
    return d.Init(DovrelContext::kVersionText, server.host.c_str(), server.user.c_str(),
                  server.password.c_str(), schema.c_str(), server.port, kHostMode);
  }
  testsupport::TempDir dir{"dovrel_hosts"};
};

// Every Init loads the configuration into the process's settings record; objects opened on
// several threads at once each load it whole (the ThreadSanitizer build sees any overlap).
TEST_F(DovrelHostsTest, ClientObjectsOpenedOnSeveralThreadsAtOnceEachStart)
{
  ASSERT_TRUE(dir.Made());
  constexpr int kThreads = 4;
  constexpr int kRounds = 10;
  std::atomic<int> started{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        CDovrel d;
        if (Init(d) == 1 && d.IsDBConnected())
          ++started;
        d.UnInit();
      }
    });
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(started.load(), kThreads * kRounds);
}

}  // namespace
