/*
 * Runs the language-file loader against the process-wide MultiLangMng and calls its pure helpers
 * (FormatArgSignature, SameFormatArgs, LenientInt) directly. A loader case writes a small XML file
 * into its own temporary folder, or takes the fixture file, calls LoadLangPack, and then compares
 * the result, the error text, the current language, the remembered path and a snapshot of the
 * tables. The manager outlives each case, so LangPackTest publishes built-in tables before and
 * after it, and outcomes are mostly stated as differences from the built-in texts. The two logging
 * cases redirect the CLogFile singleton into that folder and close it before they read the log
 * back.
 */
#include "language/lang_pack.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "language/lang_keys.h"
#include "language/multi_lang.h"
#include "logging/log_file.h"
#include "platform/base/codepage.h"

namespace MultiLang {
namespace {

namespace fs = std::filesystem;

// The built-in state of the manager: Chinese texts in all six languages, 0 and 1 enabled.
LangTableMap BuiltInTables()
{
  // Filled once and then copied into each language. emplace keeps the first text of an id, so a
  // repeated id in the default list would not replace the earlier entry.
  LangTable base;
  for (const DefaultLangText& t : DefaultLangTexts())
    base.Texts.emplace(t.Id, std::string(t.Text));
  LangTableMap tables;
  for (LangType type = 0; type < kLangCount; ++type) {
    tables[type] = base;
    tables[type].IsEnable = type <= kLangEn;
  }
  return tables;
}

std::string Builtin(int32_t id)
{
  // value() throws when the id has no built-in text, so a wrong id in a test fails at once instead
  // of comparing as an empty text.
  return std::string(MultiLangMng::DefaultLangStr(id).value());
}

// Ids whose text in one language differs from the built-in text.
std::map<int32_t, std::string> ChangedTexts(const LangTableMap& tables, LangType type)
{
  // Walks the ids that the table holds, so a text missing from the table is not reported as
  // changed; the fixture test compares the table's size for that.
  std::map<int32_t, std::string> changed;
  for (const auto& [id, text] : tables.at(type).Texts) {
    if (text != Builtin(id))
      changed[id] = text;
  }
  return changed;
}

// Puts the process-wide manager back into its built-in state around every test, and gives each
// test a temporary folder for the files it writes.
class LangPackTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The process id keeps test processes that run side by side apart, and the test name keeps the
    // cases of one process apart.
    dir_ = fs::temp_directory_path() /
           ("lang_pack_test_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    // Read before the case can load anything, because a successful load replaces the manager's
    // path and Reset does not restore it.
    saved_path_ = Mng().GetLangFilePath();
    Reset();
  }
  void TearDown() override
  {
    Reset();
    Mng().SetLangFilePath(saved_path_);
    // Removed last: should remove_all throw, the manager is already back in its built-in state for
    // the next case.
    fs::remove_all(dir_);
  }
  static void Reset()
  {
    // Covers the tables and the current language but not the remembered path, which callers
    // restore themselves where it matters.
    Mng().PublishLangTables(BuiltInTables());
    Mng().SetCurLangType(kLangCh);
  }
  static MultiLangMng& Mng() { return MultiLangMng::Instance(); }
  // Returns a copy, so a result kept in a variable shows the state at the time of the call and
  // does not follow later loads.
  static LangTableMap Tables() { return *Mng().LangTables(); }

  std::string Write(const std::string& name, const std::string& bytes)
  {
    const fs::path p = dir_ / name;
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before the path reaches the loader. Binary mode keeps them exactly as given, and a second
    // write under one name replaces the first.
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  // A file of the usual frame around the given "Lang" elements.
  std::string WriteLangs(const std::string& langs)
  {
    // The elements go in unescaped, so a caller can pass several of them or leave attributes out.
    // The file name is fixed: a second call within one case overwrites the file of the first.
    return Write("VYKLang.xml", "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<root><MultiLang>" +
                                    langs + "</MultiLang></root>\n");
  }

  fs::path dir_;
  std::string saved_path_;
};

// The bytes of every file in a log folder.
std::string ReadLogFolder(const fs::path& dir)
{
  std::string log;
  // The folder's entries come in no particular order, so text from different log files may be
  // joined in any sequence. The cases therefore count occurrences and do not compare positions.
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    log.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return log;
}

size_t Occurrences(const std::string& text, const std::string& needle)
{
  size_t n = 0;
  // Moves on by one character after a match, so overlapping matches count too: "aa" occurs twice
  // in "aaa".
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
    ++n;
  return n;
}

// Built from the path the compiler saw for this source, so the test data must still lie beside it
// when the tests run.
const std::string kFixture =
    (fs::path(__FILE__).parent_path() / "testdata/lang/ch_en.xml").string();

TEST_F(LangPackTest, FixtureChangesExactlyTheNamedTextsAndSwitchesBothWays)
{
  std::string err;
  ASSERT_TRUE(Mng().LoadLangPack(kLangEn, kFixture, err)) << err;
  EXPECT_EQ(Mng().GetCurLangType(), kLangEn);
  EXPECT_EQ(Mng().GetLangFilePath(), kFixture);
  EXPECT_EQ(err, "");

  const LangTableMap tables = Tables();
  // Compared as a whole map, so a text that changed without being listed fails the test just as a
  // listed one that did not change.
  const std::map<int32_t, std::string> english = {
      {0, ""},  // an empty value sets the empty text
      {2, "VYK Client"},
      {6, "Log 100%%"},  // "%%" takes no argument
      {17, "Language"},
      {296, "CC Charge"},
      {297, "CC Discharge & more"},  // entities are decoded
      {577, "Invalid unit 单位"},    // code page 936 bytes as written
      {4697, "Voltage fluctuation protection"},
  };
  // Passed over: the undefined text's key, unknown keys (case counts, only the first attribute
  // is read), an item without attributes, a key whose id has no text (3025), and a text that
  // would take an argument its built-in text does not ("Calibration %s" for id 5).
  EXPECT_EQ(ChangedTexts(tables, kLangEn), english);
  // The request was for English, yet the Chinese element of the file was applied as well: a load
  // takes in the whole file, and the requested type decides only what becomes current.
  const std::map<int32_t, std::string> chinese = {{2, "VYK客户端程序"}, {296, "恒流充电(CC)"}};
  EXPECT_EQ(ChangedTexts(tables, kLangCh), chinese);
  for (LangType type = kLangFr; type <= kLangRus; ++type) {
    EXPECT_TRUE(ChangedTexts(tables, type).empty()) << type;
    EXPECT_EQ(tables.at(type).LangTypeStr, "");
    EXPECT_FALSE(tables.at(type).IsEnable);
  }
  EXPECT_EQ(tables.at(kLangEn).LangTypeStr, "English");
  EXPECT_EQ(tables.at(kLangCh).LangTypeStr, "简体中文");
  // An unchanged size shows that items for unknown keys or ids without a text add no entries.
  EXPECT_EQ(tables.at(kLangEn).Texts.size(), kDefaultTextCount);
  EXPECT_EQ(tables.at(kLangEn).Texts.count(3025), 0u);

  // GetLangStr reads the current language, English here. Id 2 was translated, while 5 was refused
  // and 1 belongs to the undefined text, so both still give the built-in text.
  EXPECT_EQ(Mng().GetLangStr(2), "VYK Client");
  EXPECT_EQ(Mng().GetLangStr(5), Builtin(5));
  EXPECT_EQ(Mng().GetLangStr(1), Builtin(1));

  ASSERT_TRUE(Mng().LoadLangPack(kLangCh, kFixture, err)) << err;
  EXPECT_EQ(Mng().GetCurLangType(), kLangCh);
  EXPECT_EQ(Mng().GetLangStr(2), "VYK客户端程序");
  // Id 17 was translated in English only; after the switch its Chinese text must show no trace of
  // "Language".
  EXPECT_EQ(Mng().GetLangStr(17), Builtin(17));

  // Loading the same file again gives the same tables.
  const LangTableMap before = Tables();
  ASSERT_TRUE(Mng().LoadLangPack(kLangEn, kFixture, err));
  ASSERT_TRUE(Mng().LoadLangPack(kLangCh, kFixture, err));
  EXPECT_EQ(ChangedTexts(Tables(), kLangEn), ChangedTexts(before, kLangEn));
  EXPECT_EQ(ChangedTexts(Tables(), kLangCh), ChangedTexts(before, kLangCh));
}

// The path is a narrow path, as the program folder gives it: a folder named in Chinese characters,
// or in characters code page 936 has not, holds the file that the path names.
TEST_F(LangPackTest, AFileInAFolderOfAnyNameIsFoundByItsNarrowPath)
{
  for (const char8_t* name : {u8"程序目录", u8"Größe 시험😀"}) {
    const fs::path folder = dir_ / fs::path(name);
    fs::create_directories(folder);
    fs::copy_file(kFixture, folder / "VYKLang.xml");
    // Turns the file system's path into the narrow form that LoadLangPack takes. GetLangFilePath
    // must later return this same form, not the original one.
    const std::string path = platform::FsPathToGbkPath((folder / "VYKLang.xml").string());
    std::string err;
    // Set back in each round; otherwise the English left by the first folder would satisfy the
    // check of the second.
    Mng().SetCurLangType(kLangCh);
    EXPECT_TRUE(Mng().LoadLangPack(kLangEn, path, err)) << err;
    EXPECT_EQ(Mng().GetCurLangType(), kLangEn);
    EXPECT_EQ(Mng().GetLangFilePath(), path);
  }
}

TEST_F(LangPackTest, FailuresGiveTheirErrorTextsByteForByte)
{
  // The result and the error text are independent columns. A readable "En" element with a display
  // name makes the load succeed even when its items are skipped and an error is reported. The
  // counts are read leniently: "many" gives 0 and fails like "0", while " +7x" gives 7 and passes
  // although there is one item.
  const struct Row {
    const char* name;
    std::string bytes;  // empty: no file at all
    std::string error;  // "$" stands for the path
    bool result;
    bool english_changed;
  } rows[] = {
      {"missing", "", "打开文件: $ 失败!", false, false},
      {"not well formed", "<root><MultiLang><Lang LangType=\"En\"", "打开文件: $ 失败!", false,
       false},
      {"byte-order mark",
       "\xEF\xBB\xBF<root><MultiLang><Lang LangType=\"En\" LangTypeStr=\"E\" ItemsCount=\"1\">"
       "<Item SysCnfg_DlgClnt=\"X\"/></Lang></MultiLang></root>",
       "打开文件: $ 失败!", false, false},
      {"no root", "<Root><MultiLang/></Root>", "无根结点: root, 文件: $", false, false},
      {"no MultiLang", "<root><multiLang/></root>", "无根结点: MultiLang, 文件: $", false, false},
      {"no Lang", "<root><MultiLang><lang/></MultiLang></root>", "无根结点: Lang, 文件: $", false,
       false},
      {"no ItemsCount",
       "<root><MultiLang><Lang LangType=\"En\" LangTypeStr=\"E\"><Item SysCnfg_DlgClnt=\"X\"/>"
       "</Lang></MultiLang></root>",
       "节点无 ItemCount 属性", true, false},
      {"ItemsCount 0",
       "<root><MultiLang><Lang LangType=\"En\" LangTypeStr=\"E\" ItemsCount=\"0\">"
       "<Item SysCnfg_DlgClnt=\"X\"/></Lang></MultiLang></root>",
       "Lang 节点 ItemCount 属性不正确", true, false},
      {"ItemsCount not a number",
       "<root><MultiLang><Lang LangType=\"En\" LangTypeStr=\"E\" ItemsCount=\"many\">"
       "<Item SysCnfg_DlgClnt=\"X\"/></Lang></MultiLang></root>",
       "Lang 节点 ItemCount 属性不正确", true, false},
      {"no Item",
       "<root><MultiLang><Lang LangType=\"En\" LangTypeStr=\"E\" ItemsCount=\"3\"><item "
       "SysCnfg_DlgClnt=\"X\"/></Lang></MultiLang></root>",
       "Lang 节点无 Item 子结点", true, false},
      {"language not in file",
       "<root><MultiLang><Lang LangType=\"Fr\" LangTypeStr=\"F\" ItemsCount=\"1\">"
       "<Item SysCnfg_DlgClnt=\"X\"/></Lang></MultiLang></root>",
       "未到找此类型的语言: En, 文件: $", false, false},
      {"lower-case language name",
       "<root><MultiLang><Lang LangType=\"en\" LangTypeStr=\"E\" ItemsCount=\"1\">"
       "<Item SysCnfg_DlgClnt=\"X\"/></Lang></MultiLang></root>",
       "未到找此类型的语言: En, 文件: $", false, false},
      {"a count that differs from the items has no effect",
       "<root><MultiLang><Lang LangType=\"En\" LangTypeStr=\"E\" ItemsCount=\" +7x\">"
       "<Item SysCnfg_DlgClnt=\"X\"/></Lang></MultiLang></root>",
       "", true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Every row starts from the built-in state, because a successful row leaves English current,
    // its texts changed and its path remembered.
    Reset();
    Mng().SetLangFilePath(saved_path_);
    // Rows with content share the name f.xml and overwrite it in turn; the row without content
    // names a file that is not created.
    const std::string path =
        row.bytes.empty() ? (dir_ / "absent.xml").string() : Write("f.xml", row.bytes);
    std::string expected = row.error;
    // Only the first "$" is replaced, which is enough because no row has more than one. The path
    // is known only at run time, hence the placeholder.
    if (const size_t at = expected.find('$'); at != std::string::npos)
      expected.replace(at, 1, path);
    std::string err;
    EXPECT_EQ(Mng().LoadLangPack(kLangEn, path, err), row.result);
    EXPECT_EQ(err, expected);
    // Reset made Chinese current, so a failed request for English must leave Chinese in place.
    EXPECT_EQ(Mng().GetCurLangType(), row.result ? kLangEn : kLangCh);
    EXPECT_EQ(Tables().at(kLangEn).Texts.at(2), row.english_changed ? "X" : Builtin(2));
    // Only a read "Lang" element sets the flag and the name, whatever its items.
    EXPECT_EQ(Tables().at(kLangEn).LangTypeStr, row.result ? "E" : "");
    // The path is remembered only when the load succeeds; a failure keeps the one set before it.
    EXPECT_EQ(Mng().GetLangFilePath(), row.result ? path : saved_path_);
  }
}

TEST_F(LangPackTest, ErrorTextIsNeverClearedAndFlagsOfSkippedItemsRemain)
{
  const std::string path = WriteLangs(
      "<Lang LangType=\"Jp\" LangTypeStr=\"Nihongo\" IsEnable=\"1\"/>"
      "<Lang LangType=\"En\" LangTypeStr=\"English\" IsEnable=\" 2\" ItemsCount=\"1\">"
      "<Item SysCnfg_DlgClnt=\"VYK Client\"/></Lang>");
  // The Japanese element replaces this text with its own error. The English element then loads
  // without one and leaves that message standing, so a caller can see an error text together with
  // a true result.
  std::string err = "earlier text";
  EXPECT_TRUE(Mng().LoadLangPack(kLangEn, path, err));
  EXPECT_EQ(err, "节点无 ItemCount 属性");
  const LangTableMap tables = Tables();
  // The element's attributes are applied before its items are looked at: without ItemsCount the
  // items are skipped, but the flag and the name stay.
  EXPECT_TRUE(tables.at(kLangJp).IsEnable);
  EXPECT_EQ(tables.at(kLangJp).LangTypeStr, "Nihongo");
  EXPECT_TRUE(ChangedTexts(tables, kLangJp).empty());
  // " 2" is read as the number 2, and a value other than 0 enables the language.
  EXPECT_TRUE(tables.at(kLangEn).IsEnable);
}

TEST_F(LangPackTest, LaterElementOfTheSameLanguageWins)
{
  const std::string path = WriteLangs(
      "<Lang LangType=\"En\" LangTypeStr=\"First\" IsEnable=\"1\" ItemsCount=\"2\">"
      "<Item SysCnfg_DlgClnt=\"one\"/><Item SysCnfg_DlgBrcd=\"Barcode\"/></Lang>"
      "<Lang LangType=\"En\" LangTypeStr=\"Second\" IsEnable=\"0\" ItemsCount=\"1\">"
      "<Item SysCnfg_DlgClnt=\"two\"/></Lang>");
  std::string err;
  ASSERT_TRUE(Mng().LoadLangPack(kLangEn, path, err));
  const LangTableMap tables = Tables();
  // Elements of one language merge key by key. The second replaces id 2, which both name, while
  // "Barcode" for id 3 survives from the first; the name and the flag come from the last element.
  EXPECT_EQ(tables.at(kLangEn).Texts.at(2), "two");
  EXPECT_EQ(tables.at(kLangEn).Texts.at(3), "Barcode");
  EXPECT_EQ(tables.at(kLangEn).LangTypeStr, "Second");
  EXPECT_FALSE(tables.at(kLangEn).IsEnable);  // a disabled language can still be current
  EXPECT_EQ(Mng().GetCurLangType(), kLangEn);
}

TEST_F(LangPackTest, UnknownLanguageNamesChangeTheChineseTextsButAnswerNoRequest)
{
  // "De", lower-case "en" and "Invld" are none of the six names: each stands for language 0.
  // An element without a display name is skipped whole.
  const std::string path = WriteLangs(
      "<Lang LangType=\"De\" LangTypeStr=\"Deutsch\" IsEnable=\"1\" ItemsCount=\"1\">"
      "<Item SysCnfg_DlgClnt=\"VYK Kunde\"/></Lang>"
      "<Lang LangType=\"en\" LangTypeStr=\"english\" IsEnable=\"0\" ItemsCount=\"1\">"
      "<Item SysCnfg_Lang=\"lower-case en\"/></Lang>"
      "<Lang LangType=\"Invld\" LangTypeStr=\"?\" IsEnable=\"1\" ItemsCount=\"1\">"
      "<Item SysCnfg_DlgClnt=\"invalid\"/></Lang>"
      "<Lang LangType=\"En\" IsEnable=\"1\" ItemsCount=\"1\">"
      "<Item SysCnfg_DlgClnt=\"no display name\"/></Lang>");
  std::string err;
  // The request is matched by the name in the file, so elements that fell back to language 0
  // satisfy neither this request nor the one for Chinese below.
  EXPECT_FALSE(Mng().LoadLangPack(kLangEn, path, err));  // "en" does not match language 1
  EXPECT_EQ(err, "未到找此类型的语言: En, 文件: " + path);
  EXPECT_FALSE(Mng().LoadLangPack(kLangCh, path, err));  // no element is named "Ch"
  // A language number outside the six names none of them, not even "Invld".
  EXPECT_FALSE(Mng().LoadLangPack(7, path, err));
  EXPECT_EQ(err, "未到找此类型的语言: Invld, 文件: " + path);
  // Taken after the request for language 7. The failed request for Chinese before it put the
  // built-in Chinese texts back, and this last load applied the file's changes again.
  const LangTableMap tables = Tables();
  const std::map<int32_t, std::string> chinese = ChangedTexts(tables, kLangCh);
  std::multiset<std::string> values;  // "De" then "Invld" set one key: the later text wins
  for (const auto& [id, text] : chinese)
    values.insert(text);
  EXPECT_EQ(values, (std::multiset<std::string>{"invalid", "lower-case en"}));
  EXPECT_EQ(tables.at(kLangCh).LangTypeStr, "?");  // the last element's name remains
  // Starts at 1 because language 0 took the changes. English is among the unchanged ones, since
  // its only element has no display name.
  for (LangType type = 1; type < kLangCount; ++type) {
    EXPECT_TRUE(ChangedTexts(tables, type).empty()) << type;
  }
  EXPECT_EQ(Mng().GetCurLangType(), kLangCh);
}

TEST_F(LangPackTest, AskingForChineseWithoutChineseInTheFileBringsBackTheBuiltInTexts)
{
  std::string err;
  ASSERT_TRUE(Mng().LoadLangPack(kLangEn, kFixture, err));  // also changes two Chinese texts
  const std::string english_only = WriteLangs(
      "<Lang LangType=\"En\" LangTypeStr=\"English\" IsEnable=\"1\" ItemsCount=\"1\">"
      "<Item SysCnfg_Lang=\"Language (2)\"/></Lang>");

  // A failed request for Chinese still makes Chinese current, now with its built-in texts, so the
  // program can always return to a known language. The rest of the file is applied all the same,
  // but its path is not remembered.
  EXPECT_FALSE(Mng().LoadLangPack(kLangCh, english_only, err));
  EXPECT_EQ(err, "未到找此类型的语言: Ch, 文件: " + english_only);
  EXPECT_EQ(Mng().GetCurLangType(), kLangCh);
  EXPECT_TRUE(ChangedTexts(Tables(), kLangCh).empty());
  EXPECT_EQ(Mng().GetLangStr(2), Builtin(2));
  EXPECT_EQ(Tables().at(kLangEn).Texts.at(17), "Language (2)");  // still applied
  EXPECT_EQ(Mng().GetLangFilePath(), kFixture);

  // The same when there is no file at all.
  ASSERT_TRUE(Mng().LoadLangPack(kLangEn, kFixture, err));
  EXPECT_FALSE(Mng().LoadLangPack(kLangCh, (dir_ / "absent.xml").string(), err));
  EXPECT_EQ(Mng().GetCurLangType(), kLangCh);
  EXPECT_EQ(Mng().GetLangStr(2), Builtin(2));

  // Asking for English without English keeps the current language.
  ASSERT_TRUE(Mng().LoadLangPack(kLangEn, kFixture, err));
  // Only Chinese has this fallback: a failed request for another language leaves the current one
  // alone.
  EXPECT_FALSE(Mng().LoadLangPack(kLangEn, (dir_ / "absent.xml").string(), err));
  EXPECT_EQ(Mng().GetCurLangType(), kLangEn);
}

TEST_F(LangPackTest, ALoadSharesTheTextsOfTheLanguagesItLeavesAsTheyWere)
{
  // English: one text changed, one given as it is. French: its one text given as it is.
  const std::string english = Write(
      "english.xml",
      "<root><MultiLang><Lang LangType=\"En\" LangTypeStr=\"English\" IsEnable=\"1\" "
      "ItemsCount=\"2\"><Item SysCnfg_Lang=\"Language\"/><Item SysCnfg_DlgClnt=\"" +
          Builtin(2) + "\"/></Lang></MultiLang></root>");
  const std::string unchanged = Write(
      "french.xml",
      "<root><MultiLang><Lang LangType=\"Fr\" LangTypeStr=\"Francais\" IsEnable=\"1\" "
      "ItemsCount=\"1\"><Item SysCnfg_Lang=\"" + Builtin(17) + "\"/></Lang></MultiLang></root>");
  std::string err;
  // Both snapshots are held while they are compared, so the tables of the earlier one stay alive
  // after the load publishes new ones.
  const auto before = Mng().LangTables();
  ASSERT_TRUE(Mng().LoadLangPack(kLangEn, english, err)) << err;
  const auto after = Mng().LangTables();
  for (LangType type = 0; type < kLangCount; ++type) {
    // Shares is true only for frozen texts behind the same pointer, so this proves more than equal
    // content: the five untouched languages were not copied, and English got a table of its own.
    EXPECT_EQ(after->at(type).Texts.Shares(before->at(type).Texts), type != kLangEn) << type;
  }
  EXPECT_EQ(ChangedTexts(*after, kLangEn), (std::map<int32_t, std::string>{{17, "Language"}}));

  // A file whose texts are those the language has leaves its texts shared, flags and name set.
  ASSERT_TRUE(Mng().LoadLangPack(kLangFr, unchanged, err)) << err;
  const auto last = Mng().LangTables();
  for (LangType type = 0; type < kLangCount; ++type) {
    // French was named in the file but its one text equals the built-in one, so even French must
    // keep the table it had.
    EXPECT_TRUE(last->at(type).Texts.Shares(after->at(type).Texts)) << type;
  }
  EXPECT_EQ(last->at(kLangFr).LangTypeStr, "Francais");
  EXPECT_TRUE(last->at(kLangFr).IsEnable);
  EXPECT_TRUE(ChangedTexts(*last, kLangFr).empty());
  EXPECT_EQ(ChangedTexts(*last, kLangEn), ChangedTexts(*after, kLangEn));
}

TEST_F(LangPackTest, FileNamingEveryKeyTranslatesEveryReachableText)
{
  std::string items;
  size_t count = 0;
  // Each text is made from the id, not the key, so several keys of one id would write the same
  // value and their order would not matter.
  for (const LangKeyRow& row : LangKeyRows()) {
    items += "<Item " + std::string(row.Key) + "=\"EN " + std::to_string(row.Id) + "\"/>\n";
    ++count;
  }
  const std::string path =
      WriteLangs("<Lang LangType=\"En\" LangTypeStr=\"English\" IsEnable=\"1\" ItemsCount=\"" +
                 std::to_string(count) + "\">\n" + items + "</Lang>");
  std::string err;
  // This failed request already applies the English texts; the request for English that follows
  // must work on top of them.
  EXPECT_FALSE(Mng().LoadLangPack(kLangCh, path, err));
  EXPECT_EQ(err, "未到找此类型的语言: Ch, 文件: " + path);
  EXPECT_EQ(Mng().GetCurLangType(), kLangCh);
  ASSERT_TRUE(Mng().LoadLangPack(kLangEn, path, err));

  std::map<std::string, int32_t> keys;
  FillLangKeyMap(keys);
  // Indexed by id without a bounds check, so ids must lie between 0 and kMaxTextId.
  std::vector<bool> has_key(kMaxTextId + 1, false);
  for (const auto& [key, id] : keys)
    has_key[static_cast<size_t>(id)] = true;
  const LangTableMap tables = Tables();
  size_t translated = 0;
  for (const auto& [id, text] : tables.at(kLangEn).Texts) {
    // The undefined text is left out even when a key leads to it, because the loader does not let
    // a file change it.
    const bool reachable = has_key[static_cast<size_t>(id)] && id != kUndefinedTextId;
    EXPECT_EQ(text, reachable ? "EN " + std::to_string(id) : Builtin(id)) << id;
    translated += reachable ? 1 : 0;
  }
  // 4,702 texts less id 1 and the 19 texts whose ids have no key.
  EXPECT_EQ(translated, kDefaultTextCount - 1 - 19);
  EXPECT_TRUE(ChangedTexts(tables, kLangCh).empty());
}

TEST_F(LangPackTest, RefusedTextsAndSkippedElementsAreLoggedOnce)
{
  const fs::path log_dir = dir_ / "log";
  fs::create_directories(log_dir);
  CLogFile::GetInstance().SetLogName((log_dir / "LANG").string().c_str());
  const std::string path = WriteLangs(
      "<Lang LangType=\"Ch\" LangTypeStr=\"中文\" IsEnable=\"1\" ItemsCount=\"1\">"
      "<Item SysCnfg_DlgCali=\"校准%s\"/></Lang>"
      "<Lang LangType=\"En\" LangTypeStr=\"English\" IsEnable=\"1\" ItemsCount=\"3\">"
      "<Item SysCnfg_DlgCali=\"Calibration %d\"/><Item SysCnfg_DlgCali=\"Calibration %s\"/>"
      "<Item SysCnfg_DlgLog=\"Log\"/></Lang>"
      "<Lang LangType=\"Xx\" LangTypeStr=\"?\" ItemsCount=\"1\"><Item SysCnfg_DlgLog=\"?\"/></Lang>"
      "<Lang LangType=\"Fr\" ItemsCount=\"1\"><Item SysCnfg_DlgLog=\"Journal\"/></Lang>");
  std::string err;
  EXPECT_TRUE(Mng().LoadLangPack(kLangEn, path, err));
  // Closed before reading, so that the lines written by the load are in the files.
  CLogFile::GetInstance().Close();

  const std::string log = ReadLogFolder(log_dir);
  auto count = [&](const std::string& needle) { return Occurrences(log, needle); };
  // Three items with this key are refused, one in Chinese and two in English, because the built-in
  // text of id 5 takes no argument. Together they leave a single line.
  EXPECT_EQ(count("SysCnfg_DlgCali"), 1u) << log;
  // Accepted items are not logged, and the French element is skipped as a whole, so this key
  // appears nowhere. That element's one warning names the missing LangTypeStr instead.
  EXPECT_EQ(count("SysCnfg_DlgLog"), 0u) << log;
  EXPECT_EQ(count("Xx"), 1u) << log;
  EXPECT_EQ(count("LangTypeStr"), 1u) << log;
  EXPECT_EQ(Mng().GetLangStr(5), Builtin(5));
  EXPECT_EQ(Mng().GetLangStr(6), "Log");
  EXPECT_EQ(Tables().at(kLangCh).Texts.at(5), Builtin(5));
  EXPECT_EQ(Tables().at(kLangFr).Texts.at(6), Builtin(6));
}

// Every line of the program shares one cap of lines per log file and day, and the file is read
// again at every opening of a test-data file in English: a file of thousands of bad elements
// warns of a few of them, once.
TEST_F(LangPackTest, AFileOfThousandsOfBadElementsCannotUseUpTheLog)
{
  const fs::path log_dir = dir_ / "log";
  fs::create_directories(log_dir);
  CLogFile::GetInstance().SetLogName((log_dir / "LANG").string().c_str());
  std::string langs = "<Lang LangType=\"En\" LangTypeStr=\"English\" ItemsCount=\"1\">"
                      "<Item SysCnfg_DlgLog=\"Log\"/></Lang>";
  // Each of these elements has a language name of its own, so warnings cannot be merged by name
  // and only a limit on their number keeps the log short.
  for (int i = 0; i < 12000; ++i)
    langs += "<Lang LangType=\"De" + std::to_string(i) + "\" LangTypeStr=\"D\" ItemsCount=\"0\"/>";
  const std::string path = WriteLangs(langs);
  for (int load = 0; load < 3; ++load) {
    std::string err;
    EXPECT_TRUE(Mng().LoadLangPack(kLangEn, path, err)) << load;
  }
  EXPECT_EQ(Mng().GetLangStr(6), "Log");
  // Written after the three loads to show that the log still takes lines from the rest of the
  // program.
  CLogFile::GetInstance().WriteLog(2, 0, "%s", "a line after the loads");
  CLogFile::GetInstance().Close();

  const std::string log = ReadLogFolder(log_dir);
  auto count = [&](const std::string& needle) { return Occurrences(log, needle); };
  EXPECT_EQ(count("a line after the loads"), 1u);
  EXPECT_EQ(count("De0,"), 1u) << "the first unknown language is named";
  // Counts line ends, so it covers the whole log: 22 lines for three loads of 12,000 bad elements.
  // A second round of warnings from a repeated load would raise the number.
  EXPECT_EQ(count("\r\n"), 20u + 1u + 1u) << "twenty warnings, one count, the line after";
  // The 12,000 elements give one warning each; 20 are written, and the remaining 12,000 - 20 =
  // 11,980 are reported as a number.
  EXPECT_EQ(count("另有 11980 条警告未写入日志"), 1u);
}

TEST_F(LangPackTest, NestingDeepEnoughToExhaustTheParserIsRefused)
{
  // The nested elements are left open. The case asks that the call returns with the ordinary open
  // error and does not run out of stack on the way down.
  std::string deep = "<root><MultiLang><Lang LangType=\"En\" LangTypeStr=\"E\" ItemsCount=\"1\">";
  for (int i = 0; i < 100000; ++i)
    deep += "<a>";
  const std::string path = Write("deep.xml", deep);
  std::string err;
  EXPECT_FALSE(Mng().LoadLangPack(kLangEn, path, err));
  EXPECT_EQ(err, "打开文件: " + path + " 失败!");
}

TEST(FormatArgSignature, ReadsTheArgumentsAsTheFormatterDoes)
{
  // A "*" adds its int before the value it belongs to, so "%*d %.*f" reads d,d and then d,f.
  // Width, precision and flags leave no mark, and a width too large to read makes the text no
  // conversion at all.
  const struct {
    const char* format;
    const char* signature;
  } cases[] = {
      {"", ""},
      {"恒流充电", ""},
      {"100%%", ""},
      {"SOC(%)", ""},  // not a conversion: copied as it stands
      {"%", ""},
      {"%d", "d"},
      {"%5.2f%%", "f"},
      {"%-10s|%08X", "s,d"},
      {"%hu %lu %I32d %hhx", "d,d,d,d"},
      {"%I64d %lld %jd", "I64d,I64d,I64d"},
      {"%Iu %zu", "Id,Id"},
      {"%s %S %hs %ls %ws", "s,S,hs,ls,ls"},
      {"%c %C %lc", "c,C,lc"},
      {"%*d %.*f", "d,d,d,f"},
      {"%p %n", "p,n"},
      {"%Lf %e %G", "f,f,f"},
      {"%99999999999d", ""},
      {"通道%d: %s", "d,s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatArgSignature(c.format), c.signature) << '"' << c.format << '"';
  }
  EXPECT_TRUE(SameFormatArgs("通道%d: %s", "Channel %5d: %s"));
  // Letters may differ while the argument stays the same: both take a 32-bit integer. Order, size
  // and string width must match, and dropping an argument is refused like adding one.
  EXPECT_TRUE(SameFormatArgs("%x", "%i"));
  EXPECT_FALSE(SameFormatArgs("通道%d: %s", "Channel %s: %d"));
  EXPECT_FALSE(SameFormatArgs("数据", "data %s"));
  EXPECT_FALSE(SameFormatArgs("%d", "%I64d"));
  EXPECT_FALSE(SameFormatArgs("%s", "%S"));
  EXPECT_FALSE(SameFormatArgs("%d", ""));
}

TEST(LenientInt, ReadsLeadingDigitsOnly)
{
  // Digits must follow the sign directly, so "- 5" gives 0, and "0x10" stops at the "x" after
  // reading 0. The two longest values go past 32 bits and end at the limits.
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {nullptr, 0},
      {"", 0},
      {"12", 12},
      {" \t12abc", 12},
      {"+3", 3},
      {"-1", -1},
      {"abc", 0},
      {"- 5", 0},
      {"0x10", 0},
      {"1 2", 1},
      {"99999999999999", INT32_MAX},
      {"-99999999999999", INT32_MIN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LenientInt(c.text), c.value) << (c.text ? c.text : "(null)");
  }
}

}  // namespace
}  // namespace MultiLang
