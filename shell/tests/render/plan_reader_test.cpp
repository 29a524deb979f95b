/*
 * Feeds plan texts and media maps to read_render_plan and compares the outcome with exact
 * messages, so a changed word in a refusal fails here. Most cases start from one valid plan in
 * plan_text, change its JSON tree and write it out again; texts that a tree cannot hold, such as
 * broken syntax, are written by hand. refusal() turns the result into a single string to compare.
 * The expected messages show the order of the checks: JSON syntax, then the version and video
 * list, then the fields, and last whether the referenced media are mapped.
 */
#include <gtest/gtest.h>

#include "plan.hpp"
#include "plan_records.hpp"

namespace {

using sw::read_render_plan;
using Json = sw::json_fields::Json;

// A complete plan; `edit` changes the tree before it is written out.
std::string plan_text(const std::function<void(Json&)>& edit = {}) {
  // The tests rely on this text being accepted unchanged, so that a refusal comes from the edit
  // alone. It carries clipId, a key the reader ignores, and leaves out media, which is optional.
  Json p = Json::parse(R"({
    "v": 1, "frameRate": {"num": 24, "den": 1}, "width": 640, "height": 360, "fit": "letterbox",
    "durationFrames": 48,
    "video": [{"tlStart": 0, "tlEnd": 48, "layers": [
      {"clipId": "c1", "mediaId": "a", "sourceStartFrame": 12, "speed": 1, "conformed": false, "opacity": 1,
       "color": null, "geometry": null, "animation": null, "transition": null}]}],
    "audio": [], "output": {"sampleRate": 48000, "channels": 2}})");
  if (edit) edit(p);
  return p.dump();
}

// Maps b and c although the base plan uses a alone: entries that the plan does not reference are
// no error.
const std::string kMap = R"({"a": "/media/a.mov", "b": "/media/b.mov", "c": "/media/c.mov"})";

// A plan that is read where a refusal was expected shows up as "accepted" in the failed
// comparison, with no access to the error of a successful result.
std::string refusal(const std::string& plan, const std::string& map = kMap) {
  auto r = read_render_plan(plan, map);
  return r ? std::string("accepted") : r.error();
}

std::string malformed(const std::string& detail) { return "render: the plan is malformed: " + detail; }

TEST(ReadRenderPlan, AcceptsACompletePlanIgnoringUnknownKeys) {
  auto r = read_render_plan(plan_text(), kMap);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->plan.video.at(0).layers.at(0).shot.sourceStartFrame, 12);
  EXPECT_EQ(r->plan.width, 640);
  // An absent media key reads as an empty map, while an explicit null for it is refused in
  // RecordRefusalsNameTheFault.
  EXPECT_TRUE(r->plan.media.empty());
  EXPECT_EQ(r->media_map.at("b"), "/media/b.mov");
}

TEST(ReadRenderPlan, SyntaxAndShapeRefusals) {
  const std::string not_json = "render: the plan is not valid JSON";
  const std::string not_plan = "render: not a Splicewright render plan (expected {v:1, video:[…]})";
  // The number 1e400 does not fit a double, so it counts as a syntax error although its spelling
  // is valid JSON. The version has to be the integer 1: both "1" and 1.0 are turned away. The last
  // case passes the version and video checks and so gets as far as the first field.
  const std::pair<std::string, std::string> cases[] = {
      {"", not_json},
      {"{", not_json},
      {plan_text() + " {}", not_json},
      {R"({"v": 1, "video": [], "width": 1e400})", not_json},
      {"[]", not_plan},
      {R"({"v": 2, "video": []})", not_plan},
      {R"({"v": "1", "video": []})", not_plan},
      {R"({"v": 1.0, "video": []})", not_plan},
      {R"({"v": 1})", not_plan},
      {R"({"v": 1, "video": {}})", not_plan},
      {R"({"v": 1, "video": []})", malformed("missing field `frameRate`")},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(refusal(text), message) << text;
}

// Types are strict, with no conversion from "12" to a number or from 0 to false, and names of
// variants are case-sensitive.
TEST(ReadRenderPlan, RecordRefusalsNameTheFault) {
  // Applies an edit to the first layer of the base plan. Capturing f by reference works because
  // plan_text calls the edit before it returns.
  auto layer = [](const std::function<void(Json&)>& f) {
    return plan_text([&](Json& p) { f(p["video"][0]["layers"][0]); });
  };
  const std::pair<std::string, std::string> cases[] = {
      {plan_text([](Json& p) { p["width"] = "640"; }), malformed("invalid type: string \"640\", expected f64")},
      {plan_text([](Json& p) { p["width"] = nullptr; }), malformed("invalid type: null, expected f64")},
      {plan_text([](Json& p) { p["fit"] = "fill"; }),
       malformed("unknown variant `fill`, expected `letterbox` or `crop`")},
      {plan_text([](Json& p) { p["fit"] = "Crop"; }),
       malformed("unknown variant `Crop`, expected `letterbox` or `crop`")},
      {plan_text([](Json& p) { p["fit"] = nullptr; }), malformed("invalid type: null, expected enum Fit")},
      {plan_text([](Json& p) { p["media"] = nullptr; }), malformed("invalid type: null, expected a map")},
      {plan_text([](Json& p) {
         // With two fields absent the message names one: audio is reported before output, whatever
         // order they are erased in.
         p.erase("output");
         p.erase("audio");
       }),
       malformed("missing field `audio`")},
      {layer([](Json& l) { l["sourceStartFrame"] = "12"; }), malformed("invalid type: string \"12\", expected f64")},
      {layer([](Json& l) { l["conformed"] = 0; }), malformed("invalid type: integer `0`, expected a boolean")},
      {layer([](Json& l) { l["opacity"] = nullptr; }), malformed("invalid type: null, expected f64")},
      {layer([](Json& l) {
         // The transition leaves out edge and incoming, which are both optional, so the absent
         // mediaId is the fault that gets reported.
         l.erase("mediaId");
         l["transition"] = {{"progressStart", 0}, {"progressEnd", 1}};
       }),
       malformed("missing field `mediaId`")},
      {layer([](Json& l) {
         l["transition"] = {{"progressStart", 0}, {"progressEnd", 1}, {"edge", "both"}};
       }),
       malformed("unknown variant `both`, expected `in` or `out`")},
      {layer([](Json& l) {
         l["transition"] = {{"progressStart", 0}, {"progressEnd", 1}, {"edge", "In"}};
       }),
       malformed("unknown variant `In`, expected `in` or `out`")},
      {layer([](Json& l) {
         // An edge may also be an object whose single key names the variant. Its value then has to
         // be null, so {"out": 1} fails on the 1 and not on the name.
         l["transition"] = {{"progressStart", 0}, {"progressEnd", 1}, {"edge", {{"out", 1}}}};
       }),
       malformed("invalid type: integer `1`, expected unit variant")},
      {layer([](Json& l) {
         // Without a key there is no variant to look up, which is a different refusal from an
         // unknown name.
         l["transition"] = {{"progressStart", 0}, {"progressEnd", 1}, {"edge", Json::object()}};
       }),
       malformed("invalid value: map, expected map with a single key")},
      {layer([](Json& l) { l["transition"] = Json::parse(R"([0, 1, ["a", 0, false, 1, null], null])"); }),
       malformed("invalid length 5, expected struct Shot with 6 elements")},
      {layer([](Json& l) { l["transition"] = Json::parse(R"([0, 1, ["a", 0, false, 1, null, null, 7], null])"); }),
       malformed("invalid length 7, expected fewer elements in array")},
      {layer([](Json& l) { l["transition"] = Json::parse(R"([0, 1])"); }),
       malformed("invalid length 2, expected struct Transition with 4 elements")},
      {layer([](Json& l) {
         // A layer's geometry may be null, but once it is an object its crop has to be a real
         // record.
         l["geometry"] = Json::parse(R"({"crop": null, "width": 1, "height": 1, "mirrorX": false,
           "mirrorY": false, "centreX": 0, "centreY": 0, "rotation": 0})");
       }),
       malformed("invalid type: null, expected struct Crop")},
      {layer([](Json& l) {
         // The crop is written as an array of four and passes in that form, which leaves the
         // absent centreX as the fault.
         l["geometry"] = Json::parse(R"({"crop": [0,0,0,0], "width": 1, "height": 1,
           "mirrorX": false, "mirrorY": false, "centreY": 0, "rotation": 0})");
       }),
       malformed("missing field `centreX`")},
      {layer([](Json& l) { l["color"] = 5; }), malformed("invalid type: integer `5`, expected struct Grade")},
      {plan_text([](Json& p) { p["video"][0]["layers"][0] = Json::array(); }),
       malformed("invalid type: sequence, expected struct Layer")},
      {plan_text([](Json& p) { p["video"][0] = 3; }), malformed("invalid type: integer `3`, expected struct Segment")},
      {plan_text([](Json& p) { p["video"][0] = Json::parse("[0, 48]"); }),
       malformed("invalid length 2, expected struct Segment with 3 elements")},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(refusal(text), message) << text;
}

TEST(ReadRenderPlan, LayerForms) {
  // An incoming shot as an array of six, an edge as a one-key object, a repeated key keeping its later value.
  const std::string text = plan_text([](Json& p) {
    auto& l = p["video"][0]["layers"][0];
    // Array elements are matched by position: 0.25 is progressStart, 0.5 progressEnd, then come
    // the incoming shot and the edge. Reordering these fields in the reader would break plans
    // written this way.
    l["transition"] = Json::parse(R"([0.25, 0.5, ["b", 3, true, 0.5, null, null], {"out": null}])");
    p["media"] = {{"a", {{"frameRate", {{"num", 25}, {"den", 1}}}, {"isVfr", true}}}};
  });
  auto r = read_render_plan(text, kMap);
  ASSERT_TRUE(r.has_value()) << r.error();
  const auto& t = r->plan.video[0].layers[0].transition.value();
  EXPECT_EQ(t.progressStart, 0.25);
  ASSERT_TRUE(t.incoming.has_value());
  EXPECT_EQ(t.incoming->mediaId, "b");
  EXPECT_TRUE(t.incoming->conformed);
  EXPECT_EQ(t.edge, sw::Edge::out);
  EXPECT_EQ(r->plan.media.at("a").frameRate.num, 25);

  // Written as text because a JSON tree built by assignment cannot hold mediaId twice. It also
  // omits speed, color, geometry and transition, which a layer may lack.
  std::string twice = R"({"mediaId": "a", "sourceStartFrame": 1, "conformed": false, "opacity": 1, "mediaId": "b"})";
  // read_layer takes the whole array of layers and returns a list, hence the brackets around the
  // single object.
  auto layers = sw::read_layer(Json::parse("[" + twice + "]"));
  ASSERT_TRUE(layers.has_value()) << layers.error();
  EXPECT_EQ(layers->at(0).shot.mediaId, "b");
  EXPECT_FALSE(layers->at(0).transition.has_value());
  EXPECT_FALSE(layers->at(0).shot.color.has_value());
}

TEST(ReadRenderPlan, MediaMapRefusals) {
  EXPECT_EQ(refusal(plan_text(), "[]"),
            "render: cannot read the media map: invalid type: sequence, expected a map at line 1 column 1");
  // Lines and columns count from 1. The second line is a space, "a", a colon, a space and then the
  // 3, which puts the offending value at column 7.
  EXPECT_EQ(refusal(plan_text(), "{\n \"a\": 3}"),
            "render: cannot read the media map: invalid type: number, expected a string at line 2 column 7");
  EXPECT_EQ(refusal(plan_text(), R"({"a": "/x"} x)"),
            "render: cannot read the media map: trailing characters at line 1 column 13");
  EXPECT_EQ(refusal(plan_text(), R"({"a": "/x")"),
            "render: cannot read the media map: EOF while parsing an object at line 1 column 1");
  EXPECT_EQ(refusal(plan_text(), ""),
            "render: cannot read the media map: EOF while parsing a value at line 1 column 1");
  auto map = sw::read_media_map("  {\"a\": \"/x\\u00e9\", \"a\": \"/y\"}\n ");
  ASSERT_TRUE(map.has_value()) << map.error();
  EXPECT_EQ(map->at("a"), "/y");
}

TEST(ReadRenderPlan, EveryReferencedMediaIdMustBeMapped) {
  const std::string text = plan_text([](Json& p) {
    // This is a copy, while layers below is a reference. push_back may move the array's elements,
    // so a reference to the first layer could dangle after it.
    auto layer = p["video"][0]["layers"][0];
    auto& layers = p["video"][0]["layers"];
    layer["mediaId"] = "b";
    layers.push_back(layer);
    layer["mediaId"] = "a";
    layers.push_back(layer);
    p["audio"] = Json::parse(R"([{"mediaId": "c", "recStart": 0, "recDur": 1, "srcIn": 0, "gainDb": 0,
                                  "fadeInFrames": 0, "fadeOutFrames": 0}])");
    // Describes z without using it in a layer or audio span, so z does not have to be in the map.
    p["media"] = {{"z", {{"frameRate", {{"num", 25}, {"den", 1}}}, {"isVfr", false}}}};
  });
  // The layers use a, b and a again, and the audio uses c. With b mapped the message lists a once,
  // then c.
  EXPECT_EQ(refusal(text, R"({"b": "/b"})"), "media not mapped: a, c — every mediaId the plan references needs a file");
  const std::string incoming = plan_text([](Json& p) {
    // The id is used by the incoming shot alone, which shows that transitions are searched for
    // media too.
    p["video"][0]["layers"][0]["transition"] = Json::parse(R"({"progressStart": 0, "progressEnd": 1, "incoming":
                       {"mediaId": "q", "sourceStartFrame": 0, "conformed": false, "opacity": 1}})");
  });
  EXPECT_EQ(refusal(incoming), "media not mapped: q — every mediaId the plan references needs a file");
  // A segment may have no layers, and a plan that references no media is content with an empty
  // map.
  const std::string empty = plan_text([](Json& p) { p["video"][0]["layers"] = Json::array(); });
  EXPECT_EQ(refusal(empty, "{}"), "accepted");
}

}  // namespace
