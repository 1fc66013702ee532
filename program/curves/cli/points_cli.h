// points: the points one curve of a test-data file gets from its data source.
//
//   points FILE --x KEY --y KEY --level L [--from X --to X] [--cycles FIRST LAST] [--csv]
//
// KEY is a curve column type or a column id, in decimal or hexadecimal (0x...); L a level of
// detail 0 to 4; --from and --to an X range in the X key's unit, given together and FROM not
// above TO (hours on a time axis; both 0 or absent: the whole shown range, as is a range that no
// record reaches); --cycles the shown cycle range (0-based; all cycles when absent). Output:
// "count=<n>", then "x=<min>..<max> y=<min>..<max>" when there are points; with --csv a line
// "x,y" and then one line per point instead of the extremes. A key the curve does not draw for
// the file (a column the file lacks, a cycle-layer Y over another X than the cycle number, the
// key of one auxiliary channel, which this tool does not choose), and cycles the file does not
// hold, are refused by name; --help prints the usage. A damaged file is warned of on err and read
// with the records it keeps.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Runs one command (args without the program name); 0 on success, 1 for a file that does not
// open or output that could not be written whole, 2 for wrong arguments (what is wrong and the
// usage go to err).
int RunPointsCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
