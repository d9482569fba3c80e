/*
 * Turns each kind of iteration question into the message the user reads. It also wraps a Prompter
 * as the callback the adjustment asks its questions through.
 */
#include "projects/plane/plane_questions.h"

#include "base/text_helpers.h"

namespace orvik {

std::string planeQuestionText(const PlaneIterationQuestion& q) {
  switch (q.kind) {
    case PlaneIterationQuestion::divergence:
      return "坐标迭代差值超过100000m,是否继续迭代？";
    case PlaneIterationQuestion::iterationLimit:
      return "坐标迭代次数已超过" + std::to_string(q.count) + "次，坐标差达到：" +
             fmtFixed(q.largestCorrection, 4) + "mm。\r是否继续迭代？";
    case PlaneIterationQuestion::matchingLimit:
      return "边角权匹配次数已超过" + std::to_string(q.count) + "次，是否继续迭代？";
  }
  return {};
}

PlaneIterationAsk askThrough(Prompter* prompter) {
  // With no prompter, an empty PlaneIterationAsk is returned rather than a callback.
  if (prompter == nullptr) return {};
  return [prompter](const PlaneIterationQuestion& q) { return prompter->askYesNo(planeQuestionText(q)); };
}

}  // namespace orvik
