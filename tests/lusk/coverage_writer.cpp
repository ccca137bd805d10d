// tests/lusk/coverage_writer.cpp: the coverage-file writer of the tests (see the header).
#include "lusk/coverage_writer.h"

#include <cstdio>
#include <stdexcept>


namespace coverage_writer {

// Sign and magnitude, low byte first, with the sign in the top bit of the last byte: -1 in 4 bytes
// is 01 00 00 80, not two's complement.
void put_counted (std::vector<uint8_t> &out, int64_t value, unsigned n) {
  // Written here independently of the tool's encoder, so that each checks the other.
  uint64_t magnitude = value < 0 ? uint64_t(-value) : uint64_t(value);
  for (unsigned i = 0; i < n; i++) {
    // Shifting a 64-bit value by 64 or more is undefined, so bytes past the eighth are plain zero.
    uint8_t byte = i < 8 ? uint8_t(magnitude >> (8 * i)) : 0;
    if (i == n - 1 && value < 0)
      byte |= 0x80;
    out.push_back(byte);
  }
}

void put_name (std::vector<uint8_t> &out, int64_t marker, const std::string &name) {
  put_counted(out, marker);
  // Padding counts from the name, not from the start of "out": "t.c" and its NUL fill 4 bytes, "f"
  // gets two more zeros.
  size_t start = out.size();
  out.insert(out.end(), name.begin(), name.end());
  out.push_back(0);
  while ((out.size() - start) % 4)
    out.push_back(0);
  put_counted(out, marker);
}

std::vector<uint8_t> bbg_bytes (const unit &u) {
  std::vector<uint8_t> out;
  for (const auto &f : u) {
    // The total precedes the blocks in the output, so it is summed first.
    size_t arcs = 0;
    for (const auto &b : f.blocks)
      arcs += b.arcs.size();
    put_counted(out, int64_t(f.blocks.size()));
    put_counted(out, int64_t(arcs));
    for (const auto &b : f.blocks) {
      put_counted(out, int64_t(b.arcs.size()));
      for (const auto &a : b.arcs) {
        put_counted(out, a.to);
        put_counted(out, a.flags);
      }
    }
    put_counted(out, -1);
  }
  return out;
}

// Nothing here identifies an arc: counts follow the arc order of bbg_bytes, so both loops must
// walk alike.
std::vector<uint8_t> da_bytes (const unit &u) {
  std::vector<uint8_t> out;
  put_counted(out, 0, 8);
  for (const auto &f : u)
    for (const auto &b : f.blocks)
      for (const auto &a : b.arcs)
        if (!(a.flags & ON_TREE))
          put_counted(out, a.count, 8);
  return out;
}

std::vector<uint8_t> bb_bytes (const unit &u) {
  std::vector<uint8_t> out;
  std::string current;
  for (const auto &f : u) {
    if (f.file != current) {
      put_name(out, -1, f.file);
      current = f.file;
    }
    put_name(out, -2, f.name);
    // A non-negative value must not exceed the number of blocks, since the loop indexes without a
    // check.
    size_t listed = f.listed_blocks < 0 ? f.blocks.size() : size_t(f.listed_blocks);
    for (size_t i = 0; i < listed; i++) {
      const block &b = f.blocks[i];
      std::string file = b.file.empty() ? f.file : b.file;
      // A block without lines writes no file record and leaves "current" alone, so the next file
      // comparison still uses the last record written.
      if (file != current && !b.lines.empty()) {
        put_name(out, -1, file);
        current = file;
      }
      for (int line : b.lines)
        put_counted(out, line);
      // Written even for a block without lines, so entries stay in step with blocks.
      put_counted(out, 0);
    }
  }
  return out;
}

void write_file (const std::string &path, const std::vector<uint8_t> &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr)
    throw std::runtime_error("cannot write " + path);
  if (!bytes.empty())
    fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

void write_text (const std::string &path, const std::string &text) {
  write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}

void write_unit (const std::string &stem, const unit &u, bool with_da) {
  write_file(stem + ".bb", bb_bytes(u));
  write_file(stem + ".bbg", bbg_bytes(u));
  // Without "with_da", a STEM.da from an earlier call stays on disk.
  if (with_da)
    write_file(stem + ".da", da_bytes(u));
}

}  // namespace coverage_writer
