// lusk/lusk_main.cpp: the entry of the coverage report tool.
#include "lusk/lusk.h"

int main (int argc, char **argv) { return lusk::lusk_main(argc, argv); }
