// The row readers behind a grid data access: the folding list view's requests for the texts of
// the rows on its page are read by one CGridRowReader that belongs to the access (the user-
// interface thread's). A report writer's thread makes a reader of its own over RowSourceOf.
#pragma once

#include <functional>
#include <memory>

#include "program/grid/grid_data_access.h"
#include "program/grid/row_reader.h"

class CKetrinParameter;

// The shared source of the access's file: its cache's record region and layout and the
// statistics' current index; null when the access has no cache or no statistics. Made on the
// thread that owns the access (it asks the file reader).
std::shared_ptr<const GridRowSource> RowSourceOf(CGridDataAccess& access);

// The viewer settings of the rows as the parameters hold them at the call: the absolute
// capacity and energy switches and the two super-capacitor voltages (V) of the display settings.
// The grid, its copy command and the reports take them from here, as the curves take theirs from
// the same parameters; null parameters give every switch off and both voltages 0.
RowOptions RowOptionsOf(const CKetrinParameter* parameters);

// What the row readers ask for their switches at the start of every request (on the thread that
// owns the access; the parameters change only on that thread, between requests).
using RowOptionsSource = std::function<RowOptions()>;

// Installs the row readers as the access's row-text reader. `options` (empty: all off) is asked
// at every request; the time type and the view layout come from the access's context. A new index
// of the statistics makes a new reader.
void AttachRowReaders(CGridDataAccess& access, RowOptionsSource options);
