// The editor's state around the document that panels read and set: which
// monitor has the keys, the marker being edited, the clipboard, the record
// targets, the accent colour and the timeline's preferences.
import { createSignal, type Accessor } from "solid-js";
import type { SequenceDoc } from "../model";
import type { ClipboardPayload, EditSession } from "../ops";
import { accentOrDefault, DEFAULT_ACCENT } from "../model/accents";
import type { FocusedPanel, TargetTracks, TimelinePrefs } from "./ports";

export interface PanelState {
  focusedPanel: Accessor<FocusedPanel>;
  setFocusedPanel(panel: FocusedPanel): void;
  editingMarkerId: Accessor<string | null>;
  /** Opens the editor of a marker the document has (never in view-only mode), or closes it with null. */
  setEditingMarker(id: string | null): void;
  clipboard: Accessor<ClipboardPayload | null>;
  setClipboard(payload: ClipboardPayload | null): void;
  targetTracks: Accessor<TargetTracks>;
  setTargetTracks(targets: TargetTracks): void;
  /** Targets a track, or leaves its kind untargeted when it was the target; false for a track the document lacks. */
  toggleTargetTrack(trackId: string): boolean;
  accent: Accessor<string>;
  setAccent(value: unknown): void;
  timelinePrefs: Accessor<TimelinePrefs>;
  setTimelinePrefs(prefs: TimelinePrefs): void;
}

export const firstTargets = (doc: SequenceDoc): TargetTracks => ({
  video: doc.tracksOf("video")[0]?.id ?? null,
  audio: doc.tracksOf("audio")[0]?.id ?? null,
});

export function createPanelState(session: EditSession, prefs: TimelinePrefs): PanelState {
  const [focusedPanel, setFocusedPanel] = createSignal<FocusedPanel>("timeline");
  const [editingMarkerId, setEditingMarkerId] = createSignal<string | null>(null);
  const [clipboard, setClipboard] = createSignal<ClipboardPayload | null>(null);
  const [targetTracks, setTargetTracks] = createSignal<TargetTracks>(firstTargets(session.doc));
  const [accent, setAccent] = createSignal(DEFAULT_ACCENT);
  const [timelinePrefs, setTimelinePrefs] = createSignal<TimelinePrefs>(prefs);

  return {
    focusedPanel,
    setFocusedPanel: (panel) => void setFocusedPanel(() => panel),
    editingMarkerId,
    setEditingMarker(id) {
      if (id === null) {
        setEditingMarkerId(null);
        return;
      }
      if (session.readOnly || !session.doc.markers.some((m) => m.id === id)) return;
      setEditingMarkerId(id);
    },
    clipboard,
    setClipboard: (payload) => void setClipboard(() => payload),
    targetTracks,
    setTargetTracks: (targets) => void setTargetTracks({ ...targets }),
    toggleTargetTrack(trackId) {
      const track = session.doc.trackById(trackId);
      if (!track) return false;
      const current = targetTracks();
      const kind = track.kind;
      setTargetTracks({ ...current, [kind]: current[kind] === trackId ? null : trackId });
      return true;
    },
    accent,
    setAccent: (value) => void setAccent(accentOrDefault(value)),
    timelinePrefs,
    setTimelinePrefs: (next) => void setTimelinePrefs({ ...next }),
  };
}
