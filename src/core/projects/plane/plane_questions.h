// The questions of the plane adjustment's iteration as the user reads them, asked through a
// Prompter (a dialog in the window, a fixed answer on the command line).
#pragma once

#include <string>

#include "engine/plane_adjustment.h"
#include "engine/prompter.h"

namespace orvik {

std::string planeQuestionText(const PlaneIterationQuestion& q);
// Asks through `prompter`; none: every question is answered No.
PlaneIterationAsk askThrough(Prompter* prompter);

}  // namespace orvik
