#include "program/grid/grid_copy.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "program/data/step_index.h"
#include "program/grid/grid_data_access.h"
#include "program/grid/grid_row_rules.h"

namespace gridview {

using NS_ZEQ_LIST::FoldPath;

namespace {

constexpr wchar_t kCellEnd = L'\t';
constexpr const wchar_t* kLineEnd = L"\r\n";

void AppendTitles(std::wstring& out, const std::vector<CopyColumn>& columns)
{
  for (const CopyColumn& c : columns) {
    out += c.title;
    out += kCellEnd;
  }
  out += kLineEnd;
}

void AppendCells(std::wstring& out, const CGridRowReader::Texts& texts,
                 const std::vector<CopyColumn>& columns)
{
  for (const CopyColumn& c : columns) {
    if (c.text < 0)
      continue;
    if (static_cast<size_t>(c.text) < texts.size())
      out += texts[static_cast<size_t>(c.text)];
    out += kCellEnd;
  }
  out += kLineEnd;
}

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

  const CGridRowReader::Texts& Read(int layer, uint32_t item, const std::vector<bool>& wanted)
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
        m_in.reader->ReadRecordLayerData(item, 0, m_texts, *m_in.layout, m_in.options, nullptr,
                                         &wanted);
        break;
    }
    return m_texts;
  }

private:
  const GridCopyInput& m_in;
  CGridRowReader::Texts m_texts;
};

// The cycles of the range that the index holds.
template <typename Visit>
void ForEachCycle(const GridCopyInput& input, Visit visit)
{
  for (int64_t c = std::max(input.firstCycle, 0); c <= input.lastCycle; ++c) {
    const CycleStatRecord* cycle = input.index->GetCycle(static_cast<unsigned>(c));
    if (!cycle)
      break;
    visit(*cycle);
  }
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

}  // namespace

std::wstring CopyColumnsText(const GridCopyInput& input, int layer,
                             const std::vector<CopyColumn>& marked)
{
  std::wstring out;
  if (layer < kCycleLayer || layer > kRecordLayer || !input.reader || !input.index)
    return out;
  AppendTitles(out, marked);
  const std::vector<bool> wanted = WantedTexts(marked);
  RowTexts row(input);
  const auto& steps = input.index->Steps();
  ForEachCycle(input, [&](const CycleStatRecord& cycle) {
    if (layer == kCycleLayer) {
      AppendCells(out, row.Read(layer, cycle.index, wanted), marked);
      return;
    }
    for (uint64_t s = cycle.firstStep; s <= cycle.lastStep && s < steps.size(); ++s) {
      if (layer == kStepLayer) {
        AppendCells(out, row.Read(layer, static_cast<uint32_t>(s), wanted), marked);
        continue;
      }
      for (uint64_t p = steps[s].startPos; p <= steps[s].endPos; ++p)
        AppendCells(out, row.Read(layer, static_cast<uint32_t>(p), wanted), marked);
    }
  });
  return out;
}

std::wstring CopyRowsText(const GridCopyInput& input, std::vector<FoldPath> paths,
                          const LayerCopyColumns& columns)
{
  std::wstring out;
  if (!input.reader || !input.index)
    return out;
  std::sort(paths.begin(), paths.end(), PathLess);
  std::array<std::vector<bool>, std::tuple_size_v<LayerCopyColumns>> wanted;
  for (size_t layer = 0; layer < wanted.size(); ++layer)
    wanted[layer] = WantedTexts(columns[layer]);
  RowTexts row(input);
  bool titled = false;
  for (const FoldPath& path : paths) {
    int layer = -1;
    uint32_t item = 0;
    if (!ItemOfPath(input, path, layer, item))
      continue;
    const std::vector<CopyColumn>& own = columns[static_cast<size_t>(layer)];
    if (!titled) {
      AppendTitles(out, own);
      titled = true;
    }
    AppendCells(out, row.Read(layer, item, wanted[static_cast<size_t>(layer)]), own);
  }
  return out;
}

}  // namespace gridview
