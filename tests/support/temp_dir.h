#pragma once

// A directory of a test's own, for the files a program reads and writes. Needs nothing but the
// standard library, so the end-to-end tests can use it too.

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace support {

// A fresh, uniquely named directory under the system's temporary directory, removed with
// everything in it when the TempDir goes. Names given to its helpers are relative to it and may
// lead into its subdirectories ("dos/A.TXT").
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "maze-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a directory " + pattern);
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

  // A subdirectory, made with its parents if missing.
  std::filesystem::path Subdir(const std::filesystem::path& name) const {
    std::filesystem::create_directories(path_ / name);
    return path_ / name;
  }

  // Writes `bytes` as the whole file, replacing what was there. A file that cannot be written
  // throws: a test should not go on against a file it only thinks it made.
  void Write(const std::filesystem::path& name, std::string_view bytes) const {
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + (path_ / name).string());
  }
  // The whole file; empty when it is missing.
  std::string Read(const std::filesystem::path& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<uint8_t> ReadBytes(const std::filesystem::path& name) const {
    std::string bytes = Read(name);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  }
  bool Exists(const std::filesystem::path& name) const {
    return std::filesystem::exists(path_ / name);
  }

 private:
  std::filesystem::path path_;
};

}  // namespace support
