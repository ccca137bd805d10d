// driver/options.cpp: long-option translation (see options.h).
#include "driver/options.h"

#include <cstring>
#include <string>

#include "driver/messages.h"

namespace marl {

// Rewrites a command line so that words beginning with "--" turn into the driver's short spelling,
// while short options and plain words are copied through in order. expand_long_options walks the
// words once and hands each "--" word to translate_long_option, which scans option_map from the
// top and may use up the following word as an argument. Both work on the same read and write
// indexes, so a word used as an argument is not looked at again.
struct option_map_row {
  const char *name;               // "--..."
  const char *equivalent;         // the short form
  const char *arg_info;           // 'a' takes an argument, 'o' optional, 'j' joined,
                                  // '*' the rest of the word is the argument; or null
};

// Row order matters, since the scan takes the first row that fits. A name that begins another name
// stands before it: with "--include" after "--include-barrier", the exact word "--include" would
// be taken as an abbreviation. The bare "--" row has to stay last because it fits every long word,
// turning "--inline" into "-finline".
static const option_map_row option_map[] = {
  { "--all-warnings", "-Wall", nullptr },
  { "--ansi", "-ansi", nullptr },
  { "--assemble", "-S", nullptr },
  { "--assert", "-A", "a" },
  { "--comments", "-C", nullptr },
  { "--compile", "-c", nullptr },
  { "--debug", "-g", "oj" },
  { "--define-macro", "-D", "aj" },
  { "--dependencies", "-M", nullptr },
  { "--dump", "-d", "a" },
  { "--dumpbase", "-dumpbase", "a" },
  { "--entry", "-e", nullptr },
  { "--extra-warnings", "-W", nullptr },
  { "--for-assembler", "-Wa", "a" },
  { "--for-linker", "-Xlinker", "a" },
  { "--force-link", "-u", "a" },
  { "--imacros", "-imacros", "a" },
  { "--include", "-include", "a" },
  { "--include-barrier", "-I-", nullptr },
  { "--include-directory", "-I", "aj" },
  { "--include-directory-after", "-idirafter", "a" },
  { "--include-prefix", "-iprefix", "a" },
  { "--include-with-prefix", "-iwithprefix", "a" },
  { "--include-with-prefix-before", "-iwithprefixbefore", "a" },
  { "--include-with-prefix-after", "-iwithprefix", "a" },
  { "--language", "-x", "a" },
  { "--library-directory", "-L", "a" },
  { "--machine", "-m", "aj" },
  { "--machine-", "-m", "*j" },
  { "--no-line-commands", "-P", nullptr },
  { "--no-precompiled-includes", "-noprecomp", nullptr },
  { "--no-standard-includes", "-nostdinc", nullptr },
  { "--no-standard-libraries", "-nostdlib", nullptr },
  { "--no-warnings", "-w", nullptr },
  { "--optimize", "-O", "oj" },
  { "--output", "-o", "a" },
  { "--pedantic", "-pedantic", nullptr },
  { "--pedantic-errors", "-pedantic-errors", nullptr },
  { "--pipe", "-pipe", nullptr },
  { "--prefix", "-B", "a" },
  { "--preprocess", "-E", nullptr },
  { "--print-search-dirs", "-print-search-dirs", nullptr },
  { "--print-file-name", "-print-file-name=", "aj" },
  { "--print-libmarl-file-name", "-print-libmarl-file-name", nullptr },
  { "--print-missing-file-dependencies", "-MG", nullptr },
  { "--print-multi-lib", "-print-multi-lib", nullptr },
  { "--print-multi-directory", "-print-multi-directory", nullptr },
  { "--print-prog-name", "-print-prog-name=", "aj" },
  { "--profile", "-p", nullptr },
  { "--profile-blocks", "-a", nullptr },
  { "--quiet", "-q", nullptr },
  { "--save-temps", "-save-temps", nullptr },
  { "--shared", "-shared", nullptr },
  { "--silent", "-q", nullptr },
  { "--specs", "-specs=", "aj" },
  { "--static", "-static", nullptr },
  { "--symbolic", "-symbolic", nullptr },
  { "--target", "-b", "a" },
  { "--trace-includes", "-H", nullptr },
  { "--traditional", "-traditional", nullptr },
  { "--traditional-cpp", "-traditional-cpp", nullptr },
  { "--trigraphs", "-trigraphs", nullptr },
  { "--undefine-macro", "-U", "aj" },
  { "--use-version", "-V", "a" },
  { "--user-dependencies", "-MM", nullptr },
  { "--verbose", "-v", nullptr },
  { "--version", "-dumpversion", nullptr },
  { "--warn-", "-W", "*j" },
  { "--write-dependencies", "-MD", nullptr },
  { "--write-user-dependencies", "-MMD", nullptr },
  { "--", "-f", "*j" },
};
static_assert(sizeof(option_map) / sizeof(option_map[0]) == 71);
static const int OPTION_MAP_COUNT = sizeof(option_map) / sizeof(option_map[0]);

bool switch_takes_arg (char c)
{
  // strchr also finds the terminating null, so without the test on c a lone "-" would count as an
  // option that takes a word.
  return c && std::strchr("DUoeTuImxLAVBb", c) != nullptr;
}

bool word_switch_takes_arg (const char *text)
{
  static const char *const words[] = {
    "Tdata", "Ttext", "Tbss", "include", "imacros", "aux-info", "idirafter", "iprefix",
    "iwithprefix", "iwithprefixbefore", "isystem", "specs",
  };
  for (const char *w : words)
    if (std::strcmp(text, w) == 0)
      return true;
  return false;
}

static bool has_letter (const char *info, char letter)
{
  return info && std::strchr(info, letter) != nullptr;
}

static char *copy_text (const std::string &text)
{
  return copy_string_n(text.data(), text.size());
}

// One "--" word at argv[*i]; stores the translation at newv[*j] and may use the next word.
static void translate_long_option (int argc, char **argv, int *i, char **newv, int *j)
{
  const char *arg = argv[*i];
  std::size_t arglen = std::strlen(arg);
  for (int r = 0; r < OPTION_MAP_COUNT; r++) {
    const option_map_row &row = option_map[r];
    std::size_t optlen = std::strlen(row.name);
    // Comparing over the shorter length lets one test cover exact names, abbreviations and names
    // followed by more text; the lengths tell them apart below.
    std::size_t complen = arglen < optlen ? arglen : optlen;
    if (std::strncmp(arg, row.name, complen) != 0)
      continue;
    const char *argument = nullptr;
    if (arglen < optlen) {
      // Earlier rows have already failed to fit, so looking at later ones is enough. "--pre" fits
      // "--prefix" and then "--preprocess", so it is ambiguous, while "--deb" fits "--debug" alone
      // and gives "-g".
      for (int k = r + 1; k < OPTION_MAP_COUNT; k++)
        if (std::strlen(option_map[k].name) >= arglen
            && std::strncmp(option_map[k].name, arg, arglen) == 0) {
          driver_error("Ambiguous abbreviation %s", arg);
          return;
        }
    } else if (arglen > optlen) {
      // A '*' row takes the rest of the word directly: "--machine-relax" passes by "--machine",
      // whose name is followed by "-", and reaches "--machine-" to give "-mrelax". Other leftover
      // text may belong to a longer name, so the scan goes on.
      if (arg[optlen] == '=')
        argument = arg + optlen + 1;
      else if (has_letter(row.arg_info, '*'))
        argument = arg + optlen;
      else
        continue;
    }
    // A prefix row needs text after its name; an abbreviation of it has none either.
    if (arglen <= optlen && has_letter(row.arg_info, '*')) {
      driver_error("Incomplete `%s' option", row.name);
      return;
    }
    if (has_letter(row.arg_info, 'a') && !argument) {
      // Moving the caller's index keeps the argument from being translated again as a word of its
      // own.
      if (*i + 1 < argc) {
        argument = argv[++*i];
      } else {
        driver_error("Missing argument to `%s' option", row.name);
        return;
      }
    }
    if (argument && !has_letter(row.arg_info, 'a') && !has_letter(row.arg_info, '*')
        && !has_letter(row.arg_info, 'o')) {
      driver_error("Extraneous argument to `%s' option", row.name);
      argument = nullptr;
    }
    // Joined rows build one new word, as "--define-macro=X" gives "-DX"; the others write two, as
    // "--output=f" gives "-o" and "f". The second word points into the original argument, so the
    // old strings have to outlive the new vector.
    if (argument && has_letter(row.arg_info, 'j')) {
      newv[(*j)++] = copy_text(std::string(row.equivalent) + argument);
    } else if (argument) {
      newv[(*j)++] = const_cast<char *>(row.equivalent);
      newv[(*j)++] = const_cast<char *>(argument);
    } else {
      newv[(*j)++] = const_cast<char *>(row.equivalent);
    }
    return;
  }
  // The last row "--" matches every "--" word, so this is not reached.
}

void expand_long_options (int *argc, char ***argv)
{
  int count = *argc;
  char **old = *argv;
  // One input word yields at most two output words, so twice the count leaves room for them and
  // the final null.
  char **newv = static_cast<char **>(driver_alloc(sizeof(char *) * static_cast<std::size_t>(count * 2 + 4)));
  int j = 0;
  newv[j++] = old[0];
  for (int i = 1; i < count; i++) {
    const char *arg = old[i];
    if (arg[0] == '-' && arg[1] == '-') {
      translate_long_option(count, old, &i, newv, &j);
      continue;
    }
    if (arg[0] == '-') {
      int takes = 0;
      // The next word is carried along only when nothing is attached: "-o" takes it, "-ofile" does
      // not. Carrying it here also keeps a value such as "--x" after "-o" from being translated.
      if ((switch_takes_arg(arg[1]) && arg[2] == '\0') || word_switch_takes_arg(arg + 1)
          || std::strcmp(arg, "-Xlinker") == 0)
        takes = 1;
      newv[j++] = old[i];
      // An option at the end of the line with no word left is copied alone, without a message.
      for (; takes > 0 && i + 1 < count; takes--)
        newv[j++] = old[++i];
      continue;
    }
    newv[j++] = old[i];
  }
  newv[j] = nullptr;
  *argc = j;
  *argv = newv;
}

}  // namespace marl
