// tests/driver/fake_tool.cpp: the stand-in for every program the drivers run (cpp, tox1,
// tox1plus, tox1obj, ftox, ratfor, as, reap2, ld).  Tests install it under those names in
// a temporary folder; it never runs anything else.
//
// What it does, by the name it was started under:
//   - appends one line to $FAKE_TOOL_LOG: the name and every argument, each after a
//     blank, then " |" and the variables REAP_MARL, REAP_MARL_OPTIONS, COMPILER_PATH and
//     LIBRARY_PATH as NAME=VALUE (or NAME unset);
//   - exits 1 when its name is listed in $FAKE_FAIL (comma-separated), or when one of its
//     arguments is exactly $FAKE_FAIL_ON;
//   - kills itself with signal N when $FAKE_SIGNAL is NAME:N for its name, or sends
//     signal N to the driver that started it when $FAKE_KILL_PARENT is NAME:N;
//   - checks that every input file exists (exit 1 with "fake NAME: missing input F"),
//     unless it is asked for "--help"; with no input file it reads standard input (a
//     pipeline under -pipe);
//   - writes its output: the word after "-o" ("-" is standard output), or for cpp its
//     second file word.
// Input files are the words that do not begin with '-' and are not the argument of an
// option known to take one.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>


static const char *const options_with_argument[] = {
  "-o", "-dumpbase", "-isystem", "-iprefix", "-MD", "-MMD", "-m", "-include", "-imacros",
  "-idirafter", "-iwithprefix", "-iwithprefixbefore", "-e", "-u", "-T", "-Tdata", "-Ttext",
  "-Tbss", "-Map", "-auxbase",
};

static bool takes_argument (const char *word)
{
  for (const char *option : options_with_argument)
    if (std::strcmp(word, option) == 0)
      return true;
  return false;
}

static bool listed (const char *list, const std::string &name)
{
  if (!list)
    return false;
  std::string text = std::string(",") + list + ",";
  return text.find("," + name + ",") != std::string::npos;
}

int main (int argc, char **argv)
{
  std::string name = argv[0];
  if (std::size_t slash = name.rfind('/'); slash != std::string::npos)
    name = name.substr(slash + 1);

  if (const char *log_path = std::getenv("FAKE_TOOL_LOG")) {
    std::string line = name;
    for (int i = 1; i < argc; i++)
      line += std::string(" ") + argv[i];
    line += " |";
    for (const char *var : { "REAP_MARL", "REAP_MARL_OPTIONS", "COMPILER_PATH", "LIBRARY_PATH" }) {
      const char *value = std::getenv(var);
      line += std::string(" ") + var + (value ? std::string("=") + value : std::string(" unset"));
    }
    line += "\n";
    if (FILE *log = std::fopen(log_path, "a")) {
      std::fputs(line.c_str(), log);
      std::fclose(log);
    }
  }

  if (const char *sig = std::getenv("FAKE_SIGNAL")) {
    std::string spec = sig;
    std::size_t colon = spec.find(':');
    if (colon != std::string::npos && spec.substr(0, colon) == name) {
      std::signal(std::atoi(spec.c_str() + colon + 1), SIG_DFL);
      raise(std::atoi(spec.c_str() + colon + 1));
    }
  }
  if (const char *sig = std::getenv("FAKE_KILL_PARENT")) {
    std::string spec = sig;
    std::size_t colon = spec.find(':');
    if (colon != std::string::npos && spec.substr(0, colon) == name) {
      kill(getppid(), std::atoi(spec.c_str() + colon + 1));
      sleep(1);
    }
  }
  bool fail_on = false;
  if (const char *word = std::getenv("FAKE_FAIL_ON"))
    for (int i = 1; i < argc; i++)
      fail_on = fail_on || std::strcmp(argv[i], word) == 0;
  if (fail_on || listed(std::getenv("FAKE_FAIL"), name)) {
    std::fprintf(stderr, "fake %s: told to fail\n", name.c_str());
    return 1;
  }

  std::string output;
  std::vector<std::string> files;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      output = argv[++i];
    } else if (takes_argument(argv[i])) {
      i++;
    } else if (argv[i][0] != '-') {
      files.push_back(argv[i]);
    }
  }
  if (name == "cpp" && output.empty() && files.size() >= 2) {
    output = files.back();
    files.pop_back();
  }
  bool help = false;
  for (int i = 1; i < argc; i++)
    help = help || std::strcmp(argv[i], "--help") == 0;
  for (const std::string &file : help ? std::vector<std::string>{} : files) {
    struct stat st;
    if (stat(file.c_str(), &st) != 0) {
      std::fprintf(stderr, "fake %s: missing input %s\n", name.c_str(), file.c_str());
      return 1;
    }
  }
  if (files.empty() && !help) {
    char chunk[512];
    while (std::fread(chunk, 1, sizeof chunk, stdin) > 0) {
    }
  }
  if (output == "-") {
    std::printf("output of %s\n", name.c_str());
  } else if (!output.empty()) {
    FILE *out = std::fopen(output.c_str(), "w");
    if (!out) {
      std::fprintf(stderr, "fake %s: cannot write %s\n", name.c_str(), output.c_str());
      return 1;
    }
    std::fprintf(out, "output of %s\n", name.c_str());
    std::fclose(out);
  }
  return 0;
}
