#include "shell/docx_writer.h"

#include <zip.h>

#include <filesystem>
#include <memory>

#include "shell/temp_files.h"

namespace orvik {

namespace fs = std::filesystem;

namespace {

constexpr int kTextWidthTwips = 9638;  // A4 less two 2 cm margins

// Text for XML character data: markup characters escaped, characters XML cannot hold dropped.
std::string xmlText(const std::string& s) {
  std::string out;
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        if (c < 0x20) break;
        out += ch;
    }
  }
  return out;
}

// A run of text; TABs become the document's tab marks.
std::string run(const std::string& text, bool bold) {
  std::string r = "<w:r>";
  if (bold) r += "<w:rPr><w:b/></w:rPr>";
  std::size_t start = 0;
  for (;;) {
    const auto tab = text.find('\t', start);
    const std::string piece = text.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
    if (!piece.empty()) r += "<w:t xml:space=\"preserve\">" + xmlText(piece) + "</w:t>";
    if (tab == std::string::npos) break;
    r += "<w:tab/>";
    start = tab + 1;
  }
  return r + "</w:r>";
}

std::string paragraphXml(const std::string& text, bool bold, const char* align) {
  std::string p = "<w:p><w:pPr><w:jc w:val=\"" + std::string(align) + "\"/></w:pPr>";
  if (!text.empty()) p += run(text, bold);
  return p + "</w:p>";
}

const char* kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "<Override PartName=\"/word/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
    "</Types>";

const char* kPackageRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>";

const char* kDocumentRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/></Relationships>";

// Song typeface for Chinese, 10.5 pt, single spacing.
const char* kStyles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:docDefaults><w:rPrDefault><w:rPr>"
    "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" w:eastAsia=\"宋体\" w:cs=\"Times New "
    "Roman\"/>"
    "<w:sz w:val=\"21\"/><w:szCs w:val=\"21\"/><w:lang w:val=\"en-US\" w:eastAsia=\"zh-CN\"/>"
    "</w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" "
    "w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
    "</w:styles>";

const char* kDocumentHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>";

const char* kDocumentTail =
    "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1134\" w:right=\"1134\" "
    "w:bottom=\"1134\" w:left=\"1134\" w:header=\"567\" w:footer=\"567\" w:gutter=\"0\"/></w:sectPr>"
    "</w:body></w:document>";

struct ZipCloser {
  void operator()(zip_t* z) const {
    if (z) zip_discard(z);
  }
};

bool addEntry(zip_t* z, const char* name, const std::string& data) {
  zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
  if (!src) return false;
  if (zip_file_add(z, name, src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
    zip_source_free(src);
    return false;
  }
  return true;
}

std::optional<std::string> readEntry(zip_t* z, const char* name) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(z, name, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return std::nullopt;
  if (st.size > 512u * 1024u * 1024u) return std::nullopt;
  zip_file_t* f = zip_fopen(z, name, 0);
  if (!f) return std::nullopt;
  std::string data(static_cast<std::size_t>(st.size), '\0');
  const zip_int64_t n = zip_fread(f, data.data(), data.size());
  zip_fclose(f);
  if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) return std::nullopt;
  return data;
}

// Where appended body content goes: before the body's own section properties, else before
// the end of the body.
std::optional<std::size_t> insertionPoint(const std::string& doc) {
  const auto bodyEnd = doc.rfind("</w:body>");
  if (bodyEnd == std::string::npos) return std::nullopt;
  const auto sect = doc.rfind("<w:sectPr", bodyEnd);
  const auto lastP = doc.rfind("</w:p>", bodyEnd);
  const auto lastTbl = doc.rfind("</w:tbl>", bodyEnd);
  const auto afterBlocks = [&](std::size_t pos) {
    return (lastP == std::string::npos || pos > lastP) && (lastTbl == std::string::npos || pos > lastTbl);
  };
  if (sect != std::string::npos && afterBlocks(sect)) return sect;
  return bodyEnd;
}

std::string xmlUnescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    static const std::pair<const char*, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    bool done = false;
    for (const auto& [name, ch] : kEntities) {
      const std::string n = name;
      if (s.compare(i, n.size(), n) == 0) {
        out += ch;
        i += n.size() - 1;
        done = true;
        break;
      }
    }
    if (!done) out += s[i];
  }
  return out;
}

}  // namespace

void DocxContent::pageBreak() { body_ += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>"; }

void DocxContent::paragraph(const std::string& text, bool bold, bool centred) {
  body_ += paragraphXml(text, bold, centred ? "center" : "left");
}

void DocxContent::table(const Table& t, const Ttable_info& info) {
  paragraph(info.caption, true, true);
  const std::size_t n = info.fieldnames.size();
  if (n == 0) return;
  // Column widths in twips, proportional to the grid widths and filling the text width.
  long total = 0;
  for (std::size_t c = 0; c < n; ++c)
    total += std::max(1, c < info.columnwidth.size() ? info.columnwidth[c] : 1);
  std::vector<int> twips;
  int used = 0;
  for (std::size_t c = 0; c < n; ++c) {
    const int w = std::max(1, c < info.columnwidth.size() ? info.columnwidth[c] : 1);
    twips.push_back(c + 1 == n ? kTextWidthTwips - used
                               : static_cast<int>(kTextWidthTwips * static_cast<long>(w) / total));
    used += twips.back();
  }
  std::string x = "<w:tbl><w:tblPr><w:tblW w:w=\"" + std::to_string(kTextWidthTwips) +
                  "\" w:type=\"dxa\"/><w:jc w:val=\"center\"/><w:tblBorders>";
  for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
    x += std::string("<w:") + side + " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>";
  x += "</w:tblBorders><w:tblLayout w:type=\"autofit\"/></w:tblPr><w:tblGrid>";
  for (int w : twips) x += "<w:gridCol w:w=\"" + std::to_string(w) + "\"/>";
  x += "</w:tblGrid>";
  auto cell = [&](std::size_t c, const std::string& text, bool bold) {
    return "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(twips[c]) + "\" w:type=\"dxa\"/></w:tcPr>" +
           paragraphXml(text, bold, bold ? "center" : "left") + "</w:tc>";
  };
  x += "<w:tr><w:trPr><w:tblHeader/></w:trPr>";
  for (std::size_t c = 0; c < n; ++c)
    x += cell(c, c < info.columntitles.size() ? info.columntitles[c] : "", true);
  x += "</w:tr>";
  std::vector<int> cols;
  for (const std::string& f : info.fieldnames) cols.push_back(t.fieldIndex(f));
  for (std::size_t r : t.viewRows()) {
    x += "<w:tr>";
    for (std::size_t c = 0; c < n; ++c) x += cell(c, cols[c] >= 0 ? t.displayText(r, cols[c]) : "", false);
    x += "</w:tr>";
  }
  x += "</w:tbl>";
  body_ += x;
  // A paragraph after the table keeps following tables apart.
  body_ += "<w:p/>";
}

void DocxContent::reportLines(const std::vector<std::string>& lines) {
  for (const std::string& l : lines) paragraph(l, false, false);
}

bool writeDocx(const std::string& path, const DocxContent& content, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  const std::string target = saveTargetOf(path);
  const auto temp = createSaveTempFile(target);
  if (!temp) return fail("无法在文件夹中创建临时文件");
  std::error_code ec;
  int zerr = 0;
  std::unique_ptr<zip_t, ZipCloser> z(zip_open(temp->c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zerr));
  if (!z) {
    fs::remove(*temp, ec);
    return fail("无法创建文档");
  }
  const std::string document = kDocumentHead + content.bodyXml() + kDocumentTail;
  const std::string types = kContentTypes, rels = kPackageRels, docRels = kDocumentRels, styles = kStyles;
  const bool ok = addEntry(z.get(), "[Content_Types].xml", types) && addEntry(z.get(), "_rels/.rels", rels) &&
                  addEntry(z.get(), "word/document.xml", document) &&
                  addEntry(z.get(), "word/_rels/document.xml.rels", docRels) &&
                  addEntry(z.get(), "word/styles.xml", styles);
  if (!ok || zip_close(z.get()) != 0) {
    fs::remove(*temp, ec);
    return fail("写文档出错");
  }
  z.release();
  if (!commitSaveTempFile(*temp, target)) return fail("无法替换原文件");
  return true;
}

bool appendDocx(const std::string& path, const DocxContent& content, bool pageBreakFirst,
                std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return fail("文档不存在");
  const std::string target = saveTargetOf(path);
  const auto temp = createSaveTempFile(target);
  if (!temp) return fail("无法在文件夹中创建临时文件");
  auto cleanup = [&] { fs::remove(*temp, ec); };
  fs::copy_file(path, *temp, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    cleanup();
    return fail("无法复制文档");
  }
  int zerr = 0;
  std::unique_ptr<zip_t, ZipCloser> z(zip_open(temp->c_str(), 0, &zerr));
  if (!z) {
    cleanup();
    return fail("不是Word文档（.docx）");
  }
  const auto doc = readEntry(z.get(), "word/document.xml");
  const auto at = doc ? insertionPoint(*doc) : std::nullopt;
  if (!at) {
    cleanup();
    return fail("不是Word文档（.docx）");
  }
  DocxContent added;
  if (pageBreakFirst) added.pageBreak();
  const std::string updated = doc->substr(0, *at) + added.bodyXml() + content.bodyXml() + doc->substr(*at);
  if (!addEntry(z.get(), "word/document.xml", updated) || zip_close(z.get()) != 0) {
    cleanup();
    return fail("写文档出错");
  }
  z.release();
  if (!commitSaveTempFile(*temp, target)) return fail("无法替换原文件");
  return true;
}

std::optional<std::string> readZipEntry(const std::string& path, const std::string& name) {
  int zerr = 0;
  std::unique_ptr<zip_t, ZipCloser> z(zip_open(path.c_str(), ZIP_RDONLY, &zerr));
  if (!z) return std::nullopt;
  return readEntry(z.get(), name.c_str());
}

std::vector<std::string> docxParagraphTexts(const std::string& path) {
  std::vector<std::string> out;
  const auto doc = readZipEntry(path, "word/document.xml");
  if (!doc) return out;
  std::size_t pos = 0;
  while ((pos = doc->find("<w:p", pos)) != std::string::npos) {
    const char next = pos + 4 < doc->size() ? (*doc)[pos + 4] : '\0';
    if (next != '>' && next != ' ' && next != '/') {
      pos += 4;
      continue;
    }
    const auto end = next == '/' ? pos : doc->find("</w:p>", pos);
    if (end == std::string::npos) break;
    std::string text;
    std::size_t t = pos;
    while ((t = doc->find("<w:t", t)) != std::string::npos && t < end) {
      const auto open = doc->find('>', t);
      const auto close = doc->find("</w:t>", open);
      if (doc->compare(t, 8, "<w:tab/>") == 0) text += '\t';
      if ((*doc)[t + 4] != '>' && (*doc)[t + 4] != ' ') {
        t = open;
        continue;
      }
      text += xmlUnescape(doc->substr(open + 1, close - open - 1));
      t = close;
    }
    out.push_back(text);
    pos = end == pos ? pos + 4 : end;
  }
  return out;
}

bool DocxOutput::send(const DocxContent& content, std::string* error) {
  std::error_code ec;
  bool ok;
  if (!existing_.empty()) {
    ok = appendDocx(existing_, content, true, error);
  } else if (started_ && fs::exists(runDocument_, ec)) {
    ok = appendDocx(runDocument_, content, true, error);
  } else {
    ok = writeDocx(runDocument_, content, error);
    started_ = ok;
  }
  return ok;
}

bool DocxOutput::sendTable(const Table& t, std::string* error) {
  DocxContent c;
  c.table(t);
  return send(c, error);
}

bool DocxOutput::sendReport(const std::vector<std::string>& lines, std::string* error) {
  DocxContent c;
  c.reportLines(lines);
  return send(c, error);
}

}  // namespace orvik
