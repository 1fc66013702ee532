// The record choices of the DCIR-and-power dialogs, without a window: several choices per side
// (first record, N-th records, records at N ms, last record), the comma slots of their list edits,
// the checks of OK, the resistance and power options of the rows and the axis-range check.
//
// A list edit holds comma-separated slots; the user types digits, the dialog writes the commas.
// SlotEdit keeps an edit's slot count across keystrokes: a key that would add or remove a comma is
// undone.
//
// Stateless functions and small value types; the user-interface thread (SlotEdit belongs to its
// edit).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "program/dcir/dcir_types.h"

namespace dcir {

inline constexpr int32_t kMaxChoiceCount = 7;

// The slot template of a count: empty for 1, else a blank and count - 1 times ", ".
std::wstring SlotTemplate(int32_t count);
size_t CommaCount(std::wstring_view text);
// The text with every character of [start, end) that is not a comma removed.
std::wstring ProtectCommas(std::wstring_view text, size_t start, size_t end);
// The caret just after the first comma at or after `from`; 0 when there is none.
size_t MoveToNextSlot(std::wstring_view text, size_t from);
// The numbers of a list edit: pieces between commas, blanks removed, empty pieces skipped, each
// piece's leading decimal number (0 when it has none).
std::vector<int32_t> ParseValueList(std::wstring_view text);
// The text a list edit is saved as when its check box is off: its commas only.
std::wstring CommasOnly(std::wstring_view text);

// The keys a list edit treats itself.
enum class SlotKey { Backspace, Delete, Enter, Comma, Other };

// What a key does to a list edit: a new text and caret, or the key goes on to the edit.
struct SlotEffect {
  bool consumed = false;  // the edit does not see the key
  std::optional<std::wstring> text;
  std::optional<size_t> caret;
};

// One list edit's memory between a key press and the change it makes.
class SlotEdit {
public:
  // A key press over the edit's text and selection [start, end).
  SlotEffect KeyDown(SlotKey key, std::wstring_view text, size_t start, size_t end);
  // The edit's text changed; the text and caret to restore when the change broke the slots.
  // `own`: the dialog wrote the text itself (nothing is checked).
  SlotEffect TextChanged(std::wstring_view now, bool own);

private:
  std::wstring m_saved;       // the text at the last key press
  std::optional<size_t> m_caret;  // the caret remembered by Backspace or Delete
};

// One side's choices.
struct SideChoices {
  int32_t count = 1;  // 1 to kMaxChoiceCount
  bool first = false;
  bool last = false;
  bool useNth = false;
  bool useMs = false;
  std::vector<int32_t> nth;  // filled by CheckChoices from the checked edits
  std::vector<int32_t> ms;
  // First record, the N-th records, the records at N ms, last record, in that order.
  std::vector<RecordChoice> Ordered() const;
};

// Both sides (side 1 on its last record, side 2 on its first) and the two options.
struct MultiChoices {
  SideChoices side1{1, false, true, false, false, {}, {}};
  SideChoices side2{1, true, false, false, false, {}, {}};
  bool computeDcir = true;
  bool computeP = true;
};

// The texts of the four list edits.
struct ListTexts {
  std::wstring nth1, ms1, nth2, ms2;
};

// The message of the section numbers of the pairing by two sections (u or v below 1); empty
// when they pass.
std::wstring CheckSectionNumbers(int32_t u, int32_t v);
// Fills the lists from the checked edits and checks the choices in the dialog's order; the
// message of the first failed check, empty when they all pass.
std::wstring CheckChoices(MultiChoices& c, const ListTexts& texts);

// Row power |V x I| / 1000 W (V, mA).
double RowPower(double volts, double milliamperes);
// Sets every row's power (0 with the option off) and, with the resistance option off, every
// resistance to 0.
void ApplyRowOptions(std::vector<DcirRow>& rows, bool computeDcir, bool computeP);

// Axis range typed in the range dialog.
enum class RangeCheck { Ok, InputError, NotIncreasing };
// A range text: digits, a "-" only first, at most one "." and not first.
bool IsRangeText(std::wstring_view text);
RangeCheck CheckRange(std::wstring_view start, std::wstring_view end, double& lo, double& hi);
// The message of a failed check (English or Chinese); empty for Ok.
std::wstring RangeMessage(RangeCheck check, bool english);

}  // namespace dcir
