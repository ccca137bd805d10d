// platform/registry.h: the Windows registry as the compiler drivers read it.
//
// The drivers look up string values under HKEY_LOCAL_MACHINE\SOFTWARE\Grenwald to find
// where an installed tree was moved.  This host has no registry: every key is "not found",
// so the drivers fall back to the environment.  Tests can put a fake set of keys and values
// in place to reach the re-rooting logic.
#pragma once

#include <cstddef>

enum registry_status {
  REGISTRY_OK,                    // done
  REGISTRY_NOT_FOUND,             // no such key or value
  REGISTRY_MORE_DATA,             // the buffer is too small; *size holds what is needed
};

enum registry_value_type {
  REGISTRY_STRING,                // a NUL-terminated text
  REGISTRY_OTHER,                 // a number or binary data
};

// An open key; null "parent" below means HKEY_LOCAL_MACHINE.
struct registry_key;

// Opens "subkey" (one level, no separators) below "parent" for reading.
registry_status registry_open_key (registry_key *parent, const char *subkey, registry_key **out);

// Reads the value "name" of "key": its type into *type and its bytes (a string with its NUL)
// into "buffer" of *size bytes.  On REGISTRY_OK and REGISTRY_MORE_DATA *size is set to the
// value's size.
registry_status registry_query_value (registry_key *key, const char *name,
                                      registry_value_type *type, char *buffer, std::size_t *size);

// Closes a key from registry_open_key.
void registry_close_key (registry_key *key);

// ---- test hook ------------------------------------------------------------------------

// One value of the fake registry: the full key path (such as
// "HKEY_LOCAL_MACHINE\\SOFTWARE\\Grenwald"), the value's name, type and data.
struct registry_fake_value {
  const char *key_path;
  const char *name;
  registry_value_type type;
  const char *data;               // the string, or the bytes of another type (as text)
};

// Makes "values" (ended by an entry with a null key_path) the registry until the next call;
// null restores "not found" for everything.  A key exists when some value lies in or below
// it.  Programs never call it.
void registry_set_fake_values_for_test (const registry_fake_value *values);
