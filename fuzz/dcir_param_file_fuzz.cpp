// Fuzz target: the DCIR-P parameter file. Each input is read as file bytes; what reads back is
// written again and must read back to the same sections, and its combination lines are turned
// into step-type pairs (one pair per line kept). The input also goes through a choice list edit
// (its values and its commas-only form).
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/base/codepage.h"
#include "program/dcir/multi_choice.h"
#include "program/dcir/param_file.h"

namespace {

void Check(bool ok)
{
  if (!ok)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const dcir::ParamFileRead read = dcir::ParseParamFile(bytes);
  if (read.status == dcir::ParamLoad::Loaded) {
    const std::tm written{};
    const std::string text = dcir::ParamFileText(read.sections, written);
    const dcir::ParamFileRead again = dcir::ParseParamFile(text);
    // The printer indents: a file near the reader's cap can come back larger than it.
    if (text.size() > dcir::kMaxParamFileBytes) {
      Check(again.status == dcir::ParamLoad::NotXml);
      return 0;
    }
    Check(again.status == dcir::ParamLoad::Loaded);
    // Texts that GBK cannot hold come back changed; numbers and the set of sections do not.
    Check(again.sections.selectCom == read.sections.selectCom);
    Check(again.sections.checks == read.sections.checks);
    Check(again.sections.lines.has_value() == read.sections.lines.has_value());
    if (read.sections.lines) {
      const dcir::TypeLines lines =
          dcir::LinesToPairs(*read.sections.lines, {{L"静置", 4}, {L"恒流放电", 2}},
                             {{L"Rest", 4}, {L"CC_DChg", 2}});
      Check(lines.lines.size() == lines.pairs.size());
    }
  }
  const std::wstring text = platform::GbkToWide(bytes);
  const std::wstring commas = dcir::CommasOnly(text);
  Check(dcir::CommaCount(commas) == dcir::CommaCount(text));
  Check(dcir::ParseValueList(text).size() <= dcir::CommaCount(text) + 1);
  return 0;
}
