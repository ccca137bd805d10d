// zib/format.cpp: the format list, choosing a vector by name or from KIVUTARGET, and
// identifying the format of an opened file.
#include "zib/zib.h"
#include "zib/internal.h"
#include "zib/test_hooks.h"

#include <cstdlib>
#include <iterator>
#include <cstring>

#include "support/wildcard.h"

// ============================================================================================
// The format list and the configuration-name patterns
// ============================================================================================

const zib_format_vector *const zib_format_list[] = {
  &zib_coff_sh_vector,
  &zib_coff_shl_vector,
  &zib_coff_sh_small_vector,
  &zib_coff_shl_small_vector,
  &zib_srec_vector,
  &zib_symbolsrec_vector,
  &zib_tekhex_vector,
  &zib_binary_vector,
  &zib_ihex_vector,
  nullptr,
};
// The terminator is counted, so zib_format_name_list can size its array from this value directly:
// nine names and a closing null.
const unsigned zib_format_list_size = std::size(zib_format_list);   // nine vectors + 1

static const zib_format_vector *zib_default_vector = &zib_coff_sh_vector;

// Vectors test programs add (zib/test_hooks.h), tried after the nine.
static const zib_format_vector *zib_extra_vectors[ZIB_TEST_VECTOR_LIMIT + 1];
// Slots below this count hold registered vectors and the slot at the count is null, so the array
// can be handed out as a null-terminated list.
static unsigned zib_extra_count;

bool zib_register_test_vector (const zib_format_vector *vector)
{
  // The duplicate check comes before the limit check, so registering a known vector again succeeds
  // without using a slot, even when the table is full.
  for (unsigned i = 0; i < zib_extra_count; i++)
    if (zib_extra_vectors[i] == vector)
      return true;
  if (!vector || zib_extra_count >= ZIB_TEST_VECTOR_LIMIT)
    return false;
  zib_extra_vectors[zib_extra_count++] = vector;
  // The array has one slot more than the limit, so the terminator still fits after the last
  // permitted vector.
  zib_extra_vectors[zib_extra_count] = nullptr;
  return true;
}

const zib_format_vector *const *zib_test_vectors () { return zib_extra_vectors; }

// The vectors identification and lookup by name try: the nine, then the registered ones.
template <typename F> static const zib_format_vector *zib_first_candidate (F &&accept)
{
  // An "accept" that returns false moves the walk on. A caller that must see all the candidates
  // can do its work inside "accept" and ignore the result, as identification does.
  for (const zib_format_vector *const *v = zib_format_list; *v; v++)
    if (accept(*v))
      return *v;
  for (unsigned i = 0; i < zib_extra_count; i++)
    if (accept(zib_extra_vectors[i]))
      return zib_extra_vectors[i];
  return nullptr;
}

const zib_format_vector *zib_default_format () { return zib_default_vector; }

// Configuration names: an entry without a vector takes the vector of the next entry
// that has one.
struct zib_name_pattern {
  const char *pattern;
  // Null defers to a later entry, so several patterns in a row can share one vector.
  const zib_format_vector *vector;
};
static const zib_name_pattern zib_name_patterns[] = {
  { "sh-*-*", nullptr },
  { "sh-*-rtems*", &zib_coff_sh_vector },
  { nullptr, nullptr },
};

// ============================================================================================
// Choosing a vector
// ============================================================================================

const zib_format_vector *zib_find_format (const char *name)
{
  // Exact vector names win over configuration patterns. "name" goes straight to strcmp, so it must
  // not be null.
  const zib_format_vector *named = zib_first_candidate(
    [name] (const zib_format_vector *v) { return strcmp(v->name, name) == 0; });
  if (named)
    return named;
  for (const zib_name_pattern *p = zib_name_patterns; p->pattern; p++) {
    if (match_file_pattern(p->pattern, name, 0) != 0)
      continue;
    // The walk starts at the matching entry itself. "sh-a-b" matches "sh-*-*", which has no
    // vector, so the next entry supplies zib_coff_sh_vector even though its own pattern does not
    // match the name.
    for (const zib_name_pattern *q = p; q->pattern; q++)
      if (q->vector)
        return q->vector;
    // The first matching pattern decides. If no vector follows it, the lookup fails instead of
    // trying later patterns.
    break;
  }
  zib_record_error(zib_err_bad_format_name);
  return nullptr;
}

bool zib_set_default_format (const char *name)
{
  if (zib_default_vector && strcmp(zib_default_vector->name, name) == 0)
    return true;
  // A failed lookup leaves the old default in force, with the error already recorded by
  // zib_find_format.
  const zib_format_vector *vector = zib_find_format(name);
  if (!vector)
    return false;
  zib_default_vector = vector;
  return true;
}

// An explicit name comes first, then the environment variable. When neither is given, or the one
// used is "default", the file takes the default vector. The format_defaulted flag set here later
// tells identification whether to try the file's own vector before searching.
const zib_format_vector *zib_choose_format (const char *name, zib_file *file)
{
  if (!name)
    name = getenv("KIVUTARGET");
  if (name && strcmp(name, "default") != 0) {
    // Cleared before the lookup, so it stays false when the name is unknown. In that case
    // file->vector keeps its earlier value and the caller gets null.
    file->format_defaulted = false;
    const zib_format_vector *vector = zib_find_format(name);
    if (vector)
      file->vector = vector;
    return vector;
  }
  file->format_defaulted = true;
  file->vector = zib_default_vector ? zib_default_vector : zib_format_list[0];
  return file->vector;
}

// The caller owns the returned array but not the strings, which belong to the vectors. Registered
// test vectors are not listed.
const char **zib_format_name_list ()
{
  auto **names = static_cast<const char **>(
    zib_heap_alloc(zib_format_list_size * sizeof(const char *)));
  if (!names)
    return nullptr;
  unsigned n = 0;
  for (const zib_format_vector *const *v = zib_format_list; *v; v++)
    names[n++] = (*v)->name;
  names[n] = nullptr;
  return names;
}

// ============================================================================================
// Identification
// ============================================================================================

// What a recognizer builds into a file.  Identification puts the file back to its state
// before each candidate, so that several candidates recognizing the same bytes do not pile
// their sections onto one list, and keeps the state the one accepted candidate built.
struct zib_recognized_state {
  zib_section *sections;
  uint32_t section_count;
  void *format_data;
  uint32_t symbol_count;
  zib_vma start_address;
  uint32_t file_flags;
  const zib_arch_record *arch;
};

// The copy is shallow: it keeps pointers and counts, not the sections or private data behind them.
static zib_recognized_state zib_save_state (const zib_file *file)
{
  return { file->sections, file->section_count, file->format_data, file->symbol_count,
           file->start_address, file->file_flags, file->arch };
}

// The vector and the format kind are not part of the snapshot, so callers put those back
// themselves.
static void zib_restore_state (zib_file *file, const zib_recognized_state &state)
{
  file->sections = state.sections;
  file->section_count = state.section_count;
  file->format_data = state.format_data;
  file->symbol_count = state.symbol_count;
  file->start_address = state.start_address;
  file->file_flags = state.file_flags;
  file->arch = state.arch;
}

// Dispatch goes through file->vector, so the caller must set the candidate there first. The
// returned vector, not the one tried, is what identification then stores.
static const zib_format_vector *zib_recognize_as (zib_file *file, zib_format_kind kind)
{
  const zib_format_vector *v = file->vector;
  switch (kind) {
  case zib_kind_unknown: return v->recognize_unknown(file);
  case zib_kind_object: return v->recognize_object(file);
  case zib_kind_archive: return v->recognize_archive(file);
  case zib_kind_core: return v->recognize_core(file);
  }
  return nullptr;
}

bool zib_identify_format (zib_file *file, zib_format_kind kind)
{
  return zib_identify_format_candidates(file, kind, nullptr);
}

// "matching" receives a list only when the result is ambiguous, and the caller then owns it. On
// success and on other failures it is left null.
bool zib_identify_format_candidates (zib_file *file, zib_format_kind kind,
                                     const char ***matching)
{
  if (matching)
    *matching = nullptr;
  bool readable = file->direction == zib_direction_read || file->direction == zib_direction_both;
  if (!readable || kind < zib_kind_unknown || kind > zib_kind_core) {
    zib_record_error(zib_err_bad_operation);
    return false;
  }
  // A file already identified is not examined again. The answer is whether the kinds agree, and a
  // mismatch records no error.
  if (file->format_kind != zib_kind_unknown)
    return file->format_kind == kind;

  const char **list = nullptr;
  if (matching) {
    // Each candidate adds at most one name, so this always has room for the names and the closing
    // null.
    list = static_cast<const char **>(
      zib_heap_alloc((zib_format_list_size + zib_extra_count + 1) * sizeof(const char *)));
    if (!list)
      return false;
    list[0] = nullptr;
  }
  const zib_format_vector *saved = file->vector;
  const zib_recognized_state before = zib_save_state(file);
  zib_recognized_state matched = before;
  // Set before the recognizers run, so they see the file as the kind being tested. The failing
  // paths set it back to unknown.
  file->format_kind = kind;

  // The code is passed by value, so a caller's zib_last_error() is read before the clean-up and
  // recorded after it.
  auto fail = [&] (zib_error_code code) {
    zib_restore_state(file, before);
    file->vector = saved;
    file->format_kind = zib_kind_unknown;
    free(list);
    zib_record_error(code);
    return false;
  };

  // A vector chosen by name gets the first try, and its success ends the search with no check for
  // other matches. If it declines, the full search follows and undoes whatever it built.
  if (!file->format_defaulted) {
    if (zib_seek_file(file, 0, 0) != 0)
      return fail(zib_last_error());
    const zib_format_vector *found = zib_recognize_as(file, kind);
    if (found) {
      file->vector = found;
      free(list);
      return true;
    }
  }

  unsigned match_count = 0, list_count = 0;
  const zib_format_vector *match = nullptr;
  bool hard_failure = false;
  zib_first_candidate([&] (const zib_format_vector *v) {
    // The binary vector is reached through the explicit attempt above, not through this search.
    if (v == &zib_binary_vector)
      return false;
    file->vector = v;
    zib_restore_state(file, before);
    if (zib_seek_file(file, 0, 0) != 0) {
      hard_failure = true;
      return true;
    }
    // Presetting the error makes a recognizer that returns null without recording anything count
    // as a plain mismatch.
    zib_record_error(zib_err_wrong_format);
    const zib_format_vector *found = zib_recognize_as(file, kind);
    if (!found) {
      // Any other error ends the whole search, even after an earlier match. For example, an Intel
      // hex file with a bad checksum records zib_err_bad_value and stops here.
      if (zib_last_error() == zib_err_wrong_format)
        return false;
      hard_failure = true;
      return true;
    }
    match = found;
    // Saved now because the next candidate begins by restoring "before", which would lose what
    // this one built.
    matched = zib_save_state(file);
    // The default vector settles ambiguity. If two others matched earlier, the count drops from 2
    // to 1, their names are discarded and the search stops.
    if (found == zib_default_vector) {
      match_count = 1;
      list_count = 0;
      if (list)
        list[list_count++] = found->name, list[list_count] = nullptr;
      return true;
    }
    match_count++;
    if (list)
      list[list_count++] = found->name, list[list_count] = nullptr;
    return false;
  });
  if (hard_failure)
    return fail(zib_last_error());

  // Candidates tried after the match may have changed the file, so the matched state has to be put
  // back. With one match, "matched" can only be its state.
  if (match_count == 1) {
    zib_restore_state(file, matched);
    file->vector = match;
    free(list);
    return true;
  }
  zib_restore_state(file, before);
  file->vector = saved;
  file->format_kind = zib_kind_unknown;
  if (match_count == 0) {
    free(list);
    zib_record_error(zib_err_unrecognized);
    return false;
  }
  // Without "matching" no list was allocated, and the ambiguity is reported by the error alone.
  zib_record_error(zib_err_ambiguous);
  if (matching)
    *matching = list;
  return false;
}

// The counterpart of identification for files not opened for reading: the kind is declared by the
// caller, and the vector's prepare slot sets the file up for it. Declaring the same kind twice
// succeeds without preparing again.
bool zib_declare_format_kind (zib_file *file, zib_format_kind kind)
{
  if (file->direction == zib_direction_read || file->direction == zib_direction_both
      || kind < zib_kind_unknown || kind > zib_kind_core
      || file->format_kind < zib_kind_unknown || file->format_kind > zib_kind_core) {
    zib_record_error(zib_err_bad_operation);
    return false;
  }
  if (file->format_kind != zib_kind_unknown)
    return file->format_kind == kind;
  // The prepare slot runs with the kind already set, and a refusal takes it back so that another
  // kind can still be declared.
  file->format_kind = kind;
  const zib_format_vector *v = file->vector;
  bool ok = false;
  switch (kind) {
  case zib_kind_unknown: ok = v->prepare_unknown(file); break;
  case zib_kind_object: ok = v->prepare_object(file); break;
  case zib_kind_archive: ok = v->prepare_archive(file); break;
  case zib_kind_core: ok = v->prepare_core(file); break;
  }
  if (!ok)
    file->format_kind = zib_kind_unknown;
  return ok;
}
