#pragma once
// Number texts for ffmpeg arguments. Written by hand: the standard formatters
// round ties to even, ffmpeg arguments here round exact ties away from zero.
#include <expected>
#include <string>

namespace sw {

// Shortest text that reads back as the same double, never with an exponent;
// zero of either sign is "0"; NaN, inf and -inf as such.
std::string num_str(double x);

// x with exactly `decimals` digits after the point, rounded from the exact
// binary value, ties away from zero; "-" whenever x < 0. Non-finite x fails
// with "a fixed-point number".
std::expected<std::string, std::string> fixed_decimal(double x, int decimals);

// Nearest integer, halves toward +infinity.
double round_half_up(double x);

// "num/den", each by num_str.
std::string rate_str(double num, double den);

}  // namespace sw
