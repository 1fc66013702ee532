/*
 * Prepares the visual report's writer from command line options in place of a grid window. The
 * fold tree is built first, the options then open levels and replace column choices in the order
 * given, and a snapshot of the result is handed to the writer. A failure on the way leaves the
 * writer unprepared and puts the reason in `wrong`.
 */
#include "program/reports/cli/report_visual_cli.h"

#include <charconv>

#include "program/grid/grid_data_access.h"

namespace {

constexpr char kOpen[] = "--open";
constexpr char kShow[] = "--show";

bool ParseNumber(std::string_view text, size_t& value)
{
  // The whole text must be digits: from_chars takes no leading space or sign for an unsigned
  // value, and empty or too large numbers give an error.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// "L:P,P,...": the shown ids of layer L in display order, by list position.
bool ApplyShow(const std::string& value, reports::VisualColumns& columns)
{
  const size_t colon = value.find(':');
  size_t layer = 0;
  if (colon == std::string::npos || !ParseNumber(std::string_view(value).substr(0, colon), layer) ||
      layer >= columns.size())
    return false;
  reports::VisualLayerColumns& c = columns[layer];
  // Clears the layer's earlier choice, so a second --show for the same layer replaces the first.
  c.visible.clear();
  c.states.assign(c.list.size(), 0);
  std::string_view rest = std::string_view(value).substr(colon + 1);
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    size_t position = 0;
    if (!ParseNumber(rest.substr(0, comma), position) || position >= c.list.size())
      return false;
    // `visible` keeps the display order while `states` runs parallel to `list`: "1:3,0,1" shows
    // list[3], list[0], list[1] and marks states 0, 1 and 3.
    c.visible.push_back(c.list[position]);
    c.states[position] = 1;
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return true;
}

}  // namespace

bool IsVisualCliOption(const std::string& name)
{
  return name == kOpen || name == kShow;
}

bool PrepareVisualCli(const VisualCliOptions& options, CGridDataAccess& access,
                      reports::CReportVisual& writer, std::string& wrong)
{
  NS_ZEQ_LIST::IFoldingLayer* layer = nullptr;
  if (access.BuildFoldingTree() != 1 || access.GetRootLayer(&layer) != 1) {
    wrong = "the file shows no rows";
    return false;
  }
  reports::VisualColumns columns = reports::AllColumnsOf(access);
  for (const auto& [name, value] : options) {
    size_t level = 0;
    if (name == kOpen && ParseNumber(value, level) && level <= kRecordLayer) {
      // A bad --open value does not get here but falls to the next branch, where any name other
      // than --show is an error.
      layer->SetLevelFolded(static_cast<int>(level), 0);
    } else if (name != kShow || !ApplyShow(value, columns)) {
      wrong = name + " " + value +
              (name == kOpen ? ": not a level 0 to 2"
                             : ": not LAYER:POS,... (a layer 0 to 2, positions in its column list)");
      return false;
    }
  }
  // Taken after all options, so that it holds the opened levels and chosen columns.
  std::unique_ptr<reports::VisualSnapshot> snapshot =
      reports::TakeVisualSnapshot(access, std::move(columns));
  if (!snapshot) {
    wrong = "the grid's rows could not be taken";
    return false;
  }
  writer.Prepare(std::move(snapshot));
  return true;
}
