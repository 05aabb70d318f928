/*
 * Runs the Ripplex demo on its own, with the info and entry point that apps::Ripplex() returns.
 */
#include "platform/host/program_runner.h"
#include "platform/host/front_end_factory.h"
#include "ripplex/ripplex.h"

int main(int argc, char** argv) {
  const platform::Program ripplex = apps::Ripplex();
  return platform::RunProgram(argc, argv, ripplex.info, platform::CreateFrontEnd, ripplex.main);
}
