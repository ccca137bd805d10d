// platform/paths.h: conversion between the POSIX and Windows forms of path names.
//
// On the Windows host the POSIX layer converts "c:\dir\file" to "/c/dir/file" and back,
// and path lists between ':' and ';' separators.  On this POSIX host both forms are the
// same, so every conversion is an identity copy; the routines stay so that callers keep
// one place where a host would convert.
//
// The layer's routines write into a caller's buffer of unknown size; these take the
// buffer's size and never write past it.
#pragma once

#include <cstddef>

// Copies the POSIX form of "path" into "out" (of "out_size" bytes).  Returns 0, or -1
// when the result (with its terminating zero) does not fit; "out" then holds the empty
// string when out_size is above 0.
int tarsk32_conv_to_posix_path (const char *path, char *out, size_t out_size);

// The same for the full Windows form.
int tarsk32_conv_to_full_win32_path (const char *path, char *out, size_t out_size);

// Nonzero when the path list "list" is in POSIX form (always, on this host).
int tarsk32_posix_path_list_p (const char *list);

// Bytes needed for the Windows form of the path list "list", with the terminating zero.
size_t tarsk32_posix_to_win32_path_list_buf_size (const char *list);

// Copies the Windows form of the path list into "out" (of "out_size" bytes).  Returns 0,
// or -1 when it does not fit (out then holds the empty string).
int tarsk32_posix_to_win32_path_list (const char *list, char *out, size_t out_size);
