#include "program/grid/grid_data_access.h"

#include <algorithm>

#include "records/var_info.h"
#include "language/column_names.h"
#include "platform/base/codepage.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/data/qdr_file.h"
#include "program/data/record_file.h"
#include "program/data/side_by_side.h"
#include "program/data/value_formatters.h"
#include "program/grid/grid_columns.h"
#include "program/grid/grid_settings_rules.h"
#include "program/grid/grid_units.h"
#include "program/settings/view_layout.h"

namespace {

const VYK90::VarInfo& AuxValue(const VYK90::AuxVarGroup& g, AuxValueKind kind)
{
  return g.slots[AuxSlotOf(kind)];
}

// Calls f(channel, kind, descriptor) for every present auxiliary value in table order.
template <typename F>
void ForEachAuxValue(const VYK90::VarInfoTable& table, F&& f)
{
  for (const VYK90::AuxVarGroup& g : table.groups)
    for (AuxValueKind kind : kAuxValueKinds)
      if (AuxValue(g, kind).IsSet())
        f(g, kind, AuxValue(g, kind));
}

uint32_t AuxValueCount(const VYK90::VarInfoTable& table)
{
  uint32_t n = 0;
  ForEachAuxValue(table,
                  [&n](const VYK90::AuxVarGroup&, AuxValueKind, const VYK90::VarInfo&) { ++n; });
  return n;
}

const VYK90::VarInfo* MainVariable(const VYK90::VarInfoTable* table, uint32_t id)
{
  if (!table)
    return nullptr;
  for (const VYK90::VarInfoEntry& e : table->columns)
    if (e.varId == id)
      return &e.info;
  return nullptr;
}

// The present auxiliary value with this id (found by id, whatever channel holds it).
const VYK90::VarInfo* AuxVariable(const VYK90::VarInfoTable* table, uint32_t id, AuxValueKind* kind)
{
  if (!table || id == 0)
    return nullptr;
  for (const VYK90::AuxVarGroup& g : table->groups) {
    for (AuxValueKind k : kAuxValueKinds) {
      const VYK90::VarInfo& v = AuxValue(g, k);
      if (v.IsSet() && v.varId == id) {
        *kind = k;
        return &v;
      }
    }
  }
  return nullptr;
}

std::wstring Wide(const std::string& gbk)
{
  return platform::GbkToWide(gbk);
}

// A variable's unit text, wide; a single blank counts as none.
std::wstring UnitTextOf(const VYK90::VarInfo& v)
{
  const std::string unit = v.Unit();
  return unit == " " ? std::wstring() : Wide(unit);
}

int AuxUnitKind(AuxValueKind kind, const VYK90::VarInfo& v)
{
  switch (kind) {
    case AuxValueKind::kVoltage: return kUnitVoltage;
    case AuxValueKind::kTemperature: return kUnitTemperature;
    default: return UnitKindFromText(UnitTextOf(v));
  }
}

// The unit a variable whose own unit text is `unit` is shown in: the unit of its column's choice
// when that is one of the unit's kind, else its own (its values are then printed as stored); a
// unit the vocabulary does not know is its own text too.
std::wstring VariableUnitText(const std::wstring& unit, uint8_t choice)
{
  const int kind = UnitKindFromText(unit);
  if (choice >= gridview::UnitTextsOfKind(kind).size())
    return unit;
  return FormatUnitText(choice, kind);
}

// A unit as a label shows it: in parentheses, which the time units carry already.
std::wstring UnitSuffix(const std::wstring& unit)
{
  return !unit.empty() && unit.front() == L'(' ? unit : L"(" + unit + L")";
}

// The step time and the record's test time are printed in the time format of the unit scheme,
// whatever unit choice the view layout keeps for them: their labels name that format (the time
// format indexes 0 to 6 are the time unit choices in the same order). The cycle's platform time
// keeps the label of its own unit choice when it has one.
constexpr int kLastTimeFormat = 6;
uint8_t TimeUnitChoice(int timeType)
{
  return timeType >= 0 && timeType <= kLastTimeFormat ? static_cast<uint8_t>(timeType) : 0;
}
// Without a time unit of its own (no setting), the platform time is labelled by the time format
// its cells are printed in, as the other times are: never by the "(ms)" of no choice.
bool IsTimeUnitChoice(uint8_t choice)
{
  return choice <= kLastTimeFormat;
}

ColumnSetting FindColumn(const ViewLayout* layout, int layer, uint32_t id)
{
  if (!layout)
    return ColumnSetting{0, 0, kNoUnitChoice, -1, 100};
  switch (layer) {
    case 0: return layout->FindCycleColumn(id);
    case 1: return layout->FindStepColumn(id);
    default: return layout->FindRecordColumn(id);
  }
}

const GridContext kDefaultContext{};

// The records of many cycles are counted by up to kMaxParts threads, each a stretch of at least
// kCyclesPerPart cycles.
constexpr size_t kMaxParts = 8;
constexpr size_t kCyclesPerPart = size_t{1} << 12;

}  // namespace

// ---------------------------------------------------------------------------------------------
// The tree

// Builds a tree of the range: the root with a slot per cycle, each cycle unmade until the fold
// layer asks for it (MakeCycle: its rows counted from the index, pending), its steps and record
// folds linked when the layer asks for them (BuildCycle). Until then the layer reads a cycle's rows
// from CycleRows and CycleTotal, which read the cycle's record of the index and, only where the
// rows count records, its steps' records (counted for every cycle at binding in mode 2, whose
// steps are open with their records, and in mode 3 when a level fold first opens the steps).
class CGridDataAccess::TreeBuilder {
public:
  // folds: the layer's fold state of each level (LevelFold; -1 for the builder's own), by level.
  using LevelFolds = std::array<int8_t, 4>;
  explicit TreeBuilder(BuiltTree& tree, LevelFolds folds = {-1, -1, -1, -1})
      : m_tree(tree), m_index(*tree.index), m_mode(tree.mode), m_folds(folds)
  {
  }

  void Build(uint32_t first, uint32_t last)
  {
    const size_t count = size_t{last - first + 1};
    TakeNodes(1);
    FoldNode* root = NewNode(nullptr, 0, 0, 0);
    m_tree.cycleSlots.assign(count, nullptr);
    root->children = m_tree.cycleSlots.data();
    root->count = static_cast<int32_t>(count);
    m_tree.firstCycle = first;
    m_tree.root = root;
    if (m_mode == kShowRecords)
      CountCycleRecords(count);
  }

  // The rows under the cycle at index of the root's list when open, as MakeCycle and BuildCycle
  // make it: a row per step, and under each open step its records, the middle ones of a step of
  // more than 2 only when its record folds are open (else its 2 folds' rows).
  FoldChildRows CycleRows(int index)
  {
    const CycleStatRecord& cycle = CycleAt(index);
    int64_t open = ShownSteps(cycle);
    if (open > 0 && WithFolds() && !Folded(kStepLevel)) {
      if (m_tree.cycleRecords.size() != m_tree.cycleSlots.size())
        CountCycleRecords(m_tree.cycleSlots.size());
      const size_t k = static_cast<size_t>(index);
      open += Folded(kFoldLevel) ? m_tree.cycleShortRows[k] : m_tree.cycleRecords[k];
    }
    return {open, Folded(kCycleLevel)};
  }
  // Its rows with every node open: its steps and, with record folds, their records.
  int64_t CycleTotal(int index) const
  {
    const CycleStatRecord& cycle = CycleAt(index);
    const int64_t steps = ShownSteps(cycle);
    if (steps == 0 || !WithFolds())
      return steps;
    const size_t k = static_cast<size_t>(index);
    return steps + (k < m_tree.cycleRecords.size() ? m_tree.cycleRecords[k] : StepRecords(cycle));
  }

  // The node of the cycle at index of the root's list, pending with the rows BuildCycle will give
  // it (a cycle without shown steps has none).
  FoldNode* MakeCycle(int index)
  {
    const CycleStatRecord& cycle = CycleAt(index);
    FoldNode& node = m_tree.cycles.emplace_back();
    node.parent = m_tree.root;
    node.level = kCycleLevel;
    node.folded = Folded(kCycleLevel);
    node.data = reinterpret_cast<std::uintptr_t>(&cycle);
    const int64_t steps = ShownSteps(cycle);
    if (steps == 0)
      return &node;
    node.pending = 1;
    node.count = static_cast<int32_t>(steps);
    node.open = CycleRows(index).open;
    node.total = CycleTotal(index);
    return &node;
  }

  // Links the steps of a pending cycle node and, in the modes with record folds, the folds of
  // every step of more than 2 records.
  void BuildCycle(FoldNode* node)
  {
    const CycleStatRecord& cycle = *reinterpret_cast<const CycleStatRecord*>(node->data);
    size_t splits = 0;
    for (size_t k = 0; k < cycle.steps.size(); ++k) {
      const StepStatRecord* s = m_index.GetCycleStep(cycle, k);
      splits += s && WithFolds() && Splits(*s);
    }
    TakeNodes(static_cast<size_t>(node->count) + 2 * splits);
    FoldNode** slots = TakeBlock(static_cast<size_t>(node->count) + 2 * splits);
    node->children = slots;
    slots += node->count;
    node->count = 0;
    const uint8_t stepFolded = Folded(kStepLevel);
    const uint8_t foldFolded = Folded(kFoldLevel);
    for (size_t k = 0; k < cycle.steps.size(); ++k) {
      const StepStatRecord* s = m_index.GetCycleStep(cycle, k);
      if (!s)
        continue;
      FoldNode* step = NewNode(node, kStepLevel, stepFolded, reinterpret_cast<std::uintptr_t>(s));
      if (!WithFolds())
        continue;
      if (!Splits(*s)) {
        step->count = static_cast<int32_t>(s->RecordCount());  // leaf rows
        continue;
      }
      step->children = slots;
      slots += 2;
      FoldNode* head = NewNode(step, kFoldLevel, foldFolded, 0);
      head->count = static_cast<int32_t>(s->RecordCount() - 2);
      NewNode(step, kFoldLevel, foldFolded, 1);
    }
  }

private:
  static constexpr int kCycleLevel = 1;
  static constexpr int kStepLevel = 2;
  static constexpr int kFoldLevel = 3;

  // The folded flag the nodes of a level are made with: the layer's, else the show mode's (steps
  // and record folds folded in mode 3, the rest open).
  uint8_t Folded(int level) const
  {
    if (m_folds[static_cast<size_t>(level)] >= 0)
      return static_cast<uint8_t>(m_folds[static_cast<size_t>(level)]);
    return level != kCycleLevel && m_mode == kShowAllLayers ? 1 : 0;
  }

  bool WithSteps() const { return m_mode != kShowCycles; }
  bool WithFolds() const { return m_mode == kShowRecords || m_mode == kShowAllLayers; }
  static bool Splits(const StepStatRecord& s) { return s.RecordCount() > 2; }

  // A block of n nodes for the nodes made next.
  void TakeNodes(size_t n) { m_tree.nodes.emplace_back().reserve(n); }

  const CycleStatRecord& CycleAt(int index) const
  {
    return *m_index.GetCycle(m_tree.firstCycle + static_cast<uint32_t>(index));
  }

  // The step rows of a cycle: its present steps, none in mode 0.
  int64_t ShownSteps(const CycleStatRecord& cycle) const
  {
    return WithSteps() ? static_cast<int64_t>(PresentSteps(cycle)) : 0;
  }

  // The steps of a cycle that the index holds (a cycle may name steps past a shorter list).
  size_t PresentSteps(const CycleStatRecord& cycle) const
  {
    const size_t known = m_index.Steps().size();
    return !cycle.steps.empty() && cycle.steps.front() < known
               ? std::min<size_t>(cycle.steps.size(), known - cycle.steps.front())
               : 0;
  }

  // The records of the present steps of the first `count` cycles and their rows with the record
  // folds folded, by stretches of cycles side by side: every step record of a long test is read.
  void CountCycleRecords(size_t count)
  {
    std::vector<int64_t>& records = m_tree.cycleRecords;
    std::vector<int64_t>& shortRows = m_tree.cycleShortRows;
    records.clear();
    shortRows.clear();
    const size_t parts = PartsFor(count, kCyclesPerPart, kMaxParts);
    GrowReady(records, count, parts);
    GrowReady(shortRows, count, parts);
    RunInStretches(0, count, parts, [&](size_t begin, size_t end) {
      for (size_t k = begin; k < end; ++k)
        records[k] = StepRecords(CycleAt(static_cast<int>(k)), &shortRows[k]);
    });
  }

  // The records of a cycle's present steps; shortRows (when given) becomes their rows with the
  // record folds folded: a step of more than 2 records shows its 2 folds, a shorter one its
  // records.
  int64_t StepRecords(const CycleStatRecord& cycle, int64_t* shortRows = nullptr) const
  {
    int64_t records = 0;
    int64_t rows = 0;
    const size_t present = PresentSteps(cycle);
    for (size_t k = 0; k < present; ++k) {
      const uint32_t n = m_index.Steps()[cycle.steps[k]].RecordCount();
      records += n;
      rows += std::min<uint32_t>(n, 2);
    }
    if (shortRows)
      *shortRows = rows;
    return records;
  }

  // A node of the last block taken (which has room for it).
  FoldNode* NewNode(FoldNode* parent, uint8_t level, uint8_t folded, std::uintptr_t data)
  {
    FoldNode& n = m_tree.nodes.back().emplace_back();
    n.parent = parent;
    n.level = level;
    n.folded = folded;
    n.data = data;
    if (parent)
      parent->children[parent->count++] = &n;
    return &n;
  }

  // n child slots in a block of their own (null for none); the parent's count grows as children
  // are added.
  FoldNode** TakeBlock(size_t n)
  {
    if (n == 0)
      return nullptr;
    return m_tree.lists.emplace_back(n, nullptr).data();
  }
  BuiltTree& m_tree;
  const StepIndex& m_index;
  int m_mode;
  LevelFolds m_folds;
};

// ---------------------------------------------------------------------------------------------

GridFileLayout GridFileLayout::Of(CDataCache* cache)
{
  GridFileLayout file;
  IQdrFile* reader = cache && cache->Adapter() ? cache->Adapter()->GetQdrFile() : nullptr;
  if (!reader)
    return file;
  const VYK90::VarInfoTable* table = nullptr;
  if (reader->GetVarInfo(table))
    file.table = table;
  file.recordLength = static_cast<int32_t>(reader->GetRecordLength());
  return file;
}

CGridDataAccess::CGridDataAccess(CDataCache* cache, CDataStatistics* statistics,
                                 const GridContext* context)
    : CGridDataAccess(GridFileLayout::Of(cache), cache, statistics, context)
{
}

CGridDataAccess::CGridDataAccess(const GridFileLayout& file, CDataCache* cache,
                                 CDataStatistics* statistics, const GridContext* context)
    : m_cache(cache), m_statistics(statistics), m_table(file.table), m_context(context)
{
  m_varPartLength = file.recordLength - static_cast<int32_t>(kFixedRecordPart);
  if (m_varPartLength > 0)
    m_varPart.assign(static_cast<size_t>(m_varPartLength), 0);
  SetCycleRange(-1, -1);
}

CGridDataAccess::~CGridDataAccess() = default;

const GridContext& CGridDataAccess::Context() const
{
  return m_context ? *m_context : kDefaultContext;
}

int CGridDataAccess::SetCycleRange(int32_t first, int32_t last)
{
  if (last < first)
    std::swap(first, last);
  const size_t n = m_statistics ? m_statistics->Cycles().size() : 0;
  if (n == 0) {
    m_firstCycle = 0;
    m_lastCycle = -1;
    return 1;
  }
  m_firstCycle = std::max(first, 0);
  m_lastCycle = last >= 0 && static_cast<size_t>(last) < n ? last : static_cast<int32_t>(n - 1);
  return 1;
}

int CGridDataAccess::BuildFoldingTree()
{
  BuiltTree tree;
  tree.index = m_statistics ? m_statistics->Index() : nullptr;
  tree.mode = Context().showMode;
  const size_t n = tree.index ? tree.index->Cycles().size() : 0;
  // An empty test, or a first cycle beyond it, gives a root without rows.
  if (m_lastCycle < m_firstCycle || static_cast<size_t>(m_firstCycle) >= n) {
    tree.root = &tree.nodes.emplace_back(1).front();
  } else {
    const size_t last = std::min(static_cast<size_t>(m_lastCycle), n - 1);
    TreeBuilder(tree).Build(static_cast<uint32_t>(m_firstCycle), static_cast<uint32_t>(last));
  }
  m_tree = std::move(tree);
  return 1;
}

const FoldNode* CGridDataAccess::Tree()
{
  if (!m_tree.root)
    return nullptr;
  if (m_tree.root == GetRoot()) {
    BuildAll();  // the layer's tree: built with the layer's bookkeeping
    return m_tree.root;
  }
  TreeBuilder builder(m_tree);
  auto visit = [&builder](auto& self, FoldNode* node) -> void {
    if (node->pending) {
      builder.BuildCycle(node);
      node->pending = 0;
    }
    for (int32_t i = 0; node->children && i < node->count; ++i) {
      if (!node->children[i])
        node->children[i] = builder.MakeCycle(i);
      self(self, node->children[i]);
    }
  };
  visit(visit, m_tree.root);
  return m_tree.root;
}

int32_t CGridDataAccess::ForEachCycle(
    const std::function<void(const FoldNode& cycle, int32_t index)>& visit)
{
  if (!m_tree.root)
    return -1;
  // Once the layer took the tree, its blocks are kept with the layer's.
  BuiltTree& tree = m_tree.root == m_layerTree.root ? m_layerTree : m_tree;
  if (!tree.index || !tree.root->children)
    return tree.root->count;
  TreeBuilder builder(tree);
  for (int32_t i = 0; i < tree.root->count; ++i) {
    const size_t nodes = tree.nodes.size();
    const size_t lists = tree.lists.size();
    const size_t cycles = tree.cycles.size();
    FoldNode* cycle = builder.MakeCycle(i);
    if (cycle->pending) {
      builder.BuildCycle(cycle);
      cycle->pending = 0;
    }
    visit(*cycle, i);
    // The blocks of this cycle only: the nodes made before stay where they are.
    while (tree.nodes.size() > nodes)
      tree.nodes.pop_back();
    while (tree.lists.size() > lists)
      tree.lists.pop_back();
    while (tree.cycles.size() > cycles)
      tree.cycles.pop_back();
  }
  return tree.root->count;
}

CGridDataAccess::BuiltTree& CGridDataAccess::LayerTree()
{
  return m_layerTree.root == GetRoot() ? m_layerTree : m_tree;
}

void CGridDataAccess::BuildChildren(FoldNode* node)
{
  BuiltTree& tree = LayerTree();
  if (node->level == 1 && tree.index)
    TreeBuilder(tree, LayerFolds()).BuildCycle(node);
}

FoldChildRows CGridDataAccess::ChildRows(const FoldNode*, int index)
{
  return TreeBuilder(LayerTree(), LayerFolds()).CycleRows(index);
}

int64_t CGridDataAccess::ChildTotal(const FoldNode*, int index)
{
  return TreeBuilder(LayerTree()).CycleTotal(index);
}

FoldNode* CGridDataAccess::MakeChild(FoldNode*, int index)
{
  return TreeBuilder(LayerTree(), LayerFolds()).MakeCycle(index);
}

std::array<int8_t, 4> CGridDataAccess::LayerFolds() const
{
  std::array<int8_t, 4> folds{};
  for (size_t level = 0; level < folds.size(); ++level)
    folds[level] = static_cast<int8_t>(LevelFold(static_cast<int>(level)));
  return folds;
}

int CGridDataAccess::GetRootLayer(NS_ZEQ_LIST::IFoldingLayer** layer)
{
  NS_ZEQ_LIST::CFoldingLayer* self = this;
  if (layer)
    *layer = self;
  FoldNode* root = m_tree.root;
  const int taken = self->SetRoot(&root);
  if (taken && m_layerTree.root != m_tree.root) {
    m_layerTree = std::move(m_tree);
    m_tree = BuiltTree{};
    m_tree.root = m_layerTree.root;  // the same tree, now kept for the layer
  }
  return taken;
}

int CGridDataAccess::GetLayerColumnCounts(std::vector<int>& counts)
{
  if (!m_table)
    return 0;
  const int m = static_cast<int>(m_table->ColumnCount());
  const int a = static_cast<int>(AuxValueCount(*m_table));
  const int record = static_cast<int>(kRecordFixedColumns) + m + a;
  counts = {static_cast<int>(kCycleColumns), static_cast<int>(kStepFixedColumns) + m + 2 * a,
            record, record};
  return 1;
}

int CGridDataAccess::GetColumnTitles(int layer, NS_ZEQ_LIST::ColumnTitles& titles, int count)
{
  return GetRowText(layer, titles, count);
}

int CGridDataAccess::GetRowTexts(int firstRow, std::vector<FoldRowInfo>& rows)
{
  const int result = m_rowReader ? m_rowReader(*this, firstRow, rows) : 0;
  if (m_lostReported || !m_onRecordsLost || !m_cache)
    return result;
  if (const std::shared_ptr<const RecordFile> file = m_cache->GetRecordFile();
      file && file->LostRecords()) {
    m_lostReported = true;
    m_onRecordsLost();
  }
  return result;
}

bool CGridDataAccess::GetDefaultColumnIds(NS_ZEQ_LIST::ColumnLists& lists, int layerCount)
{
  if (layerCount != kGridLayerCount || !m_table)
    return false;
  std::vector<uint32_t> main;
  for (const VYK90::VarInfoEntry& e : m_table->columns)
    main.push_back(e.varId);
  for (int layer = 0; layer < kGridLayerCount; ++layer) {
    const std::span<const uint32_t> fixed = FixedColumnIds(layer);
    std::vector<uint32_t> ids(fixed.begin(), fixed.end());
    if (layer != kCycleLayer)
      ids.insert(ids.end(), main.begin(), main.end());
    lists[layer] = std::move(ids);
  }
  const uint32_t a = AuxValueCount(*m_table);
  for (uint32_t id = kFirstRangeColumnId; id < kFirstRangeColumnId + 2 * a; ++id)
    lists[kStepLayer].push_back(id);
  ForEachAuxValue(*m_table,
                  [&lists](const VYK90::AuxVarGroup&, AuxValueKind, const VYK90::VarInfo& v) {
                    lists[kRecordLayer].push_back(v.varId);
                    lists[kInnerRecordLayer].push_back(v.varId);
                  });
  return true;
}

// ---------------------------------------------------------------------------------------------
// Labels and titles

std::wstring CGridDataAccess::Label(const std::wstring& title, uint8_t choice, int kind) const
{
  return title + UnitSuffix(FormatUnitText(choice, kind));
}

void CGridDataAccess::AddFixedLabels(int layer, NS_ZEQ_LIST::ColumnTitles& titles) const
{
  const TitleSource source{Context().language, m_table};
  auto title = [&](uint32_t id) {
    switch (layer) {
      case kCycleLayer: return GetColumnTitleShort(id, source);
      case kStepLayer: return GetRangeColumnTitle(id, source);
      default: return GetColumnTitle(id, source);
    }
  };
  auto add = [&](uint32_t id) {
    if (titles.count(id))
      return;
    const int unit = FixedColumnLabelUnit(id, layer);
    const uint8_t choice = FindColumn(Context().layout, layer, id).btUnit;
    std::wstring text = title(id);
    if (unit == kLabelPercent)
      text += L"(%)";
    else if (unit == kUnitTime && (layer != kCycleLayer || !IsTimeUnitChoice(choice)))
      text = Label(text, TimeUnitChoice(Context().timeType), unit);
    else if (unit != kLabelNoUnit)
      text = Label(text, choice, unit);
    titles.emplace(id, std::move(text));
  };
  for (uint32_t id = 0; id < SmallLabelIds(layer); ++id)
    add(id);
  for (uint32_t id : FixedColumnIds(layer))
    add(id);
}

int CGridDataAccess::GetRowText(int layer, NS_ZEQ_LIST::ColumnTitles& titles, int /*count*/)
{
  if (layer < 0 || layer >= kGridLayerCount)
    return 0;
  AddFixedLabels(layer, titles);
  if (!m_table)
    return 0;
  const GridContext& context = Context();
  const TitleSource source{context.language, m_table};
  for (const VYK90::VarInfoEntry& e : m_table->columns) {
    if (titles.count(e.varId))
      continue;
    std::wstring label = GetColumnTitle(e.varId, source);
    const std::wstring unit = UnitTextOf(e.info);
    if (!unit.empty()) {
      // The step layer's columns choose their units apart from the record layer's.
      const int settings = layer == kStepLayer ? kStepLayer : kRecordLayer;
      label += UnitSuffix(
          VariableUnitText(unit, FindColumn(context.layout, settings, e.varId).btUnit));
    }
    titles.emplace(e.varId, std::move(label));
  }
  if (layer == kRecordLayer || layer == kInnerRecordLayer) {
    ForEachAuxValue(
        *m_table, [&](const VYK90::AuxVarGroup&, AuxValueKind kind, const VYK90::VarInfo& v) {
          std::wstring label = Wide(v.Name());
          const std::wstring unit = Wide(v.Unit());
          if (!unit.empty()) {
            const uint8_t choice = FindColumn(context.layout, kRecordLayer, v.varId).btUnit;
            label += L"(";
            label += kind == AuxValueKind::kPressure ? unit
                                                     : FormatUnitText(choice, AuxUnitKind(kind, v));
            label += L")";
          }
          titles.emplace(v.varId, std::move(label));
        });
  }
  if (layer == kStepLayer) {
    uint32_t next = kFirstRangeColumnId;
    ForEachAuxValue(
        *m_table, [&](const VYK90::AuxVarGroup&, AuxValueKind kind, const VYK90::VarInfo& v) {
          const std::wstring name = Wide(v.Name());
          titles.emplace(next, name + L"(" + RangeText(kind, false, context.language) + L")");
          titles.emplace(next + 1, name + L"(" + RangeText(kind, true, context.language) + L")");
          next += 2;
        });
  }
  return 1;
}

std::vector<std::wstring> CGridDataAccess::GetLayerTitles(int layer) const
{
  std::vector<std::wstring> titles;
  if (layer < 0 || layer >= kGridLayerCount)
    return titles;
  const int language = Context().language;
  const TitleSource source{language, m_table};
  for (uint32_t id : FixedColumnIds(layer)) {
    switch (layer) {
      case kCycleLayer: titles.push_back(GetColumnTitleShort(id, source)); break;
      case kStepLayer: titles.push_back(GetRangeColumnTitle(id, source)); break;
      default: titles.push_back(Wide(RecordColumnNames(id))); break;
    }
  }
  if (layer == kCycleLayer || !m_table)
    return titles;
  for (const VYK90::VarInfoEntry& e : m_table->columns)
    titles.push_back(GetColumnTitle(e.varId, source));
  if (layer == kStepLayer) {
    // Each range is named after its own value, as the grid's labels name it: a temperature after
    // the channel's temperature, and a channel without a voltage keeps a name of its own.
    ForEachAuxValue(*m_table,
                    [&](const VYK90::AuxVarGroup&, AuxValueKind kind, const VYK90::VarInfo& v) {
                      const std::wstring name = Wide(v.Name());
                      titles.push_back(name + L"(" + RangeText(kind, false, language) + L")");
                      titles.push_back(name + L"(" + RangeText(kind, true, language) + L")");
                    });
  } else {
    ForEachAuxValue(*m_table,
                    [&](const VYK90::AuxVarGroup&, AuxValueKind, const VYK90::VarInfo& v) {
                      titles.push_back(GetColumnTitle(v.varId, source));
                    });
  }
  return titles;
}

int CGridDataAccess::GetColumnUnitKind(uint32_t id, int layer) const
{
  if (layer < 0 || layer > kRecordLayer)
    return kUnitNone;
  const int fixed = FixedColumnUnitKind(id, layer);
  if (fixed >= 0)
    return fixed;
  if (layer == kCycleLayer)
    return kUnitNone;
  if (const VYK90::VarInfo* v = MainVariable(m_table, id))
    return UnitKindFromText(UnitTextOf(*v));
  if (!m_table)
    return kUnitNone;
  if (layer == kStepLayer) {
    RangeColumn range;
    if (!FindRangeColumn(*m_table, id, range))
      return kUnitNone;
    return range.kind == AuxValueKind::kPressure ? kUnitNone
                                                 : AuxUnitKind(range.kind, VYK90::VarInfo{});
  }
  AuxValueKind kind;
  const VYK90::VarInfo* v = AuxVariable(m_table, id, &kind);
  return v ? AuxUnitKind(kind, *v) : kUnitNone;
}

std::wstring CGridDataAccess::GetColumnUnitText(uint32_t id, int layer, uint8_t choice) const
{
  if (layer < 0 || layer > kRecordLayer)
    return std::wstring();
  if (FixedColumnUnitKind(id, layer) >= 0) {
    if (IsPercentColumn(id, layer))
      return L"%";
    return FormatUnitText(choice, FixedColumnUnitKind(id, layer));
  }
  if (const VYK90::VarInfo* v = MainVariable(m_table, id))
    return VariableUnitText(UnitTextOf(*v), choice);
  if (!m_table || layer == kCycleLayer)
    return std::wstring();
  if (layer == kStepLayer) {
    RangeColumn range;
    if (!FindRangeColumn(*m_table, id, range) || range.kind == AuxValueKind::kPressure)
      return std::wstring();
    return FormatUnitText(choice, AuxUnitKind(range.kind, VYK90::VarInfo{}));
  }
  AuxValueKind kind;
  const VYK90::VarInfo* v = AuxVariable(m_table, id, &kind);
  if (!v)
    return std::wstring();
  return kind == AuxValueKind::kPressure ? Wide(v->Unit())
                                         : FormatUnitText(choice, AuxUnitKind(kind, *v));
}
