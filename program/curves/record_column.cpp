/*
 * Settles once, in the constructor, how a column is decoded, so that reading a record needs no
 * lookup by key. Columns without a direct form go through General, which refills the scratch
 * record that m_record was bound to.
 */
#include "program/curves/record_column.h"

#include <algorithm>

#include "program/curves/curve_column_type.h"
#include "program/curves/data_source.h"

RecordColumn::RecordColumn(const CDataSource& source, uint32_t key)
    : m_source(source), m_key(key), m_var(VYK90::kVarPartSize, 0)
{
  namespace cc = curve_columns;
  // m_raw keeps a pointer into m_var's buffer, so m_var must not be resized afterwards.
  m_raw.VarData = m_var.data();
  source.BindRecord(m_record, &m_raw);
  // The same divisors as GetValue: the current over the value scale, capacity and energy over
  // scale x 3600 (ScaleEnergy).
  const double energyDivisor = source.Scale() * 3600.0;
  switch (key) {
    case kCurveVoltage:
    case cc::kVoltage: m_form = Form::kWord, m_word = kVoltageWord; break;
    case kCurveCurrent:
    case cc::kCurrent:
      m_form = Form::kScaledWord, m_word = kCurrentWord, m_divisor = source.Scale();
      break;
    case kCurveCapacity:
    case kCurveSpecificCapacity:
      m_form = Form::kScaledWord, m_word = kCapacityWord, m_divisor = energyDivisor;
      break;
    case kCurveEnergy:
    case kCurveSpecificEnergy:
      m_form = Form::kScaledWord, m_word = kEnergyWord, m_divisor = energyDivisor;
      break;
    case kCurvePower: m_form = Form::kPower, m_divisor = source.Scale(); break;
    // Other keys keep the initial Form::kRecord and are read through General.
    default: break;
  }
}

double RecordColumn::General(const uint8_t* record, uint32_t length)
{
  std::memcpy(static_cast<void*>(&m_raw.Fixed), record, sizeof m_raw.Fixed);
  // The length must cover the fixed part, since this unsigned subtraction would wrap; the minimum
  // keeps the copy inside m_var.
  const uint32_t var = std::min<uint32_t>(length - sizeof m_raw.Fixed, VYK90::kVarPartSize);
  std::memcpy(m_var.data(), record + sizeof m_raw.Fixed, var);
  return m_source.GetValue(m_record, m_key);
}
