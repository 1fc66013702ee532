/*
 * Checks that a view layout survives being written and read back, both as packed bytes and as
 * TinyXML elements, and that damaged or oversized input is refused. Several tests share
 * SampleLayout, whose values are picked to break careless conversions, so a change there shifts
 * the sizes, offsets and texts expected further down. The tests hold no common state, since each
 * builds its own layouts and elements in memory. The binary tests compare exact byte positions,
 * while the XML tests damage a written element and then look at the result and error text.
 */
#include "program/settings/view_layout.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <functional>

namespace {

// A layout with something in every field: two curves, columns in every layer.
ViewLayout SampleLayout()
{
  ViewLayout v;
  CurveSetting a;
  a.strName = "曲线一";  // code page 936 bytes
  a.dwVarX = 0x01500012;
  a.dwVarY1 = 0x01700024;
  a.dwVarY4 = 0xFFFFFFFF;
  a.nColorBK = 0xFFFFFF;
  a.nColorY1 = 255;
  // These ranges do not fit a seven-character number, so the XML round trip passes only if the
  // text keeps the full double.
  a.dStartX = -12345678.9;
  a.dEndX = 1e12;
  a.dStartY1 = 0.000123456789;
  a.dEndY4 = 4.25;
  a.bShowY1 = 1;
  a.bShowY3 = 1;
  CurveSetting b;
  b.strName = "V";
  b.dEndY2 = 3.5;
  v.curves = {a, b};
  // Braces follow the member order id, shown, unit, sign, width: the second column is hidden, with
  // unit 0, sign 7 and width 80.
  v.cycleColumns = {{0x0D400003, 1, 0xFF, -1, 100}, {0x0D400004, 0, 0, 7, 80}};
  v.stepColumns = {{0x0E400001, 1, 2, -2, 120}};
  v.recordColumns = {
      {0x0140000A, 1, 0xFF, -1, 60}, {0x0F400010, 0, 0, 0, 200}, {0x01700023, 1, 1, 1, 90}};
  v.CycleStart = -1;
  v.CycleEnd = 41;
  v.LocateSN = 123456;
  v.iSplitterOffset = 35;
  v.ABSCapacity = 0;
  v.ABSEnergy = 1;
  return v;
}

TEST(ViewLayout, OneCurveWithOneCharacterNamePacksTo160Bytes)
{
  ViewLayout v;
  CurveSetting c;
  c.strName = "A";
  v.curves.push_back(c);
  const std::vector<uint8_t> bytes = v.Pack();
  ASSERT_EQ(bytes.size(), 160u);  // 4 + (4 + 1 + 124) + 3 x 4 + 15
  // The tail: three empty layers, the range, the splitter share and both flags.
  EXPECT_EQ(bytes[8], 'A');
  // The 15-byte tail starts at 4 + 129 + 12 = 145; three 4-byte integers take it to 157, where the
  // splitter byte lies.
  EXPECT_EQ(bytes[160 - 3], 50);
  EXPECT_EQ(bytes[160 - 2], 1);
  EXPECT_EQ(bytes[160 - 1], 1);

  ViewLayout back;
  // Moved off its default of 50, so the comparison below fails if Unpack leaves this field alone.
  back.iSplitterOffset = 0;
  EXPECT_EQ(back.Unpack(bytes.data(), bytes.size()), 160u);
  EXPECT_EQ(back, v);
}

TEST(ViewLayout, BinaryFormIsLittleEndianAndRoundTrips)
{
  const ViewLayout v = SampleLayout();
  const std::vector<uint8_t> bytes = v.Pack();
  // The first name counts as 6 bytes, two per character in code page 936. Saving this source as
  // UTF-8 would make it 9 and break the sizes here.
  const size_t curvesSize = 4 + (4 + 6 + 124) + (4 + 1 + 124);
  ASSERT_EQ(bytes.size(), curvesSize + 4 + 2 * 14 + 4 + 14 + 4 + 3 * 14 + 15);
  // First cycle column right after the curves and its count.
  const uint8_t column[14] = {0x03, 0x00, 0x40, 0x0D, 1, 0xFF, 0xFF,
                              0xFF, 0xFF, 0xFF, 100,  0, 0,    0};
  EXPECT_EQ(
      std::vector<uint8_t>(bytes.begin() + curvesSize + 4, bytes.begin() + curvesSize + 4 + 14),
      std::vector<uint8_t>(column, column + 14));

  ViewLayout back;
  ASSERT_EQ(back.Unpack(bytes.data(), bytes.size()), bytes.size());
  EXPECT_EQ(back, v);
  // Extra bytes after a block are not consumed.
  std::vector<uint8_t> longer = bytes;
  longer.resize(bytes.size() + 10, 0xAB);
  EXPECT_EQ(back.Unpack(longer.data(), longer.size()), bytes.size());
}

TEST(ViewLayout, UnpackNeverReadsPastItsInput)
{
  const std::vector<uint8_t> bytes = SampleLayout().Pack();
  for (size_t n = 0; n < bytes.size(); ++n) {
    ViewLayout v;
    // 77 is neither the default 0 nor the sample's 123456, so both a reset and a partial write
    // would show.
    v.LocateSN = 77;
    EXPECT_EQ(v.Unpack(bytes.data(), n), 0u) << n;
    EXPECT_EQ(v.LocateSN, 77) << "a failed decode leaves the layout as it was";
  }
  // Counts and lengths far beyond the input.
  const uint8_t hugeCurves[] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  // One curve whose name claims 0x7FFFFFFF bytes while a single byte follows; adding the fixed 124
  // to that length would overflow a signed 32-bit integer.
  const uint8_t hugeName[] = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'x'};
  const uint8_t hugeColumns[] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0};
  ViewLayout v;
  EXPECT_EQ(v.Unpack(hugeCurves, sizeof hugeCurves), 0u);
  EXPECT_EQ(v.Unpack(hugeName, sizeof hugeName), 0u);
  EXPECT_EQ(v.Unpack(hugeColumns, sizeof hugeColumns), 0u);
  EXPECT_EQ(v.Unpack(nullptr, 100), 0u);
}

TEST(ViewLayout, PackRefusesMoreThan64KiB)
{
  ViewLayout v;
  CurveSetting c;
  // The name gets 65,377 characters, and the other 159 bytes fill the form up to the limit, which
  // is itself still allowed; one more character must give an empty result.
  c.strName.assign(65536 - 4 - 4 - 124 - 12 - 15, 'n');  // exactly 65,536 bytes
  v.curves.push_back(c);
  EXPECT_EQ(v.Pack().size(), 65536u);
  v.curves[0].strName += 'n';
  EXPECT_TRUE(v.Pack().empty());
  uint8_t small[100];
  EXPECT_EQ(SampleLayout().Pack(small, sizeof small), 0u);
}

TEST(ViewLayout, FindColumnAndReset)
{
  const ViewLayout v = SampleLayout();
  EXPECT_EQ(v.FindRecordColumn(0x0F400010), (ColumnSetting{0x0F400010, 0, 0, 0, 200}));
  // The braces make an aligned copy, because gtest takes its arguments by reference and this
  // member sits at offset 10 of a packed struct.
  EXPECT_EQ(uint32_t{v.FindStepColumn(0x0E400001).dwWidth}, 120u);
  EXPECT_EQ(int32_t{v.FindCycleColumn(0x0D400004).btSign}, 7);
  const ColumnSetting none = v.FindRecordColumn(0x01700099);
  EXPECT_EQ(none, (ColumnSetting{0, 0, 0xFF, -1, 100}));

  ViewLayout r = v;
  r.Reset();
  EXPECT_EQ(r, ViewLayout());
  EXPECT_EQ(r.iSplitterOffset, 50);
  EXPECT_EQ(r.ABSCapacity, 1);
  EXPECT_EQ(r.ABSEnergy, 1);
}

TEST(ViewLayout, XmlFormRoundTripsEveryValue)
{
  const ViewLayout v = SampleLayout();
  TiXmlElement e("CFG_1");
  std::string error;
  ASSERT_TRUE(v.ToXml(&e, error));
  EXPECT_STREQ(e.Attribute("CycleStart"), "4294967295");
  const TiXmlElement* cycle0 = e.FirstChildElement("CycleLayer")->FirstChildElement("Cycle_0");
  EXPECT_STREQ(cycle0->Attribute("btSign"), "4294967295");
  const TiXmlElement* curve0 = e.FirstChildElement("CurveGroup")->FirstChildElement("Curve_0");
  EXPECT_STREQ(curve0->Attribute("dStartX"), "-12345678.9");
  EXPECT_STREQ(curve0->Attribute("strName"), "曲线一");
  EXPECT_STREQ(curve0->FirstAttribute()->Name(), "strName");
  EXPECT_STREQ(e.FirstChildElement("CurveGroup")->Attribute("size"), "2");

  ViewLayout back;
  ASSERT_TRUE(back.FromXml(&e, error)) << error;
  EXPECT_EQ(back, v);
}

TEST(ViewLayout, XmlReadFailures)
{
  TiXmlElement full("E");
  std::string error;
  ASSERT_TRUE(SampleLayout().ToXml(&full, error));

  const struct {
    const char* what;
    std::function<void(TiXmlElement&)> damage;
    const char* error;
  } cases[] = {
      {"no curve group", [](TiXmlElement& e) { e.RemoveChild(e.FirstChildElement("CurveGroup")); },
       "CurveGroup"},
      {"negative size",
       [](TiXmlElement& e) { e.FirstChildElement("StepLayer")->SetAttribute("size", "-1"); },
       "StepLayer"},
      {"size beyond the entries",
       [](TiXmlElement& e) {
         // Only three entries exist, so the read has to fail on the claimed size instead of making
         // room for two billion columns.
         e.FirstChildElement("RecordLayer")->SetAttribute("size", "2000000000");
       },
       "RecordLayer"},
      {"missing entry",
       [](TiXmlElement& e) {
         TiXmlElement* g = e.FirstChildElement("CycleLayer");
         // Renaming keeps two children under a size of 2, so a mere count would pass; the entry
         // must be looked up by its name.
         g->FirstChildElement("Cycle_1")->SetValue("Other_1");
       },
       "CycleLayer"},
      {"missing attribute of E", [](TiXmlElement& e) { e.RemoveAttribute("LocateSN"); },
       "LocateSN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Copying a TiXmlElement clones its children and attributes, so the damage of one case does
    // not reach the next.
    TiXmlElement e = full;
    c.damage(e);
    ViewLayout v;
    std::string err;
    EXPECT_FALSE(v.FromXml(&e, err));
    EXPECT_EQ(err, c.error);
  }

  // A missing attribute of an entry reads 0, names itself and does not fail the read.
  TiXmlElement e = full;
  e.FirstChildElement("StepLayer")->FirstChildElement("Step_0")->RemoveAttribute("dwWidth");
  ViewLayout v;
  std::string err;
  EXPECT_TRUE(v.FromXml(&e, err));
  EXPECT_NE(err.find("dwWidth"), std::string::npos);
  // The sample's 120 becomes 0, not the width of 100 that a failed column lookup returns.
  EXPECT_EQ(uint32_t{v.stepColumns[0].dwWidth}, 0u);

  EXPECT_FALSE(v.FromXml(nullptr, err));
  // err still holds the dwWidth text from the read above, so equality also requires that the null
  // error replaces it.
  EXPECT_EQ(err, "pNode 为空");
  EXPECT_FALSE(SampleLayout().ToXml(nullptr, err));
  EXPECT_EQ(err, "pNode 节点为空");
}

TEST(ViewLayout, XmlReadsTheSevenCharacterNumberForm)
{
  // Layout files of earlier versions carry ranges as seven right-aligned characters.
  TiXmlElement e("E");
  std::string error;
  ViewLayout v;
  v.curves.resize(1);
  ASSERT_TRUE(v.ToXml(&e, error));
  TiXmlElement* curve = e.FirstChildElement("CurveGroup")->FirstChildElement("Curve_0");
  curve->SetAttribute("dStartX", "-1.5000");
  curve->SetAttribute("dEndX", "   12.5");
  curve->SetAttribute("bShowY2", "7");
  // The fraction is cut off, not rounded: 12.9 reads as 12.
  e.SetAttribute("CycleEnd", "12.9");
  ViewLayout back;
  ASSERT_TRUE(back.FromXml(&e, error));
  EXPECT_EQ(back.curves[0].dStartX, -1.5);
  EXPECT_EQ(back.curves[0].dEndX, 12.5);
  EXPECT_EQ(back.curves[0].bShowY2, 1);
  EXPECT_EQ(back.CycleEnd, 12);
}

}  // namespace
