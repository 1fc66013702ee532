// The pulse and step DCIR parameter dialogs over a parameter profile, off screen: what they show
// of the stored choices, what OK stores and hands back.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <memory>
#include <set>

#include "language/multi_lang.h"
#include "platform/base/codepage.h"
#include "platform/qt/modal.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/data/data_cache.h"
#include "program/data/data_chl_info.h"
#include "program/data/data_statistics.h"
#include "program/dcirview/dcr_choice_boxes.h"
#include "program/dcirview/dlg_dcr_ppulse.h"
#include "program/dcirview/dlg_dcr_pstep.h"
#include "program/dcirview/dlg_dcr_pulse.h"
#include "program/dcirview/dlg_dcr_step.h"
#include "program/settings/ketrin_parameter.h"
#include "program/settings/unit_scheme.h"
#include "tests/support/pulse_test_writer.h"
#include "tests/support/temp_dir.h"
#include "toolkit/xml_profile.h"

namespace dcirview {
namespace {

namespace ui = platform::uitest;
using dcir::DcrRecordKind;

class DcirParameterDialogs : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ui::EnsureApplication(); }
  void SetUp() override
  {
    m_lang = MultiLang::MultiLangMng::Instance().GetCurLangType();
    MultiLang::MultiLangMng::Instance().SetCurLangType(0);
    ASSERT_TRUE(m_profile.Load(platform::Utf8ToWide(m_dir.Path() + "param.xml")));
    m_param = std::make_unique<CKetrinParameter>(&m_profile, &m_units, m_dir.Path() + "cfg.xml");
  }
  void TearDown() override { MultiLang::MultiLangMng::Instance().SetCurLangType(m_lang); }
  std::wstring Dcr(const wchar_t* key)
  {
    return m_profile.GetString(L"KetrinParameter\\DCR", key, L"<missing>");
  }
  // The small pulse file opened as the dialogs' document in the language.
  DcirDocument OpenPulseFile(int language)
  {
    const std::string path = m_dir.Path() + "pulse.qdr";
    EXPECT_TRUE(testsupport::WritePulseFile(path));
    EXPECT_TRUE(m_cache.Open(platform::Utf8ToWide(path)));
    m_statistics = std::make_unique<CDataStatistics>(&m_cache);
    EXPECT_EQ(m_statistics->Create(), 1);
    m_info = std::make_unique<CDataChlInfo>(&m_cache);
    m_info->Initialize();
    return DcirDocument{
        &m_cache, m_statistics.get(), m_info.get(), {m_param.get(), &m_profile}, language};
  }

  testsupport::TempDir m_dir{"dcir_params"};
  NS_ZEQ::CXmlProfile m_profile;
  CUnitScheme m_units{&m_profile};
  std::unique_ptr<CKetrinParameter> m_param;
  MultiLang::LangType m_lang = 0;
  CDataCache m_cache;
  std::unique_ptr<CDataStatistics> m_statistics;
  std::unique_ptr<CDataChlInfo> m_info;
};

TEST_F(DcirParameterDialogs, StepDialogShowsAndStoresItsCombinations)
{
  ASSERT_TRUE(m_profile.WriteString(L"KetrinParameter\\DCR", L"StepGroup", L"1-1,2-2"));
  ASSERT_TRUE(m_profile.WriteInt(L"KetrinParameter\\DCR", L"DcrStepKind", 5));
  ASSERT_TRUE(m_profile.WriteInt(L"KetrinParameter\\DCR\\StepSecondKind", L"kind", 1));
  ASSERT_TRUE(m_profile.WriteInt(L"KetrinParameter\\DCR\\StepSecondKind", L"RecordCount", 0));
  CDlgDcrStep dialog(nullptr, {m_param.get(), &m_profile}, 0);
  dialog.ShowModeless();
  EXPECT_TRUE(dialog.TypePairsRadio()->isChecked());
  QListWidget* list = dialog.Pairs()->List();
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(0)->text().toStdWString(), L"恒流充电-->恒流充电");
  EXPECT_EQ(list->item(1)->text().toStdWString(), L"恒流放电-->恒流放电");
  EXPECT_EQ(dialog.Pairs()->Earlier()->count(), 9);
  EXPECT_TRUE(dialog.SecondSide()->CountEdit()->isEnabled());
  EXPECT_FALSE(dialog.SecondSide()->MsEdit()->isEnabled());
  // Adding a listed combination changes nothing; a new one gets the arrow with a blank.
  dialog.Pairs()->OnAddPair();
  EXPECT_EQ(list->count(), 2);
  dialog.Pairs()->Later()->setCurrentIndex(3);
  dialog.Pairs()->OnAddPair();
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(2)->text().toStdWString(), L"恒流充电 -->搁置");
  dialog.Pairs()->List()->setCurrentRow(2);
  dialog.Pairs()->OnDeletePair();
  dialog.OnOK();
  EXPECT_EQ(dialog.GetResult(), platform::kIdOk);
  EXPECT_EQ(Dcr(L"StepGroup"), L"1-1,2-2,");
  EXPECT_EQ(Dcr(L"DcrStepKind"), L"3");
  EXPECT_EQ(dialog.m_StepTypePairs, (std::vector<dcir::CodePair>{{1, 1}, {2, 2}}));
  EXPECT_EQ(dialog.m_SecondKind, 1);
  EXPECT_EQ(dialog.m_Count2, 1);  // N 0 is handed back and stored as 1
  EXPECT_EQ(m_profile.GetInt(L"KetrinParameter\\DCR\\StepSecondKind", L"RecordCount", -1), 1);
  EXPECT_EQ(StepTypeShownName(4), L"搁置");
  EXPECT_EQ(StepTypeShownName(24), L"24");
  EXPECT_EQ(StepTypeShownName(0), L"0");
}

TEST_F(DcirParameterDialogs, PulseDialogStoresItsChoicesAndPairsThePulseStep)
{
  ASSERT_TRUE(m_profile.WriteString(L"KetrinParameter\\DCR", L"PulseGroup", L"2-0, 1-2, "));
  const DcirDocument doc = OpenPulseFile(0);
  CDlgDcrPulse dialog(nullptr, doc);
  dialog.ShowModeless();
  ASSERT_EQ(dialog.m_PulseSteps.size(), 1u);
  EXPECT_TRUE(dialog.StepRadio(dcir::PulseStepChoice::FirstPulseStep)->isChecked());
  EXPECT_TRUE(dialog.FilterCheck()->isChecked());
  EXPECT_EQ(dialog.FilterRangeEdit()->text().toStdWString(), L"0.002000");
  EXPECT_EQ(dialog.Pairs()->List()->count(), 2);
  EXPECT_EQ(dialog.Pairs()->List()->item(0)->text().toStdWString(), L"放电 ——> 搁置");
  EXPECT_FALSE(dialog.Pairs()->AddButton()->isEnabled());  // mode AllAdjacent
  // Choosing the combination mode enables the list; a repeated combination is refused.
  std::vector<std::wstring> said;
  const auto previous = platform::SetModalResponder([&](const platform::ModalRequest& r) {
    said.push_back(r.text);
    return platform::ModalAnswer{platform::kIdOk, {}};
  });
  dialog.ModeRadio(dcir::PulsePairingMode::ClassPairs)->setChecked(true);
  EXPECT_TRUE(dialog.Pairs()->AddButton()->isEnabled());
  dialog.Pairs()->Earlier()->setCurrentIndex(2);
  dialog.Pairs()->Later()->setCurrentIndex(0);
  dialog.Pairs()->OnAddPair();
  platform::SetModalResponder(previous);
  EXPECT_EQ(said, std::vector<std::wstring>{L"重复"});
  // OK: the choices are stored and the pairs made (2-0: only the discharge-to-rest pair).
  dialog.SecondSide()->Radio(DcrRecordKind::Last)->setChecked(true);
  dialog.FilterRangeEdit()->setText(QStringLiteral("0.0000001"));
  dialog.OnOK();
  EXPECT_EQ(Dcr(L"PulseSectionKind"), L"2");
  EXPECT_EQ(Dcr(L"PulseGroup"), L"2-0, 1-2, ");
  EXPECT_EQ(Dcr(L"PulsePrecisionFilterRange"), L"0.000000");
  EXPECT_EQ(m_profile.GetInt(L"KetrinParameter\\DCR\\SecondKind", L"kind", -1), 3);
  // A stored range of 0 makes every change a jump, equal levels too: one section a level, each
  // from the record before its first jump. Of the class pairs only discharge to rest is listed.
  const dcir::DcrPulseStep& step = dialog.m_PulseSteps[0];
  ASSERT_EQ(step.Sections.size(), 5u);
  EXPECT_EQ(step.Sections[1].FirstRecord, 3);
  EXPECT_EQ(step.Sections[1].LastRecord, 6);
  ASSERT_EQ(step.Results.size(), 1u);
  EXPECT_EQ(step.Results[0].RecordIndex1, 3);
  EXPECT_DOUBLE_EQ(step.Results[0].Current1, -5000.0);  // the record after the first
  EXPECT_EQ(step.Results[0].RecordIndex2, 9);  // the last of the next section
  EXPECT_DOUBLE_EQ(step.Results[0].Current2, 5000.0);
}

// A negative precision range would make every record of the step a jump and every record pair a
// section: OK refuses it, says why, and stores and computes nothing.
TEST_F(DcirParameterDialogs, PulseDialogRefusesANegativePrecisionRange)
{
  const DcirDocument doc = OpenPulseFile(1);
  CDlgDcrPulse dialog(nullptr, doc);
  dialog.ShowModeless();
  std::vector<std::wstring> said;
  const auto previous = platform::SetModalResponder([&](const platform::ModalRequest& r) {
    said.push_back(r.text);
    return platform::ModalAnswer{platform::kIdOk, {}};
  });
  dialog.FilterRangeEdit()->setText(QStringLiteral("-0.002"));
  dialog.OnOK();
  platform::SetModalResponder(previous);
  EXPECT_EQ(said, std::vector<std::wstring>{L"The precision range must not be negative."});
  EXPECT_NE(dialog.GetResult(), platform::kIdOk);
  EXPECT_EQ(Dcr(L"PulsePrecisionFilterRange"), L"<missing>");
  ASSERT_EQ(dialog.m_PulseSteps.size(), 1u);
  EXPECT_TRUE(dialog.m_PulseSteps[0].Sections.empty());
}

// Every text the dialog shows: titles of boxes, buttons, labels.
std::set<std::wstring> ShownTexts(const QWidget& dialog)
{
  std::set<std::wstring> texts;
  for (const QWidget* w : dialog.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&dialog))
      continue;
    if (auto* box = qobject_cast<const QGroupBox*>(w))
      texts.insert(box->title().toStdWString());
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
      texts.insert(button->text().toStdWString());
    if (auto* label = qobject_cast<const QLabel*>(w))
      texts.insert(label->text().toStdWString());
  }
  return texts;
}

// In English the pulse dialog of DCIR-P names its pulse steps, sections, combinations, filter and
// buttons in its own words, not in those of the pulse DCIR dialog.
TEST_F(DcirParameterDialogs, PulseDialogOfDcirPShowsItsOwnEnglishTexts)
{
  CDlgDcrPPulse dialog(nullptr, OpenPulseFile(1));
  dialog.ShowModeless();
  const std::set<std::wstring> shown = ShownTexts(dialog);
  for (const wchar_t* text :
       {L"Choice of pulse step", L"All pulse step", L"First pulse step", L"Last pulse step",
        L"Pulse section of choice", L"All near pulse section DCIR", L"At", L"Section and At",
        L"Section DCIR", L"As follow near pulse section ", L"AT", L"Prev pulse section",
        L"Next pulse section", L"Add Combination", L"Delete Combination ", L"Precision_Filter",
        L"Smartly Filter", L"Precision_Range", L"Ok", L"Cancle", L"Prev pulse sec V1 && I1",
        L"Next pulse sec V2 && I2", L"Compute DCIR", L"Compute P", L"Save Setting",
        L"Load Setting"})
    EXPECT_EQ(shown.count(text), 1u) << platform::WideToUtf8(text);
  for (const wchar_t* text : {L"Choose Pulse Step", L"Add Group", L"Enable Filter", L"Cancel"})
    EXPECT_EQ(shown.count(text), 0u) << platform::WideToUtf8(text);
  ui::SaveScreenshot(ui::Grab(dialog), "dcirp_pulse_dialog_english");
  dialog.DispatchCommand(platform::kIdCancel);
}

// The step dialog of DCIR-P titles its two sides by the step's records, "V1 && I1" and
// "V2 && I2", in both languages, not by a pulse's sections as the pulse dialog does.
TEST_F(DcirParameterDialogs, StepDialogOfDcirPTitlesItsSidesByTheStepsRecords)
{
  for (int language : {0, 1}) {
    SCOPED_TRACE(language);
    CDlgDcrPstep dialog(nullptr, {m_param.get(), &m_profile}, language, m_dir.Path() + "p1.xml");
    dialog.ShowModeless();
    const std::set<std::wstring> shown = ShownTexts(dialog);
    EXPECT_EQ(shown.count(L"V1 && I1"), 1u);
    EXPECT_EQ(shown.count(L"V2 && I2"), 1u);
    for (const wchar_t* pulse : {L"前一个脉冲段 V1 && I1", L"Prev pulse sec V1 && I1"})
      EXPECT_EQ(shown.count(pulse), 0u) << platform::WideToUtf8(pulse);
    dialog.DispatchCommand(platform::kIdCancel);
  }
}

}  // namespace
}  // namespace dcirview
