// Word-processor documents (.docx) written directly: titles, bordered tables and report lines.
// A document is built in memory and then written as a new file or appended to an existing one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/table.h"
#include "shell/table_exchange.h"

namespace orvik {

class DocxContent {
 public:
  void pageBreak();
  void paragraph(const std::string& text, bool bold = false, bool centred = false);
  // The title as a bold centred paragraph, then the table: a bold header row of the captions and
  // one row per record of display texts; single borders all round and inside; column widths
  // proportional to the grid widths, filling the text width.
  void table(const Table& t, const Ttable_info& info);
  void table(const Table& t) { table(t, tableInfo(t)); }
  // Each line one left-aligned paragraph.
  void reportLines(const std::vector<std::string>& lines);

  bool empty() const { return body_.empty(); }
  const std::string& bodyXml() const { return body_; }

 private:
  std::string body_;
};

// Writes a new document holding content, via a temporary file.
bool writeDocx(const std::string& path, const DocxContent& content, std::string* error = nullptr);
// Adds content at the end of an existing document (after a page break when pageBreakFirst), via a
// temporary copy that replaces the file only when complete.
bool appendDocx(const std::string& path, const DocxContent& content, bool pageBreakFirst = true,
                std::string* error = nullptr);
// The text of every paragraph of a document's body, in order (for checks and tests).
std::vector<std::string> docxParagraphTexts(const std::string& path);
// One entry of a zip file (a .docx or .xlsx package); nothing when the file or entry cannot be read.
std::optional<std::string> readZipEntry(const std::string& path, const std::string& name);

// Where this run's table exports and reports go: the first output creates the run's document,
// later ones are appended to it after a page break. With an existing file chosen, everything is
// appended to that file instead.
class DocxOutput {
 public:
  explicit DocxOutput(std::string runDocument) : runDocument_(std::move(runDocument)) {}
  void setExistingFile(std::string path) { existing_ = std::move(path); }
  const std::string& target() const { return existing_.empty() ? runDocument_ : existing_; }

  bool send(const DocxContent& content, std::string* error = nullptr);
  bool sendTable(const Table& t, std::string* error = nullptr);
  bool sendReport(const std::vector<std::string>& lines, std::string* error = nullptr);

 private:
  std::string runDocument_;
  std::string existing_;
  bool started_ = false;
};

}  // namespace orvik
