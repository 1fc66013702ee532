// The table upkeep that a context runs through the table code above this folder: loading the
// split state of the channels at start-up, creating the date-split tables ahead of time, the
// per-unit tables of a middle machine, and a table that a writer needs before its first insert.
//
// The context makes its upkeep through DovrelParts::makeTables (dovrel_context.h) when Open has
// opened the main connection; dblib/store gives the maker. Without one, Open logs that the split
// state was not loaded and the timer creates no tables. The upkeep object is owned by the context
// and used on the thread that calls Open and OnTimer.
#pragma once

#include <memory>
#include <string>
#include <string_view>

class DovrelContext;
namespace VYK90 {
struct MidInfoS;
}

class IDovrelTables {
public:
  virtual ~IDovrelTables() = default;
  // Loads the split state of the channels; false when it could not be read.
  virtual bool GetChlDFSplitTable() = 0;
  // Creates the date-split tables of the periods around now; false when one could not be made.
  virtual bool CreateSplitTables() = 0;
  // Creates the per-unit tables of a middle machine through the stored procedures; true (a
  // failing statement is logged).
  virtual bool CreateChlDataTable(const VYK90::MidInfoS& mid) = 0;
  // Creates the table `name` of the base from its definition the first time it is asked for;
  // false when the creation failed.
  virtual bool EnsureTable(std::string_view base, const std::string& name) = 0;
};
