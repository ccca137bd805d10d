// tests/zib/zibtool_main.cpp: the test-only object-file driver as a program.
#include <cstdio>

#include "zib/zibtool.h"

int main (int argc, char **argv)
{
  return zibtool_run(argc, argv, stdout, stderr);
}
