#pragma once
// Readers of the render plan's records from the parsed tree. Failures are the
// reader's description of the first fault.
#include <vector>

#include "json_fields.hpp"
#include "plan.hpp"

namespace sw {

json_fields::Read<std::vector<Layer>> read_layer(const json_fields::Json& layers);
json_fields::Read<Shot> read_shot(const json_fields::Json& v);
json_fields::Read<Transition> read_transition(const json_fields::Json& v);
json_fields::Read<Grade> read_grade(const json_fields::Json& v);
json_fields::Read<Geometry> read_geometry(const json_fields::Json& v);
json_fields::Read<Crop> read_crop(const json_fields::Json& v);
json_fields::Read<Edge> read_edge(const json_fields::Json& v);
json_fields::Read<Fit> read_fit_name(const json_fields::Json& v);

// The whole plan, after its shape was checked.
json_fields::Read<RenderPlan> read_plan_records(const json_fields::Json& v);

}  // namespace sw
