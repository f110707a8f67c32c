// Reading and writing lesson packages (libzip, with libcrypto and libbz2 behind it, and zlib,
// which reads a package as it downloads) as a module of its own, molvaren-zip.so, which the
// binary loads on the first package it opens, writes or downloads (app/library_module.h): a
// lesson played from the installed assets touches none.
#pragma once
#include <zip.h>
#include <zlib.h>

#include "app/library_module.h"

// Every libzip function the engine calls (platform/package*.cpp).
#define MV_ZIP_FUNCTIONS(X)                                                                           \
  X(int, zip_close, (zip_t * za), (za))                                                               \
  X(void, zip_discard, (zip_t * za), (za))                                                            \
  X(void, zip_error_fini, (zip_error_t * e), (e))                                                     \
  X(void, zip_error_init, (zip_error_t * e), (e))                                                     \
  X(void, zip_error_init_with_code, (zip_error_t * e, int code), (e, code))                           \
  X(const char*, zip_error_strerror, (zip_error_t * e), (e))                                          \
  X(int, zip_fclose, (zip_file_t * f), (f))                                                           \
  X(zip_int64_t, zip_file_add, (zip_t * za, const char* name, zip_source_t* s, zip_flags_t fl),       \
    (za, name, s, fl))                                                                                \
  X(zip_error_t*, zip_file_get_error, (zip_file_t * f), (f))                                          \
  X(int, zip_file_set_dostime, (zip_t * za, zip_uint64_t i, zip_uint16_t t, zip_uint16_t d, zip_flags_t fl), \
    (za, i, t, d, fl))                                                                                \
  X(zip_file_t*, zip_fopen_index, (zip_t * za, zip_uint64_t i, zip_flags_t fl), (za, i, fl))          \
  X(zip_int64_t, zip_fread, (zip_file_t * f, void* into, zip_uint64_t n), (f, into, n))               \
  X(zip_error_t*, zip_get_error, (zip_t * za), (za))                                                  \
  X(const char*, zip_get_name, (zip_t * za, zip_uint64_t i, zip_flags_t fl), (za, i, fl))             \
  X(zip_int64_t, zip_get_num_entries, (zip_t * za, zip_flags_t fl), (za, fl))                         \
  X(zip_t*, zip_open, (const char* path, int flags, int* code), (path, flags, code))                  \
  X(zip_t*, zip_open_from_source, (zip_source_t * s, int flags, zip_error_t* e), (s, flags, e))       \
  X(int, zip_set_file_compression, (zip_t * za, zip_uint64_t i, zip_int32_t m, zip_uint32_t fl),      \
    (za, i, m, fl))                                                                                   \
  X(zip_source_t*, zip_source_buffer, (zip_t * za, const void* data, zip_uint64_t n, int fr),         \
    (za, data, n, fr))                                                                                \
  X(zip_source_t*, zip_source_buffer_create, (const void* data, zip_uint64_t n, int fr, zip_error_t* e), \
    (data, n, fr, e))                                                                                 \
  X(int, zip_source_close, (zip_source_t * s), (s))                                                   \
  X(zip_error_t*, zip_source_error, (zip_source_t * s), (s))                                          \
  X(void, zip_source_free, (zip_source_t * s), (s))                                                   \
  X(void, zip_source_keep, (zip_source_t * s), (s))                                                   \
  X(int, zip_source_open, (zip_source_t * s), (s))                                                    \
  X(zip_int64_t, zip_source_read, (zip_source_t * s, void* into, zip_uint64_t n), (s, into, n))       \
  X(int, zip_source_stat, (zip_source_t * s, zip_stat_t* st), (s, st))                                \
  X(int, zip_stat_index, (zip_t * za, zip_uint64_t i, zip_flags_t fl, zip_stat_t* st), (za, i, fl, st)) \
  X(void, zip_stat_init, (zip_stat_t * st), (st))

// Every zlib function the engine calls (platform/package_stream.cpp; inflateInit2 is a macro
// for inflateInit2_).
#define MV_ZLIB_FUNCTIONS(X)                                                                         \
  X(uLong, crc32, (uLong crc, const Bytef* data, uInt n), (crc, data, n))                            \
  X(int, inflate, (z_streamp s, int flush), (s, flush))                                              \
  X(int, inflateEnd, (z_streamp s), (s))                                                             \
  X(int, inflateReset, (z_streamp s), (s))                                                           \
  X(int, inflateInit2_, (z_streamp s, int windowBits, const char* version, int size), (s, windowBits, version, size))

namespace mv {

// One table of everything the binary calls in the two libraries. The module's entry function fills
// it by position from the same two lists, and the binary's forwarders call through it, so a new
// function is added to a list and never to this struct by hand. Because the initializer is
// positional, the order here has to stay version, libzip, zlib, as in zip_module_entry.cpp.
struct ZipModule {
  // Kept as the first member: it then lies at offset 0 whatever the lists hold, and can be read
  // from a table whose remaining layout differs.
  int version;
  // The order within a list is part of the layout too. zip_error_init and zip_error_fini have the
  // same signature, so a binary and a module built with those two lines swapped would still link,
  // and one would be called for the other.
  MV_ZIP_FUNCTIONS(MV_LIBRARY_FIELD)
  MV_ZLIB_FUNCTIONS(MV_LIBRARY_FIELD)
};

// Raise this whenever a list gains, loses, reorders or retypes a function. The module stores the
// value it was built with, while the binary passes its own to requireLibraryModule. For example,
// with 8-byte pointers zip_close sits at offset 8; a function added ahead of it moves it to 16,
// and an older binary would call the newcomer in its place.
inline constexpr int kZipModuleVersion = 2;
// Has to match the file name the build gives the module, since the loader looks for it by this
// name at run time.
inline constexpr const char* kZipModuleFile = "molvaren-zip.so";
// Has to spell the extern "C" function in zip_module_entry.cpp exactly. The compiler cannot
// compare the two: a mismatch builds without complaint and shows only when the first libzip or
// zlib call loads the module.
inline constexpr const char* kZipModuleEntry = "molvaren_zip_module";

}  // namespace mv
