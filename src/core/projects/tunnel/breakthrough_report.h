// The texts of the breakthrough estimate: every box as the window writes it, the rows of the
// inside traverse and the XML report ("报告") built from them, shown as a tree, edited and saved.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "projects/tunnel/breakthrough.h"

namespace orvik {

// The boxes whose numbers the window writes, each with its own decimals or angle form.
enum class BreakthroughBox {
  coordinate,        // G's X, Y: 4 decimals
  planeAzimuth,      // "贯通面方位(dd.mmss)：": d.mmss, 5 decimals
  tunnelLength,      // "到贯通面长度", "贯通总长度": 3 decimals
  sightDistance,     // next to "洞内曲线最大通视距离(m):": 3 decimals
  portalDistance,    // "到贯通点距离(m):": 4 decimals
  portalAzimuth,     // "后视方位(d.ms):": d.mmss, 6 decimals
  backsightLength,   // "后视长度(m):": 3 decimals
  azimuthError,      // 方位误差 (″): 3 decimals
  approximateError,  // 横向My of the approximate method: 2 decimals
  rigorousError,     // 横向My, 纵向Mx of the rigorous method: 3 decimals
  allocation,        // Mo, Mi: 2 decimals
  traverseSum,       // ΣRx², Σdy²: 1 decimal
  anglePrecision,    // 测角精度, 采用双导线的精度: 2 decimals
};
std::string boxText(BreakthroughBox box, double value);

// Captions of the traverse table's L and D columns for the computation chosen.
std::pair<std::string, std::string> traverseColumnCaptions(TraverseComputation what);
// The L and D cells of a row (an angle in d.mmss), empty where the row has none.
std::pair<std::string, std::string> traverseCells(const TraverseRow& row, TraverseComputation what);

// A small element tree: what the report holds, what the window shows and lets the user edit.
struct XmlNode {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;
  std::vector<XmlNode> children;
};

// The report of the state; the covariances of the portal points come from the network, when given.
XmlNode breakthroughReport(const BreakthroughState& s, const ControlNetworkFile* net);
// The tree as an indented UTF-8 XML document.
std::string xmlText(const XmlNode& root);
// Saves through a temporary file; false with the reason.
bool saveXmlReport(const std::string& path, const XmlNode& root, std::string* error = nullptr);

}  // namespace orvik

namespace orvik {

// The results of the state as lines for the message pane and the command line, captioned as the
// window's boxes are.
MsgLines breakthroughSummary(const BreakthroughState& s);

}  // namespace orvik
