/*
 * Turns the parsed plan tree into typed plan records. Most object types have a table that pairs
 * JSON keys with struct members and the readers for their values, and `record` applies it to one
 * value. The readers call each other downwards: the plan leads to segments and audio spans,
 * segments to layers, layers to shots and transitions, and a transition may hold another shot.
 * Failures come back as messages in the Read result, and a caller must test it before using the
 * value.
 */
#include "plan_records.hpp"

namespace sw {

using namespace json_fields;

namespace {

// The std::function types let `into` work out its template arguments; calls that pass a plain
// reader function spell them out, as in into<MediaRate, Rate>.
const std::function<Read<double>(const Json&)> num = number;
const std::function<Read<bool>(const Json&)> flag = boolean;
const std::function<Read<std::string>(const Json&)> str = text;

template <class T>
using Fields = std::vector<Field<T>>;

Read<Rate> read_rate(const Json& v) {
  // Built on the first call and then reused. The table holds pointers to members, not to an
  // object, so calls share no record data.
  static const Fields<Rate> fields = {required<Rate>("num", into(&Rate::num, num)),
                                      required<Rate>("den", into(&Rate::den, num))};
  return record(v, "struct Rate", fields);
}

Read<MediaRate> read_media_rate(const Json& v) {
  static const Fields<MediaRate> fields = {
      required<MediaRate>("frameRate", into<MediaRate, Rate>(&MediaRate::frameRate, read_rate)),
      required<MediaRate>("isVfr", into(&MediaRate::isVfr, flag))};
  return record(v, "struct MediaRate", fields);
}

// The keys are media ids, not fixed names, so no field table fits: any key is accepted and only
// its value is checked. The first bad entry fails the whole table.
Read<std::map<std::string, MediaRate>> read_media_table(const Json& v) {
  if (!v.is_object()) return std::unexpected(invalid_type(v, "a map"));
  std::map<std::string, MediaRate> out;
  for (const auto& [key, value] : v.items()) {
    auto r = read_media_rate(value);
    if (!r) return std::unexpected(r.error());
    out[key] = *r;
  }
  return out;
}

Read<Segment> read_segment(const Json& v) {
  static const Fields<Segment> fields = {
      required<Segment>("tlStart", into(&Segment::tlStart, num)),
      required<Segment>("tlEnd", into(&Segment::tlEnd, num)),
      required<Segment>("layers", into<Segment, std::vector<Layer>>(&Segment::layers, read_layer))};
  return record(v, "struct Segment", fields);
}

// Every key is required, so the zero defaults in AudioSpan do not stand in for a missing one.
Read<AudioSpan> read_audio_span(const Json& v) {
  static const Fields<AudioSpan> fields = {required<AudioSpan>("mediaId", into(&AudioSpan::mediaId, str)),
                                           required<AudioSpan>("recStart", into(&AudioSpan::recStart, num)),
                                           required<AudioSpan>("recDur", into(&AudioSpan::recDur, num)),
                                           required<AudioSpan>("srcIn", into(&AudioSpan::srcIn, num)),
                                           required<AudioSpan>("gainDb", into(&AudioSpan::gainDb, num)),
                                           required<AudioSpan>("fadeInFrames", into(&AudioSpan::fadeInFrames, num)),
                                           required<AudioSpan>("fadeOutFrames", into(&AudioSpan::fadeOutFrames, num))};
  return record(v, "struct AudioSpan", fields);
}

Read<Output> read_output(const Json& v) {
  static const Fields<Output> fields = {required<Output>("sampleRate", into(&Output::sampleRate, num))};
  return record(v, "struct Output", fields);
}

// A layer is a flat object: the shot's keys sit beside `transition`, not under a key of their own.
// {"mediaId": "a", ..., "transition": {...}} is split into `shot_keys` and a Transition.
Read<Layer> read_one_layer(const Json& v) {
  if (!v.is_object()) return std::unexpected(invalid_type(v, "struct Layer"));
  Layer layer;
  Json shot_keys = Json::object();
  // The transition is read as it is met; the shot's keys are read afterwards.
  for (const auto& [key, value] : v.items()) {
    if (key == "transition") {
      // Null means no transition, the same as leaving the key out.
      if (value.is_null()) {
        layer.transition.reset();
        continue;
      }
      auto t = read_transition(value);
      if (!t) return std::unexpected(t.error());
      layer.transition = std::move(*t);
    } else {
      // Any key other than `transition` lands here, known or not, and is left for read_shot to
      // judge.
      shot_keys[key] = value;
    }
  }
  // Runs after the loop, so a layer with both a bad transition and a bad shot reports the
  // transition.
  auto shot = read_shot(shot_keys);
  if (!shot) return std::unexpected(shot.error());
  layer.shot = std::move(*shot);
  return layer;
}

}  // namespace

// Takes the whole `layers` array despite the singular name; read_one_layer handles one element.
Read<std::vector<Layer>> read_layer(const Json& layers) { return sequence<Layer>(layers, read_one_layer); }

// Serves both a layer's own shot and a transition's incoming one. Without `color` or `geometry`
// the member stays empty, which keeps "no grade" distinct from a grade with default values.
Read<Shot> read_shot(const Json& v) {
  static const Fields<Shot> fields = {
      required<Shot>("mediaId", into(&Shot::mediaId, str)),
      required<Shot>("sourceStartFrame", into(&Shot::sourceStartFrame, num)),
      required<Shot>("conformed", into(&Shot::conformed, flag)),
      required<Shot>("opacity", into(&Shot::opacity, num)),
      optional<Shot>("color", into_optional<Shot, Grade>(&Shot::color, read_grade)),
      optional<Shot>("geometry", into_optional<Shot, Geometry>(&Shot::geometry, read_geometry))};
  return record(v, "struct Shot", fields);
}

// Here `incoming` is a nested object, unlike the layer's own shot. It and `edge` are independent
// for this reader: neither, one or both may be present.
Read<Transition> read_transition(const Json& v) {
  static const Fields<Transition> fields = {
      required<Transition>("progressStart", into(&Transition::progressStart, num)),
      required<Transition>("progressEnd", into(&Transition::progressEnd, num)),
      optional<Transition>("incoming", into_optional<Transition, Shot>(&Transition::incoming, read_shot)),
      optional<Transition>("edge", into_optional<Transition, Edge>(&Transition::edge, read_edge))};
  return record(v, "struct Transition", fields);
}

// A grade that is present must be complete: one with only `exposure` fails, and the default
// contrast of 1 does not fill the gap.
Read<Grade> read_grade(const Json& v) {
  static const Fields<Grade> fields = {required<Grade>("exposure", into(&Grade::exposure, num)),
                                       required<Grade>("contrast", into(&Grade::contrast, num)),
                                       required<Grade>("saturation", into(&Grade::saturation, num)),
                                       required<Grade>("temperature", into(&Grade::temperature, num)),
                                       required<Grade>("tint", into(&Grade::tint, num))};
  return record(v, "struct Grade", fields);
}

// `crop` is a nested object with its own table and is required even when nothing is cropped.
Read<Geometry> read_geometry(const Json& v) {
  static const Fields<Geometry> fields = {required<Geometry>("crop", into<Geometry, Crop>(&Geometry::crop, read_crop)),
                                          required<Geometry>("width", into(&Geometry::width, num)),
                                          required<Geometry>("height", into(&Geometry::height, num)),
                                          required<Geometry>("mirrorX", into(&Geometry::mirrorX, flag)),
                                          required<Geometry>("mirrorY", into(&Geometry::mirrorY, flag)),
                                          required<Geometry>("centreX", into(&Geometry::centreX, num)),
                                          required<Geometry>("centreY", into(&Geometry::centreY, num)),
                                          required<Geometry>("rotation", into(&Geometry::rotation, num))};
  return record(v, "struct Geometry", fields);
}

Read<Crop> read_crop(const Json& v) {
  static const Fields<Crop> fields = {
      required<Crop>("left", into(&Crop::left, num)), required<Crop>("right", into(&Crop::right, num)),
      required<Crop>("top", into(&Crop::top, num)), required<Crop>("bottom", into(&Crop::bottom, num))};
  return record(v, "struct Crop", fields);
}

// `variant` yields a position in the name list, so the order of the names must match the test
// below: 0 is "in", the rest is Edge::out. A third name would need its own case.
Read<Edge> read_edge(const Json& v) {
  auto i = variant(v, {"in", "out"}, "Edge");
  if (!i) return std::unexpected(i.error());
  return *i == 0 ? Edge::in : Edge::out;
}

// The same pairing by position: 0 is "letterbox", 1 is "crop".
Read<Fit> read_fit_name(const Json& v) {
  auto i = variant(v, {"letterbox", "crop"}, "Fit");
  if (!i) return std::unexpected(i.error());
  return *i == 0 ? Fit::letterbox : Fit::crop;
}

// Stores `v` as a number without comparing it to 1; is_plan_shape makes that test beforehand.
// `media` is written as a bare Field because it may be missing but not null, which differs from
// the optional keys elsewhere.
Read<RenderPlan> read_plan_records(const Json& v) {
  static const Fields<RenderPlan> fields = {
      required<RenderPlan>("v", into(&RenderPlan::v, num)),
      required<RenderPlan>("frameRate", into<RenderPlan, Rate>(&RenderPlan::frameRate, read_rate)),
      required<RenderPlan>("width", into(&RenderPlan::width, num)),
      required<RenderPlan>("height", into(&RenderPlan::height, num)),
      required<RenderPlan>("fit", into<RenderPlan, Fit>(&RenderPlan::fit, read_fit_name)),
      required<RenderPlan>("durationFrames", into(&RenderPlan::durationFrames, num)),
      required<RenderPlan>("video",
                           into<RenderPlan, std::vector<Segment>>(
                               &RenderPlan::video, [](const Json& j) { return sequence<Segment>(j, read_segment); })),
      required<RenderPlan>(
          "audio", into<RenderPlan, std::vector<AudioSpan>>(
                       &RenderPlan::audio, [](const Json& j) { return sequence<AudioSpan>(j, read_audio_span); })),
      // Missing means empty; null is refused.
      Field<RenderPlan>{"media", false, false,
                        into<RenderPlan, std::map<std::string, MediaRate>>(&RenderPlan::media, read_media_table)},
      required<RenderPlan>("output", into<RenderPlan, Output>(&RenderPlan::output, read_output))};
  return record(v, "struct RenderPlan", fields);
}

}  // namespace sw
