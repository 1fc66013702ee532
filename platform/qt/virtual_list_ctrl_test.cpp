// A list over a million rows makes the texts of the rows it paints and of the cells read, no
// others, and keeps its selection by row. The cells of both list controls stand where their
// column's alignment puts them.
#include "platform/qt/virtual_list_ctrl.h"

#include <gtest/gtest.h>

#include <QImage>

#include <QHeaderView>
#include <QScrollBar>

#include <set>

#include "platform/qt/list_ctrl.h"
#include "platform/qt/testing/widget_driver.h"

namespace {

namespace ui = platform::uitest;

TEST(VirtualListCtrl, MakesOnlyTheTextsOfTheRowsItShowsOrIsAskedFor)
{
  constexpr int kRows = 1000000;
  ui::EnsureApplication();
  platform::VirtualListCtrl list;
  list.InsertColumn(0, L"NO", 80);
  list.InsertColumn(1, L"DCIR", 80, platform::ColumnAlign::kRight);
  list.InsertColumn(0, L"ID", 60);  // before the others: titles and widths move with them
  EXPECT_EQ(list.GetColumnTitle(0), L"ID");
  EXPECT_EQ(list.GetColumnTitle(2), L"DCIR");
  EXPECT_EQ(list.columnWidth(1), 80);
  std::set<int> asked;
  list.SetTextSource([&asked](int row, int column) {
    asked.insert(row);
    return std::to_wstring(row) + L":" + std::to_wstring(column);
  });
  list.SetItemCount(kRows);
  ui::ShowWidget(list, 300, 200);
  ui::Grab(list);
  ASSERT_FALSE(asked.empty());
  const int shown = list.indexAt(QPoint(5, list.viewport()->height() - 2)).row();
  ASSERT_GT(shown, 0);
  EXPECT_LE(*asked.rbegin(), shown + 1);

  // Scrolled far down: the rows painted there, none between.
  asked.clear();
  list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum() / 2);
  ui::Grab(list);
  ASSERT_FALSE(asked.empty());
  const int top = list.indexAt(QPoint(5, 2)).row();
  const int bottom = list.indexAt(QPoint(5, list.viewport()->height() - 2)).row();
  EXPECT_GT(top, kRows / 4);
  EXPECT_GE(*asked.begin(), top - 1);
  EXPECT_LE(*asked.rbegin(), bottom + 1);

  asked.clear();
  EXPECT_EQ(list.GetItemText(kRows - 1, 2), L"999999:2");
  EXPECT_EQ(asked, std::set<int>{kRows - 1});
  for (const auto& [row, column] : {std::pair{kRows, 0}, {-1, 0}, {0, 3}, {0, -1}})
    EXPECT_EQ(list.GetItemText(row, column), L"") << row << " " << column;

  list.setSelectionMode(QAbstractItemView::ExtendedSelection);
  list.SelectRows({kRows - 1, 3, 2, kRows});
  EXPECT_EQ(list.GetSelectedRows(), (std::vector<int>{2, 3, kRows - 1}));
  bool told = false;
  QObject::connect(list.selectionModel(), &QItemSelectionModel::selectionChanged,
                   [&told] { told = true; });
  list.SetItemCount(2);
  EXPECT_TRUE(list.GetSelectedRows().empty());
  EXPECT_TRUE(told);
  EXPECT_EQ(list.GetItemCount(), 2);
}

// The middle of the text pixels (darker than the background) of row 0's cell in `column`, as a
// share of the cell's width from its left edge; -1 when the cell shows nothing.
double TextMiddleInCell(QTreeView& list, QImage shot, int column)
{
  const QRect cell = list.visualRect(list.model()->index(0, column));
  const QPoint at = list.viewport()->mapTo(&list, cell.topLeft());
  const int background = qGray(shot.pixel(at.x() + 1, at.y() + 1));
  int first = -1, last = -1;
  for (int x = 0; x < cell.width(); ++x)
    for (int y = 0; y < cell.height(); ++y)
      if (qGray(shot.pixel(at.x() + x, at.y() + y)) < background - 96) {
        first = first < 0 ? x : first;
        last = x;
      }
  return first < 0 ? -1 : (first + last) / 2.0 / cell.width();
}

TEST(ListControls, DrawEachCellWhereItsColumnsAlignmentPutsIt)
{
  using platform::ColumnAlign;
  constexpr int kWidth = 180;
  const ColumnAlign aligns[] = {ColumnAlign::kLeft, ColumnAlign::kCenter, ColumnAlign::kRight};
  ui::EnsureApplication();
  platform::VirtualListCtrl virtualList;
  platform::ListCtrl plainList;
  plainList.InsertItem(0, L"8");
  for (int c = 0; c < 3; ++c) {
    virtualList.InsertColumn(c, L"T", kWidth, aligns[c]);
    plainList.InsertColumn(c, L"T", kWidth, aligns[c]);
    plainList.SetItemText(0, c, L"8");
  }
  virtualList.SetTextSource([](int, int) { return std::wstring(L"8"); });
  virtualList.SetItemCount(1);
  for (QTreeView* list :
       {static_cast<QTreeView*>(&virtualList), static_cast<QTreeView*>(&plainList)}) {
    ui::ShowWidget(*list, 3 * kWidth + 40, 120);
    const QImage shot = ui::Grab(*list).convertToFormat(QImage::Format_RGB32);
    const double left = TextMiddleInCell(*list, shot, 0);
    const double centre = TextMiddleInCell(*list, shot, 1);
    const double right = TextMiddleInCell(*list, shot, 2);
    EXPECT_GT(left, 0) << list->metaObject()->className();
    EXPECT_LT(left, 0.25) << list->metaObject()->className();
    EXPECT_GT(centre, 0.4) << list->metaObject()->className();
    EXPECT_LT(centre, 0.6) << list->metaObject()->className();
    EXPECT_GT(right, 0.75) << list->metaObject()->className();
  }
}

}  // namespace
