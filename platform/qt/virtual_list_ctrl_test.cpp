// A list over a million rows makes the texts of the rows it paints and of the cells read, no
// others, and keeps its selection by row.
#include "platform/qt/virtual_list_ctrl.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>

#include <set>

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

}  // namespace
