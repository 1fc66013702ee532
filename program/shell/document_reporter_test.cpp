// The reporter of a document's openings: two documents opening at once on their own workers each
// hear their own file's failure, and the document's own reporter makes its opened file the
// application's current file.
#include "program/shell/ketrin_doc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "language/multi_lang.h"
#include "platform/base/codepage.h"
#include "program/shell/ketrin_app.h"
#include "tests/support/qdr_file_writer.h"
#include "tests/support/sample_cell_test_writer.h"
#include "tests/support/temp_dir.h"

namespace document_reporter_test {

// Keeps what one document's openings report.
struct Heard : FileReporter {
  // A failed open leaves this empty, so the test can tell that no opening was announced as well as
  // which messages were shown.
  std::vector<std::wstring> openings;
  std::vector<std::wstring> boxes;
  void Opening(const std::wstring& path) override { openings.push_back(path); }
  void ShowMessage(const std::wstring& text) override { boxes.push_back(text); }
};

// A file of a few cell records whose head names an unknown format code.
bool WriteUnknownVersion(const std::string& path, uint16_t version)
{
  // One variable per record and a single step keep the file small; the ten records are otherwise
  // ordinary, with values that climb from 3.60 to 3.69.
  testsupport::Qdr9022FileDesc file;
  file.varIds = {0x01700028};
  file.steps = {{1, 1}};
  for (uint32_t i = 0; i < 10; ++i) {
    testsupport::Qdr9022Fixed f;
    f.seq = i + 1;
    testsupport::PutCellValues(f, i, 3.6 + 0.01 * i);
    const auto rec = testsupport::Qdr9022Record(file.varIds, f, {{0x01700028, 25.0f}});
    file.records.insert(file.records.end(), rec.begin(), rec.end());
  }
  // Only the head is changed, after the records have been laid out as usual, so the version is
  // what the open has to refuse.
  file.head.QdrVer = version;
  return testsupport::WriteQdr9022File(path, file);
}

class DocumentReporterTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_dir.Made());
    // The language is process-wide and the expected messages are Chinese, so the current one is
    // kept here and put back in TearDown for the tests that follow.
    m_oldLang = MultiLang::MultiLangMng::Instance().GetCurLangType();
    MultiLang::MultiLangMng::Instance().SetCurLangType(MultiLang::kLangCh);
  }
  void TearDown() override { MultiLang::MultiLangMng::Instance().SetCurLangType(m_oldLang); }

  testsupport::TempDir m_dir{"document_reporter"};
  MultiLang::LangType m_oldLang = 0;
};

TEST_F(DocumentReporterTest, TwoDocumentsOpenedAtOnceHearTheirOwnFailures)
{
  const std::string first = m_dir.Path() + "v131.qdr";
  const std::string second = m_dir.Path() + "v132.qdr";
  ASSERT_TRUE(WriteUnknownVersion(first, 131));
  ASSERT_TRUE(WriteUnknownVersion(second, 132));
  // Declared ahead of the documents, so they are destroyed after them and the reporter pointers
  // stay valid for each document's whole life.
  Heard heardFirst;
  Heard heardSecond;
  CKetrinDoc docFirst(nullptr);
  CKetrinDoc docSecond(nullptr);
  docFirst.SetReporter(&heardFirst);
  docSecond.SetReporter(&heardSecond);
  // -1 marks a callback that has not run; the values are atomic so that a callback may store from
  // whichever thread runs it.
  std::atomic<int> results[2] = {-1, -1};
  docFirst.BeginOpen(platform::Utf8ToWide(first),
                     [&](CKetrinDoc::OpenResult r) { results[0] = static_cast<int>(r); });
  docSecond.BeginOpen(platform::Utf8ToWide(second),
                      [&](CKetrinDoc::OpenResult r) { results[1] = static_cast<int>(r); });
  // Both openings are begun before either is finished, so they can overlap; the results are read
  // only after both calls.
  docFirst.FinishOpening();
  docSecond.FinishOpening();

  for (const std::atomic<int>& r : results)
    EXPECT_EQ(r.load(), static_cast<int>(CKetrinDoc::OpenResult::FileNotOpened));
  // Each list must hold exactly one message, and the number in it is the version in that file's
  // own head, so a swapped or doubled report fails the comparison.
  EXPECT_EQ(heardFirst.boxes, std::vector<std::wstring>{L"无法识别的qdr文件版本(131)"});
  EXPECT_EQ(heardSecond.boxes, std::vector<std::wstring>{L"无法识别的qdr文件版本(132)"});
  EXPECT_TRUE(heardFirst.openings.empty());
  EXPECT_TRUE(heardSecond.openings.empty());
  EXPECT_EQ(docFirst.OpenFailure().code, OpenCode::kUnknownVersion);
  EXPECT_EQ(docSecond.OpenFailure().value, 132u);
}

TEST_F(DocumentReporterTest, TheDocumentsOwnReporterMakesItsFileCurrent)
{
  const std::string path = m_dir.Path() + "cell.qdr";
  ASSERT_TRUE(testsupport::WriteSampleCellTest(path));
  // A different path is put in first, so the last check cannot pass on a value left by an earlier
  // test.
  CKetrinApp::Instance().SetCurrentFile(L"/elsewhere.qdr");
  CKetrinDoc doc(nullptr);
  ASSERT_EQ(doc.OnOpenDocument(platform::Utf8ToWide(path)), CKetrinDoc::OpenResult::Opened);
  EXPECT_EQ(CKetrinApp::Instance().CurrentFile(), platform::Utf8ToWide(path));
}

}  // namespace document_reporter_test
