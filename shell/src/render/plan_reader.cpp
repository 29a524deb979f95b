// Reads and checks the render plan the page sends, and the media map beside it.
#include <set>

#include "plan.hpp"
#include "plan_records.hpp"

namespace sw {

namespace {

using json_fields::Json;

// Only an integer version passes, so 1.0 and "1" are refused; testing the type first also keeps
// get() from throwing on a string.
bool is_plan_shape(const Json& v) {
  if (!v.is_object()) return false;
  auto ver = v.find("v");
  if (ver == v.end() || !ver->is_number_integer() || ver->get<std::int64_t>() != 1) return false;
  auto video = v.find("video");
  return video != v.end() && video->is_array();
}

// Ids come in order of first use: the layers with their incoming shots, then the audio. Repeats
// are dropped, so an id used three times is reported missing once.
std::vector<std::string> referenced_ids(const RenderPlan& plan) {
  std::vector<std::string> ids;
  std::set<std::string> seen;
  auto add = [&](const std::string& id) {
    if (seen.insert(id).second) ids.push_back(id);
  };
  for (const auto& seg : plan.video)
    for (const auto& layer : seg.layers) {
      add(layer.shot.mediaId);
      if (layer.transition && layer.transition->incoming) add(layer.transition->incoming->mediaId);
    }
  for (const auto& span : plan.audio) add(span.mediaId);
  return ids;
}

}  // namespace

// The shape test runs before the record reader, so unrelated JSON gets a plain message instead of
// one about a field. When both documents are broken, only the plan's failure is reported.
std::expected<PlanAndMedia, std::string> read_render_plan(const std::string& plan_json,
                                                          const std::string& media_map_json) {
  Json tree;
  try {
    tree = Json::parse(plan_json);
  } catch (const nlohmann::json::exception&) {
    // Syntax errors, trailing values and numbers beyond the double range.
    return std::unexpected(std::string("render: the plan is not valid JSON"));
  }
  if (!is_plan_shape(tree))
    return std::unexpected(std::string("render: not a Splicewright render plan (expected {v:1, video:[…]})"));
  auto plan = read_plan_records(tree);
  if (!plan) return std::unexpected("render: the plan is malformed: " + plan.error());
  auto media_map = read_media_map(media_map_json);
  if (!media_map) return std::unexpected("render: cannot read the media map: " + media_map.error());

  std::string missing;
  // Collects all gaps before failing, for example "a, c". After this check each id the plan
  // references has an entry in the map.
  for (const auto& id : referenced_ids(*plan)) {
    if (media_map->contains(id)) continue;
    if (!missing.empty()) missing += ", ";
    missing += id;
  }
  if (!missing.empty())
    return std::unexpected("media not mapped: " + missing + " — every mediaId the plan references needs a file");
  return PlanAndMedia{std::move(*plan), std::move(*media_map)};
}

}  // namespace sw
