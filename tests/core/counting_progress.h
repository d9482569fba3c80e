// A Progress for tests: it records every step it is told of and cancels at step `cancelAt`
// (counted from 1; 0: never).
#pragma once

#include <string>
#include <vector>

#include "base/progress.h"

namespace orvik::test {

struct CountingProgress : Progress {
  explicit CountingProgress(int cancelAt) : cancelAt_(cancelAt) {}
  bool step(const std::string& stage, int done, int) override {
    stages.push_back(stage + " " + std::to_string(done));
    return cancelAt_ == 0 || static_cast<int>(stages.size()) < cancelAt_;
  }
  std::vector<std::string> stages;

 private:
  int cancelAt_;
};

}  // namespace orvik::test
