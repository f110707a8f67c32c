// Builds zip files in memory with libzip itself, so that tests can hold names and contents that
// the game's own packing would never write.
#pragma once
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdint>
#include <string>
#include <vector>

namespace mv {

struct ZipEntry {
  std::string name;  // a name ending in "/" is a folder entry
  std::string data;
};

inline std::vector<uint8_t> makeZip(const std::vector<ZipEntry>& entries, zip_int32_t method = ZIP_CM_DEFLATE) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_source_keep(target);
  zip_t* za = zip_open_from_source(target, ZIP_TRUNCATE, &err);
  EXPECT_NE(za, nullptr);
  for (const auto& e : entries) {
    if (!e.name.empty() && e.name.back() == '/') {
      EXPECT_GE(zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_UTF_8), 0) << e.name;
      continue;
    }
    zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
    zip_int64_t idx = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
    EXPECT_GE(idx, 0) << e.name;
    zip_set_file_compression(za, zip_uint64_t(idx), method, 0);
  }
  EXPECT_EQ(zip_close(za), 0);
  zip_stat_t st;
  zip_stat_init(&st);
  zip_source_stat(target, &st);
  std::vector<uint8_t> out(st.size);
  zip_source_open(target);
  zip_source_read(target, out.data(), out.size());
  zip_source_close(target);
  zip_source_free(target);
  zip_error_fini(&err);
  return out;
}

}  // namespace mv
