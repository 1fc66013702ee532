// The service object's table upkeep over the table code: the split state of the channels loaded
// through CTableSetup::GetChlDFSplitTable and the date-split tables made by
// CTableSetup::CreateSplitTables, on the service object's main connection, split state and lock.
#pragma once

#include <memory>

#include "dblib/core/dovrel_tables.h"

// Makes the upkeep of a service object whose main connection is open.
std::unique_ptr<IDovrelTables> MakeDovrelTables(CDovrel& service);
// Registers MakeDovrelTables as the factory of every service object of the process.
void InstallDovrelTables();
