/*
 * Builds one-line log texts for a channel's test reference, the fixed part of a detail record, and
 * a test information record. Each function overwrites the caller's string, appends the labelled
 * fields to it, and returns that same string so the call can stand inside a larger expression.
 */
#include "dblib/support/record_texts.h"

#include <cstring>

#include "common/conversions.h"
#include "dblib/support/helpers.h"
#include "dblib/support/records.h"
#include "language/type_names.h"

namespace VYK90 {

namespace {

constexpr int kTextTestNo = 1098;
constexpr int kTextDataNo = 1099;
constexpr int kTextStepNo = 1101;
constexpr int kTextWorkTime = 1102;
constexpr int kTextVolt = 1103;
constexpr int kTextCurr = 1104;
constexpr int kTextTemp = 1106;
constexpr int kTextLength = 835;

// Copying the bytes reinterprets the word without breaking the aliasing rules, which a pointer
// cast would.
float WordAsFloat(uint32_t bits)
{
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

}  // namespace

std::string& ChlTestRef::ToStr(std::string& out) const
{
  out = FormatStr("%s-0x%08X-%d-%d", DevTypeName(chl.DevType).c_str(), chl.MidNuid, chl.UnitID,
                  chl.PhyChlID);
  // A nonzero auxiliary index adds a third number to row and column; 0 means it is left out.
  if (chl.ChlIDAuxChlIndex)
    out += FormatStr(", %d-%d-%d", chl.ChlIDRow, chl.ChlIDCol, chl.ChlIDAuxChlIndex);
  else
    out += FormatStr(", %d-%d", chl.ChlIDRow, chl.ChlIDCol);
  out += FormatStr(", TestID: %s, BgnTime: %s, EndTime: %s", UIntToStr(test_id).c_str(),
                   UInt64ToStr(bgn_time).c_str(), UInt64ToStr(end_time).c_str());
  return out;
}

std::string& DFDataToStr(const DfFixed9022& fixed, std::string& out)
{
  const uint64_t seconds = fixed.Words[0];
  const uint64_t nanos = fixed.Words[1];
  // 3 s and 500000 ns give 3000500 µs; a rest below 1 µs is dropped. The product needs 64 bits, as
  // 32 would overflow after 4294 s.
  const int64_t workUs = static_cast<int64_t>(seconds * 1000000u + nanos / 1000u);
  out = "DFDATA: " + DFKindToStr(fixed.Kind);
  out += DefaultText(kTextTestNo) + UIntToStr(fixed.TestID) + ", ";
  out += DefaultText(kTextDataNo) + UIntToStr(fixed.DataSN) + ", ";
  out += DefaultText(kTextStepNo) + IntToStr(fixed.StepID) + ", ";
  out += StepTypeToStr(fixed.StepType) + ", ";
  out += DefaultText(kTextWorkTime) + ", " + FormatStr(" %I64d,", workUs);
  // Voltage is word 3 and current word 2, so the text order is the reverse of the storage order.
  out += DefaultText(kTextVolt) + DoubleToStr(WordAsFloat(fixed.Words[3])) + ", ";
  out += DefaultText(kTextCurr) + DoubleToStr(WordAsFloat(fixed.Words[2])) + ", ";
  out += DefaultText(kTextTemp);
  return out;
}

std::string& TestInfoToStr(const TestInfo& test, std::string& out)
{
  out = "TestInfo: " + DefaultText(kTextLength) + FormatStr(" %d, ", test.Len);
  return out;
}

}  // namespace VYK90
