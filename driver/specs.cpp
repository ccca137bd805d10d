// driver/specs.cpp: the list of specs, the compiler table and specs files (see specs.h).
//
// Divisions: built-in specs; built-in compiler table; the list of specs; specs files; the
// compiler lookup.
#include "driver/specs.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/messages.h"
#include "driver/prefix.h"
#include "driver/state.h"
#include "support/files.h"

namespace marl {

// ---- built-in specs --------------------------------------------------------------------

static const char *const builtin_spec_names[SPEC_COUNT] = {   // ORDER SPEC_ID
  "asm", "asm_final", "cpp", "tox1", "tox1plus", "endfile", "link", "lib", "libmarl",
  "startfile", "switches_need_spaces", "signed_char", "predefines", "cross_compile",
  "version", "multilib", "multilib_defaults", "multilib_extra", "multilib_matches", "linker",
};

// Built-in texts, matched to builtin_spec_names purely by position, so the two tables and the
// spec_id order have to change together. They are only a starting point: ensure_spec_values copies
// the pointers to spec_values, where spec_text reads and where a specs file or set_spec_text puts
// a new text. An entry "*linker:" in a specs file, for example, changes the slot that starts out
// as "reap2".
static const char *const builtin_spec_values[SPEC_COUNT] = {  // ORDER SPEC_ID
  "%{ml:-little} %{mrelax:-relax}",
  "",
  "%{ml:-D__LITTLE_ENDIAN__} %{m1:-D__sh1__} %{m2:-D__sh2__} %{m3:-D__sh3__} %{m3e:-D__SH3E__} %{!m1:%{!m2:%{!m3:%{!m3e:-D__sh1__}}}}",
  "",
  "",
  "",
  "%{ml:-m shl} %{mrelax:-relax}",
  "%{!shared:%{g*:-lg} %{!p:%{!pg:-lc}}%{p:-lc_p}%{pg:-lc_p}}",
  "-lmarl",
  "%{!shared:%{pg:gcrt0%O%s}%{!pg:%{p:mcrt0%O%s}%{!p:crt0%O%s}}}",
  "",
  "%{funsigned-char:-D__CHAR_UNSIGNED__}",
  "-D__sh__ -Acpu(sh) -Amachine(sh)",
  "1",
  "",
  "",
  "",
  "",
  "",
  "reap2",
};

// Kept apart from the list of specs; a specs file replaces it through an entry named
// "*link_command" or one with an empty name.
static const char *const builtin_link_command_spec =
  "%{!fsyntax-only:  %{!c:%{!M:%{!MM:%{!E:%{!S:%(linker) %l %X %{o*} %{A} %{d} %{e*} %{m} %{N} %{n} \t\t\t%{r} %{s} %{t} %{u*} %{x} %{z} %{Z}\t\t\t%{!A:%{!nostdlib:%{!nostartfiles:%S}}}\t\t\t%{static:} %{L*} %D %o\t\t\t%{!nostdlib:%{!nodefaultlibs:%G %L %G}}\t\t\t%{!A:%{!nostdlib:%{!nostartfiles:%E}}}\t\t\t%{T*}\t\t\t\n }}}}}}";

static_assert(sizeof(builtin_spec_names) / sizeof(builtin_spec_names[0]) == SPEC_COUNT);

// The driver variables the escapes read; the built-in entries' text slots point here.
static const char *spec_values[SPEC_COUNT];
// False means the slots still await their built-in texts. The flag lets texts be read or set
// before the list is linked, without a later fill overwriting them.
static bool spec_values_set;
// Static nodes, linked into spec_list in place, so code that walks the list must not free them.
// Entries for new names are allocated and go in front.
static spec_entry builtin_entries[SPEC_COUNT];
static spec_entry *spec_list;

const char *link_command_spec = builtin_link_command_spec;

static void ensure_spec_values ()
{
  if (spec_values_set)
    return;
  for (int i = 0; i < SPEC_COUNT; i++)
    spec_values[i] = builtin_spec_values[i];
  spec_values_set = true;
}

const char *spec_text (spec_id id)
{
  ensure_spec_values();
  return spec_values[id];
}

// Stores the pointer, not a copy, so text has to live as long as the slot refers to it. The list
// entry of that spec shows the new text too, because its text_slot is the same slot.
void set_spec_text (spec_id id, const char *text)
{
  ensure_spec_values();
  spec_values[id] = text;
}

// ---- built-in compiler table -----------------------------------------------------------

// The assembler step that ends every row compiling to assembler.
#define ASM_STEP \
  "%{!S:as %a %Y\t\t      %{c:%W{o*}%{!o*:-o %w%b%O}}%{!c:-o %d%w%u%O}                      %{!pipe:%g.s} %A\n }"

// Pasted between string literals, so the neighbours supply the blank or tab on either side.
#define CPP_COMMON_TAIL \
  "%{g*} %{W*} %{w} %{pedantic*} %{H} %{d*} %C %{D*} %{U*} %{i*} %Z"

// Rows are searched from the last to the first, so of two rows with one key the later wins: ".cc"
// is listed with "#C++" and again with "@c++", and the second is used. A text starting with "@"
// sends the lookup on to the row with that key, so ".cc" and ".cxx" share one set of commands. A
// text starting with "#" is returned as it stands; ".ads" has no later row here and ends there. A
// new row for an existing suffix belongs after the one it replaces.
static const compiler_entry builtin_compilers[] = {
  { ".cc", { "#C++", nullptr, nullptr, nullptr } },
  { ".cxx", { "#C++", nullptr, nullptr, nullptr } },
  { ".cpp", { "#C++", nullptr, nullptr, nullptr } },
  { ".c++", { "#C++", nullptr, nullptr, nullptr } },
  { ".C", { "#C++", nullptr, nullptr, nullptr } },
  { ".ads", { "#Ada", nullptr, nullptr, nullptr } },
  { ".adb", { "#Ada", nullptr, nullptr, nullptr } },
  { ".ada", { "#Ada", nullptr, nullptr, nullptr } },
  { ".f", { "#Fortran", nullptr, nullptr, nullptr } },
  { ".for", { "#Fortran", nullptr, nullptr, nullptr } },
  { ".F", { "#Fortran", nullptr, nullptr, nullptr } },
  { ".fpp", { "#Fortran", nullptr, nullptr, nullptr } },
  { ".p", { "#Pascal", nullptr, nullptr, nullptr } },
  { ".pas", { "#Pascal", nullptr, nullptr, nullptr } },
  { ".c", { "@c", nullptr, nullptr, nullptr } },
  { "@c", {
    "cpp -lang-c%{ansi:89} %{nostdinc*} %{C} %{v} %{A*} %{I*} %{P} %I\t%{C:%{!E:%eKivu C does not support -C without using -E}}\t%{M} %{MM} %{MD:-MD %b.d} %{MMD:-MMD %b.d} %{MG}        -undef -D__KIVUC__=%v1 -D__KIVUC_MINOR__=%v2\t%{ansi:-trigraphs -D__STRICT_ANSI__}\t%{!undef:%{!ansi:%p} %P} %{trigraphs}         %c %{Os:-D__OPTIMIZE_SIZE__} %{O*:%{!O0:-D__OPTIMIZE__}}        %{traditional} %{ftraditional:-traditional}        %{traditional-cpp:-traditional}\t%{g*} %{W*} %{w} %{pedantic*} %{H} %{d*} %C %{D*} %{U*} %{i*} %Z        %i %{!M:%{!MM:%{!E:%{!pipe:%g.i}}}}%{E:%W{o*}}%{M:%W{o*}}%{MM:%W{o*}} |\n",
    "%{!M:%{!MM:%{!E:tox1 %{!pipe:%g.i} %1 \t\t   %{!Q:-quiet} -dumpbase %b.c %{d*} %{m*} %{a*}\t\t   %{g*} %{O*} %{W*} %{w} %{pedantic*} %{ansi} \t\t   %{traditional} %{v:-version} %{pg:-p} %{p} %{f*}\t\t   %{aux-info*}\t\t   %{--help:--help} \t\t   %{pg:%{fomit-frame-pointer:%e-pg and -fomit-frame-pointer are incompatible}}\t\t   %{S:%W{o*}%{!o*:-o %b.s}}%{!S:-o %{|!pipe:%g.s}} |\n              %{!S:as %a %Y\t\t      %{c:%W{o*}%{!o*:-o %w%b%O}}%{!c:-o %d%w%u%O}                      %{!pipe:%g.s} %A\n }}}}",
    nullptr, nullptr } },
  { "-", {
    "%{E:cpp -lang-c%{ansi:89} %{nostdinc*} %{C} %{v} %{A*} %{I*} %{P} %I\t%{C:%{!E:%eKivu C does not support -C without using -E}}\t%{M} %{MM} %{MD:-MD %b.d} %{MMD:-MMD %b.d} %{MG}        -undef -D__KIVUC__=%v1 -D__KIVUC_MINOR__=%v2\t%{ansi:-trigraphs -D__STRICT_ANSI__}\t%{!undef:%{!ansi:%p} %P} %{trigraphs}        %c %{Os:-D__OPTIMIZE_SIZE__} %{O*:%{!O0:-D__OPTIMIZE__}}        %{traditional} %{ftraditional:-traditional}        %{traditional-cpp:-traditional}\t%{g*} %{W*} %{w} %{pedantic*} %{H} %{d*} %C %{D*} %{U*} %{i*} %Z        %i %W{o*}}    %{!E:%e-E required when input is from standard input}",
    nullptr, nullptr, nullptr } },
  { ".m", { "@objective-c", nullptr, nullptr, nullptr } },
  { "@objective-c", {
    "cpp -lang-objc %{nostdinc*} %{C} %{v} %{A*} %{I*} %{P} %I\t%{C:%{!E:%eKivu C does not support -C without using -E}}\t%{M} %{MM} %{MD:-MD %b.d} %{MMD:-MMD %b.d} %{MG}        -undef -D__OBJC__ -D__KIVUC__=%v1 -D__KIVUC_MINOR__=%v2\t%{ansi:-trigraphs -D__STRICT_ANSI__}\t%{!undef:%{!ansi:%p} %P} %{trigraphs}        %c %{Os:-D__OPTIMIZE_SIZE__} %{O*:%{!O0:-D__OPTIMIZE__}}        %{traditional} %{ftraditional:-traditional}        %{traditional-cpp:-traditional}\t" CPP_COMMON_TAIL "        %i %{!M:%{!MM:%{!E:%{!pipe:%g.i}}}}%{E:%W{o*}}%{M:%W{o*}}%{MM:%W{o*}} |\n",
    "%{!M:%{!MM:%{!E:tox1obj %{!pipe:%g.i} %1 \t\t   %{!Q:-quiet} -dumpbase %b.m %{d*} %{m*} %{a*}\t\t   %{g*} %{O*} %{W*} %{w} %{pedantic*} %{ansi} \t\t   %{traditional} %{v:-version} %{pg:-p} %{p} %{f*} \t\t   -lang-objc %{gen-decls}\t\t   %{aux-info*}\t\t   %{pg:%{fomit-frame-pointer:%e-pg and -fomit-frame-pointer are incompatible}}\t\t   %{S:%W{o*}%{!o*:-o %b.s}}%{!S:-o %{|!pipe:%g.s}} |\n              " ASM_STEP "}}}",
    nullptr, nullptr } },
  { ".h", { "@c-header", nullptr, nullptr, nullptr } },
  { "@c-header", {
    "%{!E:%eCompilation of header file requested}     cpp %{nostdinc*} %{C} %{v} %{A*} %{I*} %{P} %I\t%{C:%{!E:%eKivu C does not support -C without using -E}}\t %{M} %{MM} %{MD:-MD %b.d} %{MMD:-MMD %b.d} %{MG}        -undef -D__KIVUC__=%v1 -D__KIVUC_MINOR__=%v2\t%{ansi:-trigraphs -D__STRICT_ANSI__}\t%{!undef:%{!ansi:%p} %P} %{trigraphs}        %c %{Os:-D__OPTIMIZE_SIZE__} %{O*:%{!O0:-D__OPTIMIZE__}}        %{traditional} %{ftraditional:-traditional}        %{traditional-cpp:-traditional}\t" CPP_COMMON_TAIL "        %i %W{o*}",
    nullptr, nullptr, nullptr } },
  { ".i", { "@cpp-output", nullptr, nullptr, nullptr } },
  { "@cpp-output", {
    "%{!M:%{!MM:%{!E:tox1 %i %1 %{!Q:-quiet} %{d*} %{m*} %{a*}\t\t\t%{g*} %{O*} %{W*} %{w} %{pedantic*} %{ansi}\t\t\t%{traditional} %{v:-version} %{pg:-p} %{p} %{f*}\t\t\t%{aux-info*}\t\t\t%{pg:%{fomit-frame-pointer:%e-pg and -fomit-frame-pointer are incompatible}}\t\t\t%{S:%W{o*}%{!o*:-o %b.s}}%{!S:-o %{|!pipe:%g.s}} |\n              " ASM_STEP "}}}",
    nullptr, nullptr, nullptr } },
  { ".s", { "@assembler", nullptr, nullptr, nullptr } },
  { "@assembler", {
    "%{!M:%{!MM:%{!E:%{!S:as %a %Y\t\t            %{c:%W{o*}%{!o*:-o %w%b%O}}%{!c:-o %d%w%u%O}\t\t\t    %i %A\n }}}}",
    nullptr, nullptr, nullptr } },
  { ".S", { "@assembler-with-cpp", nullptr, nullptr, nullptr } },
  { "@assembler-with-cpp", {
    "cpp -lang-asm %{nostdinc*} %{C} %{v} %{A*} %{I*} %{P} %I\t%{C:%{!E:%eKivu C does not support -C without using -E}}\t%{M} %{MM} %{MD:-MD %b.d} %{MMD:-MMD %b.d} %{MG} %{trigraphs}        -$ %{!undef:%p %P} -D__ASSEMBLER__        %c %{Os:-D__OPTIMIZE_SIZE__} %{O*:%{!O0:-D__OPTIMIZE__}}        %{traditional} %{ftraditional:-traditional}        %{traditional-cpp:-traditional}\t" CPP_COMMON_TAIL "        %i %{!M:%{!MM:%{!E:%{!pipe:%g.s}}}}%{E:%W{o*}}%{M:%W{o*}}%{MM:%W{o*}} |\n",
    "%{!M:%{!MM:%{!E:%{!S:as %a %Y\t\t    %{c:%W{o*}%{!o*:-o %w%b%O}}%{!c:-o %d%w%u%O}\t\t    %{!pipe:%g.s} %A\n }}}}",
    nullptr, nullptr } },
  { ".cc", { "@c++", nullptr, nullptr, nullptr } },
  { ".cp", { "@c++", nullptr, nullptr, nullptr } },
  { ".cxx", { "@c++", nullptr, nullptr, nullptr } },
  { ".cpp", { "@c++", nullptr, nullptr, nullptr } },
  { ".c++", { "@c++", nullptr, nullptr, nullptr } },
  { ".C", { "@c++", nullptr, nullptr, nullptr } },
  { "@c++", {
    "cpp -lang-c++ %{nostdinc*} %{C} %{v} %{A*} %{I*} %{P} %I\t%{C:%{!E:%eKivu C++ does not support -C without using -E}}\t%{M} %{MM} %{MD:-MD %b.d} %{MMD:-MMD %b.d} %{MG}\t-undef -D__KIVUC__=%v1 -D__KIVUG__=%v1 -D__cplusplus -D__KIVUC_MINOR__=%v2\t%{ansi:-trigraphs -D__STRICT_ANSI__} %{!undef:%{!ansi:%p} %P}\t%{!fno-exceptions:-D__EXCEPTIONS}        %{fhonor-std:-D__HONOR_STD} %{fnew-abi:-D__HONOR_STD}        %c %{Os:-D__OPTIMIZE_SIZE__} %{O*:%{!O0:-D__OPTIMIZE__}} %{trigraphs}\t%{g*} %{W*} %{w} %{pedantic*} %{H} %{d*} %C %{D*} %{U*} %{i*} %Z        %i %{!M:%{!MM:%{!E:%{!pipe:%g.ii}}}}%{E:%W{o*}}%{M:%W{o*}}%{MM:%W{o*}} |\n",
    "%{!M:%{!MM:%{!E:tox1plus %{!pipe:%g.ii} %1 %2\t\t\t    %{!Q:-quiet} -dumpbase %b.cc %{d*} %{m*} %{a}\t\t\t    %{g*} %{O*} %{W*} %{w} %{pedantic*} %{ansi}\t\t\t    %{v:-version} %{pg:-p} %{p}\t\t\t    %{f*} %{+e*} %{aux-info*}\t\t\t    %{pg:%{fomit-frame-pointer:%e-pg and -fomit-frame-pointer are incompatible}}\t\t\t    %{S:%W{o*}%{!o*:-o %b.s}}%{!S:-o %{|!pipe:%g.s}}|\n              %{!S:as %a %Y\t\t      %{c:%W{o*}%{!o*:-o %w%b%O}}%{!c:-o %d%w%u%O}                      %{!pipe:%g.s} %A\n }}}}",
    nullptr, nullptr } },
  { ".ii", { "@c++-cpp-output", nullptr, nullptr, nullptr } },
  { "@c++-cpp-output", {
    "%{!M:%{!MM:%{!E:tox1plus %i %1 %2\t\t\t    %{!Q:-quiet} %{d*} %{m*} %{a}\t\t\t    %{g*} %{O*} %{W*} %{w} %{pedantic*} %{ansi}\t\t\t    %{v:-version} %{pg:-p} %{p}\t\t\t    %{f*} %{+e*} %{aux-info*}\t\t\t    %{pg:%{fomit-frame-pointer:%e-pg and -fomit-frame-pointer are incompatible}}\t\t\t    %{S:%W{o*}%{!o*:-o %b.s}}%{!S:-o %{|!pipe:%g.s}}|\n              " ASM_STEP "}}}",
    nullptr, nullptr, nullptr } },
  { ".F", { "@f77-cpp-input", nullptr, nullptr, nullptr } },
  { ".fpp", { "@f77-cpp-input", nullptr, nullptr, nullptr } },
  { "@f77-cpp-input", {
    "cpp -lang-c %{nostdinc*} %{C} %{v} %{A*} %{I*} %{P} %I\t%{C:%{!E:%eKivu C does not support -C without using -E}}\t%{M} %{MM} %{MD:-MD %b.d} %{MMD:-MMD %b.d} %{MG}        -undef -D__KIVUC__=%v1 -D__KIVUC_MINOR__=%v2 -D_LANGUAGE_FORTRAN -traditional\t%{!undef:%{!ansi:%p} %P} %{trigraphs}        %c %{Os:-D__OPTIMIZE_SIZE__} %{O*:%{!O0:-D__OPTIMIZE__}}\t" CPP_COMMON_TAIL "        %i %{!M:%{!MM:%{!E:%{!pipe:%g.i}}}}%{E:%W{o*}}%{M:%W{o*}}%{MM:%W{o*}} |\n",
    "%{!M:%{!MM:%{!E:ftox %{!pipe:%g.i} %(ftox) \t\t   %{!Q:-quiet} -dumpbase %b.F %{d*} %{m*} %{a*}\t\t   %{g*} %{O*} %{W*} %{w} %{pedantic*} \t\t   %{v:-version} %{pg:-p} %{p} %{f*}\t\t   %{aux-info*}\t\t   %{pg:%{fomit-frame-pointer:%e-pg and -fomit-frame-pointer are incompatible}}\t\t   %{S:%W{o*}%{!o*:-o %b.s}}%{!S:-o %{|!pipe:%g.s}} |\n              " ASM_STEP "}}}",
    nullptr, nullptr } },
  { ".r", { "@ratfor", nullptr, nullptr, nullptr } },
  { "@ratfor", {
    "ratfor %{C} %{v} %i %{E:%W{o*}} %{!E: %{!pipe:-o %g.f}} |\n",
    "%{!M:%{!MM:%{!E:ftox %{!pipe:%g.f} %(ftox) \t\t   %{!Q:-quiet} -dumpbase %b.r %{d*} %{m*} %{a*}\t\t   %{g*} %{O*} %{W*} %{w} %{pedantic*} \t\t   %{v:-version} %{pg:-p} %{p} %{f*}\t\t   %{aux-info*}\t\t   %{pg:%{fomit-frame-pointer:%e-pg and -fomit-frame-pointer are incompatible}}\t\t   %{S:%W{o*}%{!o*:-o %b.s}}%{!S:-o %{|!pipe:%g.s}} |\n              " ASM_STEP "}}}",
    nullptr, nullptr } },
  { ".f", { "@f77", nullptr, nullptr, nullptr } },
  { ".for", { "@f77", nullptr, nullptr, nullptr } },
  { "@f77", {
    "%{!M:%{!MM:%{!E:ftox %i %(ftox) \t\t   %{!Q:-quiet} -dumpbase %b.f %{d*} %{m*} %{a*}\t\t   %{g*} %{O*} %{W*} %{w} %{pedantic*} \t\t   %{v:-version} %{pg:-p} %{p} %{f*}\t\t   %{aux-info*}\t\t   %{pg:%{fomit-frame-pointer:%e-pg and -fomit-frame-pointer are incompatible}}\t\t   %{S:%W{o*}%{!o*:-o %b.s}}%{!S:-o %{|!pipe:%g.s}} |\n              " ASM_STEP "}}}",
    nullptr, nullptr, nullptr } },
  { "@f77-version", {
    "cpp -lang-c %{nostdinc*} %{C} %{v} %{A*} %{I*} %{P} %I        -undef -D__KIVUC__=%v1 -D__KIVUC_MINOR__=%v2 -D_LANGUAGE_FORTRAN        %{!undef:%{!ansi:%p} %P} -traditional %c %{O*:-D__OPTIMIZE__}        " CPP_COMMON_TAIL " /dev/null /dev/null\nftox -fnull-version %(ftox) %{!Q:-quiet} -dumpbase hob77-version.f %{d*} %{m*} %{a*}        %{g*} %{O*} %{W*} %{w} %{pedantic*} -version -fversion %{aux-info*} /dev/null -o %g.s\nas %a %Y -o %g%O %g.s %A\nld %l %X -o %g %g%O %{A} %{d} %{e*} %{m} %{N} %{n}        %{r} %{s} %{t} %{u*} %{x} %{z} %{Z} %{!A:%{!nostdlib:%{!nostartfiles:%S}}}        %{static:} %{L*} %D -lkv2c -lm %{!nostdlib:%{!nodefaultlibs:%G %L %G}}        %{!A:%{!nostdlib:%{!nostartfiles:%E}}} %{T*}\n%g\n",
    nullptr, nullptr, nullptr } },
};
static const int BUILTIN_COMPILER_COUNT = sizeof(builtin_compilers) / sizeof(builtin_compilers[0]);
static_assert(sizeof(builtin_compilers) / sizeof(builtin_compilers[0]) == 45);

// Working copy of the table, on the heap so that specs files can add rows; null until first
// needed. A zeroed row follows the last one and is not counted in compiler_count.
compiler_entry *compilers;
int compiler_count;

// ---- the list of specs -----------------------------------------------------------------

spec_entry *spec_list_head () { return spec_list; }

// The name need not end at length, so a piece of a longer text can be looked up. The lengths have
// to agree as well: "lib" does not find "libmarl".
spec_entry *find_spec (const char *name, std::size_t length)
{
  for (spec_entry *sl = spec_list; sl; sl = sl->next)
    if (static_cast<std::size_t>(sl->name_length) == length
        && std::strncmp(sl->name, name, length) == 0)
      return sl;
  return nullptr;
}

static void link_builtin_entries ()
{
  ensure_spec_values();
  // Pushing from the last entry to the first leaves the list in spec_id order.
  for (int i = SPEC_COUNT - 1; i >= 0; i--) {
    spec_entry *entry = &builtin_entries[i];
    entry->name = builtin_spec_names[i];
    entry->builtin_text = builtin_spec_values[i];
    // Pointing at the shared slot is what makes a redefinition in a specs file visible to
    // spec_text.
    entry->text_slot = &spec_values[i];
    entry->name_length = static_cast<int>(std::strlen(entry->name));
    // The text did not come from define_spec, which therefore must not free it.
    entry->owned = 0;
    entry->next = spec_list;
    spec_list = entry;
  }
}

void load_builtin_spec_list ()
{
  if (driver.verbose)
    std::fputs("Using builtin specs.\n", stderr);
  // Linking a second time would tie the static nodes into a ring.
  if (!spec_list)
    link_builtin_entries();
}

void define_spec (const char *name, const char *text)
{
  // The built-in entries have to be in the list first, or a redefinition of one would become a
  // separate entry that spec_text does not see.
  if (!spec_list)
    link_builtin_entries();
  std::size_t name_length = std::strlen(name);
  spec_entry *entry = find_spec(name, name_length);
  if (!entry) {
    entry = static_cast<spec_entry *>(driver_alloc(sizeof(spec_entry)));
    entry->name = copy_string_n(name, name_length);
    entry->name_length = static_cast<int>(name_length);
    entry->builtin_text = "";
    // A new name has no driver variable behind it, so the entry's own field serves as the slot.
    // This works because each entry is allocated separately and never moves.
    entry->text_slot = &entry->builtin_text;
    entry->owned = 0;
    entry->next = spec_list;
    spec_list = entry;
  }
  const char *old = *entry->text_slot;
  char *replacement;
  // A plus sign followed by white space appends: "+ -lfoo" on "-lmarl" gives "-lmarl -lfoo", the
  // blank coming from the new text. A plus sign followed by anything else is ordinary text and
  // replaces the old.
  if (text[0] == '+' && std::isspace(static_cast<unsigned char>(text[1])))
    replacement = concat_strings(old, text + 1, nullptr);
  else
    replacement = copy_string_n(text, std::strlen(text));
  // Freed only after the replacement is built, because the append reads it, and only when this
  // function made it.
  if (entry->owned)
    std::free(const_cast<char *>(old));
  *entry->text_slot = replacement;
  entry->owned = 1;
}

void dump_specs ()
{
  load_builtin_spec_list();
  // Entries are printed in the layout load_specs_file reads: a "*name:" line, the text, an empty
  // line.
  for (spec_entry *sl = spec_list; sl; sl = sl->next)
    std::printf("*%s:\n%s\n\n", sl->name, *sl->text_slot);
}

// ---- specs files -----------------------------------------------------------------------

// Blanks, tabs, newlines and '#' comments; at three newlines in a row the skipping stops
// at the second, so that two empty lines where an entry should begin are malformed.
static const char *skip_spec_blanks (const char *p)
{
  for (;;) {
    if (*p == ' ' || *p == '\t') {
      p++;
    } else if (*p == '\n') {
      // Needed for an entry with an empty body. After "*x:" three newlines lead here, the pointer
      // stops with two left, and load_specs_file sees at once the pair that ends a body. Skipping
      // them all would take the next entry's name line for the body.
      if (p[1] == '\n' && p[2] == '\n')
        return p + 1;
      p++;
    } else if (*p == '#') {
      while (*p && *p != '\n')
        p++;
    } else {
      return p;
    }
  }
}

static bool is_blank (char c) { return c == ' ' || c == '\t'; }

static int offset_of (const char *p, const char *buffer)
{
  return static_cast<int>(p - buffer);
}

// The body of an entry with backslash-newline pairs and '#' comments taken out.
static char *copy_spec_body (const char *start, const char *end)
{
  std::string body;
  for (const char *p = start; p < end; p++) {
    // Both characters go, so the two lines join with nothing between them.
    if (*p == '\\' && p + 1 < end && p[1] == '\n') {
      p++;
      continue;
    }
    // Stops on the last byte before the newline, which is then copied as usual, so "-a #x"
    // followed by a line "-b" keeps its line break. The sign starts a comment wherever it stands
    // in a body, even inside a word.
    if (*p == '#') {
      while (p + 1 < end && p[1] != '\n')
        p++;
      continue;
    }
    body += *p;
  }
  return copy_string_n(body.data(), body.size());
}

// "%include <NAME>" / "%include_noerr <NAME>": the name, or null when the line's shape is
// wrong.  "p" is after the directive word and its blank.
static char *include_name (const char *p, const char *line_end)
{
  while (is_blank(*p))
    p++;
  // The closing bracket has to be the last byte of the line, so a blank after it makes the shape
  // wrong. "<a.spec>" gives the six bytes between the brackets.
  if (*p != '<' || line_end - p < 2 || line_end[-1] != '>')
    return nullptr;
  return copy_string_n(p + 1, static_cast<std::size_t>(line_end - 1 - (p + 1)));
}

// Files being read through "%include" inside each other.  A file that includes itself
// (directly or through others) would be read until the stack ran out.
static const int MAX_INCLUDE_DEPTH = 64;
static int include_depth;

static void specs_include (const char *name, bool noerr)
{
  // The startfile prefixes have to be in place before a file with includes is read.
  char *found = search_prefixes(&startfile_prefixes, name, PREFIX_ACCESS_READ);
  if (!found && noerr) {
    if (driver.verbose)
      std::fprintf(stderr, "Could not find specs file %s\n", name);
    return;
  }
  if (include_depth >= MAX_INCLUDE_DEPTH)
    driver_fatal("specs %%include of %s nested too deeply", name);
  include_depth++;
  // A name not found along the list is tried as written; if it cannot be opened either,
  // load_specs_file reports that as fatal. Passing false lets the included file hold directives of
  // its own.
  load_specs_file(found ? found : name, false);
  include_depth--;
  std::free(found);
}

// Moves a text to another name: the new entry gets a copy, and the old one stays in the list with
// an empty text. Both names must start with a letter, be parted by blanks, and the second must end
// exactly at the line's end. A file can so rename "lib" to "old_lib" and then give "*lib:" a text
// that refers to the old one.
static void specs_rename (const char *p, const char *line_end, const char *buffer)
{
  const char *old_start = p;
  if (!std::isalpha(static_cast<unsigned char>(*p)))
    driver_fatal("specs %%rename syntax malformed after %d characters", offset_of(p, buffer) + 2);
  while (*p && !std::isspace(static_cast<unsigned char>(*p)))
    p++;
  const char *old_end = p;
  if (!is_blank(*p))
    driver_fatal("specs %%rename syntax malformed after %d characters", offset_of(p, buffer) + 2);
  while (is_blank(*p))
    p++;
  const char *new_start = p;
  if (!std::isalpha(static_cast<unsigned char>(*p)))
    driver_fatal("specs %%rename syntax malformed after %d characters", offset_of(p, buffer) + 2);
  while (*p && !std::isspace(static_cast<unsigned char>(*p)))
    p++;
  if (p != line_end)
    driver_fatal("specs %%rename syntax malformed after %d characters", offset_of(p, buffer) + 2);
  std::string old_name(old_start, old_end), new_name(new_start, p);
  spec_entry *old_entry = find_spec(old_name.data(), old_name.size());
  if (!old_entry)
    driver_fatal("specs %s spec was not found to be renamed", old_name.c_str());
  // Going on would define the entry and then empty it.
  if (old_name == new_name)
    return;
  if (driver.verbose)
    std::fprintf(stderr, "rename spec %s to %s\n", old_name.c_str(), new_name.c_str());
  // Has to come before the free below, since it reads the old text to make its copy.
  define_spec(new_name.c_str(), *old_entry->text_slot);
  if (old_entry->owned)
    std::free(const_cast<char *>(*old_entry->text_slot));
  *old_entry->text_slot = "";
  // The slot now holds a literal, which a later define_spec must not free.
  old_entry->owned = 0;
}

// One '%' line of a file other than the main specs files.
static void specs_directive (const char *line, const char *line_end, const char *buffer)
{
  struct { const char *word; int kind; } directives[] = {
    { "%include", 0 }, { "%include_noerr", 1 }, { "%rename", 2 },
  };
  for (auto &d : directives) {
    std::size_t length = std::strlen(d.word);
    // The blank after the word separates "%include" from "%include_noerr", whose first bytes are
    // the same.
    if (std::strncmp(line, d.word, length) != 0 || !is_blank(line[length]))
      continue;
    const char *argument = line + length + 1;
    if (d.kind == 2) {
      while (is_blank(*argument))
        argument++;
      specs_rename(argument, line_end, buffer);
      return;
    }
    char *name = include_name(argument, line_end);
    if (!name)
      driver_fatal("specs %%include syntax malformed after %d characters",
                   offset_of(argument, buffer) + 2);
    specs_include(name, d.kind == 1);
    std::free(name);
    return;
  }
  driver_fatal("specs unknown %% command after %d characters", offset_of(line, buffer));
}

// Takes over body. It becomes the link command, or is copied by define_spec and freed, or goes to
// the compiler table, which keeps the pointer along with a copy of the key. A leading "*" marks a
// named spec; other keys, such as a suffix or an "@" language, become table rows.
static void specs_entry (const char *name, std::size_t name_length, char *body)
{
  std::string key(name, name_length);
  if (key[0] == '*') {
    if (key == "*link_command") {
      link_command_spec = body;
    } else {
      define_spec(key.c_str() + 1, body);   // keeps a copy of its own
      std::free(body);
    }
    return;
  }
  add_compiler_row(copy_string_n(key.data(), key.size()), body);
  if (key.empty())
    link_command_spec = body;
}

// Reads one specs file into the shared list and table, so a later file overrides or extends an
// earlier one. An entry is a name, a colon and a body that runs to the first empty line or the end
// of the file. Directives are carried out where they stand, so entries before an include are
// already in force when the included file is read, and entries after it can override what it
// brought.
void load_specs_file (const char *path, bool main_file)
{
  if (driver.verbose)
    std::fprintf(stderr, "Reading specs from %s\n", path);
  int fd = open(path, O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0)
    fatal_with_errno(path);
  std::size_t size = static_cast<std::size_t>(st.st_size);
  // The extra byte is for the terminator by which the parsing finds the end.
  char *buffer = static_cast<char *>(driver_alloc(size + 1));
  std::size_t got = 0;
  // A read may return fewer bytes than asked or be interrupted, so it is repeated. If the file
  // ends sooner than fstat said, the bytes received are what counts.
  while (got < size) {
    ssize_t n = read(fd, buffer + got, size - got);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      fatal_with_errno(path);
    if (n == 0)
      break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  // A specs file is a text file: CR LF line ends read as LF, and the offsets in the
  // messages count the bytes so read.
  got = text_mode_squeeze(buffer, got);
  buffer[got] = '\0';

  const char *p = buffer;
  for (;;) {
    p = skip_spec_blanks(p);
    if (!*p) {
      if (!link_command_spec)
        driver_fatal("spec file has no spec for linking");
      break;
    }
    const char *line_end = std::strchr(p, '\n');
    if (!line_end)
      line_end = p + std::strlen(p);
    // In a main file such a line falls through and is read as an ordinary entry, so it needs a
    // colon.
    if (*p == '%' && !main_file) {
      specs_directive(p, line_end, buffer);
      p = *line_end ? line_end + 1 : line_end;
      continue;
    }
    const char *colon = p;
    // The newline bounds the search, so a line without a colon is not completed by one further
    // down.
    while (*colon && *colon != ':' && *colon != '\n')
      colon++;
    if (*colon != ':')
      driver_fatal("specs file malformed after %d characters", offset_of(colon, buffer));
    const char *name_end = colon;
    // Blanks before the colon are not part of the name: "*cpp :" and "*cpp:" are the same.
    while (name_end > p && is_blank(name_end[-1]))
      name_end--;
    const char *body = skip_spec_blanks(colon + 1);
    // Counts what is left of the file, not the body alone. An entry at the very end needs two
    // bytes: "1" and a newline pass, a "1" with nothing after it does not.
    if (std::strlen(body) < 2)
      driver_fatal("specs file malformed after %d characters", offset_of(body, buffer));
    const char *body_end = body;
    // A single newline belongs to the body; one followed by another newline or by the end closes
    // it. Lines "-a" and "-b" and then an empty line give one text of two lines.
    while (*body_end && !(*body_end == '\n' && (body_end[1] == '\n' || body_end[1] == '\0')))
      body_end++;
    specs_entry(p, static_cast<std::size_t>(name_end - p), copy_spec_body(body, body_end));
    // The closing newlines are left for skip_spec_blanks at the top of the loop.
    p = body_end;
  }
  // Every entry holds a copy of its text, so the buffer can go.
  std::free(buffer);
}

// ---- the compiler table ----------------------------------------------------------------

void init_compiler_table ()
{
  // Frees the row array alone, since the keys and texts of built-in rows are literals. Rows added
  // earlier are dropped from the table.
  std::free(compilers);
  compiler_count = BUILTIN_COMPILER_COUNT;
  compilers = static_cast<compiler_entry *>(
      driver_alloc(sizeof(compiler_entry) * static_cast<std::size_t>(compiler_count + 1)));
  std::memcpy(compilers, builtin_compilers, sizeof(builtin_compilers));
  compilers[compiler_count] = compiler_entry{};
}

// Keeps both pointers, so they have to stay valid as long as the table. The row goes last and is
// therefore tried first, which lets a specs file override a built-in suffix. Growing the array may
// move it, so a row pointer got earlier from find_compiler may no longer hold.
void add_compiler_row (const char *key, const char *spec)
{
  if (!compilers)
    init_compiler_table();
  // Room for the counted rows, the new one and a fresh zeroed row: with 45 rows, space for 47.
  compilers = static_cast<compiler_entry *>(
      driver_realloc(compilers, sizeof(compiler_entry) * static_cast<std::size_t>(compiler_count + 2)));
  compilers[compiler_count] = compiler_entry{ key, { spec, nullptr, nullptr, nullptr } };
  compiler_count++;
  compilers[compiler_count] = compiler_entry{};
}

static const compiler_entry *find_language_row (const char *language)
{
  // Backwards, as in find_compiler, so an added "@" row overrides the built-in one.
  for (int j = compiler_count - 1; j >= 0; j--)
    if (compilers[j].key[0] == '@' && std::strcmp(compilers[j].key + 1, language) == 0)
      return &compilers[j];
  driver_error("language %s not recognized", language);
  return nullptr;
}

// A "@LANG" row found by suffix or language becomes a new row with the key of the found row
// and the language row's specs (kept until the next lookup).  A language that has no row leaves nothing to run: the
// input is treated as linker input.
const compiler_entry *find_compiler (const char *name, std::size_t length, const char *language)
{
  if (!compilers)
    init_compiler_table();
  const compiler_entry *found = nullptr;
  if (language) {
    // This language selects no row at all, and unlike an unknown one it gives no message.
    if (std::strcmp(language, "*") == 0)
      return nullptr;
    found = find_language_row(language);
  } else {
    bool is_stdin = std::strcmp(name, "-") == 0;
    for (int j = compiler_count - 1; j >= 0 && !found; j--) {
      const char *key = compilers[j].key;
      std::size_t key_length = std::strlen(key);
      // The name has to be longer than the key, so a file called just ".c" does not match that
      // row. For "foo.c" the last two of five bytes are compared, and strcmp needs name to end at
      // length. Case counts: ".C" leads to "@c++" and ".c" to "@c".
      if (is_stdin ? std::strcmp(key, "-") == 0
                   : key_length < length && std::strcmp(name + length - key_length, key) == 0)
        found = &compilers[j];
    }
  }
  // No row, a row without text, and a row with its own commands or a "#" mark are returned as
  // found.
  if (!found || !found->spec[0] || found->spec[0][0] != '@')
    return found;
  // The reference is followed once; the texts of the row it names are used without another look
  // for "@". For "a.cpp" the result has key ".cpp" and the two texts of "@c++".
  const compiler_entry *language_row = find_language_row(found->spec[0] + 1);
  if (!language_row)
    return nullptr;
  static compiler_entry resolved;   // valid until the next lookup
  resolved.key = found->key;
  for (int i = 0; i < 4; i++)
    resolved.spec[i] = language_row->spec[i];
  return &resolved;
}

void specs_reset ()
{
  include_depth = 0;
  // Clearing the flag first makes the call below put the built-in texts back over those set since.
  spec_values_set = false;
  ensure_spec_values();
  // An empty list makes the next use link the built-in entries afresh, which also clears their
  // owned marks.
  spec_list = nullptr;
  link_command_spec = builtin_link_command_spec;
  std::free(compilers);
  compilers = nullptr;
  compiler_count = 0;
}

}  // namespace marl
