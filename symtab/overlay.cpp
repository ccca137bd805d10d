// symtab/overlay.cpp: overlay sections: their mapping state, the run/load address
// translations, the program's overlay table and the "overlay" commands.
//
// An overlaid section runs at its vma but is stored at its lma; several can share one run
// area.  The mapping state of each lives in its objfile_section (1 mapped, 0 not, -1
// unknown); in the auto mode it comes from the table the program keeps in its memory,
// "_novlys" entries of four words at "_ovly_table": vma, size, lma, mapped.
//
// Divisions: state; queries and translations; the program's table; commands.
#include "symtab/symtab.h"

#include <cstdlib>
#include <cstring>

#include "core/commands.h"
#include "core/errors.h"
#include "core/output.h"
#include "core/settings.h"
#include "infrun/target.h"
#include "zib/zib.h"

// ---- State ------------------------------------------------------------------------------

int overlay_mode = OVERLAY_OFF;
int overlay_state_stale = 0;
void (*read_overlay_state_hook) (objfile_section *section) = overlay_state_from_table;

// The debugger's copy of the program's table: count entries of four words each, read from
// overlay_table_address.  Cleared together.
static uint32_t *overlay_table_copy = nullptr;
static int overlay_table_count = 0;
static uint64_t overlay_table_address = 0;

// Entries above this count are taken for a damaged or missing table rather than being
// allocated: no SH board has room for that many overlays.
static constexpr int overlay_table_limit = 4096;

enum overlay_word : int { OVLY_VMA = 0, OVLY_SIZE = 1, OVLY_LMA = 2, OVLY_MAPPED = 3 };

static command_record *overlay_commands = nullptr;

// Every objfile section, objfiles in list order and sections in table order.
#define FOR_EACH_OBJFILE_SECTION(o, s)                                                   \
  for (objfile *o = objfile_list; o; o = o->next)                                        \
    for (objfile_section *s = o->sections; s && s < o->sections_end; s++)

// ---- Queries and translations -----------------------------------------------------------

bool section_overlaid (const zib_section *section)
{
  return overlay_mode != OVERLAY_OFF && section && section->lma != 0
         && section->lma != section->vma;
}

bool objfile_section_mapped (objfile_section *s)
{
  if (overlay_mode == OVERLAY_OFF || !s || !section_overlaid(s->section))
    return false;
  if (overlay_mode == OVERLAY_AUTO && read_overlay_state_hook)
    {
      if (overlay_state_stale)
        {
          FOR_EACH_OBJFILE_SECTION(o, each)
            if (section_overlaid(each->section))
              each->overlay_mapped = -1;
          overlay_state_stale = 0;
        }
      if (s->overlay_mapped == -1)
        read_overlay_state_hook(s);
    }
  return s->overlay_mapped == 1;
}

bool overlay_section_mapped (const zib_section *section)
{
  if (!section_overlaid(section))
    return false;
  FOR_EACH_OBJFILE_SECTION(o, s)
    if (s->section == section)
      return objfile_section_mapped(s);
  return false;
}

bool pc_in_overlay_load_range (uint64_t pc, const zib_section *section)
{
  return section_overlaid(section) && section->lma <= pc && pc < section->lma + section->size;
}

bool pc_in_overlay_run_range (uint64_t pc, const zib_section *section)
{
  return section_overlaid(section) && section->vma <= pc && pc < section->vma + section->size;
}

uint64_t overlay_run_to_load_address (uint64_t pc, const zib_section *section)
{
  if (!pc_in_overlay_run_range(pc, section))
    return pc;
  return pc + section->lma - section->vma;
}

uint64_t overlay_load_to_run_address (uint64_t pc, const zib_section *section)
{
  if (!pc_in_overlay_load_range(pc, section))
    return pc;
  return pc + section->vma - section->lma;
}

uint64_t overlay_symbol_address (uint64_t address, const zib_section *section)
{
  if (section_overlaid(section) && !overlay_section_mapped(section))
    return overlay_run_to_load_address(address, section);
  return address;
}

zib_section *overlay_section_at_pc (uint64_t pc)
{
  if (overlay_mode == OVERLAY_OFF)
    return nullptr;
  zib_section *last_seen = nullptr;
  FOR_EACH_OBJFILE_SECTION(o, s)
    {
      zib_section *section = s->section;
      if (!section_overlaid(section))
        continue;
      if (pc_in_overlay_run_range(pc, section))
        {
          if (objfile_section_mapped(s))
            return section;
          last_seen = section;
        }
      else if (pc_in_overlay_load_range(pc, section))
        last_seen = section;
    }
  return last_seen;
}

zib_section *mapped_overlay_section_at_pc (uint64_t pc)
{
  if (overlay_mode == OVERLAY_OFF)
    return nullptr;
  FOR_EACH_OBJFILE_SECTION(o, s)
    if (pc_in_overlay_run_range(pc, s->section) && objfile_section_mapped(s))
      return s->section;
  return nullptr;
}

// ---- The program's table ----------------------------------------------------------------

static void overlay_table_discard ()
{
  std::free(overlay_table_copy);
  overlay_table_copy = nullptr;
  overlay_table_count = 0;
  overlay_table_address = 0;
}

// Reads "count" entries at "address" into "words" (four each, from target byte order).
static void overlay_read_entries (uint64_t address, uint32_t *words, int count)
{
  for (int i = 0; i < count * 4; i++)
    words[i] = static_cast<uint32_t>(read_target_signed(address + 4 * i, 4));
}

// Reads the whole table into the copy; false when the program has none (or a count no
// table can have).  Memory errors unwind.
static bool overlay_table_read ()
{
  overlay_table_discard();
  msymbol *count_symbol = msymbol_by_name("_novlys", nullptr);
  if (!count_symbol)
    return false;
  int64_t count = read_target_signed(count_symbol->address, 4);
  if (count < 0 || count > overlay_table_limit)
    return false;
  msymbol *table_symbol = msymbol_by_name("_ovly_table", nullptr);
  if (!table_symbol)
    return false;
  uint32_t *words = static_cast<uint32_t *>(std::calloc(count ? count * 4 : 1, 4));
  if (!words)
    return false;
  overlay_table_copy = words;
  overlay_table_count = static_cast<int>(count);
  overlay_table_address = table_symbol->address;
  overlay_read_entries(overlay_table_address, overlay_table_copy, overlay_table_count);
  return true;
}

// The index of the first entry of the copy with the section's vma and lma, or -1.
static int overlay_entry_of (const objfile_section *s)
{
  for (int i = 0; i < overlay_table_count; i++)
    {
      const uint32_t *entry = overlay_table_copy + 4 * i;
      if (entry[OVLY_VMA] == static_cast<uint32_t>(s->section->vma)
          && entry[OVLY_LMA] == static_cast<uint32_t>(s->section->lma))
        return i;
    }
  return -1;
}

// Re-reads the section's entry of the table; true when it still describes the section,
// whose state then follows its mapped word.
static bool overlay_entry_refresh (objfile_section *s)
{
  int i = overlay_entry_of(s);
  if (i < 0)
    return false;
  uint32_t *entry = overlay_table_copy + 4 * i;
  overlay_read_entries(overlay_table_address + 16 * static_cast<uint64_t>(i), entry, 1);
  if (entry[OVLY_VMA] != static_cast<uint32_t>(s->section->vma)
      || entry[OVLY_LMA] != static_cast<uint32_t>(s->section->lma))
    return false;
  s->overlay_mapped = static_cast<int>(entry[OVLY_MAPPED]);
  return true;
}

void overlay_state_from_table (objfile_section *section)
{
  if (section && overlay_table_copy)
    {
      msymbol *table_symbol = msymbol_by_name("_ovly_table", nullptr);
      if (table_symbol && table_symbol->address == overlay_table_address
          && overlay_entry_refresh(section))
        return;
    }
  if (!overlay_table_read())
    {
      report_warning("Failed to read the target overlay mapping table.");
      return;
    }
  FOR_EACH_OBJFILE_SECTION(o, s)
    {
      if (!section_overlaid(s->section))
        continue;
      int i = overlay_entry_of(s);
      if (i >= 0)
        s->overlay_mapped = static_cast<int>(overlay_table_copy[4 * i + OVLY_MAPPED]);
    }
}

// ---- Commands ---------------------------------------------------------------------------

// The two errors every mapping command starts with.
static void overlay_check_command (const char *argument)
{
  if (overlay_mode == OVERLAY_OFF)
    report_error("Overlay debugging not enabled.  Use the 'OVERLAY ON' command.");
  if (!argument || !*argument)
    report_error("Argument required: name of an overlay section");
}

static void cmd_overlay (const char *, int)
{
  raw_printf("\"overlay\" must be followed by the name of an overlay command.\n");
  print_command_list_help(overlay_commands, "overlay ", class_none, stdout);
}

// True when "address" lies in the run range of "section".
static bool overlay_in_run_range (uint64_t address, const zib_section *section)
{
  return section->vma <= address && address < section->vma + section->size;
}

static void cmd_overlay_map (const char *argument, int)
{
  overlay_check_command(argument);
  objfile_section *mapped = nullptr;
  FOR_EACH_OBJFILE_SECTION(o, s)
    if (!mapped && std::strcmp(s->section->name, argument) == 0
        && section_overlaid(s->section))
      mapped = s;
  if (!mapped)
    report_error("No overlay section called %s", argument);
  mapped->overlay_mapped = 1;
  FOR_EACH_OBJFILE_SECTION(o, s)
    {
      if (s->overlay_mapped == 0 || s->section == mapped->section)
        continue;
      if (overlay_in_run_range(s->address, mapped->section)
          || overlay_in_run_range(s->end_address - 1, mapped->section))
        {
          s->overlay_mapped = 0;
          if (verbose_flag)
            paged_printf("Note: section %s unmapped by overlap\n", s->section->name);
        }
    }
}

static void cmd_overlay_unmap (const char *argument, int)
{
  overlay_check_command(argument);
  FOR_EACH_OBJFILE_SECTION(o, s)
    if (std::strcmp(s->section->name, argument) == 0)
      {
        if (s->overlay_mapped == 0)
          report_error("Section %s is not mapped", argument);
        s->overlay_mapped = 0;
        return;
      }
  report_error("No overlay section called %s", argument);
}

static void cmd_overlay_list (const char *, int)
{
  int listed = 0;
  FOR_EACH_OBJFILE_SECTION(o, s)
    {
      if (!objfile_section_mapped(s))
        continue;
      const zib_section *section = s->section;
      paged_printf("Section %s, loaded at %08llx - %08llx, ", section->name,
                   static_cast<unsigned long long>(section->lma),
                   static_cast<unsigned long long>(section->lma + section->size));
      paged_printf("mapped at %08llx - %08llx\n", static_cast<unsigned long long>(section->vma),
                   static_cast<unsigned long long>(section->vma + section->size));
      listed++;
    }
  if (listed == 0)
    paged_printf("No sections are mapped.\n");
}

// Sets the mode and, with "verbose" on, says so (paged, no newline of its own).
static void overlay_set_mode (int mode, const char *message)
{
  overlay_mode = mode;
  if (verbose_flag)
    paged_printf("%s", message);
}

static void cmd_overlay_manual (const char *, int)
{
  overlay_set_mode(OVERLAY_MANUAL, "Overlay debugging enabled.");
}

static void cmd_overlay_off (const char *, int)
{
  overlay_set_mode(OVERLAY_OFF, "Overlay debugging disabled.");
}

static void cmd_overlay_auto (const char *, int)
{
  overlay_set_mode(OVERLAY_AUTO, "Automatic overlay debugging enabled.");
}

static void cmd_overlay_load_target (const char *, int)
{
  if (!read_overlay_state_hook)
    report_error("This target does not know how to read its overlay state.");
  read_overlay_state_hook(nullptr);
}

struct overlay_subcommand {
  const char *name;
  command_function handler;
  const char *doc;
};

// In the order "help overlay" lists them.
static const overlay_subcommand overlay_subcommands[] = {
  { "map-overlay",   cmd_overlay_map,         "Assert that an overlay section is mapped." },
  { "unmap-overlay", cmd_overlay_unmap,       "Assert that an overlay section is unmapped." },
  { "list-overlays", cmd_overlay_list,        "List mappings of overlay sections." },
  { "manual",        cmd_overlay_manual,      "Enable overlay debugging." },
  { "off",           cmd_overlay_off,         "Disable overlay debugging." },
  { "auto",          cmd_overlay_auto,        "Enable automatic overlay debugging." },
  { "load-target",   cmd_overlay_load_target, "Read the overlay mapping state from the target." },
};

void register_overlay_commands ()
{
  register_prefix_command("overlay", class_support, cmd_overlay,
                          "Commands for debugging overlays.", &overlay_commands, "overlay ", 0,
                          &top_level_commands);
  register_command_alias("ovly", "overlay", class_aliases, 1, &top_level_commands);
  register_command_alias("ov", "overlay", class_aliases, 1, &top_level_commands);
  for (const overlay_subcommand &c : overlay_subcommands)
    register_command(c.name, class_support, c.handler, c.doc, &overlay_commands);
  symtab_hooks.mapped_overlay_section_at_pc = mapped_overlay_section_at_pc;
}
