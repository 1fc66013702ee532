#include "program/grid/grid_copy.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "common/pasted_field.h"
#include "platform/base/codepage.h"
#include "program/data/step_index.h"
#include "program/grid/grid_data_access.h"
#include "program/grid/grid_row_rules.h"

namespace gridview {

using NS_ZEQ_LIST::FoldPath;

namespace {

constexpr wchar_t kCellEnd = L'\t';
constexpr const wchar_t* kLineEnd = L"\r\n";
constexpr wchar_t kLastAscii = 0x7F;

// Appends a line as code page 936 bytes: an all-ASCII line (numbers, times) byte by byte.
void AppendGbkLine(std::string& out, const std::wstring& line)
{
  for (wchar_t c : line) {
    if (c < 0 || c > kLastAscii) {
      out += platform::WideToGbk(line);
      return;
    }
  }
  const size_t at = out.size();
  out.resize(at + line.size());
  for (size_t n = 0; n < line.size(); ++n)
    out[at + n] = static_cast<char>(line[n]);
}

// The copy's lines, wide.
struct WideLines {
  void Line(const std::wstring& line) { text += line; }
  void Expect(uint64_t, uint64_t) {}
  bool Full() const { return false; }
  std::wstring text;
};
// The copy's lines as the clipboard takes them; room for the whole text is taken once the first
// rows tell how long a line is.
// The text ends, full, before a line that would take it past `limit` bytes.
struct GbkLines {
  explicit GbkLines(uint64_t limit) : limit(limit) {}
  void Line(const std::wstring& line)
  {
    if (full)
      return;
    AppendGbkLine(text, line);
    if (text.size() > limit) {
      full = true;
      std::string().swap(text);
    }
  }
  void Expect(uint64_t done, uint64_t total)
  {
    if (done == 0 || total <= done)
      return;
    const double perRow = static_cast<double>(text.size()) / static_cast<double>(done);
    const double room = perRow * static_cast<double>(total) * kRoomMargin;
    const auto whole = static_cast<size_t>(std::min(room, static_cast<double>(limit)));
    if (whole > text.capacity())
      text.reserve(whole);
  }
  bool Full() const { return full; }
  static constexpr double kRoomMargin = 1.05;
  uint64_t limit;
  bool full = false;
  std::string text;
};

// Writes the title line and the row lines of a copy into `Out`, one line at a time, and asks the
// progress function every kCopyProgressRows rows.
template <typename Out>
class LineWriter {
public:
  LineWriter(Out& out, const CopyProgress& progress, uint64_t total)
      : m_out(out), m_progress(progress), m_total(total)
  {
  }

  void Titles(const std::vector<CopyColumn>& columns)
  {
    m_line.clear();
    for (const CopyColumn& c : columns) {
      m_line += PastedField(c.title, m_scratch);
      m_line += kCellEnd;
    }
    m_line += kLineEnd;
    m_out.Line(m_line);
  }

  // One row's line; false once the progress function asked to stop.
  bool Cells(const CGridRowReader::Texts& texts, const std::vector<CopyColumn>& columns)
  {
    m_line.clear();
    for (const CopyColumn& c : columns) {
      if (c.text < 0)
        continue;
      if (static_cast<size_t>(c.text) < texts.size())
        m_line += PastedField(texts[static_cast<size_t>(c.text)], m_scratch);
      m_line += kCellEnd;
    }
    m_line += kLineEnd;
    m_out.Line(m_line);
    return Counted();
  }
  // A row that writes nothing still counts towards the progress. A full text ends the copy.
  bool Counted()
  {
    if (m_out.Full()) {
      m_stopped = true;
      return false;
    }
    if (++m_done % kCopyProgressRows != 0 || !m_progress)
      return true;
    if (m_done == kCopyProgressRows)
      m_out.Expect(m_done, m_total);
    m_stopped = !m_progress(m_done, m_total);
    return !m_stopped;
  }
  bool Stopped() const { return m_stopped; }

private:
  Out& m_out;
  const CopyProgress& m_progress;
  uint64_t m_total;
  uint64_t m_done = 0;
  bool m_stopped = false;
  std::wstring m_line;
  std::wstring m_scratch;  // a text of the file whose TABs and line breaks were blanked
};

// The text positions the columns take: of a record row only these are made.
std::vector<bool> WantedTexts(const std::vector<CopyColumn>& columns)
{
  std::vector<bool> wanted;
  for (const CopyColumn& c : columns) {
    if (c.text < 0)
      continue;
    const size_t at = static_cast<size_t>(c.text);
    if (at >= wanted.size())
      wanted.resize(at + 1);
    wanted[at] = true;
  }
  return wanted;
}

// Reads the texts of one row of a layer: a cycle index, a step index or a record position; of
// a record row only the positions `wanted` marks.
class RowTexts {
public:
  explicit RowTexts(const GridCopyInput& input) : m_in(input) {}

  // Null when the row is a record the file no longer holds (cut short since the index was
  // made): the copy then ends without a text.
  const CGridRowReader::Texts* Read(int layer, uint32_t item, const std::vector<bool>& wanted)
  {
    m_texts.resize(RowColumnCount(layer, m_in.table));
    switch (layer) {
      case kCycleLayer:
        m_in.reader->ReadCycleLayerData(item, m_texts, *m_in.layout, m_in.options);
        break;
      case kStepLayer:
        m_in.reader->ReadStepLayerData(item, m_texts, *m_in.layout, m_in.options);
        break;
      default:
        if (!m_in.reader->ReadRecordLayerData(item, 0, m_texts, *m_in.layout, m_in.options, nullptr,
                                              &wanted)) {
          m_gone = true;
          return nullptr;
        }
        break;
    }
    return &m_texts;
  }
  bool Gone() const { return m_gone; }

private:
  const GridCopyInput& m_in;
  CGridRowReader::Texts m_texts;
  bool m_gone = false;
};

// One row's line; false at a stop or a record gone.
template <typename Out>
bool WriteRow(LineWriter<Out>& writer, RowTexts& row, int layer, uint32_t item,
              const std::vector<bool>& wanted, const std::vector<CopyColumn>& columns)
{
  const CGridRowReader::Texts* texts = row.Read(layer, item, wanted);
  return texts != nullptr && writer.Cells(*texts, columns);
}

// The cycles of the range that the index holds, until `visit` answers false.
template <typename Visit>
void ForEachCycle(const GridCopyInput& input, Visit visit)
{
  for (int64_t c = std::max(input.firstCycle, 0); c <= input.lastCycle; ++c) {
    const CycleStatRecord* cycle = input.index->GetCycle(static_cast<unsigned>(c));
    if (!cycle || !visit(*cycle))
      break;
  }
}

// The steps of a cycle that the index holds, as indexes into its step list.
template <typename Visit>
bool ForEachStep(const StepList& steps, const CycleStatRecord& cycle, Visit visit)
{
  for (uint64_t s = cycle.firstStep; s <= cycle.lastStep && s < steps.size(); ++s)
    if (!visit(s))
      return false;
  return true;
}

// The rows a column copy of a layer writes.
uint64_t ColumnRowCount(const GridCopyInput& input, int layer)
{
  uint64_t rows = 0;
  const StepList& steps = input.index->Steps();
  ForEachCycle(input, [&](const CycleStatRecord& cycle) {
    if (layer == kCycleLayer) {
      ++rows;
      return true;
    }
    return ForEachStep(steps, cycle, [&](uint64_t s) {
      if (layer == kStepLayer)
        ++rows;
      else if (steps[s].endPos >= steps[s].startPos)
        rows += uint64_t{steps[s].endPos} - steps[s].startPos + 1;
      return true;
    });
  });
  return rows;
}

// False when a record of the copy could no longer be read.
template <typename Out>
bool WriteColumns(const GridCopyInput& input, int layer, const std::vector<CopyColumn>& marked,
                  Out& out)
{
  LineWriter<Out> writer(out, input.progress,
                         input.progress ? ColumnRowCount(input, layer) : uint64_t{0});
  writer.Titles(marked);
  const std::vector<bool> wanted = WantedTexts(marked);
  RowTexts row(input);
  const StepList& steps = input.index->Steps();
  ForEachCycle(input, [&](const CycleStatRecord& cycle) {
    if (layer == kCycleLayer)
      return WriteRow(writer, row, layer, cycle.index, wanted, marked);
    return ForEachStep(steps, cycle, [&](uint64_t s) {
      if (layer == kStepLayer)
        return WriteRow(writer, row, layer, static_cast<uint32_t>(s), wanted, marked);
      for (uint64_t p = steps[s].startPos; p <= steps[s].endPos; ++p)
        if (!WriteRow(writer, row, layer, static_cast<uint32_t>(p), wanted, marked))
          return false;
      return true;
    });
  });
  return !row.Gone();
}

// A selected row's layer and item (cycle index, step index or record position); false when the
// path names nothing.
bool ItemOfPath(const GridCopyInput& input, const FoldPath& path, int& layer, uint32_t& item)
{
  if (path.empty() || path.size() > 4 || path[0] < 0)
    return false;
  const CycleStatRecord* cycle =
      input.index->GetCycle(static_cast<unsigned>(int64_t{input.firstCycle} + path[0]));
  if (!cycle)
    return false;
  if (path.size() == 1) {
    layer = kCycleLayer;
    item = cycle->index;
    return true;
  }
  const uint64_t stepIndex = uint64_t{cycle->firstStep} + static_cast<uint32_t>(path[1]);
  if (path[1] < 0 || stepIndex >= input.index->Steps().size())
    return false;
  const StepStatRecord& step = input.index->Steps()[stepIndex];
  if (path.size() == 2) {
    layer = kStepLayer;
    item = step.index;
    return true;
  }
  layer = kRecordLayer;
  if (path.size() == 3) {
    item = path[2] == 0 ? step.startPos : step.endPos;
    return true;
  }
  if (path[3] < 0)
    return false;
  item = step.startPos + static_cast<uint32_t>(path[3]) + 1;
  return item <= step.endPos;
}

// False when a record of the copy could no longer be read.
template <typename Out>
bool WriteRows(const GridCopyInput& input, std::vector<FoldPath> paths,
               const LayerCopyColumns& columns, Out& out)
{
  std::sort(paths.begin(), paths.end(), PathLess);
  std::array<std::vector<bool>, std::tuple_size_v<LayerCopyColumns>> wanted;
  for (size_t layer = 0; layer < wanted.size(); ++layer)
    wanted[layer] = WantedTexts(columns[layer]);
  LineWriter<Out> writer(out, input.progress, paths.size());
  RowTexts row(input);
  bool titled = false;
  for (const FoldPath& path : paths) {
    int layer = -1;
    uint32_t item = 0;
    if (!ItemOfPath(input, path, layer, item)) {
      if (!writer.Counted())
        return true;
      continue;
    }
    const std::vector<CopyColumn>& own = columns[static_cast<size_t>(layer)];
    if (!titled) {
      writer.Titles(own);
      titled = true;
    }
    if (!WriteRow(writer, row, layer, item, wanted[static_cast<size_t>(layer)], own))
      break;
  }
  return !row.Gone();
}

template <typename Out>
bool WriteJob(const GridCopyJob& job, const CopyProgress& progress, Out& out)
{
  if (!job.source || !job.source->index)
    return true;
  CGridRowReader reader(job.source);
  GridCopyInput input = InputOfJob(job, reader);
  bool stopped = false;
  if (progress)
    input.progress = [&](uint64_t done, uint64_t total) {
      stopped = !progress(done, total);
      return !stopped;
    };
  bool whole = true;
  if (!job.marked.empty()) {
    if (job.layer >= kCycleLayer && job.layer <= kRecordLayer)
      whole = WriteColumns(input, job.layer, job.marked, out);
  } else {
    whole = WriteRows(input, job.paths, job.columns, out);
  }
  return whole && !stopped && !out.Full();
}

}  // namespace

std::wstring CopyColumnsText(const GridCopyInput& input, int layer,
                             const std::vector<CopyColumn>& marked)
{
  WideLines out;
  if (layer >= kCycleLayer && layer <= kRecordLayer && input.reader && input.index &&
      !WriteColumns(input, layer, marked, out))
    return {};
  return std::move(out.text);
}

std::wstring CopyRowsText(const GridCopyInput& input, std::vector<FoldPath> paths,
                          const LayerCopyColumns& columns)
{
  WideLines out;
  if (input.reader && input.index && !WriteRows(input, std::move(paths), columns, out))
    return {};
  return std::move(out.text);
}

GridCopyInput InputOfJob(const GridCopyJob& job, CGridRowReader& reader)
{
  GridCopyInput input;
  input.reader = &reader;
  input.index = job.source ? job.source->index.get() : nullptr;
  input.table = job.source ? job.source->table : nullptr;
  input.layout = &job.layout;
  input.options = job.options;
  input.firstCycle = job.firstCycle;
  input.lastCycle = job.lastCycle;
  return input;
}

std::optional<std::string> RunCopyJob(const GridCopyJob& job, const CopyProgress& progress,
                                      bool* tooLarge)
{
  GbkLines out(job.maxBytes);
  const bool written = WriteJob(job, progress, out);
  if (tooLarge)
    *tooLarge = out.Full();
  if (!written)
    return std::nullopt;
  return std::move(out.text);
}

std::wstring CopyTooLargeText(int language)
{
  const std::wstring megabytes = std::to_wstring(kMaxCopyBytes >> 20);
  return language == 1 ? L"The copy is too large for the memory or the clipboard (which takes at "
                             L"most " + megabytes +
                             L" MB of text) and was not made: mark fewer columns or choose fewer "
                             L"cycles, or export the rows."
                       : L"要复制的内容太大, 内存或剪贴板放不下(剪贴板最多 " + megabytes +
                             L" MB 文本), 未复制: 请少选几列或少选几个循环, 或用导出。";
}

std::wstring CopyJobText(const GridCopyJob& job)
{
  WideLines out;
  if (!WriteJob(job, {}, out))
    return {};
  return std::move(out.text);
}

}  // namespace gridview
