/*
 * Opens a test-data file through the program's data layer, records how far it gets, and carries
 * that outcome as one line of text that can be parsed back. The writer and the parser share a
 * fixed order of ten numbers, so a field added to one must be added to the other at the same
 * place.
 */
#include "tests/support/open_probe.h"

#include <cstdio>

#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"

namespace testsupport {

// When opening fails, only the opened flag and the result are filled in. Otherwise the records are
// counted twice, by the adapter's figure and by walking the cursor, so a caller can compare them.
OpenOutcome ProbeOpen(const std::wstring& path)
{
  OpenOutcome out;
  CDataCache cache;
  out.opened = cache.Open(path);
  out.result = cache.GetOpenResult();
  if (!out.opened)
    return out;
  out.damage = cache.GetDamage();
  out.records = cache.FileAdapter()->GetRecordCount();
  CDataCacheCursor cursor{&cache};
  for (bool ok = cursor.Seek(0); ok; ok = cursor.MoveNext())
    ++out.read;
  CDataStatistics index(&cache);
  // If the index cannot be created, steps keeps its initial value.
  if (index.Create() != 0)
    out.steps = index.Steps().size();
  return out;
}

std::string OutcomeLine(const OpenOutcome& o)
{
  char line[200];
  std::snprintf(line, sizeof line, "%d %d %llu %d %d %llu %llu %llu %zu %u", o.opened ? 1 : 0,
                static_cast<int>(o.result.code), static_cast<unsigned long long>(o.result.value),
                o.result.systemError, static_cast<int>(o.damage.code),
                static_cast<unsigned long long>(o.damage.recordsKept),
                static_cast<unsigned long long>(o.records), static_cast<unsigned long long>(o.read),
                o.steps, static_cast<unsigned>(o.damage.sections));
  return line;
}

bool ParseOutcomeLine(const std::string& line, OpenOutcome& o)
{
  int opened = 0;
  int code = 0;
  int damage = 0;
  unsigned long long value = 0;
  unsigned long long kept = 0;
  unsigned long long records = 0;
  unsigned long long read = 0;
  unsigned sections = 0;
  // The system error and the step count are read straight into o, so a line that fails to parse
  // may already have changed them.
  if (std::sscanf(line.c_str(), "%d %d %llu %d %d %llu %llu %llu %zu %u", &opened, &code, &value,
                  &o.result.systemError, &damage, &kept, &records, &read, &o.steps,
                  &sections) != 10)
    return false;
  o.opened = opened != 0;
  o.result.code = static_cast<OpenCode>(code);
  o.result.value = value;
  o.damage = OpenDamage{static_cast<DamageCode>(damage), kept, static_cast<uint16_t>(sections)};
  o.records = records;
  o.read = read;
  return true;
}

}  // namespace testsupport
