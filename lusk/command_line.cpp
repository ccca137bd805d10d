// lusk/command_line.cpp: the options, the coverage files' names, and the main sequence.
#include "lusk/internal.h"
#include "lusk/lusk_test_hooks.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace lusk {

static lusk_settings lusk_settings_in_force = { .input_name = nullptr,
                                                .branch_probabilities = false,
                                                .output_files = true,
                                                .long_file_names = false,
                                                .function_summaries = false,
                                                .object_directory = nullptr };

lusk_settings *lusk_options () { return &lusk_settings_in_force; }

[[noreturn]] static void usage_error () {
  fputs("lusk [-b] [-v] [-n] [-l] [-f] [-o OBJDIR] file\n", lusk_err());
  lusk_exit(33);
}

void lusk_parse_options (int argc, char **argv) {
  lusk_settings &s = lusk_settings_in_force;
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    if (arg[0] != '-') {
      if (s.input_name)
        usage_error();
      s.input_name = arg;
      continue;
    }
    // An option is judged by its second character alone ("-bx" is "-b"), except "-o",
    // which must stand alone and takes the next argument.
    switch (arg[1]) {
      case 'b': s.branch_probabilities = true; break;
      case 'n': s.output_files = false; break;
      case 'l': s.long_file_names = true; break;
      case 'f': s.function_summaries = true; break;
      case 'v': fputs("Kivu lusk version 1.5\n", lusk_err()); break;
      case 'o':
        if (strcmp(arg, "-o") != 0)
          usage_error();
        if (i + 1 < argc)
          s.object_directory = argv[++i];
        break;
      default: usage_error();
    }
  }
  if (s.input_name == nullptr)
    usage_error();
}

char *lusk_coverage_file_name (const char *input, const char *directory, const char *suffix) {
  const char *slash = strrchr(input, '/');
  const char *base = slash ? slash + 1 : input;
  const char *head = directory ? directory : "";
  size_t head_length = strlen(head);
  const char *separator = directory && (head_length == 0 || head[head_length - 1] != '/') ? "/" : "";
  const char *tail = directory ? base : input;
  size_t length = head_length + strlen(separator) + strlen(tail) + strlen(suffix);
  char *name = static_cast<char *>(lusk_alloc(length + 1));
  snprintf(name, length + 1, "%s%s%s", head, separator, tail);
  // The suffix goes in place of the last '.' of the last path component only, so that a
  // dot in a directory name ("v1.2/foo") is never taken for the suffix.
  char *last_component = strrchr(name, '/');
  last_component = last_component ? last_component + 1 : name;
  char *dot = strrchr(last_component, '.');
  strcpy(dot ? dot : name + strlen(name), suffix);
  return name;
}

int lusk_main (int argc, char **argv) {
  lusk_parse_options(argc, argv);
  const lusk_settings &s = lusk_settings_in_force;
  char *bb_name = lusk_coverage_file_name(s.input_name, s.object_directory, ".bb");
  char *da_name = lusk_coverage_file_name(s.input_name, s.object_directory, ".da");
  char *bbg_name = lusk_coverage_file_name(s.input_name, s.object_directory, ".bbg");

  const char *failure = nullptr;   // the message of a file that stops the run
  const char *failed_name = nullptr;
  if (!lusk_open_input(lusk_bb_input(), bb_name)) {
    failure = "Could not open basic block file %s.\n";
    failed_name = bb_name;
  } else if (!lusk_open_input(lusk_da_input(), da_name)) {
    fprintf(lusk_err(), "Could not open data file %s.\n", da_name);
    fputs("Assuming that all execution counts are zero.\n", lusk_err());
  }
  if (!failure && !lusk_open_input(lusk_bbg_input(), bbg_name)) {
    failure = "Could not open program flow graph file %s.\n";
    failed_name = bbg_name;
  } else if (!failure && lusk_bbg_input()->length == 0) {
    failure = "No executable code associated with file %s.\n";
    failed_name = s.input_name;
  }
  if (failure)
    fprintf(lusk_err(), failure, failed_name);
  free(bb_name);
  free(da_name);
  free(bbg_name);
  if (failure) {
    lusk_release_run();
    lusk_exit(33);
  }

  read_files();
  scan_for_source_files();
  bool complete = output_data();
  // The summaries may go to a file; one that could not be written is no complete run.
  int error = fflush(lusk_out()) != 0 ? errno : ferror(lusk_out()) ? EIO : 0;
  if (error) {
    fprintf(lusk_err(), "Could not write standard output: %s.\n", strerror(error));
    complete = false;
  }
  return complete ? 0 : 33;
}

void lusk_reset_for_test () {
  lusk_release_run();
  lusk_settings_in_force = { .input_name = nullptr,
                             .branch_probabilities = false,
                             .output_files = true,
                             .long_file_names = false,
                             .function_summaries = false,
                             .object_directory = nullptr };
}

}  // namespace lusk
