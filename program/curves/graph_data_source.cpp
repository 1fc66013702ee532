#include "program/curves/graph_data_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "logging/log_file.h"
#include "platform/base/large_pages.h"
#include "program/curves/curve_record_reader.h"
#include "program/curves/graph_curve_builder.h"
#include "program/curves/cycle_column_value.h"
#include "program/curves/record_column.h"
#include "program/data/data_cache.h"
#include "program/data/qdr_file.h"
#include "records/device_info.h"

namespace {

namespace cc = curve_columns;
using Point = CGraphDataSource::Point;

constexpr const char* kTimeWalkName = "CGraphDataSource::Get_X_Time_MainChl";
constexpr const char* kGapName = "CGraphDataSource::DoGapRange";
constexpr const char* kReversedWithSerial = "%s:数据时间倒挂，将丢弃该条数据，数据序号:%u";
constexpr const char* kReversed = "%s:数据时间倒挂，将丢弃该条数据";

constexpr uint32_t kTimeKey = kCurveTestTime;
constexpr int kMaxLevel = CGraphDataSource::kEveryRecordLevel;
// Strides stay far below the largest record position.
constexpr double kMaxStride = 1e15;

uint64_t Pack(uint32_t first, uint32_t last)
{
  return (uint64_t{first} << 32) | last;
}

bool IsTimeAxis(uint32_t xKey)
{
  return xKey == kTimeKey || xKey == cc::kFlowTime;
}

float AsY(double v)
{
  return static_cast<float>(v);
}

// A point of a record whose value is not a number or infinite stands for no measurement: it is
// not drawn (a curve through it would run to the edge of the plot) and takes no part in the fit.
// Nor does a value beyond what the curve window's rulers can show (a record of 3e38 V): the fit
// would need a range the rulers refuse, and the measured values would be left without axes.
bool Measured(const NS_ZEQ::NS_ZEQ_GRAPH::stRealPoint& p)
{
  return std::fabs(+p.x) <= kGraphRulerValueLimit && std::fabs(p.y) <= kGraphRulerValueLimit;
}

// Removes the unmeasured points; true when there were any.
bool DropUnmeasured(std::vector<NS_ZEQ::NS_ZEQ_GRAPH::stRealPoint>& out)
{
  const auto first = std::find_if_not(out.begin(), out.end(), Measured);
  if (first == out.end()) [[likely]]
    return false;
  out.erase(std::remove_if(first, out.end(), [](const auto& p) { return !Measured(p); }),
            out.end());
  return true;
}

// A position record of the statistics (step end, DCIR) with a variable area of its own.
struct PositionRecord {
  uint8_t var[VYK90::kVarPartSize] = {};
  VYK90::st_NEWDFDATA_9022 raw;

  PositionRecord(const VYK90::DfFixed9022& fixed, std::span<const uint8_t> bytes)
  {
    raw.Fixed = fixed;
    raw.VarData = var;
    if (!bytes.empty())
      std::memcpy(var, bytes.data(), std::min<size_t>(bytes.size(), sizeof var));
  }
  double Hours() const
  {
    const uint64_t us = uint64_t{raw.Fixed.Words[0]} * 1000000u + raw.Fixed.Words[1] / 1000u;
    return static_cast<double>(us) / CurveRecordReader::kMicrosecondsPerHour;
  }
};

[[gnu::noinline, gnu::cold]] void LogReversed(const char* where, const uint32_t* serial)
{
  if (serial)
    CLogFile::GetInstance().WriteLog(CGraphDataSource::kReversedLogLevel,
                                     CGraphDataSource::kReversedLogCode, kReversedWithSerial, where,
                                     *serial);
  else
    CLogFile::GetInstance().WriteLog(CGraphDataSource::kReversedLogLevel,
                                     CGraphDataSource::kReversedLogCode, kReversed, where);
}

}  // namespace

// The running extremes of one bucket of records: the time (microseconds) and value of the first
// record of the highest and of the lowest value, with their places in the bucket. Plain scalars,
// so that the bucket loop keeps them in registers; a time becomes hours only for the records kept.
struct CGraphDataSource::GapBucket {
  uint64_t fill = 0;
  uint64_t highUs = 0;
  uint64_t lowUs = 0;
  float highY = 0;
  float lowY = 0;
  uint64_t highAt = 0;
  uint64_t lowAt = 0;

  void Add(uint64_t us, float y)
  {
    // A NaN value that opened the bucket gives way to the first value after it: the bucket's
    // point of a NaN is dropped, its other records stay.
    if (fill == 0 || std::isnan(highY)) {
      highUs = lowUs = us;
      highY = lowY = y;
      highAt = lowAt = fill;
    } else {
      if (y > highY)
        highUs = us, highY = y, highAt = fill;
      if (y < lowY)
        lowUs = us, lowY = y, lowAt = fill;
    }
    ++fill;
  }
};

// The extremes of the Y values a step appends; a NaN value changes neither (std::max and std::min
// keep their first argument then), as in a pass over the points in order.
struct CGraphDataSource::YSpan {
  float high = -std::numeric_limits<float>::infinity();
  float low = std::numeric_limits<float>::infinity();

  void Take(float yHigh, float yLow)
  {
    high = std::max(high, yHigh);
    low = std::min(low, yLow);
  }
};

struct CGraphDataSource::Walk {
  std::vector<Point>& out;
  const StepIndex& index;
  CurveValueSettings settings;
  CurveRecordReader reader;
  RecordColumn y;       // the Y column read straight from the records' bytes
  RecordCursor cursor;  // for the index's cycle figures that read records
  uint32_t firstCycle = 0;
  uint32_t lastCycle = 0;
  size_t budget = kFullBudget;
  std::vector<uint32_t> steps;  // the shown cycles' steps, in order
  // The time walk's figures: records N, records per level D, stride G, time span T (us).
  uint64_t n = 0;
  double perLevel = 0;
  uint64_t stride = 1;
  double span = 0;
  int level = 0;
  // The bounds of out, worked out step by step as the time walk goes (tracked set), so that
  // delivering the points needs no second pass over them.
  bool tracked = false;
  Bounds bounds;

  Walk(std::vector<Point>& o, const StepIndex& i, const CGraphDataSource& source)
      : out(o),
        index(i),
        settings(source.GetSettings()),
        reader(source),
        y(source, source.GetYKey()),
        cursor(source.Records())
  {
  }
  const StepStatRecord& Step(uint32_t j) const { return index.Steps()[j]; }
  // Takes a step's points, appended from out[from] on, into the bounds (out[0] starts them):
  // X never decreases within a step, so its first and last point give the X extremes; yHigh and
  // yLow are the extremes of the step's Y values (a NaN value left out), as a pass over the
  // points in order would find them.
  void TakeStep(size_t from, float yHigh, float yLow)
  {
    if (from >= out.size())
      return;
    if (from == 0)
      bounds = Bounds{out[0].x, out[0].x, out[0].y, out[0].y};
    bounds.xMin = std::min(bounds.xMin, +out[from].x);
    bounds.xMax = std::max(bounds.xMax, +out.back().x);
    bounds.yMin = std::min(bounds.yMin, static_cast<double>(yLow));
    bounds.yMax = std::max(bounds.yMax, static_cast<double>(yHigh));
  }
  // Takes the points appended from out[from] on into the bounds one by one, as the base's pass
  // over the points does (out[0] starts them), while they are still in the cache.
  void WidenFrom(size_t from)
  {
    if (from >= out.size())
      return;
    Bounds b = from == 0 ? Bounds{out[0].x, out[0].x, out[0].y, out[0].y} : bounds;
    for (size_t i = from; i < out.size(); ++i)
      b.Widen(out[i].x, out[i].y);
    bounds = b;
  }
};

CGraphDataSource::CGraphDataSource(uint32_t xKey, uint32_t yKey, CDataCache* cache,
                                   CDataStatistics* statistics, int32_t auxIndex)
    : CDataSource(xKey, yKey, cache, statistics, kGraphSource)
{
  Initialise(auxIndex);
  if (yKey == cycle_columns::kDeviceNo)
    m_deviceId = DeviceNumberOf(cache);
}

CGraphDataSource::CGraphDataSource(uint32_t xKey, uint32_t yKey, const SourceFileSnapshot& file,
                                   int32_t auxIndex)
    : CDataSource(xKey, yKey, file, kGraphSource), m_deviceId(file.deviceId)
{
  Initialise(auxIndex);
}

void CGraphDataSource::Initialise(int32_t auxIndex)
{
  SetAuxIndex(auxIndex);
  const uint32_t cycles = CycleCount();
  SetCycleRange(0, cycles == 0 ? 0 : cycles - 1);
  SetLoading(true);
  if (IsTimeAxis(GetXKey()) || GetXKey() == cc::kCycleNumber)
    SetXKind(kXAscending);
}

CGraphDataSource::~CGraphDataSource() = default;

uint32_t CGraphDataSource::CycleCount() const
{
  return Index() ? static_cast<uint32_t>(Index()->Cycles().size()) : 0;
}

void CGraphDataSource::SetCycleRange(uint32_t first, uint32_t last)
{
  if (first > last)
    std::swap(first, last);
  const uint32_t cycles = CycleCount();
  if (first >= cycles)
    first = 0;
  if (last >= cycles)
    last = cycles == 0 ? 0 : cycles - 1;
  m_range.store(Pack(first, last), std::memory_order_relaxed);
}

std::pair<uint32_t, uint32_t> CGraphDataSource::Range() const
{
  const uint64_t word = m_range.load(std::memory_order_relaxed);
  return {static_cast<uint32_t>(word >> 32), static_cast<uint32_t>(word)};
}

void CGraphDataSource::GetFormatCode(int* code)
{
  if (code)
    *code = FormatCode();
}

void CGraphDataSource::Release(std::vector<Point>& out)
{
  std::vector<Point>().swap(out);
}

void CGraphDataSource::CommitSegments()
{
  std::lock_guard<std::mutex> hold(m_segmentLock);
  SetRuns(m_builtSegments);
}

int CGraphDataSource::GetPoints(std::vector<Point>& out, double from, double to, int level)
{
  out.clear();
  const std::shared_ptr<const StepIndex> index = Index();
  std::optional<Bounds> walked;
  if (index && FormatCode() == kSupportedFormat && CycleCount() > 0) {
    Walk w(out, *index, *this);
    std::tie(w.firstCycle, w.lastCycle) = Range();
    w.budget = IsWindowLoad() ? kScreenBudget : kFullBudget;
    w.level = std::clamp(level, 0, kMaxLevel);
    for (uint32_t c = w.firstCycle; c <= w.lastCycle && c < index->Cycles().size(); ++c) {
      for (uint32_t s : index->Cycles()[c].steps) {
        if (s < index->Steps().size())
          w.steps.push_back(s);
      }
    }
    if (IsTimeAxis(GetXKey()))
      TimePoints(w, from, to, w.level);
    else if (GetXKey() == cc::kCycleNumber)
      CyclePoints(w);
    else
      LevelPoints(w, from, to, w.level);
    // The runs of a non-time X are built over measured points only; the other walks leave
    // theirs here, and their bounds are then those of the points that are left.
    if (DropUnmeasured(out))
      w.tracked = false;
    if (w.tracked)
      walked = w.bounds;
  }
  if (!Loading()) {
    Release(out);
    return 0;
  }
  if (walked)
    return DeliverPoints(out, *walked);
  return CCurveDataSource::GetPoints(out, from, to, level);
}

bool CGraphDataSource::AcceptsY(bool timeAxis) const
{
  const uint32_t y = GetYKey();
  if (y == kCurveDcir || IsFixedRecordColumn(y))
    return true;
  if (y >= kCurveCurrent && y <= kCurvePower)
    return true;
  if (timeAxis && (y == kCurveAuxVoltage || y == kCurveAuxTemperature || IsAuxAggregate(y)))
    return true;
  return HasColumn(y);
}

double CGraphDataSource::OverlayOffset(const StepIndex& index, const StepStatRecord& step,
                                       uint32_t key, const CurveValueSettings& s) const
{
  if (!s.capOverlay || FormatCode() != kSupportedFormat)
    return 0.0;
  if (key == kCurveCapacity || key == kCurveSpecificCapacity)
    return ScaleEnergy(index.StepPreceding(step.index).capacity);
  if (key == kCurveEnergy || key == kCurveSpecificEnergy)
    return ScaleEnergy(index.StepPreceding(step.index).energy);
  return 0.0;
}

double CGraphDataSource::PositionValue(const VYK90::st_NEWDFDATA_9022& raw, uint32_t key) const
{
  // What the fixed part alone cannot give is read through a record over the position record.
  const bool wholeRecord = (key >= kCurveTemperature && key <= kCurveDcir) ||
                           key == cc::kAccumulatedCapacity || key == cc::kAccumulatedEnergy;
  if (!wholeRecord)
    return GetValueFromRaw(key, raw);
  CDataRecord record;
  BindRecord(record, &raw);
  return GetValue(record, key);
}

bool CGraphDataSource::AppendForward(Walk& w, const Point& p, const char* where,
                                     const uint32_t* serial) const
{
  if (!w.out.empty() && p.x < w.out.back().x) [[unlikely]] {
    LogReversed(where, serial);
    return false;
  }
  w.out.push_back(p);
  return true;
}

// --- Time axis ------------------------------------------------------------------------------

void CGraphDataSource::TimePoints(Walk& w, double from, double to, int level)
{
  if (!AcceptsY(true))
    return;
  if (GetYKey() == kCurveDcir) {
    DcirPoints(w);
    return;
  }
  if (w.steps.empty())
    return;
  uint64_t first = w.Step(w.steps.front()).startPos;
  uint64_t last = w.Step(w.steps.back()).endPos;
  double span = 0;
  for (uint32_t j : w.steps)
    span += static_cast<double>(w.Step(j).duration);
  if ((from != 0.0 || to != 0.0) && !NarrowRange(w, from, to, first, last, span))
    return;
  w.out.clear();
  if (level == 0 && from == 0.0 && to == 0.0 && !w.index.StepEnds().empty()) {
    StepEndPoints(w, true);
    return;
  }
  if (last < first || !w.reader.Read(first))
    return;
  w.n = last - first + 1;
  w.perLevel = kLevelBase * std::pow(10.0, level);
  w.stride = std::max<uint64_t>(1, static_cast<uint64_t>(static_cast<double>(w.n) / w.perLevel));
  w.span = span;
  // The bounds are worked out step by step: by the bucket walk as it appends (TakeStep), else
  // over each step's points once the step is done; a window's points leave the bounds as they
  // are (the fit of the axes stays with the whole curve), so none are worked out for them.
  w.tracked = !IsWindowLoad();
  const bool buckets = Buckets(w);
  // The vector is fresh memory for every load: large pages (where the system allows) spare the
  // walk's writes a fault for every 4 KiB.
  w.out.reserve(PointBound(w, first, last));
  platform::AdviseLargePages(w.out.data(), w.out.capacity() * sizeof(Point));
  // The time of the last point drawn, where a pulse's horizontal run starts; none before the
  // walk's first point (a pulse step before the shown range draws none).
  double px = std::numeric_limits<double>::quiet_NaN();
  for (uint32_t j : w.steps) {
    const size_t from = w.out.size();
    const bool more = Loading() && TimeStep(w, j, first, last, px);
    if (w.tracked && !buckets)
      w.WidenFrom(from);
    if (!more)
      return;
  }
}

bool CGraphDataSource::NarrowRange(Walk& w, double from, double to, uint64_t& first, uint64_t& last,
                                   double& span) const
{
  const size_t count = w.steps.size();
  size_t i = 0;
  double t = 0.0;
  for (; i < count; ++i) {
    if (!w.reader.HoursAt(w.Step(w.steps[i]).endPos, t, UINT64_MAX))
      return false;
    if (t >= from)
      break;
  }
  if (i == count)
    return true;  // nothing reaches the range: the whole shown range
  uint64_t lo = w.Step(w.steps[i]).startPos;
  uint64_t hi = w.Step(w.steps[i]).endPos;
  while (hi > lo + 1) {
    const uint64_t mid = lo + (hi - lo) / 2;
    if (!w.reader.HoursAt(mid, t, UINT64_MAX))
      return false;
    (t >= from ? hi : lo) = mid;
  }
  double fromHours = 0.0;
  if (!w.reader.HoursAt(lo, fromHours, UINT64_MAX))
    return false;
  first = lo;
  for (; i < count; ++i) {
    if (!w.reader.HoursAt(w.Step(w.steps[i]).endPos, t, UINT64_MAX))
      return false;
    if (t >= to)
      break;
  }
  if (i < count) {
    lo = w.Step(w.steps[i]).startPos;
    hi = w.Step(w.steps[i]).endPos;
    while (hi > lo + 1) {
      const uint64_t mid = lo + (hi - lo) / 2;
      if (!w.reader.HoursAt(mid, t, UINT64_MAX))
        return false;
      (t > to ? hi : lo) = mid;
    }
    last = hi;
  }
  double toHours = 0.0;
  if (!w.reader.HoursAt(last, toHours, UINT64_MAX))
    return false;
  span = (toHours - fromHours) * CurveRecordReader::kMicrosecondsPerHour;
  return true;
}

namespace {

// The first position of the step-end list (ordered by serial number) whose record's serial number
// is `serial` or more; a binary search that decodes a few records of the list.
size_t FirstEndFrom(const StepRecordList& ends, uint32_t serial)
{
  size_t low = 0;
  size_t high = ends.size();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (ends[middle].Fixed.DataSN < serial)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

}  // namespace

void CGraphDataSource::StepEndPoints(Walk& w, bool timeAxis)
{
  const StepRecordList& ends = w.index.StepEnds();
  if (w.steps.empty())
    return;
  std::vector<Segment> segments;
  // One step-end record's point, appended as a run of its own.
  const auto take = [&](const IndexRecord& end, const StepStatRecord& step) {
    const uint32_t serial = end.Fixed.DataSN;
    const double xOffset = timeAxis ? 0.0 : OverlayOffset(w.index, step, GetXKey(), w.settings);
    const double yOffset = OverlayOffset(w.index, step, GetYKey(), w.settings);
    const PositionRecord p(end.Fixed, w.index.VarPart(end));
    const double x = timeAxis ? p.Hours() : PositionValue(p.raw, GetXKey()) + xOffset;
    const Point point{x, AsY(PositionValue(p.raw, GetYKey()) + yOffset)};
    if (timeAxis)
      AppendForward(w, point, kTimeWalkName, &serial);
    else if (Measured(point))
      w.out.push_back(point);
  };
  // The shown steps' step-end records lie in one run of the list. The overview is made on the
  // window's thread: a run longer than a screen's budget is taken at an even stride (its last
  // record always), so that it reads about as many records as the window can show, however many
  // steps the test holds; the loads that follow read the records themselves.
  const size_t runFirst = FirstEndFrom(ends, w.Step(w.steps.front()).startSeq);
  const uint32_t lastSerial = w.Step(w.steps.back()).endSeq;
  const size_t runEnd = lastSerial == UINT32_MAX ? ends.size() : FirstEndFrom(ends, lastSerial + 1);
  if (runEnd > runFirst && runEnd - runFirst > kScreenBudget) {
    const size_t stride = (runEnd - runFirst + kScreenBudget - 1) / kScreenBudget;
    const auto startOf = [&w](uint32_t j) { return w.Step(j).startSeq; };
    const auto pick = [&](size_t k) {
      const IndexRecord end = ends[k];
      const uint32_t serial = end.Fixed.DataSN;
      // The shown step that holds the record: the last one starting at or before it.
      const auto after = std::upper_bound(
          w.steps.begin(), w.steps.end(), serial,
          [&startOf](uint32_t s, uint32_t j) { return s < startOf(j); });
      if (after == w.steps.begin() || serial > w.Step(*(after - 1)).endSeq)
        return;
      const size_t before = w.out.size();
      take(end, w.Step(*(after - 1)));
      if (w.out.size() > before)
        segments.emplace_back(static_cast<uint32_t>(before), static_cast<uint32_t>(before));
    };
    for (size_t k = runFirst;; k = std::min(k + stride, runEnd - 1)) {
      if (!Loading())
        return;
      pick(k);
      if (k + 1 == runEnd)
        break;
    }
  } else {
    // The run's step-end records are read in order, once over the walk.
    StepRecordList::Iterator end = ends.From(runFirst);
    size_t k = runFirst;
    for (uint32_t j : w.steps) {
      if (!Loading())
        return;
      const StepStatRecord& step = w.Step(j);
      const size_t before = w.out.size();
      for (; k < ends.size(); ++k, ++end) {
        const uint32_t serial = end->Fixed.DataSN;
        if (serial > step.endSeq)
          break;
        if (serial < step.startSeq)
          continue;
        take(*end, step);
      }
      if (w.out.size() > before)
        segments.emplace_back(static_cast<uint32_t>(before),
                              static_cast<uint32_t>(w.out.size() - 1));
    }
  }
  if (!timeAxis) {
    {
      auto built = std::make_shared<const RunList>(std::move(segments));
      std::lock_guard<std::mutex> hold(m_segmentLock);
      m_builtSegments.swap(built);
    }
    CommitSegments();
  }
}

bool CGraphDataSource::TimeStep(Walk& w, uint32_t j, uint64_t first, uint64_t last, double& px)
{
  const StepStatRecord& step = w.Step(j);
  if (step.startPos > last || step.endPos < first)
    return true;
  const uint64_t a = std::max<uint64_t>(step.startPos, first);
  const uint64_t b = std::min<uint64_t>(step.endPos, last);
  if (GetYKey() == kCurveResistance && step.type == kRestStep)
    return true;
  const double offset = OverlayOffset(w.index, step, GetYKey(), w.settings);
  const uint64_t s = StepStride(w, step, a, b);
  const CDataRecord* r = nullptr;
  if (Buckets(w)) {
    if (!StepGapPoints(w, step, a, b, w.n / w.budget) || !(r = w.reader.Read(b)))
      return false;
    px = CurveRecordReader::Hours(*r);
    return true;
  }
  const bool pulse = step.type == kPulseStep;
  if (pulse) {
    const uint64_t p = PulseStride(s);
    for (uint64_t i = a; i < b; i += p) {
      if (!Loading() || !(r = w.reader.Read(i, p)))
        return false;
      const uint32_t serial = r->GetDfSerial();
      const Point point{CurveRecordReader::Hours(*r), AsY(GetValue(*r, GetYKey()) + offset)};
      if (!w.out.empty() && point.x < w.out.back().x) {
        AppendForward(w, point, kTimeWalkName, &serial);
        continue;
      }
      if (p == 1 && !std::isnan(px))
        w.out.push_back({px, point.y});
      w.out.push_back(point);
      px = point.x;
    }
  } else {
    if (j > 0 && w.Step(j - 1).type == kPulseStep) {
      if (!(r = w.reader.Read(a, s)))
        return false;
      if (s == 1 && !std::isnan(px))
        w.out.push_back({px, AsY(GetValue(*r, GetYKey()) + offset)});
    }
    // The records' bytes straight from the walk's window, every record of the stride that a
    // window holds taken from it in turn; the Y column's decoding chosen once.
    const uint32_t length = w.reader.RecordLength();
    const bool walked = w.y.WithReader([&](auto value) {
      for (uint64_t i = a; i < b;) {
        uint64_t held = 0;
        const uint8_t* window = nullptr;
        if (!Loading() || !(window = w.reader.Bytes(i, held, s)))
          return false;
        for (uint64_t k = 0; k < held && i < b; k += s, i += s) {
          if (!Loading())
            return false;
          const uint8_t* bytes = window + k * length;
          const uint32_t serial = RecordColumn::Serial(bytes);
          AppendForward(w, {RecordColumn::Hours(bytes), AsY(value(bytes, length) + offset)},
                        kTimeWalkName, &serial);
        }
      }
      return true;
    });
    if (!walked)
      return false;
  }
  if (!(r = w.reader.Read(b, s)))
    return false;
  const uint32_t serial = r->GetDfSerial();
  const Point point{CurveRecordReader::Hours(*r), AsY(GetValue(*r, GetYKey()) + offset)};
  if (!w.out.empty() && point.x < w.out.back().x) {
    AppendForward(w, point, kTimeWalkName, &serial);
    return true;
  }
  if (pulse && s == 1 && !std::isnan(px))
    w.out.push_back({px, point.y});
  w.out.push_back(point);
  px = point.x;
  return true;
}

bool CGraphDataSource::Buckets(const Walk& w)
{
  return (w.perLevel > 2.0 * static_cast<double>(w.budget) || w.level >= 4) && w.n / w.budget >= 2;
}

uint64_t CGraphDataSource::StepStride(const Walk& w, const StepStatRecord& step, uint64_t a,
                                      uint64_t b)
{
  // A range that the level's count of records holds is read record by record: the spreading
  // below thins the denser steps only where the level cannot take every record.
  if (w.n == 0 || step.duration == 0 || static_cast<double>(w.n) <= w.perLevel)
    return w.stride;
  const double share = static_cast<double>(b - a + 1) / static_cast<double>(w.n);
  const double wide =
      share * static_cast<double>(w.stride) * (w.span / static_cast<double>(step.duration));
  return wide >= 1.0 ? static_cast<uint64_t>(std::min(wide, kMaxStride)) : w.stride;
}

uint64_t CGraphDataSource::PulseStride(uint64_t stride)
{
  const uint64_t p = stride / 2;
  return p == 0 ? 1 : (p % 2 == 0 ? p - 1 : p);
}

size_t CGraphDataSource::PointBound(const Walk& w, uint64_t first, uint64_t last)
{
  const bool buckets = Buckets(w);
  uint64_t bound = 0;
  for (uint32_t j : w.steps) {
    const StepStatRecord& step = w.Step(j);
    if (step.startPos > last || step.endPos < first || step.endPos < step.startPos)
      continue;
    const uint64_t a = std::max<uint64_t>(step.startPos, first);
    const uint64_t b = std::min<uint64_t>(step.endPos, last);
    if (buckets) {
      // The first and the last record, and two points a bucket.
      bound += 2 + 2 * ((b - a) / (w.n / w.budget) + 1);
      continue;
    }
    const uint64_t s = StepStride(w, step, a, b);
    // A pulse step draws two points a record read; any step adds its last record and the run
    // after a pulse.
    if (step.type == kPulseStep)
      bound += 2 * ((b - a) / PulseStride(s) + 1) + 2;
    else
      bound += (b - a) / s + 3;
  }
  return static_cast<size_t>(bound);
}

bool CGraphDataSource::StepGapPoints(Walk& w, const StepStatRecord& step, uint64_t a, uint64_t b,
                                     uint64_t bucket)
{
  const size_t from = w.out.size();
  YSpan span;
  const bool read = GapPoints(w, step, a, b, bucket, span);
  w.TakeStep(from, span.high, span.low);
  return read;
}

bool CGraphDataSource::GapPoints(Walk& w, const StepStatRecord& step, uint64_t a, uint64_t b,
                                 uint64_t bucket, YSpan& span) const
{
  // The records' bytes are read through the walk's window, the time and the Y column straight
  // from them.
  const double offset = OverlayOffset(w.index, step, GetYKey(), w.settings);
  const uint32_t length = w.reader.RecordLength();
  uint64_t held = 0;
  const uint8_t* bytes = w.reader.Bytes(a, held);
  if (!bytes)
    return false;
  // The first record is always kept (a time is never below -1 hour). lastUs is the time of the
  // last record taken: a record whose time in hours falls below that of lastUs is left out. Times
  // in hours never decrease as the microseconds grow, so only a record whose microseconds fall
  // below lastUs needs its hours compared.
  uint64_t lastUs = RecordColumn::Microseconds(bytes);
  const float firstY = AsY(w.y.Value(bytes, length) + offset);
  w.out.push_back({RecordColumn::Hours(lastUs), firstY});
  span.Take(firstY, firstY);
  // The Y column's decoding is chosen once for the step's records.
  const bool walked = w.y.WithReader([&](auto value) {
    return GapRecords(w, a + 1, b, bucket, offset, lastUs, span, value);
  });
  if (!walked)
    return false;
  if (b > a) {
    if (!(bytes = w.reader.Bytes(b, held)))
      return false;
    const double x = RecordColumn::Hours(bytes);
    if (x >= RecordColumn::Hours(lastUs)) {
      const float y = AsY(w.y.Value(bytes, length) + offset);
      w.out.push_back({x, y});
      span.Take(y, y);
    }
  }
  return true;
}

template <class Value>
bool CGraphDataSource::GapRecords(Walk& w, uint64_t from, uint64_t to, uint64_t bucket,
                                  double offset, uint64_t& lastUs, YSpan& span, Value value) const
{
  const uint32_t length = w.reader.RecordLength();
  uint64_t last = lastUs;
  GapBucket gap;
  uint64_t held = 0;
  for (uint64_t i = from; i < to; i += held) {
    const uint8_t* bytes = w.reader.Bytes(i, held);
    if (!bytes)
      return false;
    held = std::min(held, to - i);
    for (uint64_t k = 0; k < held; ++k, bytes += length) {
      if (!Loading())
        return false;
      const uint64_t us = RecordColumn::Microseconds(bytes);
      if (us < last && RecordColumn::Hours(us) < RecordColumn::Hours(last)) [[unlikely]]
        continue;  // a step back in time: left out of the buckets
      gap.Add(us, AsY(value(bytes, length)));
      last = us;
      if (gap.fill == bucket) {
        KeepExtremes(w, gap, offset, span);
        gap.fill = 0;
      }
    }
  }
  if (gap.fill > 0)
    KeepExtremes(w, gap, offset, span);
  lastUs = last;
  return true;
}

// Inlined into the bucket loop, which calls it once a bucket: at two records a bucket a call's
// saving and restoring of registers cost as much as the bucket's own work.
[[gnu::always_inline]] inline void CGraphDataSource::KeepExtremes(Walk& w, const GapBucket& gap,
                                                                  double offset, YSpan& span) const
{
  // The extremes in the order they came; one point when one record holds both. Every record of
  // the step's buckets was taken at or after the time of the step's first point, which out
  // holds, and the buckets come in order, so the points never go back in time here.
  const float high = AsY(gap.highY + offset);
  const float low = AsY(gap.lowY + offset);
  span.Take(high, low);
  const bool highFirst = gap.highAt <= gap.lowAt;
  w.out.push_back(
      {RecordColumn::Hours(highFirst ? gap.highUs : gap.lowUs), highFirst ? high : low});
  if (gap.highAt != gap.lowAt)
    w.out.push_back(
        {RecordColumn::Hours(highFirst ? gap.lowUs : gap.highUs), highFirst ? low : high});
}

// --- DCIR -------------------------------------------------------------------------------------

void CGraphDataSource::DcirPoints(Walk& w)
{
  const StepList& steps = w.index.Steps();
  if (w.steps.empty())
    return;
  // Only the measurements of the shown cycles, as every other curve.
  const uint32_t firstSerial = w.Step(w.steps.front()).startSeq;
  const uint32_t lastSerial = w.Step(w.steps.back()).endSeq;
  for (const VYK90::ChlPos& entry : w.index.Data().dcr) {
    const uint32_t serial = entry.Fixed.DataSN;
    auto it =
        std::upper_bound(steps.begin(), steps.end(), serial,
                         [](uint32_t s, const StepStatRecord& st) { return s < st.startSeq; });
    if (it == steps.begin() || serial > (--it)->endSeq)
      return;
    if (serial < firstSerial || serial > lastSerial)
      continue;
    const std::span<const uint8_t> var(entry.VarBuffer.get(),
                                       entry.VarBuffer ? VYK90::kVarPartSize : 0);
    const PositionRecord p(entry.Fixed, var);
    const double x = GetXKey() == kTimeKey ? p.Hours()
                                           : PositionValue(p.raw, GetXKey()) +
                                                 OverlayOffset(w.index, *it, GetXKey(), w.settings);
    CDataRecord record;
    BindRecord(record, &p.raw);
    w.out.push_back({x, AsY(record.GetDcResistance())});
  }
}

// --- Any other X --------------------------------------------------------------------------------

void CGraphDataSource::LevelPoints(Walk& w, double from, double to, int level)
{
  if (!AcceptsY(false))
    return;
  if (GetYKey() == kCurveDcir) {
    DcirPoints(w);
    return;
  }
  w.out.clear();
  if (level == 0 && !w.index.StepEnds().empty() && from == 0.0 && to == 0.0) {
    StepEndPoints(w, false);
    return;
  }
  const bool ranged = from != 0.0 || to != 0.0;
  const double perLevel = kLevelBase * std::pow(10.0, level);
  std::vector<Segment> segments;
  for (uint32_t j : w.steps) {
    if (!Loading())
      return;
    const StepStatRecord& step = w.Step(j);
    if (step.type == kRestStep)
      continue;
    const double yOffset = OverlayOffset(w.index, step, GetYKey(), w.settings);
    const double xOffset = OverlayOffset(w.index, step, GetXKey(), w.settings);
    const uint64_t a = step.startPos;
    const uint64_t b = step.endPos;
    const CDataRecord* r = w.reader.Read(a);
    if (!r)
      break;
    if (ranged) {
      const double xa = GetValue(*r, GetXKey());
      if (!(r = w.reader.Read(b)))
        break;
      const double xb = GetValue(*r, GetXKey());
      // A step of one record is read as well: its point is its first and last record.
      if ((xa > to && xb > to) || (xa < from && xb < from) || b < a)
        continue;
    }
    const uint64_t s =
        std::max<uint64_t>(1, static_cast<uint64_t>(static_cast<double>(b - a) / perLevel));
    const size_t before = w.out.size();
    const auto keep = [&](const CDataRecord& record) {
      const Point p{GetValue(record, GetXKey()) + xOffset, AsY(GetValue(record, GetYKey()) + yOffset)};
      if (Measured(p))
        w.out.push_back(p);
    };
    bool complete = true;
    for (uint64_t i = a; i < b; i += s) {
      if (!Loading())
        return;
      if (!(r = w.reader.Read(i, s))) {
        complete = false;
        break;
      }
      keep(*r);
    }
    if (!complete || !(r = w.reader.Read(b, s)))
      continue;
    keep(*r);
    if (w.out.size() > before)
      segments.emplace_back(static_cast<uint32_t>(before), static_cast<uint32_t>(w.out.size() - 1));
  }
  {
    auto built = std::make_shared<const RunList>(std::move(segments));
    std::lock_guard<std::mutex> hold(m_segmentLock);
    m_builtSegments.swap(built);
  }
  if (level == 0)
    CommitSegments();
}

// --- Cycle-number X -----------------------------------------------------------------------------

void CGraphDataSource::CyclePoints(Walk& w)
{
  double y = 0.0;
  for (uint32_t c = w.firstCycle; c <= w.lastCycle && c < w.index.Cycles().size(); ++c) {
    if (!Loading())
      return;
    y = CycleValue(w, c, y);
    w.out.push_back({static_cast<double>(w.index.Cycles()[c].index) + 1.0, AsY(y)});
  }
}

double CGraphDataSource::CycleValue(Walk& w, uint32_t c, double previous)
{
  return CycleColumnValue({*this, w.index, w.cursor, w.settings, m_deviceId}, c, previous);
}
