// orvik-cli geo: the geodetic conversions and transformation fits on CSV rows, for batch work.
// Rows come from stdin or --in FILE; results go to stdout as CSV at full precision (shortest
// round-trip form). A bad row is reported on stderr with its line number and skipped; the other
// rows are still converted, and the exit status is then 2.
#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/angles.h"
#include "base/input_check.h"
#include "base/text_helpers.h"
#include "cli/cli_common.h"
#include "geodesy/ellipse.h"
#include "geodesy/map_coords.h"
#include "geodesy/transform.h"
#include "shell/text_file.h"

namespace orvik::cli {

namespace {

// Each geo subcommand owns a shared options struct. Its callback builds a RowReader over --in or
// stdin, asks it for rows with a fixed count of numeric fields, and then either converts row by
// row or fits once over all rows. RowReader gathers every row problem into one flag, and finish
// turns that flag into the exit status. fail prints a message and sets the failure status
// directly, for problems with the whole run such as an unknown ellipsoid or a transform that
// cannot be fitted. The projection, geocentric and webmap commands range-check each row before
// converting it, and every number is printed through num.
constexpr double kDegree = kPi / 180.0;
constexpr double kMaxFromMeridian = 6.0;  // degrees

// The shortest text that reads back as the same double, without an exponent.
std::string num(double v) {
  // Fixed notation can need over 300 characters: about 309 integer digits near the largest double,
  // and about 324 decimals near the smallest. 400 holds either.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  // to_chars fails only when the buffer is too small; "nan" is then the fallback text.
  if (r.ec != std::errc()) return "nan";
  return std::string(buf, r.ptr);
}

// One input row that parsed: its line number and fields.
struct Row {
  std::size_t line = 0;
  std::string name;
  std::vector<double> values;
};

class RowReader {
 public:
  explicit RowReader(std::string path) : path_(std::move(path)) {}

  // Empty paths mean stdin, so messages name "stdin" as their source.
  const std::string& source() const { return path_.empty() ? kStdin : path_; }

  // The rows of the input whose fields from `first` on hold at least `count` numbers; field 0 is
  // a name when `named`. Returns nothing when the input itself cannot be read.
  std::optional<std::vector<Row>> read(std::size_t count, bool named) {
    std::vector<std::string> lines;
    try {
      if (path_.empty()) {
        // All of stdin is read before decoding, so it goes through the same UTF-8 or GBK decoding
        // as a file.
        const std::string bytes{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
        lines = splitLines(decodeText(bytes, kStdin).text);
      } else {
        lines = readTextFile(path_).lines;
      }
    } catch (const TextFileError& e) {
      std::cerr << e.what() << '\n';
      bad_ = true;
      return std::nullopt;
    }
    std::vector<Row> rows;
    // A name takes one extra field. For example, fit7 asks for 6 values with a name, so a row
    // needs 7 fields.
    const std::size_t need = count + (named ? 1 : 0);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // Line numbers count every input line, including skipped blank and '#' lines, so reports
      // match the file.
      const std::string text = stripComment(normaliseInputLine(lines[i]));
      if (text.empty() || text[0] == '#') continue;
      const TStringList fields = splitBy(text, ",");
      // Fields beyond those needed are ignored.
      if (fields.size() < need) {
        report(i + 1,
               "too few fields (" + std::to_string(fields.size()) + ", need " + std::to_string(need) + ")");
        continue;
      }
      Row row;
      row.line = i + 1;
      if (named) row.name = trim(fields[0]);
      bool ok = true;
      // Parsing stops at the first bad field, so a row yields at most one report and is then
      // dropped entirely.
      for (std::size_t k = 0; k < count && ok; ++k) {
        const std::string& field = fields[k + (named ? 1 : 0)];
        const std::optional<double> v = parseFloat(field);
        // Field numbers are 1-based and count the name. With a name, value k = 0 is therefore
        // "field 2".
        const std::string fieldName = "field " + std::to_string(k + (named ? 2 : 1));
        if (!v) {
          report(i + 1, fieldName + " is not a number: \"" + trim(field) + "\"");
          ok = false;
        } else if (const std::string why = checkCoordinate("数值", *v); !why.empty()) {
          // Beyond this every square and product of the fits and conversions overflows.
          report(i + 1, fieldName + ": " + why);
          ok = false;
        } else {
          row.values.push_back(*v);
        }
      }
      if (ok) rows.push_back(std::move(row));
    }
    return rows;
  }

  // Every report sets the error flag, and finish later turns that flag into exit status 2.
  void report(std::size_t line, const std::string& message) {
    std::cerr << source() << ":" << line << ": " << message << '\n';
    bad_ = true;
  }

  bool hadErrors() const { return bad_; }

 private:
  inline static const std::string kStdin = "stdin";
  std::string path_;
  bool bad_ = false;
};

// Call this last. A run that reported anything, including an input that could not be read, exits
// with kExitFailed.
void finish(const RowReader& reader) { setExitCode(reader.hadErrors() ? kExitFailed : kExitOk); }

void fail(const std::string& message) {
  std::cerr << message << '\n';
  setExitCode(kExitFailed);
}

// A built-in code (1954/0, 1980/1, 1984/2, 1990/3, 2000/4) or a name; other numbers are read as
// names, so "54" is the Krassovsky ellipsoid and "7" is refused.
std::optional<TEllipse> ellipsoidFrom(const std::string& text) {
  // Only the ten exact codes are taken as codes. Any other integer, like any other text, goes to
  // the name constructor.
  const std::optional<long long> code = parseInt(text);
  if (code) {
    for (int known : {0, 1, 2, 3, 4, 1954, 1980, 1984, 1990, 2000})
      if (*code == known) return TEllipse(known);
  }
  try {
    return TEllipse(trim(text));
  } catch (const EllipsoidNameError& e) {
    // An unknown name is reported through fail, so the caller must stop when nothing is returned.
    fail(e.what());
    return std::nullopt;
  }
}

struct ProjectionOptions {
  std::string in;
  std::string ellipsoid;
  double l0 = 0.0;  // degrees
  double y0 = 500000.0;
  bool utm = false;
  double height = 0.0;
  double b0 = 0.0;  // d.mmss
};

std::optional<TEllipse> projectionEllipsoid(const ProjectionOptions& o) {
  std::optional<TEllipse> e = ellipsoidFrom(o.ellipsoid);
  if (!e) return e;
  // The ellipsoid is raised only for a non-zero --height. --b0 gives the latitude of that height
  // in d.mmss.
  if (o.height != 0.0) e->changeA(o.height, o.b0);
  // 1 selects UTM and 0 selects Gauss-Krüger.
  e->planeprojectType = o.utm ? 1 : 0;
  return e;
}

void runProjection(const ProjectionOptions& o, bool forward) {
  const std::optional<TEllipse> e = projectionEllipsoid(o);
  if (!e) return;
  RowReader reader(o.in);
  const auto rows = reader.read(2, false);
  if (rows) {
    // The projection takes radians, while the range check below compares degrees with o.l0.
    const double L0 = o.l0 * kDegree;
    for (const Row& r : *rows) {
      // The projection series hold to a few centimetres 6° from the central meridian and fall
      // apart beyond; such a row is refused rather than given a meaningless number.
      if (forward) {
        if (std::fabs(r.values[0]) > 90.0) {
          reader.report(r.line, "latitude " + num(r.values[0]) + " is not within ±90°");
          continue;
        }
        // For example, with --l0 117 a longitude of 123.5 lies 6.5° away and is refused.
        if (std::fabs(r.values[1] - o.l0) > kMaxFromMeridian) {
          reader.report(r.line,
                        "longitude " + num(r.values[1]) + " is more than 6° from the central meridian");
          continue;
        }
        const coor_2 xy = e->BL2xy({r.values[0] * kDegree, r.values[1] * kDegree}, L0, o.y0);
        std::cout << num(xy.x) << ',' << num(xy.y) << '\n';
      } else {
        // The inverse projection runs first and its result is checked. The negated comparisons
        // also reject NaN results.
        const coor_2 BL = e->xy2BL({r.values[0], r.values[1]}, L0, o.y0);
        if (!(std::fabs(BL.y - L0) <= kMaxFromMeridian * kDegree) || !(std::fabs(BL.x) <= kPi / 2)) {
          reader.report(r.line, "the point lies more than 6° from the central meridian or off the ellipsoid");
          continue;
        }
        std::cout << num(BL.x / kDegree) << ',' << num(BL.y / kDegree) << '\n';
      }
    }
  }
  finish(reader);
}

struct GeocentricOptions {
  std::string in;
  std::string ellipsoid;
};

void runGeocentric(const GeocentricOptions& o, bool toGeodetic) {
  const std::optional<TEllipse> e = ellipsoidFrom(o.ellipsoid);
  if (!e) return;
  RowReader reader(o.in);
  const auto rows = reader.read(3, false);
  if (rows) {
    for (const Row& r : *rows) {
      const std::vector<double>& v = r.values;
      if (toGeodetic) {
        // Only the exact origin is refused; nearby points are converted.
        if (v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0) {
          reader.report(r.line, "the earth's centre has no geodetic coordinates");
          continue;
        }
        const coor_3 blh = e->XYZ2BLH({v[0], v[1], v[2]});
        std::cout << num(blh.x / kDegree) << ',' << num(blh.y / kDegree) << ',' << num(blh.z) << '\n';
      } else {
        // The checks run in order, and only the first failure is reported for the row.
        std::string why = checkLatitude("纬度B", v[0]);
        if (why.empty()) why = checkLongitude("经度L", v[1]);
        if (why.empty()) why = checkHeight("大地高H", v[2]);
        if (!why.empty()) {
          reader.report(r.line, why);
          continue;
        }
        const coor_3 xyz = e->BLH2XYZ({v[0] * kDegree, v[1] * kDegree, v[2]});
        std::cout << num(xyz.x) << ',' << num(xyz.y) << ',' << num(xyz.z) << '\n';
      }
    }
  }
  finish(reader);
}

struct SpatialOptions {
  std::string in;
  std::string model = "bursa";
};

void runSpatialFit(const SpatialOptions& o, int paramsum) {
  RowReader reader(o.in);
  const auto rows = reader.read(6, true);
  // A failed read has already set the error flag, so finish makes the run fail.
  if (!rows) return finish(reader);
  std::vector<coor_3> source, target;
  for (const Row& r : *rows) {
    source.push_back({r.values[0], r.values[1], r.values[2]});
    target.push_back({r.values[3], r.values[4], r.values[5]});
  }
  // Any model other than "mb" selects Bursa-Wolf.
  const char model = o.model == "mb" ? 'M' : 'B';
  const SpatialFit fit = fitSpatialTransform(source, target, paramsum, model);
  // An empty parameter set means the fit failed, and its message explains why.
  if (fit.params.empty()) {
    fail(fit.message);
    return;
  }
  // The parameters must all be finite before the report is printed.
  for (double v : fit.params.data()) {
    if (!std::isfinite(v)) {
      fail(reader.source() + ": 转换参数不是有限数值,请检查坐标");
      return;
    }
  }
  printLines(spatialTransformReport(fit.params, paramsum, model));
  finish(reader);
}

struct SimilarityOptions {
  std::string in;
  bool fixedScale = false;
};

void runSimilarity(const SimilarityOptions& o) {
  RowReader reader(o.in);
  const auto rows = reader.read(4, true);
  if (!rows) return finish(reader);
  std::vector<coor_2> source, target;
  for (const Row& r : *rows) {
    source.push_back({r.values[0], r.values[1]});
    target.push_back({r.values[2], r.values[3]});
  }
  // Checked after reading, so rows that were skipped do not count toward the two points.
  if (source.size() < 2) {
    fail(reader.source() + ": the similarity needs at least two common points");
    return;
  }
  // Every point has weight 1.0. The scale is estimated unless --fixed-scale holds it at 1.
  const onearray p = fitSimilarity2D(source, target, onearray(source.size(), 1.0), !o.fixedScale);
  // An empty result counts as not finite.
  bool finite = !p.empty();
  for (double v : p) finite = finite && std::isfinite(v);
  if (!finite) {
    fail(reader.source() + ": the similarity cannot be fitted to these points (coincident or degenerate)");
    return;
  }
  // The result holds dx, dy, alpha, scale_ppm and sigma0, in that order.
  std::cout << "dx," << num(p[0]) << "\ndy," << num(p[1]) << "\nalpha," << num(p[2]) << "\nscale_ppm,"
            << num(p[3]) << "\nsigma0," << num(p[4]) << '\n';
  // With three or more points the source points now hold their transformed positions.
  if (source.size() >= 3)
    for (std::size_t i = 0; i < source.size(); ++i)
      std::cout << (*rows)[i].name << ',' << num(source[i].x) << ',' << num(source[i].y) << '\n';
  finish(reader);
}

struct WebmapOptions {
  std::string in;
  std::string from = "wgs84";
  std::string to;
};

coor_2 convertWebmap(const std::string& from, const std::string& to, double lat, double lon) {
  const TmapCoords m;
  coor_2 p{lat, lon};
  // Through GCJ-02, the system both others are defined against.
  if (from == "wgs84" && to == "bd09") return m.wgs84_bd09(lat, lon);
  if (from == "wgs84") p = m.wgs84_gcj02(p.x, p.y);
  if (from == "bd09") p = m.bd09_gcj02(p.x, p.y);
  if (to == "wgs84") p = m.gcj02_wgs84(p.x, p.y);
  if (to == "bd09") p = m.gcj02_bd09(p.x, p.y);
  return p;
}

void runWebmap(const WebmapOptions& o) {
  // Refused before any input is read. --from defaults to wgs84, so giving only "--to wgs84" fails
  // here.
  if (o.from == o.to) {
    fail("--from and --to name the same coordinate system");
    return;
  }
  RowReader reader(o.in);
  const auto rows = reader.read(2, false);
  if (rows)
    for (const Row& r : *rows) {
      // Latitude must be strictly below 90 in magnitude. The negated tests also reject NaN.
      if (!(std::fabs(r.values[0]) < 90.0) || !(std::fabs(r.values[1]) <= 180.0)) {
        reader.report(r.line, "not a latitude and longitude in degrees (|lat| < 90, |lon| <= 180)");
        continue;
      }
      const coor_2 p = convertWebmap(o.from, o.to, r.values[0], r.values[1]);
      std::cout << num(p.x) << ',' << num(p.y) << '\n';
    }
  finish(reader);
}

void addInput(CLI::App* cmd, std::string& in) {
  // ExistingFile rejects a missing path at parse time, before any callback runs.
  cmd->add_option("--in", in, "CSV input file (default: stdin)")->check(CLI::ExistingFile);
}

void addEllipsoid(CLI::App* cmd, std::string& ellipsoid) {
  cmd->add_option("--ellipsoid", ellipsoid,
                  "Ellipsoid code (1954/0, 1980/1, 1984/2, 1990/3, 2000/4) or name (WGS84, BJ54, Krassovsky, "
                  "GDZ80, ITRF90, CGCS2000)")
      ->required();
}

void addProjection(CLI::App* cmd, ProjectionOptions& o) {
  addInput(cmd, o.in);
  addEllipsoid(cmd, o.ellipsoid);
  cmd->add_option("--l0", o.l0, "Central meridian, decimal degrees")->required();
  cmd->add_option("--y0", o.y0, "False easting, m")->capture_default_str();
  cmd->add_flag("--utm", o.utm, "UTM (scale 0.9996 on the central meridian) instead of Gauss-Krüger");
  cmd->add_option("--height", o.height, "Projection height, m (raises the ellipsoid)");
  // --b0 is accepted only together with --height.
  cmd->add_option("--b0", o.b0, "Latitude of the projection height, d.mmss")->needs("--height");
}

}  // namespace

void registerGeo(CLI::App& app) {
  CLI::App* geo = app.add_subcommand("geo", "Geodetic conversions and transformations on CSV rows");
  // Exactly one geo subcommand must be given.
  geo->require_subcommand(1);

  auto bl = std::make_shared<ProjectionOptions>();
  CLI::App* bl2xy = geo->add_subcommand("bl2xy", "Rows B,L (decimal degrees) to plane x,y");
  addProjection(bl2xy, *bl);
  bl2xy->callback([bl] { runProjection(*bl, true); });

  auto xy = std::make_shared<ProjectionOptions>();
  CLI::App* xy2bl = geo->add_subcommand("xy2bl", "Rows x,y to B,L (decimal degrees)");
  addProjection(xy2bl, *xy);
  xy2bl->callback([xy] { runProjection(*xy, false); });

  auto g1 = std::make_shared<GeocentricOptions>();
  CLI::App* xyz2blh = geo->add_subcommand("xyz2blh", "Rows X,Y,Z to B,L (decimal degrees),H");
  addInput(xyz2blh, g1->in);
  addEllipsoid(xyz2blh, g1->ellipsoid);
  xyz2blh->callback([g1] { runGeocentric(*g1, true); });

  auto g2 = std::make_shared<GeocentricOptions>();
  CLI::App* blh2xyz = geo->add_subcommand("blh2xyz", "Rows B,L (decimal degrees),H to X,Y,Z");
  addInput(blh2xyz, g2->in);
  addEllipsoid(blh2xyz, g2->ellipsoid);
  blh2xyz->callback([g2] { runGeocentric(*g2, false); });

  auto f7 = std::make_shared<SpatialOptions>();
  CLI::App* fit7 = geo->add_subcommand("fit7", "Seven parameters from rows name,X1,Y1,Z1,X2,Y2,Z2");
  addInput(fit7, f7->in);
  fit7->add_option("--model", f7->model, "Bursa-Wolf or Molodensky-Badekas")
      ->check(CLI::IsMember({"bursa", "mb"}))
      ->capture_default_str();
  // The same driver serves fit4, with a parameter count of 4 instead of 7.
  fit7->callback([f7] { runSpatialFit(*f7, 7); });

  auto f4 = std::make_shared<SpatialOptions>();
  CLI::App* fit4 = geo->add_subcommand("fit4", "Spatial four parameters from rows name,X1,Y1,Z1,X2,Y2,Z2");
  addInput(fit4, f4->in);
  // fit4 has no --model option, so its model stays "bursa" and is passed as 'B'.
  fit4->callback([f4] { runSpatialFit(*f4, 4); });

  auto sim = std::make_shared<SimilarityOptions>();
  CLI::App* similarity =
      geo->add_subcommand("similarity",
                          "Plane similarity from rows name,x1,y1,x2,y2 (prints parameters, "
                          "then the transformed points for three or more)");
  addInput(similarity, sim->in);
  similarity->add_flag("--fixed-scale", sim->fixedScale, "Hold the scale at 1");
  similarity->callback([sim] { runSimilarity(*sim); });

  auto web = std::make_shared<WebmapOptions>();
  CLI::App* webmap =
      geo->add_subcommand("webmap", "Rows lat,lon (decimal degrees) between WGS 84, GCJ-02, BD-09");
  addInput(webmap, web->in);
  webmap->add_option("--from", web->from, "Source system")
      ->check(CLI::IsMember({"wgs84", "gcj02", "bd09"}))
      ->capture_default_str();
  webmap->add_option("--to", web->to, "Target system")
      ->check(CLI::IsMember({"wgs84", "gcj02", "bd09"}))
      ->required();
  webmap->callback([web] { runWebmap(*web); });
}

}  // namespace orvik::cli
