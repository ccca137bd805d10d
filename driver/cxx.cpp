// driver/cxx.cpp: C++ argument rewriting (see cxx.h).
#include "driver/cxx.h"

#include <cstring>
#include <vector>

#include "driver/messages.h"

namespace marl {

// Marks kept per argument between the scan and the rebuilding. They are separate bits, combined
// with "|=".
enum : int {
  CXX_WRAP = 2,                   // a file to wrap in a C++ language choice
  CXX_MATH = 4,                   // "-lm" or "-lmath"
  CXX_LIBC = 8,                   // "-lc"
};

void cxx_rewrite_args (void (*fatal) (const char *, ...), int *argc, char ***argv,
                       int *added_libraries)
{
  int count = *argc;
  char **args = *argv;
  std::vector<int> flags(static_cast<std::size_t>(count), 0);
  bool library = true;
  int added = 2;
  bool need_math = true;
  bool saw_language = false;
  const char *quoted = nullptr;

  for (int i = 1; i < count; i++) {
    const char *arg = args[i];
    std::size_t len = std::strlen(arg);
    // This word belongs to the option before it and must not be taken for a file or an option.
    if (quoted) {
      quoted = nullptr;
      continue;
    }
    if (len <= 1)
      continue;
    if (arg[0] == '-') {
      if (library && (std::strcmp(arg, "-nostdlib") == 0 || std::strcmp(arg, "-nodefaultlibs") == 0)) {
        library = false;
      } else if (std::strcmp(arg, "-lm") == 0 || std::strcmp(arg, "-lmath") == 0) {
        flags[i] |= CXX_MATH;
        need_math = false;
      } else if (std::strcmp(arg, "-lc") == 0) {
        flags[i] |= CXX_LIBC;
      } else if (std::strcmp(arg, "-v") == 0) {
        if (count == 2)
          library = false;
      } else if (std::strncmp(arg, "-x", 2) == 0) {
        saw_language = true;
      } else if ((len == 2 && std::strchr("bBVDUoeTuIYmLiA", arg[1])) || std::strcmp(arg, "-Tdata") == 0) {
        quoted = arg;
      } else if (library && ((len == 2 && std::strchr("cSEM", arg[1])) || std::strcmp(arg, "-MM") == 0)) {
        library = false;
        // Takes back the initial 2 meant for the libraries. The test of "library" keeps this from
        // happening twice for "-c -S".
        added -= 2;
      }
      continue;
    }
    if (saw_language) {
      saw_language = false;
      continue;
    }
    if (len > 2 && (arg[len - 1] == 'c' || arg[len - 1] == 'i') && arg[len - 2] == '.') {
      flags[i] |= CXX_WRAP;
      added += 2;
    }
  }
  if (quoted)
    fatal("argument to `%s' missing\n", quoted);
  // "-c foo.cc" ends here with the caller's vector untouched; "-c foo.c" has "added" back at 2 and
  // goes on to be wrapped.
  if (added == 0 && !library)
    return;

  std::vector<char *> out;
  out.push_back(args[0]);
  char *math_word = nullptr, *libc_word = nullptr;
  for (int i = 1; i < count; i++) {
    // The first math word is held back to follow "-lstdc++"; repeated ones stay where they are.
    // Without libraries nothing is moved.
    if (library && (flags[i] & CXX_MATH) && !math_word) {
      math_word = args[i];
      continue;
    }
    if (library && (flags[i] & CXX_LIBC) && !libc_word) {
      libc_word = args[i];
      continue;
    }
    if (flags[i] & CXX_WRAP) {
      std::size_t len = std::strlen(args[i]);
      out.push_back(const_cast<char *>(args[i][len - 1] == 'i' ? "-xc++-cpp-output" : "-xc++"));
      out.push_back(args[i]);
      // Ends the language choice, so that it does not carry over to the next file.
      out.push_back(const_cast<char *>("-xnone"));
      continue;
    }
    out.push_back(args[i]);
  }
  if (library) {
    out.push_back(const_cast<char *>("-lstdc++"));
    // Counts only words that were added, not a "-lm" of the user's that was moved.
    ++*added_libraries;
  }
  if (math_word) {
    out.push_back(math_word);
  } else if (library && need_math) {
    out.push_back(const_cast<char *>("-lm"));
    ++*added_libraries;
  }
  if (libc_word)
    out.push_back(libc_word);
  // One element more than argc reports, for the closing null.
  char **vector = static_cast<char **>(driver_alloc(sizeof(char *) * (out.size() + 1)));
  for (std::size_t k = 0; k < out.size(); k++)
    vector[k] = out[k];
  vector[out.size()] = nullptr;
  *argc = static_cast<int>(out.size());
  *argv = vector;
}

int pre_link_hook () { return 0; }

}  // namespace marl
