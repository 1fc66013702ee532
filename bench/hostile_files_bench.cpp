// Hostile files through the readers that meet them: profiles, the layout file, the language
// file, the configuration, the DCIR parameter file, report templates (through the zip layer),
// test-data paths that are pipes, a configured pattern with a huge repeat count, the hand-over
// frames and the default names of many sheets. Each case runs in a fresh process of its own
// (this program started again), so that its wall time and its peak resident size are its own;
// the figures say how far from a second and 256 MiB each refusal stays, and what the largest
// files the readers still take cost. With
// KETRIN_BENCH_QUICK=1 the large files are smaller (still beyond their caps).
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "common/conversions.h"
#include "common/xml_text.h"
#include "config/cnfg_mng.h"
#include "language/multi_lang.h"
#include "platform/base/codepage.h"
#include "program/dcir/param_file.h"
#include "program/settings/layout_table.h"
#include "program/shell/handover_frame.h"
#include "tests/support/repeat_text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"
#include "toolkit/file_rw.h"
#include "toolkit/workbook/xlsx_template.h"
#include "toolkit/xml_profile.h"

// Measures and checks how the program's readers answer oversized, deeply nested or otherwise
// awkward input, one reader and one input at a time. Parent and child build the same table of
// cases, so the index on the command line is all that tells the child which case to run. For each
// case the parent makes the input, starts the child and waits; the child runs the reader, leaves
// its peak size in a file beside the input and answers through its exit code. The parent then
// prints a row and deletes both files before it goes on.
extern char** environ;

namespace {

using testsupport::Repeat;

// Each name differs, so a reader can't turn the element down for a repeated attribute, and each
// entry starts with a blank so that the text can follow a tag name directly. Attributes(2) gives "
// a0='1' a1='1'".
std::string Attributes(size_t count)
{
  std::string out;
  for (size_t i = 0; i < count; ++i)
    out += " a" + std::to_string(i) + "='1'";
  return out;
}

// A large file of elements (by default the smallest with a value), written in pieces so that the writer holds little of it.
void WriteLarge(const std::string& path, const std::string& head, uint64_t bytes,
                const std::string& tail = "", const std::string& element = "<a v='1'/>")
{
  // Only whole pieces of 10,000 elements are written, so the body never passes `bytes`; head and
  // tail come on top. The default element is 10 bytes and its piece 100,000, so 5 MiB (5,242,880)
  // gives 52 pieces, 5,200,000 bytes. A limit below one piece gives no elements.
  std::ofstream out(path, std::ios::binary);
  out << head;
  const std::string piece = Repeat(element, 10000);
  for (uint64_t done = 0; done + piece.size() <= bytes; done += piece.size())
    out << piece;
  out << tail;
}

void Write(const std::string& path, const std::string& bytes)
{
  // The temporary stream closes at the end of the statement, so the bytes are written out before a
  // child is started.
  std::ofstream(path, std::ios::binary) << bytes;
}

// A template of the given sheet parts.
bool WriteTemplate(const std::string& path, const std::vector<std::string>& sheets)
{
  return testsupport::WriteZip(path, testsupport::TemplateParts(sheets));
}

// A template of one sheet with its shared strings and styles parts.
bool WriteStyledTemplate(const std::string& path, const std::string& sheet,
                         const std::string& strings, const std::string& styles)
{
  // The targets are relative to xl/, and each relationship must name one of the parts below: cells
  // with t='s' index into t.xml, and their s='...' indexes the cell formats in y.xml.
  return testsupport::WriteZip(
      path, {{"xl/workbook.xml",
              "<workbook><sheets><sheet name='S' sheetId='1' r:id='rId1'/></sheets></workbook>"},
             {"xl/_rels/workbook.xml.rels",
              "<Relationships><Relationship Id='rId1' Type='x/worksheet' Target='s.xml'/>"
              "<Relationship Id='rId2' Type='x/sharedStrings' Target='t.xml'/>"
              "<Relationship Id='rId3' Type='x/styles' Target='y.xml'/></Relationships>"},
             {"xl/s.xml", sheet},
             {"xl/t.xml", strings},
             {"xl/y.xml", styles}});
}

// One number format and one font name of 256 KiB each, before the given cell formats.
std::string StylesOf(const std::string& xfs)
{
  // Positions matter here: the named font is the second one, so fontId='1' reaches it, and the
  // leading <xf/> takes format 0, so the first caller-given format is s='1', the one kFewCells
  // uses.
  const std::string big(256u << 10, 'x');
  return "<styleSheet><numFmts><numFmt numFmtId='200' formatCode='" + big +
         "'/></numFmts><fonts><font/><font><name val='" + big + "'/></font></fonts><cellXfs><xf/>" +
         xfs + "</cellXfs></styleSheet>";
}

// With kManyStringCells this is a small file with a large product: 150,000 cells share one string
// of 1 MiB, so a copy for each cell would come to about 146 GiB.
const std::string kOneLargeString = "<sst><si><t>" + std::string(1u << 20, 'x') + "</t></si></sst>";
// Being built before main, these strings are also in each child's peak: 150,000 cells of 21 bytes
// make about 3 MB here, and the large string adds 1 MiB.
const std::string kManyStringCells =
    "<worksheet><sheetData><row r='1'>" + Repeat("<c t='s'><v>0</v></c>", 150000) +
    "</row></sheetData></worksheet>";
const std::string kFewCells =
    "<worksheet><sheetData><row r='1'><c t='s' s='1'><v>0</v></c></row></sheetData></worksheet>";

constexpr char kPeakSuffix[] = ".peak";  // the child's peak resident size in KiB, as text

// The two functions of a case run in different processes, so nothing but the file at `path` can
// pass from `make` to `run`.
struct Case {
  const char* name;
  std::function<void(const std::string& path)> make;  // in the parent: the file
  std::function<bool(const std::string& path)> run;   // in the child: true when answered right
};

// The answer is what Open returned, taken before Forget.
bool ProfileRefused(const std::string& path)
{
  NS_ZEQ::CXmlProfile profile;
  const bool opened = profile.Open(platform::Utf8ToWide(path));
  profile.Forget();
  return !opened;
}

// A status other than kOk counts as a refusal whatever its reason, so these cases don't tell one
// reason from another.
bool TemplateRefused(const std::string& path)
{
  NS_ZEQ::CWorkbook book;
  return NS_ZEQ::LoadWorkbookXlsx(path, book) != NS_ZEQ::XlsxLoadStatus::kOk;
}

// A case's position in this list is its index for the child. Most cases are right when the reader
// refuses; those marked "(opened)" turn the test round, to show that input near the limits is
// still taken.
std::vector<Case> Cases()
{
  const bool quick = benchsupport::Quick();
  const uint64_t large = quick ? (5u << 20) : (64u << 20);
  // 300,000 bytes of opening tags that are never closed. The lambdas capture by value because the
  // list outlives this function, so each case using this text holds its own copy.
  const std::string deep = Repeat("<a>", 100000);
  // Nobody opens the writing end, so a reader that did a plain blocking open would wait for ever,
  // and the parent with it, since its wait has no time limit.
  const auto fifo = [](const std::string& path) { ::mkfifo(path.c_str(), 0600); };
  return {
      {"profile, 100,000 deep", [=](auto& p) { Write(p, "<params>" + deep); }, ProfileRefused},
      {"profile, 100,000 deep behind a far ';'",
       [=](auto& p) { Write(p, "<params>&#x" + deep + ";</params>"); }, ProfileRefused},
      {"profile, 100,000 deep behind '?>' with '>'",
       [=](auto& p) { Write(p, "<params><?pi v=\">\" > ?>" + deep); }, ProfileRefused},
      {"profile, 100,000 deep behind a comment",
       [=](auto& p) { Write(p, "<params><!-- <x> \" -->" + deep); }, ProfileRefused},
      {"profile, 100,000 deep behind CDATA",
       [=](auto& p) { Write(p, "<params><![CDATA[ <x> ' ]]>" + deep); }, ProfileRefused},
      {"profile, 100,000 attributes behind CDATA",
       [=](auto& p) { Write(p, "<params><![CDATA[ <x> ' ]]><a" + Attributes(100000) + "/>"); },
       ProfileRefused},
      {"profile, 100,000 attributes, far ';'",
       [=](auto& p) { Write(p, "<params>&#x<a" + Attributes(100000) + "/>;</params>"); },
       ProfileRefused},
      {"profile, 50,000 attributes",
       [](auto& p) { Write(p, "<params><a" + Attributes(50000) + "/></params>"); }, ProfileRefused},
      {"profile, large", [=](auto& p) { WriteLarge(p, "<params>", large); }, ProfileRefused},
      {"profile, a pipe", fifo, ProfileRefused},
      {"profile of small elements to its cap",
       [](auto& p) { WriteLarge(p, "<params>", kXmlSettingsFileCap - 64, "</params>"); },
       ProfileRefused},  // its tree would pass the tree's bound
      {"profile just within its cap (opened)",
       [](auto& p) {
         // The 64 bytes held back leave room for the 17 of head and tail. The element is 63 bytes
         // (6 + 54 + 3) rather than 10, so nearly the same file size makes about a sixth of the
         // elements and a much smaller tree.
         WriteLarge(p, "<params>", kXmlSettingsFileCap - 64, "</params>",
                    "<a v='" + std::string(54, '1') + "'/>");
       },
       [](auto& p) { return !ProfileRefused(p); }},
      {"layout file, 100,000 deep", [=](auto& p) { Write(p, "<root>" + deep); },
       [](auto& p) {
         // The result of Load isn't looked at; the refusal shows in that Find(0) still gives a
         // default ViewLayout.
         CLayoutTable table;
         table.Load(p);
         return table.Find(0) == ViewLayout();
       }},
      {"language file, 100,000 deep",
       [=](auto& p) { Write(p, "<root><MultiLang><Lang LangType='En'>" + deep); },
       [](auto& p) {
         std::string err;
         return !MultiLang::MultiLangMng::Instance().LoadLangPack(MultiLang::kLangEn, p, err);
       }},
      {"configuration, 100,000 deep", [=](auto& p) { Write(p, "<root><CnfgVYKClnt>" + deep); },
       [](auto& p) {
         CCnfgMng mng(true);
         mng.DefineItems();
         std::string err;
         return !mng.Load(p, err);
       }},
      {"param1.xml, 100,000 deep", [=](auto& p) { Write(p, "<ListInfo/><SelectCom>" + deep); },
       [](auto& p) {
         return dcir::IsNotStepParamFile(dcir::LoadParamFile(platform::PosixFiles(), p));
       }},
      {"param1.xml, 50,000 attributes",
       [](auto& p) { Write(p, "<ListInfo/><SelectCom" + Attributes(50000) + "/>"); },
       [](auto& p) {
         return dcir::IsNotStepParamFile(dcir::LoadParamFile(platform::PosixFiles(), p));
       }},
      {"template, a sheet nesting 100,000 rows",
       [](auto& p) { WriteTemplate(p, {"<worksheet><sheetData>" + Repeat("<row>", 100000)}); },
       TemplateRefused},
      {"template, a part inflating to 255 MiB",
       [=](auto& p) {
         // At full size the inflated part is 1 MiB short of the 256 MiB the figures are held
         // against, so a reader that inflated it whole would spend nearly all of that on this one
         // part.
         WriteTemplate(p, {"<worksheet>" + std::string(quick ? (5u << 20) : (255u << 20), ' ') +
                           "</worksheet>"});
       },
       TemplateRefused},
      {"template, 2,000 sheets of one name",
       [](auto& p) {
         WriteTemplate(p, std::vector<std::string>(2000, "<worksheet><sheetData/></worksheet>"));
       },
       TemplateRefused},
      {"template, 50,000 attributes",
       [](auto& p) {
         WriteTemplate(p, {"<worksheet><sheetData" + Attributes(50000) + "/></worksheet>"});
       },
       TemplateRefused},
      {"template, 500,000 cells (opened)",
       [](auto& p) {
         // 500 rows of 250 cells make 125,000 cells a sheet, and four sheets make the 500,000.
         const std::string sheet =
             "<worksheet><sheetData>" +
             Repeat("<row>" + Repeat("<c><v>1</v></c>", 250) + "</row>", 500) +
             "</sheetData></worksheet>";
         WriteTemplate(p, std::vector<std::string>(4, sheet));
       },
       [](auto& p) { return !TemplateRefused(p); }},
      {"template, one string in 150,000 cells",
       [](auto& p) { WriteStyledTemplate(p, kManyStringCells, kOneLargeString, StylesOf("")); },
       TemplateRefused},
      {"template, one format in 150,000 formats",
       [](auto& p) {
         // Every format points at the one 256 KiB format code, so a copy for each would come to
         // about 36 GiB.
         WriteStyledTemplate(p, kFewCells, "<sst/>",
                             StylesOf(Repeat("<xf numFmtId='200'/>", 150000)));
       },
       TemplateRefused},
      {"template, one font in 150,000 formats",
       [](auto& p) {
         WriteStyledTemplate(p, kFewCells, "<sst/>", StylesOf(Repeat("<xf fontId='1'/>", 150000)));
       },
       TemplateRefused},
      {"template, 500,000 empty fonts",
       [](auto& p) {
         // An empty font costs 7 bytes in the file, 3.5 MB for them all, but an entry in the
         // reader's font list can cost far more.
         WriteStyledTemplate(p, kFewCells, "<sst/>",
                             "<styleSheet><fonts>" + Repeat("<font/>", 500000) +
                                 "</fonts></styleSheet>");
       },
       TemplateRefused},
      {"template, a part of 690,000 empty rows",
       [](auto& p) {
         // At 6 bytes a row the part stays just under 4 MiB, and the count stays below the
         // 1,048,576 rows a sheet may have, so neither a large part nor a row number out of range
         // is what this case tries.
         WriteTemplate(p, {"<worksheet><sheetData>" + Repeat("<row/>", 690000) +
                           "</sheetData></worksheet>"});
       },
       TemplateRefused},
      {"template, a pipe", fifo, TemplateRefused},
      {"test-data file, a pipe", fifo,
       [](auto& p) {
         NS_ZEQ::CFileRW file;
         return !file.Open(platform::Utf8ToWide(p), NS_ZEQ::CFileRW::kOpenExisting, true);
       }},
      {"pattern a{79999999999999999999}", [](auto&) {},
       [](auto&) { return !RegexMatchStr("a{79999999999999999999}", "a"); }},
      {"hand-over, 1 MiB of small frames", [](auto&) {},
       [](auto&) {
         // Whole frames are added until the size is reached, so the buffer ends on a frame's end,
         // at or a little past 1 MiB.
         std::vector<uint8_t> bytes;
         while (bytes.size() < (1u << 20)) {
           const auto one = handover::Encode({handover::kKindCmdLineItems, L"a"});
           bytes.insert(bytes.end(), one.begin(), one.end());
         }
         handover::FrameReader reader;
         // All the bytes go in at once, so that a reader which moved the rest of its buffer down
         // after each small frame would show it as time growing with the square of the size.
         reader.Feed(bytes.data(), bytes.size());
         handover::Frame f;
         size_t frames = 0;
         while (reader.Next(f) == handover::FrameReader::Status::Ready)
           ++frames;
         return frames > 0;  // read whole: its time is the point
       }},
  };
}

// Starts this program again for one case; false when it could not be run.
bool RunChild(size_t index, const std::string& path, double& seconds, long& peakKiB, int& code)
{
  // The link names the running program whatever the current folder or argv[0] is; it needs Linux's
  // /proc.
  const std::string self = "/proc/self/exe";
  std::string caseArg = "--case=" + std::to_string(index);
  std::string pathArg = path;
  // The pointers lead into the strings above, which must therefore outlive the spawn call; the
  // null ends the list.
  char* argv[] = {const_cast<char*>(self.c_str()), caseArg.data(), pathArg.data(), nullptr};
  // The time also covers the child's start, its building of the case table and its writing of the
  // peak, so even an empty case isn't zero.
  const double start = benchsupport::Now();
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ) != 0)
    return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid)
    return false;
  seconds = benchsupport::Now() - start;
  // 0 and 1 are the child's own answers. Death by a signal becomes 128 plus its number, such as
  // 139 for signal 11, and can't be mistaken for either.
  code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // A child that died before writing its peak leaves no file; the read then changes nothing and
  // the caller's 0 stands.
  std::ifstream(path + kPeakSuffix) >> peakKiB;
  return true;
}

}  // namespace

int main(int argc, char** argv)
{
  const std::vector<Case> cases = Cases();
  // 7 is the length of "--case=", so for "--case=12" the number is read from "12".
  if (argc == 3 && std::strncmp(argv[1], "--case=", 7) == 0) {
    // The child: the case, then its own peak (the parent's resident size is not in it).
    const size_t index = std::strtoul(argv[1] + 7, nullptr, 10);
    // The bound is tested first, so an index past the table answers 1 instead of reading beyond
    // it.
    const bool answered = index < cases.size() && cases[index].run(argv[2]);
    // Written after the run, so that the peak includes it, and closed within the statement, so
    // that the parent finds the figure once its wait ends.
    std::ofstream(std::string(argv[2]) + kPeakSuffix) << benchsupport::PeakResidentKiB();
    return answered ? 0 : 1;
  }
  const testsupport::TempDir dir("hostile_bench");
  std::printf("%-42s %10s %12s  %s\n", "case", "seconds", "peak MiB", "answer");
  int failures = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    // No separator is added, so Path() has to end in one. Cases without a file use this name for
    // their peak file only.
    const std::string path = dir.Path() + "case" + std::to_string(i);
    // The input is made here so that the cost of building it stays out of the child's time.
    cases[i].make(path);
    double seconds = 0;
    long peak = 0;
    int code = 0;
    if (!RunChild(i, path, seconds, peak, code)) {
      std::printf("%-42s could not be run\n", cases[i].name);
      ++failures;
      continue;
    }
    // The peak arrives in KiB: 262,144 prints as 256.0.
    std::printf("%-42s %10.3f %12.1f  %s\n", cases[i].name, seconds, peak / 1024.0,
                code == 0 ? "as expected" : (code == 1 ? "NOT AS EXPECTED" : "crashed"));
    // Only the answer counts as a failure; a slow or large case is printed but doesn't change the
    // exit code.
    failures += code == 0 ? 0 : 1;
    // Deleting after each case keeps the large files from piling up on the disk; where a case made
    // no file, the call just fails and is ignored.
    std::remove(path.c_str());
    std::remove((path + kPeakSuffix).c_str());
  }
  return failures == 0 ? 0 : 1;
}
