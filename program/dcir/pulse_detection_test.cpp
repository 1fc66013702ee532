#include "program/dcir/pulse_detection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "program/dcir/dcir_test_fixture.h"
#include "tests/support/pulse_test_writer.h"

namespace {

using dcir::DcrPulseStep;
using dcir::DcrRecordKind;
using dcir::PulseSection;
using Class = dcir::CurrentClass;

struct Cut {
  int32_t first, last;
  Class cls;
};

// The file's first step, as the pulse detection takes it.
DcrPulseStep FirstStep(const dcirtest::OpenedPulseFile& file)
{
  const StepStatRecord& s = file.Index().Steps().at(0);
  DcrPulseStep step;
  step.FirstRecord = static_cast<int32_t>(s.startPos);
  step.LastRecord = static_cast<int32_t>(s.endPos);
  return step;
}

class PulseDetection : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(file.opened); }

  DcrPulseStep Step() { return FirstStep(file); }
  double Threshold() { return dcir::PulseThreshold(file.info->GetMaxCurrentRange(), true, 0.002); }

  dcirtest::OpenedPulseFile file;
};

TEST_F(PulseDetection, CutsTheStepAtItsJumps)
{
  EXPECT_DOUBLE_EQ(Threshold(), 20.0);  // 10,000 mA range x 0.002
  ASSERT_EQ(file.Index().Steps().size(), 1u);
  EXPECT_EQ(file.Index().Steps()[0].type, 16);
  const struct {
    bool startsAtJump;
    std::vector<Cut> cuts;
  } cases[] = {
      {true, {{2, 3, Class::Rest}, {5, 6, Class::Discharge}, {8, 9, Class::Rest},
              {11, 12, Class::Charge}}},
      {false, {{0, 3, Class::Rest}, {4, 6, Class::Discharge}, {7, 9, Class::Rest},
               {10, 12, Class::Charge}}},
  };
  auto reader = file.Reader();
  for (const auto& c : cases) {
    DcrPulseStep step = Step();
    step.Results.resize(2);
    dcir::DetectPulses(reader, step, Threshold(), c.startsAtJump);
    EXPECT_TRUE(step.Results.empty());
    ASSERT_EQ(step.Sections.size(), c.cuts.size()) << c.startsAtJump;
    for (size_t i = 0; i < c.cuts.size(); ++i) {
      EXPECT_EQ(step.Sections[i].FirstRecord, c.cuts[i].first) << c.startsAtJump << i;
      EXPECT_EQ(step.Sections[i].LastRecord, c.cuts[i].last) << c.startsAtJump << i;
      EXPECT_EQ(step.Sections[i].Class, static_cast<uint8_t>(c.cuts[i].cls));
    }
  }
}

// Runs of jumps, sign changes, the step's end and the value scale, each against the sections it
// must give (threshold 20 mA unless said).
TEST(PulseDetectionCurrents, CutsRunsBySignLevelStepEndAndScale)
{
  const struct {
    const char* what;
    std::vector<float> currents;
    uint64_t restAfter;
    double scale;
    double threshold;
    std::vector<Cut> atJump;  // sections starting at their first jump
    std::vector<Cut> tiled;   // sections tiling the step
  } cases[] = {
      // Each jump leaves a level exactly T from the one before: one run.
      {"staircase of T", {0, 0, 20, 40, 40, 40}, 0, 1.0, 20.0,
       {{1, 3, Class::Rest}}, {{0, 3, Class::Rest}}},
      // Jumps from levels more than T apart: a run each.
      {"steps above T", {0, 0, 30, 60, 60}, 0, 1.0, 20.0,
       {{1, 2, Class::Rest}, {2, 3, Class::Charge}},
       {{0, 2, Class::Rest}, {3, 3, Class::Charge}}},
      // +5,000 to -5,000 keeps no sign: no jump; through 0 it is two.
      {"through a sign change", {5000, 5000, -5000, -5000}, 0, 1.0, 20.0, {}, {}},
      {"through zero", {5000, 0, -5000, -5000}, 0, 1.0, 20.0,
       {{0, 1, Class::Charge}, {1, 2, Class::Rest}},
       {{0, 1, Class::Charge}, {2, 2, Class::Rest}}},
      // The levels before two jumps are within T but of opposite signs: two runs.
      {"levels of opposite signs", {-10, -40, 10, 40, 40}, 0, 1.0, 20.0,
       {{0, 1, Class::Discharge}, {2, 3, Class::Charge}},
       {{0, 1, Class::Discharge}, {2, 3, Class::Charge}}},
      // The step's last record is the last one compared: the rest step's 0 mA after -5,000 mA is
      // no jump of this step.
      {"step end", {0, 0, -5000, -5000}, 3, 1.0, 20.0,
       {{1, 2, Class::Rest}}, {{0, 2, Class::Rest}}},
      // The currents are divided by the value scale before they are compared.
      {"scaled below T", {0, 0, 30, 30}, 0, 2.0, 20.0, {}, {}},
      {"scaled above T", {0, 0, -30, -30}, 0, 0.5, 20.0,
       {{1, 2, Class::Rest}}, {{0, 2, Class::Rest}}},
      // T = 0: equal records are jumps too, all from one level.
      {"zero threshold", {7, 7, 7}, 0, 1.0, 0.0,
       {{0, 2, Class::Charge}}, {{0, 2, Class::Charge}}},
  };
  for (const auto& c : cases) {
    testsupport::PulseShape shape;
    shape.currents = c.currents;
    shape.restAfter = c.restAfter;
    dcirtest::OpenedPulseFile file(shape);
    ASSERT_TRUE(file.opened) << c.what;
    ASSERT_EQ(FirstStep(file).LastRecord, static_cast<int32_t>(c.currents.size()) - 1) << c.what;
    dcir::DcirRecordReader reader(&file.cache, c.scale);
    for (const bool startsAtJump : {true, false}) {
      const std::vector<Cut>& cuts = startsAtJump ? c.atJump : c.tiled;
      DcrPulseStep step = FirstStep(file);
      dcir::DetectPulses(reader, step, c.threshold, startsAtJump);
      ASSERT_EQ(step.Sections.size(), cuts.size()) << c.what << " " << startsAtJump;
      for (size_t i = 0; i < cuts.size(); ++i) {
        EXPECT_EQ(step.Sections[i].FirstRecord, cuts[i].first) << c.what << " " << i;
        EXPECT_EQ(step.Sections[i].LastRecord, cuts[i].last) << c.what << " " << i;
        EXPECT_EQ(step.Sections[i].Class, static_cast<uint8_t>(cuts[i].cls)) << c.what << " " << i;
      }
    }
  }
}

TEST_F(PulseDetection, ThresholdsAndUnreadableSteps)
{
  EXPECT_DOUBLE_EQ(dcir::PulseThreshold(-5, true, 0.5), 0.0);
  EXPECT_DOUBLE_EQ(dcir::PulseThreshold(1000, false, 0.5), 2.0);
  auto reader = file.Reader();
  // A threshold above every change finds nothing; a step starting past the file gets nothing.
  DcrPulseStep step = Step();
  dcir::DetectPulses(reader, step, 6000, true);
  EXPECT_TRUE(step.Sections.empty());
  step.FirstRecord = 500;
  dcir::DetectPulses(reader, step, Threshold(), true);
  EXPECT_TRUE(step.Sections.empty());
  // T = 0: every change without a sign change is a jump, equal levels included.
  step = Step();
  dcir::DetectPulses(reader, step, 0, true);
  ASSERT_FALSE(step.Sections.empty());
  EXPECT_EQ(step.Sections.front().FirstRecord, 0);
}

TEST_F(PulseDetection, PicksOneRecordOfASectionByKind)
{
  const PulseSection rest{2, 3, 0};
  const PulseSection discharge{5, 6, 2};
  const struct {
    PulseSection section;
    DcrRecordKind kind;
    int32_t n;
    int32_t index;
    double volts;
    double current;
  } cases[] = {
      // First: index (and time) of F, values of F + 1.
      {rest, DcrRecordKind::First, 0, 2, 3.650, -5000},
      {rest, DcrRecordKind::Nth, 1, 2, 3.700, 0},
      {rest, DcrRecordKind::Nth, 2, 3, 3.650, -5000},
      {rest, DcrRecordKind::Nth, 9, 3, 3.650, -5000},  // stops at the section's last record
      {rest, DcrRecordKind::Nth, 0, 3, 3.650, -5000},  // no count limit
      {discharge, DcrRecordKind::AtMs, 0, 5, 3.650, -5000},
      {discharge, DcrRecordKind::AtMs, 100, 6, 3.700, 0},
      {discharge, DcrRecordKind::AtMs, 900, 7, 3.700, 0},  // past the section: the record after
      {discharge, DcrRecordKind::Last, 0, 6, 3.700, 0},
  };
  auto reader = file.Reader();
  for (const auto& c : cases) {
    dcir::DcirRecordValues v;
    ASSERT_TRUE(dcir::PickSide(reader, c.section, {c.kind, c.n}, v)) << int(c.kind) << " " << c.n;
    EXPECT_EQ(v.index, c.index) << int(c.kind) << " " << c.n;
    EXPECT_EQ(v.word, c.index + 1);
    EXPECT_EQ(v.timeUs, int64_t{c.index} * 100000);
    EXPECT_NEAR(v.voltage, c.volts, 1e-6) << int(c.kind) << " " << c.n;
    EXPECT_DOUBLE_EQ(v.current, c.current) << int(c.kind) << " " << c.n;
  }
  // A section beyond the records, or an unknown kind, leaves the side unread.
  dcir::DcirRecordValues v;
  EXPECT_FALSE(dcir::PickSide(reader, {40, 41, 0}, {DcrRecordKind::Last, 0}, v));
  EXPECT_FALSE(dcir::PickSide(reader, rest, {static_cast<DcrRecordKind>(7), 0}, v));
  const dcir::DcrRecordPair half =
      dcir::PickRecord(reader, rest, {40, 41, 0}, {}, {DcrRecordKind::Last, 0});
  EXPECT_TRUE(half.Read1);
  EXPECT_FALSE(half.Read2);
  EXPECT_EQ(half.RecordIndex2, 0);
  EXPECT_EQ(half.Voltage2, 0.0);
}

TEST_F(PulseDetection, PairsBySectionChoice)
{
  using Mode = dcir::PulsePairingMode;
  const struct {
    Mode mode;
    int32_t u, v;
    std::vector<dcir::CodePair> classPairs;
    std::vector<std::pair<int32_t, int32_t>> pairs;  // side records
  } cases[] = {
      {Mode::AllAdjacent, 0, 0, {}, {{2, 5}, {5, 8}, {8, 11}}},
      {Mode::TwoSections, 1, 3, {}, {{2, 8}}},
      {Mode::TwoSections, 0, 2, {}, {{2, 5}}},  // 0 acts as 1
      {Mode::TwoSections, 4, 2, {}, {{11, 5}}},
      {Mode::TwoSections, 2, 2, {}, {}},
      {Mode::TwoSections, 1, 5, {}, {}},
      {Mode::ClassPairs, 0, 0, {{2, 0}, {1, 1}}, {{5, 8}}},
      {Mode::ClassPairs, 0, 0, {}, {{2, 5}, {5, 8}, {8, 11}}},
      {static_cast<Mode>(9), 0, 0, {}, {}},
  };
  auto reader = file.Reader();
  for (const auto& c : cases) {
    dcir::PulseChoices choices;
    choices.mode = c.mode;
    choices.u = c.u;
    choices.v = c.v;
    choices.classPairs = c.classPairs;
    choices.threshold = Threshold();
    std::vector<DcrPulseStep> steps{Step()};
    dcir::ApplyRecordKinds(reader, steps, choices);
    ASSERT_EQ(steps[0].Results.size(), c.pairs.size()) << int(c.mode) << c.u << c.v;
    for (size_t i = 0; i < c.pairs.size(); ++i) {
      EXPECT_EQ(steps[0].Results[i].RecordIndex1, c.pairs[i].first);
      EXPECT_EQ(steps[0].Results[i].RecordIndex2, c.pairs[i].second);
    }
  }
}

TEST_F(PulseDetection, ChoosesPulseSteps)
{
  using Choice = dcir::PulseStepChoice;
  auto reader = file.Reader();
  for (Choice choice : {Choice::AllPulseSteps, Choice::FirstPulseStep, Choice::LastPulseStep}) {
    dcir::PulseChoices choices;
    choices.steps = choice;
    choices.threshold = Threshold();
    std::vector<DcrPulseStep> steps{Step(), Step()};
    dcir::ApplyRecordKinds(reader, steps, choices);
    EXPECT_EQ(steps[0].Sections.size(), 4u);  // every step is cut, chosen or not
    EXPECT_EQ(steps[1].Sections.size(), 4u);
    EXPECT_EQ(steps[0].Results.size(), choice == Choice::LastPulseStep ? 0u : 3u);
    EXPECT_EQ(steps[1].Results.size(), choice == Choice::FirstPulseStep ? 0u : 3u);
  }
  std::vector<DcrPulseStep> none;
  dcir::ApplyRecordKinds(reader, none, dcir::PulseChoices{});
}

// A pulse at the end of the file: rest, a 2 A discharge, rest, and a second 2 A discharge on the
// file's last record, so that the last section ends there. "At N ms" past that section has no record after it and takes
// the file's last record (3.650 V, -2,000 mA); against the rest before it (3.700 V, 0 mA) that is
// 50 mV over 2,000 mA, 25 mOhm.
TEST(PulseAtFileEnd, AtMsPastTheLastSectionTakesTheLastRecord)
{
  testsupport::PulseShape shape;
  shape.currents = {0, 0, -2000, -2000, -2000, 0, 0, -2000};
  dcirtest::OpenedPulseFile file(shape);
  ASSERT_TRUE(file.opened);
  auto reader = file.Reader();
  std::vector<DcrPulseStep> steps{FirstStep(file)};
  ASSERT_EQ(steps[0].LastRecord, 7);
  dcir::PulseChoices choices;
  choices.threshold = dcir::PulseThreshold(file.info->GetMaxCurrentRange(), true, 0.002);
  choices.first = {DcrRecordKind::Last, 0};
  choices.second = {DcrRecordKind::AtMs, 5000};
  dcir::ApplyRecordKinds(reader, steps, choices);
  ASSERT_EQ(steps[0].Sections.size(), 3u);  // 1-2 rest, 4-5 discharge, 6-7 rest
  ASSERT_EQ(steps[0].Results.size(), 2u);
  const dcir::DcrRecordPair& last = steps[0].Results[1];
  EXPECT_TRUE(last.Read1);
  EXPECT_TRUE(last.Read2);
  EXPECT_EQ(last.RecordIndex1, 5);
  EXPECT_NEAR(last.Voltage1, 3.700, 1e-6);
  EXPECT_DOUBLE_EQ(last.Current1, 0);
  EXPECT_EQ(last.RecordIndex2, 7);
  EXPECT_EQ(last.Word2, 8);
  EXPECT_EQ(last.Time2, 700000);
  EXPECT_NEAR(last.Voltage2, 3.650, 1e-6);
  EXPECT_DOUBLE_EQ(last.Current2, -2000);
  const dcir::PulseRows made = dcir::RowsFromPulses(steps, dcirtest::AllCycles(file));
  ASSERT_EQ(made.rows.size(), 4u);
  EXPECT_NEAR(made.rows[3].resistance, 25.0, 1e-3);
  EXPECT_EQ(made.selection[3], (NS_ZEQ_LIST::FoldPath{0, 0, 1}));  // the step's last record
}

}  // namespace
