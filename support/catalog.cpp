// support/catalog.cpp: message catalogs (see catalog.h).  Interim: English only.
#include "support/catalog.h"

const char *catalog_find_message (const char *, const char *message, int) { return message; }

const char *catalog_category_name (int category)
{
  switch (category) {
  case 0: return "LC_ALL";
  case 1: return "LC_COLLATE";
  case 2: return "LC_CTYPE";
  case 3: return "LC_MONETARY";
  case 4: return "LC_NUMERIC";
  case 5: return "LC_TIME";
  case -1: return "LC_MESSAGES";
  default: return "LC_XXX";
  }
}

unsigned catalog_load_counter () { return 0; }
void catalog_set_directories_for_test (const char *, const char *) {}
void catalog_reset_for_test () {}
