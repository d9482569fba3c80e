#include "shell/docx_writer.h"

#include <zip.h>

#include <filesystem>
#include <memory>

#include "shell/temp_files.h"

namespace orvik {

namespace fs = std::filesystem;

namespace {

constexpr int kTextWidthTwips = 9638;            // A4 less two 2 cm margins
constexpr int kLandscapeTextWidthTwips = 14570;  // A4 across less two 2 cm margins

// A4 page and margins, portrait or landscape.
std::string pageProperties(bool landscape) {
  return landscape ? "<w:pgSz w:w=\"16838\" w:h=\"11906\" w:orient=\"landscape\"/>"
                   : "<w:pgSz w:w=\"11906\" w:h=\"16838\"/>";
}

// A paragraph that ends a section (a portrait one, or the landscape one of a wide table); the
// next section starts on a new page.
std::string sectionEnd(bool landscape) {
  return "<w:p><w:pPr><w:sectPr>" + pageProperties(landscape) +
         "<w:pgMar w:top=\"1134\" w:right=\"1134\" w:bottom=\"1134\" w:left=\"1134\" w:header=\"567\" "
         "w:footer=\"567\" w:gutter=\"0\"/></w:sectPr></w:pPr></w:p>";
}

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
// halfPoints: the text size in half points; 0 keeps the document's 10.5 pt.
std::string run(const std::string& text, bool bold, int halfPoints = 0) {
  std::string r = "<w:r>";
  if (bold || halfPoints > 0) {
    r += "<w:rPr>";
    if (bold) r += "<w:b/>";
    if (halfPoints > 0) r += "<w:sz w:val=\"" + std::to_string(halfPoints) + "\"/>";
    r += "</w:rPr>";
  }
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

std::string paragraphXml(const std::string& text, bool bold, const char* align, int halfPoints = 0) {
  std::string p = "<w:p><w:pPr><w:jc w:val=\"" + std::string(align) + "\"/></w:pPr>";
  if (!text.empty()) p += run(text, bold, halfPoints);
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

const char* kDocumentEnd = "</w:body></w:document>";

// The body's last section properties (those of the last section).
std::string finalSection(bool landscape) {
  return "<w:sectPr>" + pageProperties(landscape) +
         "<w:pgMar w:top=\"1134\" w:right=\"1134\" w:bottom=\"1134\" w:left=\"1134\" w:header=\"567\" "
         "w:footer=\"567\" w:gutter=\"0\"/></w:sectPr>";
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Content ending with a wide table's landscape section: that section becomes the document's last
// one instead of leaving an empty portrait page after it. True when it did.
bool takeTrailingLandscape(std::string& body) {
  if (!endsWith(body, sectionEnd(true))) return false;
  body.erase(body.size() - sectionEnd(true).size());
  return true;
}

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
  const std::size_t n = info.fieldnames.size();
  std::vector<int> cols;
  for (const std::string& f : info.fieldnames) cols.push_back(t.fieldIndex(f));
  // The cells first: the columns are sized to what they hold.
  const std::vector<std::size_t> rows = t.viewRows();
  std::vector<std::vector<ExportCell>> cells;
  cells.reserve(rows.size());
  std::vector<int> widest(n, 2);  // character cells
  for (std::size_t c = 0; c < n; ++c)
    // Captions are bold, about a fifth wider than plain text.
    widest[c] = std::max(widest[c],
                         (textCells(c < info.columntitles.size() ? info.columntitles[c] : "") * 6 + 4) / 5);
  for (std::size_t r : rows) {
    std::vector<ExportCell> line;
    for (std::size_t c = 0; c < n; ++c) {
      line.push_back(cols[c] >= 0 ? exportCell(t, r, cols[c]) : ExportCell{});
      widest[c] = std::max(widest[c], textCells(line.back().text));
    }
    cells.push_back(std::move(line));
  }
  // 10.5 pt text: a digit of the usual serif faces (and their substitutes) is up to 140 twips
  // wide, a Chinese character 210 (counted as two cells); the cell margins take 216.
  auto widths = [&](int halfPoints) {
    std::vector<int> out;
    for (int w : widest) out.push_back((w * 140 * halfPoints + 20) / 21 + 260);
    return out;
  };
  auto sum = [](const std::vector<int>& v) {
    long total = 0;
    for (int w : v) total += w;
    return total;
  };
  int halfPoints = 21;
  std::vector<int> twips = widths(halfPoints);
  // The widths allow for the widest faces: a table a little wider than the portrait page still
  // fits it, slightly narrowed.
  const bool landscape = sum(twips) > kTextWidthTwips * 11 / 10;
  const int room = landscape ? kLandscapeTextWidthTwips : kTextWidthTwips;
  // Wider than even a landscape page: smaller text, down to 7 pt.
  while (sum(twips) > room && halfPoints > 14) twips = widths(--halfPoints);
  long needed = sum(twips);
  if (needed > room) {
    // Still too wide: the widths shrink in proportion.
    for (int& w : twips) w = static_cast<int>(static_cast<long>(w) * room / needed);
    needed = room;
  }
  const int cellSize = halfPoints == 21 ? 0 : halfPoints;
  // The table gets a landscape section of its own; what came before ends its portrait section
  // (a new document drops that end when nothing comes before). Right after another landscape
  // table there is nothing to end: a portrait section there would be an empty page.
  const std::string previousLandscape = sectionEnd(true);
  const bool afterLandscape = body_.size() >= previousLandscape.size() &&
                              body_.compare(body_.size() - previousLandscape.size(), previousLandscape.size(),
                                            previousLandscape) == 0;
  if (landscape && !afterLandscape) body_ += sectionEnd(false);
  paragraph(info.caption, true, true);
  if (n == 0) return;
  std::string x = "<w:tbl><w:tblPr><w:tblW w:w=\"" + std::to_string(needed) +
                  "\" w:type=\"dxa\"/><w:jc w:val=\"center\"/><w:tblBorders>";
  for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
    x += std::string("<w:") + side + " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>";
  x += "</w:tblBorders><w:tblLayout w:type=\"fixed\"/></w:tblPr><w:tblGrid>";
  for (int w : twips) x += "<w:gridCol w:w=\"" + std::to_string(w) + "\"/>";
  x += "</w:tblGrid>";
  auto cell = [&](std::size_t c, const std::string& text, bool bold, bool number) {
    std::string tc = "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(twips[c]) + "\" w:type=\"dxa\"/>";
    if (number) tc += "<w:noWrap/>";
    tc += "</w:tcPr>";
    if (!number) return tc + paragraphXml(text, bold, bold ? "center" : "left", cellSize) + "</w:tc>";
    // Digit-group blanks must not break a number across lines.
    std::string kept;
    for (char ch : text) kept += ch == ' ' ? std::string("\xC2\xA0") : std::string(1, ch);
    return tc + paragraphXml(kept, false, "right", cellSize) + "</w:tc>";
  };
  x += "<w:tr><w:trPr><w:tblHeader/></w:trPr>";
  for (std::size_t c = 0; c < n; ++c)
    x += cell(c, c < info.columntitles.size() ? info.columntitles[c] : "", true, false);
  x += "</w:tr>";
  for (const auto& line : cells) {
    x += "<w:tr><w:trPr><w:cantSplit/></w:trPr>";
    for (std::size_t c = 0; c < n; ++c)
      x += cell(c, line[c].text, false, line[c].kind == ExportCell::Kind::Number);
    x += "</w:tr>";
  }
  x += "</w:tbl>";
  body_ += x;
  // A paragraph after the table keeps following tables apart; after a landscape table it also
  // ends the table's section.
  body_ += landscape ? sectionEnd(true) : "<w:p/>";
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
  std::string body = content.bodyXml();
  if (startsWith(body, sectionEnd(false))) body.erase(0, sectionEnd(false).size());
  const bool landscapeEnd = takeTrailingLandscape(body);
  const std::string document = kDocumentHead + body + finalSection(landscapeEnd) + kDocumentEnd;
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
  // The document's last section may be a wide table's landscape one: new content that does not
  // start a section of its own ends it first. Content ending in a landscape section makes that
  // the last one.
  std::string before = doc->substr(0, *at), after = doc->substr(*at);
  const bool endsLandscape = after.find("w:orient=\"landscape\"") != std::string::npos;
  std::string body = content.bodyXml();
  const bool startsSection = startsWith(body, "<w:p><w:pPr><w:sectPr>");
  if (endsLandscape && !startsSection)
    body = sectionEnd(true) + body;
  else if (endsLandscape)
    body.replace(0, sectionEnd(false).size(), sectionEnd(true));
  // Content that starts by ending a section starts on a new page anyway.
  if (pageBreakFirst && !startsSection && !endsLandscape) {
    DocxContent pageBreak;
    pageBreak.pageBreak();
    body = pageBreak.bodyXml() + body;
  }
  const bool landscapeEnd = takeTrailingLandscape(body);
  // The document's own page settings stay unless a landscape section ends or ended it.
  if (const auto sect = after.find("<w:sectPr");
      sect != std::string::npos && (landscapeEnd || endsLandscape)) {
    const auto sectEnd = after.find("</w:sectPr>", sect);
    if (sectEnd != std::string::npos) after.replace(sect, sectEnd + 11 - sect, finalSection(landscapeEnd));
  }
  const std::string updated = before + body + after;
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
