#include "program/shell/dialogs/about_dlg.h"

#include <QFontMetrics>
#include <QString>

#include <algorithm>

#include "language/multi_lang.h"
#include "platform/qt/draw_context.h"
#include "program/dialogs/log_rows.h"
#include "program/shell/dialogs/build_info.h"
#include "toolkit/controls/hyperlink.h"
#include "toolkit/wnd/x_color_static.h"

namespace {

constexpr int kVersionTextId = 1906;
constexpr int kAboutTextId = 1916;
constexpr COLORREF kVisited = RGB(0, 0, 255);
constexpr COLORREF kHover = RGB(0, 0, 155);
constexpr int kLogoWidth = 254;
constexpr int kLogoHeight = 113;
constexpr int kLabelWidth = 420;
// The widest a label grows to fit its text; a longer text wraps.
constexpr int kMaxLabelWidth = 1000;
// Pixels a label keeps beyond its text, against rounding in the text's layout.
constexpr int kTextSlack = 4;
constexpr int kDialogHeight = 230;

// The logo: the program's name on the dialog's dark ground.
CXColorStatic* MakeLogo(QWidget* parent)
{
  auto* logo = new CXColorStatic(parent);
  logo->SetStyle(CXColorStatic::kStyleCenter | CXColorStatic::kStyleCenterImage);
  logo->SetBold(true);  // before the face: the bold flag rebuilds the font from the control's
  logo->SetTextFont(L"Arial", 30);
  logo->SetTextColor(RGB(250, 250, 250));
  logo->SetBackgroundColor(RGB(60, 58, 55));
  logo->SetWindowText(L"KETRIN");
  logo->setGeometry(12, 12, kLogoWidth, kLogoHeight);
  return logo;
}

// The four lines under the version: what the build knows of the program, in the current language.
std::array<std::wstring, 4> BuildLines(const std::wstring& version)
{
  const bool english = MultiLang::MultiLangMng::Instance().GetCurLangType() == MultiLang::kLangEn;
  const std::wstring commit = build_info::BuildCommit();
  std::wstring program = version;
  if (!commit.empty())
    program += L" (build " + commit + L")";
  if (english)
    return {L"Program version: " + program, L"Build date: " + build_info::BuildDate(),
            L"Qt version: " + build_info::QtVersion(), L"Licence: " + build_info::LicenseText()};
  return {L"程序版本: " + program, L"构建日期: " + build_info::BuildDate(),
          L"Qt 版本: " + build_info::QtVersion(), L"许可: " + build_info::LicenseText()};
}

}  // namespace

CVykInfoDialog::CVykInfoDialog(std::wstring name, std::wstring version, QWidget* parent)
    : platform::Dialog(parent), m_name(std::move(name)), m_version(std::move(version))
{
  setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
}

bool CVykInfoDialog::OnEraseBkgnd(platform::DrawContext& dc)
{
  dc.FillSolidRect(GetClientRect(), kAboutBackground);
  return true;
}

DlgVYKAbout::DlgVYKAbout(std::wstring name, std::wstring version, QWidget* parent)
    : CVykInfoDialog(std::move(name), std::move(version), parent)
{
  m_logo = MakeLogo(this);
  // The name's line is taller than the others: its large bold face is cut in a line of theirs.
  constexpr int kNameHeight = 36;
  constexpr int kLineStep = 28;
  m_labels[0] = new CXColorStatic(this);
  m_labels[0]->setGeometry(kLogoWidth + 24, 12, kLabelWidth, kNameHeight);
  for (size_t i = 1; i < m_labels.size(); ++i) {
    m_labels[i] = new CXColorStatic(this);
    const int top = 12 + kNameHeight + 4 + static_cast<int>(i - 1) * kLineStep;
    m_labels[i]->setGeometry(kLogoWidth + 24, top, kLabelWidth, kLineStep - 2);
  }
  m_link = new NS_ZEQ_WND::CHyperLink(this);
  m_link->setGeometry(kLogoWidth + 24, 12 + kNameHeight + 4 + 5 * kLineStep + 4, kLabelWidth, 20);
  setFixedSize(kLogoWidth + kLabelWidth + 40, kDialogHeight);
}

void DlgVYKAbout::OnInitDialog()
{
  m_link->m_crLinkColour = kAboutText;
  m_link->m_crVisitedColour = kVisited;
  m_link->m_crHoverColour = kHover;
  m_link->SetFont(platform::Font{L"宋体", 13, 700});
  m_link->SetUnderline(true);
  // The web address is a setting of the build: without one the dialog shows no link.
  const std::wstring address = build_info::WebAddress();
  m_link->SetWindowText(address);
  m_link->SetURL(address);
  m_link->Attach();
  m_link->setVisible(!address.empty());

  const std::array<std::wstring, 4> lines = BuildLines(m_version);
  const std::array<std::wstring, 6> texts = {
      m_name, LangText(kVersionTextId) + m_version, lines[0], lines[1], lines[2], lines[3]};
  for (size_t i = 0; i < m_labels.size(); ++i) {
    CXColorStatic* label = m_labels[i];
    label->SetWindowText(texts[i]);
    label->m_nXMargin = 15;
    label->m_nYMargin = 0;
    if (i == 0)
      label->SetBold(true);
    label->SetTextFont(i == 0 ? L"Arial" : L"宋体", i == 0 ? 22 : (i == 1 ? 14 : 12));
    label->SetTextColor(kAboutText);
    label->SetBackgroundColor(kAboutBackground);
  }
  FitLabelsToTexts();
  SetWindowText(LangText(kAboutTextId) + m_name + L" " + m_version);
}

void DlgVYKAbout::FitLabelsToTexts()
{
  // Each line is one line: a label as narrow as its place would wrap a longer text (the English
  // version line with its commit, a long text of the language file) into the line below it.
  int width = kLabelWidth;
  for (const CXColorStatic* label : m_labels) {
    const QFontMetrics metrics(platform::ToQFont(label->GetTextFont()));
    const int text = metrics.horizontalAdvance(QString::fromStdWString(label->GetWindowText()));
    width = std::max(width, text + label->m_nXMargin + kTextSlack);
  }
  width = std::min(width, kMaxLabelWidth);
  for (CXColorStatic* label : m_labels)
    label->resize(width, label->height());
  m_link->resize(width, m_link->height());
  setFixedSize(kLogoWidth + width + 40, kDialogHeight);
}

DlgVYKCtrlManual::DlgVYKCtrlManual(std::wstring name, std::wstring version, QWidget* parent)
    : CVykInfoDialog(std::move(name), std::move(version), parent)
{
  MakeLogo(this);
  setFixedSize(kLogoWidth + 24, kLogoHeight + 24);
}

void DlgVYKCtrlManual::OnInitDialog()
{
  SetWindowText(m_name);
}
