// NS_ZEQ::CTrainTicket: the comparison window's pool of curve colours. Twelve colours, each handed
// out at most once at a time; a file takes four (Y1 to Y4) when it is added and gives back, when
// its row goes, exactly the pool positions it took.
//
// Ownership: one pool per comparison window (its left view). Threads: every operation takes the
// pool's own lock (no other lock is taken under it), so any thread may take and release.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

namespace NS_ZEQ {

class CTrainTicket {
public:
  using Value = uint32_t;  // a colour, 0x00BBGGRR
  static constexpr int kCount = 12;
  static constexpr int kNone = -1;
  // The colour an axis gets when the pool has none free.
  static constexpr Value kFallback = 0xFF0000;

  CTrainTicket() { Init(); }
  CTrainTicket(const CTrainTicket&) = delete;
  CTrainTicket& operator=(const CTrainTicket&) = delete;

  // Fills the pool with its twelve colours, all free.
  void Init();
  // The first free position in pool order, now handed out, and its colour in `out`; kNone (and
  // `out` untouched) when all twelve are out.
  int Take(Value* out);
  // Frees a position that is handed out; a free position or one outside the pool changes
  // nothing.
  void Release(int position);
  int HandedOut() const;

private:
  mutable std::mutex m_lock;
  std::array<Value, kCount> m_values{};
  std::array<bool, kCount> m_inUse{};
  int m_handedOut = 0;
};

}  // namespace NS_ZEQ
