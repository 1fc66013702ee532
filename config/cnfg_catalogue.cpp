// The catalogue of configuration items: every item of "VYKCnfg.xml" with its default, check and
// options, in definition order. Each group is built whole and then copied into its sets.
#include <initializer_list>
#include <utility>

#include "common/conversions.h"
#include "common/file_utils.h"
#include "common/shared_constants.h"
#include "config/cnfg_mng.h"
#include "language/multi_lang.h"

namespace {

using Type = CnfgType;
using OptionList = std::initializer_list<std::pair<const char*, const char*>>;

// Patterns of the checks.
const char* const kPatB = "^[0-1]$";
// Admits whole numbers from 1 up with no leading zero: "0", "007" and an empty text fail. It sets
// no upper limit, so items using it get theirs from Range.
const char* const kPatP = "^[1-9][0-9]*$";
const char* const kPatZ = "^([0])|([1-9][0-9]*)$";
// The star admits an empty text as well as digits.
const char* const kPatL = "^\\d*$";
const char* const kPatIP =
    "^((([0-9]|[1-9][0-9]|1[0-9][0-9]|2[0-4][0-9]|25[0-5])\\.){3}"
    "([0-9]|[1-9][0-9]|1[0-9][0-9]|2[0-4][0-9]|25[0-5]))?$";
const char* const kPatR = "^[1234567]$";
// Shuts out the characters Windows forbids in a file name, path separators included, because the
// text becomes part of a report's file name. An empty text matches, so the part may be left out.
const char* const kPatF = "^[^\\\\/:\\*\\?\"<>|]{0,50}$";
// No whitespace is allowed, so a text such as "Page 1" fails, while an empty text matches.
const char* const kPatS64 = "^\\S{0,64}$";
const char* const kPatS100 = "^\\S{0,100}$";
const char* const kPatT = "^([-]?(([0-9])|([1-9][0-9]{0,2}))(.[0-9]{0,2})?)?$";
const char* const kPatH = "^(([0-9]|([1-9][0-9]{0,2}))(.[0-9]{0,2})?)?$";
const char* const kPatPNG =
    "^([a-zA-Z]:\\\\([^\\s/\\\\:\\?\\*<>|\"]([^/\\\\:\\?\\*<>|\"]){0,253}[^\\s/"
    "\\\\:\\?\\*<>|\"]\\\\)*"
    "([^\\s/\\\\:\\?\\*<>|\"]([^/\\\\:\\?\\*<>|\"]){0,253}[^\\s/"
    "\\\\:\\?\\*<>|\"].((png)|(PNG))))?$";

// In each pair the first text is the stored value and the second is what the user sees. The array
// behind an initializer_list lives as long as the list it initialises, so this one stays valid for
// the whole run of the program.
const OptionList kYesNo = {{"1", "是"}, {"0", "否"}};

// The macros stay unexpanded here; the text goes as it stands into the defaults of both export
// paths of group 5. %UnitId% and %Chl% follow each other with no separator.
const char* const kFileMacros = "%TestName%-%DevId%-%UnitId%%Chl%-%TestId%";

// The text is fetched while the items are being defined and then kept in the group as a plain
// string. A language change after that does not reach the sets until DefineItems runs again.
std::string LangStr(int id)
{
  return MultiLang::MultiLangMng::Instance().GetLangStr(id);
}

// One group under construction: items get the group's strings and their 1-based position.
class Group {
public:
  Group(std::string groupStr, std::string groupName)
      : m_str(std::move(groupStr)), m_name(std::move(groupName))
  {
  }

  // Returns a reference to the item inside the group's map, not to a copy, so Options, Range or a
  // direct assignment can complete it in place. That has to happen before StoreIn, which copies
  // the items as they are at that moment.
  CCnfgItem& Add(const std::string& path, Type type, const std::string& name,
                 const std::string& defaultValue, const std::string& regex, uint8_t showInUI,
                 uint8_t storeType, const std::string& des)
  {
    // Options, OptionsForUI, Min, Max, Decimal and FileSuffix are not set in this method; they
    // keep what CCnfgItem starts with unless the caller fills them in.
    CCnfgItem item;
    item.CnfgType = type;
    item.GroupStr = m_str;
    item.GroupName = m_name;
    item.Path = path;
    item.Name = name;
    item.Des = des;
    item.DefaultValue = defaultValue;
    // The current value starts equal to the default, so an item has a value from the moment it is
    // defined.
    item.Value = defaultValue;
    item.Regex = regex;
    item.ShowInUI = showInUI;
    item.StoreType = storeType;
    // Incremented before use, so the first item gets 1. The number records the definition order
    // independently of how the map, which is keyed by path, arranges its entries.
    item.ItemOrder = ++m_order;
    // The path is the key within the group: adding the same path again replaces the earlier item,
    // and the replacement still takes a new order number.
    return m_items[path] = std::move(item);
  }

  // Copies the whole map under the group's string and replaces a group already stored there. The
  // group stays usable: rows added later are missing from copies made earlier, which DefineDastrel
  // and DefineCali use to give the shared set fewer rows than the client set.
  void StoreIn(CnfgItemSet& set) const { set[m_str] = m_items; }

private:
  std::string m_str;
  std::string m_name;
  CnfgGroupMap m_items;
  // Runs on across StoreIn calls, so rows added after a first copy continue the numbering instead
  // of starting again at 1.
  int32_t m_order = 0;
};

// Fills two parallel lists: entry i of Options is the value and entry i of OptionsForUI is its
// text, so both must always grow together. It appends, so a second call on the same item would
// extend its list. The item is returned so that calls can be nested inside Range.
CCnfgItem& Options(CCnfgItem& item, OptionList options)
{
  for (const auto& [value, shown] : options) {
    item.Options.emplace_back(value);
    item.OptionsForUI.emplace_back(shown);
  }
  return item;
}

// Records the limits without comparing the default against them, so whoever edits a row has to
// keep its default inside the range. Decimal stays 0 for whole numbers; the temperature, humidity
// and protection limit rows pass 2.
CCnfgItem& Range(CCnfgItem& item, double min, double max, int32_t decimal = 0)
{
  item.Min = min;
  item.Max = max;
  item.Decimal = decimal;
  return item;
}

// Group 1, client set only.
void DefineVykClient(CnfgItemSet& client)
{
  Group g(g_SectionVykClient, LangStr(2));
  // The reference is used only until the options below are filled in, before the next Add changes
  // the map.
  CCnfgItem& lang = g.Add("VYK\\Language", Type::SingleSel, "语言", "0", kPatL, 1, 1,
                          "客户端显示语言: 中文/英文");
  // One option per enabled language, numbered by a counter of the enabled ones.
  int32_t counter = 0;
  auto tables = MultiLang::MultiLangMng::Instance().LangTables();
  // Without language tables the item still exists, with its default "0" and an empty option list.
  if (tables) {
    for (const auto& [langType, table] : *tables) {
      // A disabled language is skipped without using up a number. With three languages of which
      // the second is disabled, the first gets "0" and the third gets "1". The stored value is
      // therefore a position among the enabled languages, and enabling or disabling an earlier one
      // shifts the numbers after it.
      if (!table.IsEnable)
        continue;
      lang.Options.push_back(IntToStr(counter++));
      lang.OptionsForUI.push_back(table.LangTypeStr);
    }
  }
  // Ten fixed slots, SvrIP1 to SvrIP10. Each starts empty, which kPatIP admits, and following the
  // language item they take the order numbers 2 to 11.
  for (int i = 1; i <= 10; ++i) {
    g.Add(FormatStr("VYK\\SvrIP%d", i), Type::Str, FormatStr("服务器IP%d", i), "", kPatIP, 1, 1,
          "服务器IP: 格式如 127.0.0.1, 如果为空, 表示没有该服务器");
  }
  g.StoreIn(client);
}

// Group 2.
void DefineUnits(Group& g)
{
  // The option lists only point at arrays that live as long as the rows array. Options turns them
  // into entries of the item's own, so nothing refers to this table once the function returns.
  struct Row {
    const char *path, *name, *def, *regex, *des;
    OptionList options;
  };
  // The unit appears in the pattern, in the description and in the option list of its row, and
  // nothing derives one from another. A new unit has to be added to all three.
  const Row rows[] = {
      {"Unit\\Volt", "电压单位", "V", "^m?V$", "电压显示的单位: V/mV", {{"V", "V"}, {"mV", "mV"}}},
      {"Unit\\Curr",
       "电流单位",
       "mA",
       "^(A|mA|μA)$",
       "电流显示的单位: A/mA/μA",
       {{"A", "A"}, {"mA", "mA"}, {"μA", "μA"}}},
      {"Unit\\Cap",
       "容量单位",
       "mAh",
       "^m?A[hS]$",
       "容量显示的单位: mAS/mAh/Ah",
       {{"mAS", "mAS"}, {"mAh", "mAh"}, {"Ah", "Ah"}}},
      {"Unit\\IR", "内阻单位", "mΩ", "^m?Ω$", "内阻显示的单位: Ω/mΩ", {{"Ω", "Ω"}, {"mΩ", "mΩ"}}},
      {"Unit\\Power",
       "功率单位",
       "mW",
       "^m?W$",
       "功率显示的单位: mW/W",
       {{"mW", "mW"}, {"W", "W"}}},
      {"Unit\\Eng",
       "能量单位",
       "mWh",
       "m?W[hS]",
       "能量显示的单位: mWS/mWh/Wh",
       {{"mWS", "mWS"}, {"mWh", "mWh"}, {"Wh", "Wh"}}},
  };
  for (const Row& r : rows) {
    Options(g.Add(r.path, Type::SingleSel, r.name, r.def, r.regex, 1, 1, r.des), r.options);
  }
}

// Group 3: shown flags of the list columns 0 to 12.
void DefineListColumns(Group& g)
{
  // Column i gets order number i + 1, so column 0 is item 1 and column 12 is item 13. The names
  // are empty and ShowInUI is 0.
  for (int i = 0; i <= 12; ++i) {
    // The longest key, "UIShow\List\12", has 14 characters, so it fits with its closing zero.
    char key[50];
    std::snprintf(key, sizeof key, "UIShow\\List\\%d", i);
    Options(g.Add(key, Type::SingleSel, "", "1", kPatB, 0, 1, ""), kYesNo);
  }
}

// Group 4: background colours of channel states.
void DefineChannelColours(Group& g)
{
  // All three colour bytes are equal (0xB4, or 180), so the default is the same grey whichever of
  // red and blue comes first.
  const std::string colour = "0x" + IntToHexStr(0xB4B4B4);
  const char* const rows[][3] = {
      {"ChlColor\\TestFinish", "测试完成", "测试完成时通道的背景颜色"},
      {"ChlColor\\NG", "测试NG", "测试NG时通道的背景颜色"},
      {"ChlColor\\Stop", "停止", "停止时通道的背景颜色"},
      {"ChlColor\\Pause", "暂停", "暂停时通道的背景颜色"},
      {"ChlColor\\Free", "空闲", "空闲时通道的背景颜色"},
      {"ChlColor\\Warn", "通道告警", "通道告警时的背景颜色"},
      {"ChlColor\\Chg", "充电工步", "充电工步时通道的背景颜色"},
      {"ChlColor\\DChg", "放电工步", "放电工步时通道的背景颜色"},
      {"ChlColor\\Rest", "搁置工步", "搁置工步时通道的背景颜色"},
      {"ChlColor\\Other", "其他工步", "除了上述工步时通道的背景颜色"},
  };
  for (const auto& r : rows)
    g.Add(r[0], Type::Color, r[1], colour, "^0x[0-9a-zA-Z]*$", 1, 0, r[2]);
}

// Group 5: rows 1 to 3 go into the shared set as well, rows 4 and 5 only into the client set.
void DefineDastrel(CnfgItemSet& client, CnfgItemSet& shared, const std::string& programDir)
{
  Group g(g_SectionDastrel, LangStr(7));
  Options(g.Add("Dastrel\\ShowChlInfo", Type::SingleSel, "显示通道信息", "1", kPatB, 1, 1,
                "下载数据时是否显示通道信息"),
          kYesNo);
  Options(g.Add("Dastrel\\ShowQDRFilePath", Type::SingleSel, "显示QDR数据文件路径", "1", kPatB, 1,
                1, "下载数据时是否显示QDR数据文件路径"),
          kYesNo);
  Range(g.Add("Dastrel\\QDRSaveDays", Type::Num, "QDR数据文件缓存时间", "30", kPatP, 1, 1,
              "QDR数据文件缓存时间(单位: 天), 取值范围: 1-365, 超过此时间, 则自动删除缓存文件, "
              "以节省空间"),
        1, 365);
  // The position of this call decides what is shared: only the three rows above are in the group
  // yet. Moving it below the two path rows would put paths derived from this program's folder into
  // the shared set.
  g.StoreIn(shared);

  // The export root: the program folder, cut before its first "Client".
  std::string root = programDir;
  // With "D:\App\Client\" the root becomes "D:\App\" and the exports go to "D:\App\QDR\" and
  // "D:\App\Reports\". The search is case-sensitive. A folder without "Client" is used whole and
  // must then end in a separator, as the subfolder names are appended directly.
  const size_t client_at = root.find("Client");
  // The test is needed because erase throws std::out_of_range when given npos.
  if (client_at != std::string::npos)
    root.erase(client_at);
  // The pattern is left empty for both export paths, since their values contain macros and not
  // only plain path text.
  g.Add("Dastrel\\QDRExportDirPath", Type::MacroDirPath, "QDR导出文件目录",
        root + "QDR\\%Model%\\%Batch%\\" + kFileMacros + ".qdr", "", 1, 0, "QDR导出文件的保存目录");
  g.Add("Dastrel\\ReportExportDirPath", Type::MacroDirPath, "报表导出路径",
        root + "Reports\\%Model%\\%Batch%\\" + kFileMacros + ".xlsx", "", 1, 0,
        "报表导出文件的保存路径");
  // The client set gets all five rows, numbered 1 to 5; the first three are the same items the
  // shared set received.
  g.StoreIn(client);
}

// Group 6.
void DefineBarcode(Group& g)
{
  Options(g.Add("Barcode\\InsertBarcode", Type::SingleSel, "录入条码", "0", kPatB, 1, 1,
                "通道启动前录入条码"),
          kYesNo);
  Options(g.Add("Barcode\\ModifyBarcode", Type::SingleSel, "修改条码", "0", kPatB, 1, 1,
                "通道正在测试时修改条码"),
          kYesNo);
  Range(g.Add("Barcode\\RowHeight", Type::Num, "列表行高", "30", kPatP, 1, 0,
              "条码录入列表的行高, 取值范围: 1-100"),
        1, 100);
  // The value is a pair written as one text, lower and upper length joined by a hyphen. Min and
  // Max give the outermost lengths such a pair may name, not a range for a single number.
  Range(g.Add("Barcode\\BarcodeSizeRange", Type::Bound, "条码长度范围", "0-32", "", 1, 1,
              "一个条码包含的字符数范围,极限值:(0-32)"),
        0, 32);
  // Several choices are held in one value, separated by semicolons: the default selects four of
  // the eight options below.
  Options(g.Add("Barcode\\Symbol", Type::MultSel, "特殊符号定义", "+;-;_;#",
                "^([+-_=#\\*\\[\\]];)*([+-_=#\\*\\[\\]])?$", 1, 1, "一个条码中允许包含的特殊符号"),
          {{"+", "+(加号)"},
           {"-", "-(减号)"},
           {"_", "_(下划线)"},
           {"=", "=(等号)"},
           {"#", "#(#号)"},
           {"*", "*(*号)"},
           {"[", "[(中括号左)"},
           {"]", "](中括号右)"}});
  Options(g.Add("Barcode\\ShowType", Type::SingleSel, "显示条码类型列", "0", kPatB, 0, 1,
                "条码录入列表中是否显示条码类型列"),
          kYesNo);
  Options(g.Add("Barcode\\PlayBack", Type::SingleSel, "条码测试名称回显", "0", kPatB, 1, 1,
                "启动测试时自动使用最近一次测试的条码和测试名"),
          kYesNo);
  Options(g.Add("Barcode\\FromSMBUS", Type::SingleSel, "自动读取条码", "1", kPatB, 1, 1,
                "启动测试时自动从电池芯片中读取条码"),
          kYesNo);
  // Options hands the item on to Range, so one expression sets both. The limits 0 to 2 repeat the
  // pattern and the option values, so a fourth source would mean changing all three.
  Range(Options(g.Add("Barcode\\From", Type::SingleSel, "条码来源", "1", "^[0-2]$", 1, 1,
                      "启动测试时优先使用的条码来源"),
                {{"0", "输入"}, {"1", "读码"}, {"2", "回显"}}),
        0, 2);
}

// Group 7: rows 1 to 15 go into the shared set as well, rows 16 to 18 only into the client set.
void DefineCali(CnfgItemSet& client, CnfgItemSet& shared, const std::string& programDir)
{
  Group g(g_SectionCali, LangStr(5));
  g.Add("Cali\\DefaultReportName", Type::Str, "校准报告文件名前缀", "", kPatF, 1, 1,
        "校准报告导出文件的文件名前缀(文件名格式为: 前缀 + 日期 + 后缀), 长度限制 0-50");
  g.Add("Cali\\FilenameSuffix", Type::Str, "校准报告文件名后缀", "", kPatF, 1, 1,
        "校准报告文件名自定义后缀(文件名格式为: 前缀 + 日期 + 后缀), 长度限制: 0-50");
  Options(g.Add("Cali\\FileFormat", Type::SingleSel, "校准报告文件格式", "PDF",
                "^PDF|EXCEL|TXT|ATL$", 1, 1, "校准报告导出文件的格式: PDF/EXCEL/TXT/ATL"),
          {{"PDF", "PDF"}, {"EXCEL", "EXCEL"}, {"TXT", "TXT"}, {"ATL", "ATL"}});
  Range(g.Add("Cali\\CaliPointPercentageMax", Type::Num, "校准点百分比最大值", "95", kPatP, 1, 1,
              "校准点百分比最大值, 取值范围: 5-95"),
        5, 95);
  Range(g.Add("Cali\\CaliPointPercentageMin", Type::Num, "校准点百分比最小值", "10", kPatP, 1, 1,
              "校准点百分比最小值, 取值范围: 5-95"),
        5, 95);
  g.Add("Cali\\CaliPDFRightTopString", Type::Str, "校准报告PDF右上角页眉", "", kPatS64, 1, 1,
        "PDF右上角自定义页眉内容, 内容长度不超过64个字符, 如不设置, 则默认显示: 校准报告");
  g.Add("Cali\\CheckPDFRightTopString", Type::Str, "检测报告PDF右上角页眉", "", kPatS64, 1, 1,
        "检测报告PDF右上角自定义页眉内容, 内容长度不超过64个字符, 如不设置, 则默认显示: "
        "精度检测报告");
  g.Add("Cali\\PDFLeftBottomString", Type::Str, "PDF左下角页脚", "", kPatS64, 1, 1,
        "PDF左下角自定义页脚内容, 内容长度不超过64个字符, 如不设置, 则默认显示: 公司网址");
  g.Add("Cali\\PDFRightBottomString", Type::Str, "PDF右下角页脚", "", kPatS64, 1, 1,
        "PDF右下角自定义页脚内容, 内容长度不超过64个字符, 如不设置, 则默认显示软件版本信息, "
        "如设置, 则显示软件版本信息和自定义页脚");
  Range(g.Add("Cali\\ReportSaveDays", Type::Num, "校准/检测报表有效天数", "180", kPatP, 1, 1,
              "校准/检测报表有效保存天数, 取值范围: 1-365"),
        1, 365);
  g.Add("Cali\\MeterCerNum", Type::Str, "万用表校准证书编号", "", kPatS100, 1, 1,
        "万用表校准证书编号");
  g.Add("Cali\\ShuntCerNum", Type::Str, "标定用分流器校准证书编号", "", kPatS100, 1, 1,
        "标定用分流器校准证书编号");
  // The pattern bounds the digits and the limits bound the size: "150" matches kPatT, and it is
  // Max that excludes it.
  Range(g.Add("Cali\\EnvirTemp", Type::Num, "校准环境温度", "20", kPatT, 1, 1,
              "校准环境温度, 单位: ℃"),
        -100, 100, 2);
  // The default is empty, which kPatH admits, so a humidity that was never entered is a valid
  // state. Unlike the temperature pattern, this one has no minus sign.
  Range(g.Add("Cali\\EnvirHumid", Type::Num, "校准环境湿度", "", kPatH, 1, 1, "校准环境湿度(%)"), 0,
        100, 2);
  Options(
      g.Add("Cali\\IsDebug", Type::SingleSel, "是否为调试版本", "0", kPatB, 0, 1, "是否为调试版本"),
      kYesNo);
  // The shared set receives the 15 rows defined so far. The three rows below hold paths and must
  // stay after this call to remain in the client set only.
  g.StoreIn(shared);

  // The folder name is appended directly, so programDir has to end in a separator for the reports
  // to land inside the program folder.
  g.Add("Cali\\FilePath", Type::DirPath, "校准报告文件目录", programDir + "CaliReport", "", 1, 0,
        "校准报告导出文件的保存目录");
  // Add returns the stored item, so the suffix is assigned straight into the group. It has to
  // agree with the ending that kPatPNG asks for.
  g.Add("Cali\\PDFLeftTopLogoPath", Type::FilePath, "PDF左上角页眉图标", "", kPatPNG, 1, 0,
        "PDF左上角自定义页眉图标的路径, 图标格式为PNG文件, 大小不超过150*40像素")
      .FileSuffix = "png";
  g.Add("Cali\\PDFRightBottomLogoPath", Type::FilePath, "PDF右下角印章", "", kPatPNG, 1, 0,
        "PDF右下角自定义印章路径, 图标格式为PNG文件, 大小不超过130*130像素")
      .FileSuffix = "png";
  g.StoreIn(client);
}

// Group 8: the client log's switches and reload interval.
void DefineClientLog(Group& g)
{
  Options(g.Add("LogFile\\WriteHit", Type::SingleSel, "写提示日志", "0", kPatB, 1, 1,
                "日志中是否写提示日志"),
          kYesNo);
  Options(g.Add("LogFile\\WriteWarn", Type::SingleSel, "写警告日志", "1", kPatB, 1, 1,
                "日志中是否写警告日志"),
          kYesNo);
  Options(g.Add("LogFile\\WriteError", Type::SingleSel, "写错误日志", "1", kPatB, 1, 1,
                "日志中是否写错误日志"),
          kYesNo);
  Options(g.Add("LogFile\\WriteSeriError", Type::SingleSel, "写严重错误日志", "1", kPatB, 1, 1,
                "日志中是否写严重错误日志"),
          kYesNo);
  // The interval may run from one minute to eight hours, and the default is five minutes.
  Range(g.Add("LogFile\\Time", Type::Num, "加载此日志配置的时间间隔", "300", kPatP, 1, 1,
              "加载此日志配置的时间间隔(单位: 秒), 取值范围: 60-28800"),
        60, 28800);
}

// Group 9.
void DefineClientBuf(Group& g)
{
  g.Add("ClntBuffer\\InsertMeterIP", Type::Str, "手动添加的万用表IP", "", kPatIP, 0, 1,
        "手动添加的万用表IP");
  g.Add("ClntBuffer\\CurrCaliDate", Type::Str, "当前校准/检测日期", "", "", 0, 1,
        "当前校准/检测日期");
}

// Group 10: default protection limits of charge, discharge and rest steps.
void DefineProtectionLimits(Group& g)
{
  const char* const kinds[][2] = {{"CC", "充电"}, {"DC", "放电"}, {"Rest", "搁置"}};
  const char* const limits[][4] = {
      {"VoltUpper", "电压上限", "4.5", "mV"}, {"VoltLower", "电压下限", "2.5", "mV"},
      {"CurrUpper", "电流上限", "0.0", "mA"}, {"CurrLower", "电流下限", "0.0", "mA"},
      {"CapUpper", "容量上限", "0.0", "mAh"},
  };
  // The step kind is the outer loop, so the 15 items come in blocks of five: charge 1 to 5,
  // discharge 6 to 10, rest 11 to 15.
  for (const auto& kind : kinds) {
    for (const auto& limit : limits) {
      const std::string name = std::string(kind[1]) + limit[1];
      // Path and name are both joined from the two tables: "CC" with "VoltUpper" gives
      // "DefPrmPrt\CCVoltUpper", named "充电电压上限". The pattern is empty, so only the limits, twelve
      // digits either side of zero, bound the number.
      Range(g.Add(std::string("DefPrmPrt\\") + kind[0] + limit[0], Type::Num, name, limit[2], "", 1,
                  1, name + "，单位: " + limit[3]),
            -999999999999.0, 999999999999.0, 2);
    }
  }
}

// Group 11.
void DefinePressMachine(Group& g)
{
  Range(
      g.Add("PressMach\\Curr", Type::Num, "接触检测电流", "12", "", 1, 1, "接触检测电流，单位: mA"),
      0, 500);
  Range(g.Add("PressMach\\TestTime", Type::Num, "测试时间", "10", "", 1, 1, "测试时间，单位为:s"),
        0, 60);
  Range(g.Add("PressMach\\PressRate", Type::Num, "最小压合率", "90", "", 1, 1,
              "最小压合率,取值范围(50%-100%)"),
        50, 100);
  Range(g.Add("PressMach\\RepeatCount", Type::Num, "重复次数", "5", kPatP, 1, 0, "重复次数"), 0,
        100);
}

// Group 12: what the three lines of the small icons show.
void DefineSmallIcons(Group& g)
{
  const char* const names[] = {"第1行", "第2行", "第3行"};
  const char* const descriptions[] = {"第1行显示内容", "第2行显示内容", "第3行显示内容"};
  for (int n = 1; n <= 3; ++n) {
    Options(g.Add("SmallIconShow\\Row" + IntToStr(n), Type::SingleSel, names[n - 1], IntToStr(n),
                  kPatR, 1, 1, descriptions[n - 1]),
            {{"1", "电压"},
             {"2", "电流"},
             {"3", "时间"},
             {"4", "容量"},
             {"5", "能量"},
             {"6", "功率"},
             {"7", "AUX(V)"}});
  }
}

// Groups 13 and 21.
void DefineRecordWarn(Group& g)
{
  // The value counts in units of ten thousand records: 5 stands for 50,000 and the upper limit
  // 4000 for 40 million. Zero is inside the range because it switches the limit off.
  Range(g.Add("OtherCnfg\\RecordWarn", Type::Num, "记录告警条数", "0", kPatZ, 1, 0,
              "记录条数超过此值自动暂停并告警(单位: 万, 范围: 0~4000, 0表示无限制)"),
        0, 4000);
}

// Groups 14 and 17.
void DefineServer(Group& g)
{
  Range(Options(g.Add("Srvc\\IsDebug", Type::SingleSel, "是否为调试服务器", "0", kPatB, 0, 1,
                      "是否为调试服务器, 打开此选项后, 服务器行为会与实际生产版本有所不同, "
                      "严禁生产环境打开此选项"),
                kYesNo),
        0, 1);
}

// Groups 15 and 18: the service log's switches and reload interval.
void DefineServerLog(Group& g)
{
  Options(g.Add("SrvcLogFile\\WriteHit", Type::SingleSel, "写提示日志", "0", kPatB, 1, 1,
                "日志中是否写提示日志"),
          kYesNo);
  Options(g.Add("SrvcLogFile\\WriteWarn", Type::SingleSel, "写警告日志", "1", kPatB, 1, 1,
                "日志中是否写警告日志"),
          kYesNo);
  Options(g.Add("SrvcLogFile\\WriteError", Type::SingleSel, "写错误日志", "1", kPatB, 1, 1,
                "日志中是否写错误日志"),
          kYesNo);
  Options(g.Add("SrvcLogFile\\WriteSeriError", Type::SingleSel, "写严重错误日志", "1", kPatB, 1, 1,
                "日志中是否写严重错误日志"),
          kYesNo);
  // Unlike the interval in the client log group, this one has ShowInUI 0; default and limits are
  // the same.
  Range(g.Add("SrvcLogFile\\Time", Type::Num, "加载此日志配置的时间间隔", "300", kPatP, 0, 1,
              "加载此日志配置的时间间隔(单位: 秒), 取值范围: 60-28800"),
        60, 28800);
}

// Groups 16 and 19: channel calibration. The service copy differs in two rows.
void DefineServerChlCali(Group& g, bool serviceCopy)
{
  struct Row {
    const char *key, *name, *def, *regex;
    double min, max;
    const char* des;
  };
  // The description repeats the default as text, so the two conditional values must be changed
  // together.
  const char* const auxDefault = serviceCopy ? "1200" : "300";
  const char* const auxDes =
      serviceCopy ? "辅助通道采样前等待时间, 单位为毫秒, 默认值 1200, 取值范围: 0-5000"
                  : "辅助通道采样前等待时间, 单位为毫秒, 默认值 300, 取值范围: 0-5000";
  // Defaults and limits are written out again in each row's description, so changing a number here
  // means changing its text too. The upper limit 65535 of the code values is the largest unsigned
  // 16-bit number.
  const Row numbers[] = {
      {"MaxReSampleCount", "第一次校准采样失败后的重采样次数", "2", kPatZ, 0, 10,
       "第一次校准采样失败后的重采样次数, 默认值: 2, 取值范围: 0-10"},
      {"SmallCurrChlCVCurrValue", "小电流通道 CV 时校准工装电流码值", "4096", kPatZ, 0, 65535,
       "小电流通道 CV 时, 校准工装电流值, 默认值: 4096, 取值范围: 0-65535"},
      {"LargeCurrChlCVBaseCurrValue", "大电流通道 CV 时, 校准工装电流码值", "8192", kPatZ, 0, 65535,
       "大电流通道 CV 时, 校准工装电流值, 默认值: 8192, 取值范围: 0-65535"},
      {"LargeCurrChlCCVoltValue", "大电流通道 CC 时校准工装电压码值", "61440", kPatZ, 0, 65535,
       "大电流通道 CC 时, 校准工装电压码值, 默认值: 61440, 取值范围: 0-65535"},
      {"SmallCurrChlWaitMilliSecond", "小电流通道采样前等待时间", "3000", kPatZ, 0, 10000,
       "小电流通道采样前等待时间, 单位: 毫秒, 默认值: 3000, 取值范围: 0-10000"},
      {"CVMoreWaitMilliSecond", "采样前 CV 多等待时间", "1500", kPatZ, 0, 10000,
       "采样前 CV 多等待时间, 单位: 毫秒, 默认值: 1500, 取值范围: 0-10000"},
      {"LargeCurrChlWaitMilliSecond", "大电流通道采样前等待时间", "3500", kPatZ, 0, 10000,
       "大电流通道采样前等待时间, 单位: 毫秒, 默认值: 3500, 取值范围: 0-10000"},
      {"ChlChgDChgStartDelay", "通道充放电启动延迟时间", "2000", kPatZ, 0, 5000,
       "通道充放电启动延迟时间, 毫秒, 默认值, 2000, 取值范围: 0-5000"},
      {"AuxChlWaitMilliSecond", "辅助通道采样前等待时间", auxDefault, kPatZ, 0, 5000, auxDes},
      {"SampleDiffPercent", "采样时允许的采样满量程偏差百分比", "10", kPatZ, 5, 50,
       "采样时允许的采样满量程偏差百分比, 取值: 5 到 50, 默认值 10"},
  };
  const Row switches[] = {
      {"SampleDataStrictCheck", "是否严格检查采样数据", "1", kPatB, 0, 1,
       "是否严格检查采样数据, 此项用于提高校准精度, 默认为: 是"},
      {"SampleWhileWait", "是否在等待期间采样", "0", kPatB, 0, 1,
       "是否在等待期间采样, 此项主要用于服务器调试及问题排查, 默认为: 否"},
      {"Debug", "是否为校准调试模式", "0", kPatB, 0, 1,
       "是否为校准调试模式, 此项用于校准调试及问题排查, 默认为: 否"},
      {"FailSampleAndContinue", "是否在采样失败后继续当前通道余下点的采样", "1", kPatB, 0, 1,
       "是否在采样失败后继续当前通道余下点的采样, 采样失败一般是接线或设备故障, "
       "此时余下的点可不必再采样"},
      {"MiddReConnect", "是否在大电流通道精度采样时断电需要重新连接中位机", "0", kPatB, 0, 1,
       "是否在大电流通道精度采样时断电需要重新连接中位机, "
       "中位机与下位机共用一个机柜电源开关的设备需打开此选项"},
  };
  const Row preheat[] = {
      {"PreheatRange", "VYK9 校准预热量程", "4", "^[1-4]$", 1, 4,
       "校准预热量程选择, 根据当前 VYK9 校准由大到小排列, 取值: 1 到 4, 默认值 4"},
      {"PreheatPer", "VYK9 校准预热量程电流百分比", "25", "^([1-9][0-9]*)$", 10, 50,
       "VYK9 校准时, 量程百分比达到相应值时, 进行预热, 取值: 10 到 50, 默认值 25"},
      {"CCPreheatTimeCali", "VYK9 CC 校准预热时间", "300", kPatZ, 0, 300,
       "VYK9 CC 校准预热时间, 取值: 0 到 300, 默认值 300"},
      {"DCPreheatTimeCali", "VYK9 DC 校准预热时间", "300", kPatZ, 0, 300,
       "VYK9 DC 校准预热时间, 取值: 0 到 300, 默认值 300"},
      {"CCPreheatTimeCheck", "VYK9 CC 检测预热时间", "300", kPatZ, 0, 300,
       "VYK9 CC 检测预热时间, 取值: 0 到 300, 默认值 300"},
      {"DCPreheatTimeCheck", "VYK9 DC 检测预热时间", "300", kPatZ, 0, 300,
       "VYK9 DC 检测预热时间, 取值: 0 到 300, 默认值 300"},
  };
  // The order of the three loops fixes the item numbers: 1 to 10 for these rows, 11 to 15 for the
  // switches and 16 to 21 for the preheat rows.
  for (const Row& r : numbers) {
    // Row 2 is not stored by the service's own copy.
    const bool row2 = std::string(r.key) == "SmallCurrChlCVCurrValue";
    // The condition groups as (serviceCopy && row2), so StoreType is 0 for that single row of the
    // service copy and 1 everywhere else. The key is compared as a std::string because comparing
    // two char pointers would compare addresses.
    const uint8_t store = serviceCopy && row2 ? 0 : 1;
    Range(g.Add(std::string("SrvcCali\\") + r.key, Type::Num, r.name, r.def, r.regex, 1, store,
                r.des),
          r.min, r.max);
  }
  for (const Row& r : switches) {
    Range(Options(g.Add(std::string("SrvcCali\\") + r.key, Type::SingleSel, r.name, r.def, r.regex,
                        1, 1, r.des),
                  kYesNo),
          r.min, r.max);
  }
  for (const Row& r : preheat) {
    Range(g.Add(std::string("SrvcCali\\") + r.key, Type::Num, r.name, r.def, r.regex, 1, 1, r.des),
          r.min, r.max);
  }
}

// Group 20.
void DefineServerNet(Group& g)
{
  Range(g.Add("SrvcNetwork\\MaxTCPCnnctCount", Type::Num, "最大 TCP 连接数", "300",
              "^([0])|([1-9][0-9]*)", 0, 1, "最大 TCP 连接数, 默认值: 300, 取值范围: 100-1024"),
        100, 1024);
  Range(g.Add("SrvcNetwork\\WorkThreadCount", Type::Num, "并发工作线程数", "8", kPatZ, 0, 1,
              "并发工作线程数, 默认值: 8, 取值范围: 2-16"),
        2, 16);
  Range(g.Add("SrvcNetwork\\BufCount", Type::Num, "网络数据缓冲区个数", "2048", kPatZ, 0, 1,
              "网络数据缓冲区个数, 默认值: 2048, 取值范围: 1024-10240"),
        1024, 10240);
}

// Group 22.
void DefineServerBuf(Group& g)
{
  // The default equals the lower limit, so the buffering time can only be raised from it, up to
  // five hours.
  Range(g.Add("SrvcDB\\BufFileSeconds", Type::Num, "数据文件缓存秒数", "300", kPatZ, 0, 1,
              "数据文件缓存秒数, 默认值: 300, 取值范围: 300-18000"),
        300, 18000);
}

// Groups 14 to 16 (client) and 17 to 19 (service) share their rows.
void DefineServiceGroups(CnfgItemSet& set, CnfgItemSet* shared, bool serviceCopy)
{
  // The three groups are built afresh on each call, so the client and service copies share no
  // items. A null `shared` means the groups go into `set` alone.
  Group server(g_SectionServer, LangStr(186));
  DefineServer(server);
  server.StoreIn(set);
  if (shared)
    server.StoreIn(*shared);

  Group log(g_SectionServerLog, LangStr(189));
  DefineServerLog(log);
  log.StoreIn(set);
  if (shared)
    log.StoreIn(*shared);

  Group cali(g_SectionServerChlCali, LangStr(190));
  DefineServerChlCali(cali, serviceCopy);
  // Only the client call passes a shared set, so the shared copy of this group is the client's
  // variant, with 300 as the auxiliary channel's wait, not the service's 1200.
  cali.StoreIn(set);
  if (shared)
    cali.StoreIn(*shared);
}

// Builds a group in both the client and the shared set.
template <typename Fill>
void ClientAndShared(CnfgItemSet& client, CnfgItemSet& shared, const char* groupStr,
                     std::string groupName, Fill fill)
{
  // The rows are built once and copied twice, so both sets start with identical items and numbers.
  // After that the copies are independent: a value changed in one set does not change in the
  // other.
  Group g(groupStr, std::move(groupName));
  fill(g);
  g.StoreIn(client);
  g.StoreIn(shared);
}

}  // namespace

void CCnfgMng::DefineItems()
{
  // Uses the folder of the running module; the overload below takes any folder, and the default
  // paths are built from it.
  DefineItems(GetModuleDirA());
}

// Builds each set in a local variable and moves it into its member when complete, so an exception
// while a set is being filled leaves that member as it was. A repeated call replaces the sets
// instead of merging them, which puts every value in them back to its default.
void CCnfgMng::DefineItems(const std::string& programDir)
{
  // Client block: groups 1 to 16.
  CnfgItemSet client;
  CnfgItemSet shared;
  DefineVykClient(client);
  ClientAndShared(client, shared, g_SectionUnitSet, LangStr(8), DefineUnits);
  // This group has no display name, in keeping with its rows, which have neither names nor
  // descriptions.
  ClientAndShared(client, shared, g_SectionUISet, "", DefineListColumns);
  ClientAndShared(client, shared, g_SectionChannelColor, LangStr(258), DefineChannelColours);
  DefineDastrel(client, shared, programDir);
  ClientAndShared(client, shared, g_SectionBarcode, LangStr(3), DefineBarcode);
  DefineCali(client, shared, programDir);
  ClientAndShared(client, shared, g_SectionClientLog, LangStr(6), DefineClientLog);
  ClientAndShared(client, shared, g_SectionClientBuf, LangStr(178), DefineClientBuf);
  ClientAndShared(client, shared, g_SectionDefPrmPrtSet, LangStr(4085), DefineProtectionLimits);
  ClientAndShared(client, shared, g_SectionPressMachine, LangStr(9), DefinePressMachine);
  ClientAndShared(client, shared, g_SectionSmallIconShowCnfg, LangStr(4078), DefineSmallIcons);
  ClientAndShared(client, shared, g_SectionOtherCnfg, LangStr(10), DefineRecordWarn);
  DefineServiceGroups(client, &shared, false);
  // Both sets are given up here, so every group meant for either must be stored before this point.
  m_ClientSet = std::move(client);
  m_SharedSet = std::move(shared);

  // Service block: groups 17 to 22, only for a container that is no client.
  if (!m_bClient) {
    // A set of its own is needed because these groups reuse the section strings of the client
    // block. Stored into the same set, they would replace the client's server, log, calibration
    // and record warning groups.
    CnfgItemSet service;
    DefineServiceGroups(service, nullptr, true);
    Group net(g_SectionServerNet, LangStr(233));
    DefineServerNet(net);
    net.StoreIn(service);
    Group other(g_SectionOtherCnfg, LangStr(10));
    DefineRecordWarn(other);
    other.StoreIn(service);
    Group buf(g_SectionServerBuf, LangStr(240));
    DefineServerBuf(buf);
    buf.StoreIn(service);
    m_ServiceSet = std::move(service);
  }

  // Backup-folder block: group 23.
  CnfgItemSet bak;
  // Built for clients and services alike. Its name is a fixed text and does not come from the
  // language tables.
  Group folder(g_SectionBakFolder, "BakFolder");
  Range(folder.Add("BakFolder\\flag", Type::Num, "BakFolder", "0", kPatB, 0, 1, "BakFolder"), 0,
        256);
  folder.StoreIn(bak);
  m_BakFolderSet = std::move(bak);
}
