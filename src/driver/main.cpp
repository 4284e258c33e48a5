/*
 * Hands the command line to run_program and returns its exit status.
 */
#include "driver/program.hpp"

int main(int argc, char** argv) { return cgreel::driver::run_program(argc, argv); }
