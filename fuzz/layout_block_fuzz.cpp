// Fuzz target of the view-layout block reader and writer. Each input is used four ways:
//   1. as a bare binary layout: decoding must stay inside the input, and a layout that decodes
//      must pack back to exactly the bytes it was read from;
//   2. as a test-data file image (1,024-byte head first): the block the head records is located
//      and decoded the same way;
//   3. as a file on disk: reading the block must agree with (2), and writing a block must keep
//      every byte before the data end, after which the block reads back;
//   4. as a layout file (through the bounded XML entry): every element below the root is read
//      as a layout.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/qdr_codes.h"
#include "common/xml_text.h"
#include "platform/base/codepage.h"
#include "program/settings/layout_block.h"
#include "program/settings/view_layout.h"

namespace {

void Check(bool ok)
{
  if (!ok)
    std::abort();
}

// Decodes bytes as a layout; a decoded layout must pack back to the same bytes.
bool DecodeAndRepack(const uint8_t* data, size_t size, ViewLayout& layout)
{
  const size_t used = layout.Unpack(data, size);
  Check(used <= size && used <= ViewLayout::kMaxPackedSize);
  if (used == 0)
    return false;
  const std::vector<uint8_t> again = layout.Pack();
  Check(again.size() == used && std::memcmp(again.data(), data, used) == 0);
  return true;
}

std::string TempPath()
{
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/layout_block_fuzz_" +
         std::to_string(getpid()) + ".qdr";
}

void FileRoundTrip(const uint8_t* data, size_t size, bool located, const ViewLayout& recorded)
{
  const std::string path = TempPath();
  const std::wstring wpath = platform::Utf8ToWide(path);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr)
    return;
  const bool written = std::fwrite(data, 1, size, f) == size;
  std::fclose(f);
  if (written) {
    ViewLayout read;
    const bool ok = ReadLayoutBlock(wpath, read);
    Check(!ok || located);  // the file path refuses at least what the image path refuses
    if (ok)
      Check(read.Pack() == recorded.Pack());  // bytes: NaN ranges never compare equal

    VYK90::st_QDR_HeadInfo_9022 head;
    std::memcpy(&head, data, sizeof head);
    const uint64_t keep = layout_block::DataEnd(head, size);
    ViewLayout mine;
    mine.LocateSN = 4711;
    mine.curves.resize(1);
    if (WriteLayoutBlock(wpath, mine)) {
      std::vector<uint8_t> after(size + 65536);
      f = std::fopen(path.c_str(), "rb");
      Check(f != nullptr);
      after.resize(std::fread(after.data(), 1, after.size(), f));
      std::fclose(f);
      // Nothing of the data changed: the bytes after the head up to the data end are the same.
      Check(keep <= size && after.size() >= keep);
      Check(std::memcmp(after.data() + VYK90::kQdrHeadSize, data + VYK90::kQdrHeadSize,
                        keep - VYK90::kQdrHeadSize) == 0);
      ViewLayout back;
      Check(ReadLayoutBlock(wpath, back) && back == mine);
    }
  }
  std::remove(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  ViewLayout bare;
  DecodeAndRepack(data, size, bare);

  if (size >= VYK90::kQdrHeadSize) {
    VYK90::st_QDR_HeadInfo_9022 head;
    std::memcpy(&head, data, sizeof head);
    Check(layout_block::DataEnd(head, size) >= VYK90::kQdrHeadSize);
    layout_block::Location where;
    ViewLayout recorded;
    bool located = false;
    if (layout_block::LocateRecordedBlock(head, size, where)) {
      Check(where.offset >= VYK90::kQdrHeadSize && where.offset <= size &&
            where.length <= size - where.offset);
      located = DecodeAndRepack(data + where.offset, where.length, recorded) &&
                recorded.Pack().size() == where.length;
    }
    const bool format130 =
        std::memcmp(head.Magic, "TARVOX", 6) == 0 && head.QdrVer == VYK90::kQdrFormat9022;
    if (format130 && size <= (1u << 20))
      FileRoundTrip(data, size, located, recorded);
  }

  if (size > 0 && data[0] == '<') {
    TiXmlDocument doc;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ParseXmlBounded(text, XmlBounds{}, TIXML_ENCODING_LEGACY, false, doc);  // as the layout file
    const TiXmlElement* root = doc.RootElement();
    for (const TiXmlElement* e = root != nullptr ? root->FirstChildElement() : nullptr;
         e != nullptr; e = e->NextSiblingElement()) {
      ViewLayout layout;
      std::string error;
      layout.FromXml(e, error);
      TiXmlElement out("CFG_1");
      Check(layout.ToXml(&out, error));
    }
  }
  return 0;
}
