// platform/registry.cpp: no registry on this host (see registry.h); a fake one for tests.
#include "platform/registry.h"

#include <cstring>
#include <string>

// Looks keys and values up in a table that a test installs; with no table, both opening and
// querying answer REGISTRY_NOT_FOUND. An open key is only its full path, built from the parent's
// path, and a query compares that path and the value name with each row. The table is kept by
// pointer, so it must stay alive while installed.
struct registry_key {
  std::string path;               // "HKEY_LOCAL_MACHINE\\SOFTWARE\\..."
};

static const registry_fake_value *registry_fake_values;

static bool fake_key_exists (const std::string &path)
{
  for (const registry_fake_value *v = registry_fake_values; v && v->key_path; v++) {
    std::string key = v->key_path;
    // The added backslash keeps the match on whole names: "A\B" makes "A" exist, but "AX\B" does
    // not.
    if (key == path || key.compare(0, path.size() + 1, path + "\\") == 0)
      return true;
  }
  return false;
}

registry_status registry_open_key (registry_key *parent, const char *subkey, registry_key **out)
{
  std::string path = (parent ? parent->path : std::string("HKEY_LOCAL_MACHINE")) + "\\" + subkey;
  if (!registry_fake_values || !fake_key_exists(path))
    return REGISTRY_NOT_FOUND;
  *out = new registry_key{path};
  return REGISTRY_OK;
}

registry_status registry_query_value (registry_key *key, const char *name,
                                      registry_value_type *type, char *buffer, std::size_t *size)
{
  for (const registry_fake_value *v = registry_fake_values; v && v->key_path; v++) {
    if (key->path != v->key_path || std::strcmp(v->name, name) != 0)
      continue;
    std::size_t needed = std::strlen(v->data) + 1;
    *type = v->type;
    if (*size < needed) {
      *size = needed;
      return REGISTRY_MORE_DATA;
    }
    std::memcpy(buffer, v->data, needed);
    *size = needed;
    return REGISTRY_OK;
  }
  return REGISTRY_NOT_FOUND;
}

void registry_close_key (registry_key *key) { delete key; }

void registry_set_fake_values_for_test (const registry_fake_value *values)
{
  registry_fake_values = values;
}
