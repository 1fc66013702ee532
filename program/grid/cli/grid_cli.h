// gridcli: shows what the record grid's data model makes of a test-data file.
//
//   gridcli tree --mode 0..3 [--lang 0|1] FILE   the fold tree of the whole test in a show mode
//   gridcli headers [--lang 0|1] FILE            the four layers' column labels, with units
//   gridcli rows --layer cycle|step|record FILE  every row of a layer: the grid's cell texts
//
// Tree lines: one per node, indented two blanks a level: "C<n>" a cycle (n from 1), "S<n>" a step
// (its number in the test program) with its type and record count, "F1"/"F2" the two record
// folds of a step; "+" marks a folded node, "rows=<n>" the rows directly beneath it.
// Header lines: "layer <L>: <n> columns", then one line per column in display order: the column
// id in hexadecimal and its label. Row lines: one per cycle, step or record position, the cells in
// the order of the layer's default columns, separated by tabs (no unit conversion, times in the
// automatic format). Output is UTF-8.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// A damaged file is warned of on err and shown with the records it keeps; --help prints the usage.
//
// Runs one command (args without the program name); 0 on success, 1 for a file that does not
// open or output that could not be written whole, 2 for wrong arguments (what is wrong and the
// usage go to err).
int RunGridCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
