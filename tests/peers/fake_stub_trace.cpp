// tests/peers/fake_stub_trace.cpp: tracepoints, trace frames and their packets for the
// fake stub's simulator mode (the replies are listed in fake_stub_trace.h).
//
// Divisions: the definitions and their parsing; recording frames; choosing frames; the
// requests.
#include "tests/peers/fake_stub_trace.h"

#include <cstdio>
#include <cstring>

#include "sim/shsim.h"

namespace {

// ---- The definitions and their parsing ------------------------------------------------

constexpr uint32_t ABSOLUTE_BASE = 0xffffffff;   // a range's base: no register
constexpr uint32_t STEP_UNLIMITED = 0xffffffff;  // "while-stepping" without a count
constexpr uint32_t RANGE_LIMIT = 0x10000;        // bytes one range may name

struct trace_range {
  uint32_t base;                        // register number, or ABSOLUTE_BASE
  uint32_t start;                       // address, or offset from the register
  uint32_t length;
};

struct trace_collection {
  uint64_t register_mask = 0;           // kept as sent; a frame holds every register
  std::vector<trace_range> ranges;
};

struct trace_definition {
  uint32_t number = 0;
  uint32_t address = 0;
  bool enabled = true;
  uint32_t step_count = 0;
  uint32_t pass_count = 0;              // 0: no limit
  trace_collection at_hit;
  trace_collection while_stepping;
  uint32_t hits = 0;                    // in the current run
};

bool big_endian = true;
int register_count = 59;
size_t frame_limit = TRACE_FRAME_LIMIT;
std::vector<trace_definition> definitions;

// Reads hexadecimal digits at "*p" (at most "limit") into "*value"; false when there is
// none or more than "limit".
bool read_hex (const char **p, uint64_t *value, int limit = 8)
{
  uint64_t v = 0;
  int digits = 0;
  for (const char *q = *p;; ++q, ++digits)
    {
      int d;
      if (*q >= '0' && *q <= '9')
        d = *q - '0';
      else if (*q >= 'a' && *q <= 'f')
        d = *q - 'a' + 10;
      else if (*q >= 'A' && *q <= 'F')
        d = *q - 'A' + 10;
      else
        {
          if (digits == 0 || digits > limit)
            return false;
          *p = q;
          *value = v;
          return true;
        }
      v = (v << 4) | static_cast<uint64_t>(d);
    }
}

bool read_hex32 (const char **p, uint32_t *value)
{
  uint64_t v;
  if (!read_hex(p, &v))
    return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

// Reads "M" base "," start "," length (after the "M").
bool read_range (const char **p, trace_range *range)
{
  if (!read_hex32(p, &range->base) || **p != ',')
    return false;
  ++*p;
  if (!read_hex32(p, &range->start) || **p != ',')
    return false;
  ++*p;
  if (!read_hex32(p, &range->length))
    return false;
  if (range->base != ABSOLUTE_BASE && range->base >= static_cast<uint32_t>(register_count))
    return false;
  return range->length > 0 && range->length <= RANGE_LIMIT;
}

// Reads the collection items at "p" into "definition"; "stepping" tells which list the
// text starts in.  0, or the number of the field that is wrong ("field" is the first).
int read_collection (const char *p, trace_definition *definition, bool stepping, int field)
{
  for (; *p; ++field)
    {
      trace_collection &list = stepping ? definition->while_stepping : definition->at_hit;
      char item = *p++;
      if (item == 'R')
        {
          if (!read_hex(&p, &list.register_mask, 16))
            return field;
        }
      else if (item == 'M')
        {
          trace_range range;
          if (!read_range(&p, &range))
            return field;
          list.ranges.push_back(range);
        }
      else if (item == 'S' && !stepping)
        stepping = true;
      else
        return field;
    }
  return 0;
}

trace_definition *find_definition (uint32_t number)
{
  for (auto &d : definitions)
    if (d.number == number)
      return &d;
  return nullptr;
}

// "QTDP:" then a definition, or "-" and more items for one already made (at the same
// address).  "OK", "E10" for a packet without fields, "E1" + the wrong field's number.
std::string define_tracepoint (const std::string &packet)
{
  const char *p = packet.c_str() + std::strlen("QTDP:");
  if (!*p)
    return "E10";
  auto field_error = [] (int field) {
    char text[16];
    std::snprintf(text, sizeof text, "E1%x", field);
    return std::string(text);
  };
  bool more = *p == '-';
  if (more)
    ++p;
  trace_definition definition;
  if (!read_hex32(&p, &definition.number) || *p++ != ':')
    return field_error(1);
  if (!read_hex32(&p, &definition.address) || *p++ != ':')
    return field_error(2);
  if (more)
    {
      trace_definition *old = find_definition(definition.number);
      if (!old || old->address != definition.address)
        return field_error(1);
      trace_definition grown = *old;
      bool stepping = !grown.while_stepping.ranges.empty() || grown.while_stepping.register_mask;
      if (int field = read_collection(p, &grown, stepping, 3))
        return field_error(field);
      *old = grown;
      return "OK";
    }
  if ((*p != 'E' && *p != 'D') || p[1] != ':')
    return field_error(3);
  definition.enabled = *p == 'E';
  p += 2;
  if (!read_hex32(&p, &definition.step_count) || *p++ != ':')
    return field_error(4);
  if (!read_hex32(&p, &definition.pass_count))
    return field_error(5);
  if (int field = read_collection(p, &definition, false, 6))
    return field_error(field);
  if (trace_definition *old = find_definition(definition.number))
    *old = definition;
  else
    definitions.push_back(definition);
  return "OK";
}

// ---- Recording frames -----------------------------------------------------------------

struct memory_block {
  uint32_t address;
  std::vector<unsigned char> bytes;
};

struct trace_frame {
  uint32_t tracepoint;
  uint32_t pc;
  std::vector<unsigned char> registers;
  std::vector<memory_block> memory;
};

std::vector<trace_frame> frames;
bool collecting = false;
int selected_frame = -1;

// The while-stepping part in progress: its tracepoint and the instructions still due.
int stepping_for = -1;                  // index in "definitions"
uint32_t steps_due = 0;
bool end_after_stepping = false;        // the pass count was reached by the last hit

uint32_t register_value (const std::vector<unsigned char> &registers, uint32_t regno)
{
  const unsigned char *b = registers.data() + 4 * regno;
  if (big_endian)
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
  return uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
}

// One frame of "definition" at "pc" with what "list" names.
void record_frame (const trace_definition &definition, const trace_collection &list, uint32_t pc)
{
  trace_frame frame;
  frame.tracepoint = definition.number;
  frame.pc = pc;
  frame.registers.resize(4 * static_cast<size_t>(register_count));
  for (int r = 0; r < register_count; ++r)
    shsim_fetch_register(1, r, frame.registers.data() + 4 * r, 4);
  for (const trace_range &range : list.ranges)
    {
      memory_block block;
      block.address = range.start;
      if (range.base != ABSOLUTE_BASE)
        block.address += register_value(frame.registers, range.base);
      block.bytes.resize(range.length);
      shsim_read_memory(1, block.address, block.bytes.data(), static_cast<int>(range.length));
      frame.memory.push_back(std::move(block));
    }
  frames.push_back(std::move(frame));
  if (frames.size() >= frame_limit)
    collecting = false;
}

// ---- Choosing frames ------------------------------------------------------------------

enum frame_test { BY_PC, BY_TRACEPOINT, IN_RANGE, OUTSIDE_RANGE };

// The first frame after the selected one that passes the test, or -1.
int search_frames (frame_test test, uint32_t low, uint32_t high)
{
  for (size_t k = static_cast<size_t>(selected_frame + 1); k < frames.size(); ++k)
    {
      const trace_frame &f = frames[k];
      bool inside = f.pc >= low && f.pc <= high;
      if ((test == BY_PC && f.pc == low) || (test == BY_TRACEPOINT && f.tracepoint == low)
          || (test == IN_RANGE && inside) || (test == OUTSIDE_RANGE && !inside))
        return static_cast<int>(k);
    }
  return -1;
}

std::string frame_reply (int found)
{
  if (found < 0)
    return "F-1";
  selected_frame = found;
  char text[32];
  std::snprintf(text, sizeof text, "F%xT%x", static_cast<unsigned>(found),
                frames[static_cast<size_t>(found)].tracepoint);
  return text;
}

// "QTFrame:" and a frame number or a search.
std::string select_frame (const std::string &packet)
{
  static const struct {
    const char *word;
    frame_test test;
    int numbers;
  } searches[] = {
    {"pc:", BY_PC, 1},
    {"tdp:", BY_TRACEPOINT, 1},
    {"range:", IN_RANGE, 2},
    {"outside:", OUTSIDE_RANGE, 2},
  };
  const char *p = packet.c_str() + std::strlen("QTFrame:");
  for (const auto &s : searches)
    {
      if (std::strncmp(p, s.word, std::strlen(s.word)) != 0)
        continue;
      p += std::strlen(s.word);
      uint32_t low, high = 0;
      if (!read_hex32(&p, &low))
        return "E11";
      if (s.numbers == 2 && (*p++ != ':' || !read_hex32(&p, &high)))
        return "E12";
      if (*p)
        return "E10";
      return frame_reply(search_frames(s.test, low, high));
    }
  uint32_t number;
  if (!read_hex32(&p, &number) || *p)
    return "E11";
  if (number == 0xffffffff)
    {
      selected_frame = -1;
      return "OK";
    }
  return frame_reply(number < frames.size() ? static_cast<int>(number) : -1);
}

}  // namespace

// ---- The requests ---------------------------------------------------------------------

void trace_configure (bool big, int count, size_t limit)
{
  big_endian = big;
  register_count = count;
  frame_limit = limit;
}

std::string trace_reply (const std::string &packet)
{
  if (packet == "QTinit")
    {
      definitions.clear();
      frames.clear();
      collecting = false;
      selected_frame = -1;
      stepping_for = -1;
      return "OK";
    }
  if (packet.compare(0, 5, "QTDP:") == 0)
    return define_tracepoint(packet);
  if (packet == "QTStart")
    {
      frames.clear();
      selected_frame = -1;
      for (auto &d : definitions)
        d.hits = 0;
      stepping_for = -1;
      end_after_stepping = false;
      collecting = true;
      return "OK";
    }
  if (packet == "QTStop")
    {
      collecting = false;
      return "OK";
    }
  if (packet == "qTStatus")
    return collecting ? "T1" : "T0";
  if (packet.compare(0, 8, "QTFrame:") == 0)
    return select_frame(packet);
  return "";
}

bool trace_collecting ()
{
  if (!collecting)
    return false;
  for (const auto &d : definitions)
    if (d.enabled)
      return true;
  return false;
}

void trace_reached (uint32_t pc, bool after_instruction)
{
  if (!collecting)
    return;
  if (after_instruction && stepping_for >= 0 && steps_due > 0)
    {
      const trace_definition &d = definitions[static_cast<size_t>(stepping_for)];
      record_frame(d, d.while_stepping, pc);
      if (steps_due != STEP_UNLIMITED)
        --steps_due;
      if (steps_due == 0 && end_after_stepping)
        collecting = false;
    }
  for (size_t k = 0; k < definitions.size() && collecting; ++k)
    {
      trace_definition &d = definitions[k];
      if (!d.enabled || d.address != pc)
        continue;
      record_frame(d, d.at_hit, pc);
      ++d.hits;
      stepping_for = static_cast<int>(k);
      steps_due = d.step_count;
      if (d.pass_count && d.hits >= d.pass_count)
        {
          end_after_stepping = true;
          if (steps_due == 0)
            collecting = false;
        }
    }
}

bool trace_frame_selected () { return selected_frame >= 0; }

const std::vector<unsigned char> &trace_frame_registers ()
{
  return frames[static_cast<size_t>(selected_frame)].registers;
}

bool trace_frame_memory (uint32_t address, uint32_t length, std::vector<unsigned char> *bytes)
{
  const trace_frame &frame = frames[static_cast<size_t>(selected_frame)];
  bytes->assign(length, 0);
  for (uint32_t i = 0; i < length; ++i)
    {
      uint32_t a = address + i;
      bool found = false;
      for (const memory_block &block : frame.memory)
        if (a - block.address < block.bytes.size())
          {
            (*bytes)[i] = block.bytes[a - block.address];
            found = true;
            break;
          }
      if (!found)
        return false;
    }
  return true;
}
