// tests/lusk/coverage_writer.h: writes ".bb", ".bbg" and ".da" files from a small
// description of each function's blocks, arcs, lines and counts, so that a test states
// the counts it expects next to the graph that gives them.
//
// The description is what a compiler and an instrumented run would have produced: per
// function its blocks in order; per block its successor arcs (destination, flags, and the
// count the run measured for an arc off the spanning tree) and the source lines it covers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace coverage_writer {

// Arc flags as the ".bbg" file holds them.
enum : uint32_t {
  ON_TREE = 0x1,        // on the spanning tree: no count in ".da"
  FAKE = 0x2,           // a call that may not return
  FALL_THROUGH = 0x4,
};

struct arc {
  int to;               // destination block
  uint32_t flags;       // ON_TREE, FAKE, FALL_THROUGH
  int64_t count;        // written to ".da" when the arc is not on the tree
};

struct block {
  std::vector<arc> arcs;
  std::vector<int> lines;   // source lines of the block, in ".bb" order
  std::string file;         // the lines' source file when not the function's own
};

struct function {
  std::string name;
  std::string file;                 // source file of the function's lines
  std::vector<block> blocks;
  int listed_blocks = -1;           // blocks with an entry in ".bb"; -1: all of them
};

using unit = std::vector<function>;

// Appends "value" as a counted integer of "n" bytes.
void put_counted (std::vector<uint8_t> &out, int64_t value, unsigned n = 4);
// Appends a name record: "marker", the name's bytes with a NUL padded to a multiple of 4,
// "marker" again.
void put_name (std::vector<uint8_t> &out, int64_t marker, const std::string &name);

std::vector<uint8_t> bbg_bytes (const unit &u);
std::vector<uint8_t> da_bytes (const unit &u);   // the leading value, then the counts
std::vector<uint8_t> bb_bytes (const unit &u);

// Writes "bytes" to the file "path".
void write_file (const std::string &path, const std::vector<uint8_t> &bytes);
void write_text (const std::string &path, const std::string &text);

// Writes STEM.bb, STEM.bbg and (unless "with_da" is false) STEM.da.
void write_unit (const std::string &stem, const unit &u, bool with_da = true);

}  // namespace coverage_writer
