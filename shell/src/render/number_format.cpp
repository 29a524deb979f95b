/*
 * Turns doubles into plain decimal text in two ways. fixed_decimal splits the double into mantissa
 * and exponent, expands it to its complete decimal digits with big-integer arithmetic, then rounds
 * that digit string by hand. num_str takes the shortest digits from std::to_chars and places the
 * decimal point itself, and rate_str joins two such texts. No state is kept between calls.
 */
#include "number_format.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

namespace sw {

namespace {

// Unsigned big integer in base 10^9, least significant limb first.
class BigDecimal {
 public:
  // The do-while stores a limb even for 0, so `limbs_` is never empty and digits() can call
  // back().
  explicit BigDecimal(std::uint64_t v) {
    do {
      limbs_.push_back(static_cast<std::uint32_t>(v % kBase));
      v /= kBase;
    } while (v != 0);
  }

  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (auto& limb : limbs_) {
      // A limb is below 10^9 and the factor below 2^32, so product plus carry fits in 64 bits.
      const std::uint64_t p = static_cast<std::uint64_t>(limb) * factor + carry;
      limb = static_cast<std::uint32_t>(p % kBase);
      carry = p / kBase;
    }
    while (carry != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(carry % kBase));
      carry /= kBase;
    }
  }

  // Multiplies by base^exp in steps that keep each factor below 2^32.
  void multiply_power(std::uint32_t base, int exp, std::uint32_t step_factor, int step_exp) {
    for (; exp >= step_exp; exp -= step_exp) multiply(step_factor);
    std::uint32_t rest = 1;
    for (; exp > 0; --exp) rest *= base;
    if (rest != 1) multiply(rest);
  }

  std::string digits() const {
    std::string out = std::to_string(limbs_.back());
    for (auto it = limbs_.rbegin() + 1; it != limbs_.rend(); ++it) {
      std::string part = std::to_string(*it);
      // Lower limbs need their leading zeros: 1000000005 is stored as 5 and 1 and prints as "1"
      // followed by "000000005".
      out.append(9 - part.size(), '0');
      out += part;
    }
    return out;
  }

 private:
  static constexpr std::uint32_t kBase = 1'000'000'000;
  std::vector<std::uint32_t> limbs_;
};

// The exact decimal expansion of a finite |x|: integer digits and fraction digits.
struct Expansion {
  std::string integer;
  std::string fraction;
};

Expansion exact_expansion(double x) {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  int exp2;
  if (biased == 0) {
    // Subnormals have no implicit leading bit and share the exponent of the smallest normal
    // numbers.
    exp2 = -1074;
  } else {
    mantissa |= std::uint64_t{1} << 52;
    exp2 = biased - 1075;
  }
  if (mantissa == 0) return {"0", ""};
  BigDecimal n(mantissa);
  if (exp2 >= 0) {
    n.multiply_power(2, exp2, 1u << 31, 31);
    return {n.digits(), ""};
  }
  // m / 2^k == m * 5^k / 10^k
  const int k = -exp2;
  n.multiply_power(5, k, 1'220'703'125u, 13);  // 5^13
  std::string all = n.digits();
  // Pads so that at least one integer digit remains. 0.5 has k = 53 and 53 digits, so one zero
  // goes in front and the split gives "0" and "5000...".
  if (static_cast<int>(all.size()) <= k) all.insert(0, static_cast<std::size_t>(k) - all.size() + 1, '0');
  const std::size_t split = all.size() - static_cast<std::size_t>(k);
  return {all.substr(0, split), all.substr(split)};
}

}  // namespace

std::expected<std::string, std::string> fixed_decimal(double x, int decimals) {
  if (!std::isfinite(x)) return std::unexpected(std::string("a fixed-point number"));
  const auto d = static_cast<std::size_t>(decimals < 0 ? 0 : decimals);
  Expansion e = exact_expansion(std::fabs(x));
  // With the exact digits, "digit after the kept ones >= 5" is both nearest
  // rounding and ties away from zero.
  bool round_up = e.fraction.size() > d && e.fraction[d] >= '5';
  e.fraction.resize(d, '0');
  std::string text = e.integer + (d > 0 ? "." : "") + e.fraction;
  // Carries through the text from the right. 9.996 with two decimals starts as "9.99"; the nines
  // become 0, the point is skipped, and reaching index 0 puts "1" in front: "10.00".
  if (round_up) {
    std::size_t i = text.size();
    for (;;) {
      if (i == 0) {
        text.insert(text.begin(), '1');
        break;
      }
      --i;
      if (text[i] == '.') continue;
      if (text[i] == '9') {
        text[i] = '0';
        continue;
      }
      ++text[i];
      break;
    }
  }
  // Tests x, not the rounded text: -0.001 with two decimals gives "-0.00", while -0.0 gets no
  // sign.
  if (x < 0) text.insert(text.begin(), '-');
  return text;
}

std::string num_str(double x) {
  if (x == 0) return "0";
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  // Shortest round-trip digits from the library, laid out positionally here.
  std::array<char, 64> buf{};
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(x), std::chars_format::scientific);
  std::string sci(buf.data(), res.ptr);
  const auto epos = sci.find('e');
  std::string digits;
  for (std::size_t i = 0; i < epos; ++i)
    if (sci[i] != '.') digits += sci[i];
  const int exp10 = std::stoi(sci.substr(epos + 1));
  // 1234.5 arrives as "1.2345e+03": digits "12345", point 4, result "1234.5". 1500 has digits "15"
  // and point 4, so two zeros follow; 0.001 has point -2, so two zeros come after "0.".
  const int point = exp10 + 1;  // digits before the decimal point
  std::string out = x < 0 ? "-" : "";
  const int n = static_cast<int>(digits.size());
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= n) {
    out += digits;
    out.append(static_cast<std::size_t>(point - n), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

double round_half_up(double x) {
  const double r = std::round(x);
  // std::round takes halves away from zero: -2.5 becomes -3, the difference is -0.5, and adding 1
  // gives -2.
  if (x < 0 && r - x == -0.5) return r + 1;
  return r;
}

std::string rate_str(double num, double den) { return num_str(num) + "/" + num_str(den); }

}  // namespace sw
