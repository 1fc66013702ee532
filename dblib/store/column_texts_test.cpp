// Every text a writer stores is checked against its column before it is bound: one byte over
// (also when that byte is a trailing space, which the server would drop with a note only), a code
// page 936 character cut by the limit and a zero byte are refused with false and a log line that
// names the table, the column, the length and the limit; nothing is stored then. A text of
// exactly the limit is stored byte for byte. The table walks the text columns of the writers
// whose callers choose a text's length.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "dblib/store/chl_state_writers.h"
#include "dblib/store/writer_test_fixture.h"
#include "dblib/support/cnfg_item_set.h"

// This target compiles narrow literals as code page 936, as the log writes them.
namespace {

constexpr uint32_t kDevId = 7;
constexpr uint32_t kMsgId = 40;
constexpr const char* kUser = "alice";
// One character of two bytes in code page 936.
const std::string kWide = "通";

class ColumnTextsTest : public storetest::WriterTest {
protected:
  ColumnTextsTest()
      : WriterTest({DovrelSchema::kCustomDev, DovrelSchema::kCnfg, DovrelSchema::kCnfgItem,
                    DovrelSchema::kMsg, DovrelSchema::kSubMsg})
  {
  }

public:
  DovrelContext& Service() { return dovrel; }
  // One configuration item whose texts are plain; `set` puts the text under test in place.
  static IDovrel::CfgGroupMap Items(const std::function<void(CCnfgItem&)>& set)
  {
    CCnfgItem item;
    item.CnfgType = CnfgType::Str;
    item.GroupStr = "Unit";
    item.GroupName = "unit";
    item.Path = "Unit\\Name";
    item.Name = "name";
    item.DefaultValue = "x";
    item.Value = "y";
    set(item);
    IDovrel::CfgGroupMap items;
    items[item.GroupStr][item.Path] = item;
    return items;
  }
  bool SaveItem(const std::function<void(CCnfgItem&)>& set)
  {
    return DovrelStore::SaveUsrCnfg(dovrel, kUser, Items(set));
  }
  bool SaveDefinition(const std::function<void(CCnfgItem&)>& set)
  {
    CCnfgItemSet items;
    items.Defined() = Items(set);
    return DovrelStore::SaveCfgInfo(dovrel, items, kUser);
  }
  bool SaveSubName(const std::string& text)
  {
    VYK90::MsgInfo msg;
    msg.Init();
    msg.msg_id = kMsgId;
    VYK90::SubMsgInfo sub;
    sub.Init();
    sub.msg_id = kMsgId;
    sub.msg_sub_id = 1;
    std::memcpy(sub.msg_sub_name, text.data(), std::min(text.size(), sizeof sub.msg_sub_name));
    msg.subs = {sub};
    return DovrelStore::SaveMsgInfo(dovrel, msg);
  }
};

struct TextColumn {
  const char* base;
  const char* column;
  bool takesZero;  // the writer's argument can carry a zero byte
  bool (*store)(ColumnTextsTest& t, const std::string& text);
  const char* readBack;  // the stored text
};

const TextColumn kColumns[] = {
    {DovrelSchema::kCustomDev, "custom_name", false,
     [](ColumnTextsTest& t, const std::string& s) {
       return DovrelStore::SaveCustomDevName(t.Service(), kDevId, s.c_str(), "bob");
     },
     "select custom_name from vyk902_custom_dev"},
    {DovrelSchema::kCustomDev, "user_name", false,
     [](ColumnTextsTest& t, const std::string& s) {
       return DovrelStore::SaveCustomDevName(t.Service(), kDevId, "lab-3", s.c_str());
     },
     "select user_name from vyk902_custom_dev"},
    {DovrelSchema::kCnfg, "usr_name", false,
     [](ColumnTextsTest& t, const std::string& s) {
       return DovrelStore::SaveUsrCnfg(t.Service(), s.c_str(),
                                       ColumnTextsTest::Items([](auto&) {}));
     },
     "select usr_name from vyk902_cnfg"},
    {DovrelSchema::kCnfg, "cnfg_value", true,
     [](ColumnTextsTest& t, const std::string& s) {
       return t.SaveItem([&](CCnfgItem& i) { i.Value = s; });
     },
     "select cnfg_value from vyk902_cnfg"},
    {DovrelSchema::kCnfgItem, "cnfg_path", true,
     [](ColumnTextsTest& t, const std::string& s) {
       return t.SaveItem([&](CCnfgItem& i) { i.Path = s; });
     },
     "select cnfg_path from vyk902_cnfgitem"},
    {DovrelSchema::kCnfgItem, "cnfg_groupstr", true,
     [](ColumnTextsTest& t, const std::string& s) {
       return t.SaveDefinition([&](CCnfgItem& i) { i.GroupStr = s; });
     },
     "select cnfg_groupstr from vyk902_cnfgitem"},
    {DovrelSchema::kCnfgItem, "cnfg_group", true,
     [](ColumnTextsTest& t, const std::string& s) {
       return t.SaveItem([&](CCnfgItem& i) { i.GroupName = s; });
     },
     "select cnfg_group from vyk902_cnfgitem"},
    {DovrelSchema::kCnfgItem, "cnfg_name", true,
     [](ColumnTextsTest& t, const std::string& s) {
       return t.SaveDefinition([&](CCnfgItem& i) { i.Name = s; });
     },
     "select cnfg_name from vyk902_cnfgitem"},
    {DovrelSchema::kCnfgItem, "cnfg_desc", true,
     [](ColumnTextsTest& t, const std::string& s) {
       return t.SaveItem([&](CCnfgItem& i) { i.Des = s; });
     },
     "select cnfg_desc from vyk902_cnfgitem"},
    {DovrelSchema::kCnfgItem, "default_val", true,
     [](ColumnTextsTest& t, const std::string& s) {
       return t.SaveItem([&](CCnfgItem& i) { i.DefaultValue = s; });
     },
     "select default_val from vyk902_cnfgitem"},
    {DovrelSchema::kCnfgItem, "cnfg_regex", true,
     [](ColumnTextsTest& t, const std::string& s) {
       return t.SaveDefinition([&](CCnfgItem& i) { i.Regex = s; });
     },
     "select cnfg_regex from vyk902_cnfgitem"},
    {DovrelSchema::kCnfgItem, "val_option", true,
     [](ColumnTextsTest& t, const std::string& s) {
       return t.SaveItem([&](CCnfgItem& i) { i.Options = {s}; });
     },
     "select val_option from vyk902_cnfgitem"},
    {DovrelSchema::kCnfgItem, "val_option_ui", true,
     [](ColumnTextsTest& t, const std::string& s) {
       return t.SaveDefinition([&](CCnfgItem& i) { i.OptionsForUI = {s}; });
     },
     "select val_option_ui from vyk902_cnfgitem"},
    {DovrelSchema::kSubMsg, "msg_sub_name", false,
     [](ColumnTextsTest& t, const std::string& s) { return t.SaveSubName(s); },
     "select msg_sub_name from vyk90_sub_msg"},
};

std::string Where(const TextColumn& c)
{
  return std::string(c.base) + "." + c.column;
}

TEST_F(ColumnTextsTest, EveryWritersTextsAreCheckedAgainstTheirColumns)
{
  ASSERT_EQ(kWide.size(), 2u);
  for (const TextColumn& c : kColumns) {
    const std::optional<DovrelSchema::ColumnLimit> limit =
        DovrelSchema::FindColumnLimit(c.base, c.column);
    ASSERT_TRUE(limit && limit->isText) << Where(c);
    const size_t n = limit->maxBytes;
    struct Text {
      const char* what;
      std::string text;
      const char* says;  // "" for a text that is stored
    } texts[] = {
        {"one byte over", std::string(n + 1, 'a'), "文本超出列宽"},
        {"over by a trailing space", std::string(n, 'a') + " ", "文本超出列宽"},
        {"a character cut by the limit", std::string(n - 1, 'a') + kWide, "文本超出列宽"},
        {"a zero byte", std::string("ab\0cd", 5), "文本含有零字节"},
        {"exactly the limit", std::string(n - 2, 'a') + kWide, ""},
    };
    for (const Text& t : texts) {
      SCOPED_TRACE(Where(c) + ", " + t.what);
      if (t.text.find('\0') != std::string::npos && !c.takesZero)
        continue;
      ASSERT_TRUE(Run(SqlStatement("delete from {}").Name(c.base)));
      dbtest::LogCapture log;
      const bool stored = c.store(*this, t.text);
      EXPECT_EQ(stored, *t.says == '\0');
      if (stored) {
        EXPECT_TRUE(Column(c.readBack) == std::vector<std::string>{t.text});
        continue;
      }
      EXPECT_TRUE(Column(c.readBack).empty());
      const std::string line = log.Text();
      const std::string names = std::string(t.says) + ", 不写入: " + Where(c);
      EXPECT_NE(line.find(names), std::string::npos) << line;
      if (t.text.find('\0') == std::string::npos) {
        const std::string sizes =
            ", " + std::to_string(t.text.size()) + " 字节, 上限 " + std::to_string(n) + " 字节";
        EXPECT_NE(line.find(names + sizes), std::string::npos) << line;
      }
      EXPECT_EQ(line.find("aaaa"), std::string::npos) << "the text itself is never logged";
    }
  }
}

// The server keeps a CHAR column's text without its trailing spaces (it pads the column and
// strips the padding when read), a VARCHAR column's text with them. Texts of CHAR columns are
// stored as they come; one that ends in spaces reads back without them.
TEST_F(ColumnTextsTest, TrailingSpacesStayInVarcharColumnsOnlyWhenReadBack)
{
  ASSERT_TRUE(DovrelStore::SaveCustomDevName(dovrel, kDevId, "lab 3  ", "bob "));
  EXPECT_EQ(Column("select concat('[', custom_name, '|', user_name, ']') from vyk902_custom_dev"),
            std::vector<std::string>{"[lab 3|bob]"});
  ASSERT_TRUE(SaveItem([](CCnfgItem& i) { i.Value = "y  "; }));
  EXPECT_EQ(Column("select concat('[', cnfg_value, ']') from vyk902_cnfg"),
            std::vector<std::string>{"[y  ]"});
}

}  // namespace
