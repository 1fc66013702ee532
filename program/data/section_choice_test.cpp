#include "program/data/section_choice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kLength = sizeof(VYK90::DfFixed9022) + 8;

// A section record: step number, step type, sequence number, and a variable part naming it.
struct Rec {
  uint8_t stepNo;
  uint8_t type;
  uint32_t seq;
};

std::vector<uint8_t> Section(const std::vector<Rec>& recs)
{
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < recs.size(); ++i) {
    VYK90::DfFixed9022 f{};
    f.StepID = recs[i].stepNo;
    f.StepType = recs[i].type;
    f.DataSN = recs[i].seq;
    uint8_t r[kLength] = {};
    std::memcpy(r, &f, sizeof f);
    const uint64_t mark = 1000 + i;  // which section record the variable part came from
    std::memcpy(r + sizeof f, &mark, sizeof mark);
    bytes.insert(bytes.end(), r, r + kLength);
  }
  return bytes;
}

SectionChoice::Rules RulesFor(bool stepEnd, bool firstOnly, uint32_t firstSeq, uint32_t lastSeq)
{
  SectionChoice::Rules rules;
  rules.stepEnd = stepEnd;
  rules.firstOnly = firstOnly;
  rules.first.DataSN = firstSeq;
  rules.last.DataSN = lastSeq;
  rules.recordLength = kLength;
  return rules;
}

struct Chosen {
  bool ok = false;
  IndexRecordList records;
  VarPartArena arena;
};

// The section chosen through ChooseSection in `stretches` stretches of at least one record;
// reads of bytes from failAt on fail.
void Choose(const SectionChoice::Rules& rules, const std::vector<uint8_t>& bytes, size_t stretches,
            Chosen& out, uint64_t failAt = ~uint64_t{0})
{
  SectionChoice choice(rules, out.records, out.arena);
  const SectionRead read = [&](uint64_t at, uint8_t* to, uint64_t count) {
    if (at + count > failAt)
      return false;
    std::memcpy(to, bytes.data() + at, count);
    return true;
  };
  // Pieces of three records, so that stretches hold several pieces.
  out.ok = ChooseSection(choice, bytes.size(), 3 * kLength, stretches, kLength, read);
}

// Each record's sequence number and the section record its variable part came from.
std::vector<std::pair<uint32_t, uint64_t>> Summary(const Chosen& c)
{
  std::vector<std::pair<uint32_t, uint64_t>> out;
  for (const IndexRecord& r : c.records) {
    const std::span<const uint8_t> var = c.arena.Span(r);
    uint64_t mark = 0;
    if (var.size() == 8)
      std::memcpy(&mark, var.data(), 8);
    out.emplace_back(r.Fixed.DataSN, mark);
  }
  return out;
}

struct SectionCase {
  const char* name;
  bool stepEnd;
  bool firstOnly;
  uint32_t firstSeq;
  uint32_t lastSeq;
  std::vector<Rec> recs;
  std::vector<std::pair<uint32_t, uint64_t>> expected;  // sequence number, section record
};

// Runs of three records of one step: the open-circuit section keeps each run's lowest
// sequence number, the step-end section its highest; the runs cross the stretches' cuts.
std::vector<Rec> Runs(int runs)
{
  std::vector<Rec> recs;
  for (int r = 0; r < runs; ++r)
    for (int k = 0; k < 3; ++k)
      recs.push_back({static_cast<uint8_t>(r % 4 + 1), static_cast<uint8_t>(r % 2 + 1),
                      static_cast<uint32_t>(10 * r + 5 - k)});
  return recs;
}

std::vector<std::pair<uint32_t, uint64_t>> RunPicks(int runs, bool stepEnd)
{
  std::vector<std::pair<uint32_t, uint64_t>> out;
  for (int r = 0; r < runs; ++r)
    out.emplace_back(10 * r + (stepEnd ? 5 : 3), 1000 + 3 * r + (stepEnd ? 0 : 2));
  return out;
}

TEST(SectionChoiceShared, GivesTheChoiceOfOnePass)
{
  // clang-format off
  const std::vector<SectionCase> cases = {
      {"one step each", false, false, 1, 100,
       {{1, 1, 1}, {2, 4, 5}, {3, 2, 9}, {4, 4, 12}, {1, 1, 15}, {2, 4, 19}, {3, 2, 22}},
       {{1, 1000}, {5, 1001}, {9, 1002}, {12, 1003}, {15, 1004}, {19, 1005}, {22, 1006}}},
      {"open-circuit runs across the cuts", false, false, 1, 1000, Runs(7), RunPicks(7, false)},
      {"step-end runs across the cuts", true, false, 1, 1000, Runs(7), RunPicks(7, true)},
      {"a record past the region ends the choice", false, false, 1, 40,
       {{1, 1, 1}, {2, 4, 5}, {3, 2, 9}, {4, 4, 41}, {1, 1, 15}, {2, 4, 19}, {3, 2, 22}},
       {{1, 1000}, {5, 1001}, {9, 1002}}},
      {"step-end records before the region are passed over", true, false, 10, 100,
       {{1, 1, 2}, {2, 4, 5}, {3, 2, 9}, {4, 4, 12}, {1, 1, 15}, {2, 4, 3}, {3, 2, 22}},
       {{12, 1003}, {15, 1004}, {22, 1006}}},
      {"a record falling back in sequence is left out", false, false, 1, 100,
       {{1, 1, 10}, {2, 4, 20}, {3, 2, 30}, {4, 4, 25}, {1, 1, 26}, {2, 4, 40}, {3, 2, 50}},
       {{10, 1000}, {20, 1001}, {30, 1002}, {40, 1005}, {50, 1006}}},
      {"a run of one step spans a whole stretch", false, false, 1, 100,
       {{1, 1, 9}, {1, 1, 8}, {1, 1, 7}, {1, 1, 6}, {1, 1, 5}, {1, 1, 4}, {2, 2, 20}},
       {{4, 1005}, {20, 1006}}},
      {"a file of no device records keeps its first", false, true, 1, 100,
       {{1, 1, 1}, {2, 4, 5}, {3, 2, 9}, {4, 4, 12}},
       {{1, 1000}}},
  };
  // clang-format on
  for (const SectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = Section(c.recs);
    const SectionChoice::Rules rules = RulesFor(c.stepEnd, c.firstOnly, c.firstSeq, c.lastSeq);
    for (size_t stretches : {size_t{1}, size_t{2}, size_t{3}, size_t{4}}) {
      SCOPED_TRACE("stretches " + std::to_string(stretches));
      Chosen chosen;
      Choose(rules, bytes, stretches, chosen);
      EXPECT_TRUE(chosen.ok);
      EXPECT_EQ(Summary(chosen), c.expected);
      // Chosen in one stretch, the arena holds room for the section's parts and no more.
      if (stretches == 1 && !c.firstOnly) {
        EXPECT_LE(chosen.arena.Capacity(), bytes.size() / kLength * (kLength - 36) + 512);
      }
    }
  }
}

TEST(SectionChoiceShared, AFailedReadGivesNothingUnlessTheChoiceEndedBeforeIt)
{
  const std::vector<Rec> recs = {{1, 1, 1},  {2, 4, 5},  {3, 2, 9},  {4, 4, 12},
                                 {1, 1, 15}, {2, 4, 19}, {3, 2, 22}, {4, 4, 25}};
  const std::vector<uint8_t> bytes = Section(recs);
  for (size_t stretches : {size_t{1}, size_t{4}}) {
    SCOPED_TRACE("stretches " + std::to_string(stretches));
    Chosen failed;
    Choose(RulesFor(false, false, 1, 100), bytes, stretches, failed, 6 * kLength);
    EXPECT_FALSE(failed.ok);
    // The record past the region comes before the bytes that cannot be read.
    Chosen ended;
    Choose(RulesFor(false, false, 1, 10), bytes, stretches, ended, 6 * kLength);
    EXPECT_TRUE(ended.ok);
    EXPECT_EQ(Summary(ended),
              (std::vector<std::pair<uint32_t, uint64_t>>{{1, 1000}, {5, 1001}, {9, 1002}}));
  }
}

// Taken without room made beforehand, the list and the arena grow as records are kept (a record
// that needs more room ends a run taken in place): a long section, whole or in pieces of seven
// records, gives the choice its runs name.
TEST(SectionChoiceShared, AChoiceWithoutRoomMadeGrowsAsItKeeps)
{
  constexpr int kRuns = 12000;  // more parts than the arena's first block holds
  const std::vector<uint8_t> bytes = Section(Runs(kRuns));
  for (const bool stepEnd : {false, true}) {
    for (const uint64_t piece : {uint64_t{bytes.size()}, uint64_t{7 * kLength}}) {
      SCOPED_TRACE(std::string(stepEnd ? "step-end" : "open-circuit") + ", piece " +
                   std::to_string(piece));
      Chosen c;
      SectionChoice choice(RulesFor(stepEnd, false, 1, 1000000), c.records, c.arena);
      bool taken = true;
      for (uint64_t at = 0; at < bytes.size(); at += piece)
        taken = choice.TakeAll(bytes.data() + at, std::min(piece, bytes.size() - at)) && taken;
      EXPECT_TRUE(taken);
      EXPECT_EQ(Summary(c), RunPicks(kRuns, stepEnd));
    }
  }
}

TEST(SectionChoiceShared, TheClosingRecordEndsOrReplacesTheLastStep)
{
  std::vector<uint8_t> closing = Section({{3, 2, 30}, {4, 4, 40}});
  const std::vector<uint8_t> bytes = Section({{1, 1, 10}, {3, 2, 20}});
  for (bool sameStep : {true, false}) {
    Chosen c;
    SectionChoice choice(RulesFor(true, false, 1, 100), c.records, c.arena);
    choice.TakeAll(bytes.data(), bytes.size());
    choice.Close(closing.data() + (sameStep ? 0 : kLength));
    const auto expected =
        sameStep ? std::vector<std::pair<uint32_t, uint64_t>>{{10, 1000}, {30, 1000}}
                 : std::vector<std::pair<uint32_t, uint64_t>>{{10, 1000}, {20, 1001}, {40, 1001}};
    EXPECT_EQ(Summary(c), expected) << sameStep;
  }
}

}  // namespace
