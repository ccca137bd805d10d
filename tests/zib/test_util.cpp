// tests/zib/test_util.cpp: helpers shared by the object-file library's tests.
#include "zib/test_util.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "zib/zibtool.h"

temp_dir::temp_dir ()
{
  // mkdtemp replaces the six X's in place, so it needs a writable, NUL-terminated buffer.
  // Iterating over the string leaves its terminator out, hence the explicit 0.
  std::string base = std::filesystem::temp_directory_path().string() + "/zibtest.XXXXXX";
  std::vector<char> name(base.begin(), base.end());
  name.push_back(0);
  path = mkdtemp(name.data());
}

temp_dir::~temp_dir () { std::filesystem::remove_all(path); }

void write_file (const std::string &path, const std::vector<uint8_t> &bytes)
{
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

void write_text (const std::string &path, const std::string &text)
{
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::vector<uint8_t> read_file (const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string read_text (const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

tool_result run_zibtool (const std::vector<std::string> &args)
{
  std::vector<const char *> argv { "zibtool" };
  for (const std::string &a : args)
    argv.push_back(a.c_str());
  argv.push_back(nullptr);
  char *out_text = nullptr, *err_text = nullptr;
  size_t out_length = 0, err_length = 0;
  FILE *out = open_memstream(&out_text, &out_length);
  FILE *err = open_memstream(&err_text, &err_length);
  // The trailing null is not counted: four arguments give six entries in argv and an argument
  // count of 5.
  int status = zibtool_run(int(argv.size() - 1), argv.data(), out, err);
  // A memory stream's pointer and length are settled by closing it, so both closes must come
  // before the strings are built. The buffers are then ours to free.
  fclose(out);
  fclose(err);
  tool_result result { status, std::string(out_text, out_length), std::string(err_text, err_length) };
  free(out_text);
  free(err_text);
  return result;
}

byte_builder &byte_builder::u16 (unsigned v)
{
  // For 0x1234 this appends 34 12 when little and 12 34 when big.
  if (little)
    return u8(v & 0xff).u8(v >> 8 & 0xff);
  return u8(v >> 8 & 0xff).u8(v & 0xff);
}

byte_builder &byte_builder::u32 (uint32_t v)
{
  // The halves are ordered here and the bytes of each half in u16, so 0x12345678 becomes 78 56 34
  // 12 when little and 12 34 56 78 when big.
  if (little)
    return u16(v & 0xffff).u16(v >> 16);
  return u16(v >> 16).u16(v & 0xffff);
}

byte_builder &byte_builder::text (const std::string &s, size_t width)
{
  // A string longer than width is cut and gets no terminator; "ab" at width 4 gives 61 62 00 00.
  for (size_t i = 0; i < width; i++)
    u8(i < s.size() ? uint8_t(s[i]) : 0);
  return *this;
}

byte_builder &byte_builder::raw (const std::vector<uint8_t> &b)
{
  bytes.insert(bytes.end(), b.begin(), b.end());
  return *this;
}

#include <gtest/gtest.h>

#include "fixtures/fixture_kit.h"

std::string fixture (const std::string &name) { return std::string(VORN_FIXTURE_DIR) + "/" + name; }

void assemble_coff (const std::string &path, const std::string &source, bool little,
                    bool relocatable, fixkit_object *object)
{
  fixkit_asm_options options;
  options.endian = little ? FIXKIT_LITTLE : FIXKIT_BIG;
  options.relocatable = relocatable;
  options.source_name = "test.s";
  fixkit_object local;
  // The assembler needs somewhere to put its result even if the caller passed null.
  fixkit_object *target = object ? object : &local;
  std::string errors;
  // A failed assertion returns from this helper alone: no file is written, and the calling test
  // goes on unless it checks for the failure.
  ASSERT_TRUE(fixkit_assemble(source, options, target, &errors)) << errors;
  write_file(path, fixkit_write_coff(*target));
}

void write_coff_object (const std::string &path, const fixkit_object &object)
{
  write_file(path, fixkit_write_coff(object));
}
