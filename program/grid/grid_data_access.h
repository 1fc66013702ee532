// CGridDataAccess: the data side of the record grid of one opened test. The folding list view
// binds it through NS_ZEQ_LIST::IFoldingDataAccess and reads the fold tree through its
// CFoldingLayer base; the report writers call its layer titles directly.
//
// What it holds:
//   - the shown cycle range (SetCycleRange) and the fold tree of that range for the show mode:
//     mode 0 cycle rows only; 1 cycles with their steps; 2 and 3 cycles, steps and, under a step
//     of more than 2 records, two record folds (the first record with the middle records beneath
//     it, then the last record); mode 3 creates steps and record folds folded. A step of 1 or 2
//     records shows them as leaf rows. Node data: the cycle's or step's statistics entry
//     (CycleStatRecord* / StepStatRecord*), 0 and 1 for the first and second record fold.
//     BuildFoldingTree makes the root only, with a slot per cycle: the fold layer counts a
//     cycle's rows from its record of the index (ChildRows: a row per step, and under open steps
//     the records of its steps, or with the record folds folded their 2 folds a step; ChildTotal,
//     asked only for the rows with everything open, adds the records in mode 3) and makes the
//     cycle's node when it first needs it (MakeChild), pending; its steps and folds are made when
//     the layer first needs them (BuildChildren). Every node is made with its level's fold as
//     the layer's last level fold left it (LevelFold), else the show mode's. Binding a long test,
//     and folding or opening a whole level, cost a sum per cycle and no node; a page makes the
//     cycles it shows.
//   - the column lists of the four layers (0 cycle, 1 step, 2 and 3 record): 24 cycle columns;
//     31 step columns, the main variables of the file and a start and end column per auxiliary
//     value (ids 31, 32, ...); 8 record columns, the main variables and the auxiliary values.
//   - the column labels with their display units, and the unit kind and unit text of a column.
//
// Everything is read from the model's own file (its variable-information table, by id) and from
// the context it is handed: show mode, display language, time type and the view layout whose unit
// choices the labels take. Nothing process-wide is consulted, so two open files with different
// auxiliary layouts are named each by its own table.
//
// Ownership and lifetime: the cache, the statistics, the table and the context are not owned and
// must outlive the object. The tree's nodes are owned; so is a reference to the statistics index
// the tree was built from, so the node data stay valid even when the statistics publish a new
// index meanwhile. The tree the fold layer holds lives until the layer takes a newer one.
//
// Threads: one thread at a time (the user-interface thread; a report writer's thread for the
// titles and row texts); no lock.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/folding_list/folding_data_access.h"

class CDataCache;
class CDataStatistics;
class StepIndex;
struct StepStatRecord;
struct ViewLayout;
namespace VYK90 {
struct VarInfoTable;
}

// The statistics entry a step row's node holds (its data), or null for no node.
inline const StepStatRecord* StepOfNode(const FoldNode* node)
{
  return node ? reinterpret_cast<const StepStatRecord*>(node->data) : nullptr;
}

// Show modes of the grid.
enum GridShowMode : int {
  kShowCycles = 0,
  kShowSteps = 1,
  kShowRecords = 2,
  kShowAllLayers = 3,
};

// Layers of the grid (the fold tree's levels minus one; the second record layer holds the
// records inside an unfolded record fold).
enum GridLayer : int {
  kCycleLayer = 0,
  kStepLayer = 1,
  kRecordLayer = 2,
  kInnerRecordLayer = 3,
};
inline constexpr int kGridLayerCount = 4;

// What the model is told by its owner. The application keeps one show mode, language and time
// type for every grid; the document hands its own view layout.
struct GridContext {
  int showMode = kShowAllLayers;
  int language = 0;                    // 0 Chinese, 1 English
  int timeType = 0;                    // 0 automatic, 1 days, ... 6 microseconds
  const ViewLayout* layout = nullptr;  // null: no column settings (every unit choice 0xFF)
};

// What the model reads of its file.
struct GridFileLayout {
  const VYK90::VarInfoTable* table = nullptr;  // null for files without one
  int32_t recordLength = 0;                    // bytes of a record, fixed part included

  // The layout of the file a cache has opened (empty when it has none).
  static GridFileLayout Of(CDataCache* cache);
};

class CGridDataAccess : public NS_ZEQ_LIST::IFoldingDataAccess, public NS_ZEQ_LIST::CFoldingLayer {
public:
  static constexpr uint32_t kCycleColumns = 24;
  static constexpr uint32_t kStepFixedColumns = 31;
  static constexpr uint32_t kRecordFixedColumns = 8;
  static constexpr size_t kFixedRecordPart = 36;

  // The cell texts of the rows on the page (the row readers' entry); it returns what
  // GetRowTexts returns.
  using RowTextReader =
      std::function<int(CGridDataAccess& access, int firstRow, std::vector<FoldRowInfo>& rows)>;

  // Over a cache's file; the range is the whole test.
  CGridDataAccess(CDataCache* cache, CDataStatistics* statistics, const GridContext* context);
  // Over a given layout (tests and callers without a cache); cache may be null.
  CGridDataAccess(const GridFileLayout& file, CDataCache* cache, CDataStatistics* statistics,
                  const GridContext* context);
  ~CGridDataAccess() override;
  CGridDataAccess(const CGridDataAccess&) = delete;
  CGridDataAccess& operator=(const CGridDataAccess&) = delete;

  // --- Cycle range and tree -----------------------------------------------------------------
  // Sets the shown range: swapped when reversed, the first raised to 0, the last cut to the last
  // cycle (a negative last or one beyond the test means the last cycle). A test without cycles
  // gets the empty range (first 0, last -1). Returns 1.
  int SetCycleRange(int32_t first, int32_t last);
  int32_t FirstCycle() const { return m_firstCycle; }
  int32_t LastCycle() const { return m_lastCycle; }
  // Set when the division into cycles changed; the grid rebuilds while it is set.
  bool IsCycleRedivided() const { return m_bCycleRedivided; }
  void SetCycleRedivided(bool redivided) { m_bCycleRedivided = redivided; }

  // --- IFoldingDataAccess ---------------------------------------------------------------------
  // Rebuilds the tree of the range for the context's show mode; 1 (an empty range gives a root
  // without rows, which GetRootLayer then refuses).
  int BuildFoldingTree() override;
  int GetRootLayer(NS_ZEQ_LIST::IFoldingLayer** layer) override;
  // The tree of the last BuildFoldingTree (null before the first), every node built: the cycles'
  // steps and folds, which the tree otherwise builds as the layer first needs them. For the
  // command-line tool and tests; the view never needs the whole tree.
  const FoldNode* Tree();
  // The cycles of the last BuildFoldingTree's tree, one at a time and in order: visit gets each
  // cycle's node (and its index in the root's list) built whole, its steps and record folds made
  // and folded as the show mode makes them, exactly as Tree() holds it; the cycle's nodes are
  // freed before the next cycle is made, so a long test costs the nodes of one cycle. Returns the
  // cycles of the tree, -1 before the first BuildFoldingTree. For the command-line tool.
  int32_t ForEachCycle(const std::function<void(const FoldNode& cycle, int32_t index)>& visit);
  // Four counts; 0 (counts untouched) without a variable-information table.
  int GetLayerColumnCounts(std::vector<int>& counts) override;
  // The labels of a layer (GetRowText).
  int GetColumnTitles(int layer, NS_ZEQ_LIST::ColumnTitles& titles, int count) override;
  // Through the row reader; 0 when none is set.
  int GetRowTexts(int firstRow, std::vector<FoldRowInfo>& rows) override;
  // The column ids of the four layers (keys 0 to 3, replaced); false and the lists untouched for
  // another layer count or without a variable-information table.
  bool GetDefaultColumnIds(NS_ZEQ_LIST::ColumnLists& lists, int layerCount) override;

  // --- Labels and titles ------------------------------------------------------------------------
  // Adds the labels of a layer, title and display unit, to the map (existing entries stay).
  // 0 for a layer outside 0 to 3 (nothing added) or without a table (the fixed labels added);
  // else 1.
  int GetRowText(int layer, NS_ZEQ_LIST::ColumnTitles& titles, int count);
  // The titles of a layer without units, in the order of its default column ids (the reports'
  // headers); empty for a layer outside 0 to 3.
  std::vector<std::wstring> GetLayerTitles(int layer) const;
  // Unit kind (GridUnitKind) of a column of layer 0, 1 or 2; 0 for anything else.
  int GetColumnUnitKind(uint32_t id, int layer) const;
  // The unit text of a column of layer 0, 1 or 2 for a unit choice; empty for anything else.
  std::wstring GetColumnUnitText(uint32_t id, int layer, uint8_t choice) const;

  // --- For the row readers ----------------------------------------------------------------------
  void SetRowTextReader(RowTextReader reader) { m_rowReader = std::move(reader); }
  // Called once, from the GetRowTexts that found it, when the cache's file no longer holds
  // records it held when it was opened (it was cut short while open): the rows it could not
  // read are empty, and the owner has to tell the user and show the file as it is now.
  void SetOnRecordsLost(std::function<void()> onLost) { m_onRecordsLost = std::move(onLost); }
  CDataCache* Cache() const { return m_cache; }
  CDataStatistics* Statistics() const { return m_statistics; }
  const VYK90::VarInfoTable* Table() const { return m_table; }
  const GridContext& Context() const;
  void SetContext(const GridContext* context) { m_context = context; }
  // The record's variable part as the row readers copy it (record length - 36 bytes, zeroed at
  // construction); empty when the record has none.
  std::vector<uint8_t>& VarPart() { return m_varPart; }
  int32_t VarPartLength() const { return m_varPartLength; }

protected:
  // Builds a pending cycle node's steps and record folds (CFoldingLayer).
  void BuildChildren(FoldNode* node) override;
  // The rows of an unmade cycle of the root's list, and its node made (CFoldingLayer).
  FoldChildRows ChildRows(const FoldNode* parent, int index) override;
  int64_t ChildTotal(const FoldNode* parent, int index) override;
  FoldNode* MakeChild(FoldNode* parent, int index) override;

private:
  class TreeBuilder;
  struct BuiltTree;

  // The tree the fold layer holds, or the last built while the layer holds none of ours.
  BuiltTree& LayerTree();
  // The layer's fold state of each level of the grid's tree (LevelFold), by level.
  std::array<int8_t, 4> LayerFolds() const;

  void AddFixedLabels(int layer, NS_ZEQ_LIST::ColumnTitles& titles) const;
  std::wstring Label(const std::wstring& title, uint8_t choice, int kind) const;

  int32_t m_firstCycle = 0;
  int32_t m_lastCycle = -1;
  bool m_bCycleRedivided = false;
  int32_t m_varPartLength = 0;
  std::vector<uint8_t> m_varPart;
  CDataCache* m_cache = nullptr;
  CDataStatistics* m_statistics = nullptr;
  const VYK90::VarInfoTable* m_table = nullptr;
  const GridContext* m_context = nullptr;
  RowTextReader m_rowReader;
  std::function<void()> m_onRecordsLost;
  bool m_lostReported = false;

  // One built tree: blocks of nodes and blocks of child lists, each made at its final size (so
  // that the nodes and lists built later leave the others in place), the root first, then a block
  // of each per cycle built; the cycle nodes, made one at a time, and the root's list of a slot
  // per cycle (null until its cycle is made); in mode 2, and in mode 3 once a level fold opens the
  // steps, the records of each cycle's steps and their rows with the record folds folded. The
  // index, the first cycle and the show mode it was built from are kept with it.
  struct BuiltTree {
    std::deque<std::vector<FoldNode>> nodes;
    std::deque<std::vector<FoldNode*>> lists;
    std::deque<FoldNode> cycles;
    std::vector<FoldNode*> cycleSlots;
    std::vector<int64_t> cycleRecords;    // by cycle: the records of its steps
    std::vector<int64_t> cycleShortRows;  // by cycle: its steps' rows with the record folds folded
    FoldNode* root = nullptr;
    uint32_t firstCycle = 0;
    std::shared_ptr<const StepIndex> index;
    int mode = kShowAllLayers;
  };
  BuiltTree m_tree;
  // The tree the fold layer last took: kept until the layer takes another, so that the layer
  // never holds a freed root (it keeps its root when it refuses a new one).
  BuiltTree m_layerTree;
};
