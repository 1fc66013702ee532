// The view layout of one test-data file: curve settings, the column settings of the three grid
// layers (cycle, step, record), the cycle range and a few display switches; with its binary form
// (the block at the end of a test-data file) and its XML form (an element of the layout file).
//
// Binary form, little-endian, no padding, at most kMaxPackedSize bytes:
//   u32 N, then N curve entries:
//     u32 L, L name bytes (code page 936, no terminator),
//     u32 dwVarX, dwVarY1..dwVarY4, u32 nColorBK, nColorY1..nColorY4,
//     f64 dStartX, dEndX, dStartY1, dEndY1, .. dStartY4, dEndY4, u8 bShowY1..bShowY4
//     (4 + L + 124 bytes)
//   u32 count + count x 14-byte ColumnSetting, for the cycle, the step and the record layer
//   i32 CycleStart, i32 CycleEnd, i32 LocateSN, u8 iSplitterOffset, u8 ABSCapacity, u8 ABSEnergy
//
// XML form on an element E: children "CurveGroup", "CycleLayer", "StepLayer", "RecordLayer",
// each with "size" and the entries "Curve_%d" / "Cycle_%d" / "Step_%d" / "Record_%d" (0-based);
// then the attributes CycleStart, CycleEnd, LocateSN, iSplitterOffset, ABSCapacity, ABSEnergy of
// E. Integers are the unsigned decimal text of their 32 bits ("4294967295" for -1); axis ranges
// the shortest decimal text that reads back as the same double.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TiXmlElement;

// One curve panel's setting. A new setting has an empty name and every number 0.
struct CurveSetting {
  std::string strName;  // code page 936
  uint32_t dwVarX = 0, dwVarY1 = 0, dwVarY2 = 0, dwVarY3 = 0, dwVarY4 = 0;
  uint32_t nColorBK = 0, nColorY1 = 0, nColorY2 = 0, nColorY3 = 0, nColorY4 = 0;  // 0x00BBGGRR
  double dStartX = 0, dEndX = 0, dStartY1 = 0, dEndY1 = 0, dStartY2 = 0, dEndY2 = 0;
  double dStartY3 = 0, dEndY3 = 0, dStartY4 = 0, dEndY4 = 0;
  uint8_t bShowY1 = 0, bShowY2 = 0, bShowY3 = 0, bShowY4 = 0;

  void Assign(const CurveSetting& other) { *this = other; }
  bool operator==(const CurveSetting&) const = default;
};

// One grid column; in the binary form it takes 14 bytes with no padding.
#pragma pack(push, 1)
struct ColumnSetting {
  uint32_t dwVarID = 0;  // column id
  uint8_t bShow = 0;     // shown
  uint8_t btUnit = 0;    // unit choice; 0xFF none
  int32_t btSign = 0;
  uint32_t dwWidth = 0;

  bool operator==(const ColumnSetting&) const = default;
};
#pragma pack(pop)
static_assert(sizeof(ColumnSetting) == 14);
static_assert(offsetof(ColumnSetting, bShow) == 4);
static_assert(offsetof(ColumnSetting, btUnit) == 5);
static_assert(offsetof(ColumnSetting, btSign) == 6);
static_assert(offsetof(ColumnSetting, dwWidth) == 10);

struct ViewLayout {
  static constexpr size_t kMaxPackedSize = 65536;
  static constexpr size_t kCurveFixedSize = 124;  // a curve entry without its name and length
  static constexpr size_t kColumnSize = 14;

  std::vector<CurveSetting> curves;
  std::vector<ColumnSetting> cycleColumns;
  std::vector<ColumnSetting> stepColumns;
  std::vector<ColumnSetting> recordColumns;
  int32_t CycleStart = 0;
  int32_t CycleEnd = 0;
  int32_t LocateSN = 0;
  uint8_t iSplitterOffset = 50;
  uint8_t ABSCapacity = 1;
  uint8_t ABSEnergy = 1;

  ViewLayout() = default;
  ViewLayout(const ViewLayout&) = default;
  ViewLayout(ViewLayout&&) noexcept = default;
  ViewLayout& operator=(const ViewLayout&) = default;
  ViewLayout& operator=(ViewLayout&& other) noexcept = default;
  bool operator==(const ViewLayout&) const = default;

  void Reset() { *this = ViewLayout(); }  // every field to its reset value
  void Clear();                           // releases the four sequences

  // The first setting of the layer with that column id; otherwise {0, 0, 0xFF, -1, 100}.
  ColumnSetting FindCycleColumn(uint32_t id) const;
  ColumnSetting FindStepColumn(uint32_t id) const;
  ColumnSetting FindRecordColumn(uint32_t id) const;

  // The binary form into buffer (room for capacity bytes): the bytes written, or 0 (nothing
  // written) when it would exceed min(capacity, kMaxPackedSize).
  size_t Pack(uint8_t* buffer, size_t capacity) const;
  std::vector<uint8_t> Pack() const;  // empty when the form would exceed kMaxPackedSize
  // Reads a binary form from the first `size` bytes of data. The bytes consumed; 0 when a count
  // or length points past the data (or past kMaxPackedSize), and then the layout is unchanged.
  size_t Unpack(const uint8_t* data, size_t size);

  // The XML form into / from an element. Errors are narrow texts: "pNode 节点为空" (writing) or
  // "pNode 为空" (reading) for a null element; the name of a missing group or of a missing
  // attribute of E when reading fails (what was read stays). A missing attribute of an entry
  // reads as 0 and adds its name to the error text without failing.
  bool ToXml(TiXmlElement* e, std::string& error) const;
  bool FromXml(const TiXmlElement* e, std::string& error);
};
