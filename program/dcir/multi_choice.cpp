/*
 * Handles the comma-separated number lists that choose several records per side, then the rows'
 * power and the check of a typed range. An edit has a fixed number of slots, marked by its commas:
 * SlotEdit::KeyDown keeps the text before a key acts, and TextChanged puts it back if the comma
 * count has changed. CheckChoices parses the edits into the side lists and returns the first
 * complaint, or an empty text when there is none. SideChoices::Ordered reads those lists, so it
 * needs them filled first.
 */
#include "program/dcir/multi_choice.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <limits>

namespace dcir {

namespace {

constexpr wchar_t kComma = L',';
constexpr wchar_t kPoint = L'.';
constexpr wchar_t kMinus = L'-';

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Reads digits up to the first other character: "12x3" gives 12, while "x" and "-5" give 0.
int32_t LeadingNumber(std::wstring_view piece)
{
  int64_t n = 0;
  for (wchar_t c : piece) {
    if (!IsDigit(c))
      break;
    // Capping at each digit keeps the 64-bit product from overflowing however long the input is.
    n = std::min<int64_t>(n * 10 + (c - L'0'), std::numeric_limits<int32_t>::max());
  }
  return static_cast<int32_t>(n);
}

bool Repeats(const std::vector<int32_t>& list, size_t k)
{
  return std::count(list.begin(), list.end(), list[k]) > 1;
}

// The checks of one side's numbers; `side` is L"1" or L"2".
std::wstring CheckSideNumbers(const SideChoices& s, const std::wstring& side)
{
  const std::wstring name = L"在V" + side + L"&I" + side;
  for (size_t k = 0; k < s.nth.size(); ++k) {
    if (s.nth[k] <= 0)
      return name + L"不要输入小于等于0的数";
    // Record 1 of the section is the first record, so typing 1 with `first` ticked would choose
    // the same record twice.
    if ((s.nth[k] == 1 && s.first) || Repeats(s.nth, k))
      return name + L"不要输入重复的数字";
  }
  return {};
}

std::wstring CheckSideMs(const SideChoices& s, const std::wstring& side)
{
  const std::wstring name = L"在V" + side + L"&I" + side;
  for (size_t k = 0; k < s.ms.size(); ++k) {
    // 0 ms after the first record is the first record itself. Text without a leading digit also
    // arrives here as 0.
    if (s.ms[k] == 0)
      return name + L"不要输入第0毫秒数据";
    if (Repeats(s.ms, k))
      return name + L"不要输入重复的数字";
  }
  return {};
}

std::wstring CheckSideCount(const SideChoices& s, const std::wstring& side)
{
  // Each ticked end counts as one value: first, last, two record numbers and one time make 5. A
  // negative count is treated as 0.
  const size_t made = size_t{s.first} + size_t{s.last} + s.nth.size() + s.ms.size();
  const size_t wanted = static_cast<size_t>(std::max(s.count, 0));
  if (made == wanted)
    return {};
  const std::wstring name = L"V" + side + L"&I" + side;
  return name + (made > wanted ? L"输入值的个数超过" : L"输入值的个数没有达到") +
         std::to_wstring(s.count) + L"个";
}

// Parses a checked edit into `out`; false when it holds no number.
bool FillList(bool checked, const std::wstring& text, std::vector<int32_t>& out)
{
  // Clearing comes first so that an unticked edit leaves no numbers from an earlier check behind.
  out.clear();
  if (!checked)
    return true;
  out = ParseValueList(text);
  return !out.empty();
}

}  // namespace

std::wstring SlotTemplate(int32_t count)
{
  if (count <= 1)
    return {};
  // A count of 3 gives " , , ": two commas separate three slots.
  std::wstring text = L" ";
  for (int32_t k = 1; k < count; ++k)
    text += L", ";
  return text;
}

size_t CommaCount(std::wstring_view text)
{
  return static_cast<size_t>(std::count(text.begin(), text.end(), kComma));
}

std::wstring ProtectCommas(std::wstring_view text, size_t start, size_t end)
{
  // The end is clamped before the start, so positions past the text or in the wrong order cannot
  // make substr throw. In "1, 2, 3", removing 0 to 5 leaves ",, 3".
  end = std::min(end, text.size());
  start = std::min(start, end);
  std::wstring out(text.substr(0, start));
  for (size_t k = start; k < end; ++k)
    if (text[k] == kComma)
      out += kComma;
  out += text.substr(end);
  return out;
}

size_t MoveToNextSlot(std::wstring_view text, size_t from)
{
  const size_t comma = text.find(kComma, std::min(from, text.size()));
  // The caret lands just behind the next comma and returns to the first slot after the last: in
  // "1, 2, 3" it goes from 0 to 2, then 5, then 0.
  return comma == std::wstring_view::npos ? 0 : comma + 1;
}

std::vector<int32_t> ParseValueList(std::wstring_view text)
{
  std::vector<int32_t> values;
  size_t begin = 0;
  // The comparison includes the end of the text, so the piece after the last comma is read too.
  // Empty slots add nothing, so "1, , 3" gives 1 and 3, and blanks inside a piece are dropped, so
  // "1 2" reads as 12.
  while (begin <= text.size()) {
    size_t end = text.find(kComma, begin);
    if (end == std::wstring_view::npos)
      end = text.size();
    std::wstring piece;
    for (wchar_t c : text.substr(begin, end - begin))
      if (c != L' ')
        piece += c;
    if (!piece.empty())
      values.push_back(LeadingNumber(piece));
    begin = end + 1;
  }
  return values;
}

std::wstring CommasOnly(std::wstring_view text) { return std::wstring(CommaCount(text), kComma); }

SlotEffect SlotEdit::KeyDown(SlotKey key, std::wstring_view text, size_t start, size_t end)
{
  // Saved for every key, because TextChanged can only restore what was stored before the edit
  // changed.
  m_saved = std::wstring(text);
  SlotEffect effect;
  switch (key) {
    case SlotKey::Backspace:
    case SlotKey::Delete:
      if (start != end) {
        // The selection goes, its commas stay; the key has done its work.
        effect.consumed = true;
        effect.text = ProtectCommas(text, std::min(start, end), std::max(start, end));
        effect.caret = std::min(start, end);
        // The new text becomes the baseline, or a later restore would bring the deleted selection
        // back.
        m_saved = *effect.text;
      } else {
        // Without a selection the key may be about to remove a comma; TextChanged uses this
        // position to place the caret after restoring.
        m_caret = start;
      }
      break;
    case SlotKey::Enter:
    case SlotKey::Comma:
      effect.consumed = true;
      effect.caret = MoveToNextSlot(text, std::max(start, end));
      break;
    case SlotKey::Other: break;
  }
  return effect;
}

SlotEffect SlotEdit::TextChanged(std::wstring_view now, bool own)
{
  SlotEffect effect;
  // A change flagged as `own` is taken as the new baseline without comparing commas.
  if (own) {
    m_saved = std::wstring(now);
    return effect;
  }
  if (CommaCount(now) == CommaCount(m_saved))
    return effect;
  effect.text = m_saved;
  if (m_caret) {
    // After Backspace at 2 in "1, 2" the comma returns and the caret stands at 1, in front of it,
    // so the next Backspace reaches the digit.
    effect.caret = *m_caret > 0 ? *m_caret - 1 : 0;
    m_caret.reset();
  }
  return effect;
}

std::vector<RecordChoice> SideChoices::Ordered() const
{
  // The order is fixed by kind, and within a kind it is the order typed; the values are not
  // sorted.
  std::vector<RecordChoice> out;
  if (first)
    out.push_back({DcrRecordKind::First, 0});
  for (int32_t n : nth)
    out.push_back({DcrRecordKind::Nth, n});
  for (int32_t n : ms)
    out.push_back({DcrRecordKind::AtMs, n});
  if (last)
    out.push_back({DcrRecordKind::Last, 0});
  return out;
}

std::wstring CheckSectionNumbers(int32_t u, int32_t v)
{
  return u < 1 || v < 1 ? L"请在脉冲段选择处输入大于0的数" : L"";
}

std::wstring CheckChoices(MultiChoices& c, const ListTexts& texts)
{
  // Evaluation stops at the first ticked edit without a number, so the lists after it keep their
  // former contents. `c` is changed even when a message is returned.
  const bool filled = FillList(c.side1.useNth, texts.nth1, c.side1.nth) &&
                      FillList(c.side1.useMs, texts.ms1, c.side1.ms) &&
                      FillList(c.side2.useNth, texts.nth2, c.side2.nth) &&
                      FillList(c.side2.useMs, texts.ms2, c.side2.ms);
  if (!filled)
    return L"请把没有输入值的编辑框的复选按钮勾选去掉";
  // All six checks run before the loop starts; their order decides which message wins, with wrong
  // counts ahead of bad numbers.
  for (const auto& check : {CheckSideCount(c.side1, L"1"), CheckSideCount(c.side2, L"2"),
                            CheckSideNumbers(c.side1, L"1"), CheckSideNumbers(c.side2, L"2"),
                            CheckSideMs(c.side1, L"1"), CheckSideMs(c.side2, L"2")})
    if (!check.empty())
      return check;
  return {};
}

double RowPower(double volts, double milliamperes)
{
  // V times mA is mW, hence the division. The sign is dropped, so 3.65 V at -1000 mA gives 3.65 W,
  // and discharge rows also pass the above-zero test of PowerPoints.
  return std::fabs(volts * milliamperes) / 1000.0;
}

void ApplyRowOptions(std::vector<DcirRow>& rows, bool computeDcir, bool computeP)
{
  for (DcirRow& row : rows) {
    row.power = computeP ? RowPower(row.voltage, row.current) : 0.0;
    // This overwrites the kNoResistance marker too, so the resistances cannot be recovered from
    // these rows.
    if (!computeDcir)
      row.resistance = 0;
  }
}

bool IsRangeText(std::wstring_view text)
{
  bool point = false;
  for (size_t k = 0; k < text.size(); ++k) {
    const wchar_t c = text[k];
    if (c == kMinus && k == 0)
      continue;
    // One point is allowed, but not as the first character: "-.5" passes and ".5" does not.
    if (c == kPoint && k != 0 && !point) {
      point = true;
      continue;
    }
    if (!IsDigit(c))
      return false;
  }
  return true;
}

RangeCheck CheckRange(std::wstring_view start, std::wstring_view end, double& lo, double& hi)
{
  // On an input error lo and hi keep their old values; when the range is not increasing they have
  // already been overwritten. Equal ends count as not increasing.
  if (!IsRangeText(start) || !IsRangeText(end))
    return RangeCheck::InputError;
  const std::wstring a(start), b(end);
  lo = std::wcstod(a.c_str(), nullptr);
  hi = std::wcstod(b.c_str(), nullptr);
  return lo >= hi ? RangeCheck::NotIncreasing : RangeCheck::Ok;
}

std::wstring RangeMessage(RangeCheck check, bool english)
{
  switch (check) {
    case RangeCheck::InputError: return english ? L"Input Error!" : L"输入有误！";
    case RangeCheck::NotIncreasing:
      return english ? L"EndVar must be greater than Starvar" : L"结束值必须大于开始值！";
    case RangeCheck::Ok: break;
  }
  return {};
}

}  // namespace dcir
