#include "program/reportview/report_writers.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/codepage.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/grid/grid_data_access.h"
#include "program/reports/export_rules.h"
#include "program/reports/report_test_fixture.h"
#include "program/reports/report_visual.h"
#include "tests/support/temp_dir.h"

namespace {

// Two visual workbook exports in one program run, each made as the export dialog makes it, of a
// grid that fills eleven sheets of a few rows: the question whether to go on in a further file
// ("本消息不再提示！") is asked by the first export that reaches it and never again; the answer
// No keeps every sheet of each export in its own workbook.
TEST(ReportWriters, TheContinuationQuestionIsAskedOncePerProgramRun)
{
  testsupport::TempDir dir("report_writers");
  const std::string file = dir.Path() + "cell.qdr";
  ASSERT_TRUE(reporttest::WriteReportFixture(file, 0));
  CDataCache cache;
  ASSERT_TRUE(cache.Open(platform::Utf8ToWide(file)));
  CDataStatistics statistics(&cache);
  ASSERT_EQ(statistics.Create(), 1);
  GridContext context;
  CGridDataAccess access(&cache, &statistics, &context);
  ASSERT_EQ(access.BuildFoldingTree(), 1);
  NS_ZEQ_LIST::IFoldingLayer* layer = nullptr;
  ASSERT_EQ(access.GetRootLayer(&layer), 1);
  layer->SetLevelFolded(2, 0);  // 26 rows: 2 cycles, 6 steps, 18 records

  reportview::ReportWriterServices services;
  services.visualSnapshot = [&] {
    return reports::TakeVisualSnapshot(access, reports::AllColumnsOf(access));
  };
  reporttest::CountingPrompt no(false);
  int asked[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    reportview::ReportWriter made =
        reportview::MakeReportWriter(reports::kExportVisual, false, nullptr, services);
    auto* writer = dynamic_cast<reports::CReportVisual*>(made.writer.get());
    ASSERT_NE(writer, nullptr);
    writer->m_nFormat = reports::kFormatWorkbook;
    writer->m_nSheetRows = 5;  // the 3 head rows and 2 rows of the walk
    writer->SetOwnerWnd(&no);
    const std::wstring name = L"visual" + std::to_wstring(k) + L".xlsx";
    writer->SetPaths(L"", platform::Utf8ToWide(dir.Path()), name);
    made.prepare(access);
    const int before = no.questions;
    EXPECT_TRUE(writer->DoReport(&access, nullptr, nullptr)) << k;
    asked[k] = no.questions - before;
    EXPECT_TRUE(std::filesystem::exists(dir.Path() + "visual" + std::to_string(k) + ".xlsx"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "visual" + std::to_string(k) + "_1.xlsx"));
  }
  // The first export asks unless an earlier test of this run was asked already.
  EXPECT_LE(asked[0], 1);
  EXPECT_EQ(asked[1], 0);
  EXPECT_EQ(no.errors, 0) << platform::WideToUtf8(no.lastError);
}

}  // namespace
