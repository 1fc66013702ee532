// DlgVYKAbout and DlgVYKCtrlManual: the About dialog (logo, program name, version, four contact
// lines and a link to the web site, light text on a dark background) and the manual dialog (the
// logo under its own caption). Both take a name and a version. The four lines under the version
// tell what the build knows (build_info.h): the version with its commit, the build date, the Qt
// version and the licence. The link shows the build's web address, and is hidden while that is
// empty; it opens only http and https addresses (NS_ZEQ_WND::CHyperLink).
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
  // The six labels: name, version, then the four lines of the build.
  CXColorStatic* Label(int index) const { return m_labels[static_cast<size_t>(index)]; }

protected:
  void OnInitDialog() override;

private:
  // Widens the labels, and the dialog with them, to the widest text (within a bound).
  void FitLabelsToTexts();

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
