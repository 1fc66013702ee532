// The texts of one language: chunks shared until changed.
#include "language/lang_texts.h"

#include <algorithm>
#include <stdexcept>

namespace MultiLang {
namespace {

// Binary search by chunk number, for const and changeable slots alike. It gives the first slot
// whose key is not below the wanted one, or the end; callers must compare the key, and can insert
// at that place.
template <typename Slots>
auto SlotOf(Slots& slots, int32_t key)
{
  return std::lower_bound(slots.begin(), slots.end(), key,
                          [](const auto& slot, int32_t k) { return slot.key < k; });
}

}  // namespace

LangTexts::Slot::Slot(const Slot& other)
    : key(other.key),
      shared(other.shared),
      own(other.own ? std::make_unique<Chunk>(*other.own) : nullptr)
{
}

LangTexts::Slot& LangTexts::Slot::operator=(const Slot& other)
{
  if (this != &other) {
    // Copied aside first: if an allocation throws, this slot keeps its old content.
    Slot copy(other);
    *this = std::move(copy);
  }
  return *this;
}

LangTexts::const_iterator& LangTexts::const_iterator::operator++()
{
  ++m_At;
  if (m_At == (*m_Slots)[m_Slot].Texts().end()) {
    ++m_Slot;
    // Relies on no chunk being empty, since begin() of the next one is taken as a readable text.
    m_At = m_Slot < m_Slots->size() ? (*m_Slots)[m_Slot].Texts().begin() : Chunk::const_iterator();
  }
  return *this;
}

LangTexts::LangTexts(const LangTexts& other)
    : m_Shared(other.m_Shared), m_Own(other.m_Own ? std::make_unique<Table>(*other.m_Own) : nullptr)
{
}

LangTexts& LangTexts::operator=(const LangTexts& other)
{
  if (this != &other) {
    LangTexts copy(other);
    *this = std::move(copy);
  }
  return *this;
}

const LangTexts::Table& LangTexts::View() const
{
  static const Table empty;
  if (m_Own)
    return *m_Own;
  return m_Shared ? *m_Shared : empty;
}

LangTexts::const_iterator LangTexts::begin() const
{
  const std::vector<Slot>& slots = View().slots;
  if (slots.empty())
    return end();
  return const_iterator(&slots, 0, slots.front().Texts().begin());
}

LangTexts::const_iterator LangTexts::end() const
{
  const std::vector<Slot>& slots = View().slots;
  return const_iterator(&slots, slots.size(), Chunk::const_iterator());
}

LangTexts::const_iterator LangTexts::find(int32_t id) const
{
  const std::vector<Slot>& slots = View().slots;
  // Id 130 gives key 2, the chunk of ids 128 to 191.
  const auto slot = SlotOf(slots, id >> kChunkShift);
  if (slot == slots.end() || slot->key != id >> kChunkShift)
    return end();
  const Chunk& texts = slot->Texts();
  const auto at = texts.find(id);
  if (at == texts.end())
    return end();
  return const_iterator(&slots, static_cast<size_t>(slot - slots.begin()), at);
}

const std::string& LangTexts::at(int32_t id) const
{
  const const_iterator found = find(id);
  if (found == end())
    throw std::out_of_range("LangTexts::at: no text of id " + std::to_string(id));
  return found->second;
}

LangTexts::Chunk& LangTexts::OwnChunk(int32_t id)
{
  // The shared table holds only shared chunks, so copying it copies pointers and no texts.
  if (!m_Own) {
    m_Own = m_Shared ? std::make_unique<Table>(*m_Shared) : std::make_unique<Table>();
    m_Shared.reset();
  }
  std::vector<Slot>& slots = m_Own->slots;
  const int32_t key = id >> kChunkShift;
  auto slot = SlotOf(slots, key);
  // Inserting at the found place keeps the keys ascending. The new chunk is empty, so the caller
  // must add a text at once.
  if (slot == slots.end() || slot->key != key)
    slot = slots.insert(slot, Slot(key, std::make_unique<Chunk>()));
  if (!slot->own) {
    slot->own = std::make_unique<Chunk>(*slot->shared);
    slot->shared.reset();
  }
  return *slot->own;
}

std::string& LangTexts::operator[](int32_t id)
{
  Chunk& texts = OwnChunk(id);
  const auto [at, added] = texts.try_emplace(id);
  if (added)
    ++m_Own->size;
  return at->second;
}

bool LangTexts::emplace(int32_t id, std::string text)
{
  // Takes the chunk over even when the id already has a text, so Shares turns false although
  // nothing was added.
  Chunk& texts = OwnChunk(id);
  const bool added = texts.try_emplace(id, std::move(text)).second;
  if (added)
    ++m_Own->size;
  return added;
}

void LangTexts::Freeze()
{
  if (!m_Own)
    return;
  // Chunks are frozen before their table, because a shared table may hold only shared chunks. The
  // moves leave own and m_Own null, so the next change copies again.
  for (Slot& slot : m_Own->slots) {
    if (slot.own)
      slot.shared = std::shared_ptr<const Chunk>(std::move(slot.own));
  }
  m_Shared = std::shared_ptr<const Table>(std::move(m_Own));
}

}  // namespace MultiLang
