#include "program/settings/layout_table.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/xml_text.h"
#include "program/settings/settings_test_support.h"

namespace {

using settingstest::ReadFile;
using settingstest::WriteFile;

const std::string kGoldenLayout =
    (std::filesystem::path(__FILE__).parent_path() / "testdata/KETRIN_CUSTOMCFG.xml").string();

// A layout whose values tell layouts apart.
ViewLayout Layout(int32_t mark)
{
  ViewLayout v;
  v.LocateSN = mark;
  v.recordColumns = {{0x0140000A, 1, 0xFF, -1, 100}};
  return v;
}

class LayoutTableTest : public settingstest::SettingsTest {
protected:
  std::string File() const { return PathOf("KETRIN_CUSTOMCFG.xml"); }
};

TEST_F(LayoutTableTest, GoldenFileThatAStandardParserReads)
{
  ViewLayout first;
  CurveSetting curve;
  curve.strName = "曲线一";  // code page 936 bytes, written as they are
  curve.dwVarX = 0x01500012;
  curve.dwVarY1 = 0x01700024;
  curve.nColorBK = 0xFFFFFF;
  curve.nColorY1 = 255;
  curve.dStartX = -12345678.9;
  curve.dEndX = 3600.5;
  curve.bShowY1 = 1;
  first.curves = {curve};
  first.cycleColumns = {{0x0D400003, 1, 0xFF, -1, 100}, {0x0D400004, 1, 0, -1, 80}};
  first.stepColumns = {{0x0E400001, 1, 0xFF, -1, 100}};
  first.recordColumns = {{0x0140000A, 1, 0xFF, -1, 100}, {0x0F400010, 0, 0, -1, 120}};
  first.CycleStart = -1;
  first.CycleEnd = 20;
  first.LocateSN = 7;

  CLayoutTable table;
  ASSERT_TRUE(table.Save(File(), -2, 1639000000000000, first, 1639000000100000));
  ASSERT_TRUE(table.Save(File(), 305419896, 1639000001000000, ViewLayout(), 1639000001100000));

  const std::string actual = ReadFile(File());
  const std::string golden = ReadFile(kGoldenLayout);
  if (actual != golden)
    WriteFile("/tmp/KETRIN_CUSTOMCFG.xml.actual", actual);
  EXPECT_EQ(actual, golden) << "written file differs from " << kGoldenLayout
                            << " (the file written is /tmp/KETRIN_CUSTOMCFG.xml.actual)";

  // Python reads it in its declared encoding; btSign -1 is the unsigned text of its bits.
  const std::string out =
      settingstest::PythonXml(File(),
                              "p(r.tag, [c.tag for c in r])\n"
                              "c=r.find('CFG_1')\n"
                              "p(c.get('codeCRC'), c.get('TimeStamp'), c.get('CycleStart'))\n"
                              "v=c.find('CurveGroup/Curve_0')\n"
                              "p(v.get('strName'), v.get('dStartX'))\n"
                              "p(c.find('CycleLayer/Cycle_1').get('btSign'))");
  EXPECT_EQ(out, reinterpret_cast<const char*>(u8"root ['CFG_1', 'CFG_2']\n"
                                               u8"4294967294 1639000000000000 4294967295\n"
                                               u8"曲线一 -12345678.9\n"
                                               u8"4294967295"));

  // And it loads back into the same table.
  CLayoutTable loaded;
  loaded.Load(File());
  EXPECT_EQ(loaded.Slots()[0].key, -2);
  EXPECT_EQ(loaded.Slots()[0].timeStamp, 1639000000000000u);  // the close time of the file
  EXPECT_EQ(loaded.Find(-2), first);
  EXPECT_EQ(loaded.Find(-2).cycleColumns[1].btSign, -1);
  EXPECT_EQ(loaded.Find(305419896), ViewLayout());
}

TEST_F(LayoutTableTest, TheTwentyFirstFileTakesTheOldestSlot)
{
  CLayoutTable table;
  // Twenty files closed at falling times: the last slot ends up the oldest.
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(table.Save(File(), 100 + i, 5000 - i, Layout(i), 5000 - i));
  EXPECT_EQ(table.Slots()[19].timeStamp, 4981u);

  ASSERT_TRUE(table.Save(File(), 999, 6000, Layout(999), 6000));
  EXPECT_EQ(table.Slots()[19].key, 999);
  EXPECT_EQ(table.Find(119), ViewLayout());  // evicted
  EXPECT_EQ(table.Find(999).LocateSN, 999);

  CLayoutTable loaded;
  loaded.Load(File());
  EXPECT_EQ(loaded.Slots()[19].key, 999);  // element CFG_20 now holds the new file
  EXPECT_EQ(loaded.Find(999).LocateSN, 999);
  EXPECT_EQ(loaded.Find(100).LocateSN, 0);

  // Even stamps from the future never make a slot that loading ignores: the oldest is reused.
  CLayoutTable future;
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(future.Save(File(), 200 + i, 9000 + i, Layout(i), 9000 + i));
  ASSERT_TRUE(future.Save(File(), 777, 1, Layout(777), 1));
  EXPECT_EQ(future.Slots()[0].key, 777);
  EXPECT_EQ(ReadFile(File()).find("CFG_0"), std::string::npos);
}

TEST_F(LayoutTableTest, AKnownFileUpdatesOnlyItsSlot)
{
  CLayoutTable table;
  ASSERT_TRUE(table.Save(File(), 1, 10, Layout(1), 10));
  ASSERT_TRUE(table.Save(File(), 2, 20, Layout(2), 20));
  ASSERT_TRUE(table.Save(File(), 1, 30, Layout(11), 30));
  EXPECT_EQ(table.Slots()[0].key, 1);
  EXPECT_EQ(table.Slots()[0].timeStamp, 30u);
  EXPECT_EQ(table.Slots()[1].key, 2);
  EXPECT_EQ(table.Slots()[2].key, 0);
  EXPECT_EQ(table.Find(1).LocateSN, 11);
  EXPECT_EQ(table.Find(2).LocateSN, 2);
}

TEST_F(LayoutTableTest, LoadingStopsAtTheFirstIncompleteElement)
{
  CLayoutTable writer;
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(writer.Save(File(), 10 + i, 100 + i, Layout(i), 100 + i));
  std::string text = ReadFile(File());
  const size_t at = text.find("TimeStamp=\"102\"");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 9, "TimeStams");  // CFG_3 lacks TimeStamp
  WriteFile(File(), text);

  CLayoutTable table;
  table.Load(File());
  EXPECT_EQ(table.Slots()[0].key, 10);
  EXPECT_EQ(table.Slots()[1].key, 11);
  EXPECT_EQ(table.Slots()[2].key, 0);
  EXPECT_EQ(table.Slots()[3].key, 0);  // CFG_4 and later are not read
  EXPECT_EQ(table.Find(13), ViewLayout());

  // A missing or unreadable file leaves the table as it was; the next store starts a new file.
  WriteFile(File(), "<root><CFG_1 ");
  table.Load(File());
  EXPECT_EQ(table.Slots()[0].key, 10);
  CLayoutTable fresh;
  fresh.Load(PathOf("missing.xml"));
  EXPECT_EQ(fresh.Slots()[0].key, 0);
  ASSERT_TRUE(fresh.Save(PathOf("missing.xml"), 5, 50, Layout(5), 50));
  EXPECT_EQ(ReadFile(PathOf("missing.xml"))
                .rfind("<?xml version=\"1.0\" encoding=\"GB2312\" ?>\n"
                       "<root>\n    <CFG_1 codeCRC=\"5\"",
                       0),
            0u);
}

// A layout file near the size cap whose one layout lists 120,000 columns, in reverse order: the
// entries are found in one pass, so the program starts at once instead of comparing every entry's
// name with every other's (minutes at start-up for a file of this size).
TEST_F(LayoutTableTest, ALayoutOfManyEntriesIsReadInOnePass)
{
  constexpr size_t kEntries = 120000;
  std::string text =
      "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<root><CFG_1 codeCRC=\"7\" "
      "TimeStamp=\"1\" CycleStart=\"0\" CycleEnd=\"0\" LocateSN=\"3\" iSplitterOffset=\"50\" "
      "ABSCapacity=\"0\" ABSEnergy=\"0\"><CurveGroup size=\"0\"/><CycleLayer size=\"" +
      std::to_string(kEntries) + "\">";
  for (size_t i = kEntries; i-- > 0;)
    text += "<Cycle_" + std::to_string(i) + " dwVarID=\"" + std::to_string(i) + "\"/>";
  text += "</CycleLayer><StepLayer size=\"0\"/><RecordLayer size=\"0\"/></CFG_1></root>";
  ASSERT_LT(text.size(), kXmlSettingsFileCap);
  WriteFile(File(), text);

  CLayoutTable table;
  table.Load(File());
  ASSERT_EQ(table.Slots()[0].key, 7);
  const ViewLayout& layout = table.Slots()[0].layout;
  EXPECT_EQ(layout.LocateSN, 3);
  ASSERT_EQ(layout.cycleColumns.size(), kEntries);
  for (size_t i : {size_t{0}, size_t{1}, kEntries / 2, kEntries - 1}) {
    EXPECT_EQ(+layout.cycleColumns[i].dwVarID, i);
    EXPECT_EQ(+layout.cycleColumns[i].dwWidth, 0u);  // missing: 0
  }
}

TEST_F(LayoutTableTest, FailedSaveIsReported)
{
  CLayoutTable table;
  EXPECT_FALSE(table.Save(PathOf("no_such_dir/KETRIN_CUSTOMCFG.xml"), 1, 1, Layout(1), 1));
  EXPECT_EQ(table.Find(1).LocateSN, 1);  // the table itself keeps the layout
  EXPECT_TRUE(LogHas(settingstest::Gbk(u8"用户配置文件保存失败"))) << LogText();
  EXPECT_TRUE(LogHas("no_such_dir/KETRIN_CUSTOMCFG.xml")) << LogText();
}

// A layout file that does not read (cut short, or without its root) is replaced by one that holds
// the closed file's layout, and what stood there is kept as ".bak".
TEST_F(LayoutTableTest, ADamagedLayoutFileIsKeptBesideTheNewOne)
{
  for (const std::string& damaged :
       {std::string("<?xml version=\"1.0\"?>\n<root><CFG_1 codeCRC=\"5\" TimeStamp=\"1\""),
        std::string("<?xml version=\"1.0\"?>\n<other/>")}) {
    SCOPED_TRACE(damaged);
    WriteFile(File(), damaged);
    CLayoutTable table;
    table.Load(File());
    ASSERT_TRUE(table.Save(File(), 7, 70, Layout(7), 70));
    EXPECT_EQ(ReadFile(File() + ".bak"), damaged);
    CLayoutTable reread;
    reread.Load(File());
    EXPECT_EQ(reread.Find(7).LocateSN, 7);
  }
}

// A layout file that no one may write (made so to keep its layouts) keeps every byte and its mode
// when a window closes, whoever runs the program; the run's table keeps the closed file's layout.
TEST_F(LayoutTableTest, AReadOnlyLayoutFileIsLeftAsItIs)
{
  CLayoutTable table;
  ASSERT_TRUE(table.Save(File(), 1, 10, Layout(1), 10));
  ASSERT_TRUE(table.Save(File(), 2, 20, Layout(2), 20));
  const std::string before = ReadFile(File());
  namespace fs = std::filesystem;
  fs::permissions(File(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  EXPECT_FALSE(table.Save(File(), 3, 30, Layout(3), 30));
  EXPECT_FALSE(table.Save(File(), 1, 40, Layout(11), 40));
  EXPECT_EQ(ReadFile(File()), before);
  EXPECT_EQ(fs::status(File()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(table.Find(3).LocateSN, 3);
  EXPECT_EQ(table.Find(1).LocateSN, 11);
  CLayoutTable reread;
  reread.Load(File());
  EXPECT_EQ(reread.Find(1).LocateSN, 1);
  EXPECT_EQ(reread.Find(3), ViewLayout());
  EXPECT_TRUE(LogHas(settingstest::Gbk(u8"用户配置文件只读"))) << LogText();
  fs::permissions(File(), fs::perms::owner_write, std::filesystem::perm_options::add);
}

}  // namespace
