// The values the DC internal resistance analysis hands around: which record of a section or a
// step stands for a side, the pulse sections of a pulse step, the record pairs the pulse choice
// makes, and the rows of the DCIR list.
//
// Plain values without behaviour; any thread.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "toolkit/folding_list/fold_tree.h"

namespace dcir {

// Which record of a section (or a step) stands for a side of a pair.
enum class DcrRecordKind : int32_t { First = 0, Nth = 1, AtMs = 2, Last = 3 };
inline constexpr int32_t kRecordKindCount = 4;

enum class PulsePairingMode : int32_t { AllAdjacent = 0, TwoSections = 1, ClassPairs = 2 };
enum class PulseStepChoice : int32_t { AllPulseSteps = 0, FirstPulseStep = 1, LastPulseStep = 2 };
enum class StepPairingMode : int32_t { AllAdjacentSteps = 0, StepTypePairs = 3 };

// The current level a pulse section leaves.
enum class CurrentClass : uint8_t { Rest = 0, Charge = 1, Discharge = 2 };
inline constexpr int kCurrentClassCount = 3;

inline constexpr uint8_t kPulseStepType = 16;
inline constexpr int64_t kUsPerMs = 1000;

// A record kind with its number: N-th record (1-based) or the record N ms after the first.
struct RecordChoice {
  DcrRecordKind kind = DcrRecordKind::First;
  int32_t n = 0;
};

// A pair of codes: current classes (pulse pairs) or step types (step pairs), earlier first.
using CodePair = std::pair<uint8_t, uint8_t>;

struct PulseSection {
  int32_t FirstRecord = 0;
  int32_t LastRecord = 0;  // inclusive
  uint8_t Class = 0;       // CurrentClass
};

// Both sides of a pair; a side whose record could not be read stays zero.
struct DcrRecordPair {
  int32_t RecordIndex1 = 0;
  int32_t RecordIndex2 = 0;
  int32_t Word1 = 0;
  int32_t Word2 = 0;
  double Voltage1 = 0;
  double Voltage2 = 0;
  double Current1 = 0;  // mA
  double Current2 = 0;
  int64_t Time1 = 0;  // microseconds
  int64_t Time2 = 0;
  bool Read1 = false;  // whether the side's record was read
  bool Read2 = false;
};

struct DcrPulseStep {
  int32_t StepIndex = 0;
  int32_t FirstRecord = 0;
  int32_t LastRecord = 0;
  std::vector<PulseSection> Sections;
  std::vector<DcrRecordPair> Results;
};

// The resistance of a pair whose current does not change.
inline constexpr double kNoResistance = -1.0;

// One row of the DCIR list, in fixed units. Rows 2k and 2k + 1 form pair k.
// The grid path of a record row (3 or 4 indices: cycle, step, record designator), held in place:
// a test of millions of steps gives millions of rows, and a row keeps no memory of its own. Of a
// longer path only the first kMax indices are kept (rows are made from record rows only).
class RowPath {
public:
  static constexpr size_t kMax = 4;

  RowPath() = default;
  explicit RowPath(const NS_ZEQ_LIST::FoldPath& path)
      : m_size(static_cast<uint8_t>(path.size() < kMax ? path.size() : kMax))
  {
    for (size_t k = 0; k < m_size; ++k)
      m_index[k] = path[k];
  }
  NS_ZEQ_LIST::FoldPath Path() const { return {m_index.begin(), m_index.begin() + m_size}; }
  size_t size() const { return m_size; }

  friend bool operator==(const RowPath& a, const NS_ZEQ_LIST::FoldPath& b)
  {
    return b.size() == a.m_size && std::equal(b.begin(), b.end(), a.m_index.begin());
  }
  friend bool operator==(const RowPath& a, const RowPath& b) = default;

private:
  std::array<int32_t, kMax> m_index{};
  uint8_t m_size = 0;
};

struct DcirRow {
  int32_t recordId = 0;
  int32_t position = 0;
  int32_t stepIndex = 0;
  uint8_t stepType = 0;
  bool isSecond = false;  // the second row of a pair carries the resistance
  int64_t testTimeUs = 0;
  double voltage = 0;     // V
  double current = 0;     // mA
  double resistance = 0;  // mΩ; kNoResistance when the current change is 0
  double power = 0;       // W (the power twin only)
  // The grid selection entry the row was made from (its path); deleting the row removes one
  // entry equal to it.
  RowPath selection;
};

}  // namespace dcir
