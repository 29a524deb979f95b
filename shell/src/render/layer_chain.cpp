#include "layer_chain.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "decimals.hpp"
#include "number_format.hpp"

namespace sw {

namespace {

// How far colorbalance moves a channel per unit of its option, summed over its three ranges.
constexpr double kBalanceWeight = 0.7;

// `has_alpha`: the picture reaching the grade carries an alpha channel that must survive it.
void add_grade(const Grade& g, bool has_alpha, Decimals& fd, std::vector<std::string>& f) {
  const bool lut = g.contrast != 1 || g.saturation != 1;
  if (g.exposure != 0) f.push_back("exposure=exposure=" + fd(g.exposure, 4));
  // ffmpeg's automatic conversion from exposure's float RGB to a YUV format squeezes
  // the picture to a near-flat band; an explicit 4:4:4 step converts it correctly.
  if (g.exposure != 0 && lut) f.push_back(has_alpha ? "format=yuva444p" : "format=yuv444p");
  if (lut) {
    const std::string c = fd(g.contrast, 4), s = fd(g.saturation, 4);
    f.push_back("lutyuv=y='clip((val-128)*" + c + "+128,0,255)':u='clip((val-128)*" + s +
                "+128,0,255)':v='clip((val-128)*" + s + "+128,0,255)'");
  }
  if (g.temperature != 0 || g.tint != 0) {
    // The monitors add (t, g, -t) before contrast and saturation; here the shift
    // comes after lutyuv, so it is the shift as contrast and saturation leave it.
    // colorbalance's shadow, midtone and highlight weights sum to 0.7 at every
    // lightness: the same value in all three ranges, over 0.7, moves every pixel
    // evenly, as the monitors do (midtones alone barely touch light pixels).
    const double t = g.temperature / 333 * g.contrast, n = g.tint / 333 * g.contrast;
    const double shift[3] = {t, n, -t};
    const double luma = 0.2126 * shift[0] + 0.7152 * shift[1] + 0.0722 * shift[2];
    std::string v[3];
    for (int c = 0; c < 3; ++c)
      v[c] = fd(std::clamp((luma + (shift[c] - luma) * g.saturation) / kBalanceWeight, -1.0, 1.0), 4);
    f.push_back("colorbalance=rs=" + v[0] + ":gs=" + v[1] + ":bs=" + v[2] + ":rm=" + v[0] + ":gm=" + v[1] +
                ":bm=" + v[2] + ":rh=" + v[0] + ":gh=" + v[1] + ":bh=" + v[2]);
  }
}

void add_placement(const RenderPlan& plan, const Geometry& g, double bw, double bh, Decimals& fd,
                   std::vector<std::string>& f) {
  const double W = plan.width, H = plan.height;
  const std::string Ws = num_str(W), Hs = num_str(H);
  double bx = bw, by = bh;
  if (g.rotation != 0) {
    const double D = std::max(1.0, std::ceil(std::hypot(bw, bh)));
    f.push_back("rotate=" + fd(std::numbers::pi * g.rotation / 180, 9) + ":c=none:ow=" + num_str(D) +
                ":oh=" + num_str(D));
    bx = by = D;
  }
  const double x = round_half_up((W / 2 + g.centreX) - bx / 2);
  const double y = round_half_up((H / 2 - g.centreY) - by / 2);
  const double cl = std::max(0.0, -x), ct = std::max(0.0, -y);
  const double px = std::max(0.0, x), py = std::max(0.0, y);
  const double vw = std::min(bx - cl, W - px), vh = std::min(by - ct, H - py);
  if (vw <= 0 || vh <= 0) {
    f.push_back("scale=" + Ws + ":" + Hs);
    f.push_back("colorchannelmixer=aa=0");
    return;
  }
  if (cl != 0 || ct != 0 || vw != bx || vh != by)
    f.push_back("crop=" + num_str(vw) + ":" + num_str(vh) + ":" + num_str(cl) + ":" + num_str(ct));
  f.push_back("pad=" + Ws + ":" + Hs + ":" + num_str(px) + ":" + num_str(py) + ":color=black@0");
}

}  // namespace

std::expected<std::string, std::string> layer_chain(const RenderPlan& plan, const Shot& shot,
                                                    const std::string& input_label, const std::string& output_label) {
  Decimals fd;
  std::vector<std::string> f;
  const std::string W = num_str(plan.width), H = num_str(plan.height);

  if (shot.conformed) f.push_back("fps=" + rate_str(plan.frameRate.num, plan.frameRate.den) + ":round=near");

  double bw = 1, bh = 1;
  if (!shot.geometry) {
    if (plan.fit == Fit::letterbox)
      f.push_back("scale=" + W + ":" + H + ":force_original_aspect_ratio=decrease,format=rgba,pad=" + W + ":" + H +
                  ":(ow-iw)/2:(oh-ih)/2:color=black@0");
    else
      f.push_back("scale=" + W + ":" + H + ":force_original_aspect_ratio=increase,crop=" + W + ":" + H);
  } else {
    const Geometry& g = *shot.geometry;
    bw = std::max(1.0, round_half_up(g.width));
    bh = std::max(1.0, round_half_up(g.height));
    const Crop& c = g.crop;
    if (c.left != 0 || c.right != 0 || c.top != 0 || c.bottom != 0)
      f.push_back("crop=iw*" + fd((1 - c.left) - c.right, 6) + ":ih*" + fd((1 - c.top) - c.bottom, 6) + ":iw*" +
                  fd(c.left, 6) + ":ih*" + fd(c.top, 6));
    if (g.mirrorX) f.push_back("hflip");
    if (g.mirrorY) f.push_back("vflip");
    f.push_back("scale=" + num_str(bw) + ":" + num_str(bh));
  }

  // Only the letterbox pad has given the picture an alpha channel by now.
  if (shot.color) add_grade(*shot.color, !shot.geometry && plan.fit == Fit::letterbox, fd, f);
  f.push_back("format=rgba");
  if (shot.geometry) add_placement(plan, *shot.geometry, bw, bh, fd, f);
  if (shot.opacity != 1) f.push_back("colorchannelmixer=aa=" + fd(shot.opacity, 4));

  if (fd.error()) return std::unexpected(*fd.error());
  std::string chain = "[" + input_label + "]";
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (i > 0) chain += ',';
    chain += f[i];
  }
  return chain + "[" + output_label + "]";
}

}  // namespace sw
