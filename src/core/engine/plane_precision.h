// Precision of adjusted plane points: point and relative error ellipses, the errors of a side
// (length and azimuth) and of an angle, propagated from the cofactor matrix of the coordinates.
//
// Cofactors are those of the adjustment's unknowns: x then y of every new point, in millimetres
// (Q in mm²), new points first. Points with an index at or beyond `newPoints` are known points
// without cofactors. Coordinates are in metres, in the point order of the network (x of point i in
// row 2i, y in row 2i+1 of a one-column matrix).
#pragma once

#include <functional>

#include "base/matrix.h"

namespace orvik {

// Cofactor of two unknowns (rows of Q) of whatever holds them: a dense matrix in tests, the
// solver's selected inverse in a real run.
using CofactorLookup = std::function<double(long, long)>;

struct ErrorEllipse {
  double E = 0.0;  // major semi-axis (unit of σ0·√q)
  double F = 0.0;  // minor semi-axis
  double T = 0.0;  // azimuth of the major axis, radians clockwise from the x axis, in (0, π]
};

// The standard ellipse of one point from σ0 and its cofactors.
ErrorEllipse errorEllipse(double sigma0, double qxy, double qyy, double qxx);

// The ellipse (σ0 = 1) of the coordinate difference of points a and b.
ErrorEllipse relativeEllipse(int a, int b, const twoarray& Q, int newPoints);
ErrorEllipse relativeEllipse(int a, int b, const CofactorLookup& Q, int newPoints);

struct SideError {
  double distanceMm = 0.0;  // standard deviation of the side length
  double azimuthSec = 0.0;  // standard deviation of its azimuth, arc seconds
};

// Errors of the side a→b; sigma0sq scales Q.
SideError sideError(int a, int b, const twoarray& Q, int newPoints, double sigma0sq, const twoarray& coor);
SideError sideError(int a, int b, const CofactorLookup& Q, int newPoints, double sigma0sq,
                    const twoarray& coor);

// Standard deviation (arc seconds) of the angle at a from the direction a→b to the direction a→c.
double angleError(int a, int b, int c, const twoarray& Q, int newPoints, double sigma0sq,
                  const twoarray& coor);
double angleError(int a, int b, int c, const CofactorLookup& Q, int newPoints, double sigma0sq,
                  const twoarray& coor);

}  // namespace orvik
