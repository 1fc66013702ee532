// Fuzz target over the list unpackers of the device tree and the channel information: the
// channel-information list, the middle machine, the unit list, the unit, and the
// device-information entry. Every unpacker must stay within the bytes it is given; whatever it
// accepts is written again in the current form, and that form must read back and write to the
// same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "records/chl_info.h"
#include "records/device_info.h"
#include "records/unit_info.h"

namespace {

// Room for the current form of what was read: older forms grow when written again (longer heads,
// the extended unit body, the 385-byte test information).
std::vector<uint8_t> Room(size_t size)
{
  return std::vector<uint8_t>(8 * size + 4096);
}

// pack(x) -> unpack -> pack must give the same bytes. `pack` writes a record into a buffer,
// `unpack` reads a fresh record from bytes.
template <typename Record, typename PackFn, typename UnpackFn>
void CheckStable(const Record& rec, size_t size, PackFn pack, UnpackFn unpack)
{
  std::string msg;
  std::vector<uint8_t> first = Room(size);
  const uint32_t n = pack(rec, first, msg);
  if (n == 0)
    return;  // the current form may not fit a 16-bit count or the room
  if (n > first.size())
    __builtin_trap();
  Record back;
  if (unpack(back, first.data(), n, msg) != n)
    __builtin_trap();
  std::vector<uint8_t> second(n);
  if (pack(back, second, msg) != n)
    __builtin_trap();
  for (uint32_t i = 0; i < n; ++i)
    if (first[i] != second[i])
      __builtin_trap();
}

struct ChlList {
  std::vector<VYK90::ChlInfoS> list;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::string msg;

  ChlList chls;
  uint32_t used = VYK90::UnpackChlInfoList(chls.list, data, size, msg);
  if (used > size)
    __builtin_trap();
  if (used == 0 && !chls.list.empty())
    __builtin_trap();
  if (used)
    CheckStable(
        chls, size,
        [](const ChlList& l, std::vector<uint8_t>& out, std::string& m) {
          return VYK90::ChlInfoS::PackList(l.list, out.data(), out.size(), m);
        },
        [](ChlList& l, const uint8_t* p, uint64_t n, std::string& m) {
          return VYK90::UnpackChlInfoList(l.list, p, n, m);
        });

  VYK90::MidInfoS mid;
  used = mid.Unpack(data, size, msg);
  if (used > size)
    __builtin_trap();
  if (used)
    CheckStable(
        mid, size,
        [](const VYK90::MidInfoS& m, std::vector<uint8_t>& out, std::string& t) {
          return m.Pack(out.data(), out.size(), t);
        },
        [](VYK90::MidInfoS& m, const uint8_t* p, uint64_t n, std::string& t) {
          return m.Unpack(p, n, t);
        });

  VYK90::MidInfoS units;
  used = VYK90::UnpackUnitInfoList(units, data, size, msg);
  if (used > size)
    __builtin_trap();
  if (used)
    CheckStable(
        units, size,
        [](const VYK90::MidInfoS& m, std::vector<uint8_t>& out, std::string& t) {
          return m.PackUnits(out.data(), out.size(), t);
        },
        [](VYK90::MidInfoS& m, const uint8_t* p, uint64_t n, std::string& t) {
          return VYK90::UnpackUnitInfoList(m, p, n, t);
        });

  VYK90::UnitInfoS unit;
  used = unit.Unpack(data, size, msg);
  if (used > size)
    __builtin_trap();
  if (used)
    CheckStable(
        unit, size,
        [](const VYK90::UnitInfoS& u, std::vector<uint8_t>& out, std::string& t) {
          return u.Pack(out.data(), out.size(), t);
        },
        [](VYK90::UnitInfoS& u, const uint8_t* p, uint64_t n, std::string& t) {
          return u.Unpack(p, n, t);
        });

  VYK90::st_DeviceInfo dev;
  const uint32_t len = size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
  used = dev.Unpack(data, len, msg);
  if (used > len)
    __builtin_trap();
  (void)dev.ToStr();
  return 0;
}
