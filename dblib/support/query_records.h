// The records of the condition search: QueryCnd, the conditions a caller states, and
// QueryResult, one test the search found.
//
// QueryCnd is filled by the caller and only read by the library. Condition kinds are numbered
// bits in a chain of six condition words: bits 0 to 30 of word w stand for kinds 32(w-1)+1 to
// 32(w-1)+31, and bit 31 says that the next word is in use; the multiples of 32 name the words
// and are no conditions. The kinds the search knows:
//   1 channels (unit id, physical channel)   7 middle-machine device numbers
//   2 creators      3 batches                8 device names (no effect)
//   4 descriptions (battery model and step name)
//   5 barcodes (matched against the barcode tables)
//   6 middle-machine serial numbers (ignored when kind 7 is set)
//   9 join the text conditions with OR      10/11 earliest / latest start time
//  12 row limit
// Texts are code page 936. The records are plain values (standard containers, no packing): they
// cross the interface in memory between hosts built with this header.
//
// QueryResult keeps a test's channel key, its test information and its barcode block; Pack
// writes the 486-byte (plus 42 per barcode entry) packed form of the paging search.
//
// All functions are pure: any thread, no state, no log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/barcode.h"
#include "records/chl_identity.h"
#include "records/test_info.h"

// One channel of condition kind 1; a 0 field leaves that part of the channel open.
struct QueryCndChl {
  uint8_t m_UnitId = 0;
  uint8_t m_PhyChlId = 0;
  uint8_t m_Reserved = 0;  // not read
};

enum QueryCndType : uint32_t {
  eCnd_Bitmap1 = 0,
  eCnd_ChlID = 1,
  eCnd_Creator = 2,
  eCnd_Batch = 3,
  eCnd_Desc = 4,
  eCnd_Barcode = 5,
  eCnd_PrdSN = 6,
  eCnd_DevId = 7,
  eCnd_DevName = 8,
  eCnd_BlurCnd = 9,
  eCnd_TestBgnTime = 10,
  eCnd_TestEndTime = 11,
  eCnd_RcrdCountLimit = 12,
  eCnd_Bitmap2 = 32,
  eCnd_Bitmap3 = 64,
  eCnd_Bitmap4 = 96,
  eCnd_Bitmap5 = 128,
  eCnd_Bitmap6 = 160,
};

struct QueryCnd {
  uint16_t m_Reserved = 0;  // not read
  uint16_t m_Len = 0;       // only logged
  uint32_t m_Bitmap1 = 0;
  std::vector<QueryCndChl> m_ChlIDs;
  std::vector<std::string> m_Creators;
  std::vector<std::string> m_Batches;
  std::vector<std::string> m_Descs;
  std::vector<std::string> m_Barcodes;
  std::vector<std::string> m_PrdSNs;
  std::vector<uint32_t> m_DevIds;
  std::vector<std::string> m_DevNames;  // no effect
  std::vector<std::string> m_BlurCnds;  // only logged; the kind's bit alone switches to OR
  uint64_t m_TestBgnTime = 0;           // microseconds since 1970, bounds the start time
  uint64_t m_TestEndTime = 0;           // bounds the start time too
  uint32_t m_RcrdCountLimit = 0;
  uint8_t m_KeepAll = 0;  // the unpaged search keeps its merged answer uncut
  uint32_t m_Bitmap2 = 0;
  uint32_t m_Bitmap3 = 0;
  uint32_t m_Bitmap4 = 0;
  uint32_t m_Bitmap5 = 0;
  uint32_t m_Bitmap6 = 0;

  // Sets the bit of a kind in the first word (kinds 1 to 31).
  void SetCnd(uint32_t kind) { m_Bitmap1 |= 1u << ((kind - 1) & 31u); }
  // Whether the kind's bit is set: false for the word markers, below 0 and above 160, and for a
  // kind of word w > 1 unless every earlier word has bit 31 set. Word 6 is never tested.
  bool HasCnd(int32_t kind) const;
  // The set condition bits: bits 0 to 30 of each word, going on to the next word while the word
  // just counted has bit 31 set.
  int32_t GetCndCount() const;
  // The listed kinds in display order: 1, 2, 3, 4, 5, 7, 6, 9, 10, 11, 12.
  static std::vector<uint32_t> GetAllTypes();
  // Those of GetAllTypes whose bit is set, in the same order.
  std::vector<uint32_t> GetSetTypes() const;
  // The log line of one kind ("" for kinds without one).
  std::string CndToStr(uint32_t kind) const;
  // The log text of the whole record: the length and count line, the six words, one line per
  // set kind.
  std::string ToStr() const;

private:
  uint32_t Word(int w) const;
};

struct QueryResult {
  uint32_t m_Reserved = 0;  // not packed
  VYK90::ChlTestIdS m_ChlTestId;
  VYK90::TestInfo m_TestInfo;
  VYK90::ChlBarcodeS m_Barcode;

  void Clear();
  // Packed form: the channel key's 19-byte query form, the 385-byte test information, the
  // barcode block (82 bytes plus 42 per entry). Returns the bytes written, or 0 with the reason
  // in `error` when the room left for a part is too small (the parts before it stay written).
  uint32_t Pack(uint8_t* buf, uint32_t room, std::string& error) const;
};
