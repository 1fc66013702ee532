#include "program/curves/cli/points_cli.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>

#include "platform/base/codepage.h"
#include "program/curves/graph_data_source.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"

namespace {

constexpr int kOk = 0;
constexpr int kNotOpened = 1;
constexpr int kUsage = 2;
constexpr int kMaxLevel = 4;

constexpr const char* kUsageText =
    "usage: points FILE --x KEY --y KEY --level 0..4 [--from X --to X] [--cycles FIRST LAST] "
    "[--csv]\n";

struct Command {
  std::string file;
  uint32_t x = 0;
  uint32_t y = 0;
  int level = -1;
  double from = 0;
  double to = 0;
  bool cycles = false;
  uint32_t firstCycle = 0;
  uint32_t lastCycle = 0;
  bool csv = false;
};

bool ParseKey(const std::string& text, uint32_t& key)
{
  const bool hex = text.starts_with("0x") || text.starts_with("0X");
  const char* first = text.data() + (hex ? 2 : 0);
  const char* last = text.data() + text.size();
  const auto [end, ec] = std::from_chars(first, last, key, hex ? 16 : 10);
  return ec == std::errc() && end == last && first != last;
}

bool ParseNumber(const std::string& text, double& value)
{
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && end == text.c_str() + text.size();
}

bool Parse(const std::vector<std::string>& args, Command& c)
{
  bool xGiven = false;
  bool yGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    uint32_t key = 0;
    bool ok = true;
    if (a == "--x" && hasValue) {
      ok = ParseKey(args[++i], c.x) && !xGiven;
      xGiven = true;
    } else if (a == "--y" && hasValue) {
      ok = ParseKey(args[++i], c.y) && !yGiven;
      yGiven = true;
    } else if (a == "--level" && hasValue) {
      ok = ParseKey(args[++i], key) && key <= kMaxLevel && c.level < 0;
      c.level = static_cast<int>(key);
    } else if (a == "--from" && hasValue) {
      ok = ParseNumber(args[++i], c.from);
    } else if (a == "--to" && hasValue) {
      ok = ParseNumber(args[++i], c.to);
    } else if (a == "--cycles" && i + 2 < args.size()) {
      ok = ParseKey(args[i + 1], c.firstCycle) && ParseKey(args[i + 2], c.lastCycle);
      c.cycles = true;
      i += 2;
    } else if (a == "--csv") {
      c.csv = true;
    } else if (c.file.empty() && !a.starts_with("--")) {
      c.file = a;
    } else {
      ok = false;
    }
    if (!ok)
      return false;
  }
  return xGiven && yGiven && c.level >= 0 && !c.file.empty();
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
  if (points.empty())
    return;
  const auto [xLow, xHigh] = std::minmax_element(
      points.begin(), points.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
  const auto [yLow, yHigh] = std::minmax_element(
      points.begin(), points.end(), [](const auto& a, const auto& b) { return a.y < b.y; });
  out << "x=" << xLow->x << ".." << xHigh->x << " y=" << yLow->y << ".." << yHigh->y << '\n';
}

}  // namespace

int RunPointsCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
  Command c;
  if (!Parse(args, c)) {
    err << kUsageText;
    return kUsage;
  }
  CDataCache cache;
  if (!cache.Open(platform::Utf8ToWide(c.file))) {
    err << "points: cannot open " << c.file << '\n';
    return kNotOpened;
  }
  CDataStatistics statistics(&cache);
  if (statistics.Create() != 1) {
    err << "points: cannot index " << c.file << '\n';
    return kNotOpened;
  }
  CGraphDataSource source(c.x, c.y, &cache, &statistics, CDataSource::kNoAuxChannel);
  if (c.cycles)
    source.SetCycleRange(c.firstCycle, c.lastCycle);
  std::vector<CGraphDataSource::Point> points;
  source.GetPoints(points, c.from, c.to, c.level);
  out.precision(9);
  PrintPoints(points, c.csv, out);
  return kOk;
}
