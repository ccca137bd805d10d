// symtab/pcline.cpp: from a code address to its symtab, partial symtab, source line and
// line range, and from a source line to its code; function starts past the prologue.
//
// The plain variants take the overlay section mapped at the pc and call the variants
// with an explicit section.
//
// Divisions: partial symtabs at a pc; symtabs at a pc; lines at a pc; pcs of a line;
// functions.
#include "symtab/symtab.h"

#include <cstring>

#include "core/errors.h"
#include "infrun/frame.h"

// ---- Partial symtabs at a pc ------------------------------------------------------------------

static bool psymtab_covers (const psymtab *p, uint64_t pc)
{
  return p->text_start <= pc && pc < p->text_end;
}

psymbol *psymbol_at_pc_in_section (psymtab *pst, uint64_t pc, zib_section *section)
{
  if (!pst)
    pst = psymtab_at_pc_in_section(pc, section);
  if (!pst)
    return nullptr;
  objfile *o = pst->objfile;
  psymbol *best = nullptr;
  uint64_t best_address = pst->text_start - 1;
  struct run { psymbol_array *array; int first, count; };
  const run runs[] = { { &o->global_psymbol_array, pst->globals_first, pst->globals_count },
                       { &o->static_psymbol_array, pst->statics_first, pst->statics_count } };
  for (const run &r : runs)
    for (int i = 0; r.array->base && i < r.count; i++)
      {
        psymbol *p = r.array->base[r.first + i];
        if (p->name_space != NAMESPACE_VARIABLE || p->address_class != LOC_FUNCTION)
          continue;
        uint64_t address = p->value.address;
        if (address > pc || address <= best_address)
          continue;
        if (section)
          {
            symbol_section_fill(p, o);
            if (p->section != section)
              continue;
          }
        best = p;
        best_address = address;
      }
  return best;
}

psymbol *psymbol_at_pc (psymtab *pst, uint64_t pc)
{
  return psymbol_at_pc_in_section(pst, pc, mapped_overlay_section_at_pc(pc));
}

psymtab *psymtab_at_pc_in_section (uint64_t pc, zib_section *section)
{
  for (objfile *o = objfile_list; o; o = o->next)
    for (psymtab *candidate = o->psymtabs; candidate; candidate = candidate->next)
      {
        if (!psymtab_covers(candidate, pc))
          continue;
        if (!(o->flags & reordered) && !section)
          return candidate;
        // Functions may lie outside their file's range: the psymtab whose function
        // starts exactly where the minimal symbol at the pc does is the one.
        msymbol *m = msymbol_at_pc_in_section(pc, section);
        if (!m)
          return candidate;
        for (psymtab *p = candidate; p; p = p->next)
          {
            if (!psymtab_covers(p, pc))
              continue;
            psymbol *f = psymbol_at_pc_in_section(p, pc, section);
            if (f && f->value.address == m->address)
              return p;
          }
        return candidate;
      }
  return nullptr;
}

psymtab *psymtab_at_pc (uint64_t pc)
{
  return psymtab_at_pc_in_section(pc, mapped_overlay_section_at_pc(pc));
}

// ---- Symtabs at a pc ----------------------------------------------------------------------------

static bool block_has_symbol_in_section (block *b, objfile *o, zib_section *section)
{
  for (int i = 0; i < b->symbol_count; i++)
    {
      symbol_section_fill(b->symbols[i], o);
      if (b->symbols[i]->section == section)
        return true;
    }
  return false;
}

symtab *symtab_at_pc_in_section (uint64_t pc, zib_section *section)
{
  symtab *best = nullptr;
  uint64_t best_size = 0;
  for (objfile *o = objfile_list; o; o = o->next)
    for (symtab *s = o->symtabs; s; s = s->next)
      {
        if (!s->blocks || s->blocks->block_count <= GLOBAL_BLOCK)
          continue;
        block *g = s->blocks->blocks[GLOBAL_BLOCK];
        if (!(g->start <= pc && pc < g->end))
          continue;
        uint64_t size = g->end - g->start;
        if (best && size >= best_size)
          continue;
        if ((o->flags & reordered) && o->psymtabs)
          if (psymtab *p = psymtab_at_pc_in_section(pc, section))
            return p->symtab ? p->symtab : expand_psymtab(p);
        if (section && !block_has_symbol_in_section(g, o, section))
          continue;
        best = s;
        best_size = size;
      }
  if (best)
    return best;
  psymtab *p = psymtab_at_pc_in_section(pc, section);
  if (!p)
    return nullptr;
  if (p->is_read_in)
    {
      report_warning("(Internal error: pc 0x%lx in read in psymtab, but not in symtab.)",
                     static_cast<unsigned long>(pc));
      return p->symtab;
    }
  return p->symtab ? p->symtab : expand_psymtab(p);
}

symtab *symtab_at_pc (uint64_t pc)
{
  return symtab_at_pc_in_section(pc, mapped_overlay_section_at_pc(pc));
}

// ---- Lines at a pc ------------------------------------------------------------------------------

// True when the line entry at "entry_pc" lies in the body of a function of "s" that ends
// at or before "pc": that line is the other function's, never the line of "pc" (a
// function of its own without line entries has none).
static bool entry_in_another_function (const symtab *s, uint64_t pc, uint64_t entry_pc)
{
  const block_vector *bv = s->blocks;
  for (int i = STATIC_BLOCK + 1; i < bv->block_count; i++)
    {
      const block *b = bv->blocks[i];
      if (b->function && b->start <= entry_pc && entry_pc < b->end && b->end <= pc)
        return true;
    }
  return false;
}

source_position source_line_at_pc_in_section (uint64_t pc, zib_section *section, int not_current)
{
  uint64_t given = pc;
  // A return address belongs to the call before it: the line of the byte before.
  if (not_current)
    pc -= 1;
  symtab *s = symtab_at_pc_in_section(pc, section);
  if (!s)
    return { nullptr, nullptr, 0, given, 0 };

  const line_table_entry *best = nullptr, *alt = nullptr;
  symtab *best_symtab = nullptr, *alt_symtab = nullptr;
  uint64_t best_end = 0;
  bool have_best_end = false;
  // The symtabs of one compilation share the block vector and follow each other.
  for (symtab *st = s; st && st->blocks == s->blocks; st = st->next)
    {
      const line_table *lt = st->lines;
      if (!lt || lt->entry_count == 0)
        continue;
      const line_table_entry *first = &lt->entries[0];
      if (first->pc > pc && (!alt || first->pc < alt->pc))
        {
          alt = first;
          alt_symtab = st;
        }
      const line_table_entry *prev = nullptr;
      for (int i = 0; i < lt->entry_count && lt->entries[i].pc <= pc; i++)
        prev = &lt->entries[i];
      if (prev && (!best || prev->pc > best->pc))
        {
          best = prev;
          best_symtab = st;
          if (prev + 1 < lt->entries + lt->entry_count && (!have_best_end || prev[1].pc < best_end))
            {
              best_end = prev[1].pc;
              have_best_end = true;
            }
        }
    }

  uint64_t block_end = s->blocks->blocks[GLOBAL_BLOCK]->end;
  if (!best)
    {
      // A pc before the first line entry of its file.  The result is kept as the
      // stepping code expects it: the line before the first entry's (at least 1), the
      // end of the file's code as pc, and the first entry's pc as the end, so that a
      // range stepped from here runs up to the first line.
      if (alt)
        return { alt_symtab, section, alt->line - 1 > 0 ? alt->line - 1 : 1, block_end, alt->pc };
      return { nullptr, section, 0, pc, 0 };
    }
  // A pc past the end of the function holding the nearest entry below it (a function
  // without line entries of its own, or code after a function) has no line information.
  if (entry_in_another_function(s, pc, best->pc))
    return { nullptr, section, 0, pc, 0 };
  uint64_t end;
  if (have_best_end && alt)
    end = best_end < alt->pc ? best_end : alt->pc;
  else if (have_best_end)
    end = best_end;
  else if (alt)
    end = alt->pc;
  else
    end = block_end;
  return { best_symtab, section, best->line, best->pc, end };
}

source_position source_line_at_pc (uint64_t pc, int not_current)
{
  zib_section *section = overlay_section_at_pc(pc);
  if (section && pc_in_overlay_load_range(pc, section))
    pc = overlay_load_to_run_address(pc, section);
  return source_line_at_pc_in_section(pc, section, not_current);
}

// ---- Pcs of a line ------------------------------------------------------------------------------

int line_table_best_entry (const line_table *table, int line, int *exact_match)
{
  *exact_match = 0;
  if (line <= 0 || !table)
    return -1;
  int best = -1;
  for (int i = 0; i < table->entry_count; i++)
    {
      const line_table_entry &e = table->entries[i];
      if (e.line == line)
        {
          *exact_match = 1;
          return i;
        }
      if (e.line > line && (best < 0 || e.line < table->entries[best].line))
        best = i;
    }
  return best;
}

bool symtab_best_line_entry (symtab *s, int line, line_table **table_out, int *index_out,
                             int *exact_out)
{
  int exact = 0;
  line_table *best_table = s->lines;
  int best_index = line_table_best_entry(best_table, line, &exact);
  if (best_index < 0 || !exact)
    {
      int best_line = best_index >= 0 ? best_table->entries[best_index].line : 0;
      // Other symtabs of the same file (one header included by several compilations)
      // may hold the line.
      for (objfile *o = objfile_list; o && !exact; o = o->next)
        for (symtab *other = o->symtabs; other && !exact; other = other->next)
          {
            if (!other->file_name || !s->file_name || std::strcmp(other->file_name, s->file_name) != 0)
              continue;
            int other_exact = 0;
            int i = line_table_best_entry(other->lines, line, &other_exact);
            if (i < 0)
              continue;
            if (other_exact)
              {
                best_table = other->lines;
                best_index = i;
                exact = 1;
              }
            else if (best_index < 0 || other->lines->entries[i].line < best_line)
              {
                best_table = other->lines;
                best_index = i;
                best_line = other->lines->entries[i].line;
              }
          }
    }
  if (best_index < 0)
    return false;
  if (table_out)
    *table_out = best_table;
  if (index_out)
    *index_out = best_index;
  if (exact_out)
    *exact_out = exact;
  return true;
}

uint64_t pc_of_source_line (symtab *s, int line)
{
  line_table *table;
  int index, exact;
  if (!s || !symtab_best_line_entry(s, line, &table, &index, &exact))
    return 0;
  return table->entries[index].pc;
}

bool source_line_pc_range (source_position position, uint64_t *start, uint64_t *end)
{
  uint64_t pc = position.pc ? position.pc : pc_of_source_line(position.symtab, position.line);
  if (pc == 0)
    return false;
  source_position found = source_line_at_pc_in_section(pc, position.section, 0);
  *start = found.pc;
  // A line whose code was moved elsewhere has no code of its own: an empty range.
  *end = found.line == position.line ? found.end : found.pc;
  return true;
}

bool pc_line_extent (uint64_t pc, uint64_t *start, uint64_t *end)
{
  source_position found = source_line_at_pc(pc, 0);
  *start = found.pc;
  *end = found.end;
  return found.symtab != nullptr;
}

// ---- Functions ----------------------------------------------------------------------------------

source_position function_start_position (symbol *function, int skip_prologue)
{
  const block *body = function->value.function_block;
  uint64_t pc = body->start;
  symbol_section_fill(function, nullptr);
  zib_section *section = function->section;
  if (skip_prologue)
    {
      // An overlay that is not mapped is scanned where its code is stored.
      uint64_t load = overlay_symbol_address(pc, section);
      pc = sh_scan_past_prologue(load);
      if (section && pc_in_overlay_load_range(pc, section))
        pc = overlay_load_to_run_address(pc, section);
    }
  source_position position = source_line_at_pc_in_section(pc, section, 0);
  // A prologue that ends in the middle of a line: the function starts at the next line
  // when that is still inside the function.
  if (position.pc != pc && body->start <= position.end && position.end < body->end)
    {
      pc = position.end;
      position = source_line_at_pc_in_section(pc, section, 0);
    }
  position.pc = pc;
  return position;
}

bool pc_in_function_prologue (uint64_t pc, uint64_t function_start)
{
  target_address start, end;
  if (pc_function_bounds(pc, nullptr, &start, &end))
    {
      source_position first = source_line_at_pc(start, 0);
      if (first.line != 0)
        return first.end <= start || first.end > end || first.end > pc;
    }
  if (!function_start)
    return true;
  return pc < sh_scan_past_prologue(function_start);
}
