// symtab/demangle.h: the C++ demangler, the demangling style setting and the C++ marker
// test.  Part of symtab/'s interface: symtab/symtab.h includes this header, and other
// folders reach it through that one.
//
// `demangle_name` turns a link-level C++ name back into source text ("foo__3bari" gives
// "bar::foo(int)") in one of four mangling styles: the family compiler's own (kivu), the
// automatic style (the family style without its template-function and return-type
// forms), and the lucid and arm styles of other compilers.  A name it cannot parse gives
// null; the demangler prints no messages.  Every text it hands out is a fresh heap block
// (std::malloc) that the receiver frees.
//
// Mangled names come from the files being debugged, so the parse treats them as
// untrusted: counts are read saturating and checked against the text that remains and
// against the tables they index, recursion is bounded, and a name that would make the
// parse produce an unreasonable amount of text fails.
#pragma once

// ---- Option and style bits ----------------------------------------------------------

enum : int {
  DEMANGLE_OPT_PARAMS     = 0x1,    // parameter lists, " const"/" static", "..."
  DEMANGLE_OPT_QUALIFIERS = 0x2,    // const and volatile inside types
  DEMANGLE_STYLE_AUTO     = 0x100,  // automatic style
  DEMANGLE_STYLE_KIVU     = 0x200,  // the family compiler's style
  DEMANGLE_STYLE_LUCID    = 0x400,  // Lucid compiler style
  DEMANGLE_STYLE_ARM      = 0x800,  // ARM style
  DEMANGLE_STYLE_MASK     = 0xf00,  // the four style bits
};

// The style used when a caller's option word has no style bit: one of the four style
// values.  It starts as the kivu style; start-up selects "auto".  Readers test it (the
// automatic bit) before choosing a style with demangle_style_select.
extern int current_demangling_style;

// ---- Demangling ---------------------------------------------------------------------

// The demangled form of "mangled" as a new heap text, or null when the name is null,
// empty or not a mangled name of the style.  "options" is a word of the bits above; when
// it has no style bit, the bits of current_demangling_style are added.  Symbol names are
// demangled with DEMANGLE_OPT_PARAMS | DEMANGLE_OPT_QUALIFIERS.
char *demangle_name (const char *mangled, int options);

// The readable form of an operator member name as a symbol spells it ("__apl",
// "op$assign_plus", "type$i", "__opi"): a new heap text beginning with "operator", or null
// when the name is no operator name.  (The text grows as needed: a conversion operator's
// type has no length limit.)
char *demangle_operator_name (const char *name, int options);

// The mangled code of the operator whose source text is "op" ("+=" gives "apl" with
// DEMANGLE_OPT_QUALIFIERS in "options", which selects the newer two- and three-letter
// codes; without it, the older long names): a text of the operator table, or null.
const char *mangle_operator_name (const char *op, int options);

// Replaces the first of the demangler's three name-joiner marker characters (initially
// '$', '.', '$').  These join the parts of compiler-made names.
void demangler_set_marker_char (char marker);

// ---- Reading helpers (used by the parse; the cursor moves past what was read) -------

// The first position where "pattern" occurs in "text", or null.
const char *text_search (const char *text, const char *pattern);
// The number formed by the decimal digits at the cursor, 0 when there are none.  A
// number above INT_MAX reads as INT_MAX.
int read_decimal (const char **cursor);
// A single digit is that number; "_", digits and "_" is the multi-digit form; anything
// else gives -1 (after consuming a leading "_").
int read_index (const char **cursor);
// False when no digit is at the cursor; otherwise true with *count the digits when they
// are followed by "_" (passed too), else the first digit alone.
bool read_short_count (const char **cursor, int *count);

// ---- Styles and markers -------------------------------------------------------------

// Makes "name" the value of the setting "demangle-style" and applies it (an unknown name
// prints the list of styles and keeps the style in force).  Readers call it with "kivu"
// or "lucid" when the debugging information reveals the compiler.
void demangle_style_select (const char *name);
// The after-change work of "set demangle-style": looks the setting's text up in the
// style table (exact, case-sensitive).
void demangle_style_apply ();
// True when "c" is one of the characters compilers put into special C++ names ('$' and
// '.'); NUL never is.
bool cplus_marker_test (int c);
// The first character of "text" for which cplus_marker_test is true, or null.
const char *cplus_marker_find (const char *text);
