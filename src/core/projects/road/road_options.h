// The road window's stored options ("\Software\tessan\orvik\road\options").
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvik {

inline constexpr const char* kRoadOptionsKey = "\\Software\\tessan\\orvik\\road\\options";

struct RoadOptions {
  std::string defaultDK = "DK";  // default chain name
  bool ignoreDKPrix = false;     // "忽略断后链名"
  int slopeType = 0;             // "坡度显示": 0 实数, 1 百分数, 2 千分数
};

bool setRoadOption(RoadOptions& o, std::string_view name, std::string_view value,
                   std::string* error = nullptr);
std::vector<std::pair<std::string, std::string>> roadOptionValues(const RoadOptions& o);

class SettingsStore;
int loadRoadOptions(const SettingsStore& store, RoadOptions& o);
bool saveRoadOptions(SettingsStore& store, const RoadOptions& o);

}  // namespace orvik
