// The row readers behind a grid data access: the folding list view's requests for the texts of
// the rows on its page are read by one CGridRowReader that belongs to the access (the user-
// interface thread's). A report writer's thread makes a reader of its own over RowSourceOf.
#pragma once

#include <memory>

#include "program/grid/grid_data_access.h"
#include "program/grid/row_reader.h"

// The shared source of the access's file: its cache's record region and layout and the
// statistics' current index; null when the access has no cache or no statistics. Made on the
// thread that owns the access (it asks the file reader).
std::shared_ptr<const GridRowSource> RowSourceOf(CGridDataAccess& access);

// Installs the row readers as the access's row-text reader. The switches of `options` (not
// owned; null: all off) are read at every request; the time type and the view layout come from
// the access's context. A new index of the statistics makes a new reader.
void AttachRowReaders(CGridDataAccess& access, const RowOptions* options);
