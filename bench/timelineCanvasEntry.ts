// Runs in Chromium: a 10,000-clip sequence drawn in full, a ripple-trim
// drag previewed on it, and a bare fill of the same canvas, each timed.
import { MediaPool, SequenceDoc, type Clip, type Track } from "../web/model";
import { batchEdit, EditSession } from "../web/ops";
import { TEST_MEDIA, TEST_SETTINGS, testRefs } from "../web/ops/testing/media";
import { behaviorOf } from "../web/store/testing/fakes";
import { frameToX, timelineHeight } from "../web/timeline/geometry";
import { createTimelineGestures } from "../web/timeline/gestures";
import { defaultTimelinePrefs } from "../web/timeline/prefs";
import { drawPlayhead, drawTimeline, timelineColors, type TimelineScene } from "../web/timeline/timelineDraw";

const CLIPS = 10_000;
const WIDTH = 1600;

function bigDoc(): SequenceDoc {
  const tracks: Track[] = [
    { id: "V1", kind: "video", index: 0, name: "V1", muted: false, solo: false, locked: false },
    { id: "A1", kind: "audio", index: 0, name: "A1", muted: false, solo: false, locked: false },
  ];
  const clips: Clip[] = [];
  for (let i = 0; i < CLIPS; i++) {
    const audio = i % 2 === 1;
    clips.push({
      id: `k${i}`,
      trackId: audio ? "A1" : "V1",
      mediaId: "m",
      role: audio ? "audio" : "video",
      recStart: Math.floor(i / 2) * 20,
      recDur: 20,
      srcIn: (i * 7) % 900,
      linkedGroupId: null,
      gainDb: 0,
      opacity: 1,
      color: null,
      transform: null,
      keyframes: null,
      speed: null,
      label: "",
    });
  }
  return new SequenceDoc({ settings: TEST_SETTINGS, tracks, clips, mediaRefs: testRefs() });
}

const pool = new MediaPool();
for (const m of TEST_MEDIA) pool.add(m);
const session = new EditSession(bigDoc(), pool);
const prefs = { ...defaultTimelinePrefs(), videoStyle: "none", audioStyle: "none" } as const;
const viewport = { zoom: 2, scrollFrame: 0, width: WIDTH };
let selection = { clipIds: [] as string[], editPoints: [] };
const gestures = createTimelineGestures({
  doc: () => session.doc,
  pool,
  viewport: () => viewport,
  tool: () => "trim",
  snapping: () => true,
  trackHeights: () => prefs.trackHeights,
  behavior: () => behaviorOf(),
  playhead: () => 0,
  selection: () => selection,
  setSelection: (s) => void (selection = s as typeof selection),
  runOps: (ops) => session.applyEdit(batchEdit(pool, ops)),
  scrubTo: () => {},
  readOnly: () => false,
});

const canvas = document.createElement("canvas");
const H = timelineHeight(session.doc, prefs.trackHeights);
canvas.width = WIDTH;
canvas.height = H;
document.body.append(canvas);
const ctx = canvas.getContext("2d")!;

function scene(): TimelineScene {
  return {
    doc: gestures.previewDoc() ?? session.doc,
    viewport,
    heights: prefs.trackHeights,
    prefs,
    colors: timelineColors("#FB702C"),
    pool,
    selection,
    marks: { inFrame: 40, outFrame: 400 },
    editingMarkerId: null,
    targets: { video: "V1", audio: "A1" },
    strip: () => null,
    peaks: () => null,
    labelColor: () => null,
    marquee: gestures.marquee(),
    activeTrim: gestures.activeTrim(),
    snappedFrame: gestures.snappedFrame(),
    hoverX: 300,
    gestureActive: gestures.isActive(),
  };
}

const PLAYHEAD = 100;

/** The scene, then the playhead on top of it, as the timeline paints a full redraw. */
function drawAll(): void {
  const s = scene();
  drawTimeline(ctx, s, H);
  drawPlayhead(ctx, frameToX(PLAYHEAD, viewport), H, s.colors.playhead);
}

function times(n: number, run: (i: number) => void): number[] {
  const out: number[] = [];
  for (let i = 0; i < n; i++) {
    const t = performance.now();
    run(i);
    // Read a pixel back so the drawing is really done before the clock stops.
    ctx.getImageData(0, 0, 1, 1);
    out.push(performance.now() - t);
  }
  return out;
}

export function run(samples: number): Record<string, number[]> {
  const fill = times(samples, () => {
    ctx.fillStyle = "#111114";
    ctx.fillRect(0, 0, WIDTH, H);
  });
  const redraw = times(samples, drawAll);
  // Grab the out edge of the first video clip (frame 20, x 40) and ripple it.
  gestures.pointerDown(39, 40, { alt: false, shift: false, ctrlMeta: false });
  const preview = times(samples, (i) => {
    gestures.pointerMove(60 + (i % 40) * 3, 40, { alt: false, shift: false, ctrlMeta: false });
    drawAll();
  });
  const moved = gestures.previewDoc() !== null;
  gestures.cancel();
  if (!moved) throw new Error("the ripple drag produced no preview");
  return { fill, redraw, preview };
}
