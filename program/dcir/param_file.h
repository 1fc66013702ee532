// The DCIR-P parameter file ("param1.xml" and the user's own copies): the record choices, the
// step-pairing mode and combination lines of the step dialog, as an XML document declared
// "gb2312" whose attribute texts are GBK bytes.
//
// Every section is optional: the step dialog writes all of them, the pulse dialog only the
// record-choice ones (its SelectCom has two children); a reader applies what a file holds and
// leaves the rest as it was. Sections are the later siblings of the document's first element;
// each value is the first attribute of a child element.
//
// Saving goes to a temporary file beside the target that is then renamed over it, so a failed
// write leaves the old file whole. Files are reached through platform::FileSystem.
//
// Stateless functions over plain values; any thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/xml_text.h"
#include "program/dcir/dcir_types.h"

namespace platform {
class FileSystem;
}

namespace dcir {

inline constexpr const char* kParamFileName = "param1.xml";
// Larger files are not read.
inline constexpr uint64_t kMaxParamFileBytes = 1u << 20;

// The sections of a parameter file; a missing one is empty (nothing) and left alone on load.
struct ParamSections {
  std::optional<std::vector<int32_t>> selectCom;  // items of: count 1, count 2, type 1, type 2
  std::optional<std::vector<int32_t>> firstChoice;  // first record: side 1, side 2
  std::optional<std::vector<int32_t>> lastChoice;   // last record: side 1, side 2
  std::optional<std::vector<std::wstring>> firstEdit;  // side 1: N list, ms list
  std::optional<std::vector<std::wstring>> lastEdit;   // side 2: N list, ms list
  std::optional<int32_t> nearStep;                     // all adjacent steps chosen
  std::optional<std::vector<std::wstring>> lines;      // combination lines
  std::optional<std::vector<int32_t>> calculate;       // compute DCIR, compute P
  std::optional<std::vector<int32_t>> checks;  // N list 1, ms list 1, N list 2, ms list 2 used

  bool operator==(const ParamSections&) const = default;
};

// The record choices of a dialog as its controls hold them.
struct ChoiceControls {
  int32_t count1Item = 0;  // item index of the count lists ("1" is item 0)
  int32_t count2Item = 0;
  bool first1 = false, first2 = true, last1 = true, last2 = false;
  bool useNth1 = false, useMs1 = false, useNth2 = false, useMs2 = false;
  std::wstring nth1, ms1, nth2, ms2;  // the list edits' texts
  bool computeDcir = true, computeP = true;
};

// The record-choice sections of the controls: an edit whose check box is off is kept as its
// commas only. SelectCom holds the two count items.
ParamSections ChoiceSections(const ChoiceControls& c);
// The step dialog's whole file: the choice sections, SelectCom with the two step-type items
// as well, the step mode and the combination lines.
ParamSections StepSections(const ChoiceControls& c, int32_t type1Item, int32_t type2Item,
                           bool allAdjacent, const std::vector<std::wstring>& lines);

// The local time now, for ListInfo.
std::tm LocalTimeNow();

// The file's bytes; `written` is the local time put into ListInfo.
std::string ParamFileText(const ParamSections& s, const std::tm& written);

// Unreadable: missing or not readable; NotXml: no XML document, or one the bounded XML entry
// refuses unparsed (larger than kMaxParamFileBytes, too deep, too wide, no regular file);
// Refused: a Version section without a child or with a value other than 1.
enum class ParamLoad { Loaded, Unreadable, Refused, NotXml };
struct ParamFileRead {
  ParamLoad status = ParamLoad::Unreadable;
  XmlRefusal why = XmlRefusal::kNone;  // the cause of Unreadable and NotXml
  ParamSections sections;
};
// Reads file bytes.
ParamFileRead ParseParamFile(std::string_view bytes);

// Writes the file into a new hidden file beside it, renamed over it once written whole; false
// when any step failed, the old file then left as it was and no temporary file left behind.
// `error`, when given, receives the failing call's reason (errno; EIO when it left none).
bool SaveParamFile(platform::FileSystem& fs, const std::string& path, const ParamSections& s,
                   const std::tm& written, int* error = nullptr);
// Reads the file; a file that is not read is logged with its cause.
ParamFileRead LoadParamFile(platform::FileSystem& fs, const std::string& path);
// Whether a file the user picked answers the message kNotStepParamText.
inline bool IsNotStepParamFile(const ParamFileRead& read)
{
  return read.status == ParamLoad::Refused || read.status == ParamLoad::NotXml;
}

// The message of a refused file.
inline constexpr const wchar_t* kNotStepParamText = L"非工步配置文件!";
// The message shown for a file that answers kNotStepParamText: for one that was not parsed
// (cut short, too large, no XML), followed on a line of its own by the cause.
std::wstring NotStepParamMessage(const ParamFileRead& read);

// The step-type combinations of combination lines "earlier -->later": the earlier name is the
// text before the first blank, the later the text after "-->"; each is looked up among the
// type names (case-insensitive, an item that begins with it), and when it is not found there,
// among `otherNames` (the names of the language not shown, in which a file written before a
// language switch names them): such a line is made anew from the type names. A line whose text
// begins another line already taken, with a name not found, or with a pair already taken is
// skipped; the lines and pairs kept correspond one to one.
struct TypeLines {
  std::vector<std::wstring> lines;
  std::vector<CodePair> pairs;
};
TypeLines LinesToPairs(const std::vector<std::wstring>& lines,
                       const std::vector<std::pair<std::wstring, uint8_t>>& typeNames,
                       const std::vector<std::pair<std::wstring, uint8_t>>& otherNames = {});

}  // namespace dcir
