/*
 * Runs the comparison report without a window, from argument check to exit code. The arguments
 * become one command, then each file is added to a file list whose index builds are queued by the
 * host and run on the calling thread before the next file is added. With the files loaded, the
 * cycle choice is written into the list's items, and the list's parameters go to the report
 * writer. Wrong arguments end the run before a file is opened, and a file that does not load ends
 * it before the writer is set up.
 */
#include "program/reports/cli/report_contrast_cli.h"

#include <QApplication>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>

#include "platform/base/codepage.h"
#include "program/reports/cli/report_cli.h"
#include "program/reports/cli/report_cli_stop.h"
#include "program/comparison/contrast_file_list.h"
#include "program/comparison/contrast_groups.h"
#include "program/data/data_cache.h"
#include "program/comparisonview/contrast_picture_renderer.h"
#include "program/reports/layer_report.h"
#include "program/settings/unit_scheme.h"
#include "toolkit/xml_profile.h"

namespace contrast_cli {

constexpr int kOk = 0;
constexpr int kFailed = 1;
// Returned when the report was written but the writer says a part is missing, so a script can tell
// it from kFailed.
constexpr int kPartMissing = 3;
constexpr int kUsage = 2;

struct ContrastCommand {
  std::string format = "xlsx";
  // While this is false, `first` and `last` are not read and the items keep the cycles the list
  // gave them. Parse also uses it to notice a second --cycles.
  bool chosenCycles = false;
  uint32_t first = 0;  // 0-based
  // Inclusive, so a single cycle has `first` equal to `last`.
  uint32_t last = 0;
  std::vector<std::string> files;
  std::string dir;
};

// Cycle numbers of --cycles have at most this many digits.
constexpr size_t kMaxCycleDigits = 9;

// "F-L" with 1 <= F <= L, decimal digits only.
bool ParseCycles(const std::string& text, ContrastCommand& command)
{
  const size_t dash = text.find('-');
  // The digit limit keeps both numbers within 32 bits and std::stoul from throwing. The second
  // search for a dash refuses "1-2-3", which the character set alone would let through.
  if (dash == std::string::npos || dash == 0 || dash > kMaxCycleDigits || dash + 1 == text.size() ||
      text.size() - dash - 1 > kMaxCycleDigits ||
      text.find_first_not_of("0123456789-") != std::string::npos ||
      text.find('-', dash + 1) != std::string::npos)
    return false;
  const unsigned long first = std::stoul(text.substr(0, dash));
  const unsigned long last = std::stoul(text.substr(dash + 1));
  if (first < 1 || last < first)
    return false;
  command.chosenCycles = true;
  // "3-5" is stored as 2 and 4; the check for F >= 1 keeps the subtraction from wrapping.
  command.first = static_cast<uint32_t>(first - 1);
  command.last = static_cast<uint32_t>(last - 1);
  return true;
}

// Reads the arguments into `command`; the empty text, or what is wrong with them.
std::string Parse(const std::vector<std::string>& args, ContrastCommand& command)
{
  std::vector<std::string> plain;
  bool kind = false, format = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool valued = i + 1 < args.size();
    const bool named = a == "--kind" || a == "--fmt" || a == "--cycles";
    if (named && !valued)
      return a + " needs a value";
    // For an argument that is none of the three options this refers to chosenCycles, which does no
    // harm because `given` is read only when `named` is true.
    bool& given = a == "--kind" ? kind : a == "--fmt" ? format : command.chosenCycles;
    if (named && given)
      return a + " is given twice";
    if (a == "--kind") {
      // The value is skipped unread: IsContrastCli is what compares it with "contrast".
      kind = true;
      ++i;
    } else if (a == "--fmt") {
      command.format = args[++i];
      if (command.format != "xlsx" && command.format != "pdf")
        return "--fmt " + command.format + ": the comparison report is xlsx or pdf";
      format = true;
    } else if (a == "--cycles") {
      if (!ParseCycles(args[++i], command))
        return "--cycles " + args[i] + ": not F-L with 1 <= F <= L (at most 9 digits each)";
    } else if (!a.starts_with("--")) {
      // Names may stand between options; only their own order counts, since the last one becomes
      // DIR. A single leading dash does not make an option, so "-x" is a name.
      plain.push_back(a);
    } else {
      return a + ": no such option for the comparison report";
    }
  }
  if (plain.size() < 2)
    return plain.empty() ? "no FILE and DIR" : "no DIR after " + plain[0];
  // Compared by address, not by text, to tell whether the empty name stands in the DIR place.
  for (const std::string& name : plain)
    if (name.empty())
      return &name == &plain.back() ? "an empty DIR" : "an empty FILE";
  command.dir = plain.back();
  plain.pop_back();
  command.files = std::move(plain);
  return {};
}

// The file list's host without a window: builds run on this thread when told, messages go to
// the error stream.
class CliListHost : public IContrastListHost {
public:
  explicit CliListHost(std::ostream& err) : m_err(err) {}
  void RowInserted(int) override {}
  void RowRemoved(int) override {}
  void RowChanged(int) override {}
  void StatusChanged() override {}
  void NotifyPanes() override {}
  // One line a message, as its box would say it: the caption (a damaged file's "警告") or the
  // program's name, then the text with its lines joined.
  void ShowMessage(const std::wstring& text, const std::wstring& caption) override
  {
    std::wstring line;
    for (size_t from = 0; from < text.size();) {
      // Without a further line break find gives npos, which min cuts to the text's end; `from`
      // then passes the size and the loop stops. Empty lines are dropped, so "a\n\nb" becomes "a
      // b".
      const size_t end = std::min(text.find(L'\n', from), text.size());
      if (end > from)
        line += (line.empty() ? L"" : L"  ") + text.substr(from, end - from);
      from = end + 1;
    }
    m_err << (caption.empty() ? std::string("reportcli") : platform::WideToUtf8(caption)) << ": "
          << platform::WideToUtf8(line) << '\n';
  }
  // Only queues the build; nothing is indexed until RunBuilds is called.
  void StartIndexBuild(IndexBuild build) override { m_builds.push_back(std::move(build)); }

  void RunBuilds(ContrastFileList& list)
  {
    while (!m_builds.empty()) {
      // Taken off the queue before it runs, so a build queued meanwhile simply joins the end and
      // is run by this same loop.
      IndexBuild b = std::move(m_builds.front());
      m_builds.pop_front();
      list.FinishLoad(b.id, b.work());
    }
  }

private:
  std::ostream& m_err;
  std::deque<IndexBuild> m_builds;
};

}  // namespace contrast_cli

void LoadFreshUnits(CUnitScheme& units)
{
  // The profile lives only in this function, so the units are detached from it again before it is
  // destroyed.
  NS_ZEQ::CXmlProfile fresh;
  units.SetProfile(&fresh);
  units.Load();
  units.SetProfile(nullptr);
}

bool IsContrastCli(const std::vector<std::string>& args)
{
  // The first --kind that has a value decides; a later one is not looked at, and a trailing --kind
  // gives false.
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--kind")
      return args[i + 1] == "contrast";
  return false;
}

int RunContrastCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   NS_ZEQ::IExcelPrompt& prompt)
{
  contrast_cli::ContrastCommand command;
  if (const std::string wrong = contrast_cli::Parse(args, command); !wrong.empty()) {
    err << "reportcli: " << wrong << '\n';
    return contrast_cli::kUsage;
  }
  contrast_cli::CliListHost host(err);
  ContrastFileList list(&host);
  for (const std::string& file : command.files) {
    if (!list.AddFile(platform::FsPathToWide(file)))
      return contrast_cli::kFailed;
    list.SetCheck(list.RowCount() - 1, true);
    // Must come before `loaded` is read, because the index is built here and not in AddFile. The
    // new file is the last row.
    host.RunBuilds(list);
    const ContrastRow& row = list.Row(list.RowCount() - 1);
    if (!row.item->loaded) {
      err << "reportcli: cannot index " << file << '\n';
      return contrast_cli::kFailed;
    }
    // A damaged file has been warned of by the list (the program's warning, which names it) and
    // is compared with the records it keeps.
  }
  list.SetMode(kContrastCycles);
  if (command.chosenCycles) {
    bool any = false;
    for (int i = 0; i < list.RowCount(); ++i) {
      ContrastFileItem& item = *list.Row(i).item;
      item.cycles.clear();
      // A negative count becomes 0 first; cast directly it would turn into a huge unsigned number.
      const uint32_t count = static_cast<uint32_t>(std::max(item.cycleCount, 0));
      // Files shorter than the range give what they have: for "3-5" a file of 4 cycles gets
      // indexes 2 and 3, and one of 2 cycles gets none. Only when every file comes out empty is it
      // an error.
      for (uint32_t c = command.first; c <= command.last && c < count; ++c)
        item.cycles.push_back(c);
      any = any || !item.cycles.empty();
    }
    // A report of no cycle at all is not what was asked for.
    if (!any) {
      err << "reportcli: --cycles " << command.first + 1 << '-' << command.last + 1
          << ": no file has any of these cycles\n";
      return contrast_cli::kUsage;
    }
  }

  // Parse has made sure there is at least one file. "data/cell.qdr" with pdf gives
  // "cell_contrast.pdf".
  const std::filesystem::path name =
      std::filesystem::path(command.files.front()).stem().string() + "_contrast." + command.format;
  reports::CReportLayer writer;
  writer.m_nFormat = command.format == "pdf" ? reports::kFormatPdf : reports::kFormatWorkbook;
  writer.SetOwnerWnd(&prompt);
  writer.SetPaths(L"", platform::FsPathToWide(command.dir), platform::FsPathToWide(name.string()));
  writer.m_contrast.cycleKind = reports::kContrastSelectedCycles;
  writer.m_contrast.groups = ContrastStartGroups(L"");
  // The pictures need widgets: an application of them (the program's main makes one).
  std::unique_ptr<CContrastPictureRenderer> pictures;
  CUnitScheme units;
  LoadFreshUnits(units);
  // The cast gives null both without an application and with a plain QCoreApplication; the report
  // is then still written, with a null picture renderer.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
    pictures = std::make_unique<CContrastPictureRenderer>(ContrastWndServices{nullptr, &units});
  else
    err << "reportcli: no curve pictures\n";
  writer.m_contrast.pictures = pictures.get();
  WatchStopFlag(&writer.m_bStop);
  const bool written = writer.DoContrastReport(&list.Param(), nullptr, nullptr);
  // The watched flag is a member of the local writer, so the watch ends as soon as the report call
  // returns.
  WatchStopFlag(nullptr);
  // A stop signal counts only if it kept the report from being written; one that came too late
  // leaves the normal result. This is tested before the general failure so that a stopped run gets
  // its own text and exit code.
  if (const int signal = ReportCliStopSignal(); signal != 0 && !written) {
    err << StoppedLine(signal);
    return StoppedExitCode(signal);
  }
  if (!written) {
    err << "reportcli: the report failed\n";
    return contrast_cli::kFailed;
  }
  if (!PrintWrittenReport((std::filesystem::path(command.dir) / name).string(), out, err))
    return contrast_cli::kFailed;
  if (writer.PartMissing()) {
    err << "reportcli: warning: the report was written without a part it could not draw\n";
    return contrast_cli::kPartMissing;
  }
  return contrast_cli::kOk;
}
