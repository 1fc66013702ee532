// The menus of the plot panel and of the rulers: command ids and their Chinese and English texts,
// in menu order, and the display language that picks one of them.
// Plain tables; safe on any thread.
#pragma once

#include <span>

// One menu line: a command id (0 for a separator) and its texts.
struct CurveMenuItem {
  unsigned id;
  const wchar_t* chinese;
  const wchar_t* english;
};

// The display language: 1 (English) when the language manager's current language is English,
// else 0 (Chinese).
int CurveDisplayLanguage();
// The item's text in `language` (1 English, else Chinese).
const wchar_t* CurveMenuText(const CurveMenuItem& item, int language);
// The message of a curve dialog that refuses a typed number, in `language`.
const wchar_t* InvalidValueText(int language);

// Commands of the plot panel's context menu.
enum GraphMenuCommand : unsigned {
  kCmdGraphReset = 21001,
  kCmdGraphSetting = 21002,
  kCmdCycleStepSetting = 21003,
  kCmdExportCycleData = 21004,
  kCmdGraphCopy = 21005,
  kCmdGraphPrintPreview = 21006,
  kCmdGraphPrint = 21007,
  kCmdGraphRange = 21008,
};
// Commands of a ruler's context menu (carried out by the curve window).
enum RulerMenuCommand : unsigned {
  kCmdRulerScale = 21101,
  kCmdRulerUnit = 21102,
  kCmdRulerShowCurves = 21103,
  kCmdRulerHideCurves = 21104,
};

std::span<const CurveMenuItem> GraphPanelMenu();
// The comparison's plot panel: no range dialog, the comparison's step setting and cycle export.
std::span<const CurveMenuItem> ContrastPanelMenu();
std::span<const CurveMenuItem> RulerMenu();
