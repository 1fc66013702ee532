// The texts of one language (LangTable::Texts in multi_lang.h): text id -> GBK text (may be
// empty), read in ascending id order like a std::map.
//
// Cheap to copy and cheap to change one text of. The texts are kept in chunks of 64 consecutive
// ids. Chunks and the table of chunks are either shared or this object's own:
// - shared ones are never changed by anyone; a copy of shared texts shares them (one pointer);
// - the first change through an object gives it a table of its own (the chunk pointers copied,
//   no texts) and the changed chunk of its own (64 texts copied); later changes of the same chunk
//   go to it in place;
// - a copy of own texts copies the own chunks and shares the rest;
// - Freeze makes own texts shared without copying them, so that later copies share them too.
// So a language manager's snapshot copies in six pointers, and a load that changes one text of a
// language copies about a hundred pointers and one chunk, not the thousands of texts.
//
// Threads: const use of one object from several threads at once is safe, shared texts included;
// changing an object is for the one thread that owns it. Changing an object makes its iterators
// and the references it gave invalid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace MultiLang {

class LangTexts {
  using Chunk = std::map<int32_t, std::string>;
  struct Slot {
    int32_t key = 0;                      // the ids' chunk number: id >> kChunkShift
    std::shared_ptr<const Chunk> shared;  // never changed; null when own is set
    std::unique_ptr<Chunk> own;           // this object's alone; never empty

    Slot() = default;
    Slot(int32_t k, std::unique_ptr<Chunk> texts) : key(k), own(std::move(texts)) {}
    Slot(const Slot& other);
    Slot& operator=(const Slot& other);
    Slot(Slot&&) noexcept = default;
    Slot& operator=(Slot&&) noexcept = default;
    ~Slot() = default;
    const Chunk& Texts() const { return own ? *own : *shared; }
  };
  struct Table {
    std::vector<Slot> slots;  // ascending key order; none empty
    size_t size = 0;          // texts in all chunks
  };

public:
  using value_type = std::pair<const int32_t, std::string>;

  // Reads the texts in ascending id order.
  class const_iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = LangTexts::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    const_iterator() = default;
    reference operator*() const { return *m_At; }
    pointer operator->() const { return &*m_At; }
    const_iterator& operator++();
    const_iterator operator++(int)
    {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b)
    {
      return a.m_Slot == b.m_Slot && (a.AtEnd() || a.m_At == b.m_At);
    }

  private:
    friend class LangTexts;
    const_iterator(const std::vector<Slot>* slots, size_t slot, Chunk::const_iterator at)
        : m_Slots(slots), m_Slot(slot), m_At(at)
    {
    }
    bool AtEnd() const { return m_Slots == nullptr || m_Slot >= m_Slots->size(); }

    const std::vector<Slot>* m_Slots = nullptr;
    size_t m_Slot = 0;
    Chunk::const_iterator m_At;
  };
  using iterator = const_iterator;  // reading only; changes go through operator[] and emplace

  LangTexts() = default;
  LangTexts(const LangTexts& other);
  LangTexts& operator=(const LangTexts& other);
  LangTexts(LangTexts&&) noexcept = default;
  LangTexts& operator=(LangTexts&&) noexcept = default;
  ~LangTexts() = default;

  // --- Reading ---------------------------------------------------------------------------------
  const_iterator begin() const;
  const_iterator end() const;
  const_iterator find(int32_t id) const;
  // The text of id; throws std::out_of_range when there is none.
  const std::string& at(int32_t id) const;
  size_t count(int32_t id) const { return find(id) == end() ? 0 : 1; }
  size_t size() const { return View().size; }
  bool empty() const { return size() == 0; }
  // Whether both read the same shared texts (copies that neither changed since the last Freeze).
  bool Shares(const LangTexts& other) const
  {
    return m_Shared != nullptr && m_Shared == other.m_Shared;
  }

  // --- Changing --------------------------------------------------------------------------------
  // The text of id, an empty one added when there is none.
  std::string& operator[](int32_t id);
  // Adds the text unless id has one; true when it was added.
  bool emplace(int32_t id, std::string text);
  // Own texts become shared (moved, not copied); shared texts stay as they are.
  void Freeze();

private:
  static constexpr int kChunkShift = 6;  // 64 ids a chunk

  const Table& View() const;
  // The chunk of id in this object's own table, itself this object's own: the table and the
  // chunk are copied from the shared ones (or made) first.
  Chunk& OwnChunk(int32_t id);

  std::shared_ptr<const Table> m_Shared;  // never changed; its chunks all shared; null with m_Own
  std::unique_ptr<Table> m_Own;           // this object's alone; null unless changed since a copy
};

}  // namespace MultiLang
