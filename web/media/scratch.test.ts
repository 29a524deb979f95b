import { test } from "vitest";
import { fixturePath, fileSource } from "./testFixtures";
import { demuxFile } from "./demux";
test("scratch", async () => {
  const p = await fixturePath("fragmented.mp4");
  const r = await demuxFile(fileSource(p));
  console.log(r.video!.samples.slice(0, 14).map(s => `${s.dtsUs}/${s.ctsUs}/${s.isSync}`).join(" "));
  console.log(r.video!.samples.slice(-3).map(s => `${s.dtsUs}/${s.ctsUs}`).join(" "), r.video!.samples.length);
  console.log(r.audio!.samples.slice(0, 3).map(s => `${s.dtsUs}/${s.ctsUs}`).join(" "));
});
