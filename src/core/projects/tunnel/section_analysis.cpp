/*
 * Turns a computed design profile into straight and clockwise-arc pieces and measures surveyed
 * section points against them. designDistance runs pieceDistance over every piece and keeps the
 * smallest absolute signed distance. analysePoints rounds those distances and summarises them.
 * breakAreas walks the surveyed polyline and collects its crossings with every piece in path
 * order. For each pair of consecutive crossings it closes a loop out along the survey and back
 * along the design, and takes the loop's area from the integral of (S dH − H dS)/2, which
 * pieceIntegral evaluates exactly on arcs.
 */
#include "projects/tunnel/section_analysis.h"

#include <algorithm>
#include <cmath>

#include "base/angles.h"

namespace orvik {

namespace {

// Angular slack at the ends of an arc's sweep, so a point landing exactly on an end is not lost to
// rounding.
constexpr double kSweepTolerance = 1e-6;  // rad
// A crossing closer than this to the previously recorded one is dropped as a duplicate, for
// example a crossing at the joint of two pieces that both pieces report.
constexpr double kSamePoint = 1e-9;       // m

double cross(SectionPoint a, SectionPoint b) { return a.S * b.H - a.H * b.S; }
SectionPoint minus(SectionPoint a, SectionPoint b) { return {a.S - b.S, a.H - b.H}; }
double dist(SectionPoint a, SectionPoint b) { return std::hypot(a.S - b.S, a.H - b.H); }
// Zero counts as positive, so a point exactly on the line gets the + sign.
double signOf(double x) { return x < 0.0 ? -1.0 : 1.0; }
// Maps any angle into [0, 2π); fmod keeps the sign of x, so a negative result gets one turn added.
double positiveTurn(double x) {
  x = std::fmod(x, 2.0 * kPi);
  return x < 0.0 ? x + 2.0 * kPi : x;
}

// Position along an arc of the azimuth phi from its centre, as a share of the sweep; nothing when
// outside the sweep.
std::optional<double> arcShare(const DesignLine::Piece& p, double phi) {
  if (p.sweep == 0.0) return std::nullopt;
  // d is the angle from the start azimuth, measured in the sweep's own direction. Example: theta0
  // = 0, sweep = +π/2 and phi = π/4 give d = π/4 and a share of 0.5; with sweep = −π/2 the same
  // phi gives d = 7π/4, which is outside.
  double d = positiveTurn(p.sweep > 0.0 ? phi - p.theta0 : p.theta0 - phi);
  // An azimuth a hair before the start wraps to almost 2π; treating it as 0 keeps that point at
  // the start instead of rejecting it.
  if (d > 2.0 * kPi - kSweepTolerance) d = 0.0;
  const double span = std::fabs(p.sweep);
  if (d > span + kSweepTolerance) return std::nullopt;
  // The tolerance can let d run just past span, so the share is capped at 1.
  return std::min(d / span, 1.0);
}

// The signed distance to one piece, as the nearest-element search compares them.
DesignDistance pieceDistance(const DesignLine& line, std::size_t i, SectionPoint p) {
  const DesignLine::Piece& e = line.pieces()[i];
  DesignDistance r;
  r.element = e.row;
  r.piece = i;
  if (e.arc) {
    if (const auto share = arcShare(e, sectionAzimuth(e.C, p))) {
      r.t = *share;
      r.foot = line.at(i, r.t);
      // Inside the circle r − |CP| is positive; multiplying by the sweep's sign makes + mean right
      // of the direction of travel for both clockwise and counter-clockwise arcs, as on straight
      // pieces.
      r.distance = (e.r - dist(e.C, p)) * signOf(e.sweep);
      return r;
    }
    // Beyond the sweep: the nearer end, on the side of the arc's tangent there.
    const bool atEnd = dist(p, e.B) < dist(p, e.A);
    r.t = atEnd ? 1.0 : 0.0;
    r.foot = atEnd ? e.B : e.A;
    // The direction of travel at that end is the radius azimuth turned a quarter turn in the
    // sweep's direction; the sine of the angle from it to the point is positive on the right.
    const double tangent = (atEnd ? e.theta0 + e.sweep : e.theta0) + signOf(e.sweep) * kPi / 2.0;
    const double side = std::sin(sectionAzimuth(r.foot, p) - tangent);
    r.distance = dist(p, r.foot) * signOf(side);
    return r;
  }
  const double ab = dist(e.A, e.B), d = dist(e.A, p);
  // A zero-length segment has no direction, so the distance is the plain, unsigned distance to the
  // point.
  if (ab == 0.0) {
    r.foot = e.B;
    r.t = 1.0;
    r.distance = d;
    return r;
  }
  const double eAngle = sectionAzimuth(e.A, p) - sectionAzimuth(e.A, e.B);
  // along is the projection of AP on AB. Example: A = (0, 0), B = (0, 10) along +H, P = (3, 4): d
  // = 5, along = 4, so the foot lies on the segment and d·sin(eAngle) = +3, on the right.
  const double along = d * std::cos(eAngle);
  if (along >= 0.0 && ab >= along) {
    r.t = along / ab;
    r.foot = line.at(i, r.t);
    r.distance = d * std::sin(eAngle);
  } else {
    const bool behind = along < 0.0;
    r.t = behind ? 0.0 : 1.0;
    r.foot = behind ? e.A : e.B;
    // Past either end the distance is to that end point, keeping the side of the line the point
    // falls on.
    r.distance = dist(p, r.foot) * signOf(std::sin(eAngle));
  }
  return r;
}

// ∮ (S dH − H dS) / 2 over part [t0, t1] of a piece.
double pieceIntegral(const DesignLine& line, std::size_t i, double t0, double t1) {
  const DesignLine::Piece& e = line.pieces()[i];
  const SectionPoint a = line.at(i, t0), b = line.at(i, t1);
  // For a straight part the integral is exactly the shoelace term of its two ends.
  if (!e.arc) return cross(a, b) / 2.0;
  // Counter-clockwise angle change in the (S, H) plane is minus the clockwise sweep.
  const double dphi = -(t1 - t0) * e.sweep;
  // With S = C.S + r·sin θ and H = C.H + r·cos θ, S dH − H dS integrates to C.S·ΔH − C.H·ΔS −
  // r²·Δθ, where Δθ is (t1 − t0)·sweep.
  return (e.C.S * (b.H - a.H) - e.C.H * (b.S - a.S) + e.r * e.r * dphi) / 2.0;
}

struct DesignPosition {
  std::size_t piece;
  double t;
  bool operator<(const DesignPosition& o) const { return piece < o.piece || (piece == o.piece && t < o.t); }
};

// The same integral along the design line between two positions, gaps between pieces closed by
// straight lines; negative when `to` comes first.
double designIntegral(const DesignLine& line, DesignPosition from, DesignPosition to) {
  // Reversing the bounds negates the integral, so a region's two crossings may come in either
  // design order.
  if (to < from) return -designIntegral(line, to, from);
  double sum = 0.0;
  for (std::size_t i = from.piece; i <= to.piece; ++i) {
    const double t0 = i == from.piece ? from.t : 0.0;
    const double t1 = i == to.piece ? to.t : 1.0;
    sum += pieceIntegral(line, i, t0, t1);
    // The chord from this piece's end to the next piece's start closes any gap; it adds zero when
    // the two points coincide.
    if (i < to.piece) sum += cross(line.pieces()[i].B, line.pieces()[i + 1].A) / 2.0;
  }
  return sum;
}

// Every crossing of the segment p→q with a piece: (s along the segment, t along the piece).
void segmentCrossings(const DesignLine& line, std::size_t i, SectionPoint p, SectionPoint q,
                      std::vector<std::pair<double, double>>& found) {
  const DesignLine::Piece& e = line.pieces()[i];
  const SectionPoint d = minus(q, p);
  if (!e.arc) {
    const SectionPoint f = minus(e.B, e.A);
    const double den = cross(d, f);
    // Parallel lines, including a collinear overlap, give no crossing.
    if (den == 0.0) return;
    const SectionPoint ap = minus(e.A, p);
    // Solves p + s·d = A + t·f by cross products; both parameters must lie in [0, 1] within eps
    // and are then clamped.
    const double s = cross(ap, f) / den, t = cross(ap, d) / den;
    constexpr double eps = 1e-12;
    if (s >= -eps && s <= 1.0 + eps && t >= -eps && t <= 1.0 + eps)
      found.emplace_back(std::clamp(s, 0.0, 1.0), std::clamp(t, 0.0, 1.0));
    return;
  }
  // |p + s·d − C| = r
  const SectionPoint m = minus(p, e.C);
  const double a = d.S * d.S + d.H * d.H;
  // A zero-length survey segment cannot cross anything.
  if (a == 0.0) return;
  const double b = 2.0 * (m.S * d.S + m.H * d.H), c = m.S * m.S + m.H * m.H - e.r * e.r;
  const double disc = b * b - 4.0 * a * c;
  if (disc < 0.0) return;
  const double root = std::sqrt(disc);
  const double s1 = (-b - root) / (2.0 * a), s2 = (-b + root) / (2.0 * a);
  for (const double s : {s1, s2}) {
    // Only roots within the segment are kept; a tangent touch gives a double root, which is
    // recorded once.
    if (s < -1e-12 || s > 1.0 + 1e-12 || (s == s2 && root == 0.0)) continue;
    const double sc = std::clamp(s, 0.0, 1.0);
    const SectionPoint x{p.S + sc * d.S, p.H + sc * d.H};
    // A circle intersection counts only where it falls within the arc's sweep.
    if (const auto share = arcShare(e, sectionAzimuth(e.C, x))) found.emplace_back(sc, *share);
  }
}

}  // namespace

DesignLine::DesignLine(const DesignProfile& p) {
  // Row 0 is the starting point that holds the stored translation, so pieces begin at row 1; each
  // piece runs from its row's computed start (S_, H_) to its end point.
  for (std::size_t i = 1; i < p.rows.size(); ++i) {
    const DesignElement& e = p.rows[i];
    Piece piece;
    piece.row = e.num;
    piece.A = {e.S_, e.H_};
    piece.B = p.endPoint(i);
    if (e.isArc()) {
      piece.arc = true;
      piece.C = {e.S, e.H};
      // The radius is taken from the centre to the start point, not from the stored R, so the arc
      // passes exactly through A.
      piece.r = dist(piece.C, piece.A);
      piece.theta0 = sectionAzimuth(piece.C, piece.A);
      piece.sweep = e.a;
      if (piece.r == 0.0 || piece.sweep == 0.0) piece.arc = false;  // degenerate: a point
    }
    pieces_.push_back(piece);
  }
}

SectionPoint DesignLine::at(std::size_t piece, double t) const {
  const Piece& e = pieces_[piece];
  if (!e.arc) return {e.A.S + t * (e.B.S - e.A.S), e.A.H + t * (e.B.H - e.A.H)};
  // Azimuths run clockwise from +H, so sin goes with S and cos with H.
  const double theta = e.theta0 + t * e.sweep;
  return {e.C.S + e.r * std::sin(theta), e.C.H + e.r * std::cos(theta)};
}

DesignLine DesignLine::relativeTo(SectionPoint origin) const {
  DesignLine out = *this;
  for (Piece& p : out.pieces_) {
    p.A = minus(p.A, origin);
    p.B = minus(p.B, origin);
    // A translation leaves radius, start azimuth and sweep unchanged.
    p.C = minus(p.C, origin);
  }
  return out;
}

DesignDistance designDistance(const DesignLine& d, SectionPoint p) {
  DesignDistance best;
  for (std::size_t i = 0; i < d.pieces().size(); ++i) {
    const DesignDistance c = pieceDistance(d, i, p);
    // The first piece always seeds best, and the strict < keeps the earlier row on ties; with no
    // pieces the default result (element 0, distance 0) is returned.
    if (i == 0 || std::fabs(c.distance) < std::fabs(best.distance)) best = c;
  }
  return best;
}

std::vector<PointBreak> analysePoints(const DesignLine& d, const std::vector<SectionPoint>& points,
                                      PointBreakSummary* summary) {
  std::vector<PointBreak> out;
  out.reserve(points.size());
  PointBreakSummary s;
  double sumOver = 0.0, sumUnder = 0.0;
  for (const SectionPoint& p : points) {
    const DesignDistance dd = designDistance(d, p);
    PointBreak b;
    b.value = std::round(dd.distance * 1e4) / 1e4 + 0.0;  // + 0.0: no "-0"
    b.element = dd.element;
    b.footAzimuth = sectionAzimuth(p, dd.foot);
    // Both extremes start at 0, so maxOver moves only for negative values and maxUnder only for
    // positive ones.
    s.maxOver = std::min(s.maxOver, b.value);
    s.maxUnder = std::max(s.maxUnder, b.value);
    (b.value <= 0.0 ? sumOver : sumUnder) += b.value;
    out.push_back(b);
  }
  if (!points.empty()) {
    // Both means divide by the number of all points, not by the number of points on that side.
    s.meanOver = sumOver / static_cast<double>(points.size());
    s.meanUnder = sumUnder / static_cast<double>(points.size());
  }
  if (summary) *summary = s;
  return out;
}

BreakAreas breakAreas(const DesignLine& d, const std::vector<SectionPoint>& survey, bool firstLastToNearest) {
  BreakAreas out;
  if (d.empty() || survey.empty()) return out;
  // Coordinates relative to the design start keep the products small at tunnel heights.
  const SectionPoint origin = d.pieces().front().A;
  const DesignLine line = d.relativeTo(origin);
  std::vector<SectionPoint> path;
  std::vector<int> pointNumber;  // surveyed point number of each path vertex
  auto rel = [&](SectionPoint p) { return minus(p, origin); };
  // With firstLastToNearest the path gains the feet of the first and last points as extra ends,
  // numbered like those points.
  if (firstLastToNearest) {
    path.push_back(designDistance(d, survey.front()).foot);
    pointNumber.push_back(1);
  }
  for (std::size_t i = 0; i < survey.size(); ++i) {
    path.push_back(survey[i]);
    pointNumber.push_back(static_cast<int>(i + 1));
  }
  if (firstLastToNearest) {
    path.push_back(designDistance(d, survey.back()).foot);
    pointNumber.push_back(static_cast<int>(survey.size()));
  }

  auto record = [&](SectionPoint at, std::size_t piece, double t, std::size_t segment, double s) {
    // Skips a crossing lying within kSamePoint of the last one recorded.
    if (!out.crossings.empty() && dist(out.crossings.back().at, at) < kSamePoint) return;
    SectionCrossing c;
    c.at = at;
    c.piece = piece;
    c.t = t;
    c.designElement = d.pieces()[piece].row;
    c.segment = segment;
    c.s = s;
    // The number of the path vertex that ends this segment.
    c.surveyPoint = pointNumber[std::min(segment + 1, pointNumber.size() - 1)];
    out.crossings.push_back(c);
  };
  if (firstLastToNearest) {
    const DesignDistance f = designDistance(d, survey.front());
    // The first foot opens the first region at the start of segment 0.
    record(f.foot, f.piece, f.t, 0, 0.0);
  }
  std::vector<std::pair<double, double>> found;
  std::vector<std::pair<std::pair<double, double>, std::size_t>> onSegment;
  for (std::size_t k = 0; k + 1 < path.size(); ++k) {
    onSegment.clear();
    for (std::size_t i = 0; i < d.pieces().size(); ++i) {
      found.clear();
      segmentCrossings(d, i, path[k], path[k + 1], found);
      for (const auto& st : found) onSegment.push_back({st, i});
    }
    // Crossings on one segment are ordered by their position along it, so the whole list follows
    // the surveyed line.
    std::sort(onSegment.begin(), onSegment.end(),
              [](const auto& a, const auto& b) { return a.first.first < b.first.first; });
    for (const auto& [st, i] : onSegment) {
      const SectionPoint x{path[k].S + st.first * (path[k + 1].S - path[k].S),
                           path[k].H + st.first * (path[k + 1].H - path[k].H)};
      record(x, i, st.second, k, st.first);
    }
  }
  if (firstLastToNearest) {
    const DesignDistance l = designDistance(d, survey.back());
    // The last foot closes the last region at the end of the final segment.
    record(l.foot, l.piece, l.t, path.size() - 2, 1.0);
  }

  // Each pair of consecutive crossings bounds one region: the loop runs from a to b along the
  // surveyed path and returns along the design line. A negative loop area is over-break and a
  // positive one under-break, matching the sign of the point values.
  for (std::size_t c = 0; c + 1 < out.crossings.size(); ++c) {
    const SectionCrossing& a = out.crossings[c];
    const SectionCrossing& b = out.crossings[c + 1];
    // Along the surveyed line from a to b ...
    double area = 0.0;
    SectionPoint from = rel(a.at);
    // The path vertices after a's segment start, up to b's segment start, lie between the two
    // crossings.
    for (std::size_t k = a.segment + 1; k <= b.segment; ++k) {
      const SectionPoint v = rel(path[k]);
      area += cross(from, v) / 2.0;
      from = v;
    }
    area += cross(from, rel(b.at)) / 2.0;
    // ... and back along the design line.
    area -= designIntegral(line, {a.piece, a.t}, {b.piece, b.t});
    out.regions.push_back(area);
    (area < 0.0 ? out.over : out.under) += std::fabs(area);
  }
  return out;
}

}  // namespace orvik
