#include <gtest/gtest.h>

#include <tuple>

#include "dblib/core/dovrel.h"
#include "dblib/core/dovrel_reader_slots.h"
#include "dblib/core/dovrel_test_row_slots.h"
#include "dblib/core/test_schema.h"
#include "dblib/support/byte_block.h"

namespace {

// Makes SetMode callable from the tests, which can then move one object between modes to meet or
// fail a gate.
class GateDovrel : public CDovrel {
public:
  using CDovrel::SetMode;
};

// Counts the calls that reach it; every reader answers true (or 1).
class CountingReaders : public IDovrelReaders {
public:
  int calls = 0;
  CDovrel* lastSelf = nullptr;

// The tuple of references marks the arguments as used without copying them; args still has its
// parentheses and so serves as the call's argument list. The result 1 differs from the failure
// values in the list, false and 0, so a forwarded call can be told from a refused one.
#define DOVREL_COUNTING_READER(ret, name, params, args, fail, gate) \
  ret name(CDovrel& self, DOVREL_UNPAREN params) override           \
  {                                                                 \
    static_cast<void>(std::forward_as_tuple args);                  \
    ++calls;                                                        \
    lastSelf = &self;                                               \
    return static_cast<ret>(1);                                     \
  }
  DOVREL_READER_SLOTS(DOVREL_COUNTING_READER)
#undef DOVREL_COUNTING_READER
};

TEST(DovrelReaders, SlotsForwardToTheInstalledReadersAfterTheirGate)
{
  dbtest::LogCapture log;
  IDovrelReaders* const before = GetDovrelReaders();
  GateDovrel d;
  d.SetMode(CDovrel::kModeClient);
  VYK90::ChlTestIdS chl;
  uint64_t length = 0;

  // This slot has no gate, so with the readers removed the call gets as far as the null check and
  // logs there.
  SetDovrelReaders(nullptr);
  EXPECT_FALSE(d.GetDataLen_DF(chl, 7, length));
  EXPECT_NE(log.Text().find("CDovrel::GetDataLen_DF: not built"), std::string::npos);

  CountingReaders readers;
  SetDovrelReaders(&readers);
  EXPECT_TRUE(d.GetDataLen_DF(chl, 7, length));
  EXPECT_EQ(readers.calls, 1);
  // The reader must receive the very object the slot was called on, not a copy, since it works on
  // that object's connection and members.
  EXPECT_EQ(readers.lastSelf, &d);

  // A gated slot in a mode it refuses never reaches the reader.
  uint32_t id = 0;
  uint32_t sn = 0;
  uint64_t bgn = 0;
  uint64_t end = 0;
  bool found = false;
  d.SetMode(CDovrel::kModeBackup);
  EXPECT_FALSE(d.GetChlRecentTest(chl, id, sn, bgn, end, found));
  // The count is still 1, so the false came from the gate; the counting reader would have answered
  // true and raised it to 2.
  EXPECT_EQ(readers.calls, 1);
  d.SetMode(CDovrel::kModeService);
  EXPECT_TRUE(d.GetChlRecentTest(chl, id, sn, bgn, end, found));
  EXPECT_EQ(readers.calls, 2);
  // Has to happen before the local readers object is destroyed, or the shared pointer would
  // outlive it.
  SetDovrelReaders(before);
}

// The test-row writers: a gated slot in a refused mode and a slot without installed writers.
TEST(DovrelTestRows, SlotsWithoutInstalledWritersSayNotBuilt)
{
  dbtest::LogCapture log;
  IDovrelTestRows* const before = GetDovrelTestRows();
  SetDovrelTestRows(nullptr);
  GateDovrel d;
  d.SetMode(CDovrel::kModeClient);
  VYK90::ChlTestIdS chl;
  EXPECT_FALSE(d.UpdateTestResult(chl, 7, 0));
  EXPECT_NE(log.Text().find("CDovrel::UpdateTestResult: not built"), std::string::npos);
  // No writers are installed here either, yet the log names the mode error: the gate decides
  // before the writers are looked up.
  EXPECT_FALSE(d.SetUnitMaxTestID(1, 7));
  EXPECT_NE(log.Text().find("CDovrel::SetUnitMaxTestID: 模式错误"), std::string::npos);
  EXPECT_FALSE(d.UpdateTestDataSNAndEndTime(chl, 7, 1, 0));
  SetDovrelTestRows(before);
}

}  // namespace
