// brandmod: plays the host application for the brand module.
#include <iostream>
#include <string>
#include <vector>

#include "app/commands.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return app::runCommand(args, {std::cout, std::cerr});
}
