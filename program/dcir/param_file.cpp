/*
 * Turns the dialogs' choices into an XML text and back, and combination lines into pairs of type
 * codes. On the way out, ChoiceSections or StepSections fills a ParamSections, ParamFileText
 * prints it and SaveParamFile puts the text on disk. On the way in, ParseParamFile and
 * LoadParamFile differ only in where the bytes come from: both hand the parsed document to
 * ReadParamDocument, which alone decides the status. Both directions use the same element names
 * and the same order of values, so writer and reader have to change together. The only state that
 * outlives a call is the atomic counter in the temporary file names.
 */
#include "program/dcir/param_file.h"

#include <tinyxml.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <memory>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/file_io.h"
#include "program/dcir/dcir_log.h"
#include "program/dcir/multi_choice.h"

namespace dcir {

namespace {

// These names are the file format: after a rename here, the section in files already saved is no
// longer found and loads as absent.
constexpr const char* kListInfo = "ListInfo";
constexpr const char* kVersion = "Version";
constexpr const char* kSelectCom = "SelectCom";
constexpr const char* kFirstChoice = "FirstChoice";
constexpr const char* kLastChoice = "LastChoice";
constexpr const char* kFirstEdit = "FirstEdit";
constexpr const char* kLastEdit = "LastEdit";
constexpr const char* kNearStep = "NearStepChoice";
constexpr const char* kLines = "ListCtrlValue";
constexpr const char* kCalculate = "CaCulate";
constexpr const char* kChecks = "IDC_CHECK";
constexpr const char* kValue = "value";
constexpr const char* kChoice = "choice";
constexpr int32_t kFileVersion = 1;
// LinesToPairs skips this arrow by its length, written there as 3.
constexpr const wchar_t* kLineArrow = L"-->";

// Numbers start at 1 and are padded to three digits: stem "value" with k = 0 gives "value001",
// with k = 999 "value1000". snprintf cuts names to 31 characters.
std::string ChildName(const char* stem, size_t k)
{
  char name[32];
  std::snprintf(name, sizeof name, "%s%03zu", stem, k + 1);
  return name;
}

// A section of children `stem`001... each with one attribute `attribute`.
void AddSection(TiXmlDocument& doc, const char* section, const char* stem, const char* attribute,
                const std::vector<std::string>& values)
{
  TiXmlElement element(section);
  element.SetAttribute("Count", static_cast<int>(values.size()));
  for (size_t k = 0; k < values.size(); ++k) {
    TiXmlElement child(ChildName(stem, k).c_str());
    child.SetAttribute(attribute, values[k].c_str());
    // InsertEndChild stores a copy, so the local child may go out of scope; for the same reason
    // its attributes must be set before this call.
    element.InsertEndChild(child);
  }
  doc.InsertEndChild(element);
}

std::vector<std::string> Numbers(const std::vector<int32_t>& values)
{
  std::vector<std::string> out;
  for (int32_t v : values)
    out.push_back(std::to_string(v));
  return out;
}

// The attribute texts have to be GBK to agree with the encoding that ParamFileText declares;
// TextsOf converts them back.
std::vector<std::string> Texts(const std::vector<std::wstring>& values)
{
  std::vector<std::string> out;
  for (const std::wstring& v : values)
    out.push_back(platform::WideToGbk(v));
  return out;
}

// An absent value writes no section at all, while an empty list writes one with Count 0. NumbersOf
// keeps the two apart on reading: nullopt against an empty vector.
void AddNumbers(TiXmlDocument& doc, const char* section, const char* stem, const char* attribute,
                const std::optional<std::vector<int32_t>>& values)
{
  if (values)
    AddSection(doc, section, stem, attribute, Numbers(*values));
}

void AddTexts(TiXmlDocument& doc, const char* section,
              const std::optional<std::vector<std::wstring>>& values)
{
  if (values)
    AddSection(doc, section, kValue, kValue, Texts(*values));
}

// "%d" read: blanks, a sign and the digits; 0 when there are none.
int32_t NumberOf(const char* text)
{
  // Reading into 64 bits and clamping keeps a large number from wrapping when narrowed:
  // "99999999999" becomes 2147483647. Text after the digits is ignored, so "12ab" is 12.
  const long long n = std::strtoll(text, nullptr, 10);
  return static_cast<int32_t>(std::clamp<long long>(n, INT32_MIN, INT32_MAX));
}

// The first attributes of a section's child elements, in order.
std::vector<std::string> ChildValues(const TiXmlElement& section)
{
  std::vector<std::string> values;
  // Neither the children's names nor the section's Count is looked at; position alone gives a
  // value its meaning.
  for (const TiXmlElement* child = section.FirstChildElement(); child;
       child = child->NextSiblingElement()) {
    const TiXmlAttribute* first = child->FirstAttribute();
    // A child without attributes still adds an empty text (0 as a number), so the values after it
    // keep their positions.
    values.push_back(first && first->Value() ? first->Value() : "");
  }
  return values;
}

std::optional<std::vector<int32_t>> NumbersOf(const TiXmlElement* section)
{
  if (!section)
    return std::nullopt;
  std::vector<int32_t> out;
  for (const std::string& v : ChildValues(*section))
    out.push_back(NumberOf(v.c_str()));
  return out;
}

std::optional<std::vector<std::wstring>> TextsOf(const TiXmlElement* section)
{
  if (!section)
    return std::nullopt;
  std::vector<std::wstring> out;
  for (const std::string& v : ChildValues(*section))
    out.push_back(platform::GbkToWide(v));
  return out;
}

int32_t Flag(bool b) { return b ? 1 : 0; }

// The edit's text as saved: its commas only when its check box is off.
std::wstring EditText(bool used, const std::wstring& text)
{
  return used ? text : CommasOnly(text);
}

// towlower follows the C locale of the process, so which letters beyond ASCII match regardless of
// case depends on that locale.
std::wstring Lower(std::wstring_view s)
{
  std::wstring out(s);
  for (wchar_t& c : out)
    c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return out;
}

bool BeginsWith(std::wstring_view text, std::wstring_view prefix)
{
  return Lower(text).rfind(Lower(prefix), 0) == 0;
}

std::optional<uint8_t> TypeOf(std::wstring_view name,
                              const std::vector<std::pair<std::wstring, uint8_t>>& types)
{
  // Every text begins with the empty one, so without this test an empty name would take the first
  // type in the list.
  if (name.empty())
    return std::nullopt;
  // The first match in list order wins, so where a short name begins several items, the order of
  // `types` decides the code.
  for (const auto& [shown, code] : types)
    if (BeginsWith(shown, name))
      return code;
  return std::nullopt;
}

// The name of a type code among the type names; empty when it has none there.
std::wstring NameOf(uint8_t code, const std::vector<std::pair<std::wstring, uint8_t>>& types)
{
  for (const auto& [shown, c] : types)
    if (c == code)
      return shown;
  return {};
}

}  // namespace

std::tm LocalTimeNow()
{
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's own struct, whereas std::localtime returns a buffer shared
  // between threads.
  localtime_r(&now, &local);
  return local;
}

ParamSections ChoiceSections(const ChoiceControls& c)
{
  ParamSections s;
  s.selectCom = std::vector<int32_t>{c.count1Item, c.count2Item};
  s.firstChoice = std::vector<int32_t>{Flag(c.first1), Flag(c.first2)};
  s.lastChoice = std::vector<int32_t>{Flag(c.last1), Flag(c.last2)};
  s.firstEdit = std::vector<std::wstring>{EditText(c.useNth1, c.nth1), EditText(c.useMs1, c.ms1)};
  s.lastEdit = std::vector<std::wstring>{EditText(c.useNth2, c.nth2), EditText(c.useMs2, c.ms2)};
  s.calculate = std::vector<int32_t>{Flag(c.computeDcir), Flag(c.computeP)};
  s.checks = std::vector<int32_t>{Flag(c.useNth1), Flag(c.useMs1), Flag(c.useNth2), Flag(c.useMs2)};
  return s;
}

ParamSections StepSections(const ChoiceControls& c, int32_t type1Item, int32_t type2Item,
                           bool allAdjacent, const std::vector<std::wstring>& lines)
{
  ParamSections s = ChoiceSections(c);
  // The dereference is valid because ChoiceSections always sets selectCom. The two type items must
  // follow the two counts, as the reader knows them by position.
  s.selectCom->push_back(type1Item);
  s.selectCom->push_back(type2Item);
  s.nearStep = Flag(allAdjacent);
  s.lines = lines;
  return s;
}

std::string ParamFileText(const ParamSections& s, const std::tm& written)
{
  TiXmlDocument doc;
  doc.InsertEndChild(TiXmlDeclaration("1.0", "gb2312", ""));
  char when[32] = {};
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &written);
  // ListInfo has to be the first element: ReadParamDocument looks for sections only among the
  // siblings after it, so a section placed first would be missed.
  TiXmlElement info(kListInfo);
  info.SetAttribute("Version", "1");
  info.SetAttribute("LastUpdateData", when);
  doc.InsertEndChild(info);
  AddSection(doc, kVersion, kChoice, kValue, {std::to_string(kFileVersion)});
  // LastChild is the Version element only as long as nothing is inserted between AddSection and
  // this line.
  doc.LastChild()->ToElement()->RemoveAttribute("Count");  // Version carries none
  AddNumbers(doc, kSelectCom, kValue, kValue, s.selectCom);
  AddNumbers(doc, kFirstChoice, kChoice, kChoice, s.firstChoice);
  AddNumbers(doc, kLastChoice, kChoice, kChoice, s.lastChoice);
  AddTexts(doc, kFirstEdit, s.firstEdit);
  AddTexts(doc, kLastEdit, s.lastEdit);
  if (s.nearStep)
    AddNumbers(doc, kNearStep, kChoice, kChoice, std::vector<int32_t>{*s.nearStep});
  AddTexts(doc, kLines, s.lines);
  AddNumbers(doc, kCalculate, kChoice, kValue, s.calculate);
  AddNumbers(doc, kChecks, kChoice, kValue, s.checks);
  TiXmlPrinter printer;
  doc.Accept(&printer);
  return std::string(printer.CStr(), printer.Size());
}

namespace {

XmlBounds ParamFileBounds()
{
  XmlBounds bounds;
  bounds.maxBytes = kMaxParamFileBytes;
  return bounds;
}

// The sections of a parsed document (parsed: kNone), or the status of one that was not.
ParamFileRead ReadParamDocument(const TiXmlDocument& doc, XmlRefusal parsed);

}  // namespace

ParamFileRead ParseParamFile(std::string_view bytes)
{
  TiXmlDocument doc;
  // The document is passed by reference and filled while the other argument is evaluated;
  // ReadParamDocument's body runs only after the parse has returned.
  return ReadParamDocument(
      doc, ParseXmlBounded(bytes, ParamFileBounds(), TIXML_ENCODING_LEGACY, false, doc));
}

namespace {

ParamFileRead ReadParamDocument(const TiXmlDocument& doc, XmlRefusal parsed)
{
  ParamFileRead read;
  read.why = parsed;
  // These two causes keep the default status, Unreadable. From here on NotXml is the answer until
  // something better is known, which covers a refused document and one without any element.
  if (parsed == XmlRefusal::kMissing || parsed == XmlRefusal::kUnreadable)
    return read;
  read.status = ParamLoad::NotXml;
  const TiXmlElement* first = parsed == XmlRefusal::kNone ? doc.FirstChildElement() : nullptr;
  if (!first)
    return read;
  // The search starts after the first element and matches by name, so sections may stand in any
  // order and the first of two with the same name counts. A missing one gives null, which
  // NumbersOf and TextsOf turn into nullopt.
  const auto section = [first](const char* name) { return first->NextSiblingElement(name); };
  // A file without a Version section is accepted. The empty test must come before front(), and the
  // return comes before any section is read, so a refused file carries no values.
  if (const TiXmlElement* version = section(kVersion)) {
    const auto values = NumbersOf(version);
    if (values->empty() || values->front() != kFileVersion) {
      read.status = ParamLoad::Refused;
      return read;
    }
  }
  ParamSections& s = read.sections;
  s.selectCom = NumbersOf(section(kSelectCom));
  s.firstChoice = NumbersOf(section(kFirstChoice));
  s.lastChoice = NumbersOf(section(kLastChoice));
  s.firstEdit = TextsOf(section(kFirstEdit));
  s.lastEdit = TextsOf(section(kLastEdit));
  // A section without children leaves nearStep unset, just as a missing section does.
  if (const auto near = NumbersOf(section(kNearStep)); near && !near->empty())
    s.nearStep = near->front();
  s.lines = TextsOf(section(kLines));
  s.calculate = NumbersOf(section(kCalculate));
  s.checks = NumbersOf(section(kChecks));
  read.status = ParamLoad::Loaded;
  return read;
}

// A new hidden file beside `path`, made only where no file stands under its name, so that a
// file of the user's beside the target is never emptied. Null with the reason in `cause`.
std::unique_ptr<platform::File> CreateTempBeside(platform::FileSystem& fs, const std::string& path,
                                                 std::string& temp, int& cause)
{
  // The process id separates programs and the counter separates calls and threads within one. A
  // name left over from an earlier process with the same id gives EEXIST, and the next count is
  // tried.
  static std::atomic<unsigned> counter{0};
  constexpr int kTries = 100;
  for (int i = 0; i < kTries; ++i) {
    temp = platform::HiddenTempPathBeside(
        path, "." + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".tmp");
    if (temp.empty()) {
      cause = errno;  // the target's own name is longer than the folder takes
      return nullptr;
    }
    int why = 0;
    std::unique_ptr<platform::File> file =
        fs.Open(temp, platform::OpenMode::kCreateNew, false, &why);
    if (file)
      return file;
    cause = why;
    // Only a taken name is cured by another name; any other reason, such as a folder without write
    // permission, would come back on each try.
    if (why != EEXIST)
      break;
  }
  return nullptr;
}

}  // namespace

bool SaveParamFile(platform::FileSystem& fs, const std::string& path, const ParamSections& s,
                   const std::tm& written, int* error)
{
  const std::string text = ParamFileText(s, written);
  int cause = 0;
  std::string temp;
  std::unique_ptr<platform::File> file = CreateTempBeside(fs, path, temp, cause);
  bool ok = file != nullptr;
  // Each step's reason is taken before anything else can change errno.
  const auto step = [&](bool done) {
    // Only the first failure is recorded. After a failed write, Sync and Close still run, but
    // their errno does not replace the cause.
    if (ok && !done) {
      ok = false;
      cause = errno;
    }
  };
  if (file) {
    // Cleared before each call so that an old errno is not reported as this call's reason; a
    // failure that leaves it at 0 is reported as EIO below.
    errno = 0;
    step(file->WriteAt(0, text.data(), text.size()));
    errno = 0;
    step(file->Sync());
    errno = 0;
    step(file->Close());  // a full disk may refuse the last block only here
    errno = 0;
    // With an earlier failure the rename is skipped and the target stays untouched. The temporary
    // file is removed only after the cause has been taken, so Remove cannot alter it.
    step(!ok || fs.Rename(temp, path));
    if (!ok)
      fs.Remove(temp);
  }
  if (!ok && error)
    *error = cause != 0 ? cause : EIO;
  return ok;
}

ParamFileRead LoadParamFile(platform::FileSystem& fs, const std::string& path)
{
  TiXmlDocument doc;
  const ParamFileRead read = ReadParamDocument(
      doc, LoadXmlFile(path, ParamFileBounds(), TIXML_ENCODING_LEGACY, doc, false, &fs));
  // A missing file is not logged. A file refused for its version is not logged either, since its
  // cause is kNone.
  if (read.why != XmlRefusal::kNone && read.why != XmlRefusal::kMissing)
    LogParamFileNotRead(path, XmlRefusalText(read.why));
  return read;
}

std::wstring NotStepParamMessage(const ParamFileRead& read)
{
  if (read.status != ParamLoad::NotXml)
    return kNotStepParamText;
  // Parsed, but without any element: no XML document either.
  const XmlRefusal why = read.why == XmlRefusal::kNone ? XmlRefusal::kNotXml : read.why;
  return std::wstring(kNotStepParamText) + L"\r\n" + platform::GbkToWide(XmlRefusalText(why));
}

TypeLines LinesToPairs(const std::vector<std::wstring>& lines,
                       const std::vector<std::pair<std::wstring, uint8_t>>& typeNames,
                       const std::vector<std::pair<std::wstring, uint8_t>>& otherNames)
{
  TypeLines out;
  for (const std::wstring& line : lines) {
    // Compares with the lines as kept, including those made anew. With "A -->B1" kept, "A -->B" is
    // dropped here; in the reverse order the longer line goes on to the pair test.
    const bool known = std::any_of(out.lines.begin(), out.lines.end(),
                                   [&](const std::wstring& l) { return BeginsWith(l, line); });
    const size_t arrow = line.find(kLineArrow);
    if (known || arrow == std::wstring::npos)
      continue;
    // Belongs to one line: set when either of its two names was found only among otherNames.
    bool renamed = false;
    const auto typeOf = [&](std::wstring_view name) {
      if (const auto shown = TypeOf(name, typeNames))
        return shown;
      const auto other = TypeOf(name, otherNames);
      renamed = renamed || other.has_value();
      return other;
    };
    // In "Rest -->CC" the blank is at 4 and the arrow at 5, so the names are "Rest" and, from 8
    // on, "CC". A line starting with a blank has an empty earlier name and is skipped. Nothing is
    // trimmed from the later name.
    const auto earlier = typeOf(std::wstring_view(line).substr(0, line.find(L' ')));
    const auto later = typeOf(std::wstring_view(line).substr(arrow + 3));
    if (!earlier || !later)
      continue;
    const CodePair pair{*earlier, *later};
    // Differently spelled lines can name the same two codes; the first one stays.
    if (std::find(out.pairs.begin(), out.pairs.end(), pair) != out.pairs.end())
      continue;
    const std::wstring earlierName = NameOf(*earlier, typeNames);
    const std::wstring laterName = NameOf(*later, typeNames);
    // A line is made anew only when both codes have a name in typeNames; otherwise its text is
    // kept as it was read.
    out.lines.push_back(renamed && !earlierName.empty() && !laterName.empty()
                            ? earlierName + L" " + kLineArrow + laterName
                            : line);
    out.pairs.push_back(pair);
  }
  return out;
}

}  // namespace dcir
