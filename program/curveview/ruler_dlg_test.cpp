// The rulers' grid-line and unit dialogs off screen: the switches and swatches of the grid-line
// dialog, and the unit dialog's entries per column, the stored choice and the saved profile.
#include "program/curveview/ruler_dlg_scale.h"
#include "program/curveview/ruler_dlg_unit.h"

#include <gtest/gtest.h>

#include "language/multi_lang.h"
#include "platform/base/codepage.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/curves/curve_column_type.h"
#include "program/curveview/curve_messages.h"
#include "program/settings/curve_group.h"
#include "program/settings/unit_scheme.h"
#include "tests/support/temp_dir.h"
#include "toolkit/xml_profile.h"

namespace {

namespace ui = platform::uitest;

// Gives each test a fresh unit scheme over a profile in its own temporary directory, with Chinese
// as the starting language.
class RulerDlgTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Qt widgets cannot be created before an application object exists.
    ui::EnsureApplication();
    MultiLang::MultiLangMng::Instance().SetCurLangType(MultiLang::kLangCh);
    ASSERT_TRUE(m_profile.Load(platform::FsPathToWide(m_dir.Path() + "ketrin_param.r5.xml")));
  }
  void TearDown() override
  {
    // The language is held by a singleton shared by the whole test process, and some tests switch
    // it to English; without the reset it would leak into later tests.
    MultiLang::MultiLangMng::Instance().SetCurLangType(MultiLang::kLangCh);
  }

  // The unit dialog of a column, shown without waiting.
  std::unique_ptr<CRulerDlgUnit> OpenUnit(int columnType)
  {
    auto dlg = std::make_unique<CRulerDlgUnit>(&m_units);
    // Must precede showing, because the dialog fills its list from the column type when it is
    // initialised.
    dlg->m_nColumnType = columnType;
    dlg->ShowModeless();
    return dlg;
  }
  static std::vector<std::wstring> Entries(const CRulerDlgUnit& dlg)
  {
    std::vector<std::wstring> out;
    for (int i = 0; i < dlg.Combo()->count(); ++i)
      out.push_back(dlg.Combo()->itemText(i).toStdWString());
    return out;
  }

  // The order of these members matters: the directory has to exist before the profile is loaded
  // from it, and the scheme holds the profile's address. Destruction runs in reverse, so the
  // scheme goes first.
  testsupport::TempDir m_dir{"ruler_dlg"};
  NS_ZEQ::CXmlProfile m_profile;
  CUnitScheme m_units{&m_profile};
};

TEST_F(RulerDlgTest, TheScaleDialogShowsAndReturnsTheSwitchesAndColours)
{
  std::vector<COLORREF> asked;
  // Captured by reference, so the test can change the chooser's answer between clicks without
  // building another dialog.
  std::optional<COLORREF> answer = RGB(200, 0, 0);
  CRulerDlgScale dlg(nullptr, [&](QWidget*, COLORREF colour) {
    asked.push_back(colour);
    return answer;
  });
  // One switch on and one off, so that mixed-up check boxes would fail the test.
  dlg.m_mainSwitch = 1;
  dlg.m_minorSwitch = 0;
  dlg.m_mainColour = 0x00E6E6E6;
  dlg.m_minorColour = RGB(0, 0, 255);
  dlg.ShowModeless();
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("刻度设置"));
  EXPECT_EQ(dlg.Check(CRulerDlgScale::kCheckMain)->text(), QStringLiteral("主要网络线"));
  EXPECT_TRUE(dlg.Check(CRulerDlgScale::kCheckMain)->isChecked());
  EXPECT_FALSE(dlg.Check(CRulerDlgScale::kCheckMinor)->isChecked());

  // A swatch: a one-pixel 0x646464 frame around its colour; a chosen colour shows at once.
  platform::Window& minor = *dlg.Swatch(CRulerDlgScale::kSwatchMinor);
  // A grab is a still image; the test takes a new one after the click to see the repainted colour.
  QImage shot = ui::Grab(minor);
  EXPECT_EQ(ui::PixelAt(shot, 0, 0), CRulerDlgScale::kSwatchFrame);
  EXPECT_EQ(ui::PixelAt(shot, 1, 1), RGB(0, 0, 255));
  ui::MouseClick(minor, {5, 5});
  // Exactly one call, started with the colour the swatch was showing.
  EXPECT_EQ(asked, (std::vector<COLORREF>{RGB(0, 0, 255)}));
  shot = ui::Grab(minor);
  EXPECT_EQ(ui::PixelAt(shot, 1, 1), RGB(200, 0, 0));
  EXPECT_EQ(ui::PixelAt(shot, shot.width() - 1, shot.height() - 1), CRulerDlgScale::kSwatchFrame);
  // A cancelled colour dialog keeps the colour.
  answer.reset();
  // The chooser now returns nothing, as after a cancelled colour dialog, so ChooseInto must not
  // touch the member.
  ui::MouseClick(*dlg.Swatch(CRulerDlgScale::kSwatchMain), {5, 5});
  EXPECT_EQ(dlg.m_mainColour, 0x00E6E6E6u);
  ui::SaveScreenshot(ui::Grab(dlg), "ruler_dlg_scale_zh");

  // Both boxes are flipped from their starting state, so the values checked below can only come
  // from OnOK reading them back.
  dlg.Check(CRulerDlgScale::kCheckMain)->setChecked(false);
  dlg.Check(CRulerDlgScale::kCheckMinor)->setChecked(true);
  // Takes the same command path as the OK button, without a real click.
  dlg.DispatchCommand(platform::kIdOk);
  EXPECT_EQ(dlg.GetResult(), platform::kIdOk);
  EXPECT_EQ(dlg.m_mainSwitch, 0);
  EXPECT_EQ(dlg.m_minorSwitch, 1);
  EXPECT_EQ(dlg.m_minorColour, RGB(200, 0, 0));

  MultiLang::MultiLangMng::Instance().SetCurLangType(MultiLang::kLangEn);
  // A new dialog is needed because the texts are chosen in the constructor; the open one would
  // stay Chinese.
  CRulerDlgScale english;
  english.ShowModeless();
  EXPECT_EQ(english.windowTitle(), QStringLiteral("Setting Scale"));
  EXPECT_EQ(english.Check(CRulerDlgScale::kCheckMinor)->text(), QStringLiteral("Minor Grid Lines"));
  ui::SaveScreenshot(ui::Grab(english), "ruler_dlg_scale_en");
}

TEST_F(RulerDlgTest, TheUnitDialogListsTheKindsEntriesWithTheStoredOneSelected)
{
  struct Case {
    int column;
    std::vector<std::wstring> entries;
    int stored;
  };
  // Non-zero choices, so a dialog that merely selected its first entry would fail: time type 4 is
  // the fifth entry, "(sec)", and voltage unit 1 is "(V)".
  m_units.m_nTimeType = 4;
  m_units.m_nUnitV = 1;
  const Case cases[] = {
      {kCurveTestTime,
       {L"(h:m:s:ms)", L"(day)", L"(hour)", L"(min)", L"(sec)", L"(ms)", L"(us)"},
       4},
      {kCurveVoltage, {L"(mV)", L"(V)"}, 1},
      {kCurveCapacity, {L"(mAh)", L"(Ah)"}, 0},
      {kCurveSpecificEnergy, {L"(mWh/g)", L"(Wh/kg)"}, 0},
      // The record columns of the stored curve groups.
      {static_cast<int>(curve_columns::kVoltage), {L"(mV)", L"(V)"}, 1},
      {static_cast<int>(curve_columns::kCurrent), {L"(mA)", L"(A)"}, 0},
      {static_cast<int>(curve_columns::kAccumulatedEnergy), {L"(mWh)", L"(Wh)"}, 0},
      {kCurveAuxPressure, {}, -1},  // no unit kind
  };
  for (const Case& c : cases) {
    auto dlg = OpenUnit(c.column);
    // The streamed column type identifies the failing case, since all cases run through the same
    // two checks.
    EXPECT_EQ(Entries(*dlg), c.entries) << c.column;
    // A column without a unit leaves the list empty, and an empty Qt combo box has the current
    // index -1.
    EXPECT_EQ(dlg->Combo()->currentIndex(), c.stored) << c.column;
  }
  auto time = OpenUnit(kCurveTestTime);
  EXPECT_EQ(time->windowTitle(), QStringLiteral("单位设置"));
  ui::SaveScreenshot(ui::Grab(*time), "ruler_dlg_unit_zh");
  MultiLang::MultiLangMng::Instance().SetCurLangType(MultiLang::kLangEn);
  auto english = OpenUnit(kCurveCapacity);
  EXPECT_EQ(english->windowTitle(), QStringLiteral("Setting Unit"));
  ui::SaveScreenshot(ui::Grab(*english), "ruler_dlg_unit_en");
}

TEST_F(RulerDlgTest, OkStoresAndSavesTheUnitCancelAndNoUnitChangeNothing)
{
  // "(Ah)" on a capacity ruler: current shows "(A)" too, and the profile keeps it.
  auto capacity = OpenUnit(kCurveCapacity);
  // Entry 1 is "(Ah)"; its item data, also 1, is what OnOK stores.
  capacity->Combo()->setCurrentIndex(1);
  capacity->DispatchCommand(platform::kIdOk);
  EXPECT_EQ(m_units.m_nUnitA, 1);
  auto current = OpenUnit(kCurveCurrent);
  EXPECT_EQ(current->Combo()->currentText(), QStringLiteral("(A)"));
  // A second scheme over the same profile object shows what was saved there, independent of the
  // value m_units holds in memory.
  CUnitScheme saved(&m_profile);
  saved.Load();
  EXPECT_EQ(saved.m_nUnitA, 1);

  // Cancel, and OK on a column without a unit, leave the scheme and the profile alone.
  current->Combo()->setCurrentIndex(0);
  current->DispatchCommand(platform::kIdCancel);
  auto none = OpenUnit(kCurveAuxPressure);
  // The empty list has no current entry, so OnOK skips both storing and saving.
  none->DispatchCommand(platform::kIdOk);
  EXPECT_EQ(m_units.m_nUnitA, 1);
  // Loaded again, because the earlier copy would not show an unwanted save.
  saved.Load();
  EXPECT_EQ(saved.m_nUnitA, 1);
  EXPECT_EQ(saved.m_nTimeType, 0);
}

// Needs no fixture, as the mapping works on a plain CurveGroup and touches neither widgets nor the
// profile.
TEST(RulerColumnType, EachRulerShowsItsAxisColumn)
{
  CurveGroup group;
  group.xType = kCurveTestTime;
  group.yTypes[0] = kCurveVoltage;
  group.yTypes[3] = kCurveCapacity;
  EXPECT_EQ(RulerColumnType(group, kRulerIdX), kCurveTestTime);
  EXPECT_EQ(RulerColumnType(group, kRulerIdY1), kCurveVoltage);
  EXPECT_EQ(RulerColumnType(group, kRulerIdY1 + 3), kCurveCapacity);
  // The first id past the four Y rulers gives 0 instead of reading beyond the array.
  EXPECT_EQ(RulerColumnType(group, kRulerIdY1 + 4), 0);
}

}  // namespace
