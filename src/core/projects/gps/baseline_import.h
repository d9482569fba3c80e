// Baseline vectors into the GPS project: the extractors of the vendors' processing reports (each a
// function from text lines to vector lines plus findings), the vector text line itself, the
// antenna-height correction, and the transfer of vector lines into the 3-D vector table, from
// plain text, the clipboard and the baseline library.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/point_types.h"
#include "projects/gps/gps_options.h"
#include "shell/msg_lines.h"
#include "shell/table.h"

namespace orvik {

class TGPSDM;

// One baseline as a vector text line carries it (`tvectordata`).
struct VectorLine {
  std::string from, to;
  double dx = 0, dy = 0, dz = 0;                                // m
  double dxx = 0, dyy = 0, dzz = 0, dxy = 0, dxz = 0, dyz = 0;  // covariance in the chosen unit
  std::string session;
  std::string status = "3";    // "3" a 3-D vector, "2" a plane vector
  double x = 0, y = 0, z = 0;  // the start point: geocentric X, Y, Z or B, L (d.mmss) and H
};

// True when (x, y, z) is a geocentric point; smaller ones are B, L (d.mmss) and H.
bool isGeocentric(double x, double y, double z);
// A line of at least 16 ","-fields (missing ones read as 0; field 13 ignored). Nothing, with the
// reason in why, when a name is empty or a number does not read.
std::optional<VectorLine> parseVectorLine(std::string_view line, std::string* why = nullptr);
// start, end, DX, DY, DZ (4 decimals), six covariances (7), session, status, x, y (9), z (4).
std::string formatVectorLine(const VectorLine& v);

// Something an extractor or import found in its input: file, 1-based line (0: the whole file).
struct ImportFinding {
  std::string file;
  int line = 0;
  std::string message;
};
// "file:第N行:message".
std::string describeFinding(const ImportFinding& f);
// Each finding as a red line of the message pane.
void addFindingLines(MsgLines& out, const std::vector<ImportFinding>& findings);

struct ExtractionResult {
  TStringList lines;  // vector text lines
  std::vector<ImportFinding> findings;
  MsgLines messages;  // what the window shows (counts, quality warnings)
  void append(const ExtractionResult& more);
};

enum class ReportFormat { Pinnacle, Leica, Trimble, Cosa };
// "pinnacle", "lgo", "tgo", "cosa" (any case).
std::optional<ReportFormat> reportFormatFromName(std::string_view name);

// The observation session proposed for a report: the last 5 characters of its name without
// folder and extension.
std::string proposedSession(const std::string& file);

// Each extractor reads the decoded lines of one report; `file` names it in findings and messages.
ExtractionResult extractPinnacle(const TStringList& text, const std::string& file, const std::string& session,
                                 const BaselineImportSettings& s);
ExtractionResult extractLeica(const TStringList& text, const std::string& file, const std::string& session,
                              const BaselineImportSettings& s);
ExtractionResult extractTrimble(const TStringList& text, const std::string& file,
                                const BaselineImportSettings& s);
// sessionCounter is shared by all files of one run (it starts at 0).
ExtractionResult extractCosa(const TStringList& text, const std::string& file,
                             const BaselineImportSettings& s, int& sessionCounter);

// The session a report's vectors get: asked with the proposal (the window's input box), or the
// proposal itself when no one is asked.
using SessionAsker = std::function<std::string(const std::string& file, const std::string& proposal)>;

// The extraction driver on a list of report files (UTF-8 or GBK): a missing or unreadable file
// is a finding ("… 文件不存在") and the others are still read.
ExtractionResult extractReports(ReportFormat f, const TStringList& files, const BaselineImportSettings& s,
                                const SessionAsker& askSession = nullptr);

// --- antenna heights ---
struct AntennaInstrument {
  std::string serial, antname;
  double offR = 0;  // horizontal offset of the slant-height mark from the antenna axis, m
  double offH = 0;  // phase reference above that mark, m
};
struct AntennaHeight {
  std::string pname;
  double antslope = 0;  // slant height, m
  std::string serial;
  std::string sessn;
};
// "仪器库": serial, antenna name, offR, offH separated by blanks or tabs.
std::vector<AntennaInstrument> readInstrumentLibrary(const TStringList& lines,
                                                     std::vector<ImportFinding>* findings = nullptr,
                                                     const std::string& file = "");
// "天线高度": a line of one field names the session of the lines after it; others are
// point, slant height[, instrument serial].
std::vector<AntennaHeight> readAntennaHeights(const TStringList& lines,
                                              std::vector<ImportFinding>* findings = nullptr,
                                              const std::string& file = "");
// The vertical antenna height of a point in a session; nothing when it has no entry there.
std::optional<double> verticalAntennaHeight(const std::vector<AntennaHeight>& heights,
                                            const std::vector<AntennaInstrument>& instruments,
                                            const std::string& session, const std::string& point);

struct AntennaCorrection {
  TStringList lines;    // the rewritten vector lines
  TStringList missing;  // "session,start,end" of vectors with a zero height at one end
  std::vector<ImportFinding> findings;
  MsgLines messages;
};
// "修改向量天线高度": every vector line reduced from antenna to mark on WGS 84.
AntennaCorrection correctAntennaHeights(const TStringList& vectorLines,
                                        const std::vector<AntennaHeight>& heights,
                                        const std::vector<AntennaInstrument>& instruments);

// --- into the 3-D vector table ---
struct VectorTableImport {
  int appended = 0;
  int replaced = 0;
  std::vector<ImportFinding> findings;
};
// Each non-empty line (a "//" comment removed) with more than 10 fields, split at tabs and commas
// or else at blanks: this, that, DX, DY, DZ, Dxx, Dyy, Dzz, Dxy, Dxz, Dyz[, sessn[, status]].
// Lines whose numbers do not read are findings. With overwrite a row with the same ends (in either
// direction) and session is replaced instead of a new one appended.
VectorTableImport appendVectorLines(Table& vectors, const TStringList& lines, const std::string& file,
                                    bool overwrite);
// "导入到表" "2维": each vector line (with its start point) onto the working projection (the
// sheet's ellipsoid and central meridian, createEllipse(true)): plane ends, DX, DY, S and the plane
// covariance J2·Q_BL·J2ᵀ appended to ado_vct2d. "BLH": the same ends as ΔB, ΔL (d.mmss), ΔH with
// the covariance J1·D·J1ᵀ appended to ADO_BLHvct. Lines without a start point are findings.
VectorTableImport appendPlaneVectors(TGPSDM& dm, const TStringList& lines,
                                     const std::string& file = "");
VectorTableImport appendBLHVectors(TGPSDM& dm, const TStringList& lines, const std::string& file = "");

// The rows of ADO_vct renumbered 1, 2, … ("添加序号").
void orderVctNum(Table& vectors);

// The baseline library: lines this,that,dx,dy,dz,dxx,dyy,dzz,dxy,dxz,dyz,sessn. Each table row
// is matched with the library row of the same start, end and session, else the one with the ends
// swapped (DX, DY, DZ then change sign). toLibrary copies the table's values into the library
// lines, otherwise the library's into the table; a value is written only when it differs.
// Returns the number of vectors with a change.
int updateVctLib(Table& vectors, TStringList& library, bool toLibrary,
                 std::vector<ImportFinding>* findings = nullptr, const std::string& libraryFile = "");

}  // namespace orvik
