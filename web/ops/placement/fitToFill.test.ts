import { describe, it } from "vitest";
import { expectOpCase, type OpCase } from "../testing/opCase";

const fit = (args: Record<string, unknown>) => ({
  name: "fit_to_fill",
  args: { trackId: "V1", mediaId: "m", recStart: 0, recDur: 100, srcIn: 0, srcFrames: 150, ...args },
});

describe("fit_to_fill", () => {
  const cases: OpCase[] = [
    { name: "150 source frames into 100: speed 3/2", doc: "V1:", ops: fit({}), after: "V1: na0-100*3/2" },
    {
      name: "reverse: starts on the last frame of the range, speed -3/2",
      doc: "V1:",
      ops: fit({ srcIn: 10, reverse: true }),
      after: "V1: na0-100@159*-3/2",
    },
    { name: "100 into 100: normal speed", doc: "V1:", ops: fit({ srcFrames: 100 }), after: "V1: na0-100" },
    {
      name: "overwrites the destination, with linked audio from the same source start",
      doc: "V1: A0-200; A1:",
      ops: fit({ recStart: 50, srcIn: 20, reverse: true, audio: { trackId: "A1" } }),
      after: "V1: A0-50 nd50-150@169*-3/2~na nc150-200@150; A1: ne50-150@169*-3/2~na",
    },
    {
      name: "reversed range running past the end of the media",
      doc: "V1:",
      ops: fit({ srcIn: 900, reverse: true }),
      fail: ["OUT_OF_BOUNDS", "source range [900,1050) runs past the end of the media (1000 frames)"],
    },
    {
      name: "forward range running past the end of the media",
      doc: "V1:",
      ops: fit({ srcIn: 900 }),
      fail: ["OUT_OF_BOUNDS", "recDur 100 exceeds available source (67 frames from srcIn 900)"],
    },
    {
      name: "media missing from the pool",
      doc: "V1:",
      ops: fit({ mediaId: "zz" }),
      fail: ["MISSING_MEDIA", "media zz has no probe snapshot in the pool"],
    },
  ];
  it.each(cases)("$name", (c) => {
    expectOpCase(c);
  });
});
