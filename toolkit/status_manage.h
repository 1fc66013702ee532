// On/off state lists, one 8-bit state per entry (0 unset, 1 set).
//
// CStatusManage is the polymorphic base: owners keep a list through a base pointer or reference,
// so that a multiple-choice and a single-choice list can stand in the same place. Every
// operation that changes the list is virtual; the count and the state of an entry are read
// directly (GetCount, GetAt).
//
// CStatusManageMul allows any number of set entries and changes nothing of the base.
// CStatusManageSingle allows at most one set entry and remembers it (GetSelected, -1 for none).
//
// Indexes are 0-based ints. An operation given an index outside the list changes nothing (and
// Toggle then returns 0). Copying a list copies its states (and the selection of a single list).
// A list belongs to one thread; it has no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace NS_ZEQ {

class CStatusManage {
public:
  // Texts of this many characters or more are refused by LoadFromText.
  static constexpr int64_t kMaxTextLength = 0x40000000;

  CStatusManage() = default;
  CStatusManage(const CStatusManage&) = default;
  CStatusManage& operator=(const CStatusManage&) = default;
  virtual ~CStatusManage();

  // Resizes the list to the text's length (new entries unset, existing entries kept) and sets
  // every entry whose character is '1'. A null or empty text (or one too long) changes nothing
  // and returns 0; otherwise returns the new count.
  virtual int LoadFromText(const wchar_t* text);
  // The same for a narrow text.
  virtual int LoadFromTextA(const char* text);
  // Resizes the list to n entries (n below 0 counts as 0). With clear non-zero every entry is
  // unset afterwards; otherwise the first min(old count, n) entries keep their states and new
  // entries are unset.
  virtual void SetCount(int n, int clear);
  // No entries.
  virtual void Clear();
  // Flips entry i; returns its old state.
  virtual uint8_t Toggle(int i);
  // Sets entry i; returns i.
  virtual int Set(int i);
  // Calls Reset for every entry; returns the count.
  virtual int ResetAll();
  // Unsets entry i; returns i.
  virtual int Reset(int i);
  // Appends an entry with the given state.
  virtual void PushBack(uint8_t value);
  // Inserts an entry with the given state before entry i; at or past the end it appends through
  // PushBack.
  virtual void Insert(int i, uint8_t value);
  // Removes entry i; nothing for an index outside the list.
  virtual void Erase(int i);
  // Removes the entries first .. last - 1 (the range is clipped to the list; nothing for an
  // empty range).
  virtual void EraseRange(int first, int last);

  int GetCount() const { return static_cast<int>(m_states.size()); }
  // The state of entry i; 0 for an index outside the list.
  uint8_t GetAt(int i) const { return InRange(i) ? m_states[static_cast<size_t>(i)] : 0; }
  bool IsSet(int i) const { return GetAt(i) != 0; }
  const std::vector<uint8_t>& States() const { return m_states; }

protected:
  bool InRange(int i) const { return i >= 0 && static_cast<size_t>(i) < m_states.size(); }

  std::vector<uint8_t> m_states;
};

// Any number of entries may be set.
class CStatusManageMul : public CStatusManage {
public:
  CStatusManageMul() = default;
  ~CStatusManageMul() override;
};

// At most one entry is set, and it is the selected entry.
class CStatusManageSingle : public CStatusManage {
public:
  CStatusManageSingle() = default;
  ~CStatusManageSingle() override;

  // Not supported: return 0 and change nothing.
  int LoadFromText(const wchar_t* text) override;
  int LoadFromTextA(const char* text) override;
  // The base's; with clear the selection is dropped, otherwise the selected entry is set again
  // (and dropped when it no longer exists).
  void SetCount(int n, int clear) override;
  // No entries and no selection.
  void Clear() override;
  // Flips entry i. An entry that turns on becomes the selected one (the one selected before is
  // unset); the selected entry that turns off leaves no selection.
  uint8_t Toggle(int i) override;
  // Unsets the selected entry, sets i and selects it.
  int Set(int i) override;
  // Unsets every entry; no selection.
  int ResetAll() override;
  // Only when i is the selected entry: unsets it; no selection.
  int Reset(int i) override;
  // Appends an entry; a non-zero value makes it the selected one.
  void PushBack(uint8_t value) override;
  // Inserts an entry; the selection moves up with its entry; a non-zero value makes the new
  // entry the selected one.
  void Insert(int i, uint8_t value) override;
  // Removes entry i; the selection moves down with its entry or is dropped with it.
  void Erase(int i) override;
  // Same as RemoveRange, so that the selection follows its entry whichever name is called.
  void EraseRange(int first, int last) override;
  // Removes the entries first .. last - 1; a selected entry among them leaves no selection, one
  // after them moves down by last - first.
  virtual void RemoveRange(int first, int last);

  // The selected entry, -1 for none.
  int GetSelected() const { return m_selected; }

private:
  int m_selected = -1;
};

}  // namespace NS_ZEQ
