/*
 * Finds one section's byte range inside the named block and copies it out. The range comes from
 * the head's directory lengths alone, and its end is the size demanded when the block is opened,
 * so a block that is too small is refused before the copy. Nothing is kept between calls: each
 * read opens the block again.
 */
#include "program/data/qdr_shared_memory.h"

#include "platform/base/codepage.h"
#include "platform/base/shared_memory.h"

namespace qdr {

bool SectionsInSharedMemory(const VYK90::st_QDR_HeadInfo_9022& head)
{
  return head.DevInfoSeg.Pos == ~uint64_t{0};
}

std::string SharedBlockName(const std::string& baseName)
{
  return "/" + platform::WideToUtf8(platform::GbkToWide("AssistInfoMap_" + baseName));
}

bool SharedSectionRange(const VYK90::st_QDR_HeadInfo_9022& head, int kind, uint64_t& offset,
                        uint64_t& length)
{
  // The block's order of sections.
  const VYK90::SegInfo* order[] = {&head.DevInfoSeg,     &head.TestInfoSeg,    &head.StepInfoSeg,
                                   &head.StepEndDataSeg, &head.StepEndVoltSeg, &head.OpenVoltSeg,
                                   &head.ChlImageSeg,    &head.ExtLogInfoSeg,  &head.DcrInfoSeg};
  int index;
  // Kinds are not positions: the step-end-voltage and channel-image sections have no kind here,
  // yet they still push later offsets. With lengths 10, 20, 30, 40 and 50 in front, kind 8 starts
  // at 150.
  switch (kind) {
    case 1: index = 0; break;
    case 2: index = 1; break;
    case 3: index = 2; break;
    case 6: index = 3; break;
    case 8: index = 5; break;
    case 12: index = 7; break;
    default: return false;
  }
  uint64_t at = 0;
  for (int i = 0; i < index; ++i) {
    // Compared with the room left, since the sum itself could wrap.
    if (order[i]->Len > ~uint64_t{0} - at)
      return false;
    at += order[i]->Len;
  }
  if (order[index]->Len > ~uint64_t{0} - at)
    return false;
  // Written only after both checks, so a refused call leaves the caller's values alone.
  offset = at;
  length = order[index]->Len;
  return true;
}

SharedReadResult ReadSharedSection(const std::string& name, const VYK90::st_QDR_HeadInfo_9022& head,
                                   int kind, std::vector<uint8_t>& out)
{
  out.clear();
  uint64_t offset = 0;
  uint64_t length = 0;
  const bool known = SharedSectionRange(head, kind, offset, length);
  const uint64_t end = offset + length;  // cannot wrap: the range was checked
  // The platform names blocks without the POSIX name's leading '/'.
  const std::string blockName = !name.empty() && name[0] == '/' ? name.substr(1) : name;
  platform::SharedBlock block;
  // An unknown kind still opens the block, asking for 0 bytes, so a missing block gives
  // kOpenFailed before the kind is refused.
  switch (platform::SharedBlock::OpenExisting(blockName, platform::SharedAccess::kRead,
                                              known ? end : 0, block)) {
    case platform::SharedBlockResult::kOk: break;
    case platform::SharedBlockResult::kBadName:
    case platform::SharedBlockResult::kNotFound: return SharedReadResult::kOpenFailed;
    case platform::SharedBlockResult::kTooSmall:
    case platform::SharedBlockResult::kNotOurs:  // only ever given when creating
    case platform::SharedBlockResult::kFailed: return SharedReadResult::kMapFailed;
  }
  // A section of 4 GiB or more is refused.
  if (!known || length >> 32 != 0)
    return SharedReadResult::kMapFailed;
  try {
    out.assign(block.Data() + offset, block.Data() + end);
  } catch (...) {
    return SharedReadResult::kMapFailed;
  }
  return SharedReadResult::kOk;
}

}  // namespace qdr
