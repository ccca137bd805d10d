// driver/multilib.h: choosing the library build (multilib directory) for the options given.
//
// The `multilib` spec lists directories with the options each one needs ("ml/m2 ml m2
// !m3e;"), `multilib_matches` says which switch stands for which option ("m3 m2;"),
// `multilib_defaults` lists options taken as given, `multilib_extra` what -print-multi-lib
// adds to every line.
#pragma once

#include <cstddef>

namespace marl {

// 1 when "option" ("length" bytes) is among the options the switches give.
int used_arg (const char *option, std::size_t length);
// 1 when "option" is one of the default options.
int multilib_default_given (const char *option, std::size_t length);
// Sets driver.multilib_dir from the first selection line that holds ("." leaves none).
void set_multilib_dir ();
// The selection table for -print-multi-lib, on standard output.
void print_multilib_info ();
// Forgets the parsed matches (tests).
void multilib_reset ();

}  // namespace marl
