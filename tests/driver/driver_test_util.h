// tests/driver/driver_test_util.h: scratch folders and file helpers of the driver tests.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// A fresh folder under $TMPDIR (or /tmp), removed with its contents at the end.
struct scratch_dir {
  std::string path;
  scratch_dir ()
  {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/driver-test-XXXXXX";
    char *made = mkdtemp(pattern.data());
    path = made ? made : "";
  }
  ~scratch_dir ()
  {
    if (!path.empty())
      std::system(("rm -rf '" + path + "'").c_str());
  }
  scratch_dir (const scratch_dir &) = delete;
  scratch_dir &operator= (const scratch_dir &) = delete;
  // Writes "contents" to NAME in the folder and returns its path.
  std::string file (const std::string &name, const std::string &contents) const
  {
    std::string full = path + "/" + name;
    std::ofstream(full) << contents;
    return full;
  }
  std::string sub (const std::string &name) const
  {
    std::string full = path + "/" + name;
    mkdir(full.c_str(), 0755);
    return full;
  }
};

inline bool file_exists (const std::string &path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

inline std::string read_file (const std::string &path)
{
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sets an environment variable for the life of the object and restores it afterwards.
struct scoped_env {
  std::string name;
  bool had;
  std::string old;
  scoped_env (const char *n, const char *value) : name(n)
  {
    const char *current = std::getenv(n);
    had = current != nullptr;
    if (had)
      old = current;
    if (value)
      setenv(n, value, 1);
    else
      unsetenv(n);
  }
  ~scoped_env ()
  {
    if (had)
      setenv(name.c_str(), old.c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  scoped_env (const scoped_env &) = delete;
  scoped_env &operator= (const scoped_env &) = delete;
};
