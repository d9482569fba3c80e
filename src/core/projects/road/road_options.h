// The road window's stored options ("\Software\tessan\orvik\road\options").
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvik {

inline constexpr const char* kRoadOptionsKey = "\\Software\\tessan\\orvik\\road\\options";

// The items of the screen map ("屏幕图示"), in the order of their check boxes.
enum class RoadMapItem { centreLine, tangents, intersections, controlPoints, detailPoints, kilometrePosts };
inline constexpr std::size_t kRoadMapItemCount = 6;
inline constexpr const char* kRoadMapItemCaptions[kRoadMapItemCount] = {"线路中心线", "交点连线", "交点",
                                                                        "曲控点",     "细部点",   "公里桩"};
// The sample label beside an item's check box: the colour (a Windows colour number, 0x00BBGGRR) of
// the item's lines and points, and the font and point size of its names. Stored as one text,
// "colour,size,font".
struct RoadMapSample {
  long long colour = 0;
  int size = 9;
  std::string font = "宋体";
};
using RoadMapSamples = std::array<RoadMapSample, kRoadMapItemCount>;
RoadMapSamples defaultRoadMapSamples();
std::string roadMapSampleText(const RoadMapSample& s);
// Nothing when the text is not "colour,size,font" with a whole colour from 0 to 0xFFFFFF and a size
// from 1 to 200.
std::optional<RoadMapSample> parseRoadMapSample(std::string_view text);

struct RoadOptions {
  std::string defaultDK = "DK";  // default chain name
  bool ignoreDKPrix = false;     // "忽略断后链名"
  int slopeType = 0;             // "坡度显示": 0 实数, 1 百分数, 2 千分数
  std::string rdpath;            // the folder "线路管理" lists
  RoadMapSamples mapSamples = defaultRoadMapSamples();
};

bool setRoadOption(RoadOptions& o, std::string_view name, std::string_view value,
                   std::string* error = nullptr);
std::vector<std::pair<std::string, std::string>> roadOptionValues(const RoadOptions& o);

class SettingsStore;
int loadRoadOptions(const SettingsStore& store, RoadOptions& o);
bool saveRoadOptions(SettingsStore& store, const RoadOptions& o);

}  // namespace orvik
