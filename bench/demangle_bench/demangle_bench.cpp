// demangle_bench: names demangled per second by the C++ demangler.
//
// Generates 100,000 names of every shape the demangler reads (functions and members
// with argument lists of basic, pointer, reference, array, function and member-pointer
// types, repeats and back-references, constructors, destructors, operators, conversion
// operators, qualified names, templates with type and value arguments, virtual tables,
// static members, type-information records, thunks, global constructors), plus plain C
// names and damaged names, from a fixed seed.  Demangles the whole set a few times and
// prints the rate, the share of names that do not demangle, and the mean result length.
#include "symtab/demangle.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Every draw advances this one state, and all the generating functions share it by reference.
// Adding, removing or reordering a single draw therefore changes every name generated after it,
// and results before and after such a change are no longer measured on the same set.
struct generator {
  // Must not be zero: the shifts and xors in next() turn zero into zero, so every draw would be 0.
  uint64_t state = 0x9e3779b97f4a7c15u;
  uint32_t next ()
  {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<uint32_t>(state);
  }
  // A number from 0 to n - 1; n must not be 0, since it is the divisor.
  uint32_t below (uint32_t n) { return next() % n; }
};

const char *const class_names[] = { "foo", "bar", "Vector", "Matrix", "list_node", "Buffer",
                                    "allocator", "X" };
// The order matters: type() leaves out the last entry, "v", and takes its pointer-to-const targets
// from the first three.
const char *const basic_codes[] = { "i", "c", "s", "l", "x", "f", "d", "r", "b", "w", "Ui",
                                    "Uc", "Ul", "Sc", "v" };
const char *const operator_codes[] = { "__pl", "__mi", "__ml", "__dv", "__as", "__eq", "__ne",
                                       "__ls", "__rs", "__apl", "__ami", "__vc", "__cl",
                                       "__nw", "__dl", "op$plus", "op$assign_plus" };

// The name with its length in front, which tells a reader where it ends: "foo" gives "3foo" and
// "list_node" gives "9list_node".
std::string class_name (generator &g)
{
  std::string name = class_names[g.below(std::size(class_names))];
  return std::to_string(name.size()) + name;
}

std::string qualified_name (generator &g)
{
  // Two to four parts, so the count stays one digit and the first part's length can follow it
  // directly: "foo" and "X" give "Q23foo1X".
  int parts = 2 + static_cast<int>(g.below(3));
  std::string text = "Q" + std::to_string(parts);
  for (int i = 0; i < parts; i++)
    text += class_name(g);
  return text;
}

std::string type (generator &g, int depth);

std::string template_class (generator &g, int depth)
{
  // Values come first and a type last: digits after a value would run on into it.
  int count = 1 + static_cast<int>(g.below(3));
  std::string text = "t" + class_name(g) + std::to_string(count);
  // The last argument takes case 0 without a draw, which keeps a type at the end. With "Vector", a
  // count of 2, the value 7 and the type "i", the text is "t6Vector2i7Zi".
  for (int i = 0; i < count; i++)
    switch (i == count - 1 ? 0 : g.below(3))
      {
      case 0:
        text += "Z" + type(g, depth + 1);
        break;
      case 1:
        text += "i" + std::to_string(g.below(1000));
        break;
      default:
        text += "b" + std::to_string(g.below(2));
        break;
      }
  return text;
}

std::string type (generator &g, int depth)
{
  // Beyond depth 2 only a basic code is possible, again without a draw. Since each nested call
  // passes a greater depth, this is what ends the recursion between type() and template_class().
  switch (depth > 2 ? 0 : g.below(9))
    {
    case 0:
    case 1:
      // The "- 1" keeps "v" out, because void cannot stand as an argument among others;
      // arguments() writes it itself for an empty list.
      return basic_codes[g.below(std::size(basic_codes) - 1)];
    case 2:
      return "P" + type(g, depth + 1);
    case 3:
      return "RC" + class_name(g);
    case 4:
      return "PC" + std::string(basic_codes[g.below(3)]);
    case 5:
      // A function pointer with two arguments, then "_" and the result type, as in "PFic_s".
      return "PF" + type(g, depth + 1) + type(g, depth + 1) + "_" + type(g, depth + 1);
    case 6:
      return "PA" + std::to_string(1 + g.below(64)) + "_" + type(g, depth + 1);
    case 7:
      return "PM" + class_name(g) + "Fi_v";
    default:
      return g.below(2) ? class_name(g) : template_class(g, depth + 1);
    }
}

// Up to four types, then optional suffixes. An empty list returns early, so argument 0 exists
// whenever a suffix refers back to it.
std::string arguments (generator &g)
{
  int count = static_cast<int>(g.below(5));
  if (count == 0)
    return "v";
  std::string text;
  for (int i = 0; i < count; i++)
    text += type(g, 0);
  // "T0" stands for the type of argument 0 once more.
  if (count > 1 && g.below(3) == 0)
    text += "T0";
  if (g.below(4) == 0)
    text += "N20";
  // The ellipsis code closes a list, so it is appended after the repeats.
  if (g.below(8) == 0)
    text += "e";
  return text;
}

std::string function_name (generator &g)
{
  static const char *const names[] = { "size", "push_back", "get", "run", "operate", "x" };
  return names[g.below(std::size(names))];
}

std::string mangled_name (generator &g)
{
  // Plain functions and members own two of the sixteen values each and the other shapes one, so
  // about one name in eight is a plain function.
  switch (g.below(16))
    {
    case 0:
    case 1:
      return function_name(g) + "__F" + arguments(g);
    case 2:
    case 3:
      // The optional "C" marks a const member: "get__C3fooi".
      return function_name(g) + "__" + (g.below(2) ? "C" : "") + class_name(g) + arguments(g);
    case 4:
      return function_name(g) + "__" + qualified_name(g) + arguments(g);
    case 5:
      return function_name(g) + "__" + template_class(g, 0) + arguments(g);
    case 6:
      return "__" + class_name(g) + arguments(g);
    case 7:
      return "_$_" + class_name(g);
    case 8:
      // The std::string around "__" is needed because two character pointers cannot be added.
      return operator_codes[g.below(std::size(operator_codes))] + std::string("__") +
             class_name(g) + arguments(g);
    case 9:
      // Starts at depth 1, one level less of nesting than an argument gets.
      return "__op" + type(g, 1) + "__" + class_name(g);
    case 10:
      return "_vt$" + std::string(class_names[g.below(4)]) + "$" + class_names[g.below(4)];
    case 11:
      return "_" + class_name(g) + "$" + function_name(g);
    case 12:
      return std::string(g.below(2) ? "__tf" : "__ti") + class_name(g);
    case 13:
      return "__thunk_" + std::to_string(4 * g.below(8)) + "_" + function_name(g) + "__" +
             class_name(g) + arguments(g);
    case 14:
      return std::string("_GLOBAL_$") + (g.below(2) ? "I" : "D") + "$" + function_name(g);
    default:
      return g.below(2) ? "main" : "printf";
    }
}

double seconds_since (std::chrono::steady_clock::time_point start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main ()
{
  constexpr int name_count = 100000;
  constexpr int rounds = 5;
  generator g;
  std::vector<std::string> names;
  names.reserve(name_count);
  for (int i = 0; i < name_count; i++)
    {
      std::string name = mangled_name(g);
      // Only names of five or more characters are cut, by one to three, so at least two remain and
      // the subtraction cannot wrap below zero.
      if (g.below(20) == 0 && name.size() > 4)
        name.resize(name.size() - 1 - g.below(3));   // damaged: cut short
      names.push_back(std::move(name));
    }

  const int options = DEMANGLE_OPT_PARAMS | DEMANGLE_OPT_QUALIFIERS | DEMANGLE_STYLE_AUTO;
  long failed = 0;
  size_t result_bytes = 0, name_bytes = 0;
  auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < rounds; round++)
    for (const std::string &name : names)
      {
        char *text = demangle_name(name.c_str(), options);
        // The lengths and failures are tallied in the first round only. Later rounds repeat the
        // same names, and counting them again would multiply the figures that are divided by
        // name_count below.
        if (round == 0)
          {
            name_bytes += name.size();
            if (text)
              result_bytes += std::strlen(text);
            else
              failed++;
          }
        // The caller owns the result; for a name that did not demangle the pointer is null, which
        // free() accepts.
        std::free(text);
      }
  double seconds = seconds_since(start);
  // All 500,000 calls count towards the rate, those that return null included.
  double total = double(name_count) * rounds;
  std::printf("names:                 %d (mean length %.1f)\n", name_count,
              double(name_bytes) / name_count);
  std::printf("not demangled:         %.1f%%\n", 100.0 * double(failed) / name_count);
  std::printf("mean demangled length: %.1f\n",
              double(result_bytes) / double(name_count - failed));
  std::printf("demangles per second:  %.0f (%d rounds, %.3f s)\n", total / seconds, rounds,
              seconds);
  return 0;
}
