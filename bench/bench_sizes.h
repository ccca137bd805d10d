// bench/bench_sizes.h: the size arguments of the benches that scale their input.
//
// "bench [SIZE...]" measures each size (1x, 2x, 4x, 8x, ... or 1, 2, 4, 8, ...; the
// default is 1x) in a child
// process of its own, so that one size's memory and tables do not weigh on the next, and
// the child prints the size's line.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

// Runs "measure" on each size of the command line; 0 when every size succeeded, 1 when
// one failed, 2 for an argument that is not a positive number.
inline int bench_run_sizes (int argc, char **argv, const char *name, int (*measure) (int size))
{
  std::vector<int> sizes;
  for (int i = 1; i < argc; i++)
    {
      char *end = nullptr;
      long size = std::strtol(argv[i], &end, 10);
      if (end != argv[i] && *end == 'x')
        end++;
      if (end == argv[i] || *end || size < 1 || size > 1000)
        {
          std::fprintf(stderr, "%s: a size is a number from 1 to 1000, not \"%s\"\n", name,
                       argv[i]);
          return 2;
        }
      sizes.push_back(static_cast<int>(size));
    }
  if (sizes.empty())
    sizes.push_back(1);
  int failures = 0;
  for (int size : sizes)
    {
      std::fflush(stdout);
      pid_t child = fork();
      if (child == 0)
        {
          int status = measure(size);
          std::fflush(stdout);
          _exit(status);
        }
      int status = 0;
      if (child < 0 || waitpid(child, &status, 0) < 0 || !WIFEXITED(status)
          || WEXITSTATUS(status) != 0)
        failures++;
    }
  return failures ? 1 : 0;
}
