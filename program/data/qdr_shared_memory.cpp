#include "program/data/qdr_shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/base/codepage.h"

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
    if (order[i]->Len > ~uint64_t{0} - at)
      return false;
    at += order[i]->Len;
  }
  if (order[index]->Len > ~uint64_t{0} - at)
    return false;
  offset = at;
  length = order[index]->Len;
  return true;
}

SharedReadResult ReadSharedSection(const std::string& name, const VYK90::st_QDR_HeadInfo_9022& head,
                                   int kind, std::vector<uint8_t>& out)
{
  out.clear();
  const int fd = shm_open(name.c_str(), O_RDONLY, 0);
  if (fd < 0)
    return SharedReadResult::kOpenFailed;
  struct stat st {};
  uint64_t offset = 0;
  uint64_t length = 0;
  if (fstat(fd, &st) != 0 || st.st_size <= 0 || !SharedSectionRange(head, kind, offset, length) ||
      offset > static_cast<uint64_t>(st.st_size) ||
      length > static_cast<uint64_t>(st.st_size) - offset || length >> 32 != 0) {
    close(fd);
    return SharedReadResult::kMapFailed;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  if (map == MAP_FAILED)
    return SharedReadResult::kMapFailed;
  try {
    out.assign(static_cast<const uint8_t*>(map) + offset,
               static_cast<const uint8_t*>(map) + offset + length);
  } catch (...) {
    munmap(map, size);
    return SharedReadResult::kMapFailed;
  }
  munmap(map, size);
  return SharedReadResult::kOk;
}

}  // namespace qdr
