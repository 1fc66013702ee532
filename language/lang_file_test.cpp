// The language file that ships with the program (language/VYKLang.xml, copied beside Ketrin by
// the build), loaded as the language commands load it: every text that a language file can reach
// has an English text, plain ASCII and not its key name, that takes the same format values in the
// same order as the built-in text and keeps its line breaks and tabs.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "language/lang_keys.h"
#include "language/multi_lang.h"

namespace lang_file_test {

using namespace MultiLang;

// Texts that keep their built-in Chinese text whatever the file says, and why.
struct KeptText {
  int32_t first;
  int32_t last;
  const char* reason;
};
const KeptText kKeptTexts[] = {
    {1, 1, "the undefined text: the loader passes over every item of its key"},
    {1395, 1395, "no key: an installer message"},
    {2297, 2298, "no key: the calibration labels for adding and deleting"},
    {2715, 2715, "no key: a fragment of the client's device line"},
    {2919, 2920, "no key: two display modes of the client"},
    {3442, 3450, "no key: a network-credentials prompt"},
    {4566, 4569, "no key: report kinds and a report message"},
};

bool IsKept(int32_t id)
{
  return std::any_of(std::begin(kKeptTexts), std::end(kKeptTexts),
                     [id](const KeptText& k) { return id >= k.first && id <= k.last; });
}

// The printf conversions of a text in order, as written ("%%" included).
std::vector<std::string> Conversions(const std::string& text)
{
  static const std::regex conversion(
      R"(%[-+ #0]*(\*|\d+)?(\.(\*|\d+))?(I64|I32|hh|h|ll|l|L|I)?[diouxXeEfgGcCsSpn%])");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), conversion);
       it != std::sregex_iterator(); ++it)
    out.push_back(it->str());
  return out;
}

// The line breaks and tabs of a text in order.
std::string Breaks(const std::string& text)
{
  std::string out;
  std::copy_if(text.begin(), text.end(), std::back_inserter(out),
               [](char c) { return c == '\r' || c == '\n' || c == '\t'; });
  return out;
}

struct Mismatch {
  int32_t id;
  std::string key;
  std::string what;
  std::string text;
};

std::string TableOf(const std::vector<Mismatch>& mismatches)
{
  std::ostringstream out;
  for (const Mismatch& m : mismatches)
    out << m.id << '\t' << m.key << '\t' << m.what << '\t' << m.text << '\n';
  return out.str();
}

// What is wrong with the English text of an id; empty when nothing is.
std::string Fault(const std::string& english, const std::string& builtin, const std::string& key)
{
  if (english.empty() && !builtin.empty())
    return "empty";
  if (english == key)
    return "key name";
  if (std::any_of(english.begin(), english.end(),
                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    return "code page 936 byte";
  if (Conversions(english) != Conversions(builtin))
    return "format values differ";
  if (Breaks(english) != Breaks(builtin))
    return "line breaks or tabs differ";
  return std::string();
}

class ShippedLangFileTest : public ::testing::Test {
protected:
  // The built-in tables with every English text replaced by a marker, so that a text that the
  // file leaves alone shows.
  void SetUp() override
  {
    saved_ = Mng().LangTables();
    savedPath_ = Mng().GetLangFilePath();
    LangTableMap tables = *saved_;
    for (const DefaultLangText& t : DefaultLangTexts()) {
      for (LangType type = 0; type < kLangCount; ++type)
        tables[type].Texts[t.Id] = std::string(t.Text);
      tables[kLangEn].Texts[t.Id] = kMarker;
    }
    Mng().PublishLangTables(std::move(tables));
    Mng().SetCurLangType(kLangCh);
  }
  void TearDown() override
  {
    Mng().PublishLangTables(*saved_);
    Mng().SetLangFilePath(savedPath_);
    Mng().SetCurLangType(kLangCh);
  }
  static MultiLangMng& Mng() { return MultiLangMng::Instance(); }

  static constexpr const char* kMarker = "\x01untouched";
  std::shared_ptr<const LangTableMap> saved_;
  std::string savedPath_;
};

TEST_F(ShippedLangFileTest, EveryReachableTextHasAnEnglishTextThatKeepsItsFormat)
{
  std::string err;
  ASSERT_TRUE(Mng().LoadLangPack(kLangEn, KETRIN_LANG_FILE, err)) << err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(Mng().GetCurLangType(), kLangEn);
  const LangTableMap tables = *Mng().LangTables();
  EXPECT_EQ(tables.at(kLangEn).LangTypeStr, "English");
  EXPECT_TRUE(tables.at(kLangEn).IsEnable);

  std::map<int32_t, std::string> keys;
  for (const LangKeyRow& row : LangKeyRows())
    keys.emplace(row.Id, std::string(row.Key));

  std::vector<Mismatch> mismatches;
  for (const DefaultLangText& t : DefaultLangTexts()) {
    const std::string& english = tables.at(kLangEn).Texts.at(t.Id);
    const std::string key = keys.count(t.Id) ? keys[t.Id] : std::string();
    if (IsKept(t.Id)) {
      // The loader cannot reach them: the marker stays.
      if (english != kMarker)
        mismatches.push_back({t.Id, key, "reached though kept", english});
      continue;
    }
    if (english == kMarker) {
      mismatches.push_back({t.Id, key, "no English text", std::string(t.Text)});
      continue;
    }
    if (std::string fault = Fault(english, std::string(t.Text), key); !fault.empty())
      mismatches.push_back({t.Id, key, fault, english});
  }
  EXPECT_TRUE(mismatches.empty()) << "id\tkey\twhat\ttext\n" << TableOf(mismatches);
  // The other languages are not in the file.
  for (LangType type : {kLangCh, kLangFr, kLangJp, kLangKorean, kLangRus}) {
    for (const DefaultLangText& t : DefaultLangTexts())
      ASSERT_EQ(tables.at(type).Texts.at(t.Id), t.Text) << type << " " << t.Id;
  }
}

// The checks above, on texts that show each fault.
TEST(ShippedLangFileChecks, EachFaultIsFound)
{
  struct Case {
    const char* english;
    const char* builtin;
    const char* fault;
  };
  const Case cases[] = {
      {"Channel %d of %s", "通道 %d / %s", ""},
      {"Rate 100%%", "比例 100%%", ""},
      {"Line one\r\nline two", "第一行\r\n第二行", ""},
      {"", "", ""},
      {"", "电压", "empty"},
      {"SysCnfg_Save", "SysCnfg_Save", "key name"},
      {"Voltage 电压", "电压", "code page 936 byte"},
      {"%s of channel %d", "通道 %d 的 %s", "format values differ"},
      {"Value %.2lf", "值 %0.2lf", "format values differ"},
      {"Value %d", "值 %I64d", "format values differ"},
      {"Header\tline", "表头\t行\r\n", "line breaks or tabs differ"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Fault(c.english, c.builtin, "SysCnfg_Save"), c.fault) << c.english;
}

// What the generator of the shipped file writes for texts that need escaping (quotes, markup
// characters, line breaks, tabs, a backslash, blanks at both ends) loads back byte for byte, and a
// key listed twice is written once.
TEST_F(ShippedLangFileTest, GeneratedTextsLoadBackExactly)
{
  std::string err;
  ASSERT_TRUE(Mng().LoadLangPack(kLangEn, KETRIN_GENERATED_LANG_FILE, err)) << err;
  const LangTableMap tables = *Mng().LangTables();
  const std::map<int32_t, std::string> expected = {
      {2, "Client & \"server\" <main> 'x'"},
      {981, "Current change value"},
      {1614, "  Two\r\nlines \\ back\tslash  "},
  };
  std::map<int32_t, std::string> loaded;
  for (const auto& [id, text] : tables.at(kLangEn).Texts)
    if (text != kMarker)
      loaded.emplace(id, text);
  EXPECT_EQ(loaded, expected);
}

}  // namespace lang_file_test
