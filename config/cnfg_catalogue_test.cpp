/*
 * Pins down the built-in configuration catalogue: how many items and groups each set holds, which
 * defaults and positions they carry, and which values their checks accept. Each test builds its
 * own CCnfgMng and calls DefineItems with an install folder before reading the client, shared,
 * service or backup set, since the rows and the paths derived from that folder come from that
 * call. Items are then looked up by their full backslash path and examined as copies, or run
 * through Validate. The language test also changes the process-wide language manager and has to
 * put its tables back.
 */
#include <gtest/gtest.h>

#include "config/cnfg_mng.h"
#include "language/multi_lang.h"

namespace {

// Sums the inner maps, because size() on the set itself counts groups and not items.
size_t CountItems(const CnfgItemSet& set)
{
  size_t n = 0;
  for (const auto& [group, items] : set)
    n += items.size();
  return n;
}

// A missing path records a failure but does not stop the test, since the ASSERT macros cannot be
// used in a function that returns a value. The caller then goes on with whatever FindItem gave
// back.
CCnfgItem Find(const CnfgItemSet& set, const std::string& path)
{
  bool found = false;
  CCnfgItem item = CCnfgMng::FindItem(set, path, found);
  EXPECT_TRUE(found) << path;
  return item;
}

// Records no failure, so it suits the checks that expect a path to be absent.
bool Has(const CnfgItemSet& set, const std::string& path)
{
  bool found = false;
  CCnfgMng::FindItem(set, path, found);
  return found;
}

TEST(CnfgCatalogue, ClientContainerHasTheClientSharedAndBackupSets)
{
  CCnfgMng mng(true);
  mng.DefineItems("/opt/ketrin/");
  // These totals change with every row added to or removed from the catalogue. Since the loop
  // below finds each shared item under the same group and path in the client set, 129 - 113 = 16
  // client items and 16 - 15 = 1 client group have no shared counterpart.
  EXPECT_EQ(CountItems(mng.ClientSet()), 129u);
  EXPECT_EQ(mng.ClientSet().size(), 16u);
  EXPECT_EQ(CountItems(mng.SharedSet()), 113u);
  EXPECT_EQ(mng.SharedSet().size(), 15u);
  EXPECT_EQ(CountItems(mng.BakFolderSet()), 1u);
  EXPECT_TRUE(mng.ServiceSet().empty());
  EXPECT_EQ(mng.SharedSet().at("Dastrel").size(), 3u);
  EXPECT_EQ(mng.SharedSet().at("Cali").size(), 15u);
  EXPECT_EQ(mng.SharedSet().count("VYKClient"), 0u);
  EXPECT_TRUE(Has(mng.SharedSet(), "Dastrel\\QDRSaveDays"));
  EXPECT_TRUE(Has(mng.SharedSet(), "Cali\\IsDebug"));
  // These items must stay out of the shared set. The client lookup is needed as well, because a
  // misspelt path would also be absent from the shared set and pass the first check.
  for (const char* local :
       {"Dastrel\\QDRExportDirPath", "Dastrel\\ReportExportDirPath", "Cali\\FilePath",
        "Cali\\PDFLeftTopLogoPath", "Cali\\PDFRightBottomLogoPath", "VYK\\Language"}) {
    EXPECT_FALSE(Has(mng.SharedSet(), local)) << local;
    EXPECT_TRUE(Has(mng.ClientSet(), local)) << local;
  }
  // Every shared item equals its client twin.
  for (const auto& [group, items] : mng.SharedSet()) {
    for (const auto& [path, item] : items) {
      // at() throws when the client set lacks the group or path, which fails the test just as an
      // unequal item does.
      const CCnfgItem& twin = mng.ClientSet().at(group).at(path);
      EXPECT_EQ(item.ToStr(), twin.ToStr()) << path;
      // ToStr leaves out ItemOrder, so the position needs its own comparison.
      EXPECT_EQ(item.ItemOrder, twin.ItemOrder) << path;
    }
  }
  const CCnfgItem bak = Find(mng.BakFolderSet(), "BakFolder\\flag");
  EXPECT_EQ(bak.GroupStr, "BakFolder");
  EXPECT_EQ(bak.GroupName, "BakFolder");
  EXPECT_FALSE(Has(mng.ClientSet(), "SrvcNetwork\\WorkThreadCount"));
  EXPECT_FALSE(Has(mng.ClientSet(), "SrvcDB\\BufFileSeconds"));
}

TEST(CnfgCatalogue, ServiceContainerAddsTheServiceSet)
{
  CCnfgMng mng(false);
  mng.DefineItems("/opt/ketrin/");
  EXPECT_EQ(CountItems(mng.ClientSet()), 129u);
  EXPECT_EQ(CountItems(mng.SharedSet()), 113u);
  EXPECT_EQ(CountItems(mng.ServiceSet()), 32u);
  EXPECT_EQ(mng.ServiceSet().size(), 6u);
  EXPECT_EQ(CountItems(mng.BakFolderSet()), 1u);
  EXPECT_EQ(mng.ServiceSet().count("VYKClient"), 0u);
  // The same path can stand in both sets with different attributes: here the default is 1200 for
  // the service and 300 for the client, and further down StoreType is 0 against 1. A lookup
  // therefore has to name the set it means.
  EXPECT_EQ(Find(mng.ServiceSet(), "SrvcCali\\AuxChlWaitMilliSecond").DefaultValue, "1200");
  EXPECT_EQ(Find(mng.ClientSet(), "SrvcCali\\AuxChlWaitMilliSecond").DefaultValue, "300");
  EXPECT_EQ(Find(mng.ServiceSet(), "SrvcCali\\AuxChlWaitMilliSecond").Des,
            "辅助通道采样前等待时间, 单位为毫秒, 默认值 1200, 取值范围: 0-5000");
  EXPECT_EQ(Find(mng.ServiceSet(), "SrvcCali\\SmallCurrChlCVCurrValue").StoreType, 0);
  EXPECT_EQ(Find(mng.ClientSet(), "SrvcCali\\SmallCurrChlCVCurrValue").StoreType, 1);
  EXPECT_EQ(Find(mng.ServiceSet(), "SrvcNetwork\\WorkThreadCount").DefaultValue, "8");
  EXPECT_EQ(Find(mng.ServiceSet(), "OtherCnfg\\RecordWarn").GroupName, "其他参数");
}

TEST(CnfgCatalogue, GeneratedKeysAndTheirOrder)
{
  CCnfgMng mng(true);
  mng.DefineItems("/opt/ketrin/");
  // A reference into mng, so it must not outlive the manager.
  const CnfgItemSet& c = mng.ClientSet();
  // Server addresses are numbered from 1 to 10 and list entries from 0 to 12, so the keys just
  // outside those ranges must not exist. The last check shows that lookup is case-sensitive.
  EXPECT_FALSE(Has(c, "VYK\\SvrIP0"));
  EXPECT_FALSE(Has(c, "VYK\\SvrIP11"));
  EXPECT_FALSE(Has(c, "UIShow\\List\\13"));
  EXPECT_FALSE(Has(c, "vyk\\language"));
  // ItemOrder counts from 1 and starts again in each group. Language takes place 1 in its group,
  // so SvrIP1 gets 2 and SvrIP10 gets 11; list entries start at key 0, so entry 12 gets 13.
  const struct {
    const char* path;
    int32_t order;
  } orders[] = {{"VYK\\Language", 1},
                {"VYK\\SvrIP1", 2},
                {"VYK\\SvrIP10", 11},
                {"UIShow\\List\\0", 1},
                {"UIShow\\List\\12", 13},
                {"DefPrmPrt\\RestVoltLower", 12},
                {"DefPrmPrt\\CCVoltUpper", 1},
                {"DefPrmPrt\\RestCapUpper", 15},
                {"Cali\\PDFRightBottomLogoPath", 18},
                {"SrvcCali\\DCPreheatTimeCheck", 21},
                {"Barcode\\From", 9},
                {"ChlColor\\Other", 10}};
  for (const auto& o : orders)
    EXPECT_EQ(Find(c, o.path).ItemOrder, o.order) << o.path;
}

TEST(CnfgCatalogue, SpotValuesOfTheRows)
{
  CCnfgMng mng(true);
  mng.DefineItems("/opt/ketrin/");
  const CnfgItemSet& c = mng.ClientSet();

  const CCnfgItem ip = Find(c, "VYK\\SvrIP7");
  EXPECT_EQ(ip.Name, "服务器IP7");
  EXPECT_EQ(ip.GroupName, "VYK客户端");

  const CCnfgItem lower = Find(c, "DefPrmPrt\\RestVoltLower");
  EXPECT_EQ(lower.DefaultValue, "2.5");
  EXPECT_EQ(lower.Decimal, 2);
  EXPECT_EQ(lower.Name, "搁置电压下限");
  EXPECT_EQ(Find(c, "DefPrmPrt\\CCVoltUpper").Des, "充电电压上限，单位: mV");
  EXPECT_EQ(Find(c, "DefPrmPrt\\RestCapUpper").Des, "搁置容量上限，单位: mAh");
  EXPECT_DOUBLE_EQ(lower.Max, 999999999999.0);
  EXPECT_DOUBLE_EQ(lower.Min, -999999999999.0);

  const CCnfgItem row2 = Find(c, "SmallIconShow\\Row2");
  EXPECT_EQ(row2.DefaultValue, "2");
  // The index is a position in the list, not the stored option value.
  EXPECT_EQ(row2.OptionsForUI.at(1), "电流");
  EXPECT_EQ(row2.Options.size(), 7u);

  const CCnfgItem colour = Find(c, "ChlColor\\Rest");
  EXPECT_EQ(colour.Value, "0x00B4B4B4");
  // The leading zero byte makes this sensitive to byte order: assembling the bytes the wrong way
  // round would give 0xB4B4B400.
  EXPECT_EQ(colour.GetColorValue(), 0x00B4B4B4u);
  EXPECT_EQ(colour.GroupName, "通道颜色");

  const CCnfgItem curr = Find(c, "Unit\\Curr");
  EXPECT_EQ(curr.Options, (std::vector<std::string>{"A", "mA", "μA"}));
  EXPECT_EQ(curr.OptionsForUI, curr.Options);
  EXPECT_EQ(Find(c, "UIShow\\List\\5").GroupName, "");
  EXPECT_EQ(Find(c, "Barcode\\BarcodeSizeRange").Value, "0-32");
  EXPECT_DOUBLE_EQ(Find(c, "Barcode\\BarcodeSizeRange").Max, 32);
  EXPECT_EQ(Find(c, "Cali\\EnvirHumid").Value, "");
  EXPECT_EQ(Find(c, "Cali\\PDFLeftTopLogoPath").FileSuffix, "png");
  EXPECT_EQ(Find(c, "LogFile\\Time").Des, "加载此日志配置的时间间隔(单位: 秒), 取值范围: 60-28800");
  // With a minimum of 0 the range check alone would let 0 through, so the refusal of "0" expected
  // in the pattern test has to come from the item's regular expression.
  EXPECT_EQ(Find(c, "PressMach\\RepeatCount").Min, 0);
}

// The catalogue's own rows pass validation, as a file written from them must load; only a
// folder that does not exist fails.
TEST(CnfgCatalogue, EveryDefaultPassesItsOwnChecks)
{
  // Built with false so that the service set is filled and its rows are checked too. The shared
  // set is not walked because its items are compared with their client twins in the first test.
  CCnfgMng mng(false);
  mng.DefineItems("/nonexistent/ketrin/");
  for (const CnfgItemSet* set : {&mng.ClientSet(), &mng.ServiceSet(), &mng.BakFolderSet()}) {
    for (const auto& [group, items] : *set) {
      for (const auto& [path, item] : items) {
        // Validate appends to the string, so a fresh one for each item keeps an earlier message
        // from being blamed on a later row.
        std::string err;
        const bool ok = item.Validate(err);
        // This value is the install folder plus CaliReport, and Validate looks for it on disk. The
        // export paths start from the same missing folder but still pass, so their type must stay
        // one that skips the disk check.
        if (path == "Cali\\FilePath") {
          EXPECT_FALSE(ok);
        } else {
          EXPECT_TRUE(ok) << path << ": " << err;
          // A default that fails its own pattern is only reported in err while Validate can still
          // return true, so the return value alone would miss such a row.
          EXPECT_EQ(err, "") << path;
        }
      }
    }
  }
}

TEST(CnfgCatalogue, ExportRootIsCutBeforeClient)
{
  // The export root is the install folder cut at the text "Client", wherever it stands:
  // "D:\MyClientTools\bin\" leaves "D:\My", which gives "D:\MyQDR". A folder without that text,
  // such as "D:\Tools\", is kept whole. The calibration path is not cut and extends the full
  // install folder.
  const struct {
    const char* dir;
    const char* qdr;
    const char* cali;
  } cases[] = {
      {"D:\\Test\\Client\\",
       "D:\\Test\\QDR\\%Model%\\%Batch%\\%TestName%-%DevId%-%UnitId%%Chl%-%TestId%.qdr",
       "D:\\Test\\Client\\CaliReport"},
      {"D:\\Tools\\",
       "D:\\Tools\\QDR\\%Model%\\%Batch%\\%TestName%-%DevId%-%UnitId%%Chl%-%TestId%.qdr",
       "D:\\Tools\\CaliReport"},
      {"D:\\MyClientTools\\bin\\",
       "D:\\MyQDR\\%Model%\\%Batch%\\%TestName%-%DevId%-%UnitId%%Chl%-%TestId%.qdr",
       "D:\\MyClientTools\\bin\\CaliReport"},
      {"/opt/Client/bin/",
       "/opt/QDR\\%Model%\\%Batch%\\%TestName%-%DevId%-%UnitId%%Chl%-%TestId%.qdr",
       "/opt/Client/bin/CaliReport"},
  };
  for (const auto& c : cases) {
    CCnfgMng mng(true);
    mng.DefineItems(c.dir);
    EXPECT_EQ(Find(mng.ClientSet(), "Dastrel\\QDRExportDirPath").Value, c.qdr);
    EXPECT_EQ(Find(mng.ClientSet(), "Cali\\FilePath").Value, c.cali);
  }
  CCnfgMng mng(true);
  mng.DefineItems("D:\\Test\\Client\\");
  // The report path goes through the same cut, but with its own folder and suffix.
  EXPECT_EQ(Find(mng.ClientSet(), "Dastrel\\ReportExportDirPath").Value,
            "D:\\Test\\Reports\\%Model%\\%Batch%\\%TestName%-%DevId%-%UnitId%%Chl%-%TestId%.xlsx");
}

// The language options follow the manager's enabled languages.
TEST(CnfgCatalogue, LanguageOptionsNumberTheEnabledLanguages)
{
  MultiLang::MultiLangMng& lang = MultiLang::MultiLangMng::Instance();
  // Keeps the tables as they were, both as the base for the edited copy and for the restore at the
  // end.
  const auto saved = lang.LangTables();
  // Builds a new manager on each call, so the options reflect the language tables published just
  // before. The item is returned by value and so survives the local manager.
  auto options = [] {
    CCnfgMng mng(true);
    mng.DefineItems("/opt/ketrin/");
    bool found = false;
    return CCnfgMng::FindItem(mng.ClientSet(), "VYK\\Language", found);
  };

  const CCnfgItem defaults = options();
  EXPECT_EQ(defaults.Options, (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(defaults.OptionsForUI, (std::vector<std::string>{"", ""}));

  MultiLang::LangTableMap tables = *saved;
  tables[MultiLang::kLangFr].IsEnable = true;
  tables[MultiLang::kLangFr].LangTypeStr = "Francais";
  // Edits to the local copy reach the manager only through this call, so it has to come before
  // options() is called again.
  lang.PublishLangTables(tables);
  const CCnfgItem three = options();
  EXPECT_EQ(three.Options, (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(three.OptionsForUI.at(2), "Francais");

  tables[MultiLang::kLangEn].IsEnable = false;
  tables[MultiLang::kLangFr].IsEnable = false;
  lang.PublishLangTables(tables);
  EXPECT_EQ(options().Options, (std::vector<std::string>{"0"}));

  // The language manager is shared by the whole process, so without this later tests would run
  // with English disabled. The checks above use EXPECT, so a failed one still gets here.
  lang.PublishLangTables(*saved);
}

}  // namespace

namespace {

// Values against the catalogue's own checks: the patterns as written in the rows.
TEST(CnfgCatalogue, PatternsAcceptAndRefuseTheRightValues)
{
  // Built with false because some paths below exist only in the service set.
  CCnfgMng mng(false);
  mng.DefineItems("/opt/ketrin/");
  const struct {
    const char* path;
    const char* value;
    bool ok;
  } cases[] = {
      {"VYK\\SvrIP1", "192.168.0.1", true},
      {"VYK\\SvrIP1", "192.168.0.256", false},
      {"VYK\\SvrIP1", "01.2.3.4", false},
      {"VYK\\SvrIP1", "0.1.2.3", false},
      {"Unit\\Eng", "Wh", true},
      {"Unit\\Eng", "kWh", false},
      {"Unit\\IR", "Ω", true},
      {"Unit\\Curr", "μA", true},
      {"Cali\\DefaultReportName", "报告_1", true},
      {"Cali\\DefaultReportName", "a/b", false},
      {"Cali\\DefaultReportName", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
       false},  // 51
      {"Cali\\EnvirTemp", "-12.25", true},
      {"Cali\\EnvirTemp", "00123", false},
      {"Cali\\EnvirTemp", "-101", false},
      {"Cali\\EnvirHumid", "-1", false},
      {"Cali\\FileFormat", "EXCEL", true},
      {"Cali\\FileFormat", "DOC", false},
      {"Cali\\PDFLeftTopLogoPath", "C:\\logo\\a.jpg", false},
      {"Cali\\MeterCerNum", "A B", false},
      {"Barcode\\Symbol", "+;=;*", true},
      {"Barcode\\Symbol", "+;a", false},
      {"Barcode\\From", "3", false},
      {"PressMach\\RepeatCount", "0", false},
      {"PressMach\\RepeatCount", "1", true},
      {"OtherCnfg\\RecordWarn", "0", true},
      {"OtherCnfg\\RecordWarn", "4001", false},
      {"SrvcNetwork\\MaxTCPCnnctCount", "99", false},
      {"SrvcNetwork\\MaxTCPCnnctCount", "1024", true},
      {"SrvcCali\\PreheatRange", "5", false},
      {"SrvcCali\\SampleDiffPercent", "4", false},
      {"LogFile\\Time", "28800", true},
      {"LogFile\\Time", "28801", false},
      {"BakFolder\\flag", "1", true},
      {"BakFolder\\flag", "2", false},
      {"UIShow\\List\\0", "0", true},
      {"ChlColor\\Free", "0xFF00FF", true},
  };
  for (const auto& c : cases) {
    bool found = false;
    // The client set is searched first, so a path present in both sets is tested with its client
    // row.
    CCnfgItem item = CCnfgMng::FindItem(mng.ClientSet(), c.path, found);
    if (!found)
      item = CCnfgMng::FindItem(mng.ServiceSet(), c.path, found);
    if (!found)
      item = CCnfgMng::FindItem(mng.BakFolderSet(), c.path, found);
    // Stops the test at an unknown path; otherwise a misspelt one could satisfy a case that
    // expects a refusal.
    ASSERT_TRUE(found) << c.path;
    // Only the local copy changes, and its default stays as the catalogue defines it.
    item.Value = c.value;
    std::string err;
    EXPECT_EQ(item.Validate(err), c.ok) << c.path << " = " << c.value << ": " << err;
  }
}

}  // namespace
