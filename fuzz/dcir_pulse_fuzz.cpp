// Fuzz target: the DCIR analysis over the records of a test-data file and over the combination
// texts of the parameter profile.
// Input: one byte of choices (bits 0-1 side-1 kind, 2-3 side-2 kind, 4-5 pairing mode, 6 filter),
// a u16 length of a combination text, that text (UTF-8), then the record region (36-byte fixed
// parts, format 130). Every step of the file is cut into sections, its pairs made and turned into
// rows, and the step pairs found and their rows made again through a worker's own reader of the
// file must be the same; the text is parsed, written back and parsed again, which must give the
// same pairs.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/dcir/dcir_rows.h"
#include "program/dcir/dcir_settings.h"
#include "program/dcir/pulse_detection.h"
#include "tests/support/qdr_file_writer.h"

namespace {

struct TempFile {
  std::string path = "/tmp/ketrin_dcir_pulse_fuzz_" + std::to_string(getpid()) + ".qdr";
  ~TempFile() { unlink(path.c_str()); }
};

void CheckText(const uint8_t* data, size_t size)
{
  const std::wstring text =
      platform::Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size));
  const std::vector<dcir::CodePair> pairs = dcir::ParseCodePairs(text);
  if (dcir::ParseCodePairs(dcir::PulseGroupText(pairs)) != pairs ||
      dcir::ParseCodePairs(dcir::StepGroupText(pairs)) != pairs)
    std::abort();
}

// Rows alike in every value (a resistance of no current change compares as itself).
bool SameRows(const std::vector<dcir::DcirRow>& a, const std::vector<dcir::DcirRow>& b)
{
  const auto same = [](double x, double y) { return x == y || (x != x && y != y); };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](const dcir::DcirRow& x, const dcir::DcirRow& y) {
                      return x.recordId == y.recordId && x.position == y.position &&
                             x.stepIndex == y.stepIndex && x.stepType == y.stepType &&
                             x.isSecond == y.isSecond && x.testTimeUs == y.testTimeUs &&
                             same(x.voltage, y.voltage) && same(x.current, y.current) &&
                             same(x.resistance, y.resistance) && same(x.power, y.power) &&
                             x.selection == y.selection;
                    });
}

void Analyse(CDataCache& cache, uint8_t choices)
{
  CDataStatistics statistics(&cache);
  if (statistics.Create() != 1 || !statistics.Index())
    return;
  const StepIndex& index = *statistics.Index();
  std::vector<dcir::DcrPulseStep> steps;
  for (const StepStatRecord& s : index.Steps())
    steps.push_back({static_cast<int32_t>(s.index), static_cast<int32_t>(s.startPos),
                     static_cast<int32_t>(s.endPos), {}, {}});
  dcir::PulseChoices c;
  c.first = {static_cast<dcir::DcrRecordKind>(choices & 3), 2};
  c.second = {static_cast<dcir::DcrRecordKind>(choices >> 2 & 3), 200};
  c.mode = static_cast<dcir::PulsePairingMode>(choices >> 4 & 3);
  c.steps = dcir::PulseStepChoice::AllPulseSteps;
  c.threshold = (choices & 0x40) ? 20.0 : 0.0;
  c.startsAtJump = (choices & 0x80) != 0;
  dcir::DcirRecordReader reader(&cache, statistics.GetValueScale());
  dcir::ApplyRecordKinds(reader, steps, c);
  const dcir::GridCycles grid{&index, 0, static_cast<int32_t>(index.Cycles().size()) - 1};
  dcir::PulseRows rows = dcir::RowsFromPulses(steps, grid);
  (void)dcir::RowsFromSelection(reader, grid, rows.selection);
  dcir::StepPairChoices stepChoices{c.first, c.second, dcir::StepPairingMode::AllAdjacentSteps, {}};
  const std::optional<dcir::SelectionList> pairs =
      dcir::StepPairSelection(reader, grid, stepChoices);
  // A worker's own reader reads the file's records apart from the cache: it must find the same
  // pairs and make the same rows of them.
  dcir::DcirRecordReader own = dcir::DcirRecordReader::OwnOf(&cache, statistics.GetValueScale());
  if (dcir::StepPairSelection(own, grid, stepChoices) != pairs)
    std::abort();
  if (pairs && !SameRows(dcir::RowsFromEntryPairs(reader, grid, *pairs),
                         dcir::RowsFromEntryPairs(own, grid, *pairs)))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 3)
    return 0;
  static const TempFile file;
  const uint8_t choices = data[0];
  uint16_t textLength = 0;
  std::memcpy(&textLength, data + 1, 2);
  data += 3;
  size -= 3;
  const size_t text = textLength < size ? textLength : size;
  CheckText(data, text);
  data += text;
  size -= text;
  testsupport::Qdr9022FileDesc fileDesc;
  fileDesc.varIds = {};
  fileDesc.head.DevEntryCount = 1;
  fileDesc.records.assign(data, data + size);
  if (!testsupport::WriteQdr9022File(file.path, fileDesc))
    return 0;
  CDataCache cache;
  if (cache.Open(platform::Utf8ToWide(file.path)))
    Analyse(cache, choices);
  return 0;
}
