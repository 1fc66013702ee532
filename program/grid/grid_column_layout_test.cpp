/*
 * Tests the column layout on small hand-made catalogues, and the texts and states of the grid
 * menu. CatalogueOf builds the column ids, Columns a layer with titles for them, and Stored a
 * single record; the layout tests pass these through the functions and compare the resulting
 * order, widths and flags. Two of the restore tests write a changed layer back to its records and
 * restore it again, since reopening has to give the same columns in the same order. The expected
 * numbers depend on the default width ranges and on the fixed column counts of 24, 31 and 8.
 */
#include "program/grid/grid_column_layout.h"

#include <gtest/gtest.h>

#include "program/grid/grid_menu_texts.h"

namespace {

using namespace gridview;
using NS_ZEQ_LIST::LayerColumns;

// A catalogue of the layer's fixed columns (ids made up where the defaults name none), then extra.
Catalogue CatalogueOf(int layer, std::vector<ColumnKey> extra = {})
{
  // Ids run on from the base, so for the cycle layer the last hex digits of a fixed column's id
  // equal its catalogue position.
  const ColumnKey base = layer == 0 ? 0x0D400000 : layer == 1 ? 0x0E400000 : 0x0F400000;
  Catalogue c;
  for (int i = 0; i < FixedColumnCount(layer); ++i)
    c.push_back(base + static_cast<ColumnKey>(i));
  // The step defaults and the fixed columns name 0x0E000002 at this place, not the id that the
  // base would give.
  if (layer == 1)
    c[2] = 0x0E000002;
  if (layer == 2) {
    // Position 0 becomes the record layer's key column, which HideColumn refuses, and position 1 a
    // column with a default width of 140.
    c[0] = 0x0140000A;
    c[1] = 0x01500012;
  }
  c.insert(c.end(), extra.begin(), extra.end());
  return c;
}

LayerColumns Columns(const Catalogue& catalogue)
{
  LayerColumns columns;
  // Each column needs a title, because ShowColumn refuses one without it.
  for (ColumnKey id : catalogue)
    columns.titles[id] = L"t";
  // Marks are sized here so that tests can set and read them; the shown states are sized by
  // ApplyShownIds or ApplyShownStates.
  columns.marks.SetCount(static_cast<int>(catalogue.size()), 1);
  return columns;
}

// Unit and decimals keep the record's own initial values; a test that cares about them sets them
// itself.
ColumnSetting Stored(ColumnKey id, uint8_t shown, uint32_t width)
{
  ColumnSetting s;
  s.dwVarID = id;
  s.bShow = shown;
  s.dwWidth = width;
  return s;
}

TEST(GridDefaultWidths, TablesOfTheThreeLayers)
{
  // The rows take ends of ranges and ids in the gaps between them, such as 0x0D400009 against
  // 0x0D40000A. The layer 3 row shows that it uses the record table.
  struct Case {
    int layer;
    ColumnKey id;
    int width;  // 0: not in the table
  } cases[] = {
      {0, 0x0D400000, 140}, {0, 0x0D400009, 100}, {0, 0x0D40000A, 0},   {0, 0x0D40001D, 120},
      {0, 0x0D400021, 0},   {0, 0x0D400025, 100}, {1, 0x0E400007, 140}, {1, 0x0E000002, 100},
      {1, 0x0E400002, 0},   {1, 0x0E400014, 0},   {1, 0x0E40001F, 100}, {2, 0x01500012, 140},
      {2, 0x0140000A, 100}, {3, 0x0F400011, 100}, {2, 0x01700025, 0},
  };
  for (const Case& c : cases) {
    // The foreign id is there to be removed: the fill must clear the table, not merge into it.
    WidthTable table{{0x12345678, 1}};
    FillDefaultWidths(c.layer, table);
    // Looked up with find, because operator[] would insert the missing id.
    const auto found = table.find(c.id);
    EXPECT_EQ(found == table.end() ? 0 : found->second, c.width) << c.layer << " " << c.id;
    EXPECT_FALSE(table.count(0x12345678));
  }
}

TEST(GridDefaultWidths, FurtherColumnsPastTheFixedOnes)
{
  WidthTable step;
  FillDefaultWidths(1, step);
  const WidthTable defaults = step;
  // The catalogue has exactly the 31 fixed columns, so the loop over further columns starts at its
  // end.
  AddFurtherWidths(1, CatalogueOf(1), step);
  EXPECT_EQ(step, defaults) << "31 step columns add none";
  // The added id stands at index 31 and lies outside the wide ranges, hence 100.
  AddFurtherWidths(1, CatalogueOf(1, {0x01700010}), step);
  EXPECT_EQ(step.size(), defaults.size() + 1);
  EXPECT_EQ(step[0x01700010], 100);

  WidthTable record;
  // 0x01700030 lies inside the wide range that starts at 0x0170002F, and 0x0170002E just below it.
  RestoreLayerDefaultWidths(2, CatalogueOf(2, {0x01700030, 0x01500014, 0x0170002E}), record);
  EXPECT_EQ(record[0x01700030], 160);
  EXPECT_EQ(record[0x01500014], 160);
  EXPECT_EQ(record[0x0170002E], 100);

  WidthTable cycle;
  AddFurtherWidths(0, CatalogueOf(0, {0x01700030}), cycle);
  EXPECT_EQ(cycle[0x01700030], 100) << "the cycle layer has no wide columns";
  // The restore clears the entry added above and, for the cycle layer, does not add it again.
  RestoreLayerDefaultWidths(0, CatalogueOf(0, {0x01700030}), cycle);
  EXPECT_FALSE(cycle.count(0x01700030)) << "the cycle layer's restore keeps its defaults only";
}

TEST(GridLayoutRestore, FromTheViewLayoutInRecordOrderWithClampedWidths)
{
  const Catalogue catalogue = CatalogueOf(2);
  WidthTable table;
  // The defaults go in first, since a record's width is taken only for an id the table holds.
  RestoreLayerDefaultWidths(2, catalogue, table);
  // 300 and 5 lie beyond the drawn limits of 200 and 20, and 77 between them. The order differs
  // from the catalogue's, so the result shows which of the two counts.
  std::vector<ColumnSetting> stored = {Stored(0x01500012, 1, 300), Stored(0x0F400010, 0, 50),
                                       Stored(0x0140000A, 1, 5), Stored(0x01400006, 1, 77)};
  // The profile lists a column that its record hides; as records exist, the profile must have no
  // effect.
  const auto shown =
      RestoreLayerLayout(2, catalogue, stored, ProfileLayer{{0x0F400010}, {}}, table);
  EXPECT_EQ(shown, (std::vector<ColumnKey>{0x01500012, 0x0140000A, 0x01400006}));
  EXPECT_EQ(DrawnColumnWidth(table, 0x01500012), 200);
  EXPECT_EQ(DrawnColumnWidth(table, 0x0140000A), 20);
  EXPECT_EQ(DrawnColumnWidth(table, 0x01400006), 77);
  EXPECT_EQ(DrawnColumnWidth(table, 0x0F400010), 50) << "a hidden record brings its width too";
  // The id is in the catalogue, but it is a fixed column that no default range names, so it has no
  // entry.
  EXPECT_EQ(DrawnColumnWidth(table, 0x0F400005), 105) << "a column the table lacks";
  EXPECT_EQ(stored.size(), 4u) << "the records are left as they were";
}

TEST(GridLayoutRestore, StoredColumnsComeBackInDisplayOrderWithTheirWidths)
{
  const Catalogue catalogue = CatalogueOf(2);
  // 0x0F400099 is not in the catalogue, and its record is marked shown although the layer will not
  // show it.
  std::vector<ColumnSetting> stored = {Stored(0x01500012, 1, 100), Stored(0x0140000A, 0, 100),
                                       Stored(0x0F400099, 1, 64), Stored(0x0F400011, 0, 90)};
  stored[0].btUnit = 3;
  stored[0].btSign = 2;
  // Shown: the record serial, then 0x0F400002 (no record yet), then the clock; resized headers.
  LayerColumns columns = Columns(catalogue);
  // This order matches neither the records nor the catalogue, so only a write-back in display
  // order can pass.
  ApplyShownIds(columns, catalogue, {0x0140000A, 0x0F400002, 0x01500012});
  WidthTable resized;
  RestoreLayerDefaultWidths(2, catalogue, resized);
  resized[0x01500012] = 150;
  resized[0x0140000A] = 35;
  resized[0x0F400002] = 77;
  // The two records left over have no table entry, and are expected to keep their own widths of 64
  // and 90.
  resized.erase(0x0F400099);
  resized.erase(0x0F400011);
  StoreShownColumns(columns, resized, stored);
  ASSERT_EQ(stored.size(), 5u);
  // Three shown columns come first with the table's widths, then the two remaining records in
  // their old order. 0x0F400099 changes from shown to hidden.
  const std::pair<ColumnKey, uint32_t> expected[] = {
      {0x0140000A, 35}, {0x0F400002, 77}, {0x01500012, 150}, {0x0F400099, 64}, {0x0F400011, 90}};
  for (size_t i = 0; i < stored.size(); ++i) {
    // The unary plus makes a copy of the packed field, since the macro takes its arguments by
    // reference. It also turns a byte into an int, so a failure prints a number and not a
    // character.
    EXPECT_EQ(+stored[i].dwVarID, expected[i].first) << i;
    EXPECT_EQ(+stored[i].dwWidth, expected[i].second) << i;
    EXPECT_EQ(+stored[i].bShow, i < 3 ? 1 : 0) << i;
  }
  // This record stood at index 0 before the write-back and moved to index 2 with its unit and
  // decimals.
  EXPECT_EQ(+stored[2].btUnit, 3) << "the unit stays with its column";
  EXPECT_EQ(+stored[2].btSign, 2);
  EXPECT_EQ(+stored[1].btUnit, 0xFF) << "a new record has no unit";
  EXPECT_EQ(+stored[1].btSign, -1);

  // Reopened: the same columns in the same order, each with its width.
  WidthTable reopened;
  RestoreLayerDefaultWidths(2, catalogue, reopened);
  // The profile is empty, so the result can come only from the records written above.
  const auto shown = RestoreLayerLayout(2, catalogue, stored, ProfileLayer{}, reopened);
  EXPECT_EQ(shown, (std::vector<ColumnKey>{0x0140000A, 0x0F400002, 0x01500012}));
  EXPECT_EQ(DrawnColumnWidth(reopened, 0x01500012), 150);
  EXPECT_EQ(DrawnColumnWidth(reopened, 0x0140000A), 35);
  EXPECT_EQ(DrawnColumnWidth(reopened, 0x0F400011), 90) << "a hidden column keeps its width";
}

TEST(GridLayoutRestore, AFileOpenedWithoutALayoutTakesTheDefaultColumnsInCatalogueOrder)
{
  const Catalogue catalogue = CatalogueOf(1);
  std::vector<ColumnSetting> stored;
  // The profile's order is not the records' order: the catalogue's is.
  FillOpeningColumns(1, catalogue, {0x0E400008, 0x0E400001, 0x0E400005}, stored);
  ASSERT_EQ(stored.size(), catalogue.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(+stored[i].dwVarID, catalogue[i]);
    EXPECT_EQ(+stored[i].btSign, -1);
    // Index 7 is 0x0E400007 with its default of 140. Index 20, 0x0E400014, has no default and
    // keeps the 100 its record started with.
    EXPECT_EQ(+stored[i].dwWidth, i == 7 ? 140u : 100u) << "the default widths";
  }
  EXPECT_EQ(+stored[1].bShow, 1);
  EXPECT_EQ(+stored[5].bShow, 1);
  EXPECT_EQ(+stored[8].bShow, 1);
  EXPECT_EQ(+stored[7].bShow, 0);
  // Records made for opening a test give capacity columns unit choice 0, while those made in a
  // profile restore give 1.
  EXPECT_EQ(+stored[8].btUnit, 0) << "capacity column";
  EXPECT_EQ(+stored[7].btUnit, 0xFF);
  WidthTable table;
  RestoreLayerDefaultWidths(1, catalogue, table);
  // The ids come back in record order, which is the catalogue's, and not as the profile listed
  // them.
  EXPECT_EQ(RestoreLayerLayout(1, catalogue, stored, ProfileLayer{}, table),
            (std::vector<ColumnKey>{0x0E400001, 0x0E400005, 0x0E400008}));
  // A layer with records keeps them.
  const std::vector<ColumnSetting> before = stored;
  // The records are no longer empty, so the call must return before it looks at the new list.
  FillOpeningColumns(1, catalogue, {0x0E400007}, stored);
  EXPECT_EQ(stored, before);
}

TEST(GridLayoutRestore, FromTheProfileFillsTheViewLayoutAndMatchesWidthsByCatalogue)
{
  // The extra id stands at index 31, behind the fixed step columns, and has a default width of
  // 160.
  const Catalogue catalogue = CatalogueOf(1, {0x01700030});
  WidthTable table;
  RestoreLayerDefaultWidths(1, catalogue, table);
  ProfileLayer profile;
  profile.shown = {0x0E400007, 0x0E400001, 0x01700030};
  // Each width is 30 plus the catalogue position, so a wrong match shows at once: index 7 gives
  // 37, index 1 gives 31 and index 31 gives 61.
  for (size_t i = 0; i < catalogue.size(); ++i)
    profile.widths.push_back(30 + static_cast<int>(i));
  std::vector<ColumnSetting> stored;
  const auto shown = RestoreLayerLayout(1, catalogue, stored, profile, table);
  // The display order is the profile's, while the records checked below stand in catalogue order.
  EXPECT_EQ(shown, (std::vector<ColumnKey>{0x0E400007, 0x0E400001, 0x01700030}));
  EXPECT_EQ(table[0x0E400007], 37);
  EXPECT_EQ(table[0x0E400001], 31);
  EXPECT_EQ(table[0x01700030], 61);
  ASSERT_EQ(stored.size(), catalogue.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(+stored[i].dwVarID, catalogue[i]);
    EXPECT_EQ(+stored[i].btSign, -1);
    // The records hold 100 even for columns whose table width came from the profile.
    EXPECT_EQ(+stored[i].dwWidth, 100u);
  }
  EXPECT_EQ(+stored[7].bShow, 1);
  EXPECT_EQ(+stored[8].bShow, 0);
  EXPECT_EQ(+stored[8].btUnit, 1) << "capacity column";
  EXPECT_EQ(+stored[3].btUnit, 0xFF);

  // A list of zeros (what the profile gives when it stores none) leaves the table alone.
  profile.widths.assign(catalogue.size(), 0);
  // Records left from the call before would take precedence and keep the profile from being read.
  stored.clear();
  WidthTable zeros;
  RestoreLayerDefaultWidths(1, catalogue, zeros);
  const WidthTable before = zeros;
  RestoreLayerLayout(1, catalogue, stored, profile, zeros);
  EXPECT_EQ(zeros, before);

  // A width list of another length restores the defaults.
  for (size_t cut : {catalogue.size() - 1, catalogue.size() + 1}) {
    profile.widths.assign(cut, 33);
    stored.clear();
    // The table starts empty, so equality proves that the function loaded the defaults itself.
    WidthTable other;
    RestoreLayerLayout(1, catalogue, stored, profile, other);
    WidthTable expected;
    RestoreLayerDefaultWidths(1, catalogue, expected);
    EXPECT_EQ(other, expected);
  }
}

TEST(GridLayoutRestore, ReopeningAfterAHeaderDragShowsTheDraggedOrder)
{
  const Catalogue catalogue = CatalogueOf(0);
  WidthTable table;
  std::vector<ColumnSetting> stored;
  LayerColumns columns = Columns(catalogue);
  // The inner call runs first and fills both the records and the table; the empty width list does
  // not match the 24 columns, so the default widths are loaded.
  ApplyShownIds(columns, catalogue,
                RestoreLayerLayout(0, catalogue, stored,
                                   ProfileLayer{{0x0D400003, 0x0D400001, 0x0D400005}, {}}, table));
  EXPECT_EQ(columns.keys, (std::vector<ColumnKey>{0x0D400003, 0x0D400001, 0x0D400005}));
  // Display positions 0 and 2 are the ends of the three shown columns; position 3 below is the
  // first one past them.
  ASSERT_TRUE(SwapShownColumns(columns, 0, 2));
  EXPECT_FALSE(SwapShownColumns(columns, 0, 3));
  EXPECT_EQ(columns.keys, (std::vector<ColumnKey>{0x0D400005, 0x0D400001, 0x0D400003}));
  StoreShownColumns(columns, table, stored);
  // Each shown column already has a record, so the write-back reorders the 24 records and adds
  // none.
  EXPECT_EQ(stored.size(), catalogue.size());

  LayerColumns reopened = Columns(catalogue);
  ApplyShownIds(reopened, catalogue, RestoreLayerLayout(0, catalogue, stored, {}, table));
  EXPECT_EQ(reopened.keys, columns.keys);
  // Shown states go by catalogue position, so positions 1 and 3 are set wherever the drag put
  // their columns.
  EXPECT_TRUE(reopened.shown.IsSet(1));
  EXPECT_TRUE(reopened.shown.IsSet(3));
  EXPECT_FALSE(reopened.shown.IsSet(0));
}

TEST(GridColumnMenu, HideShowAndKeyColumns)
{
  const Catalogue catalogue = CatalogueOf(2);
  LayerColumns columns = Columns(catalogue);
  ApplyShownIds(columns, catalogue, {0x0140000A, 0x01500012, 0x0F400002});
  // The mark is set so that hiding the column at catalogue position 1 can be seen to clear it.
  columns.marks.Set(1);

  EXPECT_FALSE(HideColumn(columns, 2, catalogue, 0)) << "the record serial stays";
  // The argument is a catalogue position and the result a display position; both are 1 here.
  EXPECT_EQ(HideColumn(columns, 2, catalogue, 1), 1);
  EXPECT_FALSE(columns.marks.IsSet(1));
  EXPECT_FALSE(columns.shown.IsSet(1));
  EXPECT_FALSE(HideColumn(columns, 2, catalogue, 1)) << "no longer shown";
  EXPECT_FALSE(HideColumn(columns, 2, catalogue, 99));

  EXPECT_TRUE(ShowColumn(columns, 2, catalogue, 1));
  EXPECT_EQ(columns.keys.back(), 0x01500012u) << "appended at the right end";
  EXPECT_FALSE(ShowColumn(columns, 2, catalogue, 1)) << "already shown";
  // Position 5 is in the catalogue and not shown, so the missing title is the only reason to
  // refuse it.
  columns.titles.erase(catalogue[5]);
  EXPECT_FALSE(ShowColumn(columns, 2, catalogue, 5)) << "no title";

  // Ids 12 and 13 are refused on both record layers, 2 and 3; id 14 next to them shows that the
  // refusal stops there.
  Catalogue small = {0x0140000A, 12, 13, 14};
  LayerColumns plain = Columns(small);
  EXPECT_FALSE(ShowColumn(plain, 2, small, 1));
  EXPECT_FALSE(ShowColumn(plain, 3, small, 2));
  EXPECT_TRUE(ShowColumn(plain, 2, small, 3));

  EXPECT_EQ(KeyColumnOf(0), 0x0D400003u);
  EXPECT_EQ(KeyColumnOf(1), 0x0E400001u);
  EXPECT_EQ(KeyColumnOf(3), 0x0140000Au);
}

TEST(GridColumnMenu, CommandIdsRunOverTheLayers)
{
  // The layers start at offsets 0, 24, 57 and 67 and end at 77, so the ids run from 2100 to 2176.
  // The cases take the first and last id of each layer.
  const std::vector<int> counts = {24, 33, 10, 10};
  struct Case {
    unsigned id;
    int layer;
    int position;
  } cases[] = {{2100, 0, 0}, {2123, 0, 23}, {2124, 1, 0}, {2156, 1, 32},
               {2157, 2, 0}, {2166, 2, 9},  {2167, 3, 0}, {2176, 3, 9}};
  for (const Case& c : cases) {
    const auto command = FindColumnCommand(c.id, counts);
    ASSERT_TRUE(command) << c.id;
    EXPECT_EQ(+command->layer, c.layer);
    EXPECT_EQ(+command->position, c.position);
    // The way back must give the same id, as the two functions are inverse within the counts.
    EXPECT_EQ(ColumnCommandId(c.layer, c.position, counts), c.id);
  }
  // One past the last layer's last column, and below it one before the first command.
  EXPECT_FALSE(FindColumnCommand(2177, counts));
  EXPECT_FALSE(FindColumnCommand(2099, counts));
}

TEST(GridColumnMenu, ApplyStatesHeaderClickAndWriteBack)
{
  const Catalogue catalogue = CatalogueOf(0);
  LayerColumns columns = Columns(catalogue);
  NS_ZEQ::CStatusManageMul flags;
  // Positions 3, 5 and 24 are set. The catalogue ends at 23, so the last flag must add no column.
  flags.LoadFromText(L"0001010000000000000000001");
  ApplyShownStates(columns, catalogue, flags);
  EXPECT_EQ(columns.keys, (std::vector<ColumnKey>{0x0D400003, 0x0D400005}));
  // Display position 1 is 0x0D400005, whose catalogue position 5 takes the mark.
  EXPECT_TRUE(ToggleColumnMark(columns, catalogue, 1));
  EXPECT_TRUE(columns.marks.IsSet(5));
  EXPECT_FALSE(ToggleColumnMark(columns, catalogue, 2));
  // One record is marked shown for a column the layer hides, the other hidden for one it shows,
  // and 0x0D400003 has none. The write-back must turn both flags round and add the missing record
  // in front.
  std::vector<ColumnSetting> stored = {Stored(0x0D400006, 1, 1), Stored(0x0D400005, 0, 1)};
  StoreShownColumns(columns, WidthTable{}, stored);
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(+stored[0].dwVarID, 0x0D400003u);
  EXPECT_EQ(+stored[1].dwVarID, 0x0D400005u);
  EXPECT_EQ(+stored[1].bShow, 1);
  EXPECT_EQ(+stored[2].dwVarID, 0x0D400006u);
  EXPECT_EQ(+stored[2].bShow, 0);

  // The settings dialog lists them by the catalogue; ids outside it last, in their order.
  std::vector<ColumnSetting> mixed = {Stored(0x12345678, 1, 1), Stored(0x0D400006, 1, 1),
                                      Stored(0x0D400001, 0, 1), Stored(0x12345670, 1, 1)};
  SortByCatalogue(catalogue, mixed);
  const ColumnKey order[] = {0x0D400001, 0x0D400006, 0x12345678, 0x12345670};
  for (size_t i = 0; i < std::size(order); ++i)
    EXPECT_EQ(+mixed[i].dwVarID, order[i]) << i;

  WidthTable table{{0x0D400000, 150}};
  // The catalogue has 25 columns and the result 24, since the cycle layer's further columns are
  // cut off. Columns missing from the table give 100.
  const auto widths = CatalogueWidths(0, CatalogueOf(0, {0x01700030}), table);
  ASSERT_EQ(widths.size(), 24u);
  EXPECT_EQ(widths[0], 150);
  EXPECT_EQ(widths[1], 100);
}

TEST(GridMenuTexts, BothLanguagesAndStates)
{
  // Language 0 gives the Chinese text and 1 the English one.
  EXPECT_EQ(GridMenuText(Id(GridCommand::kCopy), 0), L"复制   Ctrl+C");
  EXPECT_EQ(GridMenuText(Id(GridCommand::kChannelInfo), 1), L"Channel Infomation");
  EXPECT_EQ(GridMenuText(Id(GridCommand::kUnfoldStep), 0), L"-工步层");
  EXPECT_EQ(GridMenuText(TimeFormatCommand(5), 1), L"millisecond");
  EXPECT_EQ(GridMenuText(ShowModeCommand(3), 0), L"显示全部");
  EXPECT_EQ(GridMenuText(Id(GridCommand::kPrint), 1), L"Print  Ctrl+P");
  EXPECT_EQ(SubMenuLabel(GridMenuEntry::kShowMenu, 1), L"Show Mode");
  // An id that names no menu command gives an empty text.
  EXPECT_EQ(GridMenuText(12345, 0), L"");
  EXPECT_EQ(MainMenuEntries().size(), 26u);

  // With -1 as the first argument, none of the four states may be on.
  const GridMenuState none = MenuStateFor(-1, 0, 0, -1, true);
  EXPECT_FALSE(none.foldUp || none.markDcir || none.copy || none.stepProcess);
  const GridMenuState step = MenuStateFor(1, 2, 0, 0, true);
  EXPECT_TRUE(step.foldUp && step.markDcir && step.copy && step.stepProcess);
  EXPECT_FALSE(MenuStateFor(0, 1, 0, -1, true).foldUp);
  EXPECT_FALSE(MenuStateFor(0, 1, 0, -1, true).stepProcess) << "a cycle row names no step";
  // The third argument alone is enough to allow copying, with the first two at 0.
  EXPECT_TRUE(MenuStateFor(0, 0, 1, -1, true).copy);
  // The last argument rules out the step process entry even though the fourth is not negative.
  EXPECT_FALSE(MenuStateFor(1, 1, 0, 3, false).stepProcess) << "a file without its step program";
}

}  // namespace
