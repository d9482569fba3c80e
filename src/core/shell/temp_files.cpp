#include "shell/temp_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace orvik {

namespace fs = std::filesystem;

namespace {

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

fs::path usableFolder(const std::string& dir) {
  const std::string d = trimmed(dir);
  std::error_code ec;
  if (!d.empty() && fs::is_directory(d, ec)) return fs::path(d);
  return fs::temp_directory_path(ec);
}

std::string dottedExt(const std::string& ext) {
  if (ext.empty() || ext.front() == '.') return ext;
  return "." + ext;
}

std::mt19937& generator() {
  static std::mt19937 gen{std::random_device{}()};
  return gen;
}

std::string candidate(const std::string& prefix, const std::string& ext) {
  std::uniform_int_distribution<int> dist(0, 86400000 - 1);
  return prefix + std::to_string(dist(generator())) + dottedExt(ext);
}

// Writes everything, retrying after interruptions and short writes.
bool writeAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string uniqueTempName(const std::string& dir, const std::string& prefix, const std::string& ext,
                           bool withPath) {
  const fs::path folder = usableFolder(dir);
  for (;;) {
    const std::string name = candidate(prefix, ext);
    std::error_code ec;
    if (!fs::exists(folder / name, ec) && !ec) return withPath ? (folder / name).string() : name;
  }
}

std::optional<std::string> createUniqueTempFile(const std::string& dir, const std::string& prefix,
                                                const std::string& ext) {
  const fs::path folder = usableFolder(dir);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string path = (folder / candidate(prefix, ext)).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> readBinaryFile(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

std::string folderOf(const std::string& path) {
  const fs::path p = fs::path(path).parent_path();
  return p.empty() ? std::string(".") : p.string();
}

bool writeFileAtomic(const std::string& path, std::string_view bytes, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  std::error_code ec;
  if (fs::is_directory(path, ec)) return fail("是一个文件夹，不能写入");
  const std::string folder = folderOf(path);
  if (!fs::is_directory(folder, ec)) return fail("文件夹不存在");
  const auto temp = createUniqueTempFile(folder, "~");
  if (!temp) return fail(std::string("无法创建临时文件: ") + std::strerror(errno));
  const int fd = ::open(temp->c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  bool ok = fd >= 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
  const int savedErrno = errno;
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (ok) {
    fs::rename(*temp, path, ec);
    if (!ec) return true;
    fs::remove(*temp, ec);
    return fail("无法替换原文件");
  }
  fs::remove(*temp, ec);
  return fail(std::string("写文件出错: ") + std::strerror(savedErrno));
}

}  // namespace orvik
