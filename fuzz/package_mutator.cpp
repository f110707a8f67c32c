// The package fuzzer's mutator. Packages are zips whose entries carry CRCs, so flipping bytes
// of the file almost never gets past the zip checks to the scenes. Most mutations therefore
// unpack the zip, change one entry (its bytes, or its name) and pack it again, so that the scene
// checks see mutated scenes; the rest mutate the file as bytes, for the zip reader itself.
#include <zip.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

extern "C" size_t LLVMFuzzerMutate(std::uint8_t* data, size_t size, size_t maxSize);

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;  // name, contents

bool unpack(const std::uint8_t* data, size_t size, Entries& out) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(data, size, 0, &err);
  zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr;
  zip_error_fini(&err);
  if (!za) {
    if (src) zip_source_free(src);
    return false;
  }
  bool ok = true;
  zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; ok && i < n && i < 64; ++i) {
    zip_stat_t st;
    zip_file_t* f = nullptr;
    ok = zip_stat_index(za, zip_uint64_t(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size < (1u << 20) &&
         (f = zip_fopen_index(za, zip_uint64_t(i), 0)) != nullptr;
    if (!ok) break;
    std::string contents(size_t(st.size), '\0');
    ok = zip_fread(f, contents.data(), st.size) == zip_int64_t(st.size);
    zip_fclose(f);
    out.emplace_back(st.name, std::move(contents));
  }
  zip_discard(za);
  return ok;
}

std::vector<std::uint8_t> pack(const Entries& entries, bool deflate) {
  std::vector<std::uint8_t> bytes;
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_error_fini(&err);
  if (!target) return bytes;
  zip_source_keep(target);
  zip_t* za = zip_open_from_source(target, ZIP_TRUNCATE, nullptr);
  bool ok = za != nullptr;
  for (const auto& [name, contents] : entries) {
    if (!ok) break;
    zip_source_t* s = zip_source_buffer(za, contents.data(), contents.size(), 0);
    zip_int64_t index = s ? zip_file_add(za, name.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
    if (index < 0 && s) zip_source_free(s);
    ok = index >= 0 &&
         zip_set_file_compression(za, zip_uint64_t(index), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) == 0;
  }
  ok = ok && zip_close(za) == 0;
  if (!ok && za) zip_discard(za);
  zip_stat_t st;
  zip_stat_init(&st);
  if (ok && zip_source_stat(target, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && zip_source_open(target) == 0) {
    bytes.resize(size_t(st.size));
    if (zip_source_read(target, bytes.data(), bytes.size()) != zip_int64_t(st.size)) bytes.clear();
    zip_source_close(target);
  }
  zip_source_free(target);
  return bytes;
}

// Mutates a text in place with libFuzzer's own mutations, letting it grow a little.
void mutateText(std::string& text, size_t room) {
  size_t size = text.size();
  text.resize(size + room);
  text.resize(LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(text.data()), size, text.size()));
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(std::uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  std::minstd_rand random(seed);
  Entries entries;
  if (random() % 4 == 0 || !unpack(data, size, entries) || entries.empty())
    return LLVMFuzzerMutate(data, size, maxSize);
  auto& [name, contents] = entries[random() % entries.size()];
  switch (random() % 8) {
    case 0: mutateText(name, 16); break;
    case 1: entries.push_back({"scenes/" + std::to_string(random() % 4) + ".json", contents}); break;
    default: mutateText(contents, 256); break;
  }
  auto bytes = pack(entries, random() % 2 == 0);
  if (bytes.empty() || bytes.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
  std::memcpy(data, bytes.data(), bytes.size());
  return bytes.size();
}
