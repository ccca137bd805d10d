// tests/quill/editor_fixture.h: runs the line editor in the test's own process.  The keys
// go through a pipe (so the editor reads them as from any file, without raw mode), the
// display goes to a temporary file, and HOME is a fresh empty folder (no init file).
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "quill/quill.h"
#include "quill/quill_test.h"

class EditorTest : public ::testing::Test {
protected:
  std::FILE *in_ = nullptr;
  std::FILE *out_ = nullptr;
  std::string home_;

  void SetUp () override
  {
    zq_reset_everything_for_test();
    char dir[] = "/tmp/quill_home_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    home_ = dir;
    setenv("HOME", home_.c_str(), 1);
  }

  void TearDown () override
  {
    close_streams();
    zq_reset_everything_for_test();
    std::filesystem::remove_all(home_);
  }

  void close_streams ()
  {
    if (in_)
      std::fclose(in_);
    if (out_)
      std::fclose(out_);
    in_ = out_ = nullptr;
  }

  // Makes "keys" the whole of the input: after them the input ends.
  void type (const std::string &keys)
  {
    close_streams();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    close(fds[1]);
    in_ = fdopen(fds[0], "r");
    out_ = std::tmpfile();
    zq_set_input_stream(in_);
    zq_set_output_stream(out_);
  }

  // Reads one line; nullopt at end of input.
  std::optional<std::string> read (const char *prompt = "> ")
  {
    char *line = zq_read_line(prompt);
    if (!line)
      return std::nullopt;
    std::string text = line;
    std::free(line);
    return text;
  }

  // Types "keys" and reads one line.
  std::string edit (const std::string &keys, const char *prompt = "> ")
  {
    type(keys);
    return read(prompt).value_or("<eof>");
  }

  // Reads lines until the input ends, adding each non-empty one to the history as the
  // debugger does.
  std::vector<std::string> read_all (const std::string &keys, const char *prompt = "> ")
  {
    type(keys);
    std::vector<std::string> lines;
    while (auto line = read(prompt)) {
      lines.push_back(*line);
      if (!line->empty())
        hist_add_entry(line->c_str());
    }
    return lines;
  }

  // Everything the editor wrote to its output so far.
  std::string output ()
  {
    std::fflush(out_);
    std::string text;
    std::rewind(out_);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, out_)) > 0)
      text.append(buffer, n);
    return text;
  }
};

inline std::string ctrl (char c) { return std::string(1, static_cast<char>(c == '?' ? 127 : (c & 0x1f))); }
inline std::string meta (const std::string &keys) { return "\033" + keys; }
