#pragma once
#include <expected>
#include <string>

#include "plan.hpp"

namespace sw {

// "[in]filters[out]": conform, fit or framing, grade, alpha, rotation, placement, opacity.
// Fails only for a value with no decimal form.
std::expected<std::string, std::string> layer_chain(const RenderPlan& plan, const Shot& shot,
                                                    const std::string& input_label, const std::string& output_label);

}  // namespace sw
