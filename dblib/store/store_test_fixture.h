// Fixture of the service start-up tests: a schema of its own on the test server, a temporary
// program folder (log/, "SrvcStatus.ini", "VYKCnfg.xml") and a service object with a fake clock
// that counts the upkeep it runs. Used by unit tests only.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "dblib/core/dovrel_context.h"
#include "dblib/core/table_schema.h"
#include "dblib/core/test_schema.h"
#include "dblib/store/dovrel_tables_store.h"
#include "dblib/store/test_rows.h"

namespace storetest {

// A service object whose clock the test sets and whose upkeep calls it counts.
class TestService : public DovrelContext {
public:
  std::atomic<int64_t> clock{1700000000};
  int flushes = 0;
  int lastDataSaves = 0;

  TestService()
  {
    SetClock([this] { return clock.load(); });
  }
  ~TestService() override { Close(); }
  void FlushSrvcInfo() override
  {
    ++flushes;
    DovrelContext::FlushSrvcInfo();
  }
  bool SaveChlLastDF(const std::vector<VYK90::ChlInfoS>&) override
  {
    ++lastDataSaves;
    return true;
  }
};

class ServiceTest : public dbtest::SchemaTest {
protected:
  void SetUp() override
  {
    dbtest::SchemaTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    parts.makeTables = &MakeDovrelTables;
    parts.updateTestEnd = &DovrelStore::UpdateTestDataSNAndEndTime;
    char tmpl[] = "/tmp/ketrin_srvc_XXXXXX";
    dir = std::string(mkdtemp(tmpl)) + "/";
    setenv("DOVREL_SUPERUSER_PASSWORD", kPassword, 1);
    setenv("DOVREL_SUPERUSER_EMAIL", "admin@example.org", 1);
  }
  void TearDown() override
  {
    unsetenv("DOVREL_SUPERUSER_PASSWORD");
    unsetenv("DOVREL_SUPERUSER_EMAIL");
    if (!dir.empty())
      std::filesystem::remove_all(dir);
    dbtest::SchemaTest::TearDown();
  }

  std::unique_ptr<TestService> MakeService()
  {
    auto s = std::make_unique<TestService>();
    s->SetParts(parts);
    s->SetProgramDir(dir);
    return s;
  }
  int32_t Init(DovrelContext& s, uint32_t mode, const char* version = DovrelContext::kVersionText)
  {
    return s.Open(version, server.host.c_str(), server.user.c_str(), server.password.c_str(),
                  schema.c_str(), server.port, mode);
  }
  void WriteFile(const std::string& name, const std::string& text)
  {
    std::ofstream(dir + name, std::ios::binary) << text;
  }
  std::string LogText() const
  {
    std::string all;
    if (!std::filesystem::exists(dir + "log"))
      return all;
    for (const auto& e : std::filesystem::directory_iterator(dir + "log")) {
      std::ifstream in(e.path(), std::ios::binary);
      all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return all;
  }
  static size_t Count(const std::string& text, const std::string& what)
  {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      ++n;
    return n;
  }
  // The rows of a query, each as its fields joined by '|'.
  std::vector<std::string> Rows(const std::string& query) { return dbtest::QueryRows(conn, query); }
  // Creates a fixed table of the schema on the fixture's connection.
  void CreateFixedTable(const char* base)
  {
    ASSERT_TRUE(conn.ExeNoRs(
        DovrelSchema::CreateTableStatement(*DovrelSchema::FindTable(base), base), false))
        << conn.LastError();
  }
  std::set<std::string> Tables()
  {
    std::vector<std::string> rows = Rows("show tables");
    return {rows.begin(), rows.end()};
  }

  static constexpr const char* kPassword = "Pw'\\x-7";
  std::string dir;
  // The parts of the store layer that MakeService hands its services (the saver only where a
  // fixture adds it).
  DovrelParts parts;
};

}  // namespace storetest
