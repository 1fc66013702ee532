/*
 * Passes the arguments after the program name to RunGridCli and returns its result.
 */
#include <iostream>

#include "program/grid/cli/grid_cli.h"

int main(int argc, char** argv)
{
  return RunGridCli(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
