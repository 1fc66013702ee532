// Fixture of the writer tests: the readers' fixture (dblib/query/reader_test_fixture.h) with the
// fixed tables a test names created under their base names. Used by unit tests only.
#pragma once

#include <initializer_list>

#include "dblib/query/reader_test_fixture.h"
#include "dblib/store/dovrel_writers.h"

namespace storetest {

class WriterTest : public dbtest::ReaderTest {
protected:
  explicit WriterTest(std::initializer_list<const char*> tables) : m_tables(tables) {}

  void SetUp() override
  {
    ReaderTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    for (const char* base : m_tables)
      Create(base, base);
  }

private:
  std::vector<const char*> m_tables;
};

}  // namespace storetest
