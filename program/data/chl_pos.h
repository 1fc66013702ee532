// One version-9022 record as the readers hand it out: the 36-byte fixed part and a variable-part
// buffer of 768 bytes followed by two 32-bit words. Copies share the buffer; it is freed with the
// last copy.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "records/data_record.h"
#include "records/var_info.h"

namespace VYK90 {

struct ChlPos {
  static constexpr uint32_t kVarBufferSize = kVarPartSize + 8;

  DfFixed9022 Fixed{};
  std::shared_ptr<uint8_t[]> VarBuffer;  // kVarBufferSize bytes, or null

  ChlPos() = default;
  void Clear()
  {
    std::memset(static_cast<void*>(&Fixed), 0, sizeof Fixed);
    VarBuffer.reset();
  }

  // A record with its own zeroed variable buffer; the fixed part comes from `bytes` (at least
  // 36 bytes) and the variable part from the following min(length - 36, 768) bytes.
  static ChlPos FromBytes(const uint8_t* bytes, uint64_t length)
  {
    ChlPos p;
    std::memcpy(static_cast<void*>(&p.Fixed), bytes, sizeof p.Fixed);
    p.VarBuffer = std::shared_ptr<uint8_t[]>(new uint8_t[kVarBufferSize]());
    uint64_t var = length - sizeof p.Fixed;
    if (var > kVarPartSize)
      var = kVarPartSize;
    std::memcpy(p.VarBuffer.get(), bytes + sizeof p.Fixed, var);
    return p;
  }

  // The record in the form the data record reads (the variable part is shared, not copied).
  st_NEWDFDATA_9022 AsRecord() const
  {
    st_NEWDFDATA_9022 r;
    r.Fixed = Fixed;
    r.VarData = VarBuffer.get();
    return r;
  }
};

}  // namespace VYK90
