/*
 * Writes DXF as alternating group-code and value lines in `lines`, in a classic or a Unicode
 * layout. The classic layout writes only what each call names; the Unicode layout adds a header,
 * handles, owner links and subclass markers, and supplies missing tables and standard entries when
 * TABLES ends, BLOCKS just before ENTITIES, and OBJECTS at the end. Calls must come in file order:
 * header, TABLES with beginTable, entries and endTable, ENTITIES with entity calls, then eof. Each
 * table's entry count and the handle seed are written as placeholders and patched through saved
 * line indexes.
 */
#include "graphics/dxf_writer.h"

#include <cmath>
#include <cstdint>

namespace orvik {

// Only these exact colour numbers get their own index; every other value, near shades included,
// becomes 7, and 0 becomes 8.
int dxfColour(long long colour) {
  switch (colour) {
    case 0:
      return 8;
    case 255:
      return 1;
    case 32768:
      return 3;
    case 32896:
      return 4;
    case 65535:
      return 2;
    case 16711680:
      return 5;
    case 16711935:
      return 6;
    default:
      return 7;
  }
}

namespace {

// One code point from UTF-8 at i (advanced); U+FFFD for a byte that starts no valid sequence.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  // The lead byte fixes the sequence length; a stray continuation byte or a byte from 0xF8 up
  // gives 0.
  int len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  // A bad lead byte or a sequence running past the end consumes only that one byte, so the bytes
  // after it are decoded afresh.
  if (len == 0 || i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    // A non-continuation byte inside the sequence also consumes only the lead byte, so every byte
    // after it is read again on its own.
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // The whole sequence is consumed before the range check, so an overlong form, a surrogate or a
  // value above U+10FFFF gives one U+FFFD: C0 80 decodes to 0, below the two-byte minimum 0x80.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  i += len;
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  return cp;
}

void appendEscape(std::string& out, unsigned unit) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\U+";
  // Always four upper-case hex digits, so only units up to 0xFFFF fit: 0xE9 gives \U+00E9.
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

// UTF-8 of one code point.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Valid UTF-8 on one line: invalid bytes become U+FFFD, line breaks (which would end the value) a space.
std::string validUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const char32_t cp = nextCodePoint(s, i);
    appendUtf8(out, cp == U'\r' || cp == U'\n' ? U' ' : cp);
  }
  return out;
}

std::string hexHandle(unsigned h) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Digits are added at the front, upper-case and without leading zeros; the do-while makes 0 give
  // "0", and 0x1A gives "1A".
  do {
    out.insert(out.begin(), kHex[h & 0xF]);
    h >>= 4;
  } while (h != 0);
  return out;
}

}  // namespace

// ASCII passes through unchanged and every other code point, U+FFFD for bad bytes included,
// becomes one or two escapes, so the result holds only ASCII.
std::string dxfText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t cp = nextCodePoint(utf8, i);
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x10000) {
      appendEscape(out, static_cast<unsigned>(cp));
    } else {
      // Beyond the basic plane: a UTF-16 surrogate pair, each half escaped.
      const unsigned v = static_cast<unsigned>(cp) - 0x10000;
      // For U+1F600, v = 0xF600, giving the halves 0xD83D and 0xDE00.
      appendEscape(out, 0xD800 + (v >> 10));
      appendEscape(out, 0xDC00 + (v & 0x3FF));
    }
  }
  return out;
}

LineTypeDef lineTypeDef(std::string_view name) {
  // The name is trimmed and upper-cased, so "dashed" matches; any other name gets the solid
  // definition. In a pattern a positive length is a dash, a negative one a gap and 0 a dot.
  const std::string n = upperCase(trim(name));
  if (n == "DASHED") return {"*DASHED,Dashed __ __ __ __ __ __ __ __ __ __ __ __ __ _", "A,.5,-.25"};
  if (n == "DOT") return {"*DOT,Dot . . . . . . . . . . . . . . . . . . . . . . . .", "A,0,-.25"};
  if (n == "DASHDOT") return {"*DASHDOT,Dash dot __ . __ . __ . __ . __ . __ . __ . __", "A,.5,-.25,0,-.25"};
  if (n == "DIVIDE")
    return {"*DIVIDE,Divide ____ . . ____ . . ____ . . ____ . . ____", "A,.5,-.25,0,-.25,0,-.25"};
  return {"*CONTINUOUS,Solid line", "A,"};
}

std::map<std::string, LineTypeDef> readLineTypeFile(const TStringList& lines) {
  std::map<std::string, LineTypeDef> out;
  std::string header;
  for (const std::string& raw : lines) {
    const std::string line = trim(raw);
    // The library pairs a "*NAME,description" header with the "A,…" pattern line after it; blank
    // lines and lines starting ";;" are skipped.
    if (line.empty() || line.rfind(";;", 0) == 0) continue;
    if (line[0] == '*') {
      header = line;
      continue;
    }
    // A pattern line with no header before it, and any line that is neither a header nor an A
    // pattern, is ignored.
    if (header.empty() || (line[0] != 'A' && line[0] != 'a')) continue;
    const TStringList elements = splitBy(line, ",");
    // Only simple patterns are kept: every element after the "A" must be a finite number, so a
    // pattern with a shape or text element, or with fewer than two elements, is dropped.
    bool simple = elements.size() >= 3;  // "A" and at least a dash and a gap
    for (std::size_t i = 1; simple && i < elements.size(); ++i) {
      const auto v = parseFloat(trim(elements[i]));
      simple = v && std::isfinite(*v);
    }
    if (simple) {
      // The key is the upper-cased text between "*" and the first comma, or the whole rest of the
      // header when there is no comma; a later definition of a name replaces an earlier one.
      std::string name = upperCase(trim(header.substr(1, header.find(',') - 1)));
      if (!name.empty()) out[name] = {header, line};
    }
    // A header serves one pattern line only, whether it was kept or not; a further pattern line
    // needs its own header.
    header.clear();
  }
  return out;
}

// Any screen style other than these four maps to Continuous.
std::string lineTypeName(std::string_view screenStyle) {
  if (screenStyle == "虚线") return "DASHED";
  if (screenStyle == "点线") return "DOT";
  if (screenStyle == "点划线") return "DASHDOT";
  if (screenStyle == "双点划线") return "DIVIDE";
  return "Continuous";
}

// Every name and text written to a table or entity passes through here, so the layout alone
// decides the encoding.
std::string TDxfWriter::stored(std::string_view utf8) const {
  return unicode() ? validUtf8(utf8) : dxfText(utf8);
}

namespace {

// Handles of the structure every file of the Unicode layout holds; the drawing's own entries and
// entities take handles from 0x20 on.
enum FixedHandle : unsigned {
  kBlockRecordTable = 0x1,
  kLayerTable = 0x2,
  kStyleTable = 0x3,
  kLineTypeTable = 0x5,
  kViewTable = 0x6,
  kUcsTable = 0x7,
  kViewportTable = 0x8,
  kAppIdTable = 0x9,
  kDimStyleTable = 0xA,
  kRootDictionary = 0xC,
  kGroupDictionary = 0xD,
  kLayerZero = 0x10,
  kStyleStandard = 0x11,
  kAppIdAcad = 0x12,
  kLineTypeByBlock = 0x14,
  kLineTypeByLayer = 0x15,
  kLineTypeContinuous = 0x16,
  kDimStyleStandard = 0x17,
  kModelSpaceRecord = 0x18,
  kPaperSpaceRecord = 0x19,
  kModelSpaceBlock = 0x1A,
  kModelSpaceBlockEnd = 0x1B,
  kPaperSpaceBlock = 0x1C,
  kPaperSpaceBlockEnd = 0x1D,
};

struct TableKind {
  const char* name;
  unsigned handle;
  const char* recordMarker;
};
// The symbol tables in the order of the file.
constexpr TableKind kTables[] = {
    {"VPORT", kViewportTable, "AcDbViewportTableRecord"},
    {"LTYPE", kLineTypeTable, "AcDbLinetypeTableRecord"},
    {"LAYER", kLayerTable, "AcDbLayerTableRecord"},
    {"STYLE", kStyleTable, "AcDbTextStyleTableRecord"},
    {"VIEW", kViewTable, "AcDbViewTableRecord"},
    {"UCS", kUcsTable, "AcDbUCSTableRecord"},
    {"APPID", kAppIdTable, "AcDbRegAppTableRecord"},
    {"DIMSTYLE", kDimStyleTable, "AcDbDimStyleTableRecord"},
    {"BLOCK_RECORD", kBlockRecordTable, "AcDbBlockTableRecord"},
};

// nullptr for a name outside the nine tables; beginTable then gives such a table a counter handle.
const TableKind* tableKind(std::string_view name) {
  for (const TableKind& t : kTables)
    if (name == t.name) return &t;
  return nullptr;
}

// The standard entry's handle for a table and an upper-cased entry name; 0 for any other entry.
unsigned standardEntryHandle(std::string_view table, std::string_view name) {
  struct Entry {
    const char* table;
    const char* name;
    unsigned handle;
  };
  static constexpr Entry kEntries[] = {
      {"LAYER", "0", kLayerZero},
      {"LTYPE", "BYBLOCK", kLineTypeByBlock},
      {"LTYPE", "BYLAYER", kLineTypeByLayer},
      {"LTYPE", "CONTINUOUS", kLineTypeContinuous},
      {"STYLE", "STANDARD", kStyleStandard},
      {"APPID", "ACAD", kAppIdAcad},
      {"DIMSTYLE", "STANDARD", kDimStyleStandard},
      {"BLOCK_RECORD", "*MODEL_SPACE", kModelSpaceRecord},
      {"BLOCK_RECORD", "*PAPER_SPACE", kPaperSpaceRecord},
  };
  // Names must arrive upper-cased; tableEntry upper-cases them, so "Continuous" finds its fixed
  // handle.
  for (const Entry& e : kEntries)
    if (table == e.table && name == e.name) return e.handle;
  return 0;
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& n : names)
    if (n == name) return true;
  return false;
}

}  // namespace

// The classic layout writes nothing and returns 0. A fixed handle of 0 means the next counter
// value; the handle is written under the given code and returned so callers can name it as an
// owner.
unsigned TDxfWriter::handle(unsigned fixed, int code) {
  if (!unicode()) return 0;
  const unsigned h = fixed != 0 ? fixed : nextHandle_++;
  pair(code, hexHandle(h));
  return h;
}

void TDxfWriter::subclass(std::string_view marker) {
  if (unicode()) pair(100, marker);
}

// The classic layout gets only the entity type. In the Unicode layout the new handle is returned
// so POLYLINE can own its VERTEX and SEQEND entities; owner 0 means model space.
unsigned TDxfWriter::entity(std::string_view kind, unsigned owner) {
  pair(0, kind);
  if (!unicode()) return 0;
  const unsigned h = handle();
  pair(330, hexHandle(owner != 0 ? owner : kModelSpaceRecord));
  subclass("AcDbEntity");
  return h;
}

// The upper-cased name picks the fixed handle of a standard entry and is recorded so
// standardEntries does not add it twice; the count becomes the table's group 70 value at endTable.
// In the classic layout only the type is written and nothing is counted.
void TDxfWriter::tableEntry(std::string_view kind, std::string_view name) {
  pair(0, kind);
  if (!unicode()) return;
  const std::string upper = upperCase(std::string(name));
  handle(standardEntryHandle(table_, upper),
         table_ == "DIMSTYLE" ? 105 : 5);  // group 105 for dimension styles
  pair(330, hexHandle(tableHandle_));
  subclass("AcDbSymbolTableRecord");
  if (const TableKind* t = tableKind(table_)) subclass(t->recordMarker);
  tableNames_.push_back(upper);
  ++tableEntries_;
}

// The classic layout has no header. $HANDSEED is written as "0" and its value line remembered, so
// eof can put the next free handle there.
void TDxfWriter::header() {
  if (!unicode()) return;
  beginSection("HEADER");
  pair(9, "$ACADVER");
  pair(1, "AC1021");
  pair(9, "$DWGCODEPAGE");
  pair(3, "ANSI_936");
  pair(9, "$HANDSEED");
  pair(5, "0");
  handseedLine_ = lines.size() - 1;
  endSection();
  beginSection("CLASSES");
  endSection();
}

void TDxfWriter::pair(int code, std::string_view value) {
  lines.push_back(std::to_string(code));
  lines.emplace_back(value);
}

void TDxfWriter::pair(int code, double value, int decimals) { pair(code, fmtFixed(value, decimals)); }

void TDxfWriter::beginSection(std::string_view name) {
  // In the Unicode layout BLOCKS must precede ENTITIES; if no TABLES section was written yet, an
  // empty one is opened first and endSection fills it with every table.
  if (unicode() && name == "ENTITIES" && !blocksWritten_) {
    if (tablesWritten_.empty()) {
      beginSection("TABLES");
      endSection();
    }
    blocks();
  }
  pair(0, "SECTION");
  pair(2, name);
  section_ = name;
}

void TDxfWriter::endSection() {
  // Each of the nine tables the caller did not write is added after the written ones, in kTables
  // order, with its standard entries.
  if (unicode() && section_ == "TABLES")
    for (const TableKind& t : kTables)
      if (!contains(tablesWritten_, t.name)) {
        beginTable(t.name);
        endTable();
      }
  pair(0, "ENDSEC");
  section_.clear();
}

// Resets the per-table state: the names seen, the entry count and, in the Unicode layout, the line
// of the group 70 value that endTable overwrites.
void TDxfWriter::beginTable(std::string_view name) {
  table_ = name;
  tableNames_.clear();
  tableEntries_ = 0;
  pair(0, "TABLE");
  pair(2, name);
  // The classic layout keeps a count of 0 for every table.
  if (!unicode()) {
    pair(70, "0");
    return;
  }
  const TableKind* t = tableKind(name);
  // A table outside kTables gets a counter handle.
  tableHandle_ = handle(t ? t->handle : 0);
  pair(330, "0");
  subclass("AcDbSymbolTable");
  pair(70, "0");
  tableCountLine_ = lines.size() - 1;
  if (name == "DIMSTYLE") {
    subclass("AcDbDimStyleTable");
    pair(71, "0");
  }
  tablesWritten_.emplace_back(name);
}

// Adds the entries the Unicode layout needs but the caller did not write, comparing upper-case
// names, so a caller's own "Standard" style or layer "0" is kept. Each added entry goes through
// tableEntry and so counts toward the table's total.
void TDxfWriter::standardEntries(const std::string& table) {
  auto missing = [&](std::string_view upper) { return !contains(tableNames_, upper); };
  if (table == "LTYPE") {
    for (const char* n : {"ByBlock", "ByLayer", "Continuous"})
      if (missing(upperCase(n))) {
        tableEntry("LTYPE", n);
        pair(2, n);
        pair(70, "0");
        pair(3, n == std::string_view("Continuous") ? "Solid line" : "");
        pair(72, "65");
        pair(73, "0");
        pair(40, "0.0");
      }
  } else if (table == "LAYER") {
    if (missing("0")) layer("0", 0xFFFFFF, "Continuous");
  } else if (table == "STYLE") {
    if (missing("STANDARD")) style("Standard", "txt");
  } else if (table == "APPID") {
    if (missing("ACAD")) {
      tableEntry("APPID", "ACAD");
      pair(2, "ACAD");
      pair(70, "0");
    }
  } else if (table == "DIMSTYLE") {
    if (missing("STANDARD")) {
      tableEntry("DIMSTYLE", "Standard");
      pair(2, "Standard");
      pair(70, "0");
    }
  } else if (table == "BLOCK_RECORD") {
    for (const char* n : {"*Model_Space", "*Paper_Space"})
      if (missing(upperCase(n))) {
        tableEntry("BLOCK_RECORD", n);
        pair(2, n);
        pair(70, "0");
        pair(280, "1");
        pair(281, "0");
      }
  }
}

void TDxfWriter::endTable() {
  if (unicode()) {
    // The standard entries go in first so the count patched into the group 70 line includes them.
    standardEntries(table_);
    lines[tableCountLine_] = std::to_string(tableEntries_);
  }
  pair(0, "ENDTAB");
  table_.clear();
}

// Model and paper space are written as empty blocks with fixed handles, each BLOCK and ENDBLK
// owned by its block record; the paper-space ones also carry group 67 = 1.
void TDxfWriter::blocks() {
  blocksWritten_ = true;
  beginSection("BLOCKS");
  struct Space {
    const char* name;
    unsigned record, begin, end;
    bool paper;
  };
  for (const Space& s :
       {Space{"*Model_Space", kModelSpaceRecord, kModelSpaceBlock, kModelSpaceBlockEnd, false},
        Space{"*Paper_Space", kPaperSpaceRecord, kPaperSpaceBlock, kPaperSpaceBlockEnd, true}}) {
    // BLOCK and ENDBLK begin alike: handle, owner (the block record), layer "0".
    auto begin = [&](const char* kind, unsigned h) {
      pair(0, kind);
      handle(h);
      pair(330, hexHandle(s.record));
      subclass("AcDbEntity");
      if (s.paper) pair(67, "1");
      pair(8, "0");
    };
    begin("BLOCK", s.begin);
    subclass("AcDbBlockBegin");
    pair(2, s.name);
    pair(70, "0");
    pair(10, "0.0");
    pair(20, "0.0");
    pair(30, "0.0");
    pair(3, s.name);
    pair(1, "");
    begin("ENDBLK", s.end);
    subclass("AcDbBlockEnd");
  }
  endSection();
}

// The root dictionary holds one ACAD_GROUP entry pointing at the group dictionary, which names the
// root as its owner.
void TDxfWriter::objects() {
  beginSection("OBJECTS");
  pair(0, "DICTIONARY");
  handle(kRootDictionary);
  pair(330, "0");
  subclass("AcDbDictionary");
  pair(281, "1");
  pair(3, "ACAD_GROUP");
  pair(350, hexHandle(kGroupDictionary));
  pair(0, "DICTIONARY");
  handle(kGroupDictionary);
  pair(330, hexHandle(kRootDictionary));
  subclass("AcDbDictionary");
  pair(281, "1");
  endSection();
}

void TDxfWriter::eof() {
  if (unicode()) {
    // A Unicode file always gets an ENTITIES section, and through it BLOCKS, even when the caller
    // wrote no entities, then OBJECTS.
    if (!blocksWritten_) {
      beginSection("ENTITIES");
      endSection();
    }
    objects();
  }
  // Patched last, after every handle has been taken, so the seed is the next free handle;
  // handseedLine_ stays 0 in the classic layout, which has no header.
  if (handseedLine_ != 0) lines[handseedLine_] = hexHandle(nextHandle_);
  pair(0, "EOF");
}

// Only the centre (cx, cy) and height h vary; the aspect ratio 2.0 in group 41 is the one
// dxfViewOf fits the height to.
void TDxfWriter::vport(double cx, double cy, double h) {
  tableEntry("VPORT", "*ACTIVE");
  pair(2, "*ACTIVE");
  pair(70, "0");
  pair(10, "0.0");
  pair(20, "0.0");
  pair(11, "1.0");
  pair(21, "1.0");
  pair(12, cx);
  pair(22, cy);
  pair(13, "0.0");
  pair(23, "0.0");
  pair(14, "10.0");
  pair(24, "10.0");
  pair(15, "10.0");
  pair(25, "10.0");
  pair(16, "0.0");
  pair(26, "0.0");
  pair(36, "1.0");
  pair(17, "0.0");
  pair(27, "0.0");
  pair(37, "0.0");
  pair(40, h);
  pair(41, "2.0");
  pair(42, "50.0");
  pair(43, "0.0");
  pair(44, "0.0");
  pair(50, "0.0");
  pair(51, "0.0");
  pair(71, "0");
  pair(72, "100");
  pair(73, "1");
  pair(74, "3");
  pair(75, "0");
  pair(76, "0");
  pair(77, "0");
  pair(78, "0");
}

void TDxfWriter::ltype(const LineTypeDef& def) {
  // Header "*NAME,description"; pattern "A,e1,e2,…".
  const TStringList head = splitBy(def.header, ",");
  std::string name = head.empty() ? "" : head[0];
  if (!name.empty() && name[0] == '*') name.erase(0, 1);
  // The description is everything after the first comma, further commas included.
  const std::size_t comma = def.header.find(',');
  const std::string description = comma == std::string::npos ? "" : def.header.substr(comma + 1);
  TStringList elements = splitBy(def.pattern, ",");
  if (!elements.empty()) elements.erase(elements.begin());  // the leading "A"
  double total = 0.0;
  // The pattern length is the sum of absolute element lengths: "A,.5,-.25,0,-.25" gives 1.0 with 4
  // elements.
  for (const std::string& e : elements) total += std::fabs(textToFloat(e));
  tableEntry("LTYPE", name);
  pair(2, name);
  pair(70, "0");
  pair(3, description);
  pair(72, "65");
  // A solid line ("A,") has no pattern; the classic layout still counts its one empty element.
  pair(73, unicode() && elements.size() < 2 ? std::string("0") : std::to_string(elements.size()));
  pair(40, total, 2);
  // Element groups are written only for a real pattern; the lone empty element of a solid line
  // writes none.
  if (elements.size() >= 2)
    for (const std::string& e : elements) {
      pair(49, e);
      if (unicode()) pair(74, "0");  // a plain dash, no shape or text in it
    }
}

void TDxfWriter::layer(std::string_view name, long long colour, std::string_view lineType) {
  // The name goes through stored for both the table entry and group 2, so the two always match.
  tableEntry("LAYER", stored(name));
  pair(2, stored(name));
  pair(70, "0");
  // A layer always writes its colour index, so colour 0 gives 8.
  pair(62, std::to_string(dxfColour(colour)));
  pair(6, lineType);
}

void TDxfWriter::style(std::string_view name, std::string_view font) {
  tableEntry("STYLE", stored(name));
  pair(2, stored(name));
  pair(70, "0");
  pair(40, "0.0");
  pair(41, "1.0");
  pair(50, "0.0");
  pair(71, "0");
  pair(42, "2.5");
  pair(3, stored(font));
  pair(4, "");
}

void TDxfWriter::point(std::string_view layer, long long colour, double X, double Y) {
  entity("POINT");
  pair(8, stored(layer));
  // Colour 0 writes no colour group, so the point takes its layer's colour.
  if (colour != 0) pair(62, std::to_string(dxfColour(colour)));
  subclass("AcDbPoint");
  pair(10, X);
  pair(20, Y);
  pair(30, "0");
}

void TDxfWriter::line(std::string_view layer, long long colour, double X1, double Y1, double X2, double Y2) {
  entity("LINE");
  pair(8, stored(layer));
  if (colour != 0) pair(62, std::to_string(dxfColour(colour)));
  pair(48, 1.0);
  subclass("AcDbLine");
  pair(10, X1);
  pair(20, Y1);
  pair(30, "0");
  pair(11, X2);
  pair(21, Y2);
  pair(31, "0");
}

void TDxfWriter::arc(std::string_view layer, long long colour, double cX, double cY, double r,
                     double startDeg, double endDeg) {
  entity("ARC");
  pair(8, stored(layer));
  if (colour != 0) pair(62, std::to_string(dxfColour(colour)));
  pair(48, 1.0);
  subclass("AcDbCircle");
  pair(10, cX);
  pair(20, cY);
  pair(30, "0");
  pair(40, r);
  subclass("AcDbArc");
  pair(50, startDeg, 8);
  pair(51, endDeg, 8);
}

void TDxfWriter::text(std::string_view layer, long long colour, double X, double Y, double height,
                      std::string_view text) {
  entity("TEXT");
  pair(8, stored(layer));
  // TEXT writes the colour group even for 0, which gives index 8 rather than the layer's colour.
  pair(62, std::to_string(dxfColour(colour)));
  subclass("AcDbText");
  pair(10, X);
  pair(20, Y);
  pair(30, "0");
  pair(40, height);
  pair(1, stored(text));
  pair(50, 0.0, 8);
  subclass("AcDbText");  // the second marker, before the (default) alignment groups
}

void TDxfWriter::mtext(std::string_view layer, long long colour, double X, double Y, double height,
                       double width, std::string_view content) {
  entity("MTEXT");
  pair(8, stored(layer));
  if (colour != 0) pair(62, std::to_string(dxfColour(colour)));
  subclass("AcDbMText");
  pair(10, X);
  pair(20, Y);
  pair(30, "0");
  pair(40, height);
  pair(41, width);
  pair(71, "1");  // attached at the top left
  pair(72, "1");  // left to right
  // At most 250 bytes a value: leading chunks as group 3, the rest as group 1, never splitting a
  // character.
  std::string rest = stored(content);
  // For example, 600 bytes give two group 3 values of 250 bytes and a group 1 of 100.
  constexpr std::size_t kChunk = 250;
  while (rest.size() > kChunk) {
    // When the byte at the cut is a UTF-8 continuation byte, the cut moves back to that
    // character's lead byte, so the character stays whole in the next chunk.
    std::size_t cut = kChunk;
    while (cut > 0 && (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80) --cut;
    pair(3, rest.substr(0, cut));
    rest.erase(0, cut);
  }
  pair(1, rest);
}

void TDxfWriter::polyline(std::string_view layer, long long colour, const coor2s& vertices,
                          double lineTypeScale) {
  // The layer name is encoded once and reused for the POLYLINE, each VERTEX and the SEQEND.
  const std::string l = stored(layer);
  // This handle owns the vertices and the SEQEND; in the classic layout it is 0 and entity ignores
  // it.
  const unsigned owner = entity("POLYLINE");
  pair(8, l);
  if (colour != 0) pair(62, std::to_string(dxfColour(colour)));
  // The two layouts put groups 66 and 48 in different orders; 66 = 1 says vertices follow.
  if (unicode()) {
    pair(48, lineTypeScale);
    subclass("AcDb2dPolyline");
    pair(66, "1");
  } else {
    pair(66, "1");
    pair(48, lineTypeScale);
  }
  // The polyline's own point is always the origin; the vertices carry the coordinates.
  pair(10, "0");
  pair(20, "0");
  pair(30, "0");
  for (const coor_2& v : vertices) {
    entity("VERTEX", owner);
    pair(8, l);
    subclass("AcDbVertex");
    subclass("AcDb2dVertex");
    pair(10, v.x);
    pair(20, v.y);
    pair(30, "0.0");
  }
  entity("SEQEND", owner);
  pair(8, l);
}

void TDxfWriter::bezierSpline(std::string_view layer, long long colour, const coor2s& controlPoints) {
  const std::size_t segments = controlPoints.size() / 3;
  // Only the Unicode layout has SPLINE, and only a full chain of 3n + 1 points is written;
  // anything else writes nothing at all.
  if (!unicode() || segments == 0 || controlPoints.size() != 3 * segments + 1) return;
  entity("SPLINE");
  pair(8, stored(layer));
  if (colour != 0) pair(62, std::to_string(dxfColour(colour)));
  subclass("AcDbSpline");
  pair(210, "0.0");
  pair(220, "0.0");
  pair(230, "1.0");
  pair(70, "8");  // planar
  pair(71, "3");  // cubic
  // Knot count is control points plus order 4: 7 points give 11 knots, 0 0 0 0 1 1 1 2 2 2 2.
  pair(72, std::to_string(controlPoints.size() + 4));
  pair(73, std::to_string(controlPoints.size()));
  pair(74, "0");
  pair(42, "0.0000000001");
  pair(43, "0.0000000001");
  // Knots 0 0 0 0, 1 1 1, 2 2 2, …, n n n n: each segment a Bézier of its own four points.
  for (int k = 0; k < 4; ++k) pair(40, "0.0");
  // Interior knots are tripled so each segment keeps its own four Bézier control points.
  for (std::size_t s = 1; s < segments; ++s)
    for (int k = 0; k < 3; ++k) pair(40, static_cast<double>(s), 1);
  for (int k = 0; k < 4; ++k) pair(40, static_cast<double>(segments), 1);
  for (const coor_2& c : controlPoints) {
    pair(10, c.x);
    pair(20, c.y);
    pair(30, "0");
  }
}

}  // namespace orvik
