// Fuzz target over the record decoders that read outside bytes: the file heads and their dumps,
// the test-information record, the channel key and the barcode records and lists.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "records/barcode.h"
#include "records/chl_identity.h"
#include "records/qdr_head.h"
#include "records/test_info.h"

namespace {

template <typename Head>
void DumpHead(const uint8_t* data, size_t size)
{
  Head head;
  if (size >= sizeof head)
    std::memcpy(static_cast<void*>(&head), data, sizeof head);
  (void)head.ToStr();
}

void CheckBarcode(const uint8_t* data, size_t size)
{
  VYK90::ChlBarcodeS rec;
  std::string msg;
  uint32_t used = rec.Unpack(data, size, msg);
  if (used == 0)
    return;
  if (used > size)
    __builtin_trap();
  (void)rec.Check(msg);
  (void)rec.ToStr();
  // Whatever form was read, the current form written from it reads back the same record.
  std::vector<uint8_t> packed(rec.PackedSize());
  if (rec.Pack(packed.data(), packed.size(), msg) != packed.size())
    return;  // > 65535 entries
  VYK90::ChlBarcodeS back;
  if (back.Unpack(packed.data(), packed.size(), msg) != packed.size() || !(back == rec))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  DumpHead<VYK90::st_QDR_HeadInfo>(data, size);
  DumpHead<VYK90::st_QDR_HeadInfo_9022>(data, size);

  std::string msg;
  VYK90::TestInfo info;
  uint32_t used = info.Decode(data, size, msg);
  if (used > size)
    __builtin_trap();
  if (used == VYK90::TestInfo::kSize) {
    uint8_t out[VYK90::TestInfo::kSize];
    if (info.Encode(out, sizeof out, msg) != sizeof out || std::memcmp(out, data, sizeof out) != 0)
      __builtin_trap();
  }

  VYK90::ChlTestIdS key;
  if (key.Unpack(data, size, msg))
    (void)key.ToStr();

  CheckBarcode(data, size);

  std::vector<VYK90::ChlBarcodeS> list;
  used = VYK90::ChlBarcodeS::UnpackList(list, data, size, msg);
  if (used > size)
    __builtin_trap();
  if (used) {
    (void)VYK90::ChlBarcodeS::CheckList(list, msg);
    (void)VYK90::ChlBarcodeS::ToStr(list);
  }
  return 0;
}
