// DlgVYKAbout and DlgVYKCtrlManual: the About dialog (logo, program name, version, four contact
// lines and a link to the web site, light text on a dark background) and the manual dialog (the
// logo under its own caption). Both take a name and a version. The link opens only http and https
// addresses (NS_ZEQ_WND::CHyperLink). The contact lines are the language texts 1912 to 1915.
// User-interface thread only.
#pragma once

#include <array>
#include <string>

#include "platform/qt/dialog.h"

class CXColorStatic;
namespace NS_ZEQ_WND {
class CHyperLink;
}

inline constexpr COLORREF kAboutBackground = RGB(90, 87, 82);
inline constexpr COLORREF kAboutText = RGB(230, 230, 230);
// The web address the About dialog shows and opens.
inline constexpr const wchar_t* kAboutWebAddress = L"https://www.example.com/ketrin";

// What both dialogs share: the name, the version and the dark background.
class CVykInfoDialog : public platform::Dialog {
public:
  CVykInfoDialog(std::wstring name, std::wstring version, QWidget* parent);

protected:
  bool OnEraseBkgnd(platform::DrawContext& dc) override;

  std::wstring m_name;
  std::wstring m_version;
};

class DlgVYKAbout : public CVykInfoDialog {
public:
  DlgVYKAbout(std::wstring name, std::wstring version, QWidget* parent = nullptr);

  NS_ZEQ_WND::CHyperLink* Link() const { return m_link; }
  // The six labels: name, version, then the four contact lines.
  CXColorStatic* Label(int index) const { return m_labels[static_cast<size_t>(index)]; }

protected:
  void OnInitDialog() override;

private:
  CXColorStatic* m_logo = nullptr;
  std::array<CXColorStatic*, 6> m_labels{};
  NS_ZEQ_WND::CHyperLink* m_link = nullptr;
};

class DlgVYKCtrlManual : public CVykInfoDialog {
public:
  DlgVYKCtrlManual(std::wstring name, std::wstring version, QWidget* parent = nullptr);

protected:
  void OnInitDialog() override;
};
