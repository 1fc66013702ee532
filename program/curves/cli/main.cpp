/*
 * Hands the arguments after the program name to RunPointsCli and returns its result as the exit
 * status.
 */
#include <iostream>

#include "program/curves/cli/points_cli.h"

int main(int argc, char** argv)
{
  return RunPointsCli(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
