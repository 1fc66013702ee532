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
#include <string>
#include <vector>

#include "platform/qt/testing/widget_driver.h"
#include "program/data/data_adapter.h"
#include "program/data/data_cache.h"
#include "program/settings/ketrin_parameter.h"
#include "program/shell/test_window_support.h"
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

TEST(KetrinDocTest, AHandOverLeavesTheDownloadAsWrittenAndTheReopenedWindowReadsIt)
{
  testsupport::TempDir dir{"ketrindoc"};
  ASSERT_TRUE(testwindow::StartAppForTest(dir.Path()));
  CMainFrame frame;
  std::vector<std::wstring> messages;
  frame.SetMessageSink([&](const std::wstring& text, const std::wstring& caption) {
    messages.push_back(caption + L"|" + text);
  });
  platform::uitest::ShowWidget(frame, 1000, 700);

  // The open test has 20 records; the downloader's file, with a layout of its own, has 40.
  const std::string opened = dir.Path() + "03_7.qdr";
  const std::string download = dir.Path() + "03_7_TempQdrFile.qdr";
  ASSERT_TRUE(WriteChargeFile(opened, 20, {}));
  ViewLayout downloaded;
  downloaded.Reset();
  downloaded.LocateSN = 3;
  ASSERT_TRUE(WriteChargeFile(download, 40, downloaded.Pack()));
  const std::vector<char> written = Bytes(download);

  CChildFrame* old = testwindow::OpenAndWait(frame, fs::path(opened).wstring());
  ASSERT_NE(old, nullptr);
  ASSERT_EQ(RecordsShown(*old), 20u);
  old->GetDocument()->m_viewLayout.LocateSN = 7;
  const int32_t key = old->GetDocument()->LayoutKey();

  // The downloader hands its file back with its window: the open test closes, the download takes
  // its name and opens. The closed window is freed once its deferred deletion runs.
  frame.OnKetrinCmdLine({fs::path(download).wstring(), L"hwnd=77"});
  ASSERT_TRUE(platform::uitest::WaitUntil(
      [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto frames = frame.ChildFrames();
        return frames.size() == 1 && frame.OpeningCount() == 0 &&
               CKetrinApp::Instance().m_nChildWndCount == 1 && RecordsShown(*frames[0]) == 40;
      },
      testwindow::kOpenTimeoutMs));
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(fs::exists(download));
  EXPECT_TRUE(Bytes(opened) == written) << "the file is the download, byte for byte";
  EXPECT_EQ(frame.ChildFrames()[0]->GetDocument()->m_viewLayout.LocateSN, 3);
  EXPECT_EQ(CKetrinApp::Instance().Parameters()->FindCustomCfg(key).LocateSN, 7)
      << "the closed window's layout is kept in the layout table";
}

// A download without a layout block of its own opens with the layout the table keeps. The window
// the hand-over closes gives the table its layout as it closes, before the download takes its
// name and opens, not once it is freed: the reopened window shows what the user left, not the
// older layout the table held. The closed window stays unfreed until the new one is open (its
// deferred deletion waits for the test's own loop level).
TEST(KetrinDocTest, ADownloadWithoutALayoutOpensWithTheLayoutTheClosedWindowLeft)
{
  testsupport::TempDir dir{"ketrindoc"};
  ASSERT_TRUE(testwindow::StartAppForTest(dir.Path()));
  CMainFrame frame;
  std::vector<std::wstring> messages;
  frame.SetMessageSink([&](const std::wstring& text, const std::wstring& caption) {
    messages.push_back(caption + L"|" + text);
  });
  platform::uitest::ShowWidget(frame, 1000, 700);

  const std::string opened = dir.Path() + "03_7.qdr";
  const std::string download = dir.Path() + "03_7_TempQdrFile.qdr";
  ASSERT_TRUE(WriteChargeFile(opened, 20, {}));
  ASSERT_TRUE(WriteChargeFile(download, 40, {}));

  CChildFrame* old = testwindow::OpenAndWait(frame, fs::path(opened).wstring());
  ASSERT_NE(old, nullptr);
  CKetrinParameter& param = *CKetrinApp::Instance().Parameters();
  const int32_t key = old->GetDocument()->LayoutKey();
  ViewLayout older;
  older.Reset();
  older.LocateSN = 5;
  ASSERT_TRUE(param.SaveCustomCfg(key, 1, older));
  old->GetDocument()->m_viewLayout.LocateSN = 7;  // what the user changed since

  frame.OnKetrinCmdLine({fs::path(download).wstring(), L"hwnd=77"});
  ASSERT_TRUE(platform::uitest::WaitUntil(
      [&] {
        const auto frames = frame.ChildFrames();
        return frames.size() == 1 && frame.OpeningCount() == 0 && RecordsShown(*frames[0]) == 40;
      },
      testwindow::kOpenTimeoutMs));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(frame.ChildFrames()[0]->GetDocument()->m_viewLayout.LocateSN, 7);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(CKetrinApp::Instance().m_nChildWndCount, 1);
  EXPECT_EQ(param.FindCustomCfg(key).LocateSN, 7) << "freeing the closed window changes nothing";
}

}  // namespace
