/*
 * Keeps several blocks in one container file: each block is followed by its 32-bit little-endian
 * length, so a reader walks back from the end of the file. splitContainer undoes joinContainer and
 * returns the blocks in file order. Whole containers are written through writeFileAtomic, while
 * appendBlock adds a block in place and takes back a failed write. loadTablesFromContainer changes
 * its tables only after every block has loaded.
 */
#include "shell/project_file.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>

namespace orvik {

namespace fs = std::filesystem;

namespace {

void putInt32(std::string& out, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((u >> (8 * i)) & 0xFF);
}

// Reads the byte at at + 3 first and shifts it up, so the result is the same little-endian value
// putInt32 writes.
std::int32_t getInt32(std::string_view bytes, std::size_t at) {
  std::uint32_t u = 0;
  for (int i = 3; i >= 0; --i)
    u = (u << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return static_cast<std::int32_t>(u);
}

ContainerResult failed(std::string why) {
  ContainerResult r;
  r.error = std::move(why);
  return r;
}

ContainerResult succeeded() {
  ContainerResult r;
  r.ok = true;
  return r;
}

}  // namespace

// Example: blocks "AB" and "CDE" give 13 bytes; the last word (at 9) says 3, so "CDE" starts at 6;
// the word at 2 says 2, so "AB" starts at 0 and the walk ends.
ContainerBlocks splitContainer(std::string_view bytes, const std::string& source) {
  ContainerBlocks out;
  const std::string where = source.empty() ? "" : source + ": ";
  if (bytes.size() < 4) {
    out.error = where + (bytes.empty() ? "文件为空，不是项目文件" : "文件太短，不是项目文件");
    return out;
  }
  std::vector<std::string> blocks;
  std::size_t p = bytes.size() - 4;  // position of the length word of the block before it
  for (;;) {
    const std::int32_t len = getInt32(bytes, p);
    // A length above p would start the block before the file; the error counts blocks from the
    // end.
    if (len < 0 || static_cast<std::size_t>(len) > p) {
      out.error = where + "不是项目文件或文件已损坏（第 " + std::to_string(blocks.size() + 1) +
                  " 个数据块（从末尾数）的长度超出文件）";
      return out;
    }
    const std::size_t start = p - static_cast<std::size_t>(len);
    blocks.emplace_back(bytes.substr(start, static_cast<std::size_t>(len)));
    if (start == 0) break;
    // A block starting at 1 to 3 leaves no room for the length word of the block before it.
    if (start < 4) {
      out.error = where + "不是项目文件或文件已损坏（数据块没有从文件开头开始）";
      return out;
    }
    p = start - 4;
  }
  // Blocks were gathered from the end, so they are reversed into file order.
  out.blocks.assign(std::make_move_iterator(blocks.rbegin()), std::make_move_iterator(blocks.rend()));
  out.ok = true;
  return out;
}

ContainerBlocks readContainerBlocks(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    ContainerBlocks out;
    out.error = path + ": 文件不存在";
    return out;
  }
  const auto bytes = readBinaryFile(path);
  if (!bytes) {
    ContainerBlocks out;
    // A file too large to read gets inputFileTooLarge's text when it gives one, otherwise a plain
    // read failure.
    out.error = inputFileTooLarge(path);
    if (out.error.empty()) out.error = path + ": 无法读取文件";
    return out;
  }
  return splitContainer(*bytes, path);
}

ContainerBlocks readProjectBlocks(const std::string& path, std::size_t count) {
  ContainerBlocks c = readContainerBlocks(path);
  // Fewer blocks than count is an error; more are accepted.
  if (c.ok && c.blocks.size() < count) {
    c.ok = false;
    c.error = path + ": 数据块数为" + std::to_string(c.blocks.size()) + ",应为" + std::to_string(count);
  }
  return c;
}

std::string joinContainer(const std::vector<std::string>& blocks) {
  // One block would have no length word after block 0 in the older writers and cannot be told
  // from a plain file; every project has at least two blocks.
  if (blocks.size() < 2) throw TableError("项目文件至少要有两个数据块");
  std::string out;
  for (const std::string& b : blocks) {
    // Each length must fit a signed 32-bit word, the range splitContainer accepts.
    if (b.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
      throw TableError("数据块太大（超过2GB），无法保存");
    out += b;
    putInt32(out, static_cast<std::int32_t>(b.size()));
  }
  return out;
}

ContainerResult writeContainer(const std::string& path, const std::vector<std::string>& blocks) {
  std::string bytes;
  try {
    bytes = joinContainer(blocks);
  } catch (const TableError& e) {
    // A block count or size error from joinContainer comes back as a failure naming the path.
    return failed(path + ": " + e.what());
  }
  std::string error;
  if (!writeFileAtomic(path, bytes, &error)) return failed(error);
  return succeeded();
}

// The leading word holds the container's old size and goes before the data; the trailing word
// holds the data's size and goes after it.
bool appendBlock(const std::string& source, const std::string& container, bool writeLeadingLength,
                 bool writeTrailingLength, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const auto data = readBinaryFile(source);
  if (!data) return fail(source + ": 无法读取文件");
  std::error_code ec;
  const bool existed = fs::exists(container, ec);
  const std::uintmax_t oldSize = existed ? fs::file_size(container, ec) : 0;
  if (ec) return fail(container + ": 无法读取文件");
  constexpr auto kMax = static_cast<std::uintmax_t>(std::numeric_limits<std::int32_t>::max());
  // The old size matters only when it is written as the leading word.
  if ((writeLeadingLength && oldSize > kMax) || data->size() > kMax)
    return fail(container + ": 数据块太大（超过2GB）");
  std::string bytes;
  if (writeLeadingLength) putInt32(bytes, static_cast<std::int32_t>(oldSize));
  bytes += *data;
  if (writeTrailingLength) putInt32(bytes, static_cast<std::int32_t>(data->size()));
  bool ok;
  {
    // Append mode leaves the existing bytes untouched, so a failure can be taken back by cutting
    // the file to oldSize.
    std::ofstream out(container, std::ios::binary | std::ios::app);
    ok = static_cast<bool>(out);
    if (ok) {
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      out.flush();
      ok = static_cast<bool>(out);
    }
  }
  if (ok) return true;
  // Take back whatever part was written, so the container stays as it was.
  if (existed)
    fs::resize_file(container, oldSize, ec);
  else
    fs::remove(container, ec);
  return fail(container + ": 写文件出错");
}

std::string withExtension(const std::string& fileName, const std::string& ext) {
  if (ext.empty()) return fileName;
  fs::path p(fileName);
  // The extension may be given with or without its dot: "a.txt" with "prj" gives "a.prj".
  p.replace_extension(ext.front() == '.' ? ext : "." + ext);
  return p.string();
}

ContainerResult ProjectWriter::save(const std::string& fileName, const std::string& ext) const {
  return writeContainer(withExtension(fileName, ext), blocks_);
}

ContainerResult saveTablesToContainer(const std::vector<const Table*>& tables, const std::string& fileName,
                                      const std::string& ext) {
  ProjectWriter w;
  try {
    for (const Table* t : tables) {
      // A null table fails before anything is written.
      if (!t) return failed(fileName + ": 缺少要保存的表格");
      w.table(*t);
    }
  } catch (const TableError& e) {
    return failed(fileName + ": " + e.what());
  }
  return w.save(fileName, ext);
}

void removeTempFiles(const std::vector<std::string>& paths) {
  for (const std::string& p : paths) {
    // The failure marker from readContainer is not a file and is skipped.
    if (p == kReadFalse) continue;
    std::error_code ec;
    fs::remove(p, ec);
  }
}

// Each block goes to its own new temporary file in tempDir, the paths in block order; any failure
// removes those already made and returns just kReadFalse.
std::vector<std::string> readContainer(const std::string& fileName, const std::string& tempDir,
                                       std::string* error) {
  const ContainerBlocks c = readContainerBlocks(fileName);
  if (!c.ok) {
    if (error) *error = c.error;
    return {kReadFalse};
  }
  std::vector<std::string> paths;
  for (const std::string& block : c.blocks) {
    const auto temp = createUniqueTempFile(tempDir, "~");
    std::string why;
    if (!temp || !writeFileAtomic(*temp, block, &why)) {
      // A temporary file that was created but not written is removed as well.
      if (temp) paths.push_back(*temp);
      removeTempFiles(paths);
      if (error) *error = why.empty() ? fileName + ": 无法创建临时文件" : why;
      return {kReadFalse};
    }
    paths.push_back(*temp);
  }
  return paths;
}

ContainerResult loadTablesFromContainer(const std::vector<Table*>& tables, const std::string& fileName) {
  const ContainerBlocks c = readContainerBlocks(fileName);
  if (!c.ok) return failed(c.error);
  if (c.blocks.size() < tables.size())
    return failed(fileName + ": 项目文件只有 " + std::to_string(c.blocks.size()) + " 个数据块，需要 " +
                  std::to_string(tables.size()) + " 个");
  // Load into copies first, so that a bad block leaves every table as it was.
  std::vector<Table> loaded;
  ContainerResult r = succeeded();
  for (std::size_t i = 0; i < tables.size(); ++i) {
    if (!tables[i]) {
      // An empty entry keeps the indices of loaded in step with tables and blocks.
      loaded.emplace_back();
      continue;
    }
    Table copy(*tables[i]);
    try {
      const TableLoadReport rep = copy.loadJson(c.blocks[i], fileName + " 数据块 " + std::to_string(i));
      // Load messages are kept as notes, each prefixed with the table's name.
      for (const std::string& m : rep.messages()) r.notes.push_back(copy.name() + ": " + m);
    } catch (const std::exception& e) {
      // Any exception ends loading before a single table has been changed.
      return failed(e.what());
    }
    loaded.push_back(std::move(copy));
  }
  for (std::size_t i = 0; i < tables.size(); ++i)
    if (tables[i]) *tables[i] = std::move(loaded[i]);
  return r;
}

// Reads only the final length word and writes the block before it to target, without walking the
// rest of the container.
ContainerResult extractLastBlock(const std::string& container, const std::string& target) {
  const auto bytes = readBinaryFile(container);
  if (!bytes) return failed(container + ": 无法读取文件");
  if (bytes->size() < 4) return failed(container + ": 文件中没有附加的数据块");
  const std::size_t p = bytes->size() - 4;
  const std::int32_t len = getInt32(*bytes, p);
  if (len < 0 || static_cast<std::size_t>(len) > p) return failed(container + ": 文件中没有附加的数据块");
  std::string error;
  if (!writeFileAtomic(
          target,
          std::string_view(*bytes).substr(p - static_cast<std::size_t>(len), static_cast<std::size_t>(len)),
          &error))
    return failed(error);
  return succeeded();
}

}  // namespace orvik
