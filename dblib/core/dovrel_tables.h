// The table upkeep that the service object hands to the table code above it: loading the split
// state of the channels at start-up and creating the date-split tables ahead of time.
//
// The service object asks a factory for its upkeep when Init has opened the main connection. The
// library registers the factory once (dblib/store); without one, Init logs that the split state
// was not loaded and the timer creates no tables. The upkeep object is owned by the service
// object and used on the thread that calls Init and OnTimer.
#pragma once

#include <memory>

class CDovrel;

class IDovrelTables {
public:
  virtual ~IDovrelTables() = default;
  // Loads the split state of the channels; false when it could not be read.
  virtual bool GetChlDFSplitTable() = 0;
  // Creates the date-split tables of the periods around now.
  virtual void CreateSplitTables() = 0;
};

using DovrelTablesFactory = std::unique_ptr<IDovrelTables> (*)(CDovrel& service);

// Registers the factory (null removes it). Not thread-safe: called at load time or by a test
// before any Init.
void SetDovrelTablesFactory(DovrelTablesFactory factory);
DovrelTablesFactory GetDovrelTablesFactory();
