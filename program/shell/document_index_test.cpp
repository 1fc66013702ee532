// A document's grid and curve caches read one index built once, each through its own cursor, and
// a second document of the same unchanged file reads it too.
#include "program/shell/ketrin_doc.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/codepage.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "tests/support/sample_cell_test_writer.h"
#include "tests/support/temp_dir.h"

namespace document_index_test {

TEST(DocumentIndex, BothCachesAndASecondDocumentShareOneBuild)
{
  testsupport::TempDir dir{"document_index"};
  ASSERT_TRUE(dir.Made());
  const std::string path = dir.Path() + "cell.qdr";
  ASSERT_TRUE(testsupport::WriteSampleCellTest(path));
  const uint64_t builds = CDataStatistics::IndexBuilds();

  CKetrinDoc doc(nullptr);
  ASSERT_EQ(doc.OnOpenDocument(platform::Utf8ToWide(path)), CKetrinDoc::OpenResult::Opened);
  EXPECT_EQ(CDataStatistics::IndexBuilds() - builds, 1u);
  EXPECT_EQ(doc.m_pDataStatis->Index(), doc.m_pCurveDataStatis->Index());
  EXPECT_FALSE(doc.m_pCurveDataStatis->Cycles().empty());
  // Two caches over one record region, each with its own cursor.
  EXPECT_NE(doc.m_pDataCache.get(), doc.m_pCurveDataCache.get());
  EXPECT_EQ(doc.m_pDataCache->GetRecordFile(), doc.m_pCurveDataCache->GetRecordFile());
  EXPECT_EQ(doc.m_pCurveDataStatis->GetCache(), doc.m_pCurveDataCache.get());
  EXPECT_NE(&doc.m_pDataStatis->Cursor(), &doc.m_pCurveDataStatis->Cursor());

  CKetrinDoc second(nullptr);
  ASSERT_EQ(second.OnOpenDocument(platform::Utf8ToWide(path)), CKetrinDoc::OpenResult::Opened);
  EXPECT_EQ(CDataStatistics::IndexBuilds() - builds, 1u);
  EXPECT_EQ(second.m_pCurveDataStatis->Index(), doc.m_pDataStatis->Index());
  EXPECT_EQ(second.m_pDataCache->GetRecordFile(), doc.m_pDataCache->GetRecordFile());
}

}  // namespace document_index_test
