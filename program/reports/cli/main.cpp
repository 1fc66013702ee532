#include <iostream>

#include "program/reports/cli/report_cli.h"

int main(int argc, char** argv)
{
  return RunReportCli(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
