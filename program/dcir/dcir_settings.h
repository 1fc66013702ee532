// The DCIR settings in the parameter profile (section "KetrinParameter\DCR" and its
// subsections): the pulse choices, the step choices and the DCIR curve's style and colour, with
// the texts of their combination lists.
//
// Reading goes through CKetrinParameter where it has a getter for the key and through the
// profile otherwise; a missing element gives the key's default, an element without a value 0.
// A stored record kind outside 0..3 reads as First. Both objects are the caller's; the
// user-interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "program/dcir/dcir_types.h"

class CKetrinParameter;
namespace NS_ZEQ {
class CXmlProfile;
}

namespace dcir {

// The profile and the parameter object over it; either may be null (defaults, nothing stored).
struct DcirProfile {
  CKetrinParameter* param = nullptr;
  NS_ZEQ::CXmlProfile* profile = nullptr;
};

// One side's kind with the numbers of its N edits.
struct SideSetting {
  DcrRecordKind kind = DcrRecordKind::First;
  int32_t count = 2;  // Nth
  int32_t ms = 200;   // AtMs
  // The choice the side stands for: its kind with the number that kind uses.
  RecordChoice Choice() const;
};

struct PulseSettings {
  SideSetting first;
  SideSetting second;
  PulsePairingMode mode = PulsePairingMode::AllAdjacent;
  int32_t u = 1;  // section numbers as shown (1-based)
  int32_t v = 2;
  std::vector<CodePair> classPairs{{2, 2}};
  PulseStepChoice steps = PulseStepChoice::FirstPulseStep;
  bool filterEnabled = true;
  double filterRange = 0.002;
};

struct StepSettings {
  SideSetting first;
  SideSetting second;
  StepPairingMode mode = StepPairingMode::AllAdjacentSteps;
  std::vector<CodePair> typePairs{{1, 1}, {2, 2}};
};

struct CurveSettings {
  int32_t kind = 3;    // 1 points, 2 line, 3 points and line
  uint32_t color = 0;  // COLORREF
};

PulseSettings LoadPulseSettings(const DcirProfile& where);
// Writes every pulse key; the filter range as "%f" (six decimals).
void SavePulseSettings(const DcirProfile& where, const PulseSettings& s);
StepSettings LoadStepSettings(const DcirProfile& where);
void SaveStepSettings(const DcirProfile& where, const StepSettings& s);
CurveSettings LoadCurveSettings(const DcirProfile& where);
void SaveCurveKind(const DcirProfile& where, int32_t kind);
void SaveCurveColor(const DcirProfile& where, uint32_t color);
// The power curve's colour ("KetrinParameter\DCR\Curve2", "color"; kDefaultPowerColor when
// missing, so that a fresh profile does not draw it in the resistance curve's black).
inline constexpr uint32_t kDefaultPowerColor = 0x000000FF;  // red (0x00BBGGRR)
uint32_t LoadPowerColor(const DcirProfile& where);
void SavePowerColor(const DcirProfile& where, uint32_t color);

// A combination list "a-b" items separated by commas (a blank may follow each comma, a last
// comma may end it): the pairs two by two, each number cut to 8 bits; a text without any "a-b"
// item gives none.
std::vector<CodePair> ParseCodePairs(const std::wstring& text);
// "%d-%d, " over the pairs (the pulse list's form).
std::wstring PulseGroupText(const std::vector<CodePair>& pairs);
// "%d-%d," over the pairs (the step list's form).
std::wstring StepGroupText(const std::vector<CodePair>& pairs);

// The two section numbers as one stored number and back: (u - (u != 0)) x 65536 + (v - (v != 0)).
int32_t SectionParam(int32_t u, int32_t v);
void SectionNumbers(int32_t param, int32_t& u, int32_t& v);

// The filter range as typed (its leading number; 0 when none) and as stored ("%f").
double FilterRangeOf(const std::wstring& typed);
std::wstring FilterRangeText(double range);

// A kind number as read: 0..3 stand for themselves, any other number for First.
DcrRecordKind KindOf(int32_t stored);

}  // namespace dcir
