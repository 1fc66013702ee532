// The table of the view layouts of the 20 files most recently closed, and its layout file
// "KETRIN_CUSTOMCFG.xml":
//
//   <?xml version="1.0" encoding="GB2312" ?>
//   <root>
//       <CFG_1 codeCRC="..." TimeStamp="..." CycleStart=... >  (a ViewLayout's XML form)
//       ...
//       <CFG_20 .../>
//   </root>
//
// Slot i of the table is the element "CFG_<i+1>". A file is known by its 32-bit key; a free slot
// has key 0 and time stamp 0. The file is read and written byte for byte in the legacy 8-bit
// encoding its declaration names (code page 936 texts); paths are UTF-8.
//
// The table belongs to the viewer parameters and to the user-interface thread; it has no lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "program/settings/view_layout.h"

struct LayoutSlot {
  int32_t key = 0;         // written as codeCRC
  uint64_t timeStamp = 0;  // microseconds since 1970-01-01
  ViewLayout layout;
};

class CLayoutTable {
public:
  static constexpr size_t kSlots = 20;
  static constexpr const char* kTemplate =
      "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<root></root>";

  // Fills the slots from the file, CFG_1 onwards, stopping at the first element that is missing
  // or lacks codeCRC or TimeStamp. A missing file or root leaves the table unchanged, and so does a
  // file the bounded XML entry refuses (logged with its cause).
  void Load(const std::string& path);

  // A copy of the layout of the first slot with the key; a reset layout when there is none.
  ViewLayout Find(int32_t key) const;

  // Stores a layout: the slot that has the key, or else the slot with the least time stamp (a
  // free one first, the lowest index among equals) takes the key, the layout and the time stamp
  // `now`. Then the slot's element in the file is rewritten with codeCRC = key and TimeStamp =
  // `closeTime`; a file that no one may write is left as it is (logged), and one that does not
  // read is first kept as "<path>.bak" (not written when that fails). The result of saving the
  // file.
  bool Save(const std::string& path, int32_t key, uint64_t closeTime, const ViewLayout& layout,
            uint64_t now);

  const std::array<LayoutSlot, kSlots>& Slots() const { return m_slots; }

private:
  std::array<LayoutSlot, kSlots> m_slots;
};
