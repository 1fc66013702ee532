/*
 * Runs one command on a test file and turns its outcome into an exit code. The arguments are first
 * parsed into a Command; then the file is opened, indexed and wrapped in the grid's data model,
 * and one of three printers writes to the output stream. The model is given a pointer to the
 * context inside the Command, so the Command has to outlive the opened file. Messages about wrong
 * arguments, damage and failures go to the error stream, and a final flush decides whether the
 * output counts as written.
 */
#include "program/grid/cli/grid_cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/base/codepage.h"
#include "program/data/open_result.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/grid/grid_data_access.h"
#include "program/grid/grid_row_texts.h"

namespace {

constexpr int kOk = 0;
// Also the result when the output cannot be written.
constexpr int kNotOpened = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageText =
    "usage: gridcli tree --mode 0..3 [--lang 0|1] FILE\n"
    "       gridcli headers [--lang 0|1] FILE\n"
    "       gridcli rows --layer cycle|step|record FILE\n";

struct Command {
  std::string name;
  std::string file;
  GridContext context;
  // Parse reads -1 as "no layer yet", both to notice a repeated --layer and to demand a missing
  // one.
  int layer = -1;  // rows: 0 cycle, 1 step, 2 record
};

// The layer a --layer word names; -1 for another word.
int LayerOf(const std::string& word)
{
  if (word == "cycle")
    return kCycleLayer;
  if (word == "step")
    return kStepLayer;
  if (word == "record")
    return kRecordLayer;
  return -1;
}

// Accepts exactly one digit, so "10", "-1" and an empty text fail on length or character. An
// out-of-range digit is still stored before the false return; Parse then reports an error and the
// command is not run.
bool ParseInt(const std::string& text, int low, int high, int& value)
{
  if (text.size() != 1 || text[0] < '0' || text[0] > '9')
    return false;
  value = text[0] - '0';
  return value >= low && value <= high;
}

// Reads the arguments into `command`; the empty text, or what is wrong with them.
std::string Parse(const std::vector<std::string>& args, Command& command)
{
  if (args.empty())
    return "no command (tree, headers or rows)";
  if (args[0] != "tree" && args[0] != "headers" && args[0] != "rows")
    return args[0] + ": no such command (tree, headers or rows)";
  command.name = args[0];
  const bool rows = command.name == "rows";
  bool modeGiven = false;
  bool languageGiven = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Whatever follows counts as the value, even another option: "--mode --lang" is refused as
    // "--mode --lang: not a mode 0 to 3".
    const bool valued = i + 1 < args.size();
    if (a == "--mode" || a == "--lang" || a == "--layer") {
      const bool mode = a == "--mode";
      const bool layer = a == "--layer";
      // tree takes --mode and --lang, headers only --lang, rows only --layer. This comes before
      // the value check, so "headers --mode" is told that the option does not belong there.
      if ((mode && command.name != "tree") || (!layer && rows) || (layer && !rows))
        return a + " is not an option of " + command.name;
      if (!valued)
        return a + " needs a value";
      // Worked out afresh from the layer field for each option, so setting `given` below has a
      // lasting effect only for the mode and language flags.
      bool layerGiven = command.layer >= 0;
      bool& given = mode ? modeGiven : layer ? layerGiven : languageGiven;
      if (given)
        return a + " is given twice";
      given = true;
      // Advancing i here keeps the loop from taking the value for the FILE.
      const std::string& value = args[++i];
      if (layer)
        command.layer = LayerOf(value);
      if (layer ? command.layer < 0
                : !ParseInt(value, 0, mode ? 3 : 1,
                            mode ? command.context.showMode : command.context.language))
        return a + " " + value + ": not " +
               (layer ? "cycle, step or record" : mode ? "a mode 0 to 3" : "0 or 1");
    } else if (a.starts_with("--")) {
      return a + ": no such option";
    } else if (!command.file.empty()) {
      return a + ": a second FILE";
    } else {
      // A single dash is not treated as an option, so "-x" ends up here as a file name.
      command.file = a;
    }
  }
  if (command.file.empty())
    return "no FILE";
  if (command.name == "tree" && !modeGiven)
    return "tree needs --mode";
  if (rows && command.layer < 0)
    return "rows needs --layer";
  return {};
}

// The file, its index and the model over them.
struct OpenedFile {
  // The index is built on a pointer to the cache, and the model on pointers to both. Members are
  // destroyed in reverse order, so this order lets the model go first and the cache last; the
  // struct must also stay where it is once opened.
  CDataCache cache;
  std::unique_ptr<CDataStatistics> statistics;
  std::unique_ptr<CGridDataAccess> access;
};

// Opens and indexes the file; false, with the cause on `err`, when it cannot.
bool Open(const Command& command, OpenedFile& file, std::ostream& err)
{
  // Names are file-system bytes (the test system's Windows machines name files in code page 936):
  // every byte is kept.
  if (!file.cache.Open(platform::FsPathToWide(command.file))) {
    err << "gridcli: cannot open " << command.file << ": "
        << ToolOpenCause(file.cache.GetOpenResult()) << '\n';
    return false;
  }
  // Damage is only a warning: indexing goes on with what the cache could open.
  if (const OpenDamage damage = file.cache.GetDamage(); damage.Damaged())
    err << ToolDamageWarning(damage, command.file) << '\n';
  file.statistics = std::make_unique<CDataStatistics>(&file.cache);
  // On failure the model pointer stays null, so the printers may run only after Open returned
  // true.
  if (file.statistics->Create() != 1) {
    err << "gridcli: cannot index " << command.file << '\n';
    return false;
  }
  file.access =
      std::make_unique<CGridDataAccess>(&file.cache, file.statistics.get(), &command.context);
  return true;
}

// Prints a node and then, by recursion, its children. The cycle number is passed down unchanged
// and printed only at level 1.
void PrintNode(const FoldNode& node, int cycleNo, std::ostream& out)
{
  // Levels count from 1: a cycle gets no blanks, a step two and a fold four.
  out << std::string(2 * (node.level - 1), ' ');
  switch (node.level) {
    case 1: out << 'C' << cycleNo; break;
    case 2: {
      // At level 2 the data field holds the address of the step's record, while for a fold it is a
      // plain index (0 prints F1). The level must therefore be known before the cast.
      const auto* step = reinterpret_cast<const StepStatRecord*>(node.data);
      out << 'S' << step->stepNo << " type=" << int(step->type) << " records=" << step->RecordCount();
      break;
    }
    default: out << 'F' << node.data + 1; break;
  }
  if (node.folded)
    out << " +";
  out << " rows=" << node.count << '\n';
  // The count can be positive without child nodes, as when the rows beneath are plain records, so
  // the pointer is tested as well.
  for (int32_t i = 0; node.children && i < node.count; ++i)
    PrintNode(*node.children[i], cycleNo, out);
}

int Tree(OpenedFile& file, std::ostream& out)
{
  CGridDataAccess& access = *file.access;
  access.BuildFoldingTree();
  NS_ZEQ_LIST::IFoldingLayer* layer = nullptr;
  // The root is read only when there is a root layer; otherwise both totals print as 0.
  const bool shown = access.GetRootLayer(&layer) == 1;
  const int32_t cycles = shown ? access.GetRoot()->count : 0;
  out << "cycles=" << cycles << " visible=" << (shown ? layer->GetVisibleRowCount() : 0) << '\n';
  // A cycle at a time: a long test's whole tree is never held.
  access.ForEachCycle([&](const FoldNode& cycle, int32_t i) {
    // The index i starts at 0 within the shown cycles; with a first cycle of 0, the first one
    // prints as C1.
    PrintNode(cycle, access.FirstCycle() + i + 1, out);
  });
  return kOk;
}

int Headers(OpenedFile& file, std::ostream& out)
{
  CGridDataAccess& access = *file.access;
  NS_ZEQ_LIST::ColumnLists lists;
  // A file without a record layout is not a failure: the note goes to the normal output and the
  // result is 0.
  if (!access.GetDefaultColumnIds(lists, kGridLayerCount)) {
    out << "no record layout\n";
    return kOk;
  }
  for (int layer = 0; layer < kGridLayerCount; ++layer) {
    NS_ZEQ_LIST::ColumnTitles titles;
    access.GetRowText(layer, titles, 0);
    out << "layer " << layer << ": " << lists[layer].size() << " columns\n";
    // The id list gives the display order and the titles are looked up by id. A column without a
    // title keeps its line with an empty label, so the lines match the count above.
    for (uint32_t id : lists[layer]) {
      char idText[16];
      std::snprintf(idText, sizeof idText, "0x%08X", id);
      const auto it = titles.find(id);
      out << "  " << idText << "  " << platform::WideToUtf8(it == titles.end() ? L"" : it->second)
          << '\n';
    }
  }
  return kOk;
}

// Every row of the layer as tab-separated cell texts, the grid's own.
int Rows(OpenedFile& file, int layer, std::ostream& out)
{
  const std::shared_ptr<const GridRowSource> source = RowSourceOf(*file.access);
  if (!source)
    return kNotOpened;
  CGridRowReader reader(source);
  RowOptions options;
  options.timeType = file.access->Context().timeType;
  // An empty layout chooses no units, so cells stay in the stored units that the headers command
  // names.
  const ViewLayout none;
  WriteLayerRowsTsv(reader, *source, layer, LayoutSettings(none), options, out);
  return kOk;
}

}  // namespace

int RunGridCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
  // Help is recognised only as the sole argument; "tree --help" is refused as an unknown option.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    out << kUsageText;
    return out.flush() ? kOk : kNotOpened;
  }
  // Declared before the opened file, and so destroyed after it, because the model points into its
  // context.
  Command command;
  if (const std::string wrong = Parse(args, command); !wrong.empty()) {
    err << "gridcli: " << wrong << '\n' << kUsageText;
    return kUsage;
  }
  OpenedFile file;
  if (!Open(command, file, err))
    return kNotOpened;
  // Parse lets only three names through, so the last branch can only be headers.
  const int result = command.name == "rows"   ? Rows(file, command.layer, out)
                     : command.name == "tree" ? Tree(file, out)
                                              : Headers(file, out);
  // Rows stop at a write that failed, whose cause errno still holds.
  if (out.good())
    errno = 0;
  // Buffered output may fail only at this flush. If the earlier writes went well, errno was just
  // cleared, so an old value is not reported as the cause; if it is still zero, the message names
  // none.
  if (result == kOk && !out.flush()) {
    err << "gridcli: the output could not be written"
        << (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string()) << '\n';
    return kNotOpened;
  }
  return result;
}
