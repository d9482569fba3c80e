// The project file: blocks written one after another, each followed by its length as a
// little-endian signed 32-bit integer, so that the file is taken apart from its end. Blocks are
// tables (JSON of the table store) or texts, identified only by their position.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/table.h"
#include "shell/temp_files.h"

namespace orvik {

// First entry of a block list whose reading failed.
inline constexpr const char* kReadFalse = "readFalse";

struct ContainerResult {
  bool ok = false;
  std::string error;               // file and reason when !ok
  std::vector<std::string> notes;  // what loading changed (fields dropped, ...)
  explicit operator bool() const { return ok; }
};

// Splits container bytes into blocks. The walk from the end must land exactly on offset 0;
// a length word pointing outside the file, or a walk that cannot end at 0, fails.
struct ContainerBlocks {
  bool ok = false;
  std::string error;
  std::vector<std::string> blocks;  // block 0 first
};
ContainerBlocks splitContainer(std::string_view bytes, const std::string& source = "");
ContainerBlocks readContainerBlocks(const std::string& path);
// The blocks of a project file that must hold at least count of them; not ok, with the reason,
// when the file cannot be read or holds fewer.
ContainerBlocks readProjectBlocks(const std::string& path, std::size_t count);
// The container bytes of the blocks; throws TableError for fewer than two blocks or a block too
// long for its length word.
std::string joinContainer(const std::vector<std::string>& blocks);

// Writes the blocks as a container, via a temporary file in the same folder that replaces the
// old file only when complete.
ContainerResult writeContainer(const std::string& path, const std::vector<std::string>& blocks);

// Appends a file's bytes to the container, with the container's old size in front when
// writeLeadingLength is set and the source's size after it when writeTrailingLength is set.
// On failure the container is cut back to its old size.
bool appendBlock(const std::string& source, const std::string& container, bool writeLeadingLength,
                 bool writeTrailingLength, std::string* error = nullptr);

// A project's blocks in order: tables and texts. Saving replaces the file's extension by ext.
class ProjectWriter {
 public:
  ProjectWriter& table(const Table& t) {
    blocks_.push_back(t.toJson());
    return *this;
  }
  ProjectWriter& text(std::string bytes) {
    blocks_.push_back(std::move(bytes));
    return *this;
  }
  const std::vector<std::string>& blocks() const { return blocks_; }
  ContainerResult save(const std::string& fileName, const std::string& ext = "") const;

 private:
  std::vector<std::string> blocks_;
};

// fileName with its extension replaced by ext (given a leading "."); unchanged for empty ext.
std::string withExtension(const std::string& fileName, const std::string& ext);

// Saves tables 0..n-1 as blocks 0..n-1 (at least two) to fileName with its extension replaced.
ContainerResult saveTablesToContainer(const std::vector<const Table*>& tables, const std::string& fileName,
                                      const std::string& ext);

// Extracts every block into a temporary file ("~" + number, in tempDir) and returns their paths,
// block 0 first. On failure the list is just "readFalse" and no temporary file is left behind.
// The caller deletes the files (removeTempFiles).
std::vector<std::string> readContainer(const std::string& fileName, const std::string& tempDir,
                                       std::string* error = nullptr);
void removeTempFiles(const std::vector<std::string>& paths);

// Loads table i from block i (a null entry skips its block). All or nothing: on any failure no
// table is changed. Fails for a missing file, an unreadable container, or fewer blocks than tables.
ContainerResult loadTablesFromContainer(const std::vector<Table*>& tables, const std::string& fileName);

// Copies the last block of a file (one block appended to any file) to target.
ContainerResult extractLastBlock(const std::string& container, const std::string& target);

}  // namespace orvik
