/*
 * Saves files without leaving them half-written. writeFileAtomic follows any symbolic link to the
 * real target, creates an empty temporary file beside it and writes and fsyncs the bytes there.
 * commitSaveTempFile then copies the old file's permission bits, renames the temporary file over
 * the target and syncs the folder. Temporary names are a prefix, a number from one random
 * generator shared by all calls, and an extension. uniqueTempName only checks that a name is free,
 * while createUniqueTempFile claims it by creating the file with O_EXCL.
 */
#include "base/safe_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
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

// Seeded once from random_device on first use, so successive candidates in the process keep
// drawing new numbers.
std::mt19937& generator() {
  static std::mt19937 gen{std::random_device{}()};
  return gen;
}

std::string candidate(const std::string& prefix, const std::string& ext) {
  // Numbers run from 0 to 86 399 999, so prefix "~", number 4711 and ext "tmp" give "~4711.tmp".
  std::uniform_int_distribution<int> dist(0, 86400000 - 1);
  return prefix + std::to_string(dist(generator())) + dottedExt(ext);
}

// Writes everything, retrying after interruptions and short writes.
bool writeAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // An interrupted write retries the same range; a return of 0 counts as failure so the loop
    // cannot spin forever.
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
    // An error while checking counts as taken, and another number is drawn.
    if (!fs::exists(folder / name, ec) && !ec) return withPath ? (folder / name).string() : name;
  }
}

std::optional<std::string> createUniqueTempFile(const std::string& dir, const std::string& prefix,
                                                const std::string& ext) {
  const fs::path folder = usableFolder(dir);
  // O_EXCL makes creation fail with EEXIST on a taken name, which just draws again; any other
  // error, such as a missing folder or no permission, stops at once.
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

std::string folderOf(const std::string& path) {
  const fs::path p = fs::path(path).parent_path();
  return p.empty() ? std::string(".") : p.string();
}

std::string saveTargetOf(const std::string& path) {
  fs::path p(path);
  std::error_code ec;
  // A loop of links ends after as many steps as the system allows.
  for (int step = 0; step < 40 && fs::is_symlink(p, ec); ++step) {
    const fs::path link = fs::read_symlink(p, ec);
    if (ec) break;
    // A relative link resolves against the link's folder: /data/a.txt pointing to ../real/a.txt
    // becomes /data/../real/a.txt, not normalized.
    p = link.is_absolute() ? link : p.parent_path() / link;
  }
  return p.string();
}

std::optional<std::string> createSaveTempFile(const std::string& target) {
  return createUniqueTempFile(folderOf(target), "~", kSaveTempExt);
}

void removeStaleSaveTempFiles(const std::string& folder) {
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::string ext = kSaveTempExt;
    // Only names of the form "~", at least one character, then kSaveTempExt pass; "~.orvik-tmp"
    // alone fails the length test.
    if (name.size() <= ext.size() + 1 || name[0] != '~' ||
        name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
      continue;
    const std::string digits = name.substr(1, name.size() - ext.size() - 1);
    if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code fileEc;
    const auto written = fs::last_write_time(it->path(), fileEc);
    // Files whose time cannot be read, or younger than kStaleSaveTempSeconds, stay because a
    // running save may own them.
    if (fileEc || now - written < std::chrono::seconds(kStaleSaveTempSeconds)) continue;
    // symlink_status does not follow links, so a link named like a temporary file is left and its
    // target never removed.
    if (fs::is_regular_file(it->symlink_status(fileEc))) fs::remove(it->path(), fileEc);
  }
}

bool commitSaveTempFile(const std::string& temp, const std::string& target, std::string* error) {
  std::error_code ec;
  struct stat old {};
  // The saved file keeps who may read it: a private 0600 file must not become 0644.
  if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::chmod(temp.c_str(), old.st_mode & 07777);
  fs::rename(temp, target, ec);
  if (ec) {
    // The old target is untouched by a failed rename, and no partial file stays beside it.
    fs::remove(temp, ec);
    if (error) *error = target + ": 无法替换原文件";
    return false;
  }
  const std::string folder = folderOf(target);
  // Syncing the folder makes the rename durable; if the folder cannot be opened the save still
  // counts as done.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  removeStaleSaveTempFiles(folder);
  return true;
}

bool writeFileAtomic(const std::string& path, std::string_view bytes, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  std::error_code ec;
  // Resolving links first puts the temporary file beside the real file, so the rename replaces
  // that file and leaves the link.
  const std::string target = saveTargetOf(path);
  if (fs::is_directory(target, ec)) return fail("是一个文件夹，不能写入");
  const std::string folder = folderOf(target);
  if (!fs::is_directory(folder, ec)) return fail("文件夹不存在");
  const auto temp = createSaveTempFile(target);
  if (!temp) return fail(std::string("无法创建临时文件: ") + std::strerror(errno));
  const int fd = ::open(temp->c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  bool ok = fd >= 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
  // Kept before close can change errno, so the message names the write or fsync error.
  const int savedErrno = errno;
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (ok) {
    std::string why;
    if (commitSaveTempFile(*temp, target, &why)) return true;
    return fail("无法替换原文件");
  }
  fs::remove(*temp, ec);
  return fail(std::string("写文件出错: ") + std::strerror(savedErrno));
}

}  // namespace orvik
