// The one least-squares core under every network: observation equations as sparse rows, weights
// as a vector or as small full blocks, optional linear conditions (which may also give the datum
// of a free network), and a solver that returns typed results and the cofactors that precision
// figures need, without ever forming an n × n or u × u dense array.
//
// Problem: B·x = l + v with weights P (diagonal, or block diagonal with full blocks), subject to
// A·x = w. The solution minimises vᵀPv; Qxx is the upper-left block of the inverse of the bordered
// normal matrix [[BᵀPB, Aᵀ], [A, 0]]. When the conditions are the datum conditions of a free
// network (rows spanning the null space of BᵀPB) that block is the pseudo-inverse: the
// minimum-norm solution.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace orvik {

// Observation equations, conditions and weights of one linear least-squares problem.
class LinearModel {
 public:
  explicit LinearModel(int unknowns = 0) : unknowns_(unknowns) {}

  // Empties the model and sets the number of unknowns.
  void reset(int unknowns);
  int unknowns() const { return unknowns_; }

  // Adds the observation equation Σ coef[k]·x[index[k]] = reduced + v with weight `weight`
  // (1 / cofactor). Indexes must lie in [0, unknowns); an index may appear more than once.
  // Returns the row number.
  int addRow(std::span<const int> index, std::span<const double> coef, double reduced, double weight);
  // Makes rows first … first+size−1 (added before, consecutive, in no other block) one correlated
  // group with the full size × size weight matrix `weight` (row by row, symmetric positive
  // definite). Their single weights are then not used.
  void setWeightBlock(int first, int size, std::span<const double> weight);
  // Adds the condition Σ coef[k]·x[index[k]] = value.
  int addCondition(std::span<const int> index, std::span<const double> coef, double value);

  int rows() const { return static_cast<int>(reduced_.size()); }
  int conditions() const { return static_cast<int>(conditionValue_.size()); }

  std::span<const int> rowIndex(int row) const;
  std::span<const double> rowCoef(int row) const;
  double reduced(int row) const { return reduced_[static_cast<std::size_t>(row)]; }
  void setReduced(int row, double value) { reduced_[static_cast<std::size_t>(row)] = value; }
  // The weight of a row outside a block.
  double weight(int row) const { return weight_[static_cast<std::size_t>(row)]; }
  void setWeight(int row, double value) { weight_[static_cast<std::size_t>(row)] = value; }

  std::span<const int> conditionIndex(int c) const;
  std::span<const double> conditionCoef(int c) const;
  double conditionValue(int c) const { return conditionValue_[static_cast<std::size_t>(c)]; }

  // The block a row belongs to (−1 for a row with a single weight), and the blocks themselves.
  int blockOf(int row) const;
  struct WeightBlock {
    int first = 0;
    int size = 0;
    std::vector<double> weight;  // size × size, row by row
  };
  const std::vector<WeightBlock>& blocks() const { return blocks_; }
  WeightBlock& block(int b) { return blocks_[static_cast<std::size_t>(b)]; }

  // Residuals v = B·x − l of a solution x.
  std::vector<double> residuals(std::span<const double> x) const;
  // vᵀPv.
  double weightedSquareSum(std::span<const double> v) const;
  // Number of nonzero coefficients (memory is linear in it).
  std::size_t coefficientCount() const { return rowCoef_.size(); }

 private:
  int unknowns_ = 0;
  std::vector<std::size_t> rowStart_{0};
  std::vector<int> rowIndex_;
  std::vector<double> rowCoef_;
  std::vector<double> reduced_;
  std::vector<double> weight_;
  std::vector<int> rowBlock_;  // −1 or the block of the row
  std::vector<WeightBlock> blocks_;
  std::vector<std::size_t> conditionStart_{0};
  std::vector<int> conditionIndex_;
  std::vector<double> conditionCoef_;
  std::vector<double> conditionValue_;
};

// Why a solution failed.
enum class SolveFailure {
  none,
  noUnknowns,          // the model has no unknowns
  notEnoughData,       // fewer observations and conditions than unknowns
  badInput,            // a coefficient, reduced observation or weight is not finite, or a weight ≤ 0
  datumDefect,         // the system is singular: `unknown` is not determined by the observations
  conditionsConflict,  // the conditions contradict each other or cannot be met
  notFinite,           // the solution overflowed
};

struct LeastSquaresResult {
  SolveFailure failure = SolveFailure::none;
  std::string reason;              // English, for logs and tests; windows write their own texts
  int unknown = -1;                // the unknown a failure belongs to, −1 when none
  int row = -1;                    // the observation row a failure belongs to, −1 when none
  std::vector<double> x;           // corrections to the approximate unknowns
  std::vector<double> residuals;   // v = B·x − l
  double weightedSquareSum = 0.0;  // vᵀPv
  int observations = 0;
  int unknowns = 0;
  int conditions = 0;
  int degreesOfFreedom = 0;  // observations + conditions − unknowns
  // √(vᵀPv / f) in units of the weights' σ0 (1 for weights 1/σ²); 0 when f ≤ 0.
  double sigma0 = 0.0;
  bool ok() const { return failure == SolveFailure::none; }
};

// Solves a LinearModel and answers cofactor questions about the last solution. The model must
// stay alive and unchanged between solve and the cofactor questions.
class LeastSquaresSolver {
 public:
  virtual ~LeastSquaresSolver() = default;
  virtual LeastSquaresResult solve(const LinearModel& model) = 0;

  // Qxx[i][j] of the last successful solution.
  virtual double cofactor(int i, int j) = 0;
  // Qxx restricted to `unknowns` (k × k, row by row).
  std::vector<double> cofactorBlock(std::span<const int> unknowns);
  // fᵀ·Qxx·g for sparse vectors f and g (same form as a model row).
  double cofactorOf(std::span<const int> fi, std::span<const double> fc, std::span<const int> gi,
                    std::span<const double> gc);
  // Diagonal of Qvv = P⁻¹ − B·Qxx·Bᵀ, one entry per observation row.
  std::vector<double> residualCofactorDiagonal();
  // Redundancy numbers rᵢ = (Qvv·P)ᵢᵢ; they add up to the degrees of freedom.
  std::vector<double> redundancyNumbers();
  // Solves N·y = rhs with the factor of the last solution, honouring the conditions (y is then
  // Qxx·rhs). Used by computations that need whole columns of Qxx.
  virtual std::vector<double> applyCofactor(std::span<const double> rhs) = 0;

 protected:
  const LinearModel* model_ = nullptr;
};

// The solver for every real run: sparse normal equations, a fill-reducing (AMD) ordering, an LDLᵀ
// factor, and the entries of Qxx on the factor's pattern by selected inversion.
class SparseLeastSquares : public LeastSquaresSolver {
 public:
  SparseLeastSquares();
  ~SparseLeastSquares() override;
  LeastSquaresResult solve(const LinearModel& model) override;
  double cofactor(int i, int j) override;
  std::vector<double> applyCofactor(std::span<const double> rhs) override;
  // Nonzeros of the factor (for benchmarks and the memory figures).
  std::size_t factorNonzeros() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Dense bordered normal equations solved by LU with full pivoting: the reference that tests
// compare the sparse solver against, and the solver of small fits.
class DenseLeastSquares : public LeastSquaresSolver {
 public:
  DenseLeastSquares();
  ~DenseLeastSquares() override;
  LeastSquaresResult solve(const LinearModel& model) override;
  double cofactor(int i, int j) override;
  std::vector<double> applyCofactor(std::span<const double> rhs) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Datum conditions of a free network with minimum norm over the listed points:
// levelling: Σ dH = 0 over `heightUnknowns`;
// plane: Σ dx = 0, Σ dy = 0, Σ (−y·dx + x·dy) = 0 and, without distances (scale free),
// Σ (x·dx + y·dy) = 0, with x, y reduced to their centroid; xy holds each point's unknowns
// (x index, y index) and coordinates.
struct PlaneDatumPoint {
  int xUnknown = 0;
  int yUnknown = 0;
  double x = 0.0;
  double y = 0.0;
};
void addHeightDatum(LinearModel& model, std::span<const int> heightUnknowns);
void addPlaneDatum(LinearModel& model, std::span<const PlaneDatumPoint> points, bool scale);

}  // namespace orvik
