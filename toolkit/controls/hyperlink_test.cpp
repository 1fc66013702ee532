/*
 * Checks which link targets may be opened and how the control looks and answers when they are or
 * are not. The fixture puts one control in a plain parent widget and replaces both ways to the
 * user's desktop: the opener, which records addresses in opened, and the modal responder, which
 * records message texts in boxes and answers OK. The tests then compare these records, the text
 * colour and the geometry. The steps of the hover test run in order on one control, so a step
 * starts from the state the last one left.
 */
#include "toolkit/controls/hyperlink.h"

#include <gtest/gtest.h>

#include "platform/qt/message_box.h"
#include "platform/qt/modal.h"
#include "platform/qt/testing/widget_driver.h"

namespace {

using NS_ZEQ_WND::CHyperLink;
namespace ui = platform::uitest;

TEST(HyperlinkTargets, OnlyWebAddressesOpen)
{
  struct Case {
    const wchar_t* target;
    bool opens;
  };
  const Case cases[] = {
      {L"http://www.example.com/", true},
      {L"HTTPS://example.com/下载?a=1", true},
      {L"file:///etc/passwd", false},
      {L"/usr/bin/xterm", false},
      {L"xterm -e rm -rf ~", false},
      {L"cmd.exe /c calc", false},
      {L"javascript:alert(1)", false},
      {L"mailto:someone@example.com", false},
      {L"http://", false},
      {L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromWCharArray(c.target).toStdString());
    EXPECT_EQ(NS_ZEQ_WND::IsOpenableLink(c.target), c.opens);
  }
  EXPECT_EQ(NS_ZEQ_WND::HyperlinkErrorText(2), L"The specified file was not found.");
  EXPECT_EQ(NS_ZEQ_WND::HyperlinkErrorText(77), L"Unknown Error(77) occurred.");
}

class HyperlinkTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ui::EnsureApplication(); }
  void SetUp() override
  {
    // The answer is given at once, so no message box waits for a user. The earlier responder is
    // kept and put back in TearDown, because this one captures the fixture.
    previous = platform::SetModalResponder([this](const platform::ModalRequest& r) {
      boxes.push_back(r.text);
      return platform::ModalAnswer{platform::kIdOk, {}};
    });
    link = new CHyperLink(&parent);
    link->CreateChild(&parent, {20, 20, 320, 60}, 7);
    link->SetOpener([this](const QUrl& url) {
      opened.push_back(url.toString().toStdWString());
      return openerWorks;
    });
  }
  void TearDown() override { platform::SetModalResponder(previous); }

  QWidget parent;
  CHyperLink* link = nullptr;
  platform::ModalResponder previous;
  std::vector<std::wstring> boxes;
  std::vector<std::wstring> opened;
  bool openerWorks = true;
};

TEST_F(HyperlinkTest, TextTargetAndFittedSize)
{
  link->SetURL(L"https://example.com/");
  link->SetAlignment(CHyperLink::Align::kCenter, true);
  link->Attach();
  EXPECT_EQ(link->GetWindowText(), L"https://example.com/");
  EXPECT_EQ(link->toolTip().toStdWString(), L"https://example.com/");
  EXPECT_TRUE(link->font().underline());
  const int textWidth = QFontMetrics(link->font()).horizontalAdvance("https://example.com/");
  EXPECT_EQ(link->width(), textWidth + CHyperLink::kFitExtra);
  // The box spans 20 to 320 across and 20 to 60 down, so its centre is (170, 40). Only the text is
  // centred on 170; the extra width lies to its right and is taken off first.
  EXPECT_NEAR(link->x() + (link->width() - CHyperLink::kFitExtra) / 2.0, 170, 1);
  EXPECT_NEAR(link->y() + link->height() / 2.0, 40, 1);

  CHyperLink other(&parent);
  other.CreateChild(&parent, {20, 70, 320, 110}, 8);
  other.SetWindowText(L"访问网站");
  other.Attach();
  EXPECT_EQ(other.GetURL(), L"访问网站");
  EXPECT_EQ(other.x(), 20);
  EXPECT_EQ(other.y(), 70);
}

TEST_F(HyperlinkTest, HoverVisitedAndRefusedTargets)
{
  link->SetWindowText(L"电池测试数据");
  link->SetURL(L"http://www.example.com/");
  link->Attach();
  ui::ShowWidget(parent, 400, 200);
  struct Step {
    const char* what;
    std::function<void()> act;
    COLORREF color;
    std::vector<std::wstring> opened;
    size_t boxes;
  };
  // The inner lambda copies t, because the parameter is gone by the time the step runs.
  auto target = [&](const wchar_t* t) {
    return [=, this] {
      link->SetURL(t);
      link->OpenTarget();
    };
  };
  const Step steps[] = {
      {"mouse enters",
       [&] {
         ui::MouseMove(*link, {5, 5});
       },
       link->m_crHoverColour,
       {},
       0},
      {"mouse leaves",
       [&] {
         ui::MouseMove(*link, {-5, 5});
       },
       link->m_crLinkColour,
       {},
       0},
      {"click opens",
       [&] {
         ui::MouseMove(*link, {5, 5});
         ui::MouseClick(*link, {5, 5});
         ui::MouseMove(*link, {-5, 5});
       },
       link->m_crVisitedColour,
       {L"http://www.example.com/"},
       0},
      {"file target refused", target(L"file:///etc/passwd"), link->m_crLinkColour, {}, 1},
      {"command refused", target(L"sh -c reboot"), link->m_crLinkColour, {}, 1},
      {"opener fails",
       [&] {
         // The opener records the address before it fails, so both an opened entry and a box are
         // expected.
         openerWorks = false;
         link->SetURL(L"https://example.com/");
         link->OpenTarget();
       },
       link->m_crLinkColour,
       {L"https://example.com/"},
       1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    opened.clear();
    boxes.clear();
    s.act();
    EXPECT_EQ(link->GetTextColor(), s.color);
    EXPECT_EQ(opened, s.opened);
    ASSERT_EQ(boxes.size(), s.boxes);
    if (s.boxes) {
      EXPECT_EQ(boxes[0].rfind(L"Unable to open hyperlink:\n\n", 0), 0u);
    }
  }
  // boxes still holds the last step's message, the one for a failing opener.
  EXPECT_EQ(boxes[0],
            L"Unable to open hyperlink:\n\nThere is no application associated\n"
            L"with the given filename extension.");
  EXPECT_FALSE(link->HasCapture());
}

}  // namespace
