// The document's write-back of its view layout when its test window closes, through the main
// frame: a window that the downloader's hand-over closes leaves the downloaded file that replaces
// its own as the downloader wrote it, the reopened window reads that file, and the layout table
// keeps the closed window's layout.
#include "program/shell/ketrin_doc.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/data/data_adapter.h"
#include "program/data/data_cache.h"
#include "program/settings/ketrin_parameter.h"
#include "program/settings/layout_block.h"
#include "program/shell/test_window_support.h"
#include "tests/support/log_text.h"
#include "tests/support/qdr_file_writer.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A cell charged at 1,000 mA: one record a second, the voltage rising from 3.0 V by 10 mV a
// record; with the given layout block (none when empty).
bool WriteChargeFile(const std::string& path, uint64_t records,
                     const std::vector<uint8_t>& layoutBlock)
{
  testsupport::Qdr9022FileDesc desc;
  testsupport::SetCellTestHead(desc.head);
  desc.recordCount = records;
  desc.makeRecord = [](uint64_t index, uint8_t* record) {
    testsupport::Qdr9022Fixed fixed;
    fixed.seq = static_cast<uint32_t>(index + 1);
    fixed.timeSec = static_cast<uint32_t>(index);
    testsupport::PutCellValues(fixed, static_cast<double>(index),
                               3.0 + 0.01 * static_cast<double>(index));
    testsupport::PutQdr9022Fixed(record, fixed);
  };
  desc.tests = {testsupport::MakeTestInfo(7)};
  desc.layoutBlock = layoutBlock;
  return testsupport::WriteQdr9022File(path, desc);
}

std::vector<char> Bytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint64_t RecordsShown(const CChildFrame& child)
{
  const CDataCache* cache = child.GetDocument()->m_pDataCache.get();
  return cache && cache->FileAdapter() ? cache->FileAdapter()->GetRecordCount() : 0;
}

// The application started over a folder of its own with a main frame shown, whose message boxes
// are kept; the open test's file and the downloader's file that replaces it.
class KetrinDocTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(testwindow::StartAppForTest(m_dir.Path()));
    m_frame = std::make_unique<CMainFrame>();
    m_frame->SetMessageSink([this](const std::wstring& text, const std::wstring& caption) {
      m_messages.push_back(caption + L"|" + text);
    });
    platform::uitest::ShowWidget(*m_frame, 1000, 700);
  }
  void TearDown() override { m_frame.reset(); }

  // The downloader hands its file back with its window: the open test closes, the download
  // takes its name and opens.
  void HandOver() { m_frame->OnKetrinCmdLine({fs::path(m_download).wstring(), L"hwnd=77"}); }

  testsupport::TempDir m_dir{"ketrindoc"};
  const std::string m_opened = m_dir.Path() + "03_7.qdr";
  const std::string m_download = m_dir.Path() + "03_7_TempQdrFile.qdr";
  std::unique_ptr<CMainFrame> m_frame;
  std::vector<std::wstring> m_messages;
};

TEST_F(KetrinDocTest, AHandOverLeavesTheDownloadAsWrittenAndTheReopenedWindowReadsIt)
{
  CMainFrame& frame = *m_frame;
  // The open test has 20 records; the downloader's file, with a layout of its own, has 40.
  ASSERT_TRUE(WriteChargeFile(m_opened, 20, {}));
  ViewLayout downloaded;
  downloaded.Reset();
  downloaded.LocateSN = 3;
  ASSERT_TRUE(WriteChargeFile(m_download, 40, downloaded.Pack()));
  const std::vector<char> written = Bytes(m_download);

  CChildFrame* old = testwindow::OpenAndWait(frame, fs::path(m_opened).wstring());
  ASSERT_NE(old, nullptr);
  ASSERT_EQ(RecordsShown(*old), 20u);
  old->GetDocument()->m_viewLayout.LocateSN = 7;
  const int32_t key = old->GetDocument()->LayoutKey();

  // The closed window is freed once its deferred deletion runs.
  HandOver();
  ASSERT_TRUE(platform::uitest::WaitUntil(
      [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto frames = frame.ChildFrames();
        return frames.size() == 1 && frame.OpeningCount() == 0 &&
               CKetrinApp::Instance().m_nChildWndCount == 1 && RecordsShown(*frames[0]) == 40;
      },
      testwindow::kOpenTimeoutMs));
  EXPECT_TRUE(m_messages.empty());
  EXPECT_FALSE(fs::exists(m_download));
  EXPECT_TRUE(Bytes(m_opened) == written) << "the file is the download, byte for byte";
  EXPECT_EQ(frame.ChildFrames()[0]->GetDocument()->m_viewLayout.LocateSN, 3);
  EXPECT_EQ(CKetrinApp::Instance().Parameters()->FindCustomCfg(key).LocateSN, 7)
      << "the closed window's layout is kept in the layout table";
}

// A download without a layout block of its own opens with the layout the table keeps. The window
// the hand-over closes gives the table its layout as it closes, before the download takes its
// name and opens, not once it is freed: the reopened window shows what the user left, not the
// older layout the table held. The closed window stays unfreed until the new one is open (its
// deferred deletion waits for the test's own loop level).
TEST_F(KetrinDocTest, ADownloadWithoutALayoutOpensWithTheLayoutTheClosedWindowLeft)
{
  CMainFrame& frame = *m_frame;
  ASSERT_TRUE(WriteChargeFile(m_opened, 20, {}));
  ASSERT_TRUE(WriteChargeFile(m_download, 40, {}));

  CChildFrame* old = testwindow::OpenAndWait(frame, fs::path(m_opened).wstring());
  ASSERT_NE(old, nullptr);
  CKetrinParameter& param = *CKetrinApp::Instance().Parameters();
  const int32_t key = old->GetDocument()->LayoutKey();
  ViewLayout older;
  older.Reset();
  older.LocateSN = 5;
  ASSERT_TRUE(param.SaveCustomCfg(key, 1, older));
  old->GetDocument()->m_viewLayout.LocateSN = 7;  // what the user changed since

  HandOver();
  ASSERT_TRUE(platform::uitest::WaitUntil(
      [&] {
        const auto frames = frame.ChildFrames();
        return frames.size() == 1 && frame.OpeningCount() == 0 && RecordsShown(*frames[0]) == 40;
      },
      testwindow::kOpenTimeoutMs));
  EXPECT_TRUE(m_messages.empty());
  EXPECT_EQ(frame.ChildFrames()[0]->GetDocument()->m_viewLayout.LocateSN, 7);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(CKetrinApp::Instance().m_nChildWndCount, 1);
  EXPECT_EQ(param.FindCustomCfg(key).LocateSN, 7) << "freeing the closed window changes nothing";
}

// A file opened again while the document of its closed window is not yet freed (a grown file
// handed over opens at once) takes the layout the closed window left, not the older block the
// file still holds; once that document wrote its block, openings read the block again. A reload
// of the open file in its own document keeps the layout it has.
TEST_F(KetrinDocTest, AFileOpenedAgainBeforeItsClosedDocumentWroteItsBlockTakesTheClosedLayout)
{
  ASSERT_TRUE(WriteChargeFile(m_opened, 20, {}));
  CKetrinParameter* param = CKetrinApp::Instance().Parameters();
  const std::wstring path = fs::path(m_opened).wstring();
  const auto locateOf = [&](CKetrinDoc& doc) {
    EXPECT_EQ(doc.OnOpenDocument(path), CKetrinDoc::OpenResult::Opened);
    return doc.m_viewLayout.LocateSN;
  };
  {
    CKetrinDoc first(param);
    locateOf(first);
    first.m_viewLayout.LocateSN = 5;
  }  // the file's block holds 5
  auto closed = std::make_unique<CKetrinDoc>(param);
  EXPECT_EQ(locateOf(*closed), 5);
  const int32_t key = closed->LayoutKey();
  closed->m_viewLayout.LocateSN = 7;
  closed->HandLayoutToTable();  // its window closed; the document goes later
  {
    CKetrinDoc reopened(param);
    EXPECT_EQ(locateOf(reopened), 7) << "the closed window's layout, not the file's block";
    reopened.m_viewLayout.LocateSN = 8;
    EXPECT_EQ(locateOf(reopened), 8) << "reloaded in place";
    reopened.m_viewLayout.LocateSN = 7;
  }
  closed.reset();
  ViewLayout block;
  ASSERT_TRUE(ReadLayoutBlock(path, block));
  EXPECT_EQ(block.LocateSN, 7);
  ViewLayout table;
  table.Reset();
  table.LocateSN = 9;
  CKetrinDoc later(param);
  ASSERT_TRUE(param->SaveCustomCfg(key, 1, table));
  EXPECT_EQ(locateOf(later), 7) << "the file's block again";
}

// The hand-over of a file with a caller window closes the file's window only when the handed
// file's head is that of a download this program reloads (format code 130, upper-computer version
// 12 or 2); a third item is not used; the log says what came and why a window closed.
TEST_F(KetrinDocTest, AHandOverClosesOnlyAQualifyingFileAndLogsItsItems)
{
  CMainFrame& frame = *m_frame;
  ASSERT_TRUE(WriteChargeFile(m_opened, 20, {}));
  const std::string third = m_dir.Path() + "third.qdr";
  ASSERT_TRUE(WriteChargeFile(third, 10, {}));
  CChildFrame* child = testwindow::OpenAndWait(frame, fs::path(m_opened).wstring());
  ASSERT_NE(child, nullptr);
  const std::wstring path = child->GetDocument()->GetPathName();
  const auto setVersion = [&](uint16_t version) {
    std::fstream file(m_opened, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(offsetof(VYK90::st_QDR_HeadInfo_9022, VerSWJ));
    file.write(reinterpret_cast<const char*>(&version), sizeof version);
  };
  const auto settle = [&] {
    platform::uitest::ProcessEvents(100);
    return platform::uitest::WaitUntil(
        [&] {
          QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
          return frame.OpeningCount() == 0 && frame.ChildFrames().size() == 1;
        },
        testwindow::kOpenTimeoutMs);
  };

  // Written by another upper-computer version: the window stays and is only activated; the
  // third item opens nothing.
  VYK90::st_QDR_HeadInfo_9022 head;
  std::ifstream(m_opened, std::ios::binary).read(reinterpret_cast<char*>(&head), sizeof head);
  const uint16_t version = head.VerSWJ;
  setVersion(7);
  frame.OnKetrinCmdLine({path, L"hwnd=77", fs::path(third).wstring()});
  ASSERT_TRUE(settle());
  EXPECT_EQ(frame.ChildFrames()[0], child) << "not closed";
  EXPECT_EQ(CKetrinApp::Instance().m_hNotifyWnd, 77u);
  EXPECT_TRUE(m_messages.empty());

  // A qualifying head of the length the window opened: closed all the same, and opened again.
  setVersion(version);
  frame.OnKetrinCmdLine({path, L"hwnd=78"});
  ASSERT_TRUE(settle());
  EXPECT_NE(frame.ChildFrames()[0], child) << "closed and opened again";
  EXPECT_EQ(CKetrinApp::Instance().m_hNotifyWnd, 78u);

  // One item naming the open file: matched to its document (the same length: only activated).
  CChildFrame* reopened = frame.ChildFrames()[0];
  frame.OnKetrinCmdLine({path});
  ASSERT_TRUE(settle());
  EXPECT_EQ(frame.ChildFrames()[0], reopened);
  EXPECT_TRUE(m_messages.empty());

  const std::string logDir = m_dir.Path() + "data/log/";
  const std::string log = testsupport::TakeLogText(logDir, platform::Utf8ToGbk(logDir + "KETRIN"));
  const std::string gbkPath = platform::WideToGbk(path);
  const std::string closedEqual = platform::Utf8ToGbk(
      "CMainFrame::OnKetrinCmdLine 虽然文件长度相等，但是仍需要关闭文件（防止删除失败）: ") + gbkPath;
  const std::string matched =
      platform::Utf8ToGbk("CMainFrame::OnKetrinCmdLine 进到了这里-DocTemplate: ") + gbkPath;
  const std::string count3 = platform::Utf8ToGbk("接收命令行 count=3");
  const size_t equalAt = log.find(closedEqual);
  ASSERT_NE(equalAt, std::string::npos);
  EXPECT_EQ(log.find(closedEqual, equalAt + 1), std::string::npos) << "one close, the second";
  EXPECT_EQ(log.find(platform::Utf8ToGbk("CMainFrame::OnKetrinCmdLine 关闭文件: ")),
            std::string::npos);
  EXPECT_NE(log.find(matched), std::string::npos);
  EXPECT_NE(log.find("CMainFrame::OnKetrinCmdLine Do-Fun-Here pVecCmds->size(): 3"),
            std::string::npos);
  EXPECT_NE(log.find("CMainFrame::OnKetrinCmdLine Do-Fun-Here pVecCmds->size(): 1"),
            std::string::npos);
  if (CLogFile::GetInstance().CheckLevel(logging::kTrace)) {
    // The count, then each item on a line of its own.
    const size_t at = log.find(count3);
    ASSERT_NE(at, std::string::npos);
    const size_t items[] = {log.find(gbkPath + "\r\n", at), log.find("] hwnd=77\r\n", at),
                            log.find(platform::WideToGbk(fs::path(third).wstring()) + "\r\n", at)};
    for (size_t item : items)
      EXPECT_NE(item, std::string::npos);
  }
}

}  // namespace
