// The detail-data block pool: one allocation of 1,500 blocks, then allocations of 200 as the
// queued batches need them, up to the pool's memory cap, in which the rows the blob writer keeps
// count as well. The free lists change under the pool lock only; a lent block is its borrower's
// alone, so the borrower writes its use word without the lock (marked in use after it left the
// free list, marked free before it goes back), and the lock's hold stays as short as moving the
// pointers (the blocks' lines are mostly in other cores' caches). A further allocation's memory
// is mapped without the lock. Given-back blocks wait on a stack and are lent first (their lines
// are warm); blocks never lent wait on a list of their own, lowest index first.
#include <algorithm>
#include <array>
#include <new>

#include "dblib/core/dovrel_context.h"
#include "dblib/support/log_keys.h"
#include "logging/log_file.h"

namespace {

using PoolAllocation = DovrelContext::DFPoolAllocation;

// A further allocation of the pool, made without the pool lock: only the head words are written
// (a block's first user writes its data bytes, so that a growth does not write 155 KB of fresh
// memory twice); the allocation number is set when it joins the pool.
PoolAllocation MakePoolAllocation(uint32_t blocks)
{
  PoolAllocation more;
  more.resize(blocks);
  for (uint32_t i = 0; i < blocks; ++i) {
    more[i].use = 0;
    more[i].length = 0;
    more[i].index = static_cast<uint16_t>(i);
  }
  return more;
}

// Moves the last `take` pointers of `list` to `out`, the last one first (the pool lock held).
template <class List>
void TakeFromEnd(List& list, size_t take, VYK90::DFBlock** out)
{
  std::reverse_copy(list.end() - static_cast<std::ptrdiff_t>(take), list.end(), out);
  list.resize(list.size() - take);
}

// Marks blocks that left the free lists in use, without the pool lock. Their lines are mostly not
// in this core's cache: the next ones are asked for (the head and the first data line, which the
// borrower writes next) while one is written.
void MarkLent(VYK90::DFBlock* const* blocks, size_t count)
{
  constexpr size_t kAhead = 8;
  for (size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) {
      __builtin_prefetch(&blocks[i + kAhead]->use, 1);
      __builtin_prefetch(blocks[i + kAhead]->data, 1);
    }
    blocks[i]->use = 1;
  }
}

// Marks the lent blocks of `batch` free and gathers them at the front of its items (the others'
// blocks are cleared); returns how many. Without the pool lock: the blocks are still the batch's.
size_t FreeBatchBlocks(VYK90::DFPacket& batch)
{
  size_t freed = 0;
  for (VYK90::ChlPos& item : batch.items) {
    VYK90::DFBlock* block = item.block;
    item.block = nullptr;
    if (block && block->use != 0) {
      block->Release();
      batch.items[freed++].block = block;
    }
  }
  return freed;
}

}  // namespace

void DovrelContext::AllocDFBufBlock()
{
  CAutoLock<TARVOX::CCriticalSection> guard(m_dfBufLock);
  m_dfBufBlocks.clear();
  m_vcpDFBuf.clear();
  m_dfFreeBlocks.clear();
  m_dfFreshBlocks.clear();
  m_dfBufBlockCount = 0;
  auto& blocks = m_dfBufBlocks[0];
  blocks.resize(kDFBufFirstBlocks);
  for (uint32_t i = 0; i < kDFBufFirstBlocks; ++i) {
    blocks[i].Clear();
    blocks[i].index = static_cast<uint16_t>(i);
    blocks[i].alloc = m_dfBufBlockCount;
    m_vcpDFBuf.push_back(&blocks[i]);
  }
  for (uint32_t i = kDFBufFirstBlocks; i-- > 0;)
    m_dfFreshBlocks.push_back(&blocks[i]);
  ++m_dfBufBlockCount;
}

void DovrelContext::AddDFBufAllocations(std::vector<PoolAllocation>& made)
{
  for (PoolAllocation& more : made) {
    const uint16_t number = m_dfBufBlockCount++;
    PoolAllocation& kept = m_dfBufBlocks[number] = std::move(more);
    for (VYK90::DFBlock& block : kept) {
      block.alloc = number;
      m_vcpDFBuf.push_back(&block);
    }
    // Fresh blocks are taken after the returned ones and the older fresh ones, lowest index
    // first (the list's end).
    m_dfFreshBlocks.insert(m_dfFreshBlocks.begin(), kept.size(), nullptr);
    for (size_t i = 0; i < kept.size(); ++i)
      m_dfFreshBlocks[i] = &kept[kept.size() - 1 - i];
  }
  made.clear();
}

bool DovrelContext::MakeDFBlocksFreeLocked(uint32_t count)
{
  constexpr const char* kOp = "CDovrel::GetDFBuf";
  constexpr int kGrowTries = 4;  // other callers may take the blocks made meanwhile
  if (m_dfBufBlockCount == 0)
    AllocDFBufBlock();
  for (int tries = 0; FreeDFBlocksLocked() < count; ++tries) {
    const uint32_t missing = count - static_cast<uint32_t>(FreeDFBlocksLocked());
    CLogFile::GetInstance().WriteLog(
        DovrelLog::kError, DovrelLog::kLineKey,
        "%s: DF分配内存: m_vcpDFBuf Size: %d   GetCount: %d  AddCount: %d", kOp,
        static_cast<int>(m_vcpDFBuf.size()), static_cast<int>(count), static_cast<int>(missing));
    const uint32_t allocations = missing / kDFBufMoreBlocks + 1;
    const uint64_t after =
        (m_vcpDFBuf.size() + uint64_t{allocations} * kDFBufMoreBlocks) * sizeof(VYK90::DFBlock);
    if (tries == kGrowTries || after + KeptDFBytes() > m_u64DFPoolCap ||
        m_dfBufBlockCount + allocations > 0xFFFF) {
      CLogFile::GetInstance().WriteLog(DovrelLog::kError, DovrelLog::kLineKey,
                                       "%s: 缓冲池已达上限: %llu 字节, 拒绝本批数据", kOp,
                                       static_cast<unsigned long long>(m_u64DFPoolCap));
      return false;
    }
    // The memory is mapped without the lock, so that the workers give blocks back meanwhile.
    std::vector<PoolAllocation> made;
    bool mapped = true;
    m_dfBufLock.Unlock();
    try {
      for (uint32_t a = 0; a < allocations; ++a)
        made.push_back(MakePoolAllocation(kDFBufMoreBlocks));
    } catch (const std::bad_alloc&) {
      mapped = false;
    }
    m_dfBufLock.Lock();
    if (mapped && m_dfBufBlockCount + made.size() > 0xFFFF)  // others grew meanwhile
      return false;
    if (!mapped) {
      CLogFile::GetInstance().WriteLog(DovrelLog::kError, DovrelLog::kLineKey,
                                       "%s: 分配内存失败pDF", kOp);
      return false;
    }
    AddDFBufAllocations(made);
  }
  return true;
}

bool DovrelContext::LendDFBlocks(uint32_t count, VYK90::DFBlock** out,
                                 std::unique_ptr<VYK90::DFPacket>* spare)
{
  {
    CAutoLock<TARVOX::CCriticalSection> guard(m_dfBufLock);
    if (!MakeDFBlocksFreeLocked(count))
      return false;
    const size_t reused = std::min<size_t>(m_dfFreeBlocks.size(), count);
    TakeFromEnd(m_dfFreeBlocks, reused, out);
    TakeFromEnd(m_dfFreshBlocks, count - reused, out + reused);
    if (spare && !m_dfSparePackets.empty()) {
      *spare = std::move(m_dfSparePackets.back());
      m_dfSparePackets.pop_back();
    }
  }
  MarkLent(out, count);
  return true;
}

bool DovrelContext::GetDFBuf(uint32_t count, std::vector<VYK90::DFBlock*>& blocks)
{
  blocks.clear();
  if (count < 1 || count > kDFBufMaxCount)
    return false;
  blocks.resize(count);
  if (LendDFBlocks(count, blocks.data(), nullptr))
    return true;
  blocks.clear();
  return false;
}

std::unique_ptr<VYK90::DFPacket> DovrelContext::LendDFPacket(uint32_t count)
{
  if (count < 1 || count > kDFBufMaxCount)
    return nullptr;
  std::array<VYK90::DFBlock*, kDFBufMaxCount> lent;
  std::unique_ptr<VYK90::DFPacket> packet;
  if (!LendDFBlocks(count, lent.data(), &packet))
    return nullptr;
  if (!packet)
    packet = std::make_unique<VYK90::DFPacket>();
  packet->items.resize(count);
  for (uint32_t i = 0; i < count; ++i)
    packet->items[i].block = lent[i];
  return packet;
}

void DovrelContext::ReturnDFBuf(const std::vector<VYK90::DFBlock*>& blocks)
{
  CAutoLock<TARVOX::CCriticalSection> guard(m_dfBufLock);
  for (VYK90::DFBlock* block : blocks) {
    if (!block || block->use == 0)
      continue;
    block->Release();
    m_dfFreeBlocks.push_back(block);
  }
}

void DovrelContext::ReturnDFBuf(VYK90::DFPacket& batch)
{
  const size_t freed = FreeBatchBlocks(batch);
  CAutoLock<TARVOX::CCriticalSection> guard(m_dfBufLock);
  PushFreeLocked(batch, freed);
}

void DovrelContext::PushFreeLocked(VYK90::DFPacket& batch, size_t freed)
{
  for (size_t i = 0; i < freed; ++i) {
    m_dfFreeBlocks.push_back(batch.items[i].block);
    batch.items[i].block = nullptr;
  }
}

void DovrelContext::RecycleDFPacket(VYK90::DFPacket* batch)
{
  if (!batch)
    return;
  std::unique_ptr<VYK90::DFPacket> owned(batch);
  const size_t freed = FreeBatchBlocks(*owned);
  CAutoLock<TARVOX::CCriticalSection> guard(m_dfBufLock);
  PushFreeLocked(*owned, freed);
  owned->items.clear();  // the capacity stays for the next batch
  if (m_dfSparePackets.size() < kDFSparePackets)
    m_dfSparePackets.push_back(std::move(owned));
}

uint64_t DovrelContext::KeptDFBytes() const
{
  const IDovrelSaver* saver = m_saverMade.load(std::memory_order_acquire);
  return saver ? saver->PendingBytes() : 0;
}

uint64_t DovrelContext::LentDFBytes()
{
  CAutoLock<TARVOX::CCriticalSection> guard(m_dfBufLock);
  return (m_vcpDFBuf.size() - FreeDFBlocksLocked()) * uint64_t{sizeof(VYK90::DFBlock)};
}

bool DovrelContext::GetDFBufStatus(uint64_t& saveRate, uint32_t& poolBytes, uint32_t& freeCount)
{
  saveRate = m_u64SaveRate.load();
  CAutoLock<TARVOX::CCriticalSection> guard(m_dfBufLock);
  freeCount = static_cast<uint32_t>(FreeDFBlocksLocked());
  poolBytes = static_cast<uint32_t>(m_vcpDFBuf.size() * sizeof(VYK90::DFBlock));
  return true;
}
