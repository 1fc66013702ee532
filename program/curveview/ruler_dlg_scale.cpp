/*
 * Edits a ruler's grid-line switches and colours in a modal dialog and moves these settings
 * between the ruler manager and the profile. The dialog works on copies in its public members: a
 * swatch click changes a colour member at once, while the switch members are taken from the check
 * boxes only on OK. EditRulerGridLines copies the settings in, runs the dialog and copies them
 * back after OK, so a cancelled edit never reaches the manager. Loading and saving pass the X
 * ruler as single values and the Y rulers as parallel lists.
 */
#include "program/curveview/ruler_dlg_scale.h"

#include <QColorDialog>
#include <QPushButton>

#include <vector>

#include "program/curves/curve_menus.h"
#include "program/curves/ruler_manager_ex.h"
#include "program/curveview/curve_messages.h"
#include "program/settings/ketrin_parameter.h"

namespace {

constexpr int kScaleDlgWidth = 260;
constexpr int kScaleDlgHeight = 140;
constexpr int kScaleCheckLeft = 20;
constexpr int kScaleCheckWidth = 140;
constexpr int kScaleRowHeight = 22;
constexpr int kScaleRowY[2] = {20, 55};
constexpr int kScaleSwatchLeft = 170;
constexpr int kScaleSwatchWidth = 60;
constexpr int kScaleButtonY = 98;
constexpr int kScaleButtonWidth = 90;
constexpr int kScaleButtonHeight = 28;
constexpr int kScaleYRulers = 4;

// Language 1 picks the English text; every other value falls back to Chinese.
const wchar_t* ScaleDlgText(const wchar_t* chinese, const wchar_t* english)
{
  return CurveDisplayLanguage() == 1 ? english : chinese;
}

// A colour swatch: the whole area in the frame colour, the colour one pixel inside. A click on it
// is its command (its control id) to the dialog.
class ColourSwatch : public platform::Window {
public:
  // Keeps the address of the colour, not its value, so a repaint is enough to show a change. The
  // pointed-to colour has to outlive the swatch.
  ColourSwatch(QWidget* parent, const COLORREF* colour) : platform::Window(parent), m_colour(colour)
  {
  }

protected:
  void OnPaint(platform::DrawContext& dc) override
  {
    const platform::Rect all = GetClientRect();
    dc.FillSolidRect(all, CRulerDlgScale::kSwatchFrame);
    // Shrinking by one pixel on each side leaves the frame visible: in a swatch of 60 by 22 the
    // colour covers 58 by 20, starting at (1, 1).
    dc.FillSolidRect({all.left + 1, all.top + 1, all.right - 1, all.bottom - 1}, *m_colour);
  }
  // Acts on the press, without waiting for the release.
  void OnLButtonDown(unsigned, platform::Point) override { DispatchCommand(GetDlgCtrlID()); }

private:
  const COLORREF* m_colour;  // the dialog's member
};

std::optional<COLORREF> AskColour(QWidget* parent, COLORREF colour)
{
  const QColor initial(GetRValue(colour), GetGValue(colour), GetBValue(colour));
  const QColor chosen = QColorDialog::getColor(initial, parent);
  // Qt reports a cancelled colour dialog as an invalid colour, which becomes an empty result here
  // so that callers can tell it from black.
  if (!chosen.isValid())
    return std::nullopt;
  return RGB(chosen.red(), chosen.green(), chosen.blue());
}

}  // namespace

// An empty chooser is replaced by AskColour here, so ChooseInto can call m_chooser without a test.
// A caller's own chooser makes it possible to run the dialog without opening a second modal
// window.
CRulerDlgScale::CRulerDlgScale(QWidget* parent, ColourChooser chooser)
    : platform::Dialog(parent), m_chooser(chooser ? std::move(chooser) : AskColour)
{
  SetWindowText(ScaleDlgText(L"刻度设置", L"Setting Scale"));
  setFixedSize(kScaleDlgWidth, kScaleDlgHeight);
  m_main =
      new QCheckBox(QString::fromWCharArray(ScaleDlgText(L"主要网络线", L"Main Grid Lines")), this);
  m_main->setGeometry(kScaleCheckLeft, kScaleRowY[0], kScaleCheckWidth, kScaleRowHeight);
  m_minor = new QCheckBox(QString::fromWCharArray(ScaleDlgText(L"次要网络线", L"Minor Grid Lines")),
                          this);
  m_minor->setGeometry(kScaleCheckLeft, kScaleRowY[1], kScaleCheckWidth, kScaleRowHeight);
  // The swatch watches m_mainColour itself, so values that a caller assigns after construction are
  // painted without further calls.
  m_mainSwatch = new ColourSwatch(this, &m_mainColour);
  m_mainSwatch->CreateChild(this,
                            {kScaleSwatchLeft, kScaleRowY[0], kScaleSwatchLeft + kScaleSwatchWidth,
                             kScaleRowY[0] + kScaleRowHeight},
                            kSwatchMain);
  m_minorSwatch = new ColourSwatch(this, &m_minorColour);
  m_minorSwatch->CreateChild(this,
                             {kScaleSwatchLeft, kScaleRowY[1], kScaleSwatchLeft + kScaleSwatchWidth,
                              kScaleRowY[1] + kScaleRowHeight},
                             kSwatchMinor);
  auto* ok = new QPushButton(QString::fromWCharArray(ScaleDlgText(L"确定", L"OK")), this);
  // The two buttons lie symmetrically about the middle of the dialog: with a width of 260, OK
  // spans 30 to 120 and Cancel 140 to 230.
  ok->setGeometry(kScaleDlgWidth / 2 - kScaleButtonWidth - 10, kScaleButtonY, kScaleButtonWidth,
                  kScaleButtonHeight);
  platform::BindCommand(ok, this, platform::kIdOk);
  auto* cancel = new QPushButton(QString::fromWCharArray(ScaleDlgText(L"取消", L"Cancel")), this);
  cancel->setGeometry(kScaleDlgWidth / 2 + 10, kScaleButtonY, kScaleButtonWidth,
                      kScaleButtonHeight);
  platform::BindCommand(cancel, this, platform::kIdCancel);
}

QCheckBox* CRulerDlgScale::Check(unsigned id) const
{
  // An unknown id gives null, so the result needs a test unless the id is one of the two
  // constants.
  return id == kCheckMain ? m_main : id == kCheckMinor ? m_minor : nullptr;
}

platform::Window* CRulerDlgScale::Swatch(unsigned id) const
{
  return id == kSwatchMain ? m_mainSwatch : id == kSwatchMinor ? m_minorSwatch : nullptr;
}

void CRulerDlgScale::OnInitDialog()
{
  // Only the value 1 counts as on. The members must be filled before the dialog is shown, because
  // the boxes are set here and later changes to the members do not reach them.
  m_main->setChecked(m_mainSwitch == 1);
  m_minor->setChecked(m_minorSwitch == 1);
}

void CRulerDlgScale::OnOK()
{
  // The members have to be updated before the base class ends the dialog, since the caller reads
  // them once DoModal returns. Cancel skips this, but a colour picked earlier stays in its member,
  // which is why callers must look at the result first.
  m_mainSwitch = m_main->isChecked() ? 1 : 0;
  m_minorSwitch = m_minor->isChecked() ? 1 : 0;
  platform::Dialog::OnOK();
}

bool CRulerDlgScale::OnCommand(unsigned id)
{
  switch (id) {
    case kSwatchMain: OnMainGridColour(); return true;
    case kSwatchMinor: OnMinorGridColour(); return true;
    default: return platform::Dialog::OnCommand(id);
  }
}

void CRulerDlgScale::OnMainGridColour()
{
  ChooseInto(m_mainColour, kSwatchMain);
}

void CRulerDlgScale::OnMinorGridColour()
{
  ChooseInto(m_minorColour, kSwatchMinor);
}

void CRulerDlgScale::ChooseInto(COLORREF& colour, unsigned swatch)
{
  // `colour` is the member the swatch points to, so storing the choice and invalidating is all the
  // display needs. An empty result leaves both alone.
  if (const std::optional<COLORREF> chosen = m_chooser(this, colour)) {
    colour = *chosen;
    Swatch(swatch)->Invalidate();
  }
}

bool EditRulerGridLines(QWidget* parent, CRulerManagerEx& rulers, unsigned rulerId,
                        CRulerDlgScale::ColourChooser chooser)
{
  const bool x = rulerId == kRulerIdX;
  // The X ruler is not looked up by index; its -1 is a placeholder that the lines below never use.
  const int index = x ? -1 : rulers.FindRulerById(static_cast<int>(rulerId));
  if (!x && index < 0)
    return false;
  // A reference into the manager: assigning through it changes the live setting, so that happens
  // only after OK.
  NS_ZEQ::NS_ZEQ_GRAPH::stRulerSetting& setting = x ? rulers.XSetting() : rulers.Setting(index);
  CRulerDlgScale dlg(parent, std::move(chooser));
  dlg.m_mainColour = setting.majorColour;
  dlg.m_minorColour = setting.minorColour;
  dlg.m_mainSwitch = setting.majorGrid;
  dlg.m_minorSwitch = setting.minorGrid;
  if (dlg.DoModal() != platform::kIdOk)
    return false;
  // The X ruler is written through the reference, while a Y ruler goes through the manager's
  // setters, addressed by id rather than by index.
  if (x) {
    setting.majorColour = dlg.m_mainColour;
    setting.minorColour = dlg.m_minorColour;
    setting.majorGrid = dlg.m_mainSwitch;
    setting.minorGrid = dlg.m_minorSwitch;
  } else {
    rulers.SetGridColours(dlg.m_mainColour, dlg.m_minorColour, static_cast<int>(rulerId));
    rulers.SetGridLines(dlg.m_mainSwitch, dlg.m_minorSwitch, static_cast<int>(rulerId));
  }
  return true;
}

void LoadRulerGridLines(CRulerManagerEx& rulers, CKetrinParameter& param)
{
  // Each ruler's entry: major colour, minor colour, major switch, minor switch.
  int a = 0, b = 0, c = 0, d = 0;
  std::vector<int> majorColour, minorColour, major, minor;
  param.GetRulerScaleLine(a, b, c, d, majorColour, minorColour, major, minor);
  NS_ZEQ::NS_ZEQ_GRAPH::stRulerSetting& x = rulers.XSetting();
  x.majorColour = static_cast<COLORREF>(a);
  x.minorColour = static_cast<COLORREF>(b);
  x.majorGrid = c;
  x.minorGrid = d;
  // Entry i of the lists belongs to the ruler kRulerIdY1 + i. Entries beyond the fourth are
  // ignored, and rulers without an entry keep their settings.
  for (size_t i = 0; i < major.size() && i < kScaleYRulers; ++i) {
    const int id = static_cast<int>(kRulerIdY1 + i);
    if (rulers.FindRulerById(id) < 0)
      continue;
    rulers.SetGridLines(major[i], minor[i], id);
    rulers.SetGridColours(static_cast<COLORREF>(majorColour[i]),
                          static_cast<COLORREF>(minorColour[i]), id);
  }
}

void SaveRulerGridLines(const CRulerManagerEx& rulers, CKetrinParameter& param)
{
  const NS_ZEQ::NS_ZEQ_GRAPH::stRulerSetting& x = rulers.XSetting();
  std::vector<int> major, minor, majorColour, minorColour;
  // Entries follow the manager's order, while loading takes entry i for the ruler kRulerIdY1 + i.
  // The rulers must therefore stand in the manager in id order, starting at Y1, for the settings
  // to return to their own ruler.
  for (int i = 0; i < rulers.GetRulerCount(); ++i) {
    const NS_ZEQ::NS_ZEQ_GRAPH::stRulerSetting& s = rulers.Setting(i);
    major.push_back(s.majorGrid);
    minor.push_back(s.minorGrid);
    majorColour.push_back(static_cast<int>(s.majorColour));
    minorColour.push_back(static_cast<int>(s.minorColour));
  }
  // The colour lists come before the switch lists, as in GetRulerScaleLine. All four have the same
  // type, so the compiler would not notice a swap.
  param.SetRulerScaleLine(static_cast<int>(x.majorColour), static_cast<int>(x.minorColour),
                          x.majorGrid, x.minorGrid, majorColour, minorColour, major, minor);
}
