// tests/zib/test_util.h: helpers shared by the object-file library's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A fresh directory under the test temporary directory, removed with the object.
struct temp_dir {
  std::string path;
  temp_dir ();
  ~temp_dir ();
  std::string file (const std::string &name) const { return path + "/" + name; }
};

void write_file (const std::string &path, const std::vector<uint8_t> &bytes);
void write_text (const std::string &path, const std::string &text);
std::vector<uint8_t> read_file (const std::string &path);
std::string read_text (const std::string &path);

// The output and the error output of one zibtool command, and its status.
struct tool_result {
  int status;
  std::string out, err;
};
tool_result run_zibtool (const std::vector<std::string> &args);

// Builders of big- and little-endian bytes.
struct byte_builder {
  std::vector<uint8_t> bytes;
  bool little = false;
  byte_builder &u8 (unsigned v) { bytes.push_back(uint8_t(v)); return *this; }
  byte_builder &u16 (unsigned v);
  byte_builder &u32 (uint32_t v);
  byte_builder &text (const std::string &s, size_t width);   // NUL-padded to width
  byte_builder &raw (const std::vector<uint8_t> &b);
  byte_builder &pad_to (size_t size) { bytes.resize(size, 0); return *this; }
  size_t size () const { return bytes.size(); }
};

// Fixtures made at build time by the fixture toolkit.
std::string fixture (const std::string &name);

struct fixkit_object;
// Assembles "source" with the fixture toolkit and writes it as SH COFF to "path"; the
// object is returned in "*object" when asked.  Fails the calling test on errors.
void assemble_coff (const std::string &path, const std::string &source, bool little,
                    bool relocatable, fixkit_object *object = nullptr);
// Writes a fixture-kit object as SH COFF.
void write_coff_object (const std::string &path, const fixkit_object &object);
// The standard error output of running "body".
template <typename F> std::string stderr_of (F body);

#include <gtest/gtest.h>
template <typename F> std::string stderr_of (F body)
{
  testing::internal::CaptureStderr();
  body();
  return testing::internal::GetCapturedStderr();
}
