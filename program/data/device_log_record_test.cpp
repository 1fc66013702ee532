/*
 * Checks the byte mapping of FromDbLog against a patterned entry, then that assignment copies the
 * whole record.
 */
#include "program/data/device_log_record.h"

#include <gtest/gtest.h>

#include <cstring>

#include "records/log_record.h"

namespace {

TEST(DeviceLogRecord, FromDbLogMapsEveryField)
{
  VYK90::LogRecordS e;
  uint8_t* p = reinterpret_cast<uint8_t*>(&e);
  // As 7 is odd, the pattern repeats only after 256 bytes, so a byte taken from a nearby wrong
  // offset fails its comparison.
  for (size_t i = 0; i < 348; ++i)
    p[i] = static_cast<uint8_t>(i * 7 + 1);
  const uint64_t stepUs = 3723456789ull;  // 3,723 s and 456,789 us
  std::memcpy(p + 28, &stepUs, 8);

  DeviceLogRecord r;
  // Starting from 0xFF shows that FromDbLog itself clears the fields it does not fill.
  std::memset(static_cast<void*>(&r), 0xFF, sizeof r);
  r.FromDbLog(e);
  const uint8_t* q = reinterpret_cast<const uint8_t*>(&r);
  EXPECT_EQ(r.LogKind, p[0]);
  EXPECT_EQ(r.DevType, p[1]);
  // The unary plus passes a copy, since EXPECT_EQ binds references and a packed field may be
  // misaligned.
  EXPECT_EQ(+r.MidNuid, p[2]);
  EXPECT_EQ(r.UnitID, p[3]);
  EXPECT_EQ(r.ChlRow, p[3]);
  EXPECT_EQ(r.PhyChlID, p[4]);
  EXPECT_EQ(r.ChlCol, p[4]);
  EXPECT_EQ(r.AuxChlIndex, p[5]);
  EXPECT_EQ(std::memcmp(&r.TestID, p + 8, 4), 0);
  EXPECT_EQ(std::memcmp(&r.RecordNo, p + 12, 4), 0);
  EXPECT_EQ(std::memcmp(&r.UnitNuid, p + 16, 4), 0);
  EXPECT_EQ(+r.StepNo, p[20]);
  EXPECT_EQ(r.StepType, p[21]);
  EXPECT_EQ(r.Reserved118, p[22]);
  EXPECT_EQ(std::memcmp(&r.WorkStatus, p + 24, 4), 0);
  EXPECT_EQ(+r.StepTimeSec, 3723u);
  EXPECT_EQ(+r.StepTimeNsec, 456789000u);
  EXPECT_EQ(std::memcmp(q + 139, p + 36, 52), 0);
  EXPECT_EQ(std::memcmp(q + 191, p + 88, 128), 0);
  EXPECT_EQ(std::memcmp(q + 319, p + 216, 128), 0);
  EXPECT_EQ(std::memcmp(&r.Value447, p + 344, 4), 0);
  // Fields the entry does not supply are zero.
  for (size_t i = 0; i < 96; ++i)
    EXPECT_EQ(q[i], 0) << i;
  EXPECT_EQ(+r.DevNo, 0);

  // The copy starts all zero, so equality below can only come from the assignment.
  DeviceLogRecord copy;
  copy = r;
  EXPECT_EQ(std::memcmp(&copy, &r, DeviceLogRecord::kSize), 0);
}

}  // namespace
