// Seeds a schema of the test database (KETRIN_TEST_DB_HOST/_PORT/_USER/_PASSWORD) with the channel
// of the library's reader tests (dblib/query/reader_test_fixture.h) for the program's refresh
// tests, which cannot link the library's own records beside the program's. Prints the schema, the
// channel's finished-test table and its running-test table, one a line; the caller drops the
// schema. Exit code 0 when seeded, 1 when it failed, 2 without a test database.
#include <cstdio>
#include <iostream>

#include "dblib/query/reader_test_fixture.h"

namespace {

class Seeder : public dbtest::ReaderTest {
public:
  void TestBody() override {}
  int Run()
  {
    SetUp();
    if (IsSkipped())
      return 2;
    if (HasFailure())
      return 1;
    Seed();
    if (HasFailure())
      return 1;
    created = false;  // the caller drops the schema
    std::cout << schema << '\n'
              << TableOf(DovrelSchema::kTestInfo) << '\n'
              << TableOf(DovrelSchema::kTestInfoMemory) << '\n';
    return 0;
  }
  ~Seeder() override { TearDown(); }
};

}  // namespace

int main()
{
  Seeder seeder;
  return seeder.Run();
}
