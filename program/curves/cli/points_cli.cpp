/*
 * Turns a command line into the points of one curve and prints them. Parse fills a Command or
 * returns the text of the first fault, so no file is opened for malformed arguments. RunPointsCli
 * then opens the cache, builds the statistics on it and the data source on both, and checks the
 * keys and cycles against that source before asking for points. Results go to out, faults and the
 * damage warning to err.
 */
#include "program/curves/cli/points_cli.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/base/codepage.h"
#include "program/curves/curve_column_type.h"
#include "program/curves/cycle_column_value.h"
#include "program/curves/graph_data_source.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/data/open_result.h"

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kMaxLevel = 4;

constexpr const char* kUsageText =
    "usage: points FILE --x KEY --y KEY --level 0..4 [--from X --to X] [--cycles FIRST LAST] "
    "[--csv]\n";

struct Command {
  std::string file;
  uint32_t x = 0;
  uint32_t y = 0;
  // -1 means not given yet: Parse uses it to find both a missing and a repeated --level.
  int level = -1;
  double from = 0;
  double to = 0;
  bool cycles = false;
  uint32_t firstCycle = 0;
  uint32_t lastCycle = 0;
  bool csv = false;
  bool help = false;
};

bool ParseKey(const std::string& text, uint32_t& key)
{
  // The prefix is skipped by hand because from_chars does not accept it. Signs, blanks, trailing
  // characters and values beyond 32 bits are refused, so 99999999999 fails.
  const bool hex = text.starts_with("0x") || text.starts_with("0X");
  const char* first = text.data() + (hex ? 2 : 0);
  const char* last = text.data() + text.size();
  const auto [end, ec] = std::from_chars(first, last, key, hex ? 16 : 10);
  return ec == std::errc() && end == last && first != last;
}

// A finite number, the whole text.
bool ParseNumber(const std::string& text, double& value)
{
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  // The end test refuses a number with text after it, such as 5x. strtod also reads nan and inf
  // and turns 1e999 into infinity, which isfinite refuses.
  return !text.empty() && end == text.c_str() + text.size() && std::isfinite(value);
}

// Reads the arguments into c; the empty text, or what is wrong with them.
std::string Parse(const std::vector<std::string>& args, Command& c)
{
  // Separate flags, since 0 is a number ParseKey accepts and so cannot mark a missing key.
  bool xGiven = false;
  bool yGiven = false;
  std::string fromText, toText;  // as given
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    const std::string value = hasValue ? args[i + 1] : std::string();
    const bool valued = a == "--x" || a == "--y" || a == "--level" || a == "--from" || a == "--to";
    if (valued && !hasValue)
      return a + " needs a value";
    uint32_t key = 0;
    std::string wrong;
    if (a == "--x" || a == "--y") {
      bool& given = a == "--x" ? xGiven : yGiven;
      if (given)
        return a + " is given twice";
      if (!ParseKey(value, a == "--x" ? c.x : c.y))
        wrong = "not a key (decimal, or hexadecimal with 0x)";
      given = true;
    } else if (a == "--level") {
      if (c.level >= 0)
        return a + " is given twice";
      // The order matters: key is compared only once ParseKey has succeeded.
      if (!ParseKey(value, key) || key > kMaxLevel)
        wrong = "not a level 0 to 4";
      c.level = static_cast<int>(key);
    } else if (a == "--from" || a == "--to") {
      std::string& given = a == "--from" ? fromText : toText;
      if (!given.empty())
        return a + " is given twice";
      given = value.empty() ? std::string(" ") : value;
      if (!ParseNumber(value, a == "--from" ? c.from : c.to))
        wrong = "not a finite number";
    } else if (a == "--cycles") {
      // Both values must exist: with nine arguments, --cycles at index 6 has its values at 7 and
      // 8, while at index 7 it is refused.
      if (i + 2 >= args.size())
        return a + " needs two cycles (FIRST LAST)";
      if (!ParseKey(args[i + 1], c.firstCycle) || !ParseKey(args[i + 2], c.lastCycle))
        return a + " " + args[i + 1] + " " + args[i + 2] + ": not two cycle numbers";
      c.cycles = true;
      // Steps over both values; continue then bypasses the single step at the end of the loop
      // body.
      i += 2;
      continue;
    } else if (a == "--csv") {
      c.csv = true;
      continue;
    } else if (a == "--help" || a == "-h") {
      // Ends parsing at once, so --help needs no FILE or keys; a fault in an earlier argument is
      // still reported first.
      c.help = true;
      return {};
    } else if (a.starts_with("-")) {
      // The -5 of "--from -5" does not get here, because the step below passes over an option's
      // value.
      return a + ": no such option";
    } else if (!c.file.empty()) {
      return a + ": a second FILE";
    } else {
      c.file = a;
      continue;
    }
    if (!wrong.empty())
      return a + " " + value + ": " + wrong;
    // Passes over the value just read; the loop's own increment passes over the option.
    ++i;
  }
  if (c.file.empty())
    return "no FILE";
  if (!xGiven || !yGiven || c.level < 0)
    return !xGiven ? "no --x" : !yGiven ? "no --y" : "no --level";
  if (fromText.empty() != toText.empty())
    return "--from and --to go together";
  // Equal ends are accepted, and with neither option given both are 0 and pass.
  if (c.from > c.to)
    return "--from " + fromText + " lies above --to " + toText;
  return {};
}

bool IsTimeKey(uint32_t key)
{
  return key == kCurveTestTime || key == curve_columns::kFlowTime;
}

// True when the source draws something for the key in the role: a curve column type it computes
// from the records, a record column every record has, a column of the file's own layout; the
// auxiliary aggregates only over a file with auxiliary channels (the per-channel types need a
// channel, which this tool does not choose); a cycle-layer key as the Y of the cycle-number X.
bool DrawsKey(const CGraphDataSource& source, uint32_t key, bool isX)
{
  const uint32_t x = source.GetXKey();
  if (isX && (IsTimeKey(key) || key == curve_columns::kCycleNumber))
    return true;
  // Over the cycle number this answer is final: an ordinary record column such as 3 is refused as
  // Y there.
  if (!isX && x == curve_columns::kCycleNumber)
    return IsCycleColumnKey(key);
  if ((key >= kCurveCurrent && key <= kCurveDcir) || IsFixedRecordColumn(key))
    return true;
  if (IsAuxAggregate(key))
    return (isX || IsTimeKey(x)) && source.AuxChannelCount() > 0;
  return source.HasColumn(key);
}

std::string KeyText(uint32_t key)
{
  // Room for 0x, eight digits and the terminating null, 11 characters in all.
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", key);
  return text;
}

void PrintPoints(const std::vector<CGraphDataSource::Point>& points, bool csv, std::ostream& out)
{
  out << "count=" << points.size() << '\n';
  if (csv) {
    out << "x,y\n";
    for (const CGraphDataSource::Point& p : points)
      out << p.x << ',' << p.y << '\n';
    return;
  }
  // Without points minmax_element returns end iterators, which must not be dereferenced below.
  if (points.empty())
    return;
  const auto [xLow, xHigh] = std::minmax_element(
      points.begin(), points.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
  // Found separately from the x extremes, so the four numbers may come from different points.
  const auto [yLow, yHigh] = std::minmax_element(
      points.begin(), points.end(), [](const auto& a, const auto& b) { return a.y < b.y; });
  out << "x=" << xLow->x << ".." << xHigh->x << " y=" << yLow->y << ".." << yHigh->y << '\n';
}

}  // namespace

int RunPointsCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
  Command c;
  if (const std::string wrong = Parse(args, c); !wrong.empty()) {
    err << "points: " << wrong << '\n' << kUsageText;
    return kUsage;
  }
  if (c.help) {
    out << kUsageText;
    return out.flush() ? kOk : kFailed;
  }
  CDataCache cache;
  // Names are file-system bytes (the test system's Windows machines name files in code page 936):
  // every byte is kept.
  if (!cache.Open(platform::FsPathToWide(c.file))) {
    err << "points: cannot open " << c.file << ": " << ToolOpenCause(cache.GetOpenResult())
        << '\n';
    return kFailed;
  }
  // Damage only warns, and on err, so the output on out keeps its format.
  if (const OpenDamage damage = cache.GetDamage(); damage.Damaged())
    err << ToolDamageWarning(damage, c.file) << '\n';
  // The statistics point to the cache and the source to both, so they are declared in this order
  // and destroyed in reverse.
  CDataStatistics statistics(&cache);
  if (statistics.Create() != 1) {
    err << "points: cannot index " << c.file << '\n';
    return kFailed;
  }
  CGraphDataSource source(c.x, c.y, &cache, &statistics, CDataSource::kNoAuxChannel);
  // X is checked first, since the check of Y depends on the X key.
  for (const bool isX : {true, false}) {
    const uint32_t key = isX ? c.x : c.y;
    if (!DrawsKey(source, key, isX)) {
      err << "points: " << (isX ? "--x " : "--y ") << KeyText(key) << ": not a key of a curve of "
          << c.file << (isX ? "" : " over this X") << '\n';
      return kUsage;
    }
  }
  if (c.cycles) {
    // Cycles count from 0: of 3 cycles, 2 is accepted and 3 refused. With no cycles the hint is
    // left out, as count - 1 would wrap around.
    const uint32_t count = source.CycleCount();
    if (c.firstCycle >= count || c.lastCycle >= count) {
      err << "points: --cycles " << c.firstCycle << ' ' << c.lastCycle << ": " << c.file
          << " has " << count << " cycles"
          << (count > 0 ? " (0 to " + std::to_string(count - 1) + ")" : std::string()) << '\n';
      return kUsage;
    }
    // Must come before GetPoints for the points to follow the chosen cycles.
    source.SetCycleRange(c.firstCycle, c.lastCycle);
  }
  std::vector<CGraphDataSource::Point> points;
  source.GetPoints(points, c.from, c.to, c.level);
  out.precision(9);
  PrintPoints(points, c.csv, out);
  // Cleared so that a value left by an earlier call is not reported as the cause; if the flush
  // sets none, the message names no cause.
  errno = 0;
  // Also catches a failed write in PrintPoints, because the stream keeps its error state.
  if (!out.flush()) {
    err << "points: the output could not be written"
        << (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string()) << '\n';
    return kFailed;
  }
  return kOk;
}
