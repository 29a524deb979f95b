import { describe, expect, it } from "vitest";
import { cutLookup } from "./common";
import { clip, makeDoc, meta, track, videoInfo } from "./testing/docs";

describe("cutLookup", () => {
  it("finds what clipsAroundEditPoint finds at every frame, clips out of order and overlapping included", () => {
    const m = { m: meta("a.mov", videoInfo()) };
    const clips = [
      clip("late", "V1", "m", 40, 10),
      clip("a", "V1", "m", 0, 10),
      // Two clips start at 10 and two end at 20: the first in list order counts.
      clip("b1", "V1", "m", 10, 10),
      clip("b2", "V1", "m", 10, 5),
      clip("c", "V1", "m", 15, 5),
      clip("d", "V1", "m", 20, 20),
      clip("v2", "V2", "m", 10, 30),
      clip("a1", "A1", "m", 0, 50),
    ];
    const { doc } = makeDoc({ tracks: [track("V1", "video", 0), track("V2", "video", 1), track("A1", "audio", 0)], clips, metas: m });
    expect(doc.clips[0].id).toBe("late");
    const around = cutLookup(doc);
    let found = 0;
    for (const trackId of ["V1", "V2", "A1", "none"]) {
      for (let frame = -1; frame <= 52; frame++) {
        const want = doc.clipsAroundEditPoint({ trackId, frame });
        const got = around(trackId, frame);
        expect([trackId, frame, got.incoming?.id, got.outgoing?.id]).toEqual([trackId, frame, want.incoming?.id, want.outgoing?.id]);
        if (got.incoming || got.outgoing) found++;
      }
    }
    expect(found).toBe(10);
    expect(around("V1", 10).incoming?.id).toBe("b1");
    expect(around("V1", 20).outgoing?.id).toBe("b1");
  });
});
