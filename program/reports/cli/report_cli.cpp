#include "program/reports/cli/report_cli.h"

#include <QGuiApplication>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "common/xml_text.h"
#include "language/multi_lang.h"
#include "platform/base/codepage.h"
#include "program/curveview/chart_picture_renderer.h"
#include "program/data/data_cache.h"
#include "program/data/open_result.h"
#include "program/data/data_statistics.h"
#include "program/grid/grid_column_layout.h"
#include "program/grid/grid_data_access.h"
#include "program/reports/cli/report_cli_stop.h"
#include "program/reports/cli/report_contrast_cli.h"
#include "program/reports/cli/report_visual_cli.h"
#include "program/reports/custom_report.h"
#include "program/reports/formation_report.h"
#include "program/reports/general_report.h"
#include "program/reports/layer_report.h"
#include "program/reports/report_output.h"
#include "program/settings/ketrin_parameter.h"
#include "toolkit/xml_profile.h"

namespace {


constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kPartMissing = 3;
constexpr const char* kPartMissingLine =
    "reportcli: warning: the report was written without a part it could not draw\n";

constexpr const char* kUsageText =
    "usage: reportcli --kind general --fmt txt|xlsx|pdf FILE DIR\n"
    "       reportcli --kind custom --settings PROFILE [--fmt xlsx|pdf] FILE DIR\n"
    "       reportcli --kind layer --fmt xlsx|pdf [--detail] FILE DIR\n"
    "       reportcli --kind formation --fmt xlsx|pdf [--lang en] FILE DIR\n"
    "       reportcli --kind visual --fmt txt|xlsx|pdf [--open LEVEL] [--show LAYER:POS,...] FILE "
    "DIR\n"
    "       reportcli --kind contrast [--fmt xlsx|pdf] [--cycles F-L] FILE... DIR\n";

struct Command {
  std::string kind;
  std::string format;
  std::string file;
  std::string dir;
  std::string settings;  // the custom report's parameter profile
  bool detail = false;   // the layered report's record sheets
  std::string language;    // the formation report's: "en" or Chinese
  VisualCliOptions grid;  // the visual report's grid
};

bool IsLayered(const std::string& kind)
{
  return kind == "layer" || kind == "layered";
}

// Reads the arguments into `command`; the empty text, or what is wrong with them.
std::string Parse(const std::vector<std::string>& args, Command& command)
{
  std::vector<std::string> plain;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool valued = i + 1 < args.size();
    if (a == "--kind" || a == "--fmt" || a == "--settings" || a == "--lang") {
      std::string& value = a == "--kind"   ? command.kind
                           : a == "--fmt"  ? command.format
                           : a == "--lang" ? command.language
                                           : command.settings;
      if (!valued)
        return a + " needs a value";
      if (!value.empty())
        return a + " is given twice";
      value = args[++i];
    } else if (IsVisualCliOption(a)) {
      if (!valued)
        return a + " needs a value";
      command.grid.emplace_back(a, args[i + 1]);
      ++i;
    } else if (a == "--detail") {
      if (command.detail)
        return a + " is given twice";
      command.detail = true;
    } else if (!a.starts_with("--")) {
      plain.push_back(a);
    } else {
      return a + ": no such option";
    }
  }
  const bool layered = IsLayered(command.kind);
  const bool formation = command.kind == "formation";
  const bool custom = command.kind == "custom";
  if (command.kind.empty())
    return "no --kind";
  if (!custom && !layered && !formation && command.kind != "general" && command.kind != "visual")
    return "--kind " + command.kind +
           ": no such report (general, custom, layer, formation, visual, contrast)";
  if (plain.size() < 2)
    return plain.empty() ? "no FILE and DIR" : "no DIR after " + plain[0];
  if (plain.size() > 2)
    return plain[2] + ": one FILE and one DIR only";
  if (plain[0].empty() || plain[1].empty())
    return plain[0].empty() ? "an empty FILE" : "an empty DIR";
  if (command.detail && !layered)
    return "--detail is the layered report's";
  if (!command.language.empty() && !formation)
    return "--lang is the formation report's";
  if (!command.language.empty() && command.language != "en")
    return "--lang " + command.language + ": only en";
  if (!command.grid.empty() && command.kind != "visual")
    return command.grid.front().first + " is the visual report's";
  if (!command.settings.empty() && !custom)
    return "--settings is the custom report's";
  if (custom && command.settings.empty())
    return "--kind custom needs --settings PROFILE";
  if (command.format.empty() && !custom)
    return "no --fmt";
  const bool text = command.format == "txt";
  if (!text && !command.format.empty() && command.format != "xlsx" && command.format != "pdf")
    return "--fmt " + command.format + ": not txt, xlsx or pdf";
  if (text && (custom || layered || formation))
    return "--fmt txt: the " + command.kind + " report is xlsx or pdf";
  command.file = plain[0];
  command.dir = plain[1];
  return {};
}

reports::ReportFormat FormatOf(const std::string& word)
{
  if (word == "xlsx")
    return reports::kFormatWorkbook;
  return word == "pdf" ? reports::kFormatPdf : reports::kFormatText;
}

// Prints every question and answers No; prints every error.
class PrintingPrompt : public NS_ZEQ::IExcelPrompt {
public:
  explicit PrintingPrompt(std::ostream& err) : m_err(err) {}
  bool AskYesNo(const std::wstring& text, const std::wstring& caption) override
  {
    m_err << platform::WideToUtf8(caption) << ": " << platform::WideToUtf8(text) << " -> No\n";
    return false;
  }
  void ShowError(const std::wstring& text, const std::wstring& caption) override
  {
    m_err << platform::WideToUtf8(caption) << ": " << platform::WideToUtf8(text) << '\n';
  }

private:
  std::ostream& m_err;
};

// The custom report's settings and unit scheme from a profile, over a grid that shows every column.
bool LoadCustomSetting(const std::string& path, CGridDataAccess& access,
                       NS_ZEQ::CXmlProfile& profile, reports::CReportCustom& writer,
                       reports::CReportSetting& setting)
{
  if (!profile.Open(platform::FsPathToWide(path)))
    return false;
  profile.Forget();  // read only: the settings file is the caller's and stays as it is
  reports::ReportSettingSource grid;
  for (int layer = kCycleLayer; layer <= kRecordLayer; ++layer) {
    std::vector<uint8_t>& states =
        layer == kCycleLayer ? grid.cycleStates
                             : (layer == kStepLayer ? grid.stepStates : grid.recordStates);
    states.assign(access.GetLayerTitles(layer).size(), 1);
  }
  // A profile that chose no curve groups of its own draws the curve view's, as the export dialog
  // gives the report the groups of the program's curve view.
  grid.curveGroups = CKetrinParameter(&profile, nullptr).GetCurveGroups();
  reports::SetReportDefaults(setting, grid);
  reports::LoadReportSetting(profile, grid, setting);
  writer.m_units.SetProfile(&profile);
  writer.m_units.Load();
  return true;
}

// Why a parameter profile did not open, in words (it is read once more: only after a failure).
std::string SettingsCause(const std::string& path)
{
  TiXmlDocument doc;
  const XmlRefusal why = LoadXmlFile(path, XmlBounds{}, TIXML_ENCODING_UTF8, doc);
  if (why != XmlRefusal::kNone)
    return platform::GbkToUtf8(XmlRefusalText(why));
  return "no <params> element: not a parameter profile";
}

// Sets the program's language for the run and puts the previous one back.
class ProgramLanguage {
public:
  explicit ProgramLanguage(MultiLang::LangType language)
      : m_previous(MultiLang::MultiLangMng::Instance().GetCurLangType())
  {
    MultiLang::MultiLangMng::Instance().SetCurLangType(language);
  }
  ~ProgramLanguage() { MultiLang::MultiLangMng::Instance().SetCurLangType(m_previous); }
  ProgramLanguage(const ProgramLanguage&) = delete;
  ProgramLanguage& operator=(const ProgramLanguage&) = delete;

private:
  MultiLang::LangType m_previous;
};

// The view layout a freshly opened test window binds to a file without a layout of its own: one
// record per column of each layer, in the units and widths the window opens with.
ViewLayout FreshWindowLayout(CGridDataAccess& access)
{
  ViewLayout layout;
  NS_ZEQ_LIST::ColumnLists lists;
  if (!access.GetDefaultColumnIds(lists, kGridLayerCount))
    return layout;
  std::vector<ColumnSetting>* stored[] = {&layout.cycleColumns, &layout.stepColumns,
                                          &layout.recordColumns};
  for (int layer = kCycleLayer; layer <= kRecordLayer; ++layer)
    gridview::FillOpeningColumns(layer, lists[layer], {}, *stored[layer]);
  return layout;
}

}  // namespace

bool PrintWrittenReport(const std::string& path, std::ostream& out, std::ostream& err)
{
  errno = 0;
  if (out << path << '\n' && out.flush())
    return true;
  err << "reportcli: the report was written to " << path << ", but the output could not be written"
      << (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string()) << '\n';
  return false;
}

int RunReportCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const ChartPictureMaker& pictures)
{
  if (IsContrastCli(args)) {
    PrintingPrompt prompt(err);
    const int result = RunContrastCli(args, out, err, prompt);
    if (result == kUsage)
      err << kUsageText;
    return result;
  }
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    out << kUsageText;
    return out.flush() ? kOk : kFailed;
  }
  Command command;
  if (const std::string wrong = Parse(args, command); !wrong.empty()) {
    err << "reportcli: " << wrong << '\n' << kUsageText;
    return kUsage;
  }
  CDataCache cache;
  // Names are file-system bytes (a file of the test system's Windows machines is named in code page
  // 936): every byte is kept. The file is opened by its full path, which the reports name, as a
  // window opens a file named from the folder the program was started in.
  std::error_code noPath;
  const std::filesystem::path full = std::filesystem::absolute(command.file, noPath);
  if (!cache.Open(platform::FsPathToWide(noPath ? command.file : full.lexically_normal().string()))) {
    err << "reportcli: cannot open " << command.file << ": " << ToolOpenCause(cache.GetOpenResult())
        << '\n';
    return kFailed;
  }
  // A damaged file is reported with the program's warning and written with the records it keeps.
  if (const OpenDamage damage = cache.GetDamage(); damage.Damaged())
    err << ToolDamageWarning(damage, command.file) << '\n';
  CDataStatistics statistics(&cache);
  if (statistics.Create() != 1) {
    err << "reportcli: cannot index " << command.file << '\n';
    return kFailed;
  }
  GridContext context;
  CGridDataAccess access(&cache, &statistics, &context);
  // The general and visual reports show what a test window shows, in its units.
  const ViewLayout windowLayout = FreshWindowLayout(access);
  if (command.kind == "general" || command.kind == "visual")
    context.layout = &windowLayout;

  const bool custom = command.kind == "custom";
  // The custom report is a workbook unless its PDF form is asked for.
  const std::string format = custom && command.format.empty() ? "xlsx" : command.format;
  const std::filesystem::path name =
      std::filesystem::path(command.file).filename().replace_extension(format);
  // Where the forms write it: a backslash of the name ends a folder there.
  const std::string target = reports::ReportFsPath(
      platform::FsPathToWide((std::filesystem::path(command.dir) / name).string()));
  PrintingPrompt prompt(err);
  reports::CReportGeneral general;
  reports::CReportCustom customWriter;
  reports::CReportLayer layer;
  layer.m_bExportDetail = command.detail;
  reports::CReportFormation formation;
  const bool formationKind = command.kind == "formation";
  if (formationKind && command.language == "en")
    formation.m_nLanguage = reports::kLanguageEnglish;
  // The step-type names follow the program's language, which the report's language is.
  const ProgramLanguage shown(formation.m_nLanguage == reports::kLanguageEnglish
                                  ? MultiLang::kLangEn
                                  : MultiLang::MultiLangMng::Instance().GetCurLangType());
  reports::CReportVisual visual;
  NS_ZEQ::CXmlProfile profile;
  reports::CReportSetting setting;
  reports::CReportBase& writer =
      custom                        ? static_cast<reports::CReportBase&>(customWriter)
      : IsLayered(command.kind)     ? static_cast<reports::CReportBase&>(layer)
      : command.kind == "formation" ? static_cast<reports::CReportBase&>(formation)
      : command.kind == "visual"    ? static_cast<reports::CReportBase&>(visual)
                                    : general;
  writer.m_nFormat = FormatOf(format);
  writer.SetOwnerWnd(&prompt);
  writer.SetPaths(L"", platform::FsPathToWide(command.dir), platform::FsPathToWide(name.string()));
  if (custom && !LoadCustomSetting(command.settings, access, profile, customWriter, setting)) {
    err << "reportcli: cannot read " << command.settings << ": " << SettingsCause(command.settings)
        << '\n';
    return kFailed;
  }
  // The curve pictures: the caller's, or drawn when an application is there to draw them (the
  // program's main makes one). The formation report cannot do without them.
  // Their axes are titled with their units, as a test window's are: the custom report's from its
  // profile, the formation report's those of a fresh profile.
  std::unique_ptr<reports::IChartPictureSource> charts;
  if (custom || formationKind) {
    CUnitScheme freshUnits;
    LoadFreshUnits(freshUnits);
    if (pictures)
      charts = pictures(cache, statistics);
    else if (QGuiApplication::instance() != nullptr)
      charts = std::make_unique<CChartPictureRenderer>(
          ChartPictureSetupOf(&cache, &statistics, custom ? &customWriter.m_units : &freshUnits,
                              platform::FromQFont(QGuiApplication::font())));
    customWriter.m_pPictures = charts.get();
    formation.m_pPictures = charts.get();
    if (formationKind && !charts)
      err << "reportcli: no chart pictures\n";
  }
  if (std::string wrong; command.kind == "visual" &&
                         !PrepareVisualCli(command.grid, access, visual, wrong)) {
    err << "reportcli: " << wrong << '\n';
    if (!wrong.starts_with("--"))
      return kFailed;
    err << kUsageText;
    return kUsage;
  }
  // The workbook and text forms ask before they replace a file; a PDF form does not (the export
  // dialog refuses a taken name before it starts one), so its question is asked here.
  if (writer.m_nFormat == reports::kFormatPdf &&
      std::filesystem::is_regular_file(target) &&
      !prompt.AskYesNo(NS_ZEQ::OverwriteQuestion(writer.m_nLanguage),
                       NS_ZEQ::OverwriteCaption(writer.m_nLanguage))) {
    err << "reportcli: the report failed\n";
    return kFailed;
  }
  WatchStopFlag(&writer.m_bStop);
  const bool written = writer.DoReport(&access, custom ? &setting : nullptr, nullptr);
  WatchStopFlag(nullptr);
  if (const int signal = ReportCliStopSignal(); signal != 0 && !written) {
    err << StoppedLine(signal);
    return StoppedExitCode(signal);
  }
  if (!written) {
    err << "reportcli: the report failed\n";
    return kFailed;
  }
  if (!PrintWrittenReport(target, out, err))
    return kFailed;
  if (writer.PartMissing()) {
    err << kPartMissingLine;
    return kPartMissing;
  }
  return kOk;
}
