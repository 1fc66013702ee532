#include "program/data/step_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An open-circuit or step-end record: step number, step type, sequence number, its clock in
// whole seconds, its test.
struct Entry {
  uint8_t stepNo;
  uint8_t type;
  uint32_t seq;
  uint32_t second = 0;
  uint32_t test = 1;
};

IndexRecordList List(const std::vector<Entry>& entries)
{
  IndexRecordList list;
  for (const Entry& e : entries) {
    IndexRecord r;
    r.Fixed.StepID = e.stepNo;
    r.Fixed.StepType = e.type;
    r.Fixed.DataSN = e.seq;
    r.Fixed.TestID = e.test;
    r.Fixed.Words[0] = e.second;
    list.push_back(r);
  }
  return list;
}

std::vector<uint32_t> Seqs(const IndexRecordList& list)
{
  std::vector<uint32_t> seqs;
  for (const IndexRecord& r : list)
    seqs.push_back(r.Fixed.DataSN);
  return seqs;
}

struct PairCase {
  const char* name;
  std::vector<Entry> open;
  std::vector<Entry> end;
  bool pairs;
};

TEST(StepLists, PairUpWhereEachOpenRecordIsFollowedByItsOwnStepEnds)
{
  // clang-format off
  const std::vector<PairCase> cases = {
      {"one end each", {{1, 1, 5}, {2, 2, 10}, {1, 1, 20}}, {{1, 1, 9}, {2, 2, 19}, {1, 1, 25}},
       true},
      {"both empty", {}, {}, true},
      {"an end as early as its open record", {{1, 1, 5}}, {{1, 1, 5}}, true},
      {"an end before its open record", {{1, 1, 5}, {2, 2, 10}}, {{1, 1, 4}, {2, 2, 12}}, false},
      {"an end of another step", {{1, 1, 5}, {2, 2, 10}}, {{1, 2, 9}, {2, 2, 12}}, false},
      // Lists of one length where the first open record takes two ends leave the next none.
      {"two ends of the first step", {{1, 1, 5}, {2, 2, 10}}, {{1, 1, 8}, {1, 1, 9}}, false},
      {"the next end of the step, but before it", {{1, 1, 5}, {1, 1, 10}}, {{1, 1, 8}, {1, 1, 4}},
       false},
      {"several ends a step", {{1, 1, 5}, {2, 2, 10}}, {{1, 1, 6}, {1, 1, 7}, {2, 2, 12}}, true},
      {"an end left over", {{1, 1, 5}}, {{1, 1, 6}, {2, 2, 8}}, false},
      {"an open record left over", {{1, 1, 5}, {2, 2, 10}, {3, 1, 20}},
       {{1, 1, 6}, {1, 1, 7}}, false},
  };
  // clang-format on
  for (const PairCase& c : cases)
    EXPECT_EQ(ListsPairUp(List(c.open), List(c.end)), c.pairs) << c.name;
}

TEST(StepLists, LongListsPairUpUnlessOnePairAnywhereDoesNot)
{
  // Long enough to be checked in parts side by side; the faulty pair lies in the last part.
  constexpr uint32_t kSteps = 300000;
  std::vector<Entry> openEntries;
  std::vector<Entry> endEntries;
  for (uint32_t i = 0; i < kSteps; ++i) {
    const uint8_t stepNo = static_cast<uint8_t>(i % 7 + 1);
    openEntries.push_back({stepNo, 1, 10 * i});
    endEntries.push_back({stepNo, 1, 10 * i + 9});
  }
  const IndexRecordList open = List(openEntries);
  const IndexRecordList end = List(endEntries);
  EXPECT_TRUE(ListsPairUp(open, end));
  for (const uint32_t at : {1u, 150000u, kSteps - 1}) {
    IndexRecordList broken = end;
    broken[at].Fixed.DataSN = open[at].Fixed.DataSN - 1;
    EXPECT_FALSE(ListsPairUp(open, broken)) << at;
  }
}

struct LineUpCase {
  const char* name;
  std::vector<Entry> open;
  std::vector<Entry> end;
  uint32_t deviceCount;
  bool lined;
  std::vector<uint32_t> openSeqs;  // after
  std::vector<uint32_t> endSeqs;
  std::vector<LineUpFinding> findings;
};

TEST(StepLists, LineUpMovesOpenRecordsPastTheEndBeforeAndLowersEndsWrittenEarly)
{
  using F = LineUpFinding;
  // clang-format off
  const std::vector<LineUpCase> cases = {
      {"pairs in order", {{1, 1, 1, 0}, {2, 2, 10, 0}, {1, 1, 20, 0}},
       {{1, 1, 9, 5}, {2, 2, 19, 5}, {1, 1, 30, 5}}, 1, true, {1, 11, 21}, {9, 19, 30}, {}},
      {"an empty list", {}, {{1, 1, 9}}, 1, false, {}, {9}, {F::kListEmpty}},
      // Open records past the last end of another step number go; then none is left.
      {"no open record before the last end", {{2, 1, 10}}, {{1, 1, 9}}, 1, false, {}, {9},
       {F::kOpenEmpty}},
      {"an open record after the last end goes", {{1, 1, 1, 0}, {2, 2, 10, 0}, {3, 1, 40, 0}},
       {{1, 1, 9, 5}, {2, 2, 39, 5}}, 1, true, {1, 11}, {9, 39}, {}},
      {"the longer list is cut", {{1, 1, 1, 0}, {2, 2, 10, 0}},
       {{1, 1, 9, 5}, {2, 2, 19, 5}, {3, 1, 29, 5}}, 1, true, {1, 11}, {9, 19},
       {F::kCountsDiffer}},
      // A pair of another step, and of another test where the file counts no device records.
      {"a pair of another step", {{1, 1, 1, 0}, {2, 2, 10, 0}}, {{1, 1, 9, 5}, {3, 2, 19, 5}}, 4,
       true, {1, 11}, {9, 19}, {F::kNoMatchDevices}},
      {"a pair of another test, no devices", {{1, 1, 1, 0, 1}, {2, 2, 10, 0, 1}},
       {{1, 1, 9, 5, 1}, {2, 2, 19, 5, 2}}, 0, true, {1, 11}, {9, 19}, {F::kNoMatch}},
      {"a pair of another test, devices counted", {{1, 1, 1, 0, 1}, {2, 2, 10, 0, 1}},
       {{1, 1, 9, 5, 1}, {2, 2, 19, 5, 2}}, 4, true, {1, 11}, {9, 19}, {}},
      // An end one after its open record and written before it is lowered, and so is the next
      // open record.
      {"an end one after and earlier", {{1, 1, 1, 50}, {2, 2, 10, 60}, {3, 1, 20, 70}},
       {{1, 1, 2, 40}, {2, 2, 19, 65}, {3, 1, 29, 80}}, 1, true, {1, 10, 21}, {1, 19, 29}, {}},
      {"an end one after but later stays", {{1, 1, 1, 50}, {2, 2, 10, 60}},
       {{1, 1, 2, 55}, {2, 2, 19, 65}}, 1, true, {1, 11}, {2, 19}, {}},
      // Further on and no later: lowered too. The next pair is checked before its open record
      // is lowered: moved on to 11, its end at 10 lies before it; lowered to 10 after.
      {"an end further on and no later", {{1, 1, 1, 50}, {2, 2, 10, 60}},
       {{1, 1, 5, 50}, {2, 2, 10, 70}}, 1, true, {1, 10}, {4, 10}, {F::kNoMatchDevices}},
      // Each lowered end lowers the next open record, whose own end is then one after it.
      {"a run of lowerings", {{1, 1, 1, 50}, {2, 2, 3, 60}, {3, 1, 5, 70}},
       {{1, 1, 2, 40}, {2, 2, 4, 50}, {3, 1, 6, 60}}, 1, true, {1, 3, 5}, {1, 3, 5}, {}},
  };
  // clang-format on
  for (const LineUpCase& c : cases) {
    IndexRecordList open = List(c.open);
    IndexRecordList end = List(c.end);
    std::vector<LineUpFinding> findings;
    EXPECT_EQ(LineUpOpenAndEnd(open, end, c.deviceCount, findings), c.lined) << c.name;
    EXPECT_EQ(Seqs(open), c.openSeqs) << c.name;
    EXPECT_EQ(Seqs(end), c.endSeqs) << c.name;
    EXPECT_EQ(findings, c.findings) << c.name;
  }
}

// `pairs` pairs of one step each, numbered ten apart, of steps 1 and 2 in turn, each step end after
// its open record in number and in time.
void PlainPairs(size_t pairs, std::vector<Entry>& open, std::vector<Entry>& end)
{
  for (size_t i = 0; i < pairs; ++i) {
    const auto no = static_cast<uint8_t>(1 + i % 2);
    const auto seq = static_cast<uint32_t>(10 * i + 1);
    open.push_back({no, 1, seq, 50});
    end.push_back({no, 1, seq + 8, 60});
  }
}

// Long lists are lined up by stretches side by side where no step end is lowered, and in order
// where one is: both give what the pass in order gives, with the findings in the pairs' order.
TEST(StepLists, LongListsLineUpAsInOrder)
{
  constexpr size_t kPairs = 300000;
  struct LongCase {
    const char* name;
    std::vector<size_t> otherStep;  // pairs whose step end is of another step
    size_t lowered;                 // the pair whose step end is written early (kPairs: none)
  };
  const std::vector<LongCase> cases = {
      {"plain pairs", {}, kPairs},
      {"pairs of another step here and there", {0, 1, kPairs / 3, kPairs / 2, kPairs - 1}, kPairs},
      {"a step end written early far in", {5, kPairs - 2}, kPairs * 2 / 3},
  };
  for (const LongCase& c : cases) {
    std::vector<Entry> open;
    std::vector<Entry> end;
    PlainPairs(kPairs, open, end);
    std::vector<LineUpFinding> want;
    for (const size_t i : c.otherStep) {
      end[i].stepNo = 9;
      want.push_back(LineUpFinding::kNoMatchDevices);
    }
    // One after its open record as that is moved on, and earlier: lowered to it, and the next
    // open record lowered back.
    if (c.lowered < kPairs) {
      end[c.lowered].seq = open[c.lowered].seq + 2;
      end[c.lowered].second = 40;
    }
    std::vector<uint32_t> openSeqs;
    std::vector<uint32_t> endSeqs;
    for (size_t i = 0; i < kPairs; ++i) {
      openSeqs.push_back(open[i].seq + (i > 0 && i != c.lowered + 1 ? 1 : 0));
      endSeqs.push_back(end[i].seq - (i == c.lowered ? 1 : 0));
    }
    IndexRecordList o = List(open);
    IndexRecordList e = List(end);
    std::vector<LineUpFinding> findings;
    ASSERT_TRUE(LineUpOpenAndEnd(o, e, 4, findings)) << c.name;
    EXPECT_EQ(Seqs(o), openSeqs) << c.name;
    EXPECT_EQ(Seqs(e), endSeqs) << c.name;
    EXPECT_EQ(findings, want) << c.name;
  }
}

// The check and the lining up in one pass give what ListsPairUp and then LineUpOpenAndEnd give
// (the open-circuit list emptied first where the lists do not pair up or are not usable): where
// the pass takes them whole, and where it gives them back to the two in turn, as it was.
TEST(StepLists, PairAndLineUpAsTheTwoInTurn)
{
  constexpr size_t kPairs = 300000;
  struct Case {
    const char* name;
    bool usable = true;
    size_t asEarly = kPairs;    // a step end numbered as its open record (a finding)
    size_t otherTest = kPairs;  // a pair of another test (a finding without device records)
    size_t otherStep = kPairs;  // a step end of another step (the lists do not pair up)
    size_t lowered = kPairs;    // a step end written early (lowered)
  };
  const std::vector<Case> cases = {
      {"plain pairs"},
      {"findings", true, 3, kPairs - 1},
      {"a pair apart far in", true, 3, kPairs, kPairs * 3 / 4},
      {"a step end written early far in", true, kPairs, 7, kPairs, kPairs * 2 / 3},
      {"not usable", false},
  };
  for (const Case& c : cases) {
    std::vector<Entry> open;
    std::vector<Entry> end;
    PlainPairs(kPairs, open, end);
    if (c.asEarly < kPairs)
      end[c.asEarly].seq = open[c.asEarly].seq;
    if (c.otherTest < kPairs)
      end[c.otherTest].test = 2;
    if (c.otherStep < kPairs)
      end[c.otherStep].stepNo = 9;
    if (c.lowered < kPairs) {
      end[c.lowered].seq = open[c.lowered].seq + 2;
      end[c.lowered].second = 40;
    }
    IndexRecordList wantOpen = List(open);
    IndexRecordList wantEnd = List(end);
    std::vector<LineUpFinding> wantFindings;
    if (!c.usable || !ListsPairUp(wantOpen, wantEnd))
      wantOpen.clear();
    const bool wantLined = LineUpOpenAndEnd(wantOpen, wantEnd, 0, wantFindings);
    IndexRecordList o = List(open);
    IndexRecordList e = List(end);
    std::vector<LineUpFinding> findings;
    EXPECT_EQ(PairAndLineUp(o, e, c.usable, 0, findings), wantLined) << c.name;
    EXPECT_EQ(Seqs(o), Seqs(wantOpen)) << c.name;
    EXPECT_EQ(Seqs(e), Seqs(wantEnd)) << c.name;
    EXPECT_EQ(findings, wantFindings) << c.name;
  }
}

}  // namespace
