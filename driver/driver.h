// driver/driver.h: the compiler drivers' main and compilation loop.
#pragma once

namespace marl {

// Runs one driver: "cxx" selects wox++ (the C++ argument rewriting and pre-link hook).
// Does not return: exits 0 on success, 1 after errors, 33 after an internal error.
[[noreturn]] void driver_main (int argc, char **argv, bool cxx);

}  // namespace marl
