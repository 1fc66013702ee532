// CRulerDlgScale: the grid-line dialog of a ruler (command 21101 of the rulers' menu): whether the
// main and the minor grid lines are drawn and their two colours. Each colour shows in a swatch (a
// 0x646464 frame one pixel wide around the colour); a click on a swatch opens the colour chooser
// with the swatch's colour, and a chosen colour shows at once.
//
// Use: construct on the stack, fill the four members, DoModal, and after kIdOk read them back.
// EditRulerGridLines does that for one ruler of a curve window's ruler manager; LoadRulerGridLines
// and SaveRulerGridLines move every ruler's grid lines between the manager and the profile.
// Texts are Chinese or English by the display language when the dialog is built.
// User-interface thread only; the dialog owns its controls.
#pragma once

#include <QCheckBox>

#include <functional>
#include <optional>

#include "platform/base/color.h"
#include "platform/qt/dialog.h"

class CKetrinParameter;
class CRulerManagerEx;

class CRulerDlgScale : public platform::Dialog {
  Q_OBJECT
public:
  static constexpr unsigned kCheckMain = 760;
  static constexpr unsigned kCheckMinor = 765;
  static constexpr unsigned kSwatchMain = 1149;
  static constexpr unsigned kSwatchMinor = 1151;
  static constexpr COLORREF kSwatchFrame = 0x00646464;
  static constexpr COLORREF kDefaultColour = 0x00E6E6E6;

  // Asks the user for a colour, starting at `colour`; nothing when the user cancels.
  using ColourChooser = std::function<std::optional<COLORREF>(QWidget* parent, COLORREF colour)>;

  // chooser: the colour dialog (the platform's when empty).
  explicit CRulerDlgScale(QWidget* parent = nullptr, ColourChooser chooser = {});

  QCheckBox* Check(unsigned id) const;
  platform::Window* Swatch(unsigned id) const;

  COLORREF m_mainColour = kDefaultColour;
  COLORREF m_minorColour = kDefaultColour;
  int m_mainSwitch = 0;
  int m_minorSwitch = 0;

protected:
  void OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(unsigned id) override;

private:
  void OnMainGridColour();
  void OnMinorGridColour();
  void ChooseInto(COLORREF& colour, unsigned swatch);

  ColourChooser m_chooser;
  QCheckBox* m_main = nullptr;  // Qt children of the dialog
  QCheckBox* m_minor = nullptr;
  platform::Window* m_mainSwatch = nullptr;
  platform::Window* m_minorSwatch = nullptr;
};

// Runs the dialog over the grid lines of ruler `rulerId` (kRulerIdX or a Y ruler's id) of
// `rulers`; on OK they are written back and true is returned. False for an unknown ruler or on
// Cancel (nothing changed).
bool EditRulerGridLines(QWidget* parent, CRulerManagerEx& rulers, unsigned rulerId,
                        CRulerDlgScale::ColourChooser chooser = {});
// The grid lines the profile stores: the X ruler's, and each Y ruler's (kRulerIdY1 + i) that the
// manager holds.
void LoadRulerGridLines(CRulerManagerEx& rulers, CKetrinParameter& param);
// Stores the X ruler's grid lines and those of every Y ruler of the manager, in its order.
void SaveRulerGridLines(const CRulerManagerEx& rulers, CKetrinParameter& param);
