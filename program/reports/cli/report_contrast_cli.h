// The comparison report on the command line, as the comparison's export dialog writes it:
//
//   reportcli --kind contrast [--fmt xlsx|pdf] [--cycles F-L] FILE... DIR
//
// The files are loaded as the comparison window loads them (a file list over an immediate
// host: the same colours, every cycle chosen) and compared by cycle; --cycles chooses the
// cycles F to L (1-based) of every file instead. The report holds the comparison's default
// curve group (test time against voltage) and the records of the chosen cycles; it is written
// into DIR as "<first FILE's name>_contrast.xlsx" (or ".pdf"). Its pictures are drawn when a
// QApplication exists (reportcli's main makes an off-screen one), their rulers titled with the
// units of a fresh profile as the comparison window's are; without one the report goes without
// them. Single thread.
#pragma once

#include <ostream>
#include <string>
#include <vector>

class CUnitScheme;
namespace NS_ZEQ {
class IExcelPrompt;
}

// Loads `units` from a fresh profile: the units a freshly installed program shows (mA, V, ...),
// which reportcli's curve pictures title their axes with.
void LoadFreshUnits(CUnitScheme& units);

// Whether the arguments ask for the comparison report ("--kind contrast").
bool IsContrastCli(const std::vector<std::string>& args);
// Runs it; 0 when the report was written, 1 when a file does not open or index or the report
// failed, 2 for wrong arguments (what is wrong is printed; the caller adds the usage), cycles
// that no file holds among them.
int RunContrastCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   NS_ZEQ::IExcelPrompt& prompt);
