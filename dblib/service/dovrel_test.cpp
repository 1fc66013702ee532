#include "dblib/service/dovrel.h"

#include <gtest/gtest.h>

#include "dblib/core/test_schema.h"

// This target compiles narrow literals as code page 936, as the log writes them.
namespace {

// A service object whose mode a test sets and whose destruction it sees.
class TestDovrel : public CDovrel {
public:
  explicit TestDovrel(bool* destroyed = nullptr) : m_destroyed(destroyed) {}
  ~TestDovrel() override
  {
    if (m_destroyed)
      *m_destroyed = true;
  }
  void SetMode(int32_t mode) { Context().SetMode(mode); }

private:
  bool* m_destroyed;
};

TEST(Dovrel, ReferenceCountDeletesTheObjectAtZero)
{
  bool destroyed = false;
  IDovrel* p = new TestDovrel(&destroyed);
  EXPECT_EQ(p->AddRef(), 2);
  EXPECT_EQ(p->Release(), 1);
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(p->Release(), 0);
  EXPECT_TRUE(destroyed);
}

TEST(Dovrel, ExportsCreateAndDeleteThroughTheInterface)
{
  IDovrel* p = reinterpret_cast<IDovrel*>(0x1);
  ASSERT_EQ(DOVREL::Dovrel_Init(&p), 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetDBConnect(), nullptr);
  EXPECT_EQ(DOVREL::Dovrel_Exit(&p), 0);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(DOVREL::Dovrel_Exit(&p), 0);  // null: nothing to do
  EXPECT_EQ(DOVREL::Dovrel_Exit(nullptr), 0);
  EXPECT_EQ(DOVREL::Dovrel_Exit(), 0);
  EXPECT_EQ(DOVREL::Dovrel_Init(nullptr), -1);
  // Deleting without UnInit is allowed; UnInit of a fresh object finds nothing to close.
  IDovrel* q = nullptr;
  ASSERT_EQ(DOVREL::Dovrel_Init(&q), 0);
  EXPECT_TRUE(q->UnInit());
  EXPECT_TRUE(q->UnInit());
  delete q;
}

TEST(Dovrel, SaveRateOfAClosedWindow)
{
  constexpr uint64_t kStart = 1'700'000'000'000'000u;
  constexpr uint64_t kSecond = 1'000'000u;
  TestDovrel d;
  for (int i = 0; i < 20; ++i)
    d.Context().AddSaveCounters(1, 500, kStart);
  d.Context().UpdateSaveRate(kStart + 10 * kSecond);  // the window is not longer than 10 s yet
  EXPECT_EQ(d.Context().SaveRate(), 0u);
  d.Context().UpdateSaveRate(kStart + 20 * kSecond);
  EXPECT_EQ(d.Context().SaveRate(), 500u);  // 10,000 records in 20 s

  d.Context().UpdateSaveRate(kStart + 31 * kSecond);  // the next window saw nothing
  EXPECT_EQ(d.Context().SaveRate(), 4294967295u);

  TestDovrel blobsOnly;
  blobsOnly.Context().AddSaveCounters(3, 0, kStart);
  blobsOnly.Context().UpdateSaveRate(kStart + 11 * kSecond);
  EXPECT_EQ(blobsOnly.Context().SaveRate(), 4294967295u);
  TestDovrel idle;  // no window was ever opened
  idle.Context().UpdateSaveRate(kStart);
  EXPECT_EQ(idle.Context().SaveRate(), 0u);
}

TEST(Dovrel, ModeGatesRefuseWithTheirLogLines)
{
  dbtest::LogCapture log;
  TestDovrel d;
  d.SetMode(DovrelContext::kModeClient);
  d.OnTimer();  // service only: code 0x1000050, nothing else
  EXPECT_EQ(d.GetClientData(VYK90::ChlTestIdS()), 0u);
  d.SetMode(DovrelContext::kModeBackup);
  uint8_t buf[64];
  uint32_t out = 7;
  EXPECT_FALSE(d.GetChlCaliInfo(VYK90::ChlTestIdS(), 0, 0, 0, buf, sizeof buf, out));
  EXPECT_FALSE(d.GetChlBackupTestInfo(1, 1, 0u, buf, sizeof buf, out));  // passes its gate
  d.SetMode(DovrelContext::kModeService);
  EXPECT_FALSE(d.GetChlBackupTestInfo(1, 1, 0u, buf, sizeof buf, out));
  d.SetMode(DovrelContext::kModeClient);
  EXPECT_FALSE(d.AlterTestAuxChlMap(1, 1, 1, 1, 1, 0, {}));  // refused silently
  EXPECT_TRUE(d.Reserved77());
  EXPECT_FALSE(d.Reserved67(0, 0, 0, 0, 0, 0, 0));

  const std::string text = log.Text();
  EXPECT_NE(text.find(std::string("调用模式无效, 只支持客户端与服务器模式调用 1")),
            std::string::npos);
  EXPECT_NE(text.find(std::string("调用模式无效, 只支持客户端与服务器模式调用 2")),
            std::string::npos);
  EXPECT_NE(text.find(std::string("CDovrel::GetChlCaliInfo: 调用模式错误")), std::string::npos);
  EXPECT_EQ(text.find("not built"), std::string::npos);
  EXPECT_NE(text.find(std::string("CDovrel::GetChlBackupTestInfo: 模式错误")), std::string::npos);
  EXPECT_EQ(text.find("CDovrel::OnTimer: not built"), std::string::npos);
  EXPECT_EQ(text.find("AlterTestAuxChlMap"), std::string::npos);
}

TEST(Dovrel, ReleaseSlotsFreeTheListAndClearTheVariable)
{
  TestDovrel d;
  auto* texts = new std::vector<std::string>{"a", "b"};
  d.ReleaseList178(&texts);
  EXPECT_EQ(texts, nullptr);
  d.ReleaseList178(&texts);  // null: nothing
  d.ReleaseList178(nullptr);
  auto* units = new std::vector<VYK90::UnitInfoS>(2);
  (*units)[0].channels.resize(3);
  d.ReleaseList181(&units);
  EXPECT_EQ(units, nullptr);
  auto* results = new std::vector<QueryResult>(1);
  d.ReleaseList182(&results);
  EXPECT_EQ(results, nullptr);
}

}  // namespace
