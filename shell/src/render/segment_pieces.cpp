// The pieces of a segmented render: transition fades, concat lines and segment file names.
#include <algorithm>
#include <cstdio>

#include "decimals.hpp"
#include "graph.hpp"
#include "number_format.hpp"

namespace sw {

std::vector<std::string> base_args() { return {"-hide_banner", "-loglevel", "error", "-y"}; }

// Appends one seeked input and returns its ffmpeg index, which is right only while every "-i" in
// args has also advanced ctx.next_input. The options come before "-i" so that they apply to this
// input: frame 90 at 30/1 starts at 90 * 1 / 30 = 3 seconds.
std::expected<unsigned, std::string> add_media_input(BuildContext& ctx, const Shot& shot,
                                                     std::vector<std::string>& args) {
  Rate rate = ctx.plan.frameRate;
  if (auto it = ctx.plan.media.find(shot.mediaId); it != ctx.plan.media.end()) rate = it->second.frameRate;
  Decimals fd;
  const std::string start = fd(shot.sourceStartFrame * rate.den / rate.num, 6);
  const std::string length = fd(ctx.secs + 1, 6);
  if (fd.error()) return std::unexpected(*fd.error());
  args.insert(args.end(), {"-ss", start, "-t", length, "-i", ctx.media_path(shot.mediaId)});
  return ctx.next_input++;
}

// The fade may begin or end outside this piece. With ps 0.25, pe 0.75 and secs 2, the whole fade
// lasts 4 seconds and the piece starts 1 second into it, so timestamps are moved forward by 1,
// faded from 0, then moved back.
std::expected<std::vector<std::string>, std::string> transition_fade(bool fade_out, double ps, double pe, double secs) {
  Decimals fd;
  std::vector<std::string> out;
  // Without progress across the piece the alpha is constant, and the division below would have no
  // valid divisor.
  if (pe - ps <= 0) {
    const double alpha = std::clamp(fade_out ? 1 - ps : ps, 0.0, 1.0);
    out.push_back("colorchannelmixer=aa=" + fd(alpha, 4));
  } else {
    const double total = secs / (pe - ps);
    const double offset = ps * total;
    const std::string off = offset > 0 ? fd(offset, 6) : "";
    if (offset > 0) out.push_back("setpts=PTS+" + off + "/TB");
    out.push_back(std::string("fade=t=") + (fade_out ? "out" : "in") + ":st=0:d=" + fd(total, 6) + ":alpha=1");
    if (offset > 0) out.push_back("setpts=PTS-" + off + "/TB");
  }
  if (fd.error()) return std::unexpected(*fd.error());
  return out;
}

// A quote inside the name closes the quoted text, adds an escaped quote and opens it again.
std::string concat_line(const std::string& file_name) {
  std::string out = "file '";
  for (char c : file_name) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'\n";
}

std::string segment_file_name(std::size_t index) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "part-%04zu.mp4", index);
  return buf;
}

}  // namespace sw
