#include "projects/road/road_options.h"

#include "shell/option_bindings.h"

namespace orvik {

namespace {

const std::vector<OptionBinding<RoadOptions>>& bindings() {
  static const std::vector<OptionBinding<RoadOptions>> b = {
      textOption<RoadOptions>("defaultDK", &RoadOptions::defaultDK),
      boolOption<RoadOptions>("ignoreDKPrix", &RoadOptions::ignoreDKPrix),
      intOption<RoadOptions>("slopeType", &RoadOptions::slopeType, 0, 2),
  };
  return b;
}

}  // namespace

bool setRoadOption(RoadOptions& o, std::string_view name, std::string_view value, std::string* error) {
  return setBoundOption(bindings(), o, name, value, error);
}

std::vector<std::pair<std::string, std::string>> roadOptionValues(const RoadOptions& o) {
  return boundOptionValues(bindings(), o);
}

int loadRoadOptions(const SettingsStore& store, RoadOptions& o) {
  return loadBoundOptions(bindings(), store, kRoadOptionsKey, o);
}

bool saveRoadOptions(SettingsStore& store, const RoadOptions& o) {
  return saveBoundOptions(bindings(), store, kRoadOptionsKey, o);
}

}  // namespace orvik
