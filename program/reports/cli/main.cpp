#include <QGuiApplication>

#include <cstdlib>
#include <iostream>

#include "program/reports/cli/report_cli.h"

int main(int argc, char** argv)
{
  // The curve pictures are drawn into images: no display is needed.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr)
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  return RunReportCli(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
