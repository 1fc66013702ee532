/*
 * Checks the settings against a real XML profile in a temporary folder, and the text and number
 * helpers on their own. A fixture test first calls Open with the inside of the DCR element, then
 * loads through Where() and compares, or saves and looks at the raw keys as well as at what a new
 * load returns. Open has to come first, since the parameter object does not exist before it. The
 * expected values pin both the defaults and the exact stored forms.
 */
#include "program/dcir/dcir_settings.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/base/codepage.h"
#include "program/settings/ketrin_parameter.h"
#include "program/settings/unit_scheme.h"
#include "tests/support/temp_dir.h"
#include "toolkit/xml_profile.h"

namespace {

using dcir::CodePair;
using dcir::DcrRecordKind;

// A parameter profile opened from a snippet of the DCR section.
class DcirSettings : public ::testing::Test {
protected:
  // The profile is opened before the parameter object is built over it. ASSERT_TRUE needs a void
  // function and on failure leaves only Open, not the calling test.
  void Open(const std::string& dcrBody)
  {
    const std::string path = m_dir.Write(
        "param.xml", "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<params><KetrinParameter><DCR>" +
                         dcrBody + "</DCR></KetrinParameter></params>\n");
    ASSERT_TRUE(m_profile.Open(platform::Utf8ToWide(path)));
    m_param = std::make_unique<CKetrinParameter>(&m_profile, &m_units, m_dir.Path() + "cfg.xml");
  }
  dcir::DcirProfile Where() { return {m_param.get(), &m_profile}; }
  // Gives the raw text of a DCR key; the marker tells an absent key from an empty one.
  std::wstring Stored(const wchar_t* key)
  {
    return m_profile.GetString(L"KetrinParameter\\DCR", key, L"<missing>");
  }

  // The order matters: m_units and m_param are given the address of m_profile, and members are
  // destroyed in reverse, so the profile outlives both and the folder goes last.
  testsupport::TempDir m_dir{"dcir_settings"};
  NS_ZEQ::CXmlProfile m_profile;
  CUnitScheme m_units{&m_profile};
  std::unique_ptr<CKetrinParameter> m_param;
};

// PulseStep is present but has no value, so it reads as 0, while the keys that are absent give
// their defaults.
TEST_F(DcirSettings, DefaultsAndAKeyWithoutValue)
{
  Open("<PulseStep />");
  const dcir::PulseSettings pulse = dcir::LoadPulseSettings(Where());
  EXPECT_EQ(pulse.first.kind, DcrRecordKind::First);
  EXPECT_EQ(pulse.first.count, 2);
  EXPECT_EQ(pulse.second.ms, 200);
  EXPECT_EQ(pulse.mode, dcir::PulsePairingMode::AllAdjacent);
  EXPECT_EQ(pulse.u, 1);
  EXPECT_EQ(pulse.v, 2);
  EXPECT_EQ(pulse.classPairs, (std::vector<CodePair>{{2, 2}}));
  EXPECT_EQ(pulse.steps, dcir::PulseStepChoice::AllPulseSteps);  // element without a value
  EXPECT_TRUE(pulse.filterEnabled);
  // Compared as floats, so a range that passed through single precision still matches 0.002.
  EXPECT_FLOAT_EQ(static_cast<float>(pulse.filterRange), 0.002f);
  const dcir::StepSettings step = dcir::LoadStepSettings(Where());
  EXPECT_EQ(step.mode, dcir::StepPairingMode::AllAdjacentSteps);
  EXPECT_EQ(step.typePairs, (std::vector<CodePair>{{1, 1}, {2, 2}}));
  const dcir::CurveSettings curve = dcir::LoadCurveSettings(Where());
  EXPECT_EQ(curve.kind, 3);
  EXPECT_EQ(curve.color, 0u);
  // The two curves of the DCIR-P window do not share a colour until one is chosen.
  EXPECT_NE(dcir::LoadPowerColor(Where()), curve.color);
  // An empty DcirProfile has two null pointers.
  EXPECT_EQ(dcir::LoadPowerColor({}), dcir::kDefaultPowerColor);
  // Without a profile everything stays at its default.
  EXPECT_EQ(dcir::LoadPulseSettings({}).steps, dcir::PulseStepChoice::FirstPulseStep);
}

// Each stored value here differs from its default or lies outside the known range, so a key that
// is not read shows up.
TEST_F(DcirSettings, StoredChoicesLoad)
{
  Open(
      "<FirstKind><kind value=\"2\" /><RecordMs value=\"50\" /><RecordCount value=\"7\" />"
      "</FirstKind><SecondKind><kind value=\"9\" /></SecondKind>"
      "<StepFirstKind><kind value=\"1\" /></StepFirstKind>"
      "<PulseSectionKind value=\"1\" /><PulseSectionParam value=\"131075\" />"
      "<PulseGroup value=\"2-0, 1-2, \" /><DcrStepKind value=\"5\" />"
      "<Curve><kind value=\"2\" /><color value=\"255\" /></Curve>");
  const dcir::PulseSettings pulse = dcir::LoadPulseSettings(Where());
  // Kind 2 is AtMs, so RecordMs 50 is taken and the stored RecordCount 7 is ignored.
  EXPECT_EQ(pulse.first.kind, DcrRecordKind::AtMs);
  EXPECT_EQ(pulse.first.ms, 50);
  EXPECT_EQ(pulse.first.count, 2);                     // read only for its own kind
  EXPECT_EQ(pulse.second.kind, DcrRecordKind::First);  // outside 0..3
  EXPECT_EQ(pulse.mode, dcir::PulsePairingMode::TwoSections);
  // 131075 = 2 x 65536 + 3, and each half is one below the number shown: 3 and 4.
  EXPECT_EQ(pulse.u, 3);
  EXPECT_EQ(pulse.v, 4);
  EXPECT_EQ(pulse.classPairs, (std::vector<CodePair>{{2, 0}, {1, 2}}));
  const dcir::StepSettings step = dcir::LoadStepSettings(Where());
  EXPECT_EQ(step.first.kind, DcrRecordKind::Nth);
  // StepFirstKind stores no RecordCount, so the Nth side falls back to 2.
  EXPECT_EQ(step.first.count, 2);
  // The stored 5 still selects the type pairs, because any number but 0 does.
  EXPECT_EQ(step.mode, dcir::StepPairingMode::StepTypePairs);
  EXPECT_EQ(dcir::LoadCurveSettings(Where()).kind, 2);
  EXPECT_EQ(dcir::LoadCurveSettings(Where()).color, 255u);
}

TEST_F(DcirSettings, SavesInTheirStoredForms)
{
  Open("");
  dcir::PulseSettings pulse;
  pulse.first = {DcrRecordKind::Nth, 4, 200};
  // Section 0 is packed like section 1: u = 0 gives 0 and v = 3 gives 2, so 2 is stored and u
  // loads back as 1.
  pulse.u = 0;
  pulse.v = 3;
  pulse.classPairs = {{2, 0}, {1, 2}};
  // Too small for six decimals, so it is stored as 0.000000 and comes back as exactly 0.
  pulse.filterRange = dcir::FilterRangeOf(L"0.0000001");
  dcir::SavePulseSettings(Where(), pulse);
  EXPECT_EQ(Stored(L"PulseGroup"), L"2-0, 1-2, ");
  EXPECT_EQ(Stored(L"PulsePrecisionFilterRange"), L"0.000000");
  EXPECT_EQ(Stored(L"PulseSectionParam"), L"2");
  EXPECT_EQ(m_profile.GetInt(L"KetrinParameter\\DCR\\FirstKind", L"RecordCount", 0), 4);
  const dcir::PulseSettings back = dcir::LoadPulseSettings(Where());
  EXPECT_EQ(back.classPairs, pulse.classPairs);
  EXPECT_EQ(back.filterRange, 0.0);
  EXPECT_EQ(back.u, 1);

  dcir::StepSettings step;
  step.mode = dcir::StepPairingMode::StepTypePairs;
  // A time of 0 ms must really be written; the -1 fallback in the check below tells it from a
  // missing key.
  step.second = {DcrRecordKind::AtMs, 2, 0};
  // Parsed without a final comma, stored with one.
  step.typePairs = dcir::ParseCodePairs(L"1-1,2-2");
  dcir::SaveStepSettings(Where(), step);
  EXPECT_EQ(Stored(L"StepGroup"), L"1-1,2-2,");
  // The mode is stored as its enum value, although loading only asks whether it is 0.
  EXPECT_EQ(Stored(L"DcrStepKind"), L"3");
  EXPECT_EQ(m_profile.GetInt(L"KetrinParameter\\DCR\\StepSecondKind", L"RecordMs", -1), 0);
  dcir::SaveCurveKind(Where(), 1);
  dcir::SaveCurveColor(Where(), 0x00FF00);
  EXPECT_EQ(dcir::LoadCurveSettings(Where()).kind, 1);
  EXPECT_EQ(dcir::LoadCurveSettings(Where()).color, 0x00FF00u);
}

// Covers both separators, a missing last comma, the cut to 8 bits (300 - 256 = 44) and texts with
// no "a-b" item, which give no pairs.
TEST(DcirSettingTexts, CombinationLists)
{
  const struct {
    const wchar_t* text;
    std::vector<CodePair> pairs;
  } cases[] = {
      {L"2-0, 1-2, ", {{2, 0}, {1, 2}}},
      {L"1-1,2-2,", {{1, 1}, {2, 2}}},
      {L"1-1,2-2", {{1, 1}, {2, 2}}},
      {L"300-2", {{44, 2}}},  // 8 bits
      {L"", {}},
      {L"abc", {}},
      {L"1-", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dcir::ParseCodePairs(c.text), c.pairs) << platform::WideToUtf8(c.text);
  // A profile's long run of digits is looked through without exhausting the stack.
  EXPECT_EQ(dcir::ParseCodePairs(std::wstring(300000, L'1')), std::vector<CodePair>{});
  // No pairs give an empty text, which parses back to no pairs.
  EXPECT_EQ(dcir::PulseGroupText({}), L"");
  EXPECT_EQ(dcir::StepGroupText({{7, 4}}), L"7-4,");
  int32_t u = 0, v = 0;
  // Both zeros pack to 0, the same as sections 1 and 1, so they unpack as 1 and 1.
  dcir::SectionNumbers(dcir::SectionParam(0, 0), u, v);
  EXPECT_EQ(u, 1);
  EXPECT_EQ(v, 1);
  // Text without a leading number counts as 0; in the next check the leading blank and the
  // trailing letters are ignored.
  EXPECT_EQ(dcir::FilterRangeText(dcir::FilterRangeOf(L"x")), L"0.000000");
  EXPECT_EQ(dcir::FilterRangeText(dcir::FilterRangeOf(L" 0.005abc")), L"0.005000");
}

}  // namespace
