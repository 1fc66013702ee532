/*
 * Keeps on/off states as bytes in one vector, with index checks before each access. The base works
 * on the vector alone, and its ResetAll and appending Insert go through virtual calls, so
 * overrides take part. The single-choice list also maintains m_selected, which is either -1 or the
 * index of the one set entry; each of its changes must update vector and index together.
 */
#include "toolkit/status_manage.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace NS_ZEQ {

namespace {

// Resizes the list to the text's length and sets the entries whose character is '1'.
template <class TChar>
int LoadStates(std::vector<uint8_t>& states, const TChar* text, size_t length)
{
  states.resize(length, 0);
  for (size_t i = 0; i < length; ++i) {
    // Other characters leave the entry alone rather than unsetting it: loading "1x0" over "0110"
    // cuts the list to 011 and gives 111.
    if (text[i] == static_cast<TChar>('1')) {
      states[i] = 1;
    }
  }
  return static_cast<int>(states.size());
}

}  // namespace

CStatusManage::~CStatusManage() = default;

int CStatusManage::LoadFromText(const wchar_t* text)
{
  if (text == nullptr) {
    return 0;
  }
  const size_t length = std::wcslen(text);
  // The limit, 1073741824, also keeps the returned count within an int.
  if (length == 0 || length >= static_cast<size_t>(kMaxTextLength)) {
    return 0;
  }
  return LoadStates(m_states, text, length);
}

int CStatusManage::LoadFromTextA(const char* text)
{
  if (text == nullptr) {
    return 0;
  }
  const size_t length = std::strlen(text);
  if (length == 0 || length >= static_cast<size_t>(kMaxTextLength)) {
    return 0;
  }
  return LoadStates(m_states, text, length);
}

void CStatusManage::SetCount(int n, int clear)
{
  // Negative counts become 0 before the cast; -5 cast directly would be a huge size.
  const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
  m_states.resize(count, 0);
  if (clear != 0) {
    std::fill(m_states.begin(), m_states.end(), 0);
  }
}

void CStatusManage::Clear()
{
  m_states.clear();
}

uint8_t CStatusManage::Toggle(int i)
{
  if (!InRange(i)) {
    return 0;
  }
  uint8_t& state = m_states[static_cast<size_t>(i)];
  const uint8_t old = state;
  // Relies on the state being 0 or 1.
  state = static_cast<uint8_t>(1 - old);
  return old;
}

int CStatusManage::Set(int i)
{
  if (InRange(i)) {
    m_states[static_cast<size_t>(i)] = 1;
  }
  return i;
}

int CStatusManage::ResetAll()
{
  const int count = GetCount();
  for (int i = 0; i < count; ++i) {
    Reset(i);
  }
  return count;
}

int CStatusManage::Reset(int i)
{
  if (InRange(i)) {
    m_states[static_cast<size_t>(i)] = 0;
  }
  return i;
}

void CStatusManage::PushBack(uint8_t value)
{
  m_states.push_back(value);
}

void CStatusManage::Insert(int i, uint8_t value)
{
  if (i >= 0 && i < GetCount()) {
    m_states.insert(m_states.begin() + i, value);
  } else {
    PushBack(value);
  }
}

void CStatusManage::Erase(int i)
{
  if (InRange(i)) {
    m_states.erase(m_states.begin() + i);
  }
}

void CStatusManage::EraseRange(int first, int last)
{
  // Clipping comes first, so with 5 entries the range 3 to 99 becomes 3 to 5. A reversed range
  // such as 4 to 2 then fails the test below and removes nothing.
  first = std::clamp(first, 0, GetCount());
  last = std::clamp(last, 0, GetCount());
  if (first < last) {
    m_states.erase(m_states.begin() + first, m_states.begin() + last);
  }
}

CStatusManageMul::~CStatusManageMul() = default;

CStatusManageSingle::~CStatusManageSingle() = default;

int CStatusManageSingle::LoadFromText(const wchar_t*)
{
  // The base's loader writes states without touching m_selected and could set several entries,
  // which would break the single-choice rule.
  return 0;
}

int CStatusManageSingle::LoadFromTextA(const char*)
{
  return 0;
}

void CStatusManageSingle::SetCount(int n, int clear)
{
  CStatusManage::SetCount(n, clear);
  // Tested against the new size: with entry 3 selected, a count of 8 keeps it, while a count of 3
  // leaves indexes 0 to 2 and drops it.
  if (clear != 0 || !InRange(m_selected)) {
    m_selected = -1;
  } else {
    m_states[static_cast<size_t>(m_selected)] = 1;
  }
}

void CStatusManageSingle::Clear()
{
  CStatusManage::Clear();
  m_selected = -1;
}

uint8_t CStatusManageSingle::Toggle(int i)
{
  if (!InRange(i)) {
    return 0;
  }
  // Flips first, so that IsSet below reads the new state. With 2 selected, Toggle(4) sets 4,
  // unsets 2 and selects 4.
  const uint8_t old = CStatusManage::Toggle(i);
  if (m_selected == i) {
    m_selected = -1;  // the selected entry turned off
  } else {
    if (InRange(m_selected)) {
      m_states[static_cast<size_t>(m_selected)] = 0;
    }
    m_selected = IsSet(i) ? i : -1;
  }
  return old;
}

int CStatusManageSingle::Set(int i)
{
  if (!InRange(i)) {
    return i;
  }
  // The old entry is unset before the new one is set; in the other order, setting the already
  // selected entry would end with it unset.
  if (InRange(m_selected)) {
    m_states[static_cast<size_t>(m_selected)] = 0;
  }
  m_states[static_cast<size_t>(i)] = 1;
  m_selected = i;
  return i;
}

int CStatusManageSingle::ResetAll()
{
  std::fill(m_states.begin(), m_states.end(), 0);
  m_selected = -1;
  return GetCount();
}

int CStatusManageSingle::Reset(int i)
{
  // With no selection, i = -1 equals m_selected, so the range check is still needed to keep the
  // index valid.
  if (i == m_selected && InRange(i)) {
    m_states[static_cast<size_t>(i)] = 0;
    m_selected = -1;
  }
  return i;
}

void CStatusManageSingle::PushBack(uint8_t value)
{
  // Appended unset, then set through Set, which also unsets the entry selected before.
  CStatusManage::PushBack(0);
  if (value != 0) {
    Set(GetCount() - 1);
  }
}

void CStatusManageSingle::Insert(int i, uint8_t value)
{
  if (i < 0 || i >= GetCount()) {
    PushBack(value);
    return;
  }
  m_states.insert(m_states.begin() + i, 0);
  // The selection must be shifted before Set, which unsets the entry at m_selected. Inserting at 1
  // with 1 selected moves the selection to 2.
  if (m_selected >= 0 && i <= m_selected) {
    ++m_selected;
  }
  if (value != 0) {
    Set(i);
  }
}

void CStatusManageSingle::Erase(int i)
{
  if (!InRange(i)) {
    return;
  }
  if (i == m_selected) {
    m_selected = -1;
  } else if (m_selected >= 0 && i < m_selected) {
    // An entry before the selected one goes, so with 2 selected, Erase(0) leaves 1 selected.
    --m_selected;
  }
  m_states.erase(m_states.begin() + i);
}

void CStatusManageSingle::EraseRange(int first, int last)
{
  RemoveRange(first, last);
}

void CStatusManageSingle::RemoveRange(int first, int last)
{
  first = std::clamp(first, 0, GetCount());
  last = std::clamp(last, 0, GetCount());
  if (first >= last) {
    return;
  }
  if (m_selected >= first && m_selected < last) {
    m_selected = -1;
  } else if (m_selected >= last) {
    // With 5 selected, removing 1 to 3 takes out two entries and gives 3. No selection (-1) never
    // gets here, as last is at least 1.
    m_selected -= last - first;
  }
  m_states.erase(m_states.begin() + first, m_states.begin() + last);
}

}  // namespace NS_ZEQ
