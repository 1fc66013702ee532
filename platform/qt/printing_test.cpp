// Printing to PDF, checked with the standard PDF readers: page count and what a page shows.
#include "platform/qt/printing.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "platform/base/codepage.h"
#include "platform/qt/modal.h"
#include "platform/qt/testing/widget_driver.h"
#include "tests/support/run_command.h"

namespace {

class PrintingTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { platform::uitest::EnsureApplication(); }
};

TEST_F(PrintingTest, PagesDrawnWithTheContextLandInThePdf)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string pdf = dir.filePath(QStringLiteral("printout.pdf")).toStdString();

  std::vector<int> pages;
  platform::Rect seenArea;
  int seenDpi = 0;
  platform::Printout printout;
  printout.title = L"报表";
  printout.pageCount = 2;
  printout.drawPage = [&](platform::DrawContext& dc, int page, const platform::Rect& area,
                          int dpi) {
    pages.push_back(page);
    seenArea = area;
    seenDpi = dpi;
    // Page 1: a black block over the left half of the printable area's upper quarter.
    if (page == 0)
      dc.FillSolidRect({0, 0, area.Width() / 2, area.Height() / 4}, RGB(0, 0, 0));
    dc.SetFont(platform::Font{L"SimSun", -dpi / 6});
    dc.TextOut(0, area.Height() / 2, L"第" + std::to_wstring(page + 1) + L"页");
  };
  ASSERT_TRUE(platform::PrintToPdf(printout, std::wstring(pdf.begin(), pdf.end()), 150));
  EXPECT_EQ(pages, (std::vector<int>{0, 1}));
  EXPECT_EQ(seenDpi, 150);
  EXPECT_NEAR(seenArea.Width(), 8.27 * 150, 150);  // A4 less the margins
  EXPECT_GT(seenArea.Height(), seenArea.Width());

  const std::string info = testsupport::RunCommand("pdfinfo '" + pdf + "' 2>&1");
  EXPECT_NE(info.find("\nPages: "), std::string::npos) << info;
  EXPECT_EQ(std::stoi(info.substr(info.find("\nPages: ") + 8)), 2) << info;

  const std::string png = dir.filePath(QStringLiteral("page")).toStdString();
  testsupport::RunCommand("pdftoppm -r 20 -f 1 -l 1 -png '" + pdf + "' '" + png + "' 2>&1");
  QImage page1;
  for (const QString& name : QDir(dir.path()).entryList({QStringLiteral("page*.png")}))
    page1.load(dir.filePath(name));
  ASSERT_FALSE(page1.isNull());
  // At 20 dpi the block covers roughly x 20..80 and y 20..70 of a 165 x 234 page.
  EXPECT_LT(qGray(page1.pixel(page1.width() / 4, page1.height() / 8)), 64);
  EXPECT_GT(qGray(page1.pixel(page1.width() * 3 / 4, page1.height() / 8)), 192);
}

// A PDF file named in code page 936 bytes in a folder so named ("电.pdf" in "报/", as the test
// system's Windows machines name them) is written under those bytes; a private file it replaces
// stays private.
TEST_F(PrintingTest, APdfFileNamedInCodePage936BytesIsWrittenByteForByte)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string folder = QFile::encodeName(dir.path()).toStdString() + "/o\xB1\xA8";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  platform::Printout printout;
  printout.pageCount = 1;
  printout.drawPage = [](platform::DrawContext&, int, const platform::Rect&, int) {};
  for (const bool replaces : {false, true}) {
    SCOPED_TRACE(replaces);
    const std::string pdf = folder + "/g\xB5\xE7.pdf";
    if (replaces) {
      ASSERT_EQ(::chmod(pdf.c_str(), 0600), 0);
    }
    ASSERT_TRUE(platform::PrintToPdf(printout, platform::FsPathToWide(pdf), 72));
    struct stat st {};
    ASSERT_EQ(::stat(pdf.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 0);
    if (replaces) {
      EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
  }
  // No temporary file stays beside it.
  const auto entries = std::filesystem::directory_iterator(folder);
  EXPECT_EQ(std::distance(begin(entries), end(entries)), 1);
}

// A name as long as the folder takes (255 bytes) is printed into as a short one is, and nothing
// but the printout stays beside it.
TEST_F(PrintingTest, APdfFileOfTheLongestNameTheFolderTakesIsWritten)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string folder = QFile::encodeName(dir.path()).toStdString();
  platform::Printout printout;
  printout.pageCount = 1;
  printout.drawPage = [](platform::DrawContext&, int, const platform::Rect&, int) {};
  const std::string pdf = folder + "/" + std::string(251, 'c') + ".pdf";
  ASSERT_TRUE(platform::PrintToPdf(printout, platform::FsPathToWide(pdf), 72));
  struct stat st {};
  ASSERT_EQ(::stat(pdf.c_str(), &st), 0);
  EXPECT_GT(st.st_size, 0);
  const auto entries = std::filesystem::directory_iterator(folder);
  EXPECT_EQ(std::distance(begin(entries), end(entries)), 1);
}

// A heading line wider than the page (a long file name) goes on over further lines, every
// character of it on the page.
TEST_F(PrintingTest, AHeadingLineWiderThanThePageIsPrintedWhole)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string pdf = dir.filePath(QStringLiteral("heading.pdf")).toStdString();
  std::wstring name;
  for (int i = 0; i < 30; ++i)
    name += L"电池" + std::to_wstring(1000000 + i);
  name += L".qdr";
  platform::Printout printout;
  printout.pageCount = 1;
  printout.heading = {L"文件: " + name, L"批次: B-7"};
  int areaHeight = 0;
  printout.drawPage = [&](platform::DrawContext&, int, const platform::Rect& area, int) {
    areaHeight = area.Height();
  };
  ASSERT_TRUE(platform::PrintToPdf(printout, std::wstring(pdf.begin(), pdf.end()), 300));
  std::string text = testsupport::RunCommand("pdftotext '" + pdf + "' - 2>&1");
  text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
  EXPECT_NE(text.find(platform::WideToUtf8(name)), std::string::npos) << text;
  EXPECT_LT(text.find(".qdr"), text.find("B-7")) << text;
  // The page's own drawing starts below every line of the heading, lower than below a heading
  // of two short lines.
  printout.heading = {L"one", L"two"};
  int twoLines = 0;
  printout.drawPage = [&](platform::DrawContext&, int, const platform::Rect& area, int) {
    twoLines = area.Height();
  };
  ASSERT_TRUE(platform::PrintToPdf(printout, std::wstring(pdf.begin(), pdf.end()), 300));
  EXPECT_LT(areaHeight, twoLines);
}

TEST_F(PrintingTest, DialogsAskTheResponderInTests)
{
  std::vector<platform::ModalKind> asked;
  platform::SetModalResponder([&](const platform::ModalRequest& r) {
    asked.push_back(r.kind);
    return platform::ModalAnswer{0, {}};
  });
  int drawn = 0;
  platform::Printout printout;
  printout.drawPage = [&](platform::DrawContext&, int, const platform::Rect&, int) { ++drawn; };
  EXPECT_FALSE(platform::PrintWithDialog(nullptr, printout));  // cancelled
  platform::ShowPrintPreview(nullptr, printout);
  EXPECT_FALSE(platform::ShowPrintSetup(nullptr));
  platform::SetModalResponder(nullptr);
  EXPECT_EQ(asked, (std::vector<platform::ModalKind>{platform::ModalKind::kPrint,
                                                     platform::ModalKind::kPrintPreview,
                                                     platform::ModalKind::kPrintSetup}));
  EXPECT_EQ(drawn, 0);
}

// A printout into a PDF file is written whole or not at all: a write that fails half-way (the
// process may not write files beyond a limit, as a full disk refuses them) leaves the file
// already there as it was and no temporary file beside it, and the message names the file. Text
// pages go out in small writes; a picture (a curve printout) goes out in writes larger than any
// buffer, the one that crosses the limit written only in part.
TEST_F(PrintingTest, APdfFileWhoseWriteFailsIsLeftAsItWasAndTheMessageNamesIt)
{
  using DrawPage = std::function<void(platform::DrawContext&, int, const platform::Rect&, int)>;
  const DrawPage textPage = [](platform::DrawContext& dc, int page, const platform::Rect& area,
                               int dpi) {
    dc.SetFont(platform::Font{L"SimSun", -dpi / 6});
    for (int line = 0; line < 40; ++line)
      dc.TextOut(0, line * area.Height() / 40, L"第" + std::to_wstring(page + 1) + L"页 行 " +
                                                    std::to_wstring(line));
  };
  // Noise does not compress: the picture's stream is about as large as its pixels.
  QImage noise(400, 400, QImage::Format_RGB32);
  uint32_t seed = 12345;
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x) {
      seed = seed * 1103515245u + 12345u;
      noise.setPixel(x, y, seed >> 8);
    }
  const platform::Bitmap picture(noise);
  const DrawPage picturePage = [&picture](platform::DrawContext& dc, int, const platform::Rect&,
                                          int) {
    dc.DrawBitmap({0, 0}, picture);
  };
  const struct {
    const char* what;
    DrawPage draw;
    rlim_t limit;
  } cases[] = {{"text pages", textPage, 4096}, {"a picture", picturePage, 65536}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString kept = dir.filePath(QStringLiteral("kept.pdf"));
    {
      QFile earlier(kept);
      ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
      earlier.write("an earlier printout");
    }
    platform::Printout printout;
    printout.pageCount = 3;
    printout.drawPage = c.draw;
    std::vector<std::wstring> messages;
    platform::SetModalResponder([&](const platform::ModalRequest& r) {
      if (r.kind == platform::ModalKind::kMessageBox) {
        messages.push_back(r.text);
        return platform::ModalAnswer{platform::kIdOk, {}};
      }
      return platform::ModalAnswer{1, {kept.toStdWString()}};
    });
    rlimit was{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = was;
    small.rlim_cur = c.limit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool printed = platform::PrintWithDialog(nullptr, printout);
    ::setrlimit(RLIMIT_FSIZE, &was);
    ::signal(SIGXFSZ, oldHandler);
    platform::SetModalResponder(nullptr);

    EXPECT_FALSE(printed);
    QFile after(kept);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), QByteArray("an earlier printout"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1)
        << "no temporary file stays beside it";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].find(L"打印到文件失败：" + kept.toStdWString()), 0u);

    // Once it can be written, the same printout replaces the earlier file.
    platform::SetModalResponder([&](const platform::ModalRequest&) {
      return platform::ModalAnswer{1, {kept.toStdWString()}};
    });
    EXPECT_TRUE(platform::PrintWithDialog(nullptr, printout));
    platform::SetModalResponder(nullptr);
    const std::string info = testsupport::RunCommand("pdfinfo '" + kept.toStdString() + "' 2>&1");
    EXPECT_NE(info.find("\nPages:           3"), std::string::npos) << info;
  }
}

// Prints `printout` through the print dialog answered by its own fields, as a person printing to
// a file fills them: the PDF file's name, then whatever `fill` sets in the dialog. False when the
// dialog did not come up with its fields.
bool PrintThroughTheDialog(const platform::Printout& printout, const QString& pdf,
                           const std::function<void(QWidget& dialog)>& fill)
{
  bool answered = false;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    auto* file = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("filename")) : nullptr;
    if (file == nullptr || answered)
      return;
    answered = true;
    file->setText(pdf);
    fill(*dialog);
    QMetaObject::invokeMethod(dialog, "accept");
  });
  answer.start(30);
  const bool printed = platform::PrintWithDialog(nullptr, printout);
  answer.stop();
  return answered && printed;
}

// The copies chosen in the print dialog for a PDF file are all in it, which no PDF writer makes
// by itself: collated, each copy whole after the other; else each page that many times over.
TEST_F(PrintingTest, TheCopiesChosenInThePrintDialogAreAllInThePdfFile)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  platform::Printout printout;
  printout.title = L"Grid";
  printout.drawPage = [](platform::DrawContext& dc, int page, const platform::Rect&, int dpi) {
    dc.SetFont(platform::Font{L"SimSun", -dpi / 6});
    dc.TextOut(0, 0, L"BODY" + std::to_wstring(page + 1));
  };
  struct Case {
    int pages;
    int copies;
    bool collate;
    std::vector<int> bodies;  // the page drawn on each sheet of the file, 1-based
  };
  const Case cases[] = {{1, 1, true, {1}},
                        {1, 3, true, {1, 1, 1}},
                        {2, 2, true, {1, 2, 1, 2}},
                        {2, 2, false, {1, 1, 2, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pages) + " pages, " + std::to_string(c.copies) + " copies" +
                 (c.collate ? ", collated" : ""));
    printout.pageCount = c.pages;
    const QString pdf = dir.filePath(
        QStringLiteral("copies%1%2%3.pdf").arg(c.pages).arg(c.copies).arg(int(c.collate)));
    bool filled = false;
    ASSERT_TRUE(PrintThroughTheDialog(printout, pdf, [&](QWidget& dialog) {
      auto* copies = dialog.findChild<QSpinBox*>(QStringLiteral("copies"));
      auto* collate = dialog.findChild<QCheckBox*>(QStringLiteral("collate"));
      filled = copies != nullptr && collate != nullptr;
      if (!filled)
        return;
      copies->setValue(c.copies);
      collate->setChecked(c.collate);
    }));
    ASSERT_TRUE(filled);
    const std::string info = testsupport::RunCommand("pdfinfo '" + pdf.toStdString() + "' 2>&1");
    ASSERT_NE(info.find("\nPages: "), std::string::npos) << info;
    EXPECT_EQ(std::stoi(info.substr(info.find("\nPages: ") + 8)), static_cast<int>(c.bodies.size()))
        << info;
    for (size_t sheet = 0; sheet < c.bodies.size(); ++sheet) {
      const std::string p = std::to_string(sheet + 1);
      const std::string text = testsupport::RunCommand("pdftotext -f " + p + " -l " + p + " '" +
                                                       pdf.toStdString() + "' - 2>&1");
      EXPECT_NE(text.find("BODY" + std::to_string(c.bodies[sheet])), std::string::npos)
          << "sheet " << p << ": " << text;
    }
  }
}

// The colour mode chosen in the print dialog for a PDF file: in grey every colour of the page
// (a filled block, a line, a picture such as a curve's) comes out as its grey, the texts still
// texts; in colour they stay as drawn.
TEST_F(PrintingTest, TheGreyModeChosenInThePrintDialogGreysThePdfFile)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  platform::Printout printout;
  printout.title = L"Ketrin";
  printout.drawPage = [](platform::DrawContext& dc, int, const platform::Rect& area, int dpi) {
    // The upper quarter: a red block on the left, a green picture on the right; a blue line and
    // a red text below them.
    dc.FillSolidRect({0, 0, area.Width() / 2, area.Height() / 4}, RGB(255, 0, 0));
    QImage picture(40, 40, QImage::Format_RGB32);
    picture.fill(QColor(0, 160, 0));
    dc.Painter().drawImage(QRect(area.Width() / 2, 0, area.Width() / 2, area.Height() / 4),
                           picture);
    dc.SetPen(platform::Pen::Solid(RGB(0, 0, 255), dpi / 10));
    dc.MoveTo({0, area.Height() / 2});
    dc.LineTo({area.Width(), area.Height() / 2});
    dc.SetFont(platform::Font{L"SimSun", -dpi / 6});
    dc.SetTextColor(RGB(255, 0, 0));
    dc.TextOut(0, area.Height() * 3 / 4, L"曲线 RED");
  };
  struct Case {
    const char* mode;  // the dialog's radio button
    bool grey;
  };
  for (const Case& c : {Case{"color", false}, Case{"grayscale", true}}) {
    SCOPED_TRACE(c.mode);
    const QString pdf = dir.filePath(QStringLiteral("%1.pdf").arg(QLatin1String(c.mode)));
    bool filled = false;
    ASSERT_TRUE(PrintThroughTheDialog(printout, pdf, [&](QWidget& dialog) {
      auto* mode = dialog.findChild<QRadioButton*>(QLatin1String(c.mode));
      filled = mode != nullptr;
      if (filled)
        mode->setChecked(true);
    }));
    ASSERT_TRUE(filled);
    const std::string text =
        testsupport::RunCommand("pdftotext '" + pdf.toStdString() + "' - 2>&1");
    EXPECT_NE(text.find("曲线 RED"), std::string::npos) << text;

    const QString png = dir.filePath(QStringLiteral("%1-page").arg(QLatin1String(c.mode)));
    testsupport::RunCommand("pdftoppm -r 20 -singlefile -png '" + pdf.toStdString() + "' '" +
                            png.toStdString() + "' 2>&1");
    QImage page(png + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    // The block, the picture and the line, well inside each (a 165 x 234 page at 20 dpi).
    const QPoint block(page.width() / 5, page.height() / 10);
    const QPoint picture(page.width() * 3 / 4, page.height() / 10);
    int lineY = -1;  // the line's row: the first row below the middle that is not white
    for (int y = page.height() * 2 / 5; y < page.height() * 7 / 10 && lineY < 0; ++y) {
      if (qGray(page.pixel(page.width() / 2, y)) < 200)
        lineY = y;
    }
    ASSERT_GE(lineY, 0);
    const QPoint line(page.width() / 2, lineY);
    for (const QPoint& at : {block, picture, line}) {
      const QColor seen = page.pixelColor(at);
      const int spread = std::max({seen.red(), seen.green(), seen.blue()}) -
                         std::min({seen.red(), seen.green(), seen.blue()});
      EXPECT_LT(qGray(seen.rgb()), 200) << at.x() << "," << at.y();
      if (c.grey)
        EXPECT_LT(spread, 16) << at.x() << "," << at.y() << " " << seen.name().toStdString();
      else
        EXPECT_GT(spread, 100) << at.x() << "," << at.y() << " " << seen.name().toStdString();
    }
  }
}

// The preview opens large enough to show its page: most of the window it belongs to, and at
// least its minimum beside a small one.
TEST_F(PrintingTest, ThePreviewOpensAtMostOfItsWindowAndNeverAsAStrip)
{
  platform::Printout printout;
  printout.drawPage = [](platform::DrawContext&, int, const platform::Rect&, int) {};
  struct Case {
    QSize window;
    QSize least;
  };
  for (const Case& c : {Case{{1000, 700}, {800, 560}}, Case{{300, 200}, {720, 540}}}) {
    QWidget window;
    platform::uitest::ShowWidget(window, c.window.width(), c.window.height());
    QSize shown;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (QWidget* preview = QApplication::activeModalWidget()) {
        shown = preview->size();
        preview->close();
      }
    });
    closer.start(30);
    platform::ShowPrintPreview(&window, printout);
    closer.stop();
    EXPECT_GE(shown.width(), c.least.width()) << c.window.width();
    EXPECT_GE(shown.height(), c.least.height()) << c.window.width();
  }
}

TEST_F(PrintingTest, EveryPageStartsWithTheHeadingAndAnsweredDialogsPrintToTheNamedFile)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::vector<int> areaHeights;
  platform::Printout printout;
  printout.title = L"Grid";
  printout.pageCount = 2;
  printout.heading = {L"测试文件 cell-7.qdr", L"Start 2026-03-01"};
  printout.drawPage = [&](platform::DrawContext& dc, int page, const platform::Rect& area,
                          int dpi) {
    areaHeights.push_back(area.Height());
    dc.SetFont(platform::Font{L"SimSun", -dpi / 6});
    dc.TextOut(0, 0, L"BODY" + std::to_wstring(page + 1));
  };
  const auto pdfText = [](const std::string& pdf, int page) {
    const std::string p = std::to_string(page);
    return testsupport::RunCommand("pdftotext -f " + p + " -l " + p + " -layout '" + pdf +
                                   "' - 2>&1");
  };

  struct Case {
    platform::ModalKind kind;
    int code;       // the responder's answer: accepted or cancelled
    bool written;   // whether the named file gets the pages
  };
  const Case cases[] = {{platform::ModalKind::kPrintPreview, 1, true},
                        {platform::ModalKind::kPrint, 1, true},
                        {platform::ModalKind::kPrint, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind) * 10 + c.code);
    const std::string pdf =
        dir.filePath(QStringLiteral("answered%1%2.pdf").arg(static_cast<int>(c.kind)).arg(c.code))
            .toStdString();
    platform::SetModalResponder([&](const platform::ModalRequest& r) {
      EXPECT_EQ(r.kind, c.kind);
      return platform::ModalAnswer{c.code, {std::wstring(pdf.begin(), pdf.end())}};
    });
    areaHeights.clear();
    if (c.kind == platform::ModalKind::kPrint)
      EXPECT_EQ(platform::PrintWithDialog(nullptr, printout), c.written);
    else
      platform::ShowPrintPreview(nullptr, printout);
    platform::SetModalResponder(nullptr);
    ASSERT_EQ(QFile::exists(QString::fromStdString(pdf)), c.written);
    if (!c.written)
      continue;
    for (int page = 1; page <= 2; ++page) {
      const std::string text = pdfText(pdf, page);
      const size_t file = text.find("测试文件 cell-7.qdr");
      const size_t start = text.find("Start 2026-03-01");
      const size_t body = text.find("BODY" + std::to_string(page));
      ASSERT_NE(file, std::string::npos) << text;
      ASSERT_NE(body, std::string::npos) << text;
      EXPECT_LT(file, start) << text;
      EXPECT_LT(start, body) << "the page's own drawing comes below the heading\n" << text;
    }
  }

  // The heading takes its lines off the top of the area the page draws into: at 300 dpi two
  // 10-point lines (41 pixels each, 6 apart) and a line's gap below them.
  const std::string plain = dir.filePath(QStringLiteral("plain.pdf")).toStdString();
  std::vector<int> heights;
  for (const std::vector<std::wstring>& heading :
       {std::vector<std::wstring>{}, std::vector<std::wstring>{L"one", L"two"}}) {
    printout.heading = heading;
    areaHeights.clear();
    ASSERT_TRUE(platform::PrintToPdf(printout, std::wstring(plain.begin(), plain.end()), 300));
    heights.push_back(areaHeights.front());
  }
  EXPECT_EQ(heights[0] - heights[1], 2 * (41 + 6) + 41);
}

}  // namespace
