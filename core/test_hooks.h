// core/test_hooks.h: what tests and fuzz targets may change of the interpreter.  The
// program never calls these.
#pragma once

// From now on a "while" loop ends, as if its condition had become false, after
// "iterations" rounds; 0 (the start) lets loops run for as long as their conditions hold.
// Fuzz targets bound the loops a command file can write this way.
void cli_limit_loops_for_test (long iterations);
