// orvik-cli project: look into a project file and export its table blocks.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/cli_common.h"
#include "shell/docx_writer.h"
#include "shell/project_file.h"
#include "shell/table_exchange.h"
#include "shell/text_file.h"
#include "shell/xlsx_export.h"

namespace orvik::cli {

namespace {

struct InfoOptions {
  std::string file;
  bool json = false;
};

// block is counted from 0. An empty format means it is taken from the output's extension, and
// append is read only for docx.
struct ExportOptions {
  std::string file;
  int block = 0;
  std::string format;
  std::string out;
  bool append = false;
};

// A block holds a table when the table store can read it.
// why (when given) receives the reason a block is no usable table.
std::optional<Table> tableOfBlock(const std::string& block, std::string* why = nullptr) {
  Table t;
  // loadJson throws TableError on a block it cannot read as a table; catching it is how a block is
  // classed as a non-table.
  try {
    t.loadJson(block);
  } catch (const TableError& e) {
    if (why) *why = e.what();
    return std::nullopt;
  }
  return t;
}

// The JSON list is built in every case, but it is printed only with --json. Otherwise a text line
// is printed per block as it is examined. Each block is classed as a table (with its fields), as
// text when it decodes, or else as binary.
void runInfo(const InfoOptions& o) {
  const ContainerBlocks c = readContainerBlocks(o.file);
  if (!c.ok) {
    std::cerr << c.error << '\n';
    setExitCode(kExitFailed);
    return;
  }
  nlohmann::ordered_json j;
  j["file"] = o.file;
  j["blocks"] = nlohmann::ordered_json::array();
  if (!o.json) std::cout << o.file << ": " << c.blocks.size() << " blocks\n";
  for (std::size_t i = 0; i < c.blocks.size(); ++i) {
    const std::string& b = c.blocks[i];
    nlohmann::ordered_json jb;
    jb["index"] = i;
    jb["size"] = b.size();
    if (auto t = tableOfBlock(b)) {
      jb["kind"] = "table";
      jb["name"] = t->name();
      jb["title"] = t->title();
      jb["rows"] = t->rowCount();
      nlohmann::ordered_json fields = nlohmann::ordered_json::array();
      std::string list;
      for (const FieldDef& f : t->fields()) {
        fields.push_back({{"name", f.name}, {"type", fieldTypeName(f.type)}, {"caption", f.caption}});
        if (!list.empty()) list += ", ";
        // The text list reads "name (type, caption)", with ", caption" left out when the caption
        // is empty, and entries separated by ", ".
        list += f.name + " (" + fieldTypeName(f.type) + (f.caption.empty() ? "" : ", " + f.caption) + ")";
      }
      jb["fields"] = fields;
      if (!o.json) {
        std::cout << "block " << i << ": " << b.size() << " bytes, table " << t->name() << ", "
                  << t->rowCount() << " rows\n";
        std::cout << "  fields: " << list << '\n';
      }
    } else {
      std::string kind = "binary";
      std::size_t lines = 0;
      // decodeText throws TextFileError when the bytes cannot be decoded. The block then stays
      // "binary" and gets no line count.
      try {
        lines = splitLines(decodeText(b).text).size();
        kind = "text";
      } catch (const TextFileError&) {
      }
      jb["kind"] = kind;
      if (kind == "text") jb["lines"] = lines;
      if (!o.json) {
        std::cout << "block " << i << ": " << b.size() << " bytes, " << kind;
        if (kind == "text") std::cout << ", " << lines << " lines";
        std::cout << '\n';
      }
    }
    j["blocks"].push_back(jb);
  }
  if (o.json) std::cout << j.dump(2) << '\n';
  setExitCode(kExitOk);
}

// Quotes a field only when it holds a comma, double quote, CR or LF, and doubles each inner quote.
// So `a"b` becomes `"a""b"`, while `abc` is returned unchanged.
std::string csvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The captions, then the visible columns, comma-separated: numbers plain at full precision.
std::string tableCsv(const Table& t) {
  const Ttable_info info = tableInfo(t);
  std::string out;
  for (std::size_t c = 0; c < info.columntitles.size(); ++c)
    out += (c ? "," : "") + csvField(info.columntitles[c]);
  out += "\r\n";
  std::vector<int> cols;
  // Visible field names are mapped to column indexes once, before the rows are walked. Rows follow
  // viewRows order, and every line ends in CRLF.
  for (const std::string& n : info.fieldnames) cols.push_back(t.fieldIndex(n));
  for (std::size_t r : t.viewRows()) {
    for (std::size_t c = 0; c < cols.size(); ++c)
      out += (c ? "," : "") + csvField(csvCellText(t, r, cols[c]));
    out += "\r\n";
  }
  return out;
}

// With no --format, the format comes from the output's extension, compared case-insensitively, so
// "OUT.XLSX" selects xlsx. Any other extension fails before the project file is read. fail returns
// void, so "return fail(...)" prints the reason, sets the failure code and ends the run.
void runExport(ExportOptions o) {
  auto fail = [](const std::string& why) {
    std::cerr << why << '\n';
    setExitCode(kExitFailed);
  };
  if (o.format.empty()) {
    std::string ext = std::filesystem::path(o.out).extension().string();
    for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (ext == ".csv" || ext == ".xlsx" || ext == ".docx") o.format = ext.substr(1);
    if (o.format.empty()) return fail(o.out + ": 请用 --format 指定导出格式（csv、xlsx或docx）");
  }
  const ContainerBlocks c = readContainerBlocks(o.file);
  if (!c.ok) return fail(c.error);
  // Rejects negative block numbers and those at or past the block count. The message gives the
  // count and says numbering starts at 0.
  if (o.block < 0 || static_cast<std::size_t>(o.block) >= c.blocks.size())
    return fail(o.file + ": 没有第 " + std::to_string(o.block) + " 个数据块（共 " +
                std::to_string(c.blocks.size()) + " 个，从0开始编号）");
  std::string why;
  auto t = tableOfBlock(c.blocks[static_cast<std::size_t>(o.block)], &why);
  if (!t) return fail(o.file + ": 第 " + std::to_string(o.block) + " 个数据块不是表格(" + why + ")");
  std::string error;
  bool ok = false;
  if (o.format == "csv") {
    ok = writeFileAtomic(o.out, tableCsv(*t), &error);
  } else if (o.format == "xlsx") {
    ok = exportTableToXlsx(*t, o.out, &error);
  } else {
    DocxContent content;
    content.table(*t);
    std::error_code ec;
    // exists with an error_code does not throw; when it returns false, a new document is written.
    // Appending happens only with --append and an existing file.
    ok = o.append && std::filesystem::exists(o.out, ec) ? appendDocx(o.out, content, true, &error)
                                                        : writeDocx(o.out, content, &error);
  }
  if (!ok) return fail(error);
  setExitCode(kExitOk);
}

}  // namespace

// "project" requires exactly one of info or export, and each subcommand keeps its own options
// object for its callback.
void registerProject(CLI::App& app) {
  CLI::App* project = app.add_subcommand("project", "Look into project files and export their tables");
  project->require_subcommand(1);

  auto info = std::make_shared<InfoOptions>();
  CLI::App* infoCmd = project->add_subcommand("info", "List the blocks of a project file");
  infoCmd->add_option("FILE", info->file, "Project file (.pxy, .htr, .ga, .rd, .tp, ...)")->required();
  infoCmd->add_flag("--json", info->json, "Print the list as JSON");
  infoCmd->callback([info] { runInfo(*info); });

  auto ex = std::make_shared<ExportOptions>();
  CLI::App* exCmd =
      project->add_subcommand("export", "Export one table block as CSV, spreadsheet or document");
  exCmd->add_option("FILE", ex->file, "Project file")->required();
  exCmd->add_option("--block", ex->block, "Block number, from 0")->required();
  exCmd->add_option("--format", ex->format, "csv, xlsx or docx (default: from the output's extension)")
      ->check(CLI::IsMember({"csv", "xlsx", "docx"}));
  exCmd->add_option("-o,--output", ex->out, "Output file")->required();
  exCmd->add_flag("--append", ex->append, "docx: add to the end of an existing document after a page break");
  exCmd->callback([ex] { runExport(*ex); });
}

}  // namespace orvik::cli
