// Tests of the language manager and its built-in text table. This file is compiled with
// -fexec-charset=GBK, so the Chinese literals below are the code page 936 bytes the manager holds.
#include "language/multi_lang.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <latch>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "logging/log_file.h"

namespace {

using MultiLang::LangTableMap;
using MultiLang::LangType;
using MultiLang::MultiLangMng;

MultiLangMng& Mng()
{
  return MultiLangMng::Instance();
}

// Every test starts from the tables as constructed with Chinese current, and puts them back.
class MultiLangTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    saved_ = Mng().LangTables();
    Mng().SetCurLangType(MultiLang::kLangCh);
  }
  void TearDown() override
  {
    Mng().PublishLangTables(*saved_);
    Mng().SetCurLangType(MultiLang::kLangCh);
  }

  std::shared_ptr<const LangTableMap> saved_;
};

struct Spot {
  int id;
  const char* text;
};

// Texts whose exact bytes callers rely on (captions, names built into messages, log events,
// shared texts, texts with blanks, line breaks and tabs), from every range of the table.
const Spot kSpots[] = {
    {0, "无效字符串枚举值"},
    {1, "未定义的"},
    {2, "VYK客户端"},
    {17, "语言"},
    {258, "通道颜色"},
    {295, "未定义"},
    {308, "暂停"},
    {319, "条件参数(客户端内部使用)"},
    {320, "无效工步类型"},
    {334, "测试完成"},
    {346, "无效测试数据类型"},
    {378, "设备ID"},
    {403, "无效查询条件"},
    {526, ""},
    {577, "无效单位类型"},
    {590, "测试完成"},
    {595, "暂停"},
    {599, "搜索单元"},
    {676, "校准时, 网络错误"},
    {677, "校准时, 网络错误"},
    {735, "未定义错误码"},
    {736, "通道未上传数据，为防止数据丢失，中位机暂停测试！"},
    {759, "软件版本过低: "},
    {760, "请使用 "},
    {842, "不足:"},
    {1141, "打包错误, 缓冲区长度过小:"},
    {1151, "设备信息:"},
    {1156, "辅助通道记录数据:"},
    {1192, "配置项"},
    {1395, "已安装监控服务, 升级时必须一并升级"},
    {1605, "工步号"},
    {1614, "输入子设备号无效, 子设备号必\r\n须大于 0 小于等于"},
    {1619,
     "日志序号\t设备序列号\t设备名称\t设备号\t通道号\t时间\t日志类型\t日志描述\t测试编号\t"
     "工步号\t工步类型\t记录序号\t工步执行时间\t电压\t电流\t用户名\t主机名\tIP\r\n"},
    {1906, "版本 "},
    {1916, "关于 "},
    {2034, "登录"},
    {2689, "通道复位"},
    {2742, "启动工步失败!"},
    {3211, "校准工装超时"},
    {3212, "启动服务成功"},
    {3252, "工步重置"},
    {3255, ""},
    {3285, ""},
    {3455, "删除历史数据"},
    {4551, "历史数据接续"},
    {4654, "电压低于下限告警"},
    {4697, "电压波动保护"},
    {4698, "电流波动保护"},
    {4704, "ADC故障"},
    // Ids whose wording is not settled carry their key name, or "Text_<id>" without a key.
    {4, "SysCnfg_DlgStepEdr"},
    {2715, "Text_2715"},
};

const int kAbsentIds[] = {1058, 1059, 3025, -1, 4705, INT32_MIN, INT32_MAX};

TEST(DefaultTextTable, HoldsEveryIdButTheThreeWithoutText)
{
  const auto texts = MultiLang::DefaultLangTexts();
  ASSERT_EQ(texts.size(), 4702u);
  std::vector<int> ids;
  std::vector<int> empty;
  for (const auto& e : texts) {
    ids.push_back(e.Id);
    if (e.Text.empty())
      empty.push_back(e.Id);
  }
  std::vector<int> expected;
  for (int id = 0; id <= MultiLang::kMaxTextId; ++id) {
    if (id != 1058 && id != 1059 && id != 3025)
      expected.push_back(id);
  }
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(empty, (std::vector<int>{526, 3255, 3285}));
}

TEST(DefaultTextTable, DefaultLangStrFindsTextsAndReportsAbsence)
{
  for (const Spot& s : kSpots) {
    const auto text = MultiLangMng::DefaultLangStr(s.id);
    ASSERT_TRUE(text.has_value()) << s.id;
    EXPECT_EQ(*text, s.text) << s.id;
  }
  for (int id : kAbsentIds) {
    EXPECT_FALSE(MultiLangMng::DefaultLangStr(id).has_value()) << id;
  }
}

TEST(DefaultTextTable, EveryKeyedIdButOneHasATextSoALanguageFileCanReachIt)
{
  // A language file only replaces texts that exist; 3025 is the one keyed id without a text.
  for (const auto& [key, id] : Mng().LangKeyMap()) {
    EXPECT_EQ(MultiLangMng::DefaultLangStr(id).has_value(), id != 3025) << key;
  }
}

TEST(DefaultTextTable, TextsAreValidGbk)
{
  // Every lead byte of a double-byte character is followed by a trail byte of code page 936, so a
  // window's conversion to wide text never meets a broken character.
  for (const auto& e : MultiLang::DefaultLangTexts()) {
    const std::string_view t = e.Text;
    for (size_t i = 0; i < t.size(); ++i) {
      const auto b = static_cast<unsigned char>(t[i]);
      if (b < 0x80)
        continue;
      ASSERT_TRUE(b >= 0x81 && b <= 0xFE) << e.Id;
      ASSERT_LT(i + 1, t.size()) << e.Id;
      const auto trail = static_cast<unsigned char>(t[++i]);
      ASSERT_TRUE(trail >= 0x40 && trail <= 0xFE && trail != 0x7F) << e.Id;
    }
  }
}

TEST_F(MultiLangTest, ConstructionGivesSixLanguagesWithTheDefaults)
{
  const auto tables = Mng().LangTables();
  ASSERT_EQ(tables->size(), 6u);
  LangType expect = 0;
  for (const auto& [lang, table] : *tables) {
    EXPECT_EQ(lang, expect++);
    EXPECT_EQ(table.IsEnable, lang == 0 || lang == 1) << lang;
    EXPECT_TRUE(table.LangTypeStr.empty()) << lang;
    ASSERT_EQ(table.Texts.size(), 4702u) << lang;
    for (const auto& e : MultiLang::DefaultLangTexts()) {
      const auto it = table.Texts.find(e.Id);
      ASSERT_NE(it, table.Texts.end()) << lang << " " << e.Id;
      ASSERT_EQ(it->second, e.Text) << lang << " " << e.Id;
    }
  }
  EXPECT_EQ(Mng().GetCurLangType(), 0);
}

TEST_F(MultiLangTest, LanguageFilePathIsTheProgramFolderAndFileName)
{
  const std::string path = Mng().GetLangFilePath();
  const std::string name = "VYKLang.xml";
  ASSERT_GT(path.size(), name.size());
  EXPECT_EQ(path.substr(path.size() - name.size()), name);
  EXPECT_EQ(path[path.size() - name.size() - 1], '/');
}

TEST_F(MultiLangTest, LookupGivesTheDefaultInEveryLanguage)
{
  for (LangType lang = 0; lang < MultiLang::kLangCount; ++lang) {
    Mng().SetCurLangType(lang);
    for (const Spot& s : kSpots) {
      EXPECT_EQ(Mng().GetLangStr(s.id), s.text) << "language " << lang << " id " << s.id;
    }
    for (int id : kAbsentIds) {
      EXPECT_EQ(Mng().GetLangStr(id), "") << "language " << lang << " id " << id;
    }
    EXPECT_EQ(Mng().GetCurLangType(), lang);
  }
}

TEST_F(MultiLangTest, LookupFollowsTheCurrentLanguageAndLanguagesAreIndependent)
{
  LangTableMap tables = *Mng().LangTables();
  tables[1].Texts[2] = "VYK Client";
  tables[3].Texts[17] = "Gengo";
  Mng().PublishLangTables(std::move(tables));

  const struct {
    LangType lang;
    const char* id2;
    const char* id17;
  } cases[] = {
      {0, "VYK客户端", "语言"},  {1, "VYK Client", "语言"}, {2, "VYK客户端", "语言"},
      {3, "VYK客户端", "Gengo"}, {4, "VYK客户端", "语言"},  {5, "VYK客户端", "语言"},
  };
  for (const auto& c : cases) {
    Mng().SetCurLangType(c.lang);
    EXPECT_EQ(Mng().GetLangStr(2), c.id2) << c.lang;
    EXPECT_EQ(Mng().GetLangStr(17), c.id17) << c.lang;
  }
}

TEST_F(MultiLangTest, ReturnedTextIsACopyThatOutlivesAPublish)
{
  Mng().SetCurLangType(1);
  const std::string before = Mng().GetLangStr(2);
  LangTableMap tables = *Mng().LangTables();
  tables[1].Texts[2] = "changed";
  Mng().PublishLangTables(std::move(tables));
  EXPECT_EQ(before, "VYK客户端");
  EXPECT_EQ(Mng().GetLangStr(2), "changed");
}

// A snapshot put back is what the readers see again, this thread's cached one included.
TEST_F(MultiLangTest, ASnapshotPutBackIsSeenAgainAndNoSnapshotChangesNothing)
{
  Mng().SetCurLangType(1);
  const std::shared_ptr<const LangTableMap> before = Mng().LangTables();
  const std::string text = Mng().GetLangStr(2);
  LangTableMap tables = *before;
  tables[1].Texts[2] = "changed";
  Mng().PublishLangTables(std::move(tables));
  ASSERT_EQ(Mng().GetLangStr(2), "changed");
  Mng().PublishLangTables(before);
  EXPECT_EQ(Mng().LangTables(), before);
  EXPECT_EQ(Mng().GetLangStr(2), text);
  Mng().PublishLangTables(std::shared_ptr<const LangTableMap>());
  EXPECT_EQ(Mng().LangTables(), before);
}

TEST_F(MultiLangTest, LanguageIdForMessageBoxes)
{
  const int expected[] = {2052, 1033, 2052, 2052, 2052, 2052};
  for (LangType lang = 0; lang < 6; ++lang) {
    Mng().SetCurLangType(lang);
    EXPECT_EQ(Mng().GetLangId(), expected[lang]) << lang;
  }
}

// The built-in tables are built on first need: tables published before any text was asked for
// are what the readers see, never replaced by the defaults built after them. Run in a process of
// its own, in which nothing has asked for a text yet.
TEST(MultiLangFirstUse, TablesPublishedFirstAreNotReplacedByTheDefaults)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        EXPECT_EQ(Mng().GetCurLangType(), MultiLang::kLangCh);
        LangTableMap mine;
        mine[MultiLang::kLangCh].IsEnable = true;
        mine[MultiLang::kLangCh].Texts[1] = "mine";
        Mng().PublishLangTables(mine);
        const bool kept = Mng().GetLangStr(1) == "mine" && Mng().GetLangStr(2).empty() &&
                          Mng().LangTables()->size() == 1;
        std::_Exit(kept ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(MultiLangNames, LangTypeToStrAndBack)
{
  const struct {
    LangType type;
    const char* name;
  } names[] = {{0, "Ch"}, {1, "En"}, {2, "Fr"}, {3, "Jp"}, {4, "Korean"}, {5, "Rus"}};
  for (const auto& n : names) {
    EXPECT_EQ(MultiLangMng::LangTypeToStr(n.type), n.name);
    EXPECT_EQ(MultiLangMng::StrToLangType(n.name), n.type);
  }
  for (LangType bad : {6, 7, -1, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(MultiLangMng::LangTypeToStr(bad), "Invld") << bad;
  }
  for (const char* other : {"en", "EN", "Invld", "", "Rus ", " Ch", "Korea", "KoreanX"}) {
    EXPECT_EQ(MultiLangMng::StrToLangType(other), 0) << other;
  }
}

// Points the process log at a fresh folder and returns the text of every log file there.
class LogCapture {
public:
  LogCapture()
  {
    dir_ =
        std::filesystem::temp_directory_path() / ("multi_lang_log_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    CLogFile::GetInstance().SetLogName((dir_.string() + "/lang_").c_str());
  }
  ~LogCapture()
  {
    CLogFile::GetInstance().Close();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Text() const
  {
    std::string all;
    for (const auto& f : std::filesystem::directory_iterator(dir_)) {
      std::ifstream in(f.path(), std::ios::binary);
      all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return all;
  }

private:
  std::filesystem::path dir_;
};

size_t CountOf(const std::string& text, const std::string& what)
{
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

TEST_F(MultiLangTest, MissingLanguageFallsBackToChineseAndWarnsOnce)
{
  LogCapture log;
  LangTableMap tables = *Mng().LangTables();
  tables[0].Texts[2] = "chinese";
  tables[1].Texts[2] = "english";
  Mng().PublishLangTables(std::move(tables));

  Mng().m_CurLangType = 7;
  EXPECT_EQ(Mng().GetLangStr(2), "chinese");
  EXPECT_EQ(Mng().GetCurLangType(), 0);
  EXPECT_EQ(Mng().GetLangStr(2), "chinese");
  EXPECT_EQ(Mng().GetLangStr(4705), "");

  const std::string text = log.Text();
  EXPECT_EQ(CountOf(text, "MultiLang::MultiLangMng::GetLangStr: 未找到对应的语言类型7"), 1u)
      << text;
  EXPECT_EQ(CountOf(text, "未找到对应的语言类型"), 1u) << text;
}

TEST_F(MultiLangTest, MissingLanguageMetByManyThreadsWarnsOnce)
{
  // Threads released together all meet the missing language; only one of them may log it.
  LogCapture log;
  constexpr int kRounds = 40;
  constexpr int kThreads = 8;
  std::atomic<int> wrong{0};
  for (int round = 0; round < kRounds; ++round) {
    Mng().m_CurLangType = -3;
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        start.arrive_and_wait();
        if (Mng().GetLangStr(2) != "VYK客户端")
          ++wrong;
      });
    }
    for (auto& t : threads)
      t.join();
    ASSERT_EQ(Mng().GetCurLangType(), 0);
  }
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(CountOf(log.Text(), "未找到对应的语言类型-3"), static_cast<size_t>(kRounds));
}

TEST_F(MultiLangTest, MissingChineseTableTooGivesEmptyText)
{
  LogCapture log;
  LangTableMap tables = *Mng().LangTables();
  tables.erase(0);
  tables.erase(4);
  Mng().PublishLangTables(std::move(tables));
  Mng().SetCurLangType(4);
  EXPECT_EQ(Mng().GetLangStr(2), "");
  EXPECT_EQ(Mng().GetCurLangType(), 0);
  EXPECT_EQ(Mng().GetLangStr(2), "");
  EXPECT_EQ(CountOf(log.Text(), "未找到对应的语言类型4"), 1u);
  EXPECT_EQ(CountOf(log.Text(), "未找到对应的语言类型0"), 1u);
}

TEST_F(MultiLangTest, AbsentIdsGiveEmptyTextWithoutALogLine)
{
  LogCapture log;
  for (LangType lang : {0, 1, 5}) {
    Mng().SetCurLangType(lang);
    for (int id : kAbsentIds)
      EXPECT_EQ(Mng().GetLangStr(id), "") << id;
  }
  EXPECT_EQ(log.Text().find("GetLangStr"), std::string::npos);
}

TEST_F(MultiLangTest, ReadersSeeWholeTablesWhileTextsArePublished)
{
  // A reader on another thread sees either the tables before a publish or those after it; every
  // text it receives is one that some published table held.
  Mng().SetCurLangType(1);
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        const std::string s = Mng().GetLangStr(2);
        if (s != "VYK客户端" && s.rfind("round ", 0) != 0)
          ++bad;
      }
    });
  }
  for (int round = 0; round < 2000; ++round) {
    // Small tables keep each publish cheap, so that many of them meet the readers.
    LangTableMap tables;
    tables[1].Texts[2] = "round " + std::to_string(round) + std::string(40, 'x');
    Mng().PublishLangTables(std::move(tables));
  }
  stop = true;
  for (auto& t : readers)
    t.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
