// Fuzz target of the choice of one record a step from a step section, shared out among threads.
// The first bytes of an input set the rules (step-end or open-circuit section, the record
// region's first and last sequence numbers, the record length) and the stretch count; the rest
// is the section. The section chosen in stretches must give the records and variable parts of
// one pass over it, which must give those of its records taken one by one, and so must a choice
// with a read failing at a place the input names unless it reports the failure.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "program/data/section_choice.h"

namespace {

struct Outcome {
  bool ok = false;
  IndexRecordList records;
  std::vector<std::vector<uint8_t>> parts;
};

Outcome Choose(const SectionChoice::Rules& rules, const std::vector<uint8_t>& section,
               size_t stretches, uint64_t pieceBytes, uint64_t failAt)
{
  Outcome out;
  VarPartArena arena;
  SectionChoice choice(rules, out.records, arena);
  const SectionRead read = [&](uint64_t at, uint8_t* to, uint64_t count) {
    if (at + count > failAt || at + count > section.size())
      return false;
    std::memcpy(to, section.data() + at, count);
    return true;
  };
  out.ok = ChooseSection(choice, section.size(), pieceBytes, stretches, rules.recordLength, read);
  for (const IndexRecord& r : out.records) {
    const std::span<const uint8_t> part = arena.Span(r);
    out.parts.emplace_back(part.begin(), part.end());
  }
  return out;
}

// The choice made record by record (Take), without the runs in which TakeAll takes them.
Outcome TakeEach(const SectionChoice::Rules& rules, const std::vector<uint8_t>& section)
{
  Outcome out;
  VarPartArena arena;
  SectionChoice choice(rules, out.records, arena);
  for (size_t at = 0; section.size() - at >= rules.recordLength; at += rules.recordLength)
    if (!choice.Take(section.data() + at))
      break;
  out.ok = true;
  for (const IndexRecord& r : out.records) {
    const std::span<const uint8_t> part = arena.Span(r);
    out.parts.emplace_back(part.begin(), part.end());
  }
  return out;
}

bool Same(const Outcome& a, const Outcome& b)
{
  if (a.ok != b.ok)
    return false;
  if (!a.ok)
    return true;  // the caller drops the records of a section it could not read
  if (a.records.size() != b.records.size() || a.parts != b.parts)
    return false;
  for (size_t k = 0; k < a.records.size(); ++k)
    if (std::memcmp(&a.records[k].Fixed, &b.records[k].Fixed, sizeof a.records[k].Fixed) != 0)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  constexpr size_t kHead = 12;
  if (size < kHead)
    return 0;
  SectionChoice::Rules rules;
  rules.stepEnd = (data[0] & 1) != 0;
  rules.firstOnly = (data[0] & 2) != 0;
  const size_t stretches = 1 + data[0] / 16 % 8;
  std::memcpy(&rules.first.DataSN, data + 1, 4);
  std::memcpy(&rules.last.DataSN, data + 5, 4);
  // Record lengths from the fixed part alone to a few bytes more, so that records are many.
  rules.recordLength = static_cast<uint32_t>(sizeof(VYK90::DfFixed9022) + data[9] % 9);
  const uint64_t pieceBytes = 1 + data[10] % 4 * rules.recordLength;
  const std::vector<uint8_t> section(data + kHead, data + size);
  const uint64_t failAt = data[11] < 128 ? ~uint64_t{0} : section.size() * (data[11] - 128) / 128;

  const Outcome one = Choose(rules, section, 1, pieceBytes, ~uint64_t{0});
  if (!Same(one, TakeEach(rules, section)))
    std::abort();  // the runs chose otherwise than the records taken one by one
  if (!Same(one, Choose(rules, section, stretches, pieceBytes, ~uint64_t{0})))
    std::abort();  // the stretches chose otherwise than one pass
  // A read that fails stops a choice that needs its bytes; which bytes are read before the
  // choice ends depends on the pieces, so only a choice that ends well is compared.
  const Outcome failed = Choose(rules, section, stretches, pieceBytes, failAt);
  if (failed.ok && !Same(one, failed))
    std::abort();  // a failed read changed the records chosen
  return 0;
}
