/*
 * Converts a view layout, made of curves, three column layers and six single settings, to and from
 * a packed byte form and an XML form. The bytes carry no tags, so Pack and Unpack must visit the
 * fields in the same order; Writer and Reader check the room before each copy and fix the byte
 * order. The XML form names each value, and its groups state their size, which is checked against
 * the entries present before a vector is sized. Unpack replaces the object only after a full
 * success, while FromXml fills it directly, so after a false return old and new values may be
 * mixed.
 */
#include "program/settings/view_layout.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include <tinyxml.h>

#include "program/settings/setting_text.h"

namespace {

// ---- binary form ----

class Writer {
public:
  // The buffer stays the caller's and has to outlive the writer.
  Writer(uint8_t* out, size_t capacity) : out_(out), capacity_(capacity) {}

  bool Bytes(const void* p, size_t n)
  {
    // size_ never passes capacity_, so this difference cannot wrap, whereas size_ + n could for a
    // huge n. A block that does not fit is refused whole: with 3 bytes left, a 4-byte value writes
    // nothing.
    if (n > capacity_ - size_)
      return false;
    // memcpy requires valid pointers even for zero bytes, so an empty block skips it.
    if (n != 0)
      std::memcpy(out_ + size_, p, n);
    size_ += n;
    return true;
  }
  bool U8(uint8_t v) { return Bytes(&v, 1); }
  bool U32(uint32_t v)
  {
    // Low byte first whatever the host's own order: 0x01020304 is stored as 04 03 02 01.
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    return Bytes(b, 4);
  }
  bool F64(double d)
  {
    uint64_t v;
    // The bits are copied and not converted, so the value, infinities and NaN included, comes back
    // exactly. The low half goes first, as F64 of the Reader expects.
    std::memcpy(&v, &d, 8);
    return U32(static_cast<uint32_t>(v)) && U32(static_cast<uint32_t>(v >> 32));
  }
  size_t Size() const { return size_; }

private:
  uint8_t* out_;
  size_t capacity_;
  size_t size_ = 0;
};

// Counterpart of Writer over bytes it does not own. pos_ never passes size_, so Left cannot wrap,
// and a block that does not fit leaves the position where it was.
class Reader {
public:
  Reader(const uint8_t* in, size_t size) : in_(in), size_(size) {}

  size_t Left() const { return size_ - pos_; }
  size_t Pos() const { return pos_; }
  bool Bytes(void* p, size_t n)
  {
    if (n > Left())
      return false;
    if (n != 0)
      std::memcpy(p, in_ + pos_, n);
    pos_ += n;
    return true;
  }
  bool U8(uint8_t& v) { return Bytes(&v, 1); }
  bool U32(uint32_t& v)
  {
    uint8_t b[4];
    if (!Bytes(b, 4))
      return false;
    // The top byte is widened first because an int shifted by 24 could reach the sign bit; the
    // smaller shifts fit an int.
    v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return true;
  }
  bool I32(int32_t& v)
  {
    uint32_t u;
    if (!U32(u))
      return false;
    // Keeps the 32 bits, so 0xFFFFFFFF reads as -1, the reverse of the casts to uint32_t on the
    // packing side.
    v = static_cast<int32_t>(u);
    return true;
  }
  bool F64(double& d)
  {
    uint32_t lo, hi;
    if (!U32(lo) || !U32(hi))
      return false;
    const uint64_t v = lo | (static_cast<uint64_t>(hi) << 32);
    std::memcpy(&d, &v, 8);
    return true;
  }

private:
  const uint8_t* in_;
  size_t size_;
  size_t pos_ = 0;
};

// Writes a count and then 4 + 1 + 1 + 4 + 4 = 14 bytes per column, without padding. UnpackColumns
// reads the same sequence, so the two change together.
bool PackColumns(Writer& w, const std::vector<ColumnSetting>& columns)
{
  if (columns.size() > UINT32_MAX || !w.U32(static_cast<uint32_t>(columns.size())))
    return false;
  for (const ColumnSetting& c : columns) {
    if (!w.U32(c.dwVarID) || !w.U8(c.bShow) || !w.U8(c.btUnit) ||
        !w.U32(static_cast<uint32_t>(c.btSign)) || !w.U32(c.dwWidth))
      return false;
  }
  return true;
}

bool UnpackColumns(Reader& r, std::vector<ColumnSetting>& columns)
{
  uint32_t n;
  // Bounds the count by the bytes left before the vector is sized, so a damaged count fails here
  // and not in a huge allocation. kColumnSize has to match the bytes read per entry below.
  if (!r.U32(n) || n > r.Left() / ViewLayout::kColumnSize)
    return false;
  columns.resize(n);
  for (ColumnSetting& c : columns) {
    // The entry is packed: its members may sit at any address, so each value is read into a
    // local and stored by value, never through a reference to the member.
    uint32_t varId, width;
    uint8_t show, unit;
    int32_t sign;
    if (!r.U32(varId) || !r.U8(show) || !r.U8(unit) || !r.I32(sign) || !r.U32(width))
      return false;
    c.dwVarID = varId;
    c.bShow = show;
    c.btUnit = unit;
    c.btSign = sign;
    c.dwWidth = width;
  }
  return true;
}

// ---- XML form ----

std::string UIntText(uint32_t v)
{
  return std::to_string(v);
}

// The shortest text that reads back as the same double.
std::string DoubleText(double d)
{
  char buf[64];
  // No terminator is written, so the string is cut at the returned end. The shortest form of a
  // double takes at most 24 characters, well within the buffer, and its decimal point does not
  // depend on the locale.
  const auto res = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, res.ptr);
}

// An integer text back to the same 32 bits: "4294967295" and "-1" both give -1.
uint32_t ReadBits(const char* text)
{
  // Parsing in 64 bits keeps 4294967295 from being clamped before the cut to 32. Text without a
  // leading number gives 0.
  return static_cast<uint32_t>(std::strtoll(text, nullptr, 10));
}

// A decimal number cut to an integer, kept to its low 32 bits (so the unsigned text of a
// negative value reads back as that value); out-of-range numbers give 0.
int32_t ReadCutNumber(const char* text)
{
  const double d = setting_text::ReadDouble(text);
  // The limits lie just inside plus and minus 2^63, about 9.223e18, beyond which the cast to
  // int64_t is undefined. NaN and infinity stop here too.
  if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18)
    return 0;
  // For example, 4294967294.7 is cut to 4294967294, whose low 32 bits are -2.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(d)));
}

// Attribute readers of an entry: a missing attribute reads 0 and names itself in the error.
const char* EntryAttr(const TiXmlElement* e, const char* name, std::string& error)
{
  const char* v = e->Attribute(name);
  if (v == nullptr) {
    // Names are appended, each with a space, and reading goes on. A load can therefore return true
    // and still leave the missing names in error.
    error += name;
    error += ' ';
  }
  return v;
}

uint32_t EntryU32(const TiXmlElement* e, const char* name, std::string& error)
{
  const char* v = EntryAttr(e, name, error);
  return v == nullptr ? 0 : ReadBits(v);
}

uint8_t EntryFlag(const TiXmlElement* e, const char* name, std::string& error)
{
  const char* v = EntryAttr(e, name, error);
  // Reduces the number to 0 or 1, so "2" is stored as 1.
  return v != nullptr && setting_text::ReadDouble(v) != 0 ? 1 : 0;
}

double EntryDouble(const TiXmlElement* e, const char* name, std::string& error)
{
  const char* v = EntryAttr(e, name, error);
  return v == nullptr ? 0.0 : setting_text::ReadDouble(v);
}

TiXmlElement* AddChild(TiXmlElement* parent, const std::string& name)
{
  // The parent takes ownership of the new element and deletes it with itself, so callers keep only
  // a borrowed pointer.
  TiXmlNode* n = parent->LinkEndChild(new TiXmlElement(name));
  return n != nullptr ? n->ToElement() : nullptr;
}

void ColumnsToXml(TiXmlElement* e, const char* group, const char* entry,
                  const std::vector<ColumnSetting>& columns)
{
  TiXmlElement* g = AddChild(e, group);
  // GroupSize needs this attribute; without it the whole group is refused on reading.
  g->SetAttribute("size", UIntText(static_cast<uint32_t>(columns.size())).c_str());
  for (size_t i = 0; i < columns.size(); ++i) {
    const ColumnSetting& c = columns[i];
    // The index is part of the name, as in Cycle_0 and Cycle_1, and EntriesByName::Find builds the
    // same name again.
    TiXmlElement* x = AddChild(g, std::string(entry) + "_" + std::to_string(i));
    x->SetAttribute("dwVarID", UIntText(c.dwVarID).c_str());
    x->SetAttribute("bShow", UIntText(c.bShow).c_str());
    x->SetAttribute("btUnit", UIntText(c.btUnit).c_str());
    // The sign goes out as unsigned text: -1 becomes "4294967295", which ReadBits and a cast turn
    // back into -1.
    x->SetAttribute("btSign", UIntText(static_cast<uint32_t>(c.btSign)).c_str());
    x->SetAttribute("dwWidth", UIntText(c.dwWidth).c_str());
  }
}

// The group element and its size; false (error = group name) when either is missing, the size
// is negative or names more entries than the group holds.
bool GroupSize(const TiXmlElement* e, const char* group, const TiXmlElement*& g, size_t& size,
               std::string& error)
{
  g = e->FirstChildElement(group);
  const char* s = g != nullptr ? g->Attribute("size") : nullptr;
  // A missing group or size becomes -1 and so takes the same way out as a negative size.
  long long n = s != nullptr ? std::strtoll(s, nullptr, 10) : -1;
  if (n >= 0) {
    // Counting stops at n, so surplus children are ignored. A size of 5 over three children ends
    // with 3 and is refused.
    long long children = 0;
    for (const TiXmlElement* c = g->FirstChildElement(); c != nullptr && children < n;
         c = c->NextSiblingElement())
      ++children;
    if (children < n)
      n = -1;  // an entry is missing: never size the sequence from the count alone
  }
  if (n < 0) {
    // Assigned and not appended, so attribute names gathered earlier are dropped in favour of the
    // group that ended the load.
    error = group;
    return false;
  }
  size = static_cast<size_t>(n);
  return true;
}

// The first child element of each name of a group, found in one pass over its children: looking
// each entry up by its name would take time in the square of a group's entries.
class EntriesByName {
public:
  explicit EntriesByName(const TiXmlElement* group)
  {
    // emplace leaves an existing key alone, which is what makes the first of several equal names
    // win. The keys are views of the names inside the elements, so the document must not change
    // while this object is in use.
    for (const TiXmlElement* c = group->FirstChildElement(); c != nullptr;
         c = c->NextSiblingElement())
      m_first.emplace(std::string_view(c->ValueStr()), c);
  }
  const TiXmlElement* Find(const char* entry, size_t i) const
  {
    // The joined name is a temporary that lives until the lookup is done; the iterator refers to
    // the map and not to it.
    const auto at = m_first.find(std::string(entry) + "_" + std::to_string(i));
    return at != m_first.end() ? at->second : nullptr;
  }

private:
  std::unordered_map<std::string_view, const TiXmlElement*> m_first;
};

bool ColumnsFromXml(const TiXmlElement* e, const char* group, const char* entry,
                    std::vector<ColumnSetting>& columns, std::string& error)
{
  const TiXmlElement* g;
  size_t n;
  if (!GroupSize(e, group, g, n, error))
    return false;
  columns.resize(n);
  const EntriesByName entries(g);
  for (size_t i = 0; i < n; ++i) {
    const TiXmlElement* x = entries.Find(entry, i);
    // Enough children do not prove the right names: with size 2 and the entries Cycle_0 and
    // Cycle_2, the count passes and index 1 fails here.
    if (x == nullptr) {
      error = group;
      return false;
    }
    ColumnSetting& c = columns[i];
    c.dwVarID = EntryU32(x, "dwVarID", error);
    c.bShow = EntryFlag(x, "bShow", error);
    // Only the low 8 bits are kept, so "300" would read as 44.
    c.btUnit = static_cast<uint8_t>(EntryU32(x, "btUnit", error));
    c.btSign = static_cast<int32_t>(EntryU32(x, "btSign", error));
    c.dwWidth = EntryU32(x, "dwWidth", error);
  }
  return true;
}

// Searches from the front and returns a copy, so the first of several equal ids wins and changing
// the result does not touch the layout.
ColumnSetting FindColumn(const std::vector<ColumnSetting>& columns, uint32_t id)
{
  for (const ColumnSetting& c : columns)
    if (c.dwVarID == id)
      return c;
  // Stands in for an id that no column has, so callers get a usable value and no error. The values
  // are positional and depend on the member order of ColumnSetting.
  return ColumnSetting{0, 0, 0xFF, -1, 100};
}

}  // namespace

void ViewLayout::Clear()
{
  // Swapping with an empty temporary also releases the memory, which clear() would keep. The
  // single settings, such as CycleStart, are left as they are.
  std::vector<CurveSetting>().swap(curves);
  std::vector<ColumnSetting>().swap(cycleColumns);
  std::vector<ColumnSetting>().swap(stepColumns);
  std::vector<ColumnSetting>().swap(recordColumns);
}

ColumnSetting ViewLayout::FindCycleColumn(uint32_t id) const
{
  return FindColumn(cycleColumns, id);
}

ColumnSetting ViewLayout::FindStepColumn(uint32_t id) const
{
  return FindColumn(stepColumns, id);
}

ColumnSetting ViewLayout::FindRecordColumn(uint32_t id) const
{
  return FindColumn(recordColumns, id);
}

size_t ViewLayout::Pack(uint8_t* buffer, size_t capacity) const
{
  if (buffer == nullptr)
    return 0;
  // Unpack applies the same cap, so Pack cannot produce more bytes than Unpack will look at.
  Writer w(buffer, capacity < kMaxPackedSize ? capacity : kMaxPackedSize);
  bool ok = curves.size() <= UINT32_MAX && w.U32(static_cast<uint32_t>(curves.size()));
  // The first write that fails clears ok, and the remaining writes are then skipped. The buffer
  // may hold a partial layout by that point, so its contents count only when the result is not 0.
  for (size_t i = 0; ok && i < curves.size(); ++i) {
    const CurveSetting& c = curves[i];
    ok = c.strName.size() <= UINT32_MAX && w.U32(static_cast<uint32_t>(c.strName.size())) &&
         w.Bytes(c.strName.data(), c.strName.size());
    // After the name come ten 32-bit values, ten doubles and four flags: 40 + 80 + 4 = 124 bytes
    // per curve. Unpack lists the members in this same order.
    for (uint32_t v : {c.dwVarX, c.dwVarY1, c.dwVarY2, c.dwVarY3, c.dwVarY4, c.nColorBK, c.nColorY1,
                       c.nColorY2, c.nColorY3, c.nColorY4})
      ok = ok && w.U32(v);
    for (double d : {c.dStartX, c.dEndX, c.dStartY1, c.dEndY1, c.dStartY2, c.dEndY2, c.dStartY3,
                     c.dEndY3, c.dStartY4, c.dEndY4})
      ok = ok && w.F64(d);
    for (uint8_t b : {c.bShowY1, c.bShowY2, c.bShowY3, c.bShowY4})
      ok = ok && w.U8(b);
  }
  ok = ok && PackColumns(w, cycleColumns) && PackColumns(w, stepColumns) &&
       PackColumns(w, recordColumns);
  ok = ok && w.U32(static_cast<uint32_t>(CycleStart)) && w.U32(static_cast<uint32_t>(CycleEnd)) &&
       w.U32(static_cast<uint32_t>(LocateSN)) && w.U8(iSplitterOffset) && w.U8(ABSCapacity) &&
       w.U8(ABSEnergy);
  // An empty layout still takes 31 bytes, made of four counts, three 32-bit values and three
  // single bytes, so 0 can only mean failure.
  return ok ? w.Size() : 0;
}

std::vector<uint8_t> ViewLayout::Pack() const
{
  std::vector<uint8_t> out(kMaxPackedSize);
  // Shrinks the vector from the largest allowed size to the bytes written; a failed Pack leaves it
  // empty.
  out.resize(Pack(out.data(), out.size()));
  return out;
}

size_t ViewLayout::Unpack(const uint8_t* data, size_t size)
{
  if (data == nullptr)
    return 0;
  Reader r(data, size < kMaxPackedSize ? size : kMaxPackedSize);
  // Everything is read into this local object, so each early return below leaves the current
  // layout untouched.
  ViewLayout v;
  uint32_t n;
  // Each curve needs at least its 4-byte name length and its fixed part, which bounds the count
  // before the vector is sized. kCurveFixedSize must follow any change to the fields read below.
  if (!r.U32(n) || n > r.Left() / (4 + kCurveFixedSize))
    return 0;
  v.curves.resize(n);
  for (CurveSetting& c : v.curves) {
    uint32_t len;
    // The name length is checked against the remaining bytes before the string is sized, for the
    // same reason as the count.
    if (!r.U32(len) || len > r.Left())
      return 0;
    c.strName.resize(len);
    bool ok = r.Bytes(c.strName.data(), len);
    for (uint32_t* p : {&c.dwVarX, &c.dwVarY1, &c.dwVarY2, &c.dwVarY3, &c.dwVarY4, &c.nColorBK,
                        &c.nColorY1, &c.nColorY2, &c.nColorY3, &c.nColorY4})
      ok = ok && r.U32(*p);
    for (double* p : {&c.dStartX, &c.dEndX, &c.dStartY1, &c.dEndY1, &c.dStartY2, &c.dEndY2,
                      &c.dStartY3, &c.dEndY3, &c.dStartY4, &c.dEndY4})
      ok = ok && r.F64(*p);
    for (uint8_t* p : {&c.bShowY1, &c.bShowY2, &c.bShowY3, &c.bShowY4})
      ok = ok && r.U8(*p);
    if (!ok)
      return 0;
  }
  if (!UnpackColumns(r, v.cycleColumns) || !UnpackColumns(r, v.stepColumns) ||
      !UnpackColumns(r, v.recordColumns))
    return 0;
  if (!r.I32(v.CycleStart) || !r.I32(v.CycleEnd) || !r.I32(v.LocateSN) ||
      !r.U8(v.iSplitterOffset) || !r.U8(v.ABSCapacity) || !r.U8(v.ABSEnergy))
    return 0;
  *this = std::move(v);
  // The number of bytes used, which may be less than size: bytes after the layout are no error,
  // and a caller can go on reading from there.
  return r.Pos();
}

bool ViewLayout::ToXml(TiXmlElement* e, std::string& error) const
{
  if (e == nullptr) {
    error = "pNode 节点为空";
    return false;
  }
  // Groups are appended, so a second call on the same element adds a second CurveGroup, and
  // FromXml would read the first one.
  TiXmlElement* g = AddChild(e, "CurveGroup");
  g->SetAttribute("size", UIntText(static_cast<uint32_t>(curves.size())).c_str());
  for (size_t i = 0; i < curves.size(); ++i) {
    const CurveSetting& c = curves[i];
    TiXmlElement* x = AddChild(g, "Curve_" + std::to_string(i));
    x->SetAttribute("strName", c.strName.c_str());
    const std::pair<const char*, uint32_t> ints[] = {
        {"dwVarX", c.dwVarX},     {"dwVarY1", c.dwVarY1},   {"dwVarY2", c.dwVarY2},
        {"dwVarY3", c.dwVarY3},   {"dwVarY4", c.dwVarY4},   {"nColorBK", c.nColorBK},
        {"nColorY1", c.nColorY1}, {"nColorY2", c.nColorY2}, {"nColorY3", c.nColorY3},
        {"nColorY4", c.nColorY4}};
    for (const auto& [name, v] : ints)
      x->SetAttribute(name, UIntText(v).c_str());
    const std::pair<const char*, double> reals[] = {{"dStartX", c.dStartX},   {"dEndX", c.dEndX},
                                                    {"dStartY1", c.dStartY1}, {"dEndY1", c.dEndY1},
                                                    {"dStartY2", c.dStartY2}, {"dEndY2", c.dEndY2},
                                                    {"dStartY3", c.dStartY3}, {"dEndY3", c.dEndY3},
                                                    {"dStartY4", c.dStartY4}, {"dEndY4", c.dEndY4}};
    for (const auto& [name, v] : reals)
      x->SetAttribute(name, DoubleText(v).c_str());
    const std::pair<const char*, uint8_t> flags[] = {{"bShowY1", c.bShowY1},
                                                     {"bShowY2", c.bShowY2},
                                                     {"bShowY3", c.bShowY3},
                                                     {"bShowY4", c.bShowY4}};
    for (const auto& [name, v] : flags)
      x->SetAttribute(name, UIntText(v).c_str());
  }
  ColumnsToXml(e, "CycleLayer", "Cycle", cycleColumns);
  ColumnsToXml(e, "StepLayer", "Step", stepColumns);
  ColumnsToXml(e, "RecordLayer", "Record", recordColumns);
  // A CycleStart of -1 is written as "4294967295", which ReadCutNumber brings back to -1 through
  // its low 32 bits.
  e->SetAttribute("CycleStart", UIntText(static_cast<uint32_t>(CycleStart)).c_str());
  e->SetAttribute("CycleEnd", UIntText(static_cast<uint32_t>(CycleEnd)).c_str());
  e->SetAttribute("LocateSN", UIntText(static_cast<uint32_t>(LocateSN)).c_str());
  e->SetAttribute("iSplitterOffset", UIntText(iSplitterOffset).c_str());
  e->SetAttribute("ABSCapacity", UIntText(ABSCapacity).c_str());
  e->SetAttribute("ABSEnergy", UIntText(ABSEnergy).c_str());
  return true;
}

bool ViewLayout::FromXml(const TiXmlElement* e, std::string& error)
{
  if (e == nullptr) {
    error = "pNode 为空";
    return false;
  }
  const TiXmlElement* g;
  size_t n;
  if (!GroupSize(e, "CurveGroup", g, n, error))
    return false;
  // Entries already in the vector are reused, and each of their fields is then overwritten: a
  // missing attribute gives 0 or an empty name, never the old value.
  curves.resize(n);
  const EntriesByName entries(g);
  for (size_t i = 0; i < n; ++i) {
    const TiXmlElement* x = entries.Find("Curve", i);
    if (x == nullptr) {
      error = "CurveGroup";
      return false;
    }
    CurveSetting& c = curves[i];
    const char* name = EntryAttr(x, "strName", error);
    c.strName = name != nullptr ? name : "";
    for (auto [attr, p] : {std::pair{"dwVarX", &c.dwVarX},
                           {"dwVarY1", &c.dwVarY1},
                           {"dwVarY2", &c.dwVarY2},
                           {"dwVarY3", &c.dwVarY3},
                           {"dwVarY4", &c.dwVarY4},
                           {"nColorBK", &c.nColorBK},
                           {"nColorY1", &c.nColorY1},
                           {"nColorY2", &c.nColorY2},
                           {"nColorY3", &c.nColorY3},
                           {"nColorY4", &c.nColorY4}})
      *p = EntryU32(x, attr, error);
    for (auto [attr, p] : {std::pair{"dStartX", &c.dStartX},
                           {"dEndX", &c.dEndX},
                           {"dStartY1", &c.dStartY1},
                           {"dEndY1", &c.dEndY1},
                           {"dStartY2", &c.dStartY2},
                           {"dEndY2", &c.dEndY2},
                           {"dStartY3", &c.dStartY3},
                           {"dEndY3", &c.dEndY3},
                           {"dStartY4", &c.dStartY4},
                           {"dEndY4", &c.dEndY4}})
      *p = EntryDouble(x, attr, error);
    for (auto [attr, p] : {std::pair{"bShowY1", &c.bShowY1},
                           {"bShowY2", &c.bShowY2},
                           {"bShowY3", &c.bShowY3},
                           {"bShowY4", &c.bShowY4}})
      *p = EntryFlag(x, attr, error);
  }
  // The layers are read in turn and the first one that fails ends the load, with its group name in
  // error.
  if (!ColumnsFromXml(e, "CycleLayer", "Cycle", cycleColumns, error) ||
      !ColumnsFromXml(e, "StepLayer", "Step", stepColumns, error) ||
      !ColumnsFromXml(e, "RecordLayer", "Record", recordColumns, error))
    return false;

  // Unlike the attributes of an entry, these six are required: the first one missing ends the
  // load. The order of the names must match the cases of the switch below.
  const char* names[] = {"CycleStart",      "CycleEnd",    "LocateSN",
                         "iSplitterOffset", "ABSCapacity", "ABSEnergy"};
  const char* values[6];
  for (int i = 0; i < 6; ++i) {
    values[i] = e->Attribute(names[i]);
    if (values[i] == nullptr) {
      error = names[i];
      return false;
    }
    // The cycle bounds accept a decimal text and drop the fraction, so "12.9" gives 12. The
    // splitter offset keeps the low 8 bits, and the last two are reduced to 0 or 1.
    switch (i) {
      case 0: CycleStart = ReadCutNumber(values[i]); break;
      case 1: CycleEnd = ReadCutNumber(values[i]); break;
      case 2: LocateSN = static_cast<int32_t>(ReadBits(values[i])); break;
      case 3: iSplitterOffset = static_cast<uint8_t>(ReadBits(values[i])); break;
      case 4: ABSCapacity = setting_text::ReadDouble(values[i]) != 0 ? 1 : 0; break;
      case 5: ABSEnergy = setting_text::ReadDouble(values[i]) != 0 ? 1 : 0; break;
    }
  }
  return true;
}
