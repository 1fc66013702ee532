/*
 * Formats doubles as text for binding and vets a statement list before its first statement runs.
 */
#include "dblib/store/dovrel_writers.h"

#include <charconv>

#include "dblib/core/db_connect.h"

namespace DovrelStore {

namespace {

}  // namespace

std::string FixedSix(double value)
{
  // The longest finite double needs 317 characters: a sign, 309 digits, the point and six
  // decimals.
  char text[400];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
  return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("0.000000");
}

bool AllValid(DovrelContext& self, const std::vector<SqlStatement>& list)
{
  for (const SqlStatement& sql : list)
    if (!sql.Valid()) {
      ExeSQLNoRs(self.GetDBConnect(), sql);
      return false;
    }
  return true;
}

}  // namespace DovrelStore
