#pragma once
// The render plan as the page sends it, and the media map beside it.
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sw {

struct Rate {
  double num = 0;
  double den = 0;
};

enum class Fit { letterbox, crop };
enum class Edge { in, out };

struct Grade {
  double exposure = 0;
  double contrast = 1;
  double saturation = 1;
  double temperature = 0;
  double tint = 0;
};

struct Crop {
  double left = 0;
  double right = 0;
  double top = 0;
  double bottom = 0;
};

struct Geometry {
  Crop crop;
  double width = 0;
  double height = 0;
  bool mirrorX = false;
  bool mirrorY = false;
  double centreX = 0;
  double centreY = 0;
  double rotation = 0;
};

struct Shot {
  std::string mediaId;
  double sourceStartFrame = 0;
  bool conformed = false;
  double opacity = 1;
  std::optional<Grade> color;
  std::optional<Geometry> geometry;
};

struct Transition {
  double progressStart = 0;
  double progressEnd = 0;
  std::optional<Shot> incoming;
  std::optional<Edge> edge;
};

struct Layer {
  Shot shot;
  std::optional<Transition> transition;
};

struct Segment {
  double tlStart = 0;
  double tlEnd = 0;
  std::vector<Layer> layers;
};

struct AudioSpan {
  std::string mediaId;
  double recStart = 0;
  double recDur = 0;
  double srcIn = 0;
  double gainDb = 0;
  double fadeInFrames = 0;
  double fadeOutFrames = 0;
};

struct MediaRate {
  Rate frameRate;
  bool isVfr = false;
};

struct Output {
  double sampleRate = 0;
};

struct RenderPlan {
  double v = 0;
  Rate frameRate;
  double width = 0;
  double height = 0;
  Fit fit = Fit::letterbox;
  double durationFrames = 0;
  std::vector<Segment> video;
  std::vector<AudioSpan> audio;
  std::map<std::string, MediaRate> media;
  Output output;
};

// Media id -> absolute native path of its file.
using MediaMap = std::map<std::string, std::string>;

struct PlanAndMedia {
  RenderPlan plan;
  MediaMap media_map;
};

// Reads and checks both documents; the first failed check's message.
std::expected<PlanAndMedia, std::string> read_render_plan(const std::string& plan_json,
                                                          const std::string& media_map_json);

// The media map alone; failures carry the line and column.
std::expected<MediaMap, std::string> read_media_map(const std::string& text);

}  // namespace sw
