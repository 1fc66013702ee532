/*
 * Reads an .xlsx template into a workbook model. Control runs from the root relationships to the
 * workbook part, then to the shared strings and styles that its relationships name, and last to
 * the sheets, whose cells refer to both by index. Parts arrive through a reader callback, which
 * for a file on disk is served by minizip. One budget object travels through the whole load and
 * charges parts, rows, cells, merges, styles and copied text. The walkers do not report running
 * out themselves, so the loader has to ask the budget after each of them.
 */
#include "toolkit/workbook/xlsx_template.h"

#include <tinyxml.h>
#include <unzip.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "common/xml_text.h"
#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "platform/base/file_io.h"

namespace NS_ZEQ {

namespace {

// What one template may make the reader do; a template beyond any bound is refused. Report
// templates are a few sheets of a few hundred cells.
constexpr uint64_t kMaxPartBytes = 4ull << 20;       // inflated bytes of one part
// Four parts at the full 4 MiB use this up exactly; after them even one more byte of XML refuses
// the template. The charge comes after a part is inflated, so one further part can be in memory
// when the bound trips.
constexpr uint64_t kMaxTemplateBytes = 16ull << 20;  // inflated bytes of all parts read
constexpr int kMaxTemplateSheets = 255;
constexpr uint64_t kMaxTemplateRows = 1u << 16;
constexpr uint64_t kMaxTemplateCells = 1u << 19;   // cells and column widths
// With 8,192 regions, checking each against the ones before it comes to about 33.5 million
// comparisons, the most a template can cause.
constexpr uint64_t kMaxTemplateMerges = 1u << 13;  // each new one is checked against the others
// Style records (number formats, fonts, fills, borders, cell formats) of the styles part.
constexpr uint64_t kMaxTemplateStyles = 1u << 16;
// Bytes of text the reader copies out of the parts: a cell's text, a cell format's font name and
// number format. A shared string or a format is stored once in its part but copied once per cell
// or cell format that refers to it, so this, not the part cap, bounds what those copies take.
constexpr uint64_t kMaxTemplateTextBytes = 32ull << 20;
constexpr int kTemplateLogKey = 0;
constexpr char kTextBoundCause[] = "文本过多";
constexpr char kRootRels[] = "_rels/.rels";
constexpr char kDefaultWorkbook[] = "xl/workbook.xml";
// Relationship types are compared by their ending, because the URI in front of it differs between
// the transitional and strict forms of the format.
constexpr char kOfficeDocumentType[] = "/officeDocument";
constexpr char kSharedStringsType[] = "/sharedStrings";
constexpr char kStylesType[] = "/styles";

// libxlsxwriter's border style numbers, in the order of the package's names.
const std::map<std::string, uint8_t> kBorderStyles = {
    {"thin", 1},         {"medium", 2},         {"dashed", 3},      {"dotted", 4},
    {"thick", 5},        {"double", 6},         {"hair", 7},        {"mediumDashed", 8},
    {"dashDot", 9},      {"mediumDashDot", 10}, {"dashDotDot", 11}, {"mediumDashDotDot", 12},
    {"slantDashDot", 13}};

// Names that are not listed, such as "general" or "justify", end up as 0 in Styles::Read, which is
// no explicit alignment. "centerContinuous" is taken as plain centring.
const std::map<std::string, uint8_t> kHorizontal = {
    {"left", 1}, {"center", 2}, {"centerContinuous", 2}, {"right", 3}};
const std::map<std::string, uint8_t> kVertical = {{"top", 1}, {"center", 2}, {"bottom", 3}};

// ---------------------------------------------------------------------------------------------
// Small XML helpers

// A part through the bounded XML entry; why receives the cause of a refusal.
bool ParseXml(const std::string& text, TiXmlDocument& doc, XmlRefusal* why = nullptr)
{
  XmlBounds bounds;
  bounds.maxBytes = kMaxPartBytes;
  const XmlRefusal parsed = ParseXmlBounded(text, bounds, TIXML_ENCODING_UTF8, false, doc);
  if (why != nullptr)
    *why = parsed;
  // A document without a root element is refused as well, so after true the callers may use
  // RootElement() without a null check.
  return parsed == XmlRefusal::kNone && doc.RootElement();
}

// The work left to a template's reading, one per load.
class TemplateBudget {
public:
  // Takes n from what is left of one bound; false (and exceeded from then on) when too little.
  bool Take(uint64_t& left, uint64_t n, const char* what)
  {
    // The first refusal sticks: from then on a Take of any bound fails. ForChildren cannot be
    // broken off, so this is what turns the rest of a walk into quick returns, and it keeps
    // Cause() naming the bound that was passed first.
    if (m_cause != nullptr)
      return false;
    // Compared before subtracting, since the counters are unsigned and would wrap round to a huge
    // allowance. Using up a bound exactly is allowed: with 5 left, taking 5 succeeds and leaves 0.
    if (n > left) {
      m_cause = what;
      return false;
    }
    left -= n;
    return true;
  }
  bool Exceeded() const { return m_cause != nullptr; }
  const char* Cause() const { return m_cause; }

  // What is left of each bound. These are public so that a caller can hand one to Take by
  // reference; lowering one directly would bypass the recorded cause.
  uint64_t bytes = kMaxTemplateBytes;
  uint64_t sheets = kMaxTemplateSheets;
  uint64_t rows = kMaxTemplateRows;
  uint64_t cells = kMaxTemplateCells;
  uint64_t merges = kMaxTemplateMerges;
  uint64_t styles = kMaxTemplateStyles;
  uint64_t textBytes = kMaxTemplateTextBytes;

private:
  const char* m_cause = nullptr;  // the bound that was exceeded (code page 936)
};

// Element names without their namespace prefix ("x:c" is "c").
bool Is(const TiXmlElement* e, const char* name)
{
  const char* v = e->Value();
  const char* colon = std::strchr(v, ':');
  return std::strcmp(colon ? colon + 1 : v, name) == 0;
}

// The first child of that name, or null. A null parent gives null, so lookups can be nested
// without checking the levels between.
const TiXmlElement* Child(const TiXmlElement* e, const char* name)
{
  for (const TiXmlElement* c = e ? e->FirstChildElement() : nullptr; c;
       c = c->NextSiblingElement()) {
    if (Is(c, name))
      return c;
  }
  return nullptr;
}

// Calls f for the matching children in document order, and not at all for a null parent. There is
// no early exit: an f that has to stop must return at once on its later calls.
template <typename F>
void ForChildren(const TiXmlElement* e, const char* name, F f)
{
  for (const TiXmlElement* c = e ? e->FirstChildElement() : nullptr; c;
       c = c->NextSiblingElement()) {
    if (Is(c, name))
      f(c);
  }
}

// A missing element, a missing attribute and an empty value all come back as "", so callers cannot
// tell them apart and treat the three alike.
std::string Attr(const TiXmlElement* e, const char* name)
{
  const char* v = e ? e->Attribute(name) : nullptr;
  return v ? v : "";
}

// An attribute whose name may carry a namespace prefix ("r:id").
std::string AttrAnyPrefix(const TiXmlElement* e, const char* localName)
{
  // The whole local name must match, so looking for "id" on a sheet element finds "r:id" and
  // passes over "sheetId". The element must not be null here, unlike in Attr.
  for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
    const char* n = a->Name();
    const char* colon = std::strchr(n, ':');
    if (std::strcmp(colon ? colon + 1 : n, localName) == 0)
      return a->Value();
  }
  return "";
}

// Accepts plain decimal digits only, with no sign, blank or fraction. On false the value is left
// as it was, and ReadPane and ReadRow rely on that to keep their defaults. The limit must fit 32
// bits, or the cast at the end would cut the number.
bool ParseUInt(const std::string& s, uint64_t limit, uint32_t& value)
{
  // Ten digits are enough for any 32-bit number, and the largest ten-digit value, 9,999,999,999,
  // cannot overflow the 64-bit sum below.
  if (s.empty() || s.size() > 10)
    return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9')
      return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > limit)
    return false;
  value = static_cast<uint32_t>(v);
  return true;
}

bool ParseDouble(const std::string& s, double& value)
{
  return ParseCellNumber(s, value);
}

bool AttrTrue(const TiXmlElement* e, const char* name)
{
  const std::string v = Attr(e, name);
  return v == "1" || v == "true";
}

// "A1" to column and row; false outside the sheet.
bool ParseRef(const std::string& ref, uint32_t& col, uint32_t& row)
{
  size_t i = 0;
  uint64_t c = 0;
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') {
    // Letters are digits of base 26 that run from 1 to 26, without a zero: for "AB12", A gives 1
    // and B gives 1 * 26 + 2 = 28, so the column is 28 and the row 12.
    c = c * 26 + static_cast<uint64_t>(ref[i] - 'A' + 1);
    // Tested at every letter, so that a long run of letters is refused before the product can
    // overflow.
    if (c > kMaxColumns)
      return false;
    ++i;
  }
  if (i == 0 || c == 0)
    return false;
  col = static_cast<uint32_t>(c);
  // Whatever follows the letters must be digits to the end, so "$A$1", lower-case letters and a
  // bare "A" are refused. The column is already stored by then; callers must not use it after
  // false.
  return ParseUInt(ref.substr(i), kMaxRows, row) && row >= 1;
}

// A single reference such as "B2" is a range of one cell. A range whose corners are reversed, such
// as "C3:A1", is refused, not swapped.
bool ParseRangeRef(const std::string& ref, CCellRange& r)
{
  const size_t colon = ref.find(':');
  if (colon == std::string::npos)
    return ParseRef(ref, r.firstCol, r.firstRow) && ParseRef(ref, r.lastCol, r.lastRow);
  return ParseRef(ref.substr(0, colon), r.firstCol, r.firstRow) &&
         ParseRef(ref.substr(colon + 1), r.lastCol, r.lastRow) && r.firstCol <= r.lastCol &&
         r.firstRow <= r.lastRow;
}

// "FFRRGGBB" (or "RRGGBB") to 0xRRGGBB.
bool ParseRgb(const TiXmlElement* colour, uint32_t& rgb)
{
  // A colour given by theme or index has no rgb attribute and fails here, so the caller's
  // has-colour flag stays false and the colour is not applied.
  const std::string v = Attr(colour, "rgb");
  if (v.size() != 8 && v.size() != 6)
    return false;
  char* end = nullptr;
  const unsigned long n = std::strtoul(v.c_str(), &end, 16);
  if (*end != '\0')
    return false;
  // The mask drops the alpha byte: "FF336699" becomes 0x336699.
  rgb = static_cast<uint32_t>(n & 0xFFFFFF);
  return true;
}

// Text of an <si> or <is> element: its <t>, or its runs' <t> joined.
std::string StringItemText(const TiXmlElement* si)
{
  std::string text;
  // Only direct "t" children and the "t" inside "r" runs count, so text nested in other children,
  // such as phonetic hints, stays out. GetText() is null for an empty element and must be tested
  // before it is appended.
  for (const TiXmlElement* c = si->FirstChildElement(); c; c = c->NextSiblingElement()) {
    if (Is(c, "t")) {
      if (c->GetText())
        text += c->GetText();
    } else if (Is(c, "r")) {
      const TiXmlElement* t = Child(c, "t");
      if (t && t->GetText())
        text += t->GetText();
    }
  }
  return text;
}

// Joins a relationship target to the folder of the part that names it.
std::string ResolveTarget(const std::string& baseFolder, const std::string& target)
{
  // A leading slash means the path starts at the package's root, so the base folder is not used.
  // Part names inside the zip have no leading slash.
  if (!target.empty() && target[0] == '/')
    return target.substr(1);
  std::vector<std::string> parts;
  std::string path = baseFolder + target;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos)
      slash = path.size();
    const std::string seg = path.substr(start, slash - start);
    // ".." drops the last folder gathered and does nothing at the root, so a joined path cannot
    // climb out of the package. For example "xl/" with "../media/a.xml" gives "media/a.xml".
    if (seg == "..") {
      if (!parts.empty())
        parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    // When the last segment ends at the end of the path, this moves start past path.size() and
    // ends the loop.
    start = slash + 1;
  }
  std::string out;
  for (const std::string& p : parts)
    out += (out.empty() ? "" : "/") + p;
  return out;
}

std::string FolderOf(const std::string& part)
{
  const size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// The relationships of a part lie in a "_rels" folder beside it: "xl/workbook.xml" has
// "xl/_rels/workbook.xml.rels".
std::string RelsOf(const std::string& part)
{
  const std::string folder = FolderOf(part);
  return folder + "_rels/" + part.substr(folder.size()) + ".rels";
}

struct Relationship {
  std::string type;
  std::string target;  // resolved
};

// Relationships of a part by id; of two with the same id the later one wins. A part that cannot be
// read or parsed gives an empty map instead of an error, and the load then finds no sheet to read
// and ends as kNoWorkbook.
std::map<std::string, Relationship> ReadRels(const XlsxPartReader& read, const std::string& part,
                                             TemplateBudget& budget)
{
  std::map<std::string, Relationship> rels;
  std::string text;
  TiXmlDocument doc;
  if (!read(RelsOf(part), text) || !budget.Take(budget.bytes, text.size(), "解压后总大小过大") ||
      !ParseXml(text, doc))
    return rels;
  const std::string folder = FolderOf(part);
  ForChildren(doc.RootElement(), "Relationship", [&](const TiXmlElement* r) {
    // An external target is not a part of the package, so it must not be looked up there.
    if (Attr(r, "TargetMode") == "External")
      return;
    rels[Attr(r, "Id")] = {Attr(r, "Type"), ResolveTarget(folder, Attr(r, "Target"))};
  });
  return rels;
}

bool EndsWith(const std::string& s, const char* tail)
{
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// ---------------------------------------------------------------------------------------------
// Styles

class Styles {
public:
  // Stops at the first bound of the budget passed (the budget then says which).
  void Read(const TiXmlElement* root, TemplateBudget& budget)
  {
    const auto record = [&] { return budget.Take(budget.styles, 1, "样式过多"); };
    // The number formats, fonts, fills and borders have to be gathered before the cell formats
    // below, which refer to them by id or position.
    std::map<uint32_t, std::string> numFmts;
    ForChildren(Child(root, "numFmts"), "numFmt", [&](const TiXmlElement* f) {
      uint32_t id;
      if (record() && ParseUInt(Attr(f, "numFmtId"), 0xFFFF, id))
        numFmts[id] = Attr(f, "formatCode");
    });
    std::vector<CCellStyle> fonts, fills, borders;
    ForChildren(Child(root, "fonts"), "font", [&](const TiXmlElement* f) {
      if (record())
        fonts.push_back(Font(f));
    });
    ForChildren(Child(root, "fills"), "fill", [&](const TiXmlElement* f) {
      if (record())
        fills.push_back(Fill(f));
    });
    ForChildren(Child(root, "borders"), "border", [&](const TiXmlElement* b) {
      if (record())
        borders.push_back(Border(b));
    });
    ForChildren(Child(root, "cellXfs"), "xf", [&](const TiXmlElement* xf) {
      if (!record())
        return;
      CCellStyle s;
      uint32_t id;
      // Font 0 is the workbook's default font. A format that uses it takes no font settings, so
      // the cell keeps the model's own default.
      if (ParseUInt(Attr(xf, "fontId"), 0xFFFF, id) && id > 0 && id < fonts.size())
        Merge(s, fonts[id], kFontAspect);
      if (ParseUInt(Attr(xf, "fillId"), 0xFFFF, id) && id < fills.size())
        Merge(s, fills[id], kFillAspect);
      if (ParseUInt(Attr(xf, "borderId"), 0xFFFF, id) && id < borders.size())
        Merge(s, borders[id], kBorderAspect);
      if (ParseUInt(Attr(xf, "numFmtId"), 0xFFFF, id) && id > 0) {
        const auto it = numFmts.find(id);
        // A format code defined in the part wins over a built-in number. An id that is not defined
        // there is passed on as a number only below 256; a larger one has no meaning without its
        // code, and the cell keeps the general format.
        if (it != numFmts.end())
          s.numFormat = it->second;
        else if (id < 256)
          s.numFormatId = static_cast<int32_t>(id);
      }
      if (const TiXmlElement* a = Child(xf, "alignment")) {
        const auto h = kHorizontal.find(Attr(a, "horizontal"));
        const auto v = kVertical.find(Attr(a, "vertical"));
        s.hAlign = h == kHorizontal.end() ? 0 : h->second;
        s.vAlign = v == kVertical.end() ? 0 : v->second;
        s.wrap = AttrTrue(a, "wrapText");
      }
      // Every cell format is stored, even one that changes nothing, because a cell names its
      // format by position. An entry is left out only when the budget has run out, and then the
      // whole template is refused.
      if (budget.Take(budget.textBytes, s.fontName.size() + s.numFormat.size(), kTextBoundCause))
        m_xfs.push_back(std::move(s));
    });
  }

  // Null for an index beyond the list. The pointer goes into the vector, so another Read would
  // invalidate it.
  const CCellStyle* Xf(uint32_t index) const
  {
    return index < m_xfs.size() ? &m_xfs[index] : nullptr;
  }

private:
  enum Aspect { kFontAspect, kFillAspect, kBorderAspect };

  // Copies one aspect only. Each source record holds defaults for everything else, and copying it
  // whole would wipe the aspects merged before. A field that Font, Fill or Border newly fills in
  // must be copied here too, or it never reaches a cell.
  static void Merge(CCellStyle& s, const CCellStyle& from, Aspect aspect)
  {
    if (aspect == kFontAspect) {
      s.fontName = from.fontName;
      s.fontSize = from.fontSize;
      s.bold = from.bold;
      s.italic = from.italic;
      s.underline = from.underline;
      s.hasFontColor = from.hasFontColor;
      s.fontColor = from.fontColor;
    } else if (aspect == kFillAspect) {
      s.hasFill = from.hasFill;
      s.fill = from.fill;
    } else {
      for (int i = 0; i < kBorderSides; ++i)
        s.sides[i] = from.sides[i];
      s.diagonalUp = from.diagonalUp;
      s.diagonalDown = from.diagonalDown;
      s.diagonal = from.diagonal;
    }
  }

  static CCellStyle Font(const TiXmlElement* f)
  {
    CCellStyle s;
    if (const TiXmlElement* n = Child(f, "name"))
      s.fontName = Attr(n, "val");
    double size;
    // A size that is missing, not a number or outside 0 to 410 (both ends excluded) leaves the
    // style's default size.
    if (const TiXmlElement* sz = Child(f, "sz");
        sz && ParseDouble(Attr(sz, "val"), size) && size > 0 && size < 410)
      s.fontSize = size;
    const auto flag = [&](const char* name) {
      const TiXmlElement* e = Child(f, name);
      return e && Attr(e, "val") != "0" && Attr(e, "val") != "false";
    };
    s.bold = flag("b");
    s.italic = flag("i");
    s.underline = flag("u");
    if (const TiXmlElement* c = Child(f, "color"))
      s.hasFontColor = ParseRgb(c, s.fontColor);
    return s;
  }

  static CCellStyle Fill(const TiXmlElement* f)
  {
    CCellStyle s;
    const TiXmlElement* p = Child(f, "patternFill");
    // A solid fill's visible colour is its foreground colour. Other patterns give no fill.
    if (p && Attr(p, "patternType") == "solid") {
      const TiXmlElement* fg = Child(p, "fgColor");
      s.hasFill = fg && ParseRgb(fg, s.fill);
    }
    return s;
  }

  static CBorderLine Line(const TiXmlElement* side)
  {
    CBorderLine line;
    // Attr returns "" for a null side, which is not in the map, so a missing side and an unknown
    // style both give an empty line.
    const auto it = kBorderStyles.find(Attr(side, "style"));
    if (!side || it == kBorderStyles.end())
      return line;
    line.style = it->second;
    if (const TiXmlElement* c = Child(side, "color"))
      line.hasColor = ParseRgb(c, line.color);
    return line;
  }

  static CCellStyle Border(const TiXmlElement* b)
  {
    CCellStyle s;
    s.sides[kBorderLeft] = Line(Child(b, "left"));
    s.sides[kBorderRight] = Line(Child(b, "right"));
    s.sides[kBorderTop] = Line(Child(b, "top"));
    s.sides[kBorderBottom] = Line(Child(b, "bottom"));
    s.diagonal = Line(Child(b, "diagonal"));
    // The direction flags count only when the diagonal has a line style to draw.
    if (s.diagonal.style != 0) {
      s.diagonalUp = AttrTrue(b, "diagonalUp");
      s.diagonalDown = AttrTrue(b, "diagonalDown");
    }
    return s;
  }

  std::vector<CCellStyle> m_xfs;
};

// ---------------------------------------------------------------------------------------------
// Sheets

class SheetReader {
public:
  SheetReader(CWorksheet& sheet, const std::vector<std::string>& strings, const Styles& styles,
              TemplateBudget& budget)
      : m_sheet(sheet), m_strings(strings), m_styles(styles), m_budget(budget)
  {
  }

  void Read(const TiXmlElement* root)
  {
    ReadPane(Child(Child(root, "sheetViews"), "sheetView"));
    ForChildren(Child(root, "cols"), "col", [&](const TiXmlElement* c) { ReadColumns(c); });
    uint32_t rowNumber = 0;
    ForChildren(Child(root, "sheetData"), "row", [&](const TiXmlElement* r) {
      if (!m_budget.Take(m_budget.rows, 1, "行数过多"))
        return;
      // Rows and cells without a reference follow the previous one; a reference outside the
      // sheet drops them.
      const std::string ref = Attr(r, "r");
      uint32_t n = rowNumber + 1;
      if (!ref.empty() && (!ParseUInt(ref, kMaxRows, n) || n < 1))
        return;
      rowNumber = n;
      // A numbered row was checked by ParseUInt already; this stops an unnumbered row that follows
      // the sheet's last one.
      if (rowNumber <= kMaxRows)
        ReadRow(r, rowNumber);
    });
    ForChildren(Child(root, "mergeCells"), "mergeCell", [&](const TiXmlElement* m) {
      CCellRange r;
      if (m_budget.Take(m_budget.merges, 1, "合并区域过多") && ParseRangeRef(Attr(m, "ref"), r))
        m_sheet.Merge(r);
    });
  }

private:
  void ReadPane(const TiXmlElement* view)
  {
    const TiXmlElement* pane = Child(view, "pane");
    const std::string state = Attr(pane, "state");
    if (state != "frozen" && state != "frozenSplit")
      return;
    uint32_t x = 0, y = 0;
    // The splits count frozen columns and rows, so adding 1 names the first cell that scrolls:
    // ySplit 2 with xSplit 1 gives FreezePanes(3, 2). The limits stop one short of the sheet's
    // size so that this cell still lies inside it. A split that is missing or invalid stays 0.
    ParseUInt(Attr(pane, "xSplit"), kMaxColumns - 1, x);
    ParseUInt(Attr(pane, "ySplit"), kMaxRows - 1, y);
    m_sheet.FreezePanes(y + 1, x + 1);
  }

  void ReadColumns(const TiXmlElement* c)
  {
    uint32_t first, last;
    double width;
    // The width is charged per column covered, not per element: min 3 with max 7 costs 5. The
    // charge stands last because last - first + 1 is meaningful only once last >= first is known,
    // and so that a refused element costs nothing.
    if (!ParseUInt(Attr(c, "min"), kMaxColumns, first) ||
        !ParseUInt(Attr(c, "max"), kMaxColumns, last) || first < 1 || last < first ||
        !ParseDouble(Attr(c, "width"), width) ||
        !m_budget.Take(m_budget.cells, last - first + 1, "单元格过多"))
      return;
    for (uint32_t col = first; col <= last; ++col)
      m_sheet.SetColumnWidth(col, StoredColumnWidthToCharacters(width));
  }

  void ReadRow(const TiXmlElement* r, uint32_t row)
  {
    double height;
    // A height without customHeight is ignored, so such a row gets no height of its own from the
    // template.
    if (AttrTrue(r, "customHeight") && ParseDouble(Attr(r, "ht"), height))
      m_sheet.SetRowHeight(row, height);
    uint32_t col = 0;
    // Neighbouring cells of one look become one format record.
    uint32_t runStart = 0, runXf = 0;
    const auto endRun = [&](uint32_t endCol) {
      const CCellStyle* s = runStart ? m_styles.Xf(runXf) : nullptr;
      if (s && !s->IsDefault())
        m_sheet.SetWholeStyle({row, row, runStart, endCol}, *s);
      runStart = 0;
    };
    ForChildren(r, "c", [&](const TiXmlElement* c) {
      if (!m_budget.Take(m_budget.cells, 1, "单元格过多"))
        return;
      const std::string ref = Attr(c, "r");
      uint32_t refRow = row, refCol = col + 1;
      if (!ref.empty() && (!ParseRef(ref, refCol, refRow) || refRow != row))
        return;
      // Columns must ascend. A repeated or backward reference is dropped, so the first cell at a
      // place wins; it has still been charged.
      if (refCol > kMaxColumns || refCol <= col)
        return;
      uint32_t xf = 0;
      ParseUInt(Attr(c, "s"), 0xFFFF, xf);
      // A run ends at a change of format and at a gap between columns, since unlisted cells must
      // not get its style. With format 3 in B to D and 5 in E, reaching E closes columns 2 to 4
      // and opens a run at 5. col must still be the previous cell here, so it is advanced further
      // down.
      if (runStart && (xf != runXf || refCol != col + 1))
        endRun(col);
      // Format 0 is the default look and opens no run, which spares the sheet a record for plain
      // cells.
      if (!runStart && xf != 0) {
        runStart = refCol;
        runXf = xf;
      }
      col = refCol;
      ReadValue(c, row, col);
    });
    // The last run has no following cell to close it.
    if (runStart)
      endRun(col);
  }

  void ReadValue(const TiXmlElement* c, uint32_t row, uint32_t col)
  {
    const std::string type = Attr(c, "t");
    const TiXmlElement* v = Child(c, "v");
    const TiXmlElement* f = Child(c, "f");
    const std::string value = v && v->GetText() ? v->GetText() : "";
    CCell cell;
    bool charged = false;
    if (type == "inlineStr") {
      const TiXmlElement* is = Child(c, "is");
      if (!is)
        return;
      cell.kind = CCell::kString;
      cell.text = StringItemText(is);
    } else if (type == "s") {
      uint32_t index;
      // A shared string is charged before the copy, because a few bytes of XML can ask for a long
      // text: with a string of 1 MiB, 32 cells reach the 32 MiB bound exactly and the 33rd is
      // refused without copying.
      if (!ParseUInt(value, UINT32_MAX, index) || index >= m_strings.size() ||
          !m_budget.Take(m_budget.textBytes, m_strings[index].size(), kTextBoundCause))
        return;
      cell.kind = CCell::kString;
      cell.text = m_strings[index];  // counted before it is copied
      // Keeps the check at the end from counting the same text twice.
      charged = true;
    } else if (f && f->GetText()) {
      cell.kind = CCell::kFormula;
      cell.text = f->GetText();
      ParseDouble(value, cell.number);
    } else if (type == "b") {
      cell.kind = CCell::kBool;
      cell.number = value == "1" ? 1 : 0;
    } else if (type == "str" || type == "d" || type == "e") {
      if (value.empty())
        return;
      cell.kind = CCell::kString;
      cell.text = value;
    } else {
      // A cell without a value, there only for its format, fails here and is not stored; its style
      // still comes from the run in ReadRow.
      if (!ParseDouble(value, cell.number))
        return;
      cell.kind = CCell::kNumber;
    }
    if (charged || m_budget.Take(m_budget.textBytes, cell.text.size(), kTextBoundCause))
      m_sheet.SetCell(row, col, std::move(cell));
  }

  // References to the loader's objects, which must outlive the reader; the loader uses it as a
  // temporary within one statement.
  CWorksheet& m_sheet;
  const std::vector<std::string>& m_strings;
  const Styles& m_styles;
  TemplateBudget& m_budget;
};

// Reads and parses a part within the budget. A refusal sets status and, when the budget is not
// what ran out, the cause.
bool ReadXmlPart(const XlsxPartReader& read, const std::string& name, TiXmlDocument& doc,
                 XlsxLoadStatus& status, TemplateBudget& budget, const char*& cause)
{
  std::string text;
  if (!read(name, text)) {
    status = XlsxLoadStatus::kNotPackage;
    cause = "部件无法读取";
    return false;
  }
  XmlRefusal why = XmlRefusal::kNone;
  // The budget is charged first, so a part beyond the total is never parsed.
  if (!budget.Take(budget.bytes, text.size(), "解压后总大小过大") || !ParseXml(text, doc, &why)) {
    status = XlsxLoadStatus::kBadPart;
    cause = budget.Exceeded() ? budget.Cause() : XmlRefusalText(why);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// The zip package

// The zip reader's file calls, opening through the platform so that only a regular file is read
// (a pipe at the path would block minizip's own fopen for ever).
voidpf ZCALLBACK OpenRegularZipFile(voidpf, const void* path, int mode)
{
  constexpr int kReadMode = ZLIB_FILEFUNC_MODE_READ | ZLIB_FILEFUNC_MODE_EXISTING;
  // Anything but a plain read of an existing file is turned down, so the package cannot be created
  // or changed through these calls.
  if (path == nullptr || (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ ||
      (mode & kReadMode) != kReadMode)
    return nullptr;
  return platform::OpenReadStream(static_cast<const char*>(path));
}

unzFile OpenZip(const std::string& path)
{
  zlib_filefunc64_def calls;
  fill_fopen64_filefunc(&calls);
  // Only the open call is replaced. The read, seek and close calls stay minizip's stdio ones, so
  // the stream that OpenRegularZipFile returns has to be a FILE they can work on.
  calls.zopen64_file = &OpenRegularZipFile;
  return unzOpen2_64(path.c_str(), &calls);
}

// Owns the zip handle for its lifetime; a copy would close the same handle twice. It stands on one
// entry at a time, so two reads must not overlap.
class Package {
public:
  explicit Package(const std::string& path) : m_zip(OpenZip(path)) {}
  ~Package()
  {
    if (m_zip)
      unzClose(m_zip);
  }
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  bool IsOpen() const { return m_zip != nullptr; }

  bool Read(const std::string& name, std::string& out)
  {
    // Part names are matched without regard to case, as the package format asks.
    constexpr int kCaseInsensitive = 2;
    if (!m_zip || unzLocateFile(m_zip, name.c_str(), kCaseInsensitive) != UNZ_OK)
      return false;
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
      return false;
    // The declared size is tested before anything is allocated or inflated, so a huge claim costs
    // nothing.
    if (info.uncompressed_size > kMaxPartBytes) {
      m_tooLarge = true;
      return false;
    }
    if (unzOpenCurrentFile(m_zip) != UNZ_OK)
      return false;
    out.resize(static_cast<size_t>(info.uncompressed_size));
    size_t got = 0;
    int n = 0;
    char probe;
    // Reads pieces of at most 1 MiB until the declared size is reached; 0 or a negative result
    // ends the loop early, and the part then fails the tests below. out may hold partial data
    // after false.
    while (got < out.size() && (n = unzReadCurrentFile(m_zip, out.data() + got,
                                                       static_cast<unsigned>(std::min<size_t>(
                                                           out.size() - got, 1u << 20)))) > 0)
      got += static_cast<size_t>(n);
    // The declared size must be the real one.
    const bool exact = got == out.size() && unzReadCurrentFile(m_zip, &probe, 1) == 0;
    // minizip reports a checksum mismatch only on closing an entry that was read to its end, so
    // the result counts. The close comes before the return so that it happens after a failed read
    // too.
    const bool crcOk = unzCloseCurrentFile(m_zip) == UNZ_OK;
    return n >= 0 && exact && crcOk;
  }

  // Whether a part was refused for the size it declares.
  bool SawTooLargePart() const { return m_tooLarge; }

private:
  unzFile m_zip;
  bool m_tooLarge = false;
};

}  // namespace

// On failure the book may already hold the sheets read before the refusal, so a caller must not
// use it as a loaded template.
XlsxLoadStatus LoadWorkbookParts(const XlsxPartReader& read, CWorkbook& book, const char** why)
{
  XlsxLoadStatus status = XlsxLoadStatus::kOk;
  TemplateBudget budget;
  const char* cause = "";
  const auto done = [&](XlsxLoadStatus result) {
    if (why != nullptr)
      *why = cause;
    return result;
  };
  std::string workbookPart = kDefaultWorkbook;
  {
    std::string text;
    TiXmlDocument rels;
    // Failing here is not fatal: without usable root relationships the customary workbook path is
    // tried.
    if (read(kRootRels, text) && budget.Take(budget.bytes, text.size(), "解压后总大小过大") &&
        ParseXml(text, rels)) {
      ForChildren(rels.RootElement(), "Relationship", [&](const TiXmlElement* r) {
        if (EndsWith(Attr(r, "Type"), kOfficeDocumentType))
          workbookPart = ResolveTarget("", Attr(r, "Target"));
      });
    }
  }
  TiXmlDocument workbook;
  // A workbook part that cannot be read means there is no workbook in the package, whereas one
  // that is there but malformed keeps kBadPart.
  if (!ReadXmlPart(read, workbookPart, workbook, status, budget, cause))
    return done(status == XlsxLoadStatus::kNotPackage ? XlsxLoadStatus::kNoWorkbook : status);
  const auto rels = ReadRels(read, workbookPart, budget);

  std::vector<std::string> strings;
  Styles styles;
  // Runs through the whole map before any sheet is read, so the order of the ids does not matter.
  // A workbook may lack either part; its cells then have no shared text or no styles.
  for (const auto& [id, rel] : rels) {
    TiXmlDocument doc;
    if (EndsWith(rel.type, kSharedStringsType)) {
      if (!ReadXmlPart(read, rel.target, doc, status, budget, cause))
        return done(status);
      // Empty items are stored too, since cells refer to strings by position.
      ForChildren(doc.RootElement(), "si",
                  [&](const TiXmlElement* si) { strings.push_back(StringItemText(si)); });
    } else if (EndsWith(rel.type, kStylesType)) {
      if (!ReadXmlPart(read, rel.target, doc, status, budget, cause))
        return done(status);
      styles.Read(doc.RootElement(), budget);
      if (budget.Exceeded()) {
        cause = budget.Cause();
        return done(XlsxLoadStatus::kBadPart);
      }
    }
  }

  bool anySheet = false;
  ForChildren(Child(workbook.RootElement(), "sheets"), "sheet", [&](const TiXmlElement* s) {
    // The walk cannot be stopped, so after a failure the remaining sheets are passed over and the
    // first status and cause survive.
    if (status != XlsxLoadStatus::kOk)
      return;
    const auto rel = rels.find(AttrAnyPrefix(s, "id"));
    if (rel == rels.end())
      return;
    TiXmlDocument doc;
    if (!budget.Take(budget.sheets, 1, "工作表过多") ||
        !ReadXmlPart(read, rel->second.target, doc, status, budget, cause)) {
      // A refused sheet count leaves status at kOk, so it has to be set here. When ReadXmlPart
      // failed for another reason, its own status and cause stand.
      if (budget.Exceeded()) {
        status = XlsxLoadStatus::kBadPart;
        cause = budget.Cause();
      }
      return;
    }
    // Positions start at 1, so count + 1 appends, and SheetCount() is then the new sheet's own
    // position.
    CWorksheet* sheet = book.AddSheetAt(book.SheetCount() + 1);
    book.RenameSheet(book.SheetCount(), platform::Utf8ToWide(Attr(s, "name")));
    SheetReader(*sheet, strings, styles, budget).Read(doc.RootElement());
    if (budget.Exceeded()) {
      status = XlsxLoadStatus::kBadPart;
      cause = budget.Cause();
    }
    anySheet = true;
  });
  if (status != XlsxLoadStatus::kOk)
    return done(status);
  if (!anySheet) {
    cause = "无工作表";
    return done(XlsxLoadStatus::kNoWorkbook);
  }
  uint32_t activeTab = 0;
  const TiXmlElement* view = Child(Child(workbook.RootElement(), "bookViews"), "workbookView");
  // activeTab counts from 0 and Activate from 1, so 2 opens the third sheet. Without the attribute
  // the model's own choice stays.
  if (ParseUInt(Attr(view, "activeTab"), 0xFFFF, activeTab))
    book.Activate(static_cast<int>(activeTab) + 1);
  return done(XlsxLoadStatus::kOk);
}

XlsxLoadStatus LoadWorkbookXlsx(const std::string& utf8Path, CWorkbook& book, const char** why)
{
  Package package(utf8Path);
  const char* cause = "不是 zip 文件";
  const XlsxLoadStatus status =
      !package.IsOpen()
          ? XlsxLoadStatus::kNotPackage
          : LoadWorkbookParts(
                [&](const std::string& name, std::string& out) { return package.Read(name, out); },
                book, &cause);
  // An oversized part looks to the loader like one that cannot be read, so the more exact cause
  // replaces the general one. After a successful load the cause is dropped below.
  if (package.SawTooLargePart())
    cause = "部件解压后过大";
  if (why != nullptr)
    *why = status == XlsxLoadStatus::kOk ? "" : cause;
  // The causes are narrow literals in code page 936, so the path is converted to the same encoding
  // to keep the log line readable.
  if (status != XlsxLoadStatus::kOk)
    CLogFile::GetInstance().WriteLog(logging::kError, kTemplateLogKey, "%s: 模板未读取: %s (%s)",
                                     "NS_ZEQ::LoadWorkbookXlsx",
                                     platform::Utf8ToGbk(utf8Path).c_str(), cause);
  return status;
}

}  // namespace NS_ZEQ
