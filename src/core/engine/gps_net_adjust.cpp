#include "engine/gps_net_adjust.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <unordered_map>

#include "base/angles.h"
#include "base/text_helpers.h"

namespace orvik {

namespace {
TStringList trimmedFields(const std::string& line) { return splitTrimmed(trim(line), ","); }

void addName(TStringList& list, std::unordered_map<std::string, int>& seen, const std::string& name) {
  if (seen.emplace(upperCase(name), 0).second) list.push_back(upperCase(name));
}

// Parses fields[first, first+count) as numbers; reports the first that is not one.
bool readNumbers(const TStringList& f, std::size_t first, std::size_t count, double* out, const char* what,
                 const std::function<void(const std::string&)>& report) {
  for (std::size_t i = 0; i < count; ++i) {
    const auto v = parseFloat(f[first + i]);
    if (!v) {
      report(std::string(what) + "“" + f[first + i] + "”不是数值");
      return false;
    }
    out[i] = *v;
  }
  return true;
}

constexpr double kSecondsPerRadian = 206265.0;  // the rotation unknowns are in these arc seconds
// Mean radius of the Earth, m: turns the metric vector precision into degrees of latitude and longitude.
constexpr double kEarthRadius = 6371000.0;

std::string paramsText(bool scale, bool rotation) {
  if (scale && rotation) return "比例缩放参数、旋转参数";
  return scale ? "比例缩放参数" : "旋转参数";
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared parts

bool TGPSNetBase::readPrecisionLine(const std::string& line, int lineNo, double& sigma0) {
  const TStringList f = trimmedFields(line);
  if (trim(line).empty() || f.size() < 2 || f.size() > 5) {
    reportInput(lineNo, "精度行应为 a(mm),b(ppm)[,σ0(mm)] 或 a,b,aR,bR[,σ0(mm)]");
    return false;
  }
  double v[5] = {};
  if (!readNumbers(f, 0, f.size(), v, "精度", [&](const std::string& m) { reportInput(lineNo, m); }))
    return false;
  msa = v[0];
  msb = v[1];
  msaR = f.size() >= 4 ? v[2] : msa;
  msbR = f.size() >= 4 ? v[3] : msb;
  if (f.size() == 3 || f.size() == 5) {
    sigma0 = v[f.size() - 1];
  } else {
    sigma0 = distanceError(distWeightType == 1, 1000.0, msb, msa);
  }
  if (!(sigma0 > 0)) {
    reportInput(lineNo, "验前单位权中误差必须大于零");
    return false;
  }
  if (msaR < 0 || msbR < 0 || (msaR == 0 && msbR == 0)) {
    reportInput(lineNo, "基线默认精度 a、b 不能为负，也不能同时为零");
    return false;
  }
  return true;
}

void TGPSNetBase::gpsInfo(const char* rootForm, const std::string& vectorLine, bool scale, bool rotation) {
  appendInfo("网精度：" + fmtFixed(msa, 2) + "mm + " + fmtFixed(msb, 2) + "ppm");
  appendInfo(std::string("弦长误差计算方式：") + (distWeightType == 0 ? rootForm : "A+BS"));
  appendInfo("控制点总数:" + std::to_string(pntSum) + " = 已知点总数:" +
             std::to_string(pntSum - unknownPointSum) + " + 未知点总数:" + std::to_string(unknownPointSum));
  appendInfo(vectorLine);
  if (scale || rotation) appendInfo("平差时加上未知数" + paramsText(scale, rotation));
  TNetAdjust::outinfo();
}

int TGPSNetBase::sessionIndex(const std::string& name) {
  if (name.empty()) return -1;
  for (std::size_t i = 0; i < sessn.size(); ++i)
    if (sameText(sessn[i], name)) return static_cast<int>(i);
  sessn.push_back(upperCase(name));
  return static_cast<int>(sessn.size()) - 1;
}

void TGPSNetBase::reportSingularCovariance(int line, const std::string& from, const std::string& to) {
  reportInput(line, "基线" + from + "-" + to + "的协方差阵不正定（奇异），无法定权");
  ++singularCovariances_;
}

void TGPSNetBase::closeInput(std::size_t vectors) {
  if (inputProblems.empty() && vectors == 0) reportInput(0, "没有基线向量数据");
  reportInputProblems();
  if (!inputProblems.empty() && singularCovariances_ == inputProblems.size())
    adjustStatus = kComputationFailed;
}

int TGPSNetBase::carryCoordinates(int dim, const std::vector<std::array<int, 2>>& ends,
                                  const std::vector<std::array<double, 3>>& deltas, std::vector<bool>& set,
                                  const std::string& head) {
  int missing = static_cast<int>(std::count(set.begin(), set.end(), false));
  bool changed = true;
  const auto d = static_cast<std::size_t>(dim);
  while (changed && missing > 0) {
    changed = false;
    for (std::size_t v = 0; v < ends.size(); ++v) {
      const auto a = static_cast<std::size_t>(ends[v][0]), b = static_cast<std::size_t>(ends[v][1]);
      if (set[a] == set[b]) continue;
      const double sign = set[a] ? 1.0 : -1.0;
      const std::size_t from = set[a] ? a : b, to = set[a] ? b : a;
      for (std::size_t c = 0; c < d; ++c)
        approximateCoor[to * d + c][0] = approximateCoor[from * d + c][0] + sign * deltas[v][c];
      set[to] = true;
      changed = true;
      --missing;
    }
  }
  adjustStatus = kNotAdjusted;
  if (missing > 0) {
    adjustStatus = kNotEnoughData;
    beginProblemBlock("共有" + std::to_string(missing) + head);
    for (std::size_t i = 0; i < set.size(); ++i)
      if (!set[i]) addProblemLine(netPnts[i]);
  }
  return missing;
}

bool TGPSNetBase::positiveDefinite(const std::vector<std::vector<double>>& m) {
  const std::size_t n = m.size();
  std::vector<std::vector<double>> l(n, std::vector<double>(n, 0.0));
  for (std::size_t j = 0; j < n; ++j) {
    double d = m[j][j];
    for (std::size_t k = 0; k < j; ++k) d -= l[j][k] * l[j][k];
    if (!(d > 0)) return false;
    l[j][j] = std::sqrt(d);
    for (std::size_t i = j + 1; i < n; ++i) {
      double s = m[i][j];
      for (std::size_t k = 0; k < j; ++k) s -= l[i][k] * l[j][k];
      l[i][j] = s / l[j][j];
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// 3-D vectors

TGPSNetAdjust::TGPSNetAdjust() { setDefaults(); }

TGPSNetAdjust::TGPSNetAdjust(const TStringList& data) : TGPSNetAdjust() { addSurveyData(data); }

void TGPSNetAdjust::setDefaults() {
  relativeD = true;
  adjustType = 3;
  ErrUnit = "cm";
  maxBLDVdiff = 0.02;
  prepared = false;
}

void TGPSNetAdjust::buildPnt() {
  netPnts.clear();
  sessn.clear();
  TStringList known;
  std::unordered_map<std::string, int> seen, seenKnown;
  for (std::size_t li = 6; li < surveydata.size(); ++li) {
    const TStringList f = trimmedFields(surveydata[li]);
    if (trim(surveydata[li]).empty()) continue;
    if (f.size() == 4) {
      addName(known, seenKnown, f[0]);
    } else if (f.size() >= 5) {
      addName(netPnts, seen, f[0]);
      addName(netPnts, seen, f[1]);
      if (f.size() >= 6) sessionIndex(f.size() >= 12 ? f[11] : f[5]);
    }
  }
  unknownPointSum = orderPoints(known);
}

void TGPSNetAdjust::readNetData() {
  inputProblems.clear();
  singularCovariances_ = 0;
  GPSvctdata.clear();
  surveySum = 0;
  approximateCoor = twoarray(3 * static_cast<std::size_t>(pntSum), 1);
  AP3DR = AP3DS = false;

  if (surveydata.empty() || trim(surveydata[0]).empty()) {
    reportInput(1, "第1行应为精度行：a(mm),b(ppm)");
  } else {
    double sigma = 0.0;
    if (readPrecisionLine(surveydata[0], 1, sigma)) priorUnitWeight = sigma / 10.0;  // mm → cm
  }
  if (surveydata.size() > 3) {
    const TStringList opt = trimmedFields(surveydata[3]);
    AP3DR = !opt.empty() && opt[0] == "1";
    AP3DS = opt.size() > 1 && opt[1] == "1";
  }

  const PointLookup lookup(netPnts);
  for (std::size_t li = 6; li < surveydata.size(); ++li) {
    const int lineNo = static_cast<int>(li) + 1;
    if (trim(surveydata[li]).empty()) continue;
    const TStringList f = trimmedFields(surveydata[li]);
    auto report = [&](const std::string& m) { reportInput(lineNo, m); };
    if (f.size() <= 3) {
      report("数据行只有" + std::to_string(f.size()) +
             "个字段：已知点应为 点名,X,Y,Z，基线向量应为 起点,终点,ΔX,ΔY,ΔZ[,协方差][,时段]");
      continue;
    }
    if (f.size() == 4) {
      double xyz[3];
      if (!readNumbers(f, 1, 3, xyz, "坐标", report)) continue;
      if (const int i = lookup(f[0]); i >= 0)
        for (std::size_t c = 0; c < 3; ++c) approximateCoor[3 * static_cast<std::size_t>(i) + c][0] = xyz[c];
      continue;
    }
    GPS3Dvectordata_ v;
    v.line = lineNo;
    if (f[0].empty() || f[1].empty() || sameText(f[0], f[1])) {
      report("基线" + f[0] + "-" + f[1] + "的起点与终点不能为空或相同");
      continue;
    }
    double d[3];
    if (!readNumbers(f, 2, 3, d, "基线分量", report)) continue;
    v.this_ = lookup(f[0]);
    v.that = lookup(f[1]);
    v.Dx = d[0];
    v.Dy = d[1];
    v.DZ = d[2];
    if (f.size() >= 12) {
      double c[6];
      if (!readNumbers(f, 5, 6, c, "协方差", report)) continue;
      v.Dxx = c[0];
      v.Dyy = c[1];
      v.Dzz = c[2];
      v.Dxy = c[3];
      v.Dxz = c[4];
      v.Dyz = c[5];
      if (!positiveDefinite({{v.Dxx, v.Dxy, v.Dxz}, {v.Dxy, v.Dyy, v.Dyz}, {v.Dxz, v.Dyz, v.Dzz}})) {
        reportSingularCovariance(lineNo, f[0], f[1]);
        continue;
      }
      v.ssn = sessionIndex(f[11]);
    } else {
      // Default covariance from the linear vector precision: m mm over the whole vector, shared
      // equally by the three components, as a variance in cm².
      const double s = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      const double m = msaR + msbR * s / 1000.0;
      const double sigmaCm = m / (10.0 * std::sqrt(3.0));
      v.Dxx = v.Dyy = v.Dzz = sigmaCm * sigmaCm;
      if (f.size() >= 6) v.ssn = sessionIndex(f[5]);
    }
    GPSvctdata.push_back(v);
  }
  surveySum = 3 * static_cast<int>(GPSvctdata.size());
  closeInput(GPSvctdata.size());
}

int TGPSNetAdjust::calApproxiteCoor() {
  if (pntSum == 0) return 0;
  if (unknownPointSum == pntSum) {
    // A free network is held at its last point, placed at the origin.
    --unknownPointSum;
    for (std::size_t c = 0; c < 3; ++c)
      approximateCoor[3 * static_cast<std::size_t>(pntSum - 1) + c][0] = 0.0;
  }
  std::vector<bool> set(static_cast<std::size_t>(pntSum), false);
  for (int i = unknownPointSum; i < pntSum; ++i) set[static_cast<std::size_t>(i)] = true;
  std::vector<std::array<int, 2>> ends;
  std::vector<std::array<double, 3>> deltas;
  for (const GPS3Dvectordata_& v : GPSvctdata) {
    ends.push_back({v.this_, v.that});
    deltas.push_back({v.Dx, v.Dy, v.DZ});
  }
  return carryCoordinates(3, ends, deltas, set, "个点不能计算出近似三维坐标：");
}

void TGPSNetAdjust::buildBDL() {
  const int known = pntSum - unknownPointSum;
  if (known < 3) AP3DR = false;
  if (known < 2) AP3DS = false;
  const auto u = static_cast<std::size_t>(unknownPointSum);
  const std::size_t scaleCol = 3 * u, rotCol = 3 * u + (AP3DS ? 1 : 0);
  const std::size_t cols = rotCol + (AP3DR ? 3 : 0);
  const std::size_t n = 3 * GPSvctdata.size();
  if (needBuildDt) Dt.clear();
  Bt = twoarray(n, cols);
  Lt = twoarray(n, 1);
  Dt.resize(n, n);
  const double toCm = 100.0;
  for (std::size_t k = 0; k < GPSvctdata.size(); ++k) {
    const GPS3Dvectordata_& v = GPSvctdata[k];
    const std::size_t r = 3 * k;
    const auto p = static_cast<std::size_t>(v.this_), q = static_cast<std::size_t>(v.that);
    for (std::size_t c = 0; c < 3; ++c) {
      if (p < u) Bt[r + c][3 * p + c] = -1.0;
      if (q < u) Bt[r + c][3 * q + c] = 1.0;
    }
    const double d[3] = {v.Dx, v.Dy, v.DZ};
    if (AP3DS)
      for (std::size_t c = 0; c < 3; ++c) Bt[r + c][scaleCol] = d[c] * toCm / 1e6;
    if (AP3DR) {
      const double f = toCm / kSecondsPerRadian;
      Bt[r][rotCol + 1] = -v.DZ * f;
      Bt[r][rotCol + 2] = v.Dy * f;
      Bt[r + 1][rotCol] = v.DZ * f;
      Bt[r + 1][rotCol + 2] = -v.Dx * f;
      Bt[r + 2][rotCol] = -v.Dy * f;
      Bt[r + 2][rotCol + 1] = v.Dx * f;
    }
    for (std::size_t c = 0; c < 3; ++c)
      Lt[r + c][0] = (d[c] - (approximateCoor[3 * q + c][0] - approximateCoor[3 * p + c][0])) * toCm;
    if (needBuildDt) {
      const double block[3][3] = {{v.Dxx, v.Dxy, v.Dxz}, {v.Dxy, v.Dyy, v.Dyz}, {v.Dxz, v.Dyz, v.Dzz}};
      for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) Dt[r + i][r + j] = block[i][j];
    }
  }
}

void TGPSNetAdjust::prepareAdjust() {
  TNetAdjust::prepareAdjust();
  if (prepared) adjustType = 3;
}

void TGPSNetAdjust::adjust() {
  if (!prepared) prepareAdjust();
  if (adjustStatus < 0) return;
  buildBDL();
  buildWeight(priorUnitWeight);
  adjustData();
  if (adjustStatus < 0) return;
  for (std::size_t i = 0; i < 3 * static_cast<std::size_t>(unknownPointSum); ++i)
    approximateCoor[i][0] += Xt[i][0] / 100.0;
}

coor_3 TGPSNetAdjust::point(int i) const {
  const auto r = 3 * static_cast<std::size_t>(i);
  return {approximateCoor[r][0], approximateCoor[r + 1][0], approximateCoor[r + 2][0]};
}

double TGPSNetAdjust::scalePpm() const {
  const auto c = 3 * static_cast<std::size_t>(unknownPointSum);
  return AP3DS && Xt.rows() > c ? Xt[c][0] : 0.0;
}

coor_3 TGPSNetAdjust::rotationsSec() const {
  const auto c = 3 * static_cast<std::size_t>(unknownPointSum) + (AP3DS ? 1 : 0);
  if (!AP3DR || Xt.rows() < c + 3) return {};
  return {Xt[c][0], Xt[c + 1][0], Xt[c + 2][0]};
}

std::string TGPSNetAdjust::ReadableInputData(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= 3 * GPSvctdata.size()) return "";
  const GPS3Dvectordata_& v = GPSvctdata[static_cast<std::size_t>(index) / 3];
  static const char* const kComp[] = {"DX", "DY", "DZ"};
  const double d[3] = {v.Dx, v.Dy, v.DZ};
  const int c = index % 3;
  return netPnts[static_cast<std::size_t>(v.this_)] + "-" + netPnts[static_cast<std::size_t>(v.that)] + "," +
         kComp[c] + "=" + fmtFixed(d[c], 4);
}

void TGPSNetAdjust::outinfo() {
  gpsInfo("√[A×A+BS×BS]", "三维基线向量观测数量:" + std::to_string(GPSvctdata.size()) + "条", AP3DS, AP3DR);
}

// ---------------------------------------------------------------------------------------------
// 2-D vectors (latitude and longitude differences)

TGPSBLNetAdjust::TGPSBLNetAdjust() { setDefaults(); }

TGPSBLNetAdjust::TGPSBLNetAdjust(const TStringList& data) : TGPSBLNetAdjust() { addSurveyData(data); }

void TGPSBLNetAdjust::setDefaults() {
  relativeD = true;
  // σ0 comes from the precision line in mm and the default covariances are the squares of the
  // vector precision turned into degrees, so σ̂0 is in mm as well.
  ErrUnit = "mm";
  maxBLDVdiff = 0.02;
  prepared = false;
}

std::vector<std::pair<int, std::string>> TGPSBLNetAdjust::usedLines() const {
  std::vector<std::pair<int, std::string>> out;
  for (std::size_t i = 0; i < surveydata.size(); ++i) {
    std::string t = upperCase(trim(surveydata[i]));
    if (!t.empty()) out.emplace_back(static_cast<int>(i) + 1, std::move(t));
  }
  return out;
}

void TGPSBLNetAdjust::buildPnt() {
  netPnts.clear();
  sessn.clear();
  TStringList known;
  std::unordered_map<std::string, int> seen, seenKnown;
  const auto lines = usedLines();
  for (std::size_t k = 4; k < lines.size(); ++k) {
    const TStringList f = trimmedFields(lines[k].second);
    if (f.size() == 3 || f.size() == 4) {
      addName(known, seenKnown, f[0]);
    } else if (f.size() > 4) {
      addName(netPnts, seen, f[0]);
      addName(netPnts, seen, f[1]);
      if (f.size() <= 6) sessionIndex(f[4]);
      if (f.size() >= 8) sessionIndex(f[7]);
    }
  }
  unknownPointSum = orderPoints(known);
}

void TGPSBLNetAdjust::readNetData() {
  inputProblems.clear();
  singularCovariances_ = 0;
  GPSvctdata.clear();
  surveySum = 0;
  approximateCoor = twoarray(2 * static_cast<std::size_t>(pntSum), 1);
  AP2DR = AP2DS = false;
  const auto lines = usedLines();
  if (lines.empty()) {
    reportInput(0, "没有数据");
  } else {
    double sigma = 0.0;
    if (readPrecisionLine(lines[0].second, lines[0].first, sigma)) priorUnitWeight = sigma;
  }
  if (lines.size() > 3) {
    const TStringList opt = trimmedFields(lines[3].second);
    AP2DR = !opt.empty() && opt[0] == "1";
    AP2DS = opt.size() > 1 && opt[1] == "1";
  }
  const PointLookup lookup(netPnts);
  int knownLines = 0;
  for (std::size_t k = 4; k < lines.size(); ++k) {
    const int lineNo = lines[k].first;
    const TStringList f = trimmedFields(lines[k].second);
    auto report = [&](const std::string& m) { reportInput(lineNo, m); };
    if (f.size() <= 2) {
      report("数据行只有" + std::to_string(f.size()) +
             "个字段：已知点应为 点名,B,L，基线向量应为 起点,终点,ΔB,ΔL[,协方差][,时段]");
      continue;
    }
    if (f.size() <= 4) {
      double bl[2];
      if (!readNumbers(f, 1, 2, bl, "经纬度", report)) continue;
      ++knownLines;
      if (const int i = lookup(f[0]); i >= 0) {
        approximateCoor[2 * static_cast<std::size_t>(i)][0] = dmsToDeg(bl[0]);
        approximateCoor[2 * static_cast<std::size_t>(i) + 1][0] = dmsToDeg(bl[1]);
      }
      continue;
    }
    if (f[0].empty() || f[1].empty() || sameText(f[0], f[1])) {
      report("基线" + f[0] + "-" + f[1] + "的起点与终点不能为空或相同");
      continue;
    }
    double d[2];
    if (!readNumbers(f, 2, 2, d, "基线分量", report)) continue;
    GPS2Dvectordata_ v;
    v.line = lineNo;
    v.this_ = lookup(f[0]);
    v.that = lookup(f[1]);
    v.Dx = dmsToDeg(d[0]);
    v.Dy = dmsToDeg(d[1]);
    if (f.size() >= 7) {
      double c[3];
      if (!readNumbers(f, 4, 3, c, "协方差", report)) continue;
      v.Dxx = c[0];
      v.Dyy = c[1];
      v.Dxy = c[2];
      if (!positiveDefinite({{v.Dxx, v.Dxy}, {v.Dxy, v.Dyy}})) {
        reportSingularCovariance(lineNo, f[0], f[1]);
        continue;
      }
      if (f.size() >= 8) v.ssn = sessionIndex(f[7]);
    } else {
      v.defaultCovariance = true;  // needs the latitude: made in buildBDL
      v.ssn = sessionIndex(f[4]);
    }
    GPSvctdata.push_back(v);
  }
  if (knownLines == 0 && !GPSvctdata.empty()) reportInput(0, "没有已知点：二维网需要至少一个已知点的经纬度");
  surveySum = 2 * static_cast<int>(GPSvctdata.size());
  closeInput(GPSvctdata.size());
}

int TGPSBLNetAdjust::calApproxiteCoor() {
  std::vector<bool> set(static_cast<std::size_t>(pntSum), false);
  for (int i = unknownPointSum; i < pntSum; ++i) set[static_cast<std::size_t>(i)] = true;
  std::vector<std::array<int, 2>> ends;
  std::vector<std::array<double, 3>> deltas;
  for (const GPS2Dvectordata_& v : GPSvctdata) {
    ends.push_back({v.this_, v.that});
    deltas.push_back({v.Dx, v.Dy, 0.0});
  }
  return carryCoordinates(2, ends, deltas, set, "个点不能计算出近似二维坐标：");
}

void TGPSBLNetAdjust::buildBDL() {
  const int known = pntSum - unknownPointSum;
  if (known < 2) AP2DR = AP2DS = false;
  const auto u = static_cast<std::size_t>(unknownPointSum);
  const std::size_t scaleCol = 2 * u, rotCol = 2 * u + (AP2DS ? 1 : 0);
  const std::size_t cols = rotCol + (AP2DR ? 1 : 0);
  const std::size_t n = 2 * GPSvctdata.size();
  if (needBuildDt) Dt.clear();
  Bt = twoarray(n, cols);
  Lt = twoarray(n, 1);
  Dt.resize(n, n);
  for (std::size_t k = 0; k < GPSvctdata.size(); ++k) {
    GPS2Dvectordata_& v = GPSvctdata[k];
    const std::size_t r = 2 * k;
    const auto p = static_cast<std::size_t>(v.this_), q = static_cast<std::size_t>(v.that);
    for (std::size_t c = 0; c < 2; ++c) {
      if (p < u) Bt[r + c][2 * p + c] = -1.0;
      if (q < u) Bt[r + c][2 * q + c] = 1.0;
    }
    if (AP2DS) {
      Bt[r][scaleCol] = v.Dx * 100.0 / 1e6;
      Bt[r + 1][scaleCol] = v.Dy * 100.0 / 1e6;
    }
    if (AP2DR) {
      Bt[r][rotCol] = v.Dy * 100.0 / kSecondsPerRadian;
      Bt[r + 1][rotCol] = -v.Dx * 100.0 / kSecondsPerRadian;
    }
    Lt[r][0] = v.Dx - (approximateCoor[2 * q][0] - approximateCoor[2 * p][0]);
    Lt[r + 1][0] = v.Dy - (approximateCoor[2 * q + 1][0] - approximateCoor[2 * p + 1][0]);
    if (needBuildDt) {
      if (v.defaultCovariance) {
        // The linear vector precision m (mm) over the ground length, shared by the two components
        // and turned into degrees of latitude and of longitude at the vector's start.
        const double lat = approximateCoor[2 * p][0] * kPi / 180.0;
        const double cosLat = std::max(std::cos(lat), 1e-6);
        const double dbRad = v.Dx * kPi / 180.0, dlRad = v.Dy * kPi / 180.0 * cosLat;
        const double s = kEarthRadius * std::sqrt(dbRad * dbRad + dlRad * dlRad);
        const double m = (msaR + msbR * s / 1000.0) / std::sqrt(2.0);
        const double degPerMm = 180.0 / (kPi * kEarthRadius * 1000.0);
        v.Dxx = (m * degPerMm) * (m * degPerMm);
        v.Dyy = v.Dxx / (cosLat * cosLat);
        v.Dxy = 0.0;
      }
      Dt[r][r] = v.Dxx;
      Dt[r + 1][r + 1] = v.Dyy;
      Dt[r][r + 1] = Dt[r + 1][r] = v.Dxy;
    }
  }
}

void TGPSBLNetAdjust::adjust() {
  if (!prepared) prepareAdjust();
  if (adjustStatus < 0) return;
  buildBDL();
  buildWeight(priorUnitWeight);
  adjustData();
  if (adjustStatus < 0) return;
  for (std::size_t i = 0; i < 2 * static_cast<std::size_t>(unknownPointSum); ++i)
    approximateCoor[i][0] += Xt[i][0];
}

coor_2 TGPSBLNetAdjust::point(int i) const {
  const auto r = 2 * static_cast<std::size_t>(i);
  return {approximateCoor[r][0], approximateCoor[r + 1][0]};
}

std::string TGPSBLNetAdjust::ReadableInputData(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= 2 * GPSvctdata.size()) return "";
  const GPS2Dvectordata_& v = GPSvctdata[static_cast<std::size_t>(index) / 2];
  const bool b = index % 2 == 0;
  return netPnts[static_cast<std::size_t>(v.this_)] + "-" + netPnts[static_cast<std::size_t>(v.that)] +
         (b ? ",DB=" : ",DL=") + fmtFixed(degToDms(b ? v.Dx : v.Dy), 6);
}

void TGPSBLNetAdjust::outinfo() {
  // The 2-D report has always shown this text with its closing bracket.
  gpsInfo("√[A×A+BS×BS])", "二维基线向量观测数量:" + std::to_string(GPSvctdata.size()) + "条", AP2DS, AP2DR);
}

}  // namespace orvik
