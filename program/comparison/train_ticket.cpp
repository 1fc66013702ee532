/*
 * Keeps, under one lock, an in-use flag for each pool colour and a count equal to the number of
 * set flags; Take sets the lowest clear flag, Release clears one by position and Init clears them
 * all.
 */
#include "program/comparison/train_ticket.h"

namespace NS_ZEQ {

namespace {

constexpr std::array<CTrainTicket::Value, CTrainTicket::kCount> kPoolColours = {
    0xFF0000, 0x00FF00, 0x4ABA41, 0xE6E675, 0x00FFFF, 0xE2BB69,
    0x000000, 0x8098CC, 0xAEAD80, 0xDA36CA, 0xB53E79, 0xA8B7B1,
};

}  // namespace

void CTrainTicket::Init()
{
  std::lock_guard<std::mutex> hold(m_lock);
  m_values = kPoolColours;
  m_inUse.fill(false);
  m_handedOut = 0;
}

int CTrainTicket::Take(Value* out)
{
  std::lock_guard<std::mutex> hold(m_lock);
  for (int i = 0; i < kCount; ++i) {
    if (!m_inUse[i]) {
      m_inUse[i] = true;
      ++m_handedOut;
      if (out)
        *out = m_values[i];
      return i;
    }
  }
  return kNone;
}

void CTrainTicket::Release(int position)
{
  std::lock_guard<std::mutex> hold(m_lock);
  // Without the flag test, releasing a position twice would lower the count twice for one Take.
  if (position < 0 || position >= kCount || !m_inUse[position])
    return;
  m_inUse[position] = false;
  --m_handedOut;
}

int CTrainTicket::HandedOut() const
{
  std::lock_guard<std::mutex> hold(m_lock);
  return m_handedOut;
}

}  // namespace NS_ZEQ
