/*
 * Holds the context menus of the plot panels and rulers as constant tables and picks the Chinese
 * or English text of an item. A caller takes a table, asks CurveDisplayLanguage once for the
 * language and passes it to CurveMenuText for each line. The spans point at static arrays, so they
 * stay valid for the whole run.
 */
#include "program/curves/curve_menus.h"

#include "language/multi_lang.h"

namespace {

// Serves both as the language manager's code that is compared and as the value
// CurveDisplayLanguage returns.
constexpr int kEnglish = 1;

constexpr CurveMenuItem kGraphPanelMenu[] = {
    {kCmdGraphSetting, L"图形设置", L"Graph Setting"},
    {0, L"", L""},
    {kCmdGraphReset, L"图形恢复 Ctrl+R", L"Reset    Ctrl+R"},
    {0, L"", L""},
    {kCmdGraphRange, L"显示范围", L"Graph Range"},
    {0, L"", L""},
    {kCmdGraphCopy, L"复制   Ctrl+C", L"Copy   Ctrl+C"},
    {0, L"", L""},
    {kCmdGraphPrintPreview, L"打印预览", L"Print Preview"},
    {kCmdGraphPrint, L"打印   Ctrl+P", L"Print  Ctrl+P"},
};

// Shares command ids with the plot panel's menu, so an id alone does not tell which of the two
// menus it came from.
constexpr CurveMenuItem kContrastPanelMenu[] = {
    {kCmdGraphReset, L"图形恢复 Ctrl+R", L"Reset    Ctrl+R"},
    {0, L"", L""},
    {kCmdGraphSetting, L"图形设置", L"Graph Setting"},
    {kCmdCycleStepSetting, L"显示循环和工步设置", L"Show Cycles And Steps Setting"},
    {kCmdExportCycleData, L"导出循环对比数据", L"Export Cycle Compare Data"},
    {0, L"", L""},
    {kCmdGraphCopy, L"复制   Ctrl+C", L"Copy   Ctrl+C"},
    {0, L"", L""},
    {kCmdGraphPrintPreview, L"打印预览", L"Print Preview"},
    {kCmdGraphPrint, L"打印   Ctrl+P", L"Print  Ctrl+P"},
};

constexpr CurveMenuItem kRulerMenu[] = {
    {kCmdRulerScale, L"刻度设置", L"Setting Scale"},
    {kCmdRulerUnit, L"单位设置", L"Setting Unit"},
    {0, L"", L""},
    {kCmdRulerShowCurves, L"显示曲线", L"Showing Curve"},
    {kCmdRulerHideCurves, L"隐藏曲线", L"Hiding Curve"},
};

}  // namespace

int CurveDisplayLanguage()
{
  // A third language would also give 0 and so show the Chinese texts.
  return MultiLang::MultiLangMng::Instance().GetCurLangType() == kEnglish ? kEnglish : 0;
}

const wchar_t* CurveMenuText(const CurveMenuItem& item, int language)
{
  return language == kEnglish ? item.english : item.chinese;
}

const wchar_t* InvalidValueText(int language)
{
  return language == kEnglish ? L"Please enter a valid value!" : L"请输入有效的数值!";
}

std::span<const CurveMenuItem> GraphPanelMenu()
{
  return kGraphPanelMenu;
}

std::span<const CurveMenuItem> ContrastPanelMenu()
{
  return kContrastPanelMenu;
}

std::span<const CurveMenuItem> RulerMenu()
{
  return kRulerMenu;
}
