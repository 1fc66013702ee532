#include <QApplication>

#include <cstdlib>
#include <iostream>

#include "program/reports/cli/report_cli.h"
#include "program/reports/cli/report_cli_stop.h"

int main(int argc, char** argv)
{
  // The curve pictures are drawn into images (the comparison's by an off-screen curve window): no
  // display is needed.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr)
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  InstallReportCliStops();
  return RunReportCli(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
