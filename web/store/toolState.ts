// How pointer and keys edit: the timeline tool, snapping, the behaviour
// profile and its segment mode, view-only mode, and the counter that makes
// gesture overlays read again. View-only mode allows the select tool only.
import { batch, createSignal, type Accessor } from "solid-js";
import type { EditSession } from "../ops";
import type { BehaviorProfile, EditorBehavior, SegmentMode, Tool } from "./ports";

export interface ToolState {
  tool: Accessor<Tool>;
  /** The toolbar's setter: refused in view-only mode but for the select tool. */
  setTool(tool: Tool): void;
  /** The commands' setter, unchecked. */
  putTool(tool: Tool): void;
  snapping: Accessor<boolean>;
  setSnapping(on: boolean): void;
  profile: Accessor<BehaviorProfile>;
  /** Another profile, with its snapping default and the segment mode off. */
  setProfile(id: string): void;
  segmentMode: Accessor<SegmentMode>;
  /** The toolbar's setter: refused in view-only mode but for "off". */
  setSegmentMode(mode: SegmentMode): void;
  /** The commands' setter, unchecked. */
  putSegmentMode(mode: SegmentMode): void;
  behavior(): EditorBehavior;
  readOnly: Accessor<boolean>;
  /** View-only mode shows; entering it puts the select tool back and the segment mode off. */
  showReadOnly(on: boolean): void;
  gestureVersion: Accessor<number>;
  bumpGesture(): void;
}

export function createToolState(
  session: EditSession,
  profileById: (id: string) => BehaviorProfile,
  behaviorOf: (profile: BehaviorProfile, mode: SegmentMode) => EditorBehavior,
): ToolState {
  const [tool, setTool] = createSignal<Tool>("select");
  const [snapping, setSnapping] = createSignal(true);
  const [profile, setProfile] = createSignal(profileById("premiere"));
  const [segmentMode, setSegmentMode] = createSignal<SegmentMode>("off");
  const [readOnly, setReadOnly] = createSignal(false);
  const [gestureVersion, setGestureVersion] = createSignal(0);

  return {
    tool,
    setTool(next) {
      if (session.readOnly && next !== "select") return;
      setTool(next);
    },
    putTool: (next) => void setTool(next),
    snapping,
    setSnapping: (on) => void setSnapping(on),
    profile,
    setProfile(id) {
      const next = profileById(id);
      batch(() => {
        setProfile(next);
        setSnapping(next.behavior.snappingDefault);
        setSegmentMode("off");
      });
    },
    segmentMode,
    setSegmentMode(mode) {
      if (session.readOnly && mode !== "off") return;
      setSegmentMode(mode);
    },
    putSegmentMode: (mode) => void setSegmentMode(mode),
    behavior: () => behaviorOf(profile(), segmentMode()),
    readOnly,
    showReadOnly(on) {
      batch(() => {
        setReadOnly(on);
        if (on) {
          setTool("select");
          setSegmentMode("off");
        }
      });
    },
    gestureVersion,
    bumpGesture: () => void setGestureVersion((v) => v + 1),
  };
}
