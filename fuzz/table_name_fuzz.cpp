// Fuzz target over the readers of table names that come back from the server (split-name
// parsing, the names a CREATE statement accepts) and the code page 936 cut of texts for their
// columns.
#include "dblib/core/table_schema.h"
#include "dblib/query/table_names.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string name(reinterpret_cast<const char*>(data), size);
  uint8_t number = 0;
  (void)DovrelSchema::CTableNames::ParseSplitTableName(name, number);

  const DovrelSchema::TableDef& blob = *DovrelSchema::FindTable(DovrelSchema::kDataDFBlob);
  const SqlStatement create = DovrelSchema::CreateTableStatement(blob, name);
  if (create.Valid() != SqlStatement::IsValidName(name))
    __builtin_trap();
  if (create.Valid() && create.Template().find("`" + name + "`(") == std::string::npos)
    __builtin_trap();

  for (size_t max = 0; max <= name.size() + 1; max += 1 + max / 3) {
    const size_t kept = DovrelSchema::Gbk936Prefix(name, max);
    if (kept > max || kept > name.size() || (name.size() <= max && kept != name.size()))
      __builtin_trap();
    // A cut never leaves a lead byte without its trail byte.
    size_t pos = 0;
    while (pos < kept) {
      const auto lead = static_cast<unsigned char>(name[pos]);
      pos += (lead >= 0x81 && lead <= 0xFE && pos + 1 < name.size()) ? 2 : 1;
    }
    if (pos != kept)
      __builtin_trap();
  }
  return 0;
}
