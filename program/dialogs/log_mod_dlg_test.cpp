// The device-log window off screen with 100,000 records: kind filter, sort marks and order, copy
// to the clipboard, export of every row; and the plain rules behind it.
#include "program/dialogs/log_mod_dlg.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QTreeView>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "language/multi_lang.h"
#include "platform/base/codepage.h"
#include "platform/qt/clipboard.h"
#include "platform/qt/modal.h"
#include "platform/qt/testing/widget_driver.h"
#include "tests/support/qdr_file_writer.h"
#include "tests/support/small_tmpfs.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
constexpr size_t kRecords = 100000;
constexpr uint64_t kDayUs = 1700000000ull * 1000000ull;

// Kinds in turn: hardware, client, server, hardware (half the records are hardware logs).
DeviceLogRecord MakeRecord(size_t i)
{
  static const uint8_t kinds[] = {DeviceLogRecord::kHardwareLog, DeviceLogRecord::kClientLog,
                                  DeviceLogRecord::kServerLog, DeviceLogRecord::kHardwareLog};
  DeviceLogRecord r;
  r.LogKind = kinds[i % 4];
  r.DevType = r.LogKind == DeviceLogRecord::kHardwareLog ? 0x81 : 0;
  r.DevNo = 3;
  r.ChlRow = 1;
  r.ChlCol = 4;
  r.StepNo = static_cast<uint32_t>(1 + i % 7);
  r.StepType = 1;
  r.TestID = 9;
  r.RecordNo = static_cast<uint32_t>(i + 1);
  r.StepTimeSec = static_cast<uint32_t>(i % 60);
  r.Voltage = 3.5f;
  r.Current = 1.0f;
  // Times fall back every 1,000 records, so the time order is not the record order.
  r.LogTimeUs = kDayUs + static_cast<uint64_t>((i % 1000) * 1000 + i / 1000) * 1000000ull;
  testsupport::SetField(r.DevSerial, "SN-" + std::to_string(i));
  testsupport::SetField(r.Description,
                        i % 2 ? std::string() : platform::WideToGbk(L"电压上限保护"));
  testsupport::SetField(r.UserName, "admin");
  return r;
}

class LogModDlgTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    platform::uitest::EnsureApplication();
    for (size_t i = 0; i < kRecords; ++i)
      s_records.push_back(MakeRecord(i));
  }
  void SetUp() override
  {
    m_previous = platform::SetModalResponder([this](const platform::ModalRequest& request) {
      if (request.kind == platform::ModalKind::kSaveFile)
        return platform::ModalAnswer{1, {m_exportPath}};
      m_messages.push_back(request.caption + L"|" + request.text);
      return platform::ModalAnswer{platform::kIdOk, {}};
    });
  }
  void TearDown() override { platform::SetModalResponder(m_previous); }

  static std::vector<DeviceLogRecord> s_records;
  platform::ModalResponder m_previous;
  std::vector<std::wstring> m_messages;
  std::wstring m_exportPath;
};

std::vector<DeviceLogRecord> LogModDlgTest::s_records;

size_t Count(const std::string& text, const std::string& piece)
{
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos;
       at = text.find(piece, at + piece.size()))
    ++n;
  return n;
}

TEST_F(LogModDlgTest, AHundredThousandRecordsFilterSortCopyAndExport)
{
  CLogModDlg dlg;
  dlg.SetQueryChannel(3, 2, 4);
  dlg.SetLogRecords(s_records);
  dlg.SetShownFlag(true);
  dlg.ShowModeless();
  platform::uitest::ShowWidget(dlg, 1100, 560);
  ASSERT_EQ(dlg.RowCount(), static_cast<int>(kRecords));
  // The last record stands first; column 0 counts from the bottom.
  EXPECT_EQ(dlg.CellText(0, 0), L"100000");
  EXPECT_EQ(dlg.CellText(static_cast<int>(kRecords) - 1, 0), L"1");
  EXPECT_TRUE(dlg.List()->isColumnHidden(1));
  EXPECT_FALSE(dlg.List()->isColumnHidden(5));
  // The time columns are as wide as their times at least, whatever the font.
  const auto expectWhole = [&dlg](int column) {
    const int textMargin =
        dlg.List()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, dlg.List()) + 1;
    EXPECT_GE(dlg.List()->columnWidth(column),
              dlg.List()->fontMetrics().horizontalAdvance(
                  QString::fromStdWString(dlg.CellText(0, column))) + 2 * textMargin)
        << "the times of column " << column << " shown whole";
  };
  expectWhole(5);

  // Hardware logs only: step time, voltage and current are shown for them.
  dlg.SelectKind(3);
  ASSERT_EQ(dlg.RowCount(), static_cast<int>(kRecords / 2));
  EXPECT_FALSE(dlg.CellText(0, 13).empty());
  expectWhole(12);
  EXPECT_EQ(dlg.CellText(0, 4), L"1-4");
  EXPECT_EQ(dlg.CellText(0, 3), L"#3");
  dlg.SelectKind(1);
  ASSERT_EQ(dlg.RowCount(), static_cast<int>(kRecords / 4));
  EXPECT_TRUE(dlg.CellText(0, 13).empty()) << "no voltage outside hardware logs";
  dlg.SelectKind(0);
  EXPECT_EQ(dlg.findChild<QComboBox*>()->currentText(), QStringLiteral("所有日志"));

  // The first click on column 0 sorts descending, the second ascending; the mark follows.
  dlg.OnColumnClick(0);
  EXPECT_FALSE(dlg.SortAscending());
  EXPECT_EQ(dlg.CellText(0, 0), L"100000");
  EXPECT_EQ(dlg.HeaderText(0).back(), L'\u25BC');
  dlg.OnColumnClick(0);
  EXPECT_EQ(dlg.CellText(0, 0), L"1");
  EXPECT_EQ(dlg.HeaderText(0).back(), L'\u25B2');
  // A time sort keeps the direction; equal times would fall back on column 0.
  dlg.OnColumnClick(5);
  EXPECT_NE(dlg.HeaderText(0).back(), L'\u25B2');
  EXPECT_EQ(dlg.HeaderText(5).back(), L'\u25B2');
  for (int row = 1; row < 2000; ++row)
    ASSERT_LE(dlg.CellText(row - 1, 5), dlg.CellText(row, 5));
  platform::uitest::SaveScreenshot(platform::uitest::Grab(dlg), "device_log_sorted_by_time");

  // Copy: the selected rows with the hidden columns, in code page 936.
  dlg.SelectRows({1, 0});
  dlg.OnCopy();
  const std::string copied = platform::GetClipboardGbkText();
  EXPECT_EQ(Count(copied, "\r\n"), 2u);
  EXPECT_EQ(Count(copied, "\t"), 34u);
  EXPECT_NE(copied.find("SN-"), std::string::npos) << "hidden columns are copied";
  EXPECT_NE(copied.find(platform::WideToGbk(L"电压上限保护")), std::string::npos);

  // Export: every row after the header line, far beyond 262,144 bytes.
  const fs::path file =
      fs::temp_directory_path() / ("ketrin_log_" + std::to_string(::getpid()) + ".txt");
  m_exportPath = file.wstring();
  dlg.OnExport();
  EXPECT_TRUE(m_messages.empty());
  std::ifstream in(file, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_GT(text.size(), 262144u * 10);
  EXPECT_EQ(Count(text, "\r\n"), kRecords + 1);
  EXPECT_EQ(text.rfind(platform::WideToGbk(L"日志序号\t设备序列号"), 0), 0u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  fs::remove(file);
  // An export that cannot take its name says why: a folder bears it.
  const fs::path folder =
      fs::temp_directory_path() / ("ketrin_log_" + std::to_string(::getpid()) + "_folder.txt");
  fs::create_directories(folder / "inside");
  m_exportPath = folder.wstring();
  dlg.OnExport();
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(m_messages[0].substr(m_messages[0].find(L'|') + 1), L"写入文件失败\r\n已有同名的文件夹");
  EXPECT_TRUE(fs::is_directory(folder / "inside"));
  EXPECT_FALSE(fs::exists(fs::temp_directory_path() / ("." + folder.filename().string() + "." +
                                                        std::to_string(::getpid()) + ".part")));
  fs::remove_all(folder);
  m_messages.clear();
  // An earlier export made read-only is not replaced, and the box says why.
  std::ofstream(file, std::ios::binary) << "earlier";
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  m_exportPath = file.wstring();
  dlg.OnExport();
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(m_messages[0].substr(m_messages[0].find(L'|') + 1),
            L"创建导出文件失败\r\n文件为只读, 不能覆盖");
  std::ifstream kept(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "earlier");
  fs::remove(file);
  m_messages.clear();

  // A double click chooses the record under the row; beside the rows nothing changes.
  dlg.OnRowDoubleClick(0);
  const int chosen = dlg.ChosenPosition();
  EXPECT_EQ(dlg.CellText(0, 11), std::to_wstring(chosen + 1));
  dlg.OnRowDoubleClick(-1);
  EXPECT_EQ(dlg.ChosenPosition(), chosen);
}

TEST_F(LogModDlgTest, QueryFieldsOutOfRangeStopTheKindChange)
{
  CLogModDlg dlg;
  dlg.SetQueryChannel(3, 2, 17);
  dlg.SetLogRecords({s_records.begin(), s_records.begin() + 8});
  EXPECT_FALSE(dlg.ChannelEdit()->isEnabled());
  dlg.SelectKind(3);
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(m_messages[0], L"提示|输入通道号无效, 通道号必\r\n须大于 0 小于等于 16");
  EXPECT_EQ(dlg.RowCount(), 8) << "the rows stay as they were";

  struct Case {
    const wchar_t* unit;
    const wchar_t* channel;
    ELogQueryCheck check;
  };
  const Case cases[] = {{L"", L"", ELogQueryCheck::kOk},
                        {L"1", L"16", ELogQueryCheck::kOk},
                        {L"0", L"1", ELogQueryCheck::kUnitInvalid},
                        {L"251", L"1", ELogQueryCheck::kUnitInvalid},
                        {L"250", L"0", ELogQueryCheck::kChannelInvalid}};
  for (const Case& c : cases)
    EXPECT_EQ(CheckLogQuery(c.unit, c.channel), c.check) << c.unit << "/" << c.channel;
  EXPECT_EQ(LogQueryMessage(ELogQueryCheck::kUnitInvalid),
            L"输入子设备号无效, 子设备号必\r\n须大于 0 小于等于 250");
}

// The query column takes its texts from the language manager: in English (the shipped language
// file's texts) and with a language file's long texts, no label, field or button is narrower
// than its text, and nothing overlaps.
TEST_F(LogModDlgTest, TheQueryColumnFitsItsTextsInEveryLanguage)
{
  MultiLang::MultiLangMng& texts = MultiLang::MultiLangMng::Instance();
  const std::shared_ptr<const MultiLang::LangTableMap> saved = texts.LangTables();
  const std::vector<const char*> english = {
      "Query Conditions", "Device No.:", "Unit No.:", "Channel No.:", "Start Time:",
      "End Time:",        "Log Type:",   "Log Description:",         "Query",
      "Reset Query Conditions"};
  const std::vector<const char*> longer = {
      "Q",  "Numero del dispositivo:", "Numero dell'unita:", "Numero del canale:",
      "Ora di inizio:", "Ora di fine:", "Tipo di registro:", "Descrizione del registro:",
      "Interroga", "Ripristina le condizioni di interrogazione"};
  for (const auto* set : {&english, &longer}) {
    MultiLang::LangTableMap tables = *saved;
    for (size_t i = 0; i < set->size(); ++i)
      tables[MultiLang::kLangEn].Texts[1625 + static_cast<int32_t>(i)] = (*set)[i];
    texts.PublishLangTables(std::move(tables));
    texts.SetCurLangType(MultiLang::kLangEn);
    CLogModDlg dlg;
    dlg.ShowModeless();
    platform::uitest::ShowWidget(dlg, 900, 520);
    const std::vector<QWidget*> labels = dlg.QueryLabels();
    const std::vector<QWidget*> fields = dlg.QueryFields();
    ASSERT_EQ(labels.size(), fields.size());
    for (size_t i = 0; i < labels.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_GE(labels[i]->width(), labels[i]->sizeHint().width());
      EXPECT_GE(fields[i]->width(), fields[i]->sizeHint().width());
      EXPECT_LE(labels[i]->geometry().right(), fields[i]->x());
      EXPECT_LE(fields[i]->geometry().right(), dlg.QueryGroup()->width());
    }
    for (QWidget* button : dlg.QueryButtons()) {
      EXPECT_GE(button->width(), button->sizeHint().width());
      EXPECT_LE(button->geometry().right(), dlg.QueryGroup()->width());
    }
    EXPECT_LT(dlg.QueryGroup()->geometry().right(), dlg.List()->x());
    if (set == &english)
      platform::uitest::SaveScreenshot(platform::uitest::Grab(dlg), "log_mod_dlg_english");
  }
  texts.PublishLangTables(saved);
  texts.SetCurLangType(MultiLang::kLangCh);
}

// Each shown column holds its title with room for the sort mark and, but for the free texts, the
// cells of its first rows, in both languages (the English titles and kind names of the language
// file are wider than the set widths) and in the fonts that a desktop theme gives lists and
// headers, which a window takes when it is polished: the grid fills the window before it shows
// it.
TEST_F(LogModDlgTest, TheColumnsHoldTheirTitlesAndCellsInEveryLanguage)
{
  MultiLang::MultiLangMng& texts = MultiLang::MultiLangMng::Instance();
  const std::shared_ptr<const MultiLang::LangTableMap> saved = texts.LangTables();
  std::string err;
  ASSERT_TRUE(texts.LoadLangPack(MultiLang::kLangEn, KETRIN_LANG_FILE, err)) << err;
  const QFont listFont = QApplication::font("QAbstractItemView");
  const QFont headerFont = QApplication::font("QHeaderView");
  QFont themed = QApplication::font();
  themed.setPointSizeF(themed.pointSizeF() * 1.3);
  QApplication::setFont(themed, "QAbstractItemView");
  QApplication::setFont(themed, "QHeaderView");
  // A hardware, a client and a server log, with values of every column.
  std::vector<DeviceLogRecord> records;
  for (size_t i = 0; i < 3; ++i) {
    DeviceLogRecord r = MakeRecord(i);
    r.StepTimeSec = 3599;
    r.StepTimeNsec = 999999000;
    r.Voltage = 4.2f;
    r.Current = -1000.5f;
    r.TestID = 4000000000u;
    records.push_back(r);
  }
  for (const MultiLang::LangType language : {MultiLang::kLangEn, MultiLang::kLangCh}) {
    SCOPED_TRACE(language == MultiLang::kLangEn ? "English" : "Chinese");
    texts.SetCurLangType(language);
    CLogModDlg dlg;
    dlg.SetQueryChannel(3, 2, 4);
    dlg.SetLogRecords(records);
    dlg.OnColumnClick(13);  // the voltage title carries the sort mark
    dlg.ShowModeless();
    platform::uitest::ShowWidget(dlg, 1400, 520);
    QTreeView& list = *dlg.List();
    const QFontMetrics cells = list.fontMetrics();
    const QFontMetrics titles = list.header()->fontMetrics();
    ASSERT_GT(titles.height(), QFontMetrics(QApplication::font()).height()) << "the themed font";
    const int margin = list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1;
    for (int column = 0; column < 18; ++column) {
      if (list.isColumnHidden(column))
        continue;
      SCOPED_TRACE(column);
      const QString title = QString::fromStdWString(dlg.HeaderText(column));
      EXPECT_GE(list.columnWidth(column), titles.horizontalAdvance(title)) << title.toStdString();
      if (column == 7 || column >= 15)
        continue;  // free texts
      for (int row = 0; row < dlg.RowCount(); ++row) {
        // Cut as the list cuts a text that does not fit: by its laid-out (fractional) width.
        const QString cell = QString::fromStdWString(dlg.CellText(row, column));
        EXPECT_EQ(cells.elidedText(cell, Qt::ElideRight, list.columnWidth(column) - 2 * margin)
                      .toStdString(),
                  cell.toStdString());
      }
    }
    if (language == MultiLang::kLangEn)
      platform::uitest::SaveScreenshot(platform::uitest::Grab(dlg), "log_mod_dlg_columns_english");
  }
  QApplication::setFont(listFont, "QAbstractItemView");
  QApplication::setFont(headerFont, "QHeaderView");
  texts.PublishLangTables(saved);
  texts.SetCurLangType(MultiLang::kLangCh);
}

TEST(LogRows, SortKeysCellsAndTimeOrderOfTheText)
{
  // Numbers: "#" is dropped in columns 1 to 3, other text reads 0; ties go by column 0.
  EXPECT_TRUE(LogRowBefore(3, true, L"#2", 5, L"#10", 1));
  EXPECT_TRUE(LogRowBefore(8, true, L"", 1, L"7", 2));
  EXPECT_TRUE(LogRowBefore(7, true, L"b", 2, L"b", 3));
  EXPECT_FALSE(LogRowBefore(7, false, L"b", 2, L"b", 3));
  EXPECT_TRUE(LogRowBefore(5, true, L"2023-01-01", 9, L"2023-01-02", 1));

  DeviceLogRecord other;
  other.LogKind = 0;
  other.EventCode = 0;
  other.StepNo = 0x100;  // lowest byte 0: no step number
  other.StepType = 24;
  const LogDisplayCodes codes = CurrentLogDisplayCodes();
  EXPECT_EQ(LogCellText(other, 6, 0, codes), L"");
  EXPECT_EQ(LogCellText(other, 9, 0, codes), L"");
  EXPECT_EQ(LogCellText(other, 10, 0, codes), L"");
  EXPECT_EQ(LogCellText(other, 12, 0, codes), L"");
  EXPECT_EQ(FilterLogRecords({other, MakeRecord(1)}, DeviceLogRecord::kAllKinds).size(), 2u);

  // Copy and export order rows by their time text.
  LogRowTexts late, early;
  late[0] = L"1";
  late[5] = L"2024";
  early[0] = L"2";
  early[5] = L"2023";
  const std::string text = BuildLogRowText({late, early}, false);
  EXPECT_EQ(text, std::string("2\t\t\t\t\t2023") + std::string(12, '\t') + "\r\n1\t\t\t\t\t2024" +
                      std::string(12, '\t') + "\r\n");
  EXPECT_EQ(WriteLogExport(L"/no/such/folder/x.txt", text), ELogExport::kNotCreated);
}

TEST(LogRows, AnExportThatCannotBeCreatedGivesTheSystemsReason)
{
  // An earlier export marked read-only, and a folder that is not there.
  testsupport::TempDir dir("log_export_refused");
  ASSERT_TRUE(dir.Made());
  const std::string earlier = "1\t\t\t\t\t2023-01-01 00:00:00\r\n";
  const std::string locked = dir.Path() + "locked.txt";
  std::ofstream(locked, std::ios::binary) << earlier;
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const struct {
    std::string path;
    int reason;
  } cases[] = {{locked, EACCES}, {dir.Path() + "gone/log.txt", ENOENT}};
  for (const auto& c : cases) {
    int error = 0;
    EXPECT_EQ(WriteLogExport(platform::Utf8ToWide(c.path), "2\t\t\t\t\t2024\r\n", &error),
              ELogExport::kNotCreated)
        << c.path;
    EXPECT_EQ(error, c.reason) << c.path;
  }
  std::ifstream in(locked, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), earlier);
  fs::permissions(locked, fs::perms::owner_all);
}

TEST(LogRows, AnExportThatRunsOutOfRoomLeavesTheFileThereAsItWas)
{
  // The log of a long test, about 200 kB of text, onto a disk of 64 kB that holds an earlier
  // export of the same name.
  testsupport::TempDir dir("log_export");
  ASSERT_TRUE(dir.Made());
  const std::string folder = dir.Path() + "disk";
  ASSERT_TRUE(fs::create_directory(folder));
  const std::string earlier = "1\t\t\t\t\t2023-01-01 00:00:00\r\n";
  const int code = testsupport::RunWithSmallTmpfs(folder, 64 * 1024, [&] {
    const std::string path = folder + "/log.txt";
    std::ofstream(path, std::ios::binary) << earlier;
    std::vector<LogRowTexts> rows(4000);
    for (size_t i = 0; i < rows.size(); ++i) {
      rows[i][0] = std::to_wstring(i + 1);
      rows[i][5] = L"2024-05-06 07:08:09";
      rows[i][7] = L"电压上限保护";
    }
    const std::string text = BuildLogRowText(rows, true);
    if (text.size() < 150000)
      return 10;
    int error = 0;
    if (WriteLogExport(platform::Utf8ToWide(path), text, &error) != ELogExport::kNotWritten)
      return 11;
    if (error != ENOSPC)
      return 17;  // the reason is not the full disk
    std::ifstream in(path, std::ios::binary);
    if (std::string{std::istreambuf_iterator<char>(in), {}} != earlier)
      return 12;  // the earlier export is gone or cut
    if (std::distance(fs::directory_iterator(folder), fs::directory_iterator()) != 1)
      return 13;  // a part is left beside it
    // With room again the export is written whole under its name.
    rows.resize(100);
    const std::string small = BuildLogRowText(rows, true);
    if (WriteLogExport(platform::Utf8ToWide(path), small) != ELogExport::kOk)
      return 14;
    std::ifstream again(path, std::ios::binary);
    if (std::string{std::istreambuf_iterator<char>(again), {}} != small)
      return 15;
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator()) == 1 ? 0 : 16;
  });
  EXPECT_EQ(code, 0) << "10 short text, 11 not reported, 12 earlier file lost, 13 part left, "
                        "14/15 second export, 16 part left after it, 17 another reason";
}

}  // namespace
