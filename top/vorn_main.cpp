// vorn: the debugger's process entry.
#include "top/startup.h"

int main (int argc, char **argv)
{
  debugger_main(argc, argv);
}
