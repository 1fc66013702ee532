// What the statements that write channel-map and unit rows share: which auxiliary channel may
// stand in a map, and the range columns in statement order (the mask first) with their binding
// from a channel's range record.
#pragma once

#include <cstdint>

#include "dblib/core/sql_statement.h"
#include "dblib/support/records.h"

namespace DovrelQuery {

// The channel type of a main channel.
inline constexpr uint8_t kMainChannelType = 1;

// An auxiliary channel a map row may name: a complete identity that is not a main channel.
inline bool IsValidAuxChannel(const VYK90::ChlInfoS& c)
{
  return c.MidNuid != 0 && c.UnitNuid != 0 && c.UnitID != 0 && c.PhyChlID != 0 &&
         c.ChlIDAuxChlIndex != 0 && c.chl_type != kMainChannelType;
}

// "column=?" pairs of the 14 range columns, comma-separated.
inline constexpr char kRangeColumns[] =
    "unit_range_mask=?, unit_range_volt0=?, unit_range_volt1=?, unit_range_volt2=?, "
    "unit_range_volt3=?, unit_range_ccurr0=?, unit_range_ccurr1=?, unit_range_ccurr2=?, "
    "unit_range_ccurr3=?, unit_range_dcurr0=?, unit_range_dcurr1=?, unit_range_dcurr2=?, "
    "unit_range_dcurr3=?, unit_range_temp=?";

// Binds the values of kRangeColumns in their order.
inline void BindRanges(SqlStatement& sql, const VYK90::ChlRangeInfoS& r)
{
  sql.Value(uint32_t{r.unit_range_mask});
  for (float v : {r.unit_range_volt0, r.unit_range_volt1, r.unit_range_volt2, r.unit_range_volt3,
                  r.unit_range_ccurr0, r.unit_range_ccurr1, r.unit_range_ccurr2,
                  r.unit_range_ccurr3, r.unit_range_dcurr0, r.unit_range_dcurr1,
                  r.unit_range_dcurr2, r.unit_range_dcurr3, r.unit_range_temp})
    sql.Value(static_cast<double>(v));
}

}  // namespace DovrelQuery
