// points: the points one curve of a test-data file gets from its data source.
//
//   points FILE --x KEY --y KEY --level L [--from X --to X] [--cycles FIRST LAST] [--csv]
//
// KEY is a curve column type or a column id, in decimal or hexadecimal (0x...); L a level of
// detail 0 to 4; --from and --to an X range in the X key's unit (hours on a time axis; both 0 or
// absent: the whole shown range); --cycles the shown cycle range (0-based; all cycles when
// absent). Output: "count=<n>", then "x=<min>..<max> y=<min>..<max>" when there are points; with
// --csv a line "x,y" and then one line per point instead of the extremes.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Runs one command (args without the program name); 0 on success, 1 for a file that does not
// open, 2 for wrong arguments (the usage goes to err).
int RunPointsCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
