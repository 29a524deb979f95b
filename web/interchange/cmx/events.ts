// Edit decision list events and what happens to them between being made and
// being written: events that differ only by channel share one line, a black
// event takes on the audio that is silent through it, and the list is put in
// record order.
export const CMX_CHANNEL_CODES: Readonly<Record<string, string>> = {
  V: "V",
  A1: "A",
  A2: "A2",
  A3: "A3",
  A4: "A4",
  "A1,A2": "AA",
  "A1,V": "B",
  "A1,A2,V": "AA/V",
  "A2,V": "A2/V",
};

export interface EdlEvent {
  channel: string;
  mediaId: string | null;
  reel: string;
  name: string;
  path: string;
  recIn: number;
  recOut: number;
  srcIn: number;
  srcOut: number;
  transition: "C" | "D";
  operand: number;
  outgoing: { reel: string; name: string; srcFrame: number } | null;
  m2Speed: number | null;
}

// Events are made by a constructor: V8 built the event literal some eight
// times slower (about 1 µs an event on a 10,000-clip timeline).
export class EventRecord implements EdlEvent {
  transition: "C" | "D" = "C";
  operand = 0;
  outgoing: EdlEvent["outgoing"] = null;
  constructor(
    public channel: string,
    public mediaId: string | null,
    public reel: string,
    public name: string,
    public path: string,
    public recIn: number,
    public recOut: number,
    public srcIn: number,
    public srcOut: number,
    public m2Speed: number | null,
  ) {}
}

const sameLine = (a: EdlEvent, b: EdlEvent) =>
  a.reel === b.reel &&
  a.recOut === b.recOut &&
  a.srcIn === b.srcIn &&
  a.srcOut === b.srcOut &&
  a.transition === b.transition &&
  a.operand === b.operand;

/**
 * Events that differ only by channel, as one event on the channels joined
 * (sorted, comma-separated) where CMX3600 has a code for them; the others as
 * they are. Groups are found per record in, where there are only a few to compare.
 */
export function mergeChannels(events: readonly EdlEvent[]): EdlEvent[] {
  // Each group is its first event and a chain of the others (next[i], -1 ends it).
  const firsts: number[] = [];
  const next = new Int32Array(events.length).fill(-1);
  const lastOf: number[] = [];
  // The latest group of each record in, and for each group the one before it with the same record in.
  const lastAt = new Map<number, number>();
  const before: number[] = [];
  events.forEach((e, i) => {
    let g = lastAt.get(e.recIn);
    const latest = g;
    while (g !== undefined && g >= 0 && !sameLine(events[firsts[g]], e)) g = before[g];
    if (g !== undefined && g >= 0) {
      next[lastOf[g]] = i;
      lastOf[g] = i;
    } else {
      before.push(latest ?? -1);
      lastAt.set(e.recIn, firsts.length);
      firsts.push(i);
      lastOf.push(i);
    }
  });
  const merged: EdlEvent[] = [];
  for (const first of firsts) {
    const e = events[first];
    if (next[first] < 0) {
      merged.push(e);
      continue;
    }
    const channels: string[] = [];
    for (let i = first; i >= 0; i = next[i]) if (!channels.includes(events[i].channel)) channels.push(events[i].channel);
    channels.sort();
    const code = CMX_CHANNEL_CODES[channels.join(",")];
    if (!code || channels.length < 2) {
      for (let i = first; i >= 0; i = next[i]) merged.push(events[i]);
      continue;
    }
    const m = new EventRecord(channels.join(","), e.mediaId, e.reel, e.name, e.path, e.recIn, e.recOut, e.srcIn, e.srcOut, e.m2Speed);
    m.transition = e.transition;
    m.operand = e.operand;
    m.outgoing = e.outgoing;
    merged.push(m);
  }
  return merged;
}

/**
 * A black event takes on the audio channels of the event after it that are
 * silent through the gap too, so a dissolve out of black does not open
 * those channels (readers refuse a track that begins with a transition).
 * `events` are the events before merging, for each channel's own list.
 */
export function blackTakesSilentAudio(merged: readonly EdlEvent[], events: readonly EdlEvent[]): void {
  const blacks = merged.filter((e) => e.mediaId === null && e.channel === "V");
  if (blacks.length === 0) return;
  const videoAt = new Map<number, EdlEvent>();
  for (const e of merged) if (e.channel.split(",").includes("V")) videoAt.set(e.recIn, e);
  // Each audio channel's events, in record order and never overlapping.
  const audio = new Map<string, EdlEvent[]>();
  for (const e of events) {
    if (e.channel === "V") continue;
    let list = audio.get(e.channel);
    if (list === undefined) audio.set(e.channel, (list = []));
    list.push(e);
  }
  const silent = (ch: string, from: number, to: number) => {
    const list = audio.get(ch) ?? [];
    let lo = 0;
    let hi = list.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (list[mid].recIn < to) lo = mid + 1;
      else hi = mid;
    }
    // The last event starting before the gap's end reaches furthest.
    return lo === 0 || list[lo - 1].recOut <= from;
  };
  for (const black of blacks) {
    const after = videoAt.get(black.recOut);
    if (!after) continue;
    const channels = after.channel.split(",").filter((ch) => ch === "V" || silent(ch, black.recIn, black.recOut));
    if (channels.length > 1 && CMX_CHANNEL_CODES[channels.join(",")]) black.channel = channels.join(",");
  }
}

/** By record in; at one record in, video first, then by reel, then as given. */
export function inRecordOrder(merged: readonly EdlEvent[]): EdlEvent[] {
  const collator = new Intl.Collator();
  // Channels are sorted, so an event holding video starts with V.
  const rank = new Uint8Array(merged.length);
  merged.forEach((e, i) => (rank[i] = e.channel.startsWith("V") ? 0 : 1));
  const order = merged.map((_, i) => i);
  order.sort((a, b) => {
    const x = merged[a];
    const y = merged[b];
    // Signs, not differences: a difference of two fractional fields is a new number per comparison.
    if (x.recIn !== y.recIn) return x.recIn < y.recIn ? -1 : 1;
    return rank[a] - rank[b] || (x.reel === y.reel ? 0 : collator.compare(x.reel, y.reel)) || a - b;
  });
  return order.map((i) => merged[i]);
}
