#include "program/reports/cli/report_cli.h"

#include <filesystem>
#include <memory>

#include "platform/base/codepage.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/grid/grid_data_access.h"
#include "program/reports/general_report.h"
#include "program/reports/layer_report.h"

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageText =
    "usage: reportcli --kind general --fmt txt|xlsx|pdf FILE DIR\n"
    "       reportcli --kind layer --fmt xlsx|pdf [--detail] FILE DIR\n";

struct Command {
  std::string kind;
  std::string format;
  std::string file;
  std::string dir;
  bool detail = false;
};

bool IsLayered(const std::string& kind)
{
  return kind == "layer" || kind == "layered";
}

bool Parse(const std::vector<std::string>& args, Command& command)
{
  std::vector<std::string> plain;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if ((a == "--kind" || a == "--fmt") && i + 1 < args.size()) {
      std::string& value = a == "--kind" ? command.kind : command.format;
      if (!value.empty())
        return false;
      value = args[++i];
    } else if (a == "--detail" && !command.detail) {
      command.detail = true;
    } else if (!a.starts_with("--")) {
      plain.push_back(a);
    } else {
      return false;
    }
  }
  const bool layered = IsLayered(command.kind);
  if (plain.size() != 2 || (command.kind != "general" && !layered) || (command.detail && !layered))
    return false;
  command.file = plain[0];
  command.dir = plain[1];
  return (command.format == "txt" && !layered) || command.format == "xlsx" ||
         command.format == "pdf";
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

}  // namespace

int RunReportCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
  Command command;
  if (!Parse(args, command)) {
    err << kUsageText;
    return kUsage;
  }
  CDataCache cache;
  if (!cache.Open(platform::Utf8ToWide(command.file))) {
    err << "reportcli: cannot open " << command.file << '\n';
    return kFailed;
  }
  CDataStatistics statistics(&cache);
  if (statistics.Create() != 1) {
    err << "reportcli: cannot index " << command.file << '\n';
    return kFailed;
  }
  const GridContext context;
  CGridDataAccess access(&cache, &statistics, &context);

  const std::filesystem::path name =
      std::filesystem::path(command.file).filename().replace_extension(command.format);
  PrintingPrompt prompt(err);
  std::unique_ptr<reports::CReportBase> writer;
  if (IsLayered(command.kind)) {
    auto layer = std::make_unique<reports::CReportLayer>();
    layer->m_bExportDetail = command.detail;
    writer = std::move(layer);
  } else {
    writer = std::make_unique<reports::CReportGeneral>();
  }
  writer->m_nFormat = FormatOf(command.format);
  writer->SetOwnerWnd(&prompt);
  writer->SetPaths(L"", platform::Utf8ToWide(command.dir), platform::Utf8ToWide(name.string()));
  if (!writer->DoReport(&access, nullptr, nullptr)) {
    err << "reportcli: the report failed\n";
    return kFailed;
  }
  out << (std::filesystem::path(command.dir) / name).string() << '\n';
  return kOk;
}
