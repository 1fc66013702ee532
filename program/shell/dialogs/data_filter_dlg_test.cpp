// The data filter's windows off screen: a run with moving progress and Cancel, a completed run
// whose output opens, the same-file prompt, a run that keeps nothing, the refusals of OK and the
// behaviour of the two pages.
#include "program/shell/dialogs/data_filter_dlg.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <filesystem>

#include "platform/base/codepage.h"
#include "platform/qt/modal.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/settings/ketrin_parameter.h"
#include "tests/support/qdr_file_writer.h"
#include "toolkit/xml_profile.h"

namespace {

namespace fs = std::filesystem;
using platform::uitest::ProcessEvents;
using platform::uitest::WaitUntil;

constexpr uint32_t kTemp = 0x01700028;
constexpr int kRunTimeoutMs = 60000;

// Cycles of a charge, a rest and a discharge step, perStep records each, one second apart.
bool WriteCycles(const fs::path& path, uint32_t cycles, uint32_t perStep)
{
  testsupport::Qdr9022FileDesc file;
  file.varIds = {kTemp};
  file.steps = {{1, 1}, {2, 4}, {3, 2}};
  file.tests = {testsupport::MakeTestInfo(5)};
  file.recordCount = uint64_t{cycles} * 3 * perStep;
  const uint32_t length = testsupport::Qdr9022RecordLength(file.varIds);
  file.makeRecord = [perStep, length](uint64_t index, uint8_t* rec) {
    const uint64_t step = index / perStep;
    const float k = static_cast<float>(index % perStep);
    const int kind = static_cast<int>(step % 3);
    testsupport::Qdr9022Fixed f;
    f.stepNo = static_cast<uint8_t>(kind + 1);
    f.stepType = kind == 0 ? 1 : (kind == 1 ? 4 : 2);
    f.seq = static_cast<uint32_t>(index + 1);
    f.timeSec = static_cast<uint32_t>(index + 1);
    f.voltage = kind == 0 ? 3.0f + 0.01f * k : (kind == 1 ? 4.0f : 4.1f - 0.01f * k);
    f.capacity = kind == 0 ? 10.0f * k : (kind == 1 ? 0.0f : -10.0f * k);
    f.current = kind == 0 ? 1.0f : (kind == 1 ? 0.0f : -1.0f);
    std::memset(rec, 0, length);
    testsupport::PutQdr9022Fixed(rec, f);
  };
  return testsupport::WriteQdr9022File(path.string(), file);
}

class DataFilterDlgTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    platform::uitest::EnsureApplication();
    s_root = fs::temp_directory_path() / ("ketrin_filter_dlg_" + std::to_string(::getpid()));
    fs::remove_all(s_root);
    fs::create_directories(s_root / "out");
    ASSERT_TRUE(WriteCycles(s_root / "small.qdr", 5, 10));
  }
  static void TearDownTestSuite() { fs::remove_all(s_root); }

  void SetUp() override
  {
    for (const auto& entry : fs::directory_iterator(s_root / "out"))
      fs::remove_all(entry.path());
    ASSERT_TRUE(fs::exists(s_root / "profile.xml")
                    ? m_profile.Open((s_root / "profile.xml").wstring())
                    : m_profile.Load((s_root / "profile.xml").wstring()));
    m_param = std::make_unique<CKetrinParameter>(&m_profile, nullptr);
    m_previous = platform::SetModalResponder([this](const platform::ModalRequest& request) {
      m_messages.push_back(request.caption + L"|" + request.text);
      return platform::ModalAnswer{platform::kIdOk, {}};
    });
  }
  void TearDown() override
  {
    platform::SetModalResponder(m_previous);
    m_param.reset();
    m_profile.Close();
  }

  std::unique_ptr<CDataFilterDlg> MakeDialog(const fs::path& source, int language = 0)
  {
    CDataFilterDlg::Context ctx;
    ctx.language = language;
    ctx.param = m_param.get();
    ctx.profile = &m_profile;
    ctx.openDocument = [this](const std::wstring& path) { m_opened.push_back(path); };
    auto dlg = std::make_unique<CDataFilterDlg>(ctx);
    dlg->SetSourceFile(source.wstring());
    dlg->ShowModeless();
    dlg->FolderEdit()->setText(QString::fromStdString((s_root / "out").string()));
    platform::uitest::ShowWidget(*dlg, 560, 520);
    return dlg;
  }
  // Row 0 of the condition page: field, operator, value text.
  static void SetRow(CDataFilterDlg& dlg, int row, int field, int op, const QString& value)
  {
    CDataFilterMCPage* page = dlg.ConditionPage();
    page->FieldCombo(row)->setCurrentIndex(field);
    page->OnFieldChanged(row);
    page->OperatorCombo(row)->setCurrentIndex(page->OperatorCombo(row)->findData(op));
    page->ValueEdit(row)->setText(value);
  }
  // The same-file prompt runs its own modal loop: answers it from a queued call, keeping its
  // title and texts in `text` (may be null).
  static void AnswerPromptSoon(int answer, std::wstring* text)
  {
    QTimer::singleShot(50, [answer, text] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* tip = dynamic_cast<CDlgExistSameFileTip*>(w); tip && tip->isVisible()) {
          if (text != nullptr) {
            *text = tip->windowTitle().toStdWString();
            for (QLabel* label : tip->findChildren<QLabel*>())
              *text += L"|" + label->text().toStdWString();
            platform::uitest::SaveScreenshot(platform::uitest::Grab(*tip),
                                             "filter_same_file_prompt");
          }
          tip->DispatchCommand(answer);
          return;
        }
      }
    });
  }
  static size_t FilesIn(const fs::path& folder)
  {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }

  static fs::path s_root;
  NS_ZEQ::CXmlProfile m_profile;
  std::unique_ptr<CKetrinParameter> m_param;
  platform::ModalResponder m_previous;
  std::vector<std::wstring> m_messages;
  std::vector<std::wstring> m_opened;
};

fs::path DataFilterDlgTest::s_root;

TEST_F(DataFilterDlgTest, ARunShowsMovingProgressAndCancelLeavesNoOutput)
{
  const fs::path big = s_root / "big.qdr";
  ASSERT_TRUE(WriteCycles(big, 8000, 40));
  auto dlg = MakeDialog(big);
  // Voltage conditions are tested record by record: the slow path.
  SetRow(*dlg, 0, kFieldVoltage, kOpGe, QStringLiteral("3.2"));
  dlg->DispatchCommand(platform::kIdOk);
  ASSERT_EQ(dlg->GetState(), CDataFilterDlg::State::kRunning)
      << (m_messages.empty() ? L"" : m_messages[0]);
  EXPECT_FALSE(dlg->OkButton()->isEnabled());
  EXPECT_FALSE(dlg->ConditionPage()->isEnabled()) << "the run works on a snapshot";
  EXPECT_EQ(dlg->Progress()->maximum(), 8000);

  ASSERT_TRUE(WaitUntil([&] { return dlg->Progress()->value() > 0; }, kRunTimeoutMs));
  const int seen = dlg->Progress()->value();
  ASSERT_LT(seen, 8000) << "the run ended before it could be cancelled";
  // Taken without handling the queued events (as Grab would): a busy machine can let the worker
  // finish meanwhile, and its posted end would then be handled before the Cancel below.
  platform::uitest::SaveScreenshot(dlg->grab().toImage().convertToFormat(QImage::Format_RGB32),
                                   "filter_dialog_running");

  dlg->DispatchCommand(platform::kIdCancel);
  EXPECT_EQ(dlg->GetState(), CDataFilterDlg::State::kEnded);
  EXPECT_EQ(dlg->GetResult(), platform::kIdCancel);
  ProcessEvents(50);
  EXPECT_EQ(FilesIn(s_root / "out"), 0u) << "a cancelled run leaves nothing in the save folder: "
                                         << fs::directory_iterator(s_root / "out")->path();
  EXPECT_TRUE(m_messages.empty()) << "no finish message after a stop";
  fs::remove(big);
}

TEST_F(DataFilterDlgTest, ACompletedRunSavesItsSettingsAndItsOutputOpens)
{
  auto dlg = MakeDialog(s_root / "small.qdr");
  EXPECT_EQ(dlg->NameEdit()->text(), QStringLiteral("small_Filter"));
  EXPECT_FALSE(dlg->OpenNewBox()->isChecked());
  dlg->OpenNewBox()->setChecked(true);
  SetRow(*dlg, 0, kFieldCycleId, kOpGe, QStringLiteral("3"));
  platform::uitest::SaveScreenshot(platform::uitest::Grab(*dlg), "filter_dialog_conditions");
  dlg->DispatchCommand(platform::kIdOk);
  ASSERT_TRUE(
      WaitUntil([&] { return dlg->GetState() == CDataFilterDlg::State::kEnded; }, kRunTimeoutMs));
  EXPECT_EQ(dlg->GetResult(), platform::kIdOk);
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(m_messages[0], L"|数据筛选完毕");
  EXPECT_EQ(dlg->Progress()->value(), 5);

  const fs::path target = s_root / "out" / "small_Filter.qdr";
  ASSERT_EQ(m_opened.size(), 1u);
  EXPECT_EQ(m_opened[0], target.wstring());
  EXPECT_EQ(m_param->GetFilterSavePath(), (s_root / "out").wstring());
  EXPECT_TRUE(ReadFilterOpenNew(&m_profile));

  // The output opens as a test of the three kept cycles.
  CDataCache cache;
  ASSERT_TRUE(cache.Open(target.wstring()));
  CDataStatistics stats(&cache);
  ASSERT_GE(stats.Create(StatisticsSettings{}), 0);
  EXPECT_EQ(stats.Cycles().size(), 3u);

  // A second dialog shows the stored folder and the stored box.
  auto again = MakeDialog(s_root / "small.qdr");
  EXPECT_TRUE(again->OpenNewBox()->isChecked());
}

// A source and an output folder named in code page 936 bytes ("电.qdr" in "报/", as the test
// system's Windows machines name them): the output is written in that folder under the source's
// name, the new file opens, and the folder is kept for the next run, byte for byte.
TEST_F(DataFilterDlgTest, NamesInCodePage936BytesAreKeptByteForByte)
{
  const std::string folder = (s_root / "out").string() + "/o\xB1\xA8";
  ASSERT_TRUE(fs::create_directory(folder));
  const std::string source = folder + "/g\xB5\xE7.qdr";
  fs::copy_file(s_root / "small.qdr", source);
  auto dlg = MakeDialog(s_root / "small.qdr");
  dlg->SourceEdit()->setText(QString::fromStdWString(platform::FsPathToWide(source)));
  dlg->FolderEdit()->setText(QString::fromStdWString(platform::FsPathToWide(folder)));
  dlg->NameEdit()->setText(QString::fromStdWString(platform::FsPathToWide("g\xB5\xE7_Filter")));
  SetRow(*dlg, 0, kFieldCycleId, kOpGe, QStringLiteral("3"));
  dlg->DispatchCommand(platform::kIdOk);
  ASSERT_TRUE(
      WaitUntil([&] { return dlg->GetState() == CDataFilterDlg::State::kEnded; }, kRunTimeoutMs));
  EXPECT_EQ(dlg->GetResult(), platform::kIdOk);
  EXPECT_TRUE(fs::is_regular_file(folder + "/g\xB5\xE7_Filter.qdr"));
  EXPECT_EQ(m_param->GetFilterSavePath(), platform::FsPathToWide(folder));
}

TEST_F(DataFilterDlgTest, AnExistingTargetIsReplacedOnlyWhenThePromptSaysSo)
{
  const fs::path target = s_root / "out" / "small_Filter.qdr";
  ASSERT_TRUE(testsupport::WriteBytesFile(target.string(), {1, 2, 3}));
  auto dlg = MakeDialog(s_root / "small.qdr", 1);
  SetRow(*dlg, 0, kFieldCycleId, kOpLe, QStringLiteral("2"));

  std::wstring promptText;
  AnswerPromptSoon(platform::kIdCancel, &promptText);
  dlg->DispatchCommand(platform::kIdOk);
  EXPECT_EQ(promptText, L"Tip|Same File has existed, need to cover it?");
  EXPECT_EQ(dlg->GetState(), CDataFilterDlg::State::kEditing) << "declined: nothing is done";
  EXPECT_EQ(fs::file_size(target), 3u);

  AnswerPromptSoon(platform::kIdOk, nullptr);
  dlg->DispatchCommand(platform::kIdOk);
  ASSERT_TRUE(
      WaitUntil([&] { return dlg->GetState() == CDataFilterDlg::State::kEnded; }, kRunTimeoutMs));
  EXPECT_GT(fs::file_size(target), 1024u) << "replaced by the filtered copy";
  EXPECT_EQ(m_messages.back(), L"|Finished Filtering");
}

// A copy the disk refuses says why: here a folder bears the target's name.
TEST_F(DataFilterDlgTest, ARunWhoseCopyCannotTakeItsNameSaysWhy)
{
  const fs::path target = s_root / "out" / "small_Filter.qdr";
  fs::create_directories(target / "inside");
  auto dlg = MakeDialog(s_root / "small.qdr");
  SetRow(*dlg, 0, kFieldCycleId, kOpLe, QStringLiteral("2"));
  AnswerPromptSoon(platform::kIdOk, nullptr);
  dlg->DispatchCommand(platform::kIdOk);
  ASSERT_TRUE(WaitUntil([&] { return !m_messages.empty(); }, kRunTimeoutMs));
  EXPECT_EQ(m_messages.back(),
            L"|数据筛选失败: 读取源文件或写入保存文件出错, 未保存任何文件\n已有同名的文件夹");
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  EXPECT_EQ(FilesIn(s_root / "out"), 1u) << "no temporary file is left";
}

TEST_F(DataFilterDlgTest, ARunThatKeepsNoRecordSaysSoAndLeavesNoFile)
{
  auto dlg = MakeDialog(s_root / "small.qdr");
  SetRow(*dlg, 0, kFieldCycleId, kOpGe, QStringLiteral("100"));
  dlg->OpenNewBox()->setChecked(true);
  dlg->DispatchCommand(platform::kIdOk);
  ASSERT_TRUE(
      WaitUntil([&] { return dlg->GetState() == CDataFilterDlg::State::kEnded; }, kRunTimeoutMs));
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(m_messages[0], L"|数据筛选完毕,无数据符和筛选条件\n未保存文件");
  EXPECT_EQ(FilesIn(s_root / "out"), 0u);
  EXPECT_TRUE(m_opened.empty());
}

// A source cut off half way through its 101st record: the copy holds the 100 whole records, and
// the finish message says that the source is damaged, as opening it says, rather than that all
// went well.
TEST_F(DataFilterDlgTest, ADamagedSourceIsFilteredAndTheEndSaysItIsDamaged)
{
  const fs::path cut = s_root / "cut.qdr";
  fs::copy_file(s_root / "small.qdr", cut, fs::copy_options::overwrite_existing);
  const uint64_t length = testsupport::Qdr9022RecordLength({kTemp});
  fs::resize_file(cut, 1024 + 100 * length + length / 2);
  auto dlg = MakeDialog(cut);
  dlg->DispatchCommand(platform::kIdOk);
  ASSERT_TRUE(
      WaitUntil([&] { return dlg->GetState() == CDataFilterDlg::State::kEnded; }, kRunTimeoutMs));
  ASSERT_EQ(m_messages.size(), 1u);
  const std::wstring& text = m_messages[0];
  EXPECT_EQ(text.rfind(L"|数据筛选完毕\n", 0), 0u) << text;
  EXPECT_NE(text.find(L"文件已损坏"), std::wstring::npos) << text;
  EXPECT_NE(text.find(L" 100 "), std::wstring::npos) << text;
  EXPECT_EQ(fs::file_size(s_root / "out" / "cut_Filter.qdr"), 1024 + 100 * length);

  // In English as well.
  m_messages.clear();
  fs::remove(s_root / "out" / "cut_Filter.qdr");
  auto english = MakeDialog(cut, 1);
  english->DispatchCommand(platform::kIdOk);
  ASSERT_TRUE(WaitUntil([&] { return english->GetState() == CDataFilterDlg::State::kEnded; },
                        kRunTimeoutMs));
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(m_messages[0].rfind(L"|Finished Filtering\n", 0), 0u) << m_messages[0];
  EXPECT_NE(m_messages[0].find(L" 100 "), std::wstring::npos) << m_messages[0];
  fs::remove(cut);
}

// Replacing was agreed to for a new copy; a run that makes none keeps the file already there.
TEST_F(DataFilterDlgTest, ARunThatKeepsNoRecordLeavesAnExistingTargetAsItWas)
{
  const fs::path target = s_root / "out" / "small_Filter.qdr";
  ASSERT_TRUE(testsupport::WriteBytesFile(target.string(), {1, 2, 3}));
  auto dlg = MakeDialog(s_root / "small.qdr");
  SetRow(*dlg, 0, kFieldCycleId, kOpGe, QStringLiteral("100"));
  AnswerPromptSoon(platform::kIdOk, nullptr);
  dlg->DispatchCommand(platform::kIdOk);
  ASSERT_TRUE(
      WaitUntil([&] { return dlg->GetState() == CDataFilterDlg::State::kEnded; }, kRunTimeoutMs));
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(m_messages[0], L"|数据筛选完毕,无数据符和筛选条件\n未保存文件");
  ASSERT_TRUE(fs::exists(target));
  EXPECT_EQ(fs::file_size(target), 3u);
}

TEST_F(DataFilterDlgTest, OkRefusesIncompleteRequestsWithTheirMessages)
{
  struct Case {
    std::wstring source, folder, name, message;
  };
  const std::wstring small = (s_root / "small.qdr").wstring();
  const std::wstring out = (s_root / "out").wstring();
  const Case cases[] = {
      {L"", out, L"a", L"友情提示|请您输入源文件路径"},
      {(s_root / "none.qdr").wstring(), out, L"a", L"友情提示|源文件并不存在"},
      {small, L"", L"a", L"友情提示|保存路径和文件名不能为空"},
      {small, out, L"", L"友情提示|保存路径和文件名不能为空"},
      {small, L"out", L"a", L"友情提示|无效的保存路径"},
      {small, (s_root / "no" / "such").wstring(), L"a", L"|友情提醒,保存路径不正确!"},
      {small, out, L"../small", L"|保存文件不能是源文件"},
      // A file that is there but does not open says why, as opening it in a window does.
      {(s_root / "old.qdr").wstring(), out, L"a", L"|不支持打开该版本的qdr文件(9021)"},
      {(s_root / "text.qdr").wstring(), out, L"a", L"|文件标识不为: TARVOX"},
  };
  ASSERT_TRUE(testsupport::WriteBytesFile((s_root / "old.qdr").string(),
                                          testsupport::OldQdrFileBytes(129, 1024, 4096)));
  ASSERT_TRUE(testsupport::WriteBytesFile((s_root / "text.qdr").string(),
                                          std::vector<uint8_t>(2048, 'x')));
  auto dlg = MakeDialog(s_root / "small.qdr");
  for (const Case& c : cases) {
    m_messages.clear();
    dlg->SourceEdit()->setText(QString::fromStdWString(c.source));
    dlg->FolderEdit()->setText(QString::fromStdWString(c.folder));
    dlg->NameEdit()->setText(QString::fromStdWString(c.name));
    dlg->DispatchCommand(platform::kIdOk);
    EXPECT_EQ(dlg->GetState(), CDataFilterDlg::State::kEditing);
    ASSERT_EQ(m_messages.size(), 1u) << c.message;
    EXPECT_EQ(m_messages[0], c.message);
  }
  EXPECT_EQ(FilesIn(s_root / "out"), 0u);
}

TEST_F(DataFilterDlgTest, ThePagesFollowTheirFieldsPresetsAndMethod)
{
  auto dlg = MakeDialog(s_root / "small.qdr", 1);
  EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Data Filter"));
  EXPECT_EQ(dlg->GetMethod(), 1);
  EXPECT_TRUE(dlg->ConditionPage()->isVisible());
  CDataFilterMCPage* page = dlg->ConditionPage();
  EXPECT_EQ(page->FieldCombo(0)->count(), 12);
  EXPECT_EQ(page->FieldCombo(0)->itemText(7), QStringLiteral("Del_Time"));

  // An interval field offers "≥" alone, chosen; another field all three, none chosen.
  page->FieldCombo(1)->setCurrentIndex(kFieldDelTime);
  page->OnFieldChanged(1);
  EXPECT_EQ(page->OperatorCombo(1)->count(), 1);
  EXPECT_EQ(page->OperatorCombo(1)->currentText(), QStringLiteral("≥"));
  EXPECT_EQ(page->UnitLabel(1)->text(), QStringLiteral("ms"));
  page->FieldCombo(1)->setCurrentIndex(kFieldCap);
  page->OnFieldChanged(1);
  EXPECT_EQ(page->OperatorCombo(1)->count(), 3);
  EXPECT_EQ(page->OperatorCombo(1)->currentIndex(), -1);
  EXPECT_EQ(page->UnitLabel(1)->text(), QStringLiteral("mAh"));

  // The values are converted by their field; an empty row 2 with OR becomes AND.
  SetRow(*dlg, 0, kFieldCap, kOpLe, QStringLiteral("2"));
  page->OnClearRow(1);
  EXPECT_EQ(page->UnitLabel(1)->text(), QStringLiteral("mAh")) << "Clear keeps the unit label";
  page->OrRadio(1)->setChecked(true);
  const CDataFilterMC& mc = page->ReadConditions();
  EXPECT_EQ(mc.Row(0).field, kFieldCap);
  EXPECT_EQ(mc.Row(0).op, kOpLe);
  EXPECT_DOUBLE_EQ(mc.Row(0).value, 7200.0);
  EXPECT_EQ(mc.Row(1).field, kFieldNone);
  EXPECT_EQ(mc.Join(1), CDataFilterMC::kJoinAnd);

  // Method 1 shows the stage page with the C1 preset; C2 fills edits and start labels.
  dlg->SelectMethod(0);
  ProcessEvents();
  CDataFilterLDPage* stages = dlg->StagePage();
  EXPECT_TRUE(stages->isVisible());
  EXPECT_FALSE(page->isVisible());
  EXPECT_EQ(stages->GetTexts().stage1End, L"00:00:10");
  stages->OnPresetC2();
  EXPECT_EQ(stages->StartLabel(2), QStringLiteral("00:00:30"));
  EXPECT_EQ(stages->StartLabel(3), QStringLiteral("00:04:00"));
  const CDataFilterLD& ld = stages->ReadValues();
  EXPECT_EQ(ld.m_t2Us, 240000000u);
  EXPECT_DOUBLE_EQ(ld.m_dTUs, 3000000.0);
  platform::uitest::SaveScreenshot(platform::uitest::Grab(*dlg), "filter_dialog_stages_english");
}

// The width a line edit gives its text, as the edit lays it out when it paints: its contents
// rectangle less the edit's own margin of 2 pixels a side and a pixel for the cursor.
int TextRoom(const QLineEdit& edit)
{
  QStyleOptionFrame option;
  option.initFrom(&edit);
  option.rect = edit.rect();
  option.lineWidth = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit);
  const QRect contents = edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit);
  const QMargins margins = edit.textMargins();
  return contents.width() - margins.left() - margins.right() - 2 * 2 - 1;
}

// Every time and step of the stage page shows whole in both languages, after either preset, in
// the dialog at the width it opens with.
TEST_F(DataFilterDlgTest, TheStagePageShowsItsTimesAndStepsWhole)
{
  for (int language : {0, 1}) {
    auto dlg = MakeDialog(s_root / "small.qdr", language);
    dlg->SelectMethod(0);
    ProcessEvents();
    CDataFilterLDPage* stages = dlg->StagePage();
    for (int preset : {1, 2}) {
      SCOPED_TRACE("language " + std::to_string(language) + ", preset C" + std::to_string(preset));
      preset == 1 ? stages->OnPresetC1() : stages->OnPresetC2();
      ProcessEvents();
      const QList<QLineEdit*> edits = stages->findChildren<QLineEdit*>();
      ASSERT_FALSE(edits.empty());
      for (const QLineEdit* edit : edits)
        EXPECT_LE(edit->fontMetrics().horizontalAdvance(edit->text()), TextRoom(*edit))
            << edit->text().toStdString();
    }
    platform::uitest::SaveScreenshot(platform::uitest::Grab(*dlg),
                                     language == 0 ? "filter_stages_chinese" : "filter_stages_english");
  }
}

}  // namespace
