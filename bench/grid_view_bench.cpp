// The record grid drawing a page off screen, and opening a file up to its first page.
// Input: a generated version-9022 file of 10,000,000 records (200,000 with KETRIN_BENCH_QUICK=1)
// in steps of 10 records, so that the grid's tree of cycles and folded steps has about 1,200,000
// rows; written to /tmp, copied there with plain writes of 64 KiB (CopyFileInPieces), and the copy
// read by both sides and removed at the end.
// Figures (the cores the bench ran on first):
//   - open to first page against one plain pread pass over the same file, page cache warm, the
//     pass run right before the open and again right after it and the mean of the two taken
//     (goal: within 4x), with the processor time of the open, with the index build, then the
//     grid's binding and its first page drawn (goal: under 100 ms), split into the grid's
//     construction (the fold tree bound, the first page's texts read) and the window shown and
//     drawn, with the bytes read while binding and drawing (only the records of the rows on the
//     page are read: a few kilobytes, against the file's size);
//   - milliseconds to draw a page of 50 rows at the start, middle and end of the tree (goal:
//     under 16 ms each).
// Before the clock, the program's main window is stood in for, as it stands before any file opens:
// a window of the grid's size with a line of text in the grid's font and a scroll bar, shown and
// drawn. That pays the window system's process-wide start-up, which the program pays when its main
// window comes up: the font database, the style and its first scroll bar (whose gradient fills
// start the window system's drawing threads), the first glyph caches of the font, and the main
// window's own backing store. The grid is then made inside that window and shown there, as the
// program shows a file's window inside its main window. Nothing of the grid or of the file is made
// before the clock; the start-up's own time is printed too (a cold process's first open pays it
// on top).
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/stepped_file.h"
#include "platform/base/codepage.h"
#include "platform/qt/scroll_bar.h"
#include "platform/qt/window.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/gridview/grid_view.h"
#include "toolkit/folding_list/view/folding_list_view.h"

namespace {

const std::vector<uint32_t> kVarIds = {0x01700028, 0x01700027, 0x01500014, 0x0170002C};
constexpr uint64_t kRecordsPerStep = 10;
constexpr int kPageRows = 50;
constexpr int kDrawRepeats = 20;
constexpr int kWidth = 1200;
// The grid's first height: a header, a page of rows and a scroll bar.
constexpr int kFirstHeight = 20 + kPageRows * NS_ZEQ_LIST::kRowHeight + 60;

void MakeRecord(uint64_t i, uint8_t* rec)
{
  const uint64_t step = i / kRecordsPerStep;
  testsupport::Qdr9022Fixed f;
  f.stepNo = static_cast<uint8_t>(step % 5 + 1);
  f.stepType = benchsupport::kSteppedFileTypes[step % 5];
  f.seq = static_cast<uint32_t>(i + 1);
  f.timeSec = static_cast<uint32_t>(1000 + i);
  testsupport::PutCellValues(f, static_cast<double>(i % kRecordsPerStep + 1),
                             3.0 + 0.01 * static_cast<double>(i % kRecordsPerStep));
  testsupport::PutQdr9022Fixed(rec, f);
  uint32_t offset = 36;
  for (uint32_t id : kVarIds) {
    const uint32_t bytes = id == 0x01500014 ? 8 : 4;
    const float v = 25.0f;
    std::memcpy(rec + offset, &v, 4);
    offset += bytes;
  }
}

// A view layout that shows a few columns of each layer.
ViewLayout ShownColumns()
{
  ViewLayout layout;
  auto add = [](std::vector<ColumnSetting>& list, std::vector<uint32_t> ids) {
    for (uint32_t id : ids)
      list.push_back(ColumnSetting{id, 1, 0xFF, -1, 100});
  };
  add(layout.cycleColumns, {0x0D400003, 0x0D400004, 0x0D400005, 0x0D400006, 0x0D400007});
  add(layout.stepColumns,
      {0x0E400001, 0x0E400000, 0x0E000002, 0x0E400007, 0x0E400003, 0x0E400004, 0x0E400008});
  add(layout.recordColumns, {0x0140000A, 0x01400006, 0x01400007, 0x01500012});
  return layout;
}

// Milliseconds of one page drawn, the median of a few draws.
double DrawPage(gridview::CGridView& grid, platform::Bitmap& bitmap)
{
  std::vector<double> ms;
  for (int i = 0; i < kDrawRepeats; ++i) {
    const double start = benchsupport::Now();
    grid.RenderView(bitmap);
    ms.push_back((benchsupport::Now() - start) * 1000);
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// The program's main window as it stands before a file opens (see above): a line of the grid's
// characters in the grid's font, and a scroll bar at its right.
class MainWindowStandIn : public platform::Window {
public:
  static constexpr unsigned kScrollBarId = 1;
  static constexpr int kScrollBarWidth = 20;

  MainWindowStandIn() : m_bar(Qt::Vertical, this, kScrollBarId) {}

  // Shows and draws it at the grid's first size, and draws the same line into a picture; returns
  // the seconds it took.
  double ShowFirst()
  {
    const double start = benchsupport::Now();
    m_bar.setGeometry(kWidth - kScrollBarWidth, 0, kScrollBarWidth, kFirstHeight);
    m_bar.show();
    platform::uitest::ShowWidget(*this, kWidth, kFirstHeight);
    platform::Bitmap bitmap(kWidth, kFirstHeight);
    platform::DrawContext dc(bitmap);
    OnPaint(dc);
    return benchsupport::Now() - start;
  }

protected:
  void OnPaint(platform::DrawContext& dc) override
  {
    dc.FillSolidRect({0, 0, width(), height()}, platform::kColorWindow);
    dc.SetFont(NS_ZEQ_LIST::CFoldingListView::ListFont());
    dc.TextOut(0, 0, L"0123456789 .,:-+%() ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz");
  }

private:
  platform::ScrollBar m_bar;
};

// Shows the grid over the whole main window, as the program shows a file's window in its own,
// and lets it lay out and paint.
void ShowInMainWindow(platform::Window& frame, platform::Window& grid, int height)
{
  frame.resize(kWidth, height);
  grid.setGeometry(0, 0, kWidth, height);
  grid.show();
  grid.raise();
  platform::uitest::ProcessEvents();
}

}  // namespace

int main()
{
  platform::uitest::EnsureApplication();
  const uint64_t count = benchsupport::Quick() ? 200000 : 10000000;
  // The file as generated, then the copy that both sides read (CopyFileInPieces).
  const std::string made = "/tmp/ketrin_grid_view_bench_made_" + std::to_string(getpid());
  const std::string path = "/tmp/ketrin_grid_view_bench_" + std::to_string(getpid());
  const bool written = benchsupport::WriteSteppedFile(made, kVarIds, count, MakeRecord) &&
                       benchsupport::CopyFileInPieces(made, path);
  unlink(made.c_str());
  if (!written) {
    std::fprintf(stderr, "the input file could not be made\n");
    return 1;
  }
  int result = 0;
  // The pass runs before and after the open (alternated with it), over the same pages.
  const double preadBefore = benchsupport::PreadPassSeconds(path);
  MainWindowStandIn mainWindow;
  const double startUp = mainWindow.ShowFirst();
  {
    // The bench's own picture of the page, made before the clock starts: its fresh pages are no
    // part of opening the file (the window draws the page into its own store when shown).
    int height = kFirstHeight;
    platform::Bitmap bitmap(kWidth, height);
    const uint64_t readAtOpen = benchsupport::ReadBytesSoFar();
    const double openCpu = benchsupport::ProcessorSeconds();
    const double open = benchsupport::Now();
    CDataCache cache;
    CDataStatistics stats(&cache);
    if (!cache.Open(platform::Utf8ToWide(path)) || stats.Create() != 1) {
      std::fprintf(stderr, "the input file could not be opened\n");
      unlink(path.c_str());
      return 1;
    }
    const double indexed = benchsupport::Now();
    const double indexedCpu = benchsupport::ProcessorSeconds();
    const uint64_t readBefore = benchsupport::ReadBytesSoFar();
    const uint64_t readIndexing = readBefore - readAtOpen;
    ViewLayout layout = ShownColumns();
    gridview::GridDocument doc;
    doc.cache = &cache;
    doc.statistics = &stats;
    doc.layout = &layout;
    gridview::CGridView grid(doc, &mainWindow);
    const double bound = benchsupport::Now();
    ShowInMainWindow(mainWindow, grid, height);
    grid.RenderView(bitmap);
    const double firstPage = benchsupport::Now();
    const double firstPageCpu = benchsupport::ProcessorSeconds();
    height += (kPageRows - grid.Model().RowsOnPage()) * NS_ZEQ_LIST::kRowHeight;
    ShowInMainWindow(mainWindow, grid, height);
    bitmap = platform::Bitmap(grid.width(), grid.height());
    const uint64_t readBytes = benchsupport::ReadBytesSoFar() - readBefore;
    const double preadAfter = benchsupport::PreadPassSeconds(path);
    const double pread = (preadBefore + preadAfter) / 2;
    const int rows = grid.Model().VisibleRowTotal();
    std::printf("%llu records, %d rows, %d rows on a page\n",
                static_cast<unsigned long long>(count), rows, grid.Model().RowsOnPage());
    std::printf("%s\n", benchsupport::CoresText().c_str());
    std::printf("open to first page: %.3f s, processor %.3f s (index %.3f s, processor %.3f s; "
                "binding and first page %.1f ms: the grid's construction %.1f ms, the window "
                "shown and drawn %.1f ms)\n",
                firstPage - open, firstPageCpu - openCpu, indexed - open, indexedCpu - openCpu,
                (firstPage - indexed) * 1000, (bound - indexed) * 1000, (firstPage - bound) * 1000);
    std::printf("the main window shown before the clock (the window system's start-up): %.1f ms\n",
                startUp * 1000);
    std::printf("open to first page %.3f s, one pread pass over the file %.3f s (%.3f s before "
                "the open, %.3f s after): ratio %.2f (goal: within 4x)\n",
                firstPage - open, pread, preadBefore, preadAfter,
                pread > 0 ? (firstPage - open) / pread : 0.0);
    const uint64_t fileBytes = benchsupport::FileBytes(path);
    std::printf("bytes read by the open and the index: %.1f MB of a %.1f MB file (%.2f x; goal: "
                "each byte once)\n",
                static_cast<double>(readIndexing) / 1e6, static_cast<double>(fileBytes) / 1e6,
                fileBytes > 0 ? static_cast<double>(readIndexing) / static_cast<double>(fileBytes)
                              : 0.0);
    std::printf("bytes read while binding and drawing the first page: %llu (file: %llu)\n",
                static_cast<unsigned long long>(readBytes),
                static_cast<unsigned long long>(count * (36 + 20)));
    const struct {
      const char* where;
      int row;
    } places[] = {{"start", 0}, {"middle", rows / 2}, {"end", rows - kPageRows}};
    for (const auto& place : places) {
      grid.Model().ScrollTo(std::max(place.row, 0));
      const double ms = DrawPage(grid, bitmap);
      const int ink =
          platform::uitest::CountDark(bitmap.Image(), {0, 0, bitmap.Width(), bitmap.Height()});
      std::printf("page of %d rows at the %s: %.2f ms (goal: under 16 ms), %d dark pixels\n",
                  grid.Model().DescribedRows(), place.where, ms, ink);
      if (place.row == rows / 2)
        platform::uitest::SaveScreenshot(bitmap.Image(), "grid_view_bench_middle");
      if (grid.Model().DescribedRows() == 0)
        result = 1;
    }
  }
  unlink(path.c_str());
  return result;
}
