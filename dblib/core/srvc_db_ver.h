// One row of the database-version table as the service readers hand it over: the version value,
// the identity of the service that wrote it, and three texts. Its memory image is the record
// (152 bytes, little-endian, no padding); texts shorter than their field are zero-terminated, a
// text that fills its field has no terminator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace VYK90 {

#pragma pack(push, 1)
struct SrvcDBVer {
  uint32_t db_ver_value = 0;
  uint32_t srvc_nuid = 0;
  char update_time[64] = {};  // "YYYY-MM-DD hh:mm:ss"
  char srvc_name[16] = {};
  char db_ver[64] = {};
};
#pragma pack(pop)

static_assert(sizeof(SrvcDBVer) == 152);
static_assert(std::is_trivially_copyable_v<SrvcDBVer>);
static_assert(offsetof(SrvcDBVer, update_time) == 8);
static_assert(offsetof(SrvcDBVer, srvc_name) == 72);
static_assert(offsetof(SrvcDBVer, db_ver) == 88);

}  // namespace VYK90
