// Approximate coordinates for the points of a plane network that the constructions from the given
// points could not reach. A rigid part of the network (points whose relative positions the
// directions and distances fix) is built in a frame of its own, with an arbitrary origin and
// orientation and, where no distance fixes it, an arbitrary scale, and is then fitted onto the
// points already placed. x is north, y east; azimuths and readings are clockwise, in radians.
#pragma once

#include <optional>
#include <vector>

#include "base/point_types.h"

namespace orvik {

struct RigidPlacementInput {
  // The readings of one station; the set has one orientation unknown.
  struct DirectionSet {
    int station = -1;
    std::vector<int> targets;
    std::vector<double> readings;  // radians, parallel to targets
  };
  struct Distance {
    int from = -1;
    int to = -1;
    double metres = 0.0;
  };
  struct Azimuth {
    int from = -1;
    int to = -1;
    double radians = 0.0;
  };
  // Three points that go round clockwise: c lies right of the line from a to b.
  struct ClockwiseTriple {
    int a = -1;
    int b = -1;
    int c = -1;
  };

  int pointCount = 0;
  std::vector<DirectionSet> directionSets;
  std::vector<Distance> distances;
  std::vector<Azimuth> azimuths;
  std::vector<ClockwiseTriple> clockwiseTriples;
};

// Places, in `coordinates` (one entry per point, empty where not yet placed), every point whose
// position the observations fix relative to the placed points, and returns how many it placed.
// Where a construction has two solutions the other observations choose; a point left with two
// equally good positions (a figure of distances only that may lie on either side of the line
// through two placed points) stays unplaced, as does every point the observations do not fix.
// Observations naming points outside [0, pointCount) or holding values that are not finite are
// passed over.
int placeByRigidParts(const RigidPlacementInput& input, std::vector<std::optional<coor_2>>& coordinates);

}  // namespace orvik
