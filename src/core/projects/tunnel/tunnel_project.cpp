/*
 * Implements the tunnel project: setting options by name, saving and opening its five tables,
 * splitting survey text into sections, and analysing sections or single points against the design
 * profile in force at their chainage. analyseSection finds a chainage and a reference point with a
 * bearing, and toSectionPlane turns the points into S, H. It may reverse them to run clockwise;
 * designLineAt then places the profile at the grade-line height, and analysePoints and breakAreas
 * fill in the results. compareProfile repeats the last step for points already in the plane, at a
 * given height. Both go through designProfileAt, which picks the edited profile or the library.
 */
#include "projects/tunnel/tunnel_project.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/angles.h"
#include "base/text_helpers.h"
#include "projects/road/road_commands.h"
#include "projects/tunnel/section_tools.h"
#include "shell/option_bindings.h"
#include "shell/project_file.h"

namespace orvik {

namespace {

// Built once on first use; imgSize is bound with the limits 10 and 4000.
const std::vector<OptionBinding<TpOptions>>& bindings() {
  static const std::vector<OptionBinding<TpOptions>> b = {
      boolOption<TpOptions>("firstLastPointToNearestLine", &TpOptions::firstLastPointToNearestLine),
      boolOption<TpOptions>("autoClockWise", &TpOptions::autoClockWise),
      textOption<TpOptions>("despath", &TpOptions::despath),
      intOption<TpOptions>("imgSize", &TpOptions::imgSize, 10, 4000),
  };
  return b;
}

// Upper-casing first makes the mark case-insensitive, so "cha-" also starts a section.
bool hasChainageMark(const std::string& line) { return upperCase(line).find("CHA-") != std::string::npos; }

}  // namespace

bool setTpOption(TpOptions& o, std::string_view name, std::string_view value, std::string* error) {
  return setBoundOption(bindings(), o, name, value, error);
}

bool TpProject::saveContent(const std::string& fname, MsgLines& out) {
  ProjectWriter w;
  // The order must match the table list in openPrjFile, because blocks are read back by position.
  w.table(road.dm.ado_elm).table(road.dm.ADO_i).table(designProfile).table(library).table(road.dm.ADO_CHNdef);
  const std::string target = withExtension(fname, kTunnelProjectExt);
  const ContainerResult r = w.save(target);
  if (!r) {
    addMsg(out, "保存项目失败: " + r.error, MsgColor::Red);
    return false;
  }
  fileName = target;
  return true;
}

bool TpProject::openPrjFile(const std::string& fname, MsgLines& out) {
  // Everything loads into fresh objects, so a failed read or a throwing loadJson leaves the open
  // project untouched; they are moved in only after all five tables loaded.
  TunnelRoad freshRoad;
  Table freshProfile = makeDesignProfileTable("ADO_designprofile");
  Table freshLibrary = makeDesignLibraryTable();
  const std::vector<Table*> tables = {&freshRoad.dm.ado_elm, &freshRoad.dm.ADO_i, &freshProfile,
                                      &freshLibrary, &freshRoad.dm.ADO_CHNdef};
  const ContainerBlocks c = readProjectBlocks(fname, tables.size());
  if (!c.ok) return addOpenFailure(out, kTunnelOpenFailed, fname, c.error);
  try {
    for (std::size_t i = 0; i < tables.size(); ++i) tables[i]->loadJson(c.blocks[i], fname);
  } catch (const std::exception& e) {
    return addOpenFailure(out, kTunnelOpenFailed, fname, e.what());
  }
  road = std::move(freshRoad);
  designProfile = std::move(freshProfile);
  library = std::move(freshLibrary);
  fileName = fname;
  // The road is prepared only when it has elements; the "loaded" line appears only when prepare
  // succeeds.
  if (!road.dm.ado_elm.empty() && road.prepare(out))
    addMsg(out, std::string("线路中线: ") + kTunnelRoadLoaded);
  return true;
}

std::string TpProject::folder() const {
  return fileName.empty() ? std::string() : std::filesystem::path(fileName).parent_path().string();
}

std::vector<SurveyedSection> parseSurveyText(const TStringList& lines, MsgLines& out) {
  std::vector<SurveyedSection> sections;
  std::optional<SurveyedSection> current;
  // A group without points is dropped here; the size check after the loop drops one-point groups
  // too.
  auto finish = [&] {
    if (current && !current->points.empty()) sections.push_back(std::move(*current));
    current.reset();
  };
  bool first = true;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int lineNo = static_cast<int>(i + 1);
    const std::string line = trim(lines[i]);
    if (line.empty()) continue;
    const bool header = hasChainageMark(line);
    // A first non-empty line without "CHA-" opens an implicit "*" section and is then read below
    // as a point. So current is always set by the time a point is pushed.
    if (first && !header) {
      current = SurveyedSection{"*", std::nullopt, {}, lineNo};
    }
    first = false;
    const TStringList f = splitBy(line, ",");
    if (header) {
      finish();
      SurveyedSection s;
      s.line = lineNo;
      // With five fields the fifth holds the mark, otherwise the text from "CHA-" on.
      // "0,100,200,50,CHA-K1+200" gives f[4] = "CHA-K1+200" and chainageText "K1+200".
      const std::string mark = f.size() >= 5 ? f[4] : line.substr(upperCase(line).find("CHA-"));
      s.chainageText = trim(mark.substr(mark.find('-') + 1));
      if (s.chainageText.empty()) s.chainageText = "*";
      const auto x = f.size() > 1 ? parseFloat(trim(f[1])) : std::nullopt;
      const auto y = f.size() > 2 ? parseFloat(trim(f[2])) : std::nullopt;
      const auto h = f.size() > 3 ? parseFloat(trim(f[3])) : std::nullopt;
      // A station needs both X and Y; a missing H becomes 0.
      if (x && y) s.station = coor_3{*x, *y, h.value_or(0.0)};
      current = std::move(s);
      continue;
    }
    std::optional<double> v[3];
    // Fields are parsed only when there are at least four, so short lines never index past f.
    for (int k = 0; k < 3 && f.size() >= 4; ++k) v[k] = parseFloat(trim(f[k + 1]));
    if (f.size() < 4 || !v[0] || !v[1] || !v[2] || !std::isfinite(*v[0]) || !std::isfinite(*v[1]) ||
        !std::isfinite(*v[2])) {
      addMsg(out, "第" + std::to_string(lineNo) + "行: 不是 点号,X,Y,H 格式的测点，已跳过: " + line,
             MsgColor::Red);
      continue;
    }
    current->points.push_back({trim(f[0]), *v[0], *v[1], *v[2]});
  }
  finish();
  // A group of one line (the header alone, or one point) is no section.
  std::erase_if(sections, [](const SurveyedSection& s) { return s.points.size() < 2; });
  return sections;
}

std::vector<SectionPoint> toSectionPlane(const std::vector<SurveyedPoint>& points, tPointBear reference) {
  std::vector<SectionPoint> out;
  out.reserve(points.size());
  for (const SurveyedPoint& p : points) {
    const auto [d, az] = inverseProblem({reference.x, reference.y}, {p.X, p.Y});
    // The point is on the right when its azimuth lies within 90° of the bearing turned a quarter
    // clockwise. For bearing 0, a point due east (az = π/2) gives cos 0 = 1 and S = +d; a point
    // due west gives cos(−π) = −1 and S = −d.
    const bool right = std::cos(reference.b + kPi / 2.0 - az) > 0.0;
    out.push_back({right ? d : -d, p.H});
  }
  return out;
}

double clockwiseArea(const std::vector<SectionPoint>& points) {
  double sum = 0.0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const SectionPoint& a = points[i];
    const SectionPoint& b = points[(i + 1) % points.size()];
    // Shoelace sum with H as the first coordinate; the modulo closes the polygon. For (S,H)
    // (0,0),(0,1),(1,1),(1,0) the terms are 0, 1, 1, 0, giving area +1 for that clockwise square.
    // An empty list gives 0.
    sum += a.H * b.S - a.S * b.H;
  }
  return sum / 2.0;
}

namespace {

// Adding 0.0 turns a rounded −0.0 into 0.0.
double round3(double x) { return std::round(x * 1000.0) / 1000.0 + 0.0; }

// The library's profile at a chainage placed at the grade-line height; nothing, with the reason,
// when there is no design file or no grade line.
std::optional<DesignLine> designLineAt(const TpProject& p, double chainage, std::string* file,
                                       MsgLines& out) {
  // Both lookups run before returning, so a missing design file and a missing grade line are each
  // reported.
  std::optional<DesignProfile> design = designProfileAt(p, chainage, file, out);
  const std::optional<double> height = p.road.queryRoadHeight(chainage);
  if (!height)
    addMsg(out, "里程 " + p.road.outerChainage(chainage) + ": 没有纵坡数据，无法取得设计标高", MsgColor::Red);
  if (!design || !height) return std::nullopt;
  design->compute(false, *height);
  return DesignLine(*design);
}

}  // namespace

std::optional<DesignProfile> designProfileAt(const TpProject& p, double chainage, std::string* file,
                                             MsgLines& out) {
  if (p.useDesignDirectly) {
    DesignProfile d = DesignProfile::fromTable(p.designProfile);
    // Fewer than two rows cannot make a profile; file is cleared because no library file was used.
    if (d.rows.size() < 2) {
      addMsg(out, kDesignNotFound, MsgColor::Red);
      return std::nullopt;
    }
    if (file) file->clear();
    return d;
  }
  DesignLibraryLookup how;
  // With no default path set, relative names resolve against the project folder.
  how.defaultPath = p.options.despath.empty() ? p.folder() : p.options.despath;
  std::string path = designFileOf(p.library, p.road.dm.ADO_CHNdef, chainage, how);
  // A relative name not under the default path is looked for beside the project.
  std::error_code ec;
  // The error_code overload keeps is_regular_file from throwing on bad paths. The retry happens
  // only when the first path is not a regular file and the project has a folder.
  if (!path.empty() && !std::filesystem::is_regular_file(path, ec) && !p.folder().empty()) {
    how.defaultPath = p.folder();
    path = designFileOf(p.library, p.road.dm.ADO_CHNdef, chainage, how);
  }
  std::optional<DesignProfile> design = loadDesignFile(path, out);
  if (design && file) *file = path;
  return design;
}

SectionAnalysis compareProfile(const TpProject& p, double chainage, double designHeight,
                               const std::vector<SectionPoint>& plane) {
  SectionAnalysis r;
  r.chainage = chainage;
  // An outer chainage name is made only for a non-negative chainage on a ready road.
  r.name = chainage >= 0.0 && p.road.ready() ? p.road.outerChainage(chainage) : std::string();
  r.designHeight = designHeight;
  // Points are stored before any lookup, so the section can still be drawn when no design is
  // found.
  for (const SectionPoint& q : plane) r.points.push_back({{}, q, {}});
  // With the library, a section off the line returns here without a design; with useDesignDirectly
  // the chainage is not needed, so analysis continues.
  if (chainage < 0.0 && !p.useDesignDirectly) return r;
  std::optional<DesignProfile> design = designProfileAt(p, chainage, &r.designFile, r.messages);
  if (!design) return r;
  design->compute(false, designHeight);
  r.design = DesignLine(*design);
  const std::vector<PointBreak> values = analysePoints(*r.design, plane, &r.summary);
  for (std::size_t i = 0; i < values.size(); ++i) r.points[i].result = values[i];
  r.areas = breakAreas(*r.design, plane, p.options.firstLastPointToNearestLine);
  return r;
}

std::vector<ScatteredPoint> analyseScattered(const TpProject& p, const std::vector<SurveyedPoint>& points,
                                             MsgLines& out) {
  std::vector<ScatteredPoint> result;
  for (const SurveyedPoint& q : points) {
    ScatteredPoint r;
    r.point = q;
    const auto at = p.road.locate({q.X, q.Y});
    // A point off the line keeps its row, with an empty chainage and no value.
    if (!at) {
      addMsg(out, "点 " + q.name + ": 不在线路中线上", MsgColor::Red);
      result.push_back(r);
      continue;
    }
    r.chainage = p.road.outerChainage(at->chainage);
    r.S = round3(at->offset);
    // Messages are collected apart and passed on only when no design line is found; messages from
    // a successful lookup are dropped.
    MsgLines why;
    if (const auto line = designLineAt(p, at->chainage, nullptr, why))
      r.value = round3(designDistance(*line, {at->offset, q.H}).distance);
    else
      appendLines(out, why);
    result.push_back(r);
  }
  return result;
}

SectionAnalysis analyseSection(const TpProject& p, const SurveyedSection& s) {
  SectionAnalysis r;
  r.name = s.chainageText;
  // "*" means no chainage was given: the mean of X, Y is located on the road, and −1 marks
  // failure.
  if (s.chainageText == "*") {
    coor_2 mean;
    for (const SurveyedPoint& q : s.points) mean.x += q.X, mean.y += q.Y;
    mean.x /= static_cast<double>(s.points.size());
    mean.y /= static_cast<double>(s.points.size());
    const auto at = p.road.queryRoadChainage(mean);
    r.chainage = at ? at->x : -1.0;
  } else if (p.road.ready()) {
    r.chainage = p.road.chainageOf(s.chainageText);
  }
  const auto centre = r.chainage >= 0.0 ? p.road.queryRoadCoor(r.chainage) : std::nullopt;
  // A chainage with no centre coordinate is treated as off the line.
  if (!centre) r.chainage = -1.0;
  // The header's station is used only when stationIsCentre is set and the header gave X and Y.
  const std::optional<coor_2> station = p.stationIsCentre && s.station
                                            ? std::optional<coor_2>(coor_2{s.station->x, s.station->y})
                                            : std::nullopt;
  std::optional<tPointBear> reference;
  if (p.independentSections) {
    reference = independentReference(s.points, station);
    r.name = kIndependentSection + s.chainageText;
  } else if (centre) {
    // The centre point's z is taken as the bearing across which S is measured; the station, when
    // used, only moves the origin.
    reference = tPointBear{station ? station->x : centre->x, station ? station->y : centre->y, centre->z};
    r.name = p.road.outerChainage(r.chainage);
  }
  if (!reference) {
    addMsg(r.messages,
           "第" + std::to_string(s.line) + "行的断面 " + s.chainageText + ": 不在线路中线上，无法分析",
           MsgColor::Red);
    return r;
  }
  std::vector<SectionPoint> plane = toSectionPlane(s.points, *reference);
  std::vector<SurveyedPoint> points = s.points;
  // Points and plane are reversed together so each index keeps pairing the same survey point with
  // its S, H.
  if (p.options.autoClockWise && clockwiseArea(plane) < 0.0) {
    std::reverse(plane.begin(), plane.end());
    std::reverse(points.begin(), points.end());
    r.reversed = true;
  }
  for (std::size_t i = 0; i < points.size(); ++i) r.points.push_back({points[i], plane[i], {}});
  // Drawn without a design profile when the section cannot be placed on the line.
  if (r.chainage < 0.0) return r;

  // The grade height is recorded even when designLineAt then fails.
  r.designHeight = p.road.queryRoadHeight(r.chainage);
  const std::optional<DesignLine> line = designLineAt(p, r.chainage, &r.designFile, r.messages);
  if (!line) return r;
  const std::vector<PointBreak> values = analysePoints(*line, plane, &r.summary);
  for (std::size_t i = 0; i < values.size(); ++i) r.points[i].result = values[i];
  r.areas = breakAreas(*line, plane, p.options.firstLastPointToNearestLine);
  r.design = *line;
  return r;
}

}  // namespace orvik
