/*
 * Checks how CCnfgMng lays a configuration file over the built-in item definitions and what it
 * reports when part of the file cannot be used. The CnfgMngLoad fixture holds a temporary folder,
 * the path last written and the last message. Its Load helper defines the items, writes the XML
 * text and loads it, after which a test compares the returned flag, m_err and the values that
 * ValueOf finds in the item sets. The cnfgtest builders nest items in groups, groups in sections
 * and sections in a file. The last two tests need no file and exercise FindItem and SetItem
 * directly.
 */
#include "config/cnfg_mng.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "config/cnfg_test_file.h"
#include "logging/log_file.h"
#include "platform/base/codepage.h"

namespace {

using cnfgtest::Defined;
using cnfgtest::FileXml;
using cnfgtest::GroupXml;
using cnfgtest::ItemXml;
using cnfgtest::SectionXml;

// The found flag is dropped here, so a test that must know whether an item exists calls FindItem
// itself, as DetailLogSwitchesAreReadButNeverStored does.
std::string ValueOf(const CnfgItemSet& set, const std::string& path)
{
  bool found = false;
  return CCnfgMng::FindItem(set, path, found).Value;
}

// GoogleTest builds a new fixture object for each test, so neither the folder nor the path nor the
// message carries over from one test to the next.
class CnfgMngLoad : public ::testing::Test {
protected:
  // A defined container over the given file text.
  bool Load(CCnfgMng& mng, const std::string& xml)
  {
    // The definitions come first because the file only overlays them: an item the file does not
    // mention keeps the value set here.
    mng.DefineItems("/opt/ketrin/");
    m_path = m_dir.Write("VYKCnfg.xml", xml);
    // Cleared because some tests load several files in a row, and a message left from an earlier
    // one would be taken for this one's.
    m_err.clear();
    return mng.Load(m_path, m_err);
  }

  // A backup section with just its flag item. Tests that expect an empty message include it, since
  // a file without this section still loads but leaves a message about the missing node.
  std::string Bak(const std::string& value)
  {
    return SectionXml("BakFolder",
                      {GroupXml("BakFolder", {ItemXml(Defined("BakFolder\\flag", value))})});
  }

  cnfgtest::TempDir m_dir;
  std::string m_path;
  std::string m_err;
};

TEST_F(CnfgMngLoad, OverlaysTheClientAndBackupSections)
{
  CCnfgMng mng(true);
  // The service section holds a CnfgGroup without GroupStr, which fails a section that is read.
  // The clean result below therefore also shows that a client container passes this section over.
  const std::string xml =
      FileXml({Bak("1"),
               SectionXml("CnfgVYKClnt",
                          {GroupXml("UnitSet", {ItemXml(Defined("Unit\\Volt", "mV"))}),
                           GroupXml("Cali", {ItemXml(Defined("Cali\\MeterCerNum", "证书甲1"))})}),
               SectionXml("CnfgVYKSrvc", {"<CnfgGroup/>"})});
  EXPECT_TRUE(Load(mng, xml)) << m_err;
  EXPECT_EQ(m_err, "");
  EXPECT_EQ(ValueOf(mng.ClientSet(), "Unit\\Volt"), "mV");
  EXPECT_EQ(ValueOf(mng.ClientSet(), "Cali\\MeterCerNum"), "证书甲1");
  EXPECT_EQ(ValueOf(mng.ClientSet(), "Unit\\Curr"), "mA");  // not in the file: default
  EXPECT_EQ(ValueOf(mng.BakFolderSet(), "BakFolder\\flag"), "1");
  EXPECT_EQ(ValueOf(mng.SharedSet(), "Unit\\Volt"), "V");  // never loaded
  EXPECT_TRUE(mng.ServiceSet().empty());

  // A second definition restores every default.
  mng.DefineItems("/opt/ketrin/");
  EXPECT_EQ(ValueOf(mng.ClientSet(), "Unit\\Volt"), "V");
}

// The file of a program folder whose name code page 936 cannot hold is read by its narrow path,
// as the program folder gives it.
TEST_F(CnfgMngLoad, TheFileOfAFolderNamedOutsideCodePage936IsRead)
{
  const std::filesystem::path folder =
      std::filesystem::path(m_dir.Path()) / std::filesystem::path(u8"Größe 시험😀");
  std::filesystem::create_directories(folder);
  const std::string xml = FileXml(
      {Bak("1"), SectionXml("CnfgVYKClnt",
                            {GroupXml("UnitSet", {ItemXml(Defined("Unit\\Volt", "mV"))})})});
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before Load opens it.
  std::ofstream(folder / "VYKCnfg.xml", std::ios::binary) << xml;
  // The slash is added before the conversion because kFileName is appended to this text without a
  // separator.
  const std::string programDir = platform::FsPathToGbkPath(folder.string() + "/");
  CCnfgMng mng(true);
  mng.DefineItems(programDir);
  EXPECT_TRUE(mng.Load(programDir + CCnfgMng::kFileName, m_err)) << m_err;
  EXPECT_EQ(ValueOf(mng.ClientSet(), "Unit\\Volt"), "mV");
}

TEST_F(CnfgMngLoad, ServiceContainerReadsOnlyTheServiceSection)
{
  CCnfgMng mng(false);
  const std::string xml = FileXml(
      {SectionXml("CnfgVYKClnt", {GroupXml("UnitSet", {ItemXml(Defined("Unit\\Volt", "mV"))})}),
       SectionXml(
           "CnfgVYKSrvc",
           {GroupXml("ServerLog", {ItemXml(Defined("SrvcLogFile\\WriteHit", "1", true))})})});
  EXPECT_TRUE(Load(mng, xml));
  // The missing backup section leaves a message although Load returned true, so success is told by
  // the returned flag and not by an empty message.
  EXPECT_EQ(m_err, "从文件: " + m_path + "无节点: BakFolder");
  EXPECT_EQ(ValueOf(mng.ServiceSet(), "SrvcLogFile\\WriteHit"), "1");
  // The file does give mV for this item, so the default V shows that the client section was not
  // applied.
  EXPECT_EQ(ValueOf(mng.ClientSet(), "Unit\\Volt"), "V");
}

TEST_F(CnfgMngLoad, FileProblemsAndTheirMessages)
{
  const std::string good =
      SectionXml("CnfgVYKClnt", {GroupXml("UnitSet", {ItemXml(Defined("Unit\\Volt", "mV"))})});
  // One row per kind of damage. The err text "!open" stands for the whole message about a file
  // that does not open, "!root" asks only that the message mentions root, and an empty text means
  // that no message is expected.
  const struct {
    const char* what;
    std::string xml;
    bool ok;
    std::string err;  // after "从文件: " + path, or the whole text when it starts with '!'
  } cases[] = {
      {"not XML", "<root><CnfgVYKClnt>", false, "!open"},
      {"empty file", "", false, "!open"},
      {"no root", "<?xml version=\"1.0\" ?>\r\n<rot><CnfgVYKClnt/></rot>", false, "!root"},
      {"no client section", FileXml({Bak("0")}), false, "加载配置失败, 无节点: CnfgVYKClnt"},
      {"no BakFolder", FileXml({good}), true, "无节点: BakFolder"},
      {"broken BakFolder", FileXml({"<BakFolder/>", good}), true,
       "加载配置失败: pNode 节点 无 CnfgS 子节点"},
      {"no CnfgS", FileXml({Bak("0"), "<CnfgVYKClnt/>"}), false,
       "加载配置失败: pNode 节点 无 CnfgS 子节点"},
      {"no GroupCount", FileXml({Bak("0"), "<CnfgVYKClnt><CnfgS/></CnfgVYKClnt>"}), false,
       "加载配置失败: CnfgS 节点无 GroupCount 属性"},
      {"group count 0", FileXml({Bak("0"), SectionXml("CnfgVYKClnt", {"<junk/>"}, "0")}), true, ""},
      {"no CnfgGroup", FileXml({Bak("0"), SectionXml("CnfgVYKClnt", {}, "1")}), false,
       "加载配置失败: CnfgS 节点无 CnfgGroup 子节点"},
      {"group without GroupStr",
       FileXml({Bak("0"), SectionXml("CnfgVYKClnt", {"<CnfgGroup CnfgItemCount=\"0\"/>"})}), false,
       "加载配置失败: CnfgGroup 节点无 GroupStr 属性"},
      {"group without count",
       FileXml({Bak("0"), SectionXml("CnfgVYKClnt", {"<CnfgGroup GroupStr=\"x\"/>"})}), false,
       "加载配置失败: CnfgGroup 节点无 CnfgItemCount 属性"},
      {"group without items",
       FileXml({Bak("0"), SectionXml("CnfgVYKClnt", {GroupXml("x", {}, "1")})}), false,
       "加载配置失败: CnfgGroup 节点 无 CnfgItem 子节点"},
      {"too few groups",
       FileXml({Bak("0"), SectionXml("CnfgVYKClnt", {GroupXml("x", {}, "0")}, "2")}), false,
       "加载配置失败: CnfgGroup 节点个数不正确"},
      {"item without Path",
       FileXml({Bak("0"), SectionXml("CnfgVYKClnt", {GroupXml("x", {"<CnfgItem/>"})})}), false,
       "加载配置失败: CnfgItem 节点无 Path 属性"},
      {"malformed item",
       FileXml(
           {Bak("0"), SectionXml("CnfgVYKClnt", {GroupXml("x", {"<CnfgItem Path=\"a\\b\"/>"})})}),
       false, "加载配置失败: 解析配置项信息失败: pNode 无 CnfgType 属性"},
  };
  for (const auto& c : cases) {
    // A new container per row, so that no value stored by an earlier row can satisfy the check at
    // the end of the loop.
    CCnfgMng mng(true);
    EXPECT_EQ(Load(mng, c.xml), c.ok) << c.what;
    if (c.err == "!open") {
      EXPECT_EQ(m_err, "打开文件: " + m_path + " 失败!") << c.what;
    } else if (c.err == "!root") {
      EXPECT_NE(m_err.find("root"), std::string::npos) << c.what;
    } else if (c.err.empty()) {
      EXPECT_EQ(m_err, "") << c.what;
    } else {
      EXPECT_EQ(m_err, "从文件: " + m_path + c.err) << c.what;
    }
    // mV is expected only in rows that succeed with a message, which are the missing and the
    // broken BakFolder: both also carry the good client section. The row with group count 0
    // succeeds too, but its err is empty and its section holds no item, so V stays.
    EXPECT_EQ(ValueOf(mng.ClientSet(), "Unit\\Volt"),
              c.ok && c.err != "" && c.err[0] != '!' ? "mV" : "V")
        << c.what;
  }
  CCnfgMng missing(true);
  missing.DefineItems("/opt/ketrin/");
  std::string err;
  // A file that is absent gives the same message as one that is not well-formed XML, so the text
  // alone does not tell the two apart.
  EXPECT_FALSE(missing.Load(m_dir.Path() + "nothing.xml", err));
  EXPECT_EQ(err, "打开文件: " + m_dir.Path() + "nothing.xml 失败!");
  // The failed load leaves the definitions in place, so the container still answers with defaults.
  EXPECT_EQ(ValueOf(missing.ClientSet(), "LogFile\\Time"), "300");
}

// The log reads the file again at every reload of its switches: a file that stays broken is
// logged once, and again once it was mended and broke anew.
TEST_F(CnfgMngLoad, AFileThatStaysRefusedIsLoggedOnce)
{
  const std::string logDir = m_dir.Path() + "log/";
  ASSERT_TRUE(std::filesystem::create_directories(logDir));
  // CLogFile is one object for the whole process. It is pointed at this test's own folder here and
  // closed again below.
  CLogFile::GetInstance().SetLogName((logDir + "CNFG").c_str());
  const std::string broken = "<root><CnfgVYKClnt>";
  const std::string good = FileXml({SectionXml(
      "CnfgVYKClnt", {GroupXml("UnitSet", {ItemXml(Defined("Unit\\Volt", "mV"))})})});
  // Three broken readings give one line, the good one ends that run, and the next two broken ones
  // give a second line, hence the 2 expected below. Each reading uses a new container, so what was
  // already logged has to be remembered outside the container.
  for (const std::string* xml : {&broken, &broken, &broken, &good, &broken, &broken}) {
    CCnfgMng mng(true);
    Load(mng, *xml);
  }
  // Closed before the files are read back, so that nothing more is written to them while they are
  // counted.
  CLogFile::GetInstance().Close();
  std::string log;
  // All files of the folder are joined, so the count depends neither on the name the log gives its
  // file nor on the day changing during the run. Their order does not matter for a count.
  for (const auto& entry : std::filesystem::directory_iterator(logDir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    log.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  size_t lines = 0;
  // The search resumes one byte after the last match; resuming at the match itself would find it
  // again without end.
  for (size_t at = log.find("配置文件未读取"); at != std::string::npos;
       at = log.find("配置文件未读取", at + 1))
    ++lines;
  EXPECT_EQ(lines, 2u) << log;
}

TEST_F(CnfgMngLoad, ClientContainerNeverLooksAtTheServiceSection)
{
  CCnfgMng mng(true);
  // The service section announces three groups and holds none, which would fail the load if the
  // section were read.
  const std::string xml = FileXml(
      {Bak("0"),
       SectionXml("CnfgVYKClnt", {GroupXml("UnitSet", {ItemXml(Defined("Unit\\Volt", "mV"))})}),
       "<CnfgVYKSrvc><CnfgS GroupCount=\"3\"/></CnfgVYKSrvc>"});
  EXPECT_TRUE(Load(mng, xml)) << m_err;
  EXPECT_EQ(m_err, "");
}

TEST_F(CnfgMngLoad, AnInvalidItemStopsItsSectionAfterTheItemsBeforeIt)
{
  CCnfgMng mng(true);
  // The third item is the invalid one. The two before it are stored, while ModifyBarcode after it
  // is valid but is never reached and so keeps its default 0.
  const std::vector<std::string> items = {
      ItemXml(Defined("Barcode\\RowHeight", "40")), ItemXml(Defined("Barcode\\From", "2")),
      ItemXml(Defined("Barcode\\InsertBarcode", "7")),  // fails its pattern
      ItemXml(Defined("Barcode\\ModifyBarcode", "1")), ItemXml(Defined("Barcode\\PlayBack", "1"))};
  EXPECT_FALSE(
      Load(mng, FileXml({Bak("1"), SectionXml("CnfgVYKClnt", {GroupXml("Barcode", items)})})));
  EXPECT_EQ(ValueOf(mng.ClientSet(), "Barcode\\RowHeight"), "40");
  EXPECT_EQ(ValueOf(mng.ClientSet(), "Barcode\\From"), "2");
  EXPECT_EQ(ValueOf(mng.ClientSet(), "Barcode\\InsertBarcode"), "0");
  EXPECT_EQ(ValueOf(mng.ClientSet(), "Barcode\\ModifyBarcode"), "0");
  // The backup section was applied before the client section failed, and its value stays: a failed
  // load does not undo what was already stored.
  EXPECT_EQ(ValueOf(mng.BakFolderSet(), "BakFolder\\flag"), "1");
  // Each level puts its own text in front: the file, then the section, then the item. Only the
  // start and the end of the message are compared, which leaves the item details between them free
  // to vary.
  const std::string prefix =
      "从文件: " + m_path +
      "加载配置失败: 保存配置项失败: 配置项无效: 分组:条码录入, 路径:Barcode\\InsertBarcode";
  EXPECT_EQ(m_err.substr(0, prefix.size()), prefix);
  const std::string tail = ", 错误: 配置项录入条码, 设置值不合法7\n";
  // Without this check a message shorter than the tail would make the unsigned subtraction below
  // wrap round, and substr would throw instead of the test failing plainly.
  ASSERT_GE(m_err.size(), tail.size());
  EXPECT_EQ(m_err.substr(m_err.size() - tail.size()), tail);
}

TEST_F(CnfgMngLoad, CountsAreCheckedAgainstTheElementsPresent)
{
  // More items announced than present: those present are stored, then the count fails.
  CCnfgMng more(true);
  // The group announces 4 items and holds one.
  EXPECT_FALSE(Load(
      more,
      FileXml({Bak("0"),
               SectionXml("CnfgVYKClnt",
                          {GroupXml("UnitSet", {ItemXml(Defined("Unit\\Volt", "mV"))}, "4")})})));
  EXPECT_EQ(m_err, "从文件: " + m_path + "加载配置失败: CnfgItem 节点个数不正确");
  EXPECT_EQ(ValueOf(more.ClientSet(), "Unit\\Volt"), "mV");

  // A negative count reads every element present, then fails the same way.
  CCnfgMng negative(true);
  EXPECT_FALSE(Load(
      negative,
      FileXml({Bak("0"), SectionXml("CnfgVYKClnt", {GroupXml("UnitSet",
                                                             {ItemXml(Defined("Unit\\Volt", "mV")),
                                                              ItemXml(Defined("Unit\\Curr", "A"))},
                                                             "-1")})})));
  EXPECT_EQ(m_err, "从文件: " + m_path + "加载配置失败: CnfgItem 节点个数不正确");
  EXPECT_EQ(ValueOf(negative.ClientSet(), "Unit\\Curr"), "A");

  // Fewer announced than present: the rest is ignored.
  CCnfgMng fewer(true);
  // With 1 announced, Unit\Volt is taken and the load succeeds, while Unit\Curr keeps its default
  // mA although the file gives A.
  EXPECT_TRUE(Load(
      fewer,
      FileXml({Bak("0"), SectionXml("CnfgVYKClnt", {GroupXml("UnitSet",
                                                             {ItemXml(Defined("Unit\\Volt", "mV")),
                                                              ItemXml(Defined("Unit\\Curr", "A"))},
                                                             "1")})})));
  EXPECT_EQ(ValueOf(fewer.ClientSet(), "Unit\\Curr"), "mA");
}

TEST_F(CnfgMngLoad, DetailLogSwitchesAreReadButNeverStored)
{
  CCnfgMng mng(true);
  // Built from a defined item with only the path changed, so the path is the one thing that can
  // keep it from being stored.
  CCnfgItem trace = Defined("LogFile\\WriteHit", "1");
  trace.Path = "LogFile\\WriteTrace";
  EXPECT_TRUE(Load(
      mng,
      FileXml({Bak("0"), SectionXml("CnfgVYKClnt", {GroupXml("ClientLog", {ItemXml(trace)})})})));
  // Starts as true so that the check below passes only if FindItem itself sets it to false.
  bool found = true;
  CCnfgMng::FindItem(mng.ClientSet(), "LogFile\\WriteTrace", found);
  EXPECT_FALSE(found);

  // A malformed one still fails the section.
  CCnfgMng broken(true);
  // The element has a Path and nothing else, so it shows that these items are still parsed in full
  // before they are left out.
  EXPECT_FALSE(Load(
      broken,
      FileXml({Bak("0"), SectionXml("CnfgVYKClnt",
                                    {GroupXml("ClientLog",
                                              {"<CnfgItem Path=\"LogFile\\WriteTrace\"/>"})})})));
}

TEST_F(CnfgMngLoad, TheFileCanRedefineAndAddItems)
{
  CCnfgMng mng(true);
  // The value and the upper bound change together, and both are checked below: the file replaces
  // the bound of the definition as well as its value.
  CCnfgItem wider = Defined("Barcode\\RowHeight", "500");
  wider.Max = 1000;
  CCnfgItem moved = Defined("Unit\\Volt", "mV");
  moved.GroupStr = "AAA";  // sorts before "UnitSet"
  CCnfgItem added = Defined("Unit\\Curr", "x");
  added.Path = "New\\Key";
  added.GroupStr = "NewGroup";
  // Emptied so that the new item does not bring along the pattern of Unit\Curr, whose values have
  // nothing to do with x.
  added.Regex = "";
  // The moved and the added item sit in a group element named x, yet they end up under AAA and
  // NewGroup: the item's own GroupStr decides, not the element around it.
  EXPECT_TRUE(Load(
      mng, FileXml({Bak("0"),
                    SectionXml("CnfgVYKClnt", {GroupXml("Barcode", {ItemXml(wider)}),
                                               GroupXml("x", {ItemXml(moved), ItemXml(added)})})})))
      << m_err;
  bool found = false;
  const CCnfgItem rowHeight = CCnfgMng::FindItem(mng.ClientSet(), "Barcode\\RowHeight", found);
  EXPECT_EQ(rowHeight.Value, "500");
  EXPECT_DOUBLE_EQ(rowHeight.Max, 1000);
  EXPECT_EQ(rowHeight.ItemOrder, 3);  // kept from the definition
  EXPECT_EQ(rowHeight.GroupName, "条码录入");

  // The same key path in a second group: the group that sorts first answers.
  EXPECT_EQ(mng.ClientSet().at("UnitSet").at("Unit\\Volt").Value, "V");
  EXPECT_EQ(CCnfgMng::FindItem(mng.ClientSet(), "Unit\\Volt", found).Value, "mV");
  EXPECT_EQ(CCnfgMng::FindItem(mng.ClientSet(), "Unit\\Volt", found).GroupStr, "AAA");

  const CCnfgItem newItem = CCnfgMng::FindItem(mng.ClientSet(), "New\\Key", found);
  EXPECT_TRUE(found);
  // No definition supplies an order for this path, so it is 0.
  EXPECT_EQ(newItem.ItemOrder, 0);
  EXPECT_EQ(newItem.Value, "x");
}

TEST_F(CnfgMngLoad, DeepNestingIsRefusedAndLineEndsDoNotMatter)
{
  CCnfgMng deep(true);
  std::string xml = "<root>";
  // None of these elements is closed. At 100000 levels a parser that recurses once per level could
  // exhaust the stack; what is expected is the ordinary message for a file that does not open.
  for (int i = 0; i < 100000; ++i)
    xml += "<a>";
  EXPECT_FALSE(Load(deep, xml));
  EXPECT_EQ(m_err, "打开文件: " + m_path + " 失败!");

  CCnfgMng lf(true);
  std::string unix = FileXml(
      {Bak("0"),
       SectionXml("CnfgVYKClnt", {GroupXml("UnitSet", {ItemXml(Defined("Unit\\Volt", "mV"))})})});
  // Removes only the carriage return of each pair. Every pass leaves one pair fewer, so the search
  // from the start comes to an end.
  for (size_t at; (at = unix.find("\r\n")) != std::string::npos;)
    unix.erase(at, 1);
  EXPECT_TRUE(Load(lf, unix)) << m_err;
  EXPECT_EQ(ValueOf(lf.ClientSet(), "Unit\\Volt"), "mV");
}

TEST(CnfgMngFind, KeysAreExactAndNeedABackslash)
{
  CCnfgMng mng(true);
  mng.DefineItems("/opt/ketrin/");
  bool found = false;
  EXPECT_EQ(CCnfgMng::FindItem(mng.ClientSet(), "VYK\\SvrIP1", found).Name, "服务器IP1");
  EXPECT_TRUE(found);
  // Each key departs from VYK\SvrIP1 in one way: letter case, a missing last character, no
  // backslash, nothing at all, a trailing blank. None may match, so keys are neither folded nor
  // trimmed nor matched by prefix.
  for (const char* key : {"vyk\\svrip1", "VYK\\SvrIP", "VYKSvrIP1", "", "VYK\\SvrIP1 "}) {
    // found is still true from the lookup above when the loop begins, so FindItem has to reset it
    // on a miss.
    const CCnfgItem item = CCnfgMng::FindItem(mng.ClientSet(), key, found);
    EXPECT_FALSE(found) << key;
    EXPECT_TRUE(item.Path.empty()) << key;
  }
}

TEST(CnfgMngSetItem, OverwritesDefinitionButKeepsIdentity)
{
  CnfgItemSet set;
  CCnfgItem item = cnfgtest::Defined("Unit\\Volt", "V");
  std::string err;
  // The set is empty at this point, so this call creates the group as well as the item.
  ASSERT_TRUE(CCnfgMng::SetItem(set, item.Path, item, err));
  CCnfgItem changed = item;
  changed.GroupName = "其他";
  changed.Name = "新名";
  changed.Value = "mV";
  changed.ItemOrder = 9;
  // On the second call the name and value are replaced, while the group name and the order stay
  // those of the first.
  ASSERT_TRUE(CCnfgMng::SetItem(set, item.Path, changed, err));
  const CCnfgItem& stored = set.at("UnitSet").at("Unit\\Volt");
  EXPECT_EQ(stored.Name, "新名");
  EXPECT_EQ(stored.Value, "mV");
  EXPECT_EQ(stored.GroupName, "单位设置");
  EXPECT_EQ(stored.ItemOrder, 1);

  changed.Value = "kV";
  err = "";
  // The refused value leaves the stored item at mV. The message names the group as the rejected
  // item gives it, not as the set holds it.
  EXPECT_FALSE(CCnfgMng::SetItem(set, item.Path, changed, err));
  // rfind with position 0 tests only the start of the text, so the rest of the message is left
  // open.
  EXPECT_EQ(err.rfind("配置项无效: 分组:其他, 路径:Unit\\Volt, 类型:SingleSel", 0), 0u) << err;
  EXPECT_EQ(set.at("UnitSet").at("Unit\\Volt").Value, "mV");
}

}  // namespace
