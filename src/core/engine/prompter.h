// Questions a computation puts to the user while it runs (continue iterating? keep going?).
// The desktop program answers them with modal dialogs; tests and the command line answer them
// with a fixed answer.
#pragma once

#include <string>
#include <vector>

namespace orvik {

enum class PromptAnswer { Yes, No, Cancel };

class Prompter {
 public:
  virtual ~Prompter() = default;
  virtual bool askYesNo(const std::string& text) = 0;
  virtual PromptAnswer askYesNoCancel(const std::string& text) = 0;
};

// Answers every question the same way and keeps the questions it was asked. A limit on the
// number of Yes answers keeps an unattended run from iterating forever: once it is used up,
// every further question is answered No.
class FixedPrompter : public Prompter {
 public:
  explicit FixedPrompter(bool yes, int maxYes = -1) : yes_(yes), yesLeft_(maxYes) {}

  bool askYesNo(const std::string& text) override {
    asked.push_back(text);
    return answer();
  }
  PromptAnswer askYesNoCancel(const std::string& text) override {
    asked.push_back(text);
    return answer() ? PromptAnswer::Yes : PromptAnswer::No;
  }

  std::vector<std::string> asked;

 private:
  bool answer() {
    if (!yes_ || yesLeft_ == 0) return false;
    if (yesLeft_ > 0) --yesLeft_;
    return true;
  }
  bool yes_;
  int yesLeft_;  // −1: no limit
};

}  // namespace orvik
