/*
 * Reads and writes the road window's options through one binding table. Each option, including the
 * six map samples stored as "colour,size,font" texts, has a parser and a formatter. Setting by
 * name, listing, loading and saving all walk that same table, so an option added there takes part
 * in all four.
 */
#include "projects/road/road_options.h"

#include "shell/option_bindings.h"

namespace orvik {

RoadMapSamples defaultRoadMapSamples() {
  return {RoadMapSample{0x0000C0, 9, "宋体"}, RoadMapSample{0x808080, 9, "宋体"},
          RoadMapSample{0x808080, 9, "宋体"}, RoadMapSample{0x800000, 9, "宋体"},
          RoadMapSample{0x008000, 8, "宋体"}, RoadMapSample{0x000000, 12, "宋体"}};
}

std::string roadMapSampleText(const RoadMapSample& s) {
  return std::to_string(s.colour) + "," + std::to_string(s.size) + "," + s.font;
}

std::optional<RoadMapSample> parseRoadMapSample(std::string_view text) {
  // a is the first comma and b the second. Without a first comma b stays npos too, so a text with
  // no comma or only one gives nothing. Example "32768,9,宋体": a = 5, b = 7, colour 32768, size 9,
  // font 宋体; any later commas stay in the font.
  const std::size_t a = text.find(','), b = a == std::string_view::npos ? a : text.find(',', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  const auto colour = parseInt(text.substr(0, a)), size = parseInt(text.substr(a + 1, b - a - 1));
  const std::string font = trim(text.substr(b + 1));
  if (!colour || *colour < 0 || *colour > 0xFFFFFF || !size || *size < 1 || *size > 200 || font.empty())
    return std::nullopt;
  return RoadMapSample{*colour, static_cast<int>(*size), font};
}

namespace {

// One stored value per sample, named after its item.
OptionBinding<RoadOptions> sampleOption(const char* name, std::size_t item) {
  return {name, 's',
          [item](RoadOptions& o, std::string_view v) {
            const auto s = parseRoadMapSample(v);
            // A text that does not parse leaves the stored sample as it was and reports false.
            if (s) o.mapSamples[item] = *s;
            return s.has_value();
          },
          [item](const RoadOptions& o) { return roadMapSampleText(o.mapSamples[item]); }};
}

const std::vector<OptionBinding<RoadOptions>>& bindings() {
  // Built once on first use. The sample indices 0 to 5 follow the order of RoadMapItem, and
  // slopeType accepts only 0 to 2.
  static const std::vector<OptionBinding<RoadOptions>> b = {
      textOption<RoadOptions>("defaultDK", &RoadOptions::defaultDK),
      boolOption<RoadOptions>("ignoreDKPrix", &RoadOptions::ignoreDKPrix),
      intOption<RoadOptions>("slopeType", &RoadOptions::slopeType, 0, 2),
      textOption<RoadOptions>("rdpath", &RoadOptions::rdpath),
      sampleOption("centreLineSample", 0),
      sampleOption("tangentSample", 1),
      sampleOption("intersectionSample", 2),
      sampleOption("controlPointSample", 3),
      sampleOption("detailPointSample", 4),
      sampleOption("kilometrePostSample", 5),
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
