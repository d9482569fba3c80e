// The reader of a plane observation text, for the engine's adjustment and for the plane window.
//
// Line 1 "ma,msa,msb" (direction σ in arc seconds, distance σ = a mm + b mm/km); then known
// points "name,x,y"; then station blocks: a line with the station name alone, followed by
// "target,L,reading[,σ″]", "target,S,distance[,σ mm]", "target,A,azimuth[,σ″]" or "target,B,point"
// lines. Angles are d.mmss, x is north, y east, in metres. Names are read in upper case.
//
// The two users read the same lines by different rules (PlaneTextRules): the engine refuses what
// it cannot read, the window reads an unreadable number as 0 and goes on. Both get the same
// records and the findings as typed values, which each words in its own way.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/point_types.h"
#include "base/text_helpers.h"

namespace orvik {

struct PlaneTextRules {
  bool blanksSeparate = true;  // fields split at commas or, in a line without them, at blanks
  // An unreadable number refuses its line (and the coordinates and values are checked for range);
  // otherwise it reads as 0 with a finding.
  bool strictNumbers = true;
  bool azimuthWithoutSigmaFixed = true;  // otherwise observed with the direction σ of line 1
  bool sortPoints = true;                // new and known points each in name order; else as they come
  bool keepUnusedKnownPoints = false;    // known points that no observation names stay points
  bool linearDistanceError = false;      // σS = a + b·S rather than √(a² + (b·S)²)
  // Line 1's values when the strict reading cannot take them from the text.
  double ma = 1.8, msa = 2.0, msb = 2.0;

  // The other set: commas only, unreadable numbers as 0, an azimuth without σ observed, points as
  // they come and every known point kept.
  static PlaneTextRules lenient();
};

enum class PlaneTextFault {
  precisionNotNumber,             // line 1 is not three numbers
  precisionDirectionNotPositive,  // line 1's ma ≤ 0
  precisionDistanceNegative,      // line 1's msa or msb < 0
  knownNotNumber,                 // `name`'s coordinates
  knownOutOfRange,
  knownConflict,              // `name` given again with other coordinates than at `otherLine`
  knownCoincide,              // `name` and `other` at the same place
  targetIsStation,            // the line is left out
  valueNotNumber,             // the line is left out
  sigmaNotNumber,             // the line is left out
  angleOutOfRange,            // more than 360: the line is left out
  directionSigmaNotPositive,  // strict: the line is left out; else the direction takes ma
  distanceNotPositive,        // the line is left out
  distanceOutOfRange,         // the line is left out
  numberReadAsZero,           // lenient reading of an unreadable field
};

struct PlaneTextFinding {
  PlaneTextFault fault;
  int line = 0;      // in the text as given, from 1
  std::string text;  // the line as read (trimmed, upper case)
  std::string name;
  std::string other;
  int otherLine = 0;
};

// One L, S, A or B line of a station block.
struct PlaneTextObservation {
  int line = 0;        // in the text as given
  int occupation = 0;  // counts the station lines: observations of one occupation share it
  int station = -1;    // point indexes
  int target = -1;
  char type = 'L';
  double value = 0.0;  // L, A: radians; S: metres
  double sigma = 0.0;  // ″ or mm, the default of line 1 where the line gives none
  bool sigmaGiven = false;
  int third = -1;  // B: the point of the third field, −1 when it names none
};

struct PlaneText {
  double ma = 0.0, msa = 0.0, msb = 0.0;  // line 1
  TStringList points;                     // new points first, then the known points
  int newPoints = 0;
  std::vector<coor_2> coordinates;  // per point: the known points' (0, 0 for the new ones)
  std::vector<PlaneTextObservation> observations;
  std::vector<PlaneTextFinding> findings;
  TStringList lines;             // the lines that are not blank, trimmed, upper case
  std::vector<int> lineNumbers;  // per entry of `lines`: its number in the text as given
  int firstBlockLine = 0;        // where the station blocks begin, in the text as given

  // Index of a point name as written in the text (already upper case), −1 when absent.
  int pointIndex(const std::string& name) const;

 private:
  friend PlaneText readPlaneText(const TStringList&, const PlaneTextRules&);
  std::unordered_map<std::string, int> index_;
};

PlaneText readPlaneText(const TStringList& text, const PlaneTextRules& rules);

// The fields of a cleaned line by the rules.
TStringList planeTextFields(const std::string& line, const PlaneTextRules& rules);

}  // namespace orvik
