// vorn: the debugger's process entry.  Temporary: prints its name until the start-up
// code lands.
#include <cstdio>
#include <cstring>

int main (int argc, char **argv)
{
  for (int i = 1; i < argc; i++)
    if (std::strcmp(argv[i], "--version") == 0)
      {
        std::puts("vorn (SH cross-development tool set)");
        return 0;
      }
  return 0;
}
