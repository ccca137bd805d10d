// driver/driver_main.cpp: the entry of marl and of wox++ (built with DRIVER_IS_CXX).
#include "driver/driver.h"

#ifndef DRIVER_IS_CXX
#define DRIVER_IS_CXX 0
#endif

int main (int argc, char **argv)
{
  marl::driver_main(argc, argv, DRIVER_IS_CXX != 0);
}
