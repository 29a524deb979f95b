import { describe, expect, it } from "vitest";
import { keymapProfileIds } from "./behavior";
import { builtInKeymaps, defaultBindings, keyBindingSchema, normalizeBindings, parseKeymapFile, type KeyBinding } from "./keymaps";
import { timelineCommands } from "./registry";

// Each profile's bindings, written as the keymap tables read: a command's
// chords in order, separated by " · ".
const tables: Record<string, string> = {
  finalcut: `
zoom-in | Cmd/Ctrl+"="
zoom-out | Cmd/Ctrl+"-"
zoom-to-fit | Shift+"z"
prev-clip | "ArrowLeft" (no Shift)
next-clip | "ArrowRight" (no Shift)
prev-edit | ";" · "ArrowUp"
next-edit | "'" · "ArrowDown"
go-to-start | "Home"
go-to-end | "End"
play-pause | " "
play-reverse | "j"
stop | "k"
play-forward | "l"
open-clip | "Enter"
close-popup | "Escape"
delete | "Delete" (no Shift) · "Backspace" (no Shift)
delete-keyframe | "Delete" (no Shift) · "Backspace" (no Shift)
blade | Cmd/Ctrl+"b"
blade-tool | "b" (no Shift)
select-tool | "a" (no Shift)
trim-tool | "t" (no Shift)
position-tool | "p" (no Shift)
snapping-toggle | "n"
add-marker | "m"
mark-in | "i" (no Shift)
mark-out | "o" (no Shift)
go-to-in | Shift+"i"
go-to-out | Shift+"o"
clear-marks | Alt+"x" (code KeyX)
mark-clip | "x" (no Shift)
nudge-left | ","
nudge-right | "."
insert-edit | "w"
overwrite-edit | "d" (no Shift)
ripple-trim-start | Alt+"[" (code BracketLeft)
ripple-trim-end | Alt+"]" (code BracketRight)
match-frame | Shift+"f"
extend-edit | Shift+"x"
append-at-end | "e" (no Shift)
undo | Cmd/Ctrl+"z" (no Shift)
redo | Cmd/Ctrl+Shift+"z"
cut-range | Cmd/Ctrl+"x"
copy-range | Cmd/Ctrl+"c"
paste | Cmd/Ctrl+"v"
select-all | Cmd/Ctrl+"a" (no Shift)
deselect | Cmd/Ctrl+Shift+"a"
add-transition | Cmd/Ctrl+"t"
next-marker | Ctrl+"'"
prev-marker | Ctrl+";"
delete-marker | Ctrl+"m" (code KeyM)
edit-marker | Alt+"m" (code KeyM)
toggle-keyframe | Ctrl+"v" · Ctrl+"a"
`,
  premiere: `
zoom-in | "=" · "+"
zoom-out | "-"
zoom-to-fit | backslash
prev-clip | "ArrowLeft" (no Shift)
next-clip | "ArrowRight" (no Shift)
prev-edit | "ArrowUp"
next-edit | "ArrowDown"
go-to-start | "Home"
go-to-end | "End"
play-pause | " "
play-reverse | "j"
stop | "k"
play-forward | "l"
open-clip | "Enter"
close-popup | "Escape"
delete | "Delete" (no Shift) · "Backspace" (no Shift)
delete-keyframe | "Delete" (no Shift) · "Backspace" (no Shift)
blade | Cmd/Ctrl+"k"
blade-tool | "c"
select-tool | "v"
trim-tool | "n"
snapping-toggle | "s"
add-marker | "m"
mark-in | "i" (no Shift)
mark-out | "o" (no Shift)
go-to-in | Shift+"i"
go-to-out | Shift+"o"
clear-in | Alt+"i" (code KeyI)
clear-out | Alt+"o" (code KeyO)
clear-marks | Alt+"x" (code KeyX)
mark-clip | "x" (no Shift)
mark-selection | "/"
lift-range | ";"
extract-range | "'"
insert-edit | ","
overwrite-edit | "."
ripple-trim-start | "q"
ripple-trim-end | "w"
match-frame | "f" (no Shift)
extend-edit | "e" (no Shift)
undo | Cmd/Ctrl+"z" (no Shift)
redo | Cmd/Ctrl+Shift+"z"
cut-range | Cmd/Ctrl+"x"
copy-range | Cmd/Ctrl+"c"
paste | Cmd/Ctrl+"v"
ripple-delete | Shift+"Delete" · Shift+"Backspace"
select-all | Cmd/Ctrl+"a" (no Shift)
deselect | Cmd/Ctrl+Shift+"a"
nudge-left | Cmd/Ctrl+"ArrowLeft"
nudge-right | Cmd/Ctrl+"ArrowRight"
link-toggle | Cmd/Ctrl+"l"
add-video-transition | Cmd/Ctrl+"d" (no Shift)
add-audio-transition | Cmd/Ctrl+Shift+"d"
add-transition | Shift+"d"
next-marker | Shift+"m"
prev-marker | Ctrl+Shift+"m"
`,
  avid: `
zoom-in | Cmd/Ctrl+"]"
zoom-out | Cmd/Ctrl+"["
zoom-to-fit | Cmd/Ctrl+"/"
prev-clip | "ArrowLeft" (no Shift)
next-clip | "ArrowRight" (no Shift)
prev-edit | "a" (no Shift)
next-edit | "s" (no Shift)
go-to-start | "Home"
go-to-end | "End"
play-pause | " "
play-reverse | "j"
stop | "k"
play-forward | "l"
open-clip | "Enter"
close-popup | "Escape"
delete | "Delete" (no Shift) · "Backspace" (no Shift)
delete-keyframe | "Delete" (no Shift) · "Backspace" (no Shift)
ripple-delete | Shift+"Delete" · Shift+"Backspace"
add-marker | "F5"
mark-in | "i" (no Shift) · "e" (no Shift)
mark-out | "o" (no Shift) · "r" (no Shift)
clear-in | "d" (no Shift)
clear-out | "f" (no Shift)
clear-marks | "g" (no Shift)
go-to-in | "q" (no Shift)
go-to-out | "w" (no Shift)
mark-clip | "t" (no Shift)
lift-range | "z" (no Shift)
extract-range | "x" (no Shift)
insert-edit | "v" (no Shift)
overwrite-edit | "b" (no Shift)
nudge-left | ","
nudge-right | "."
trim-tool | "u" (no Shift)
add-transition | backslash
undo | Cmd/Ctrl+"z" (no Shift)
redo | Cmd/Ctrl+"r"
cut-range | Cmd/Ctrl+"x"
copy-range | Cmd/Ctrl+"c"
paste | Cmd/Ctrl+"v"
select-all | Cmd/Ctrl+"a" (no Shift)
deselect | Cmd/Ctrl+Shift+"a"
`,
  resolve: `
zoom-in | Cmd/Ctrl+"="
zoom-out | Cmd/Ctrl+"-"
zoom-to-fit | Shift+"z"
prev-clip | "ArrowLeft" (no Shift)
next-clip | "ArrowRight" (no Shift)
prev-edit | "ArrowUp"
next-edit | "ArrowDown"
go-to-start | "Home"
go-to-end | "End"
play-pause | " "
play-reverse | "j"
stop | "k"
play-forward | "l"
open-clip | "Enter"
close-popup | "Escape"
delete | "Delete" (no Shift) · "Backspace" (no Shift)
delete-keyframe | "Delete" (no Shift) · "Backspace" (no Shift)
ripple-delete | Shift+"Delete" · Shift+"Backspace"
blade | Cmd/Ctrl+"b"
blade-tool | "b" (no Shift)
select-tool | "a" (no Shift)
trim-tool | "t" (no Shift)
snapping-toggle | "n"
add-marker | "m"
mark-in | "i" (no Shift)
mark-out | "o" (no Shift)
go-to-in | Shift+"i"
go-to-out | Shift+"o"
clear-in | Alt+"i" (code KeyI)
clear-out | Alt+"o" (code KeyO)
clear-marks | Alt+"x" (code KeyX)
mark-clip | "x" (no Shift)
mark-selection | Shift+"a"
insert-edit | "F9"
overwrite-edit | "F10"
nudge-left | "," (no Shift)
nudge-right | "." (no Shift)
ripple-trim-start | Shift+"[" (code BracketLeft)
ripple-trim-end | Shift+"]" (code BracketRight)
match-frame | "f" (no Shift)
extend-edit | "e" (no Shift)
append-at-end | Shift+"F12"
undo | Cmd/Ctrl+"z" (no Shift)
redo | Cmd/Ctrl+Shift+"z"
cut-range | Cmd/Ctrl+"x"
copy-range | Cmd/Ctrl+"c"
paste | Cmd/Ctrl+"v" (no Shift) · Cmd/Ctrl+Shift+"v"
select-all | Cmd/Ctrl+"a" (no Shift)
deselect | Cmd/Ctrl+Shift+"a"
link-toggle | Cmd/Ctrl+Alt+"l" (code KeyL)
add-video-transition | Alt+"t" (code KeyT)
add-audio-transition | Shift+"t"
add-transition | Cmd/Ctrl+"t"
next-marker | Shift+"ArrowDown"
prev-marker | Shift+"ArrowUp"
delete-marker | Alt+"m" (code KeyM)
edit-marker | Shift+"m"
toggle-keyframe | Cmd/Ctrl+"["
prev-keyframe | "["
next-keyframe | "]"
`,
};

function chordText(b: Omit<KeyBinding, "command">): string {
  let s = "";
  if (b.cmdOrCtrl) s += "Cmd/Ctrl+";
  if (b.ctrl) s += "Ctrl+";
  if (b.alt) s += "Alt+";
  if (b.shift === true) s += "Shift+";
  s += b.key === "\\" ? "backslash" : `"${b.key}"`;
  if (b.shift === false) s += " (no Shift)";
  if (b.code) s += ` (code ${b.code})`;
  return s;
}

function tableOf(bindings: readonly KeyBinding[]): string[] {
  const rows: { command: string; chords: string[] }[] = [];
  for (const b of bindings) {
    const last = rows[rows.length - 1];
    const name = b.command.slice("timeline:".length);
    if (last && last.command === name) last.chords.push(chordText(b));
    else rows.push({ command: name, chords: [chordText(b)] });
  }
  return rows.map((r) => `${r.command} | ${r.chords.join(" · ")}`);
}

describe("built-in keymaps", () => {
  it.each([
    ["finalcut", "Final Cut Pro", 57],
    ["premiere", "Adobe Premiere Pro", 60],
    ["avid", "Avid Media Composer", 47],
    ["resolve", "DaVinci Resolve", 64],
  ])("%s (%s) has exactly its %i bindings in list order", (id, label, count) => {
    expect(builtInKeymaps[id as "premiere"].label).toBe(label);
    const bindings = defaultBindings(id);
    expect(bindings).toHaveLength(count);
    expect(tableOf(bindings)).toEqual(tables[id].trim().split("\n"));
  });

  it("leaves the same ten commands without a key in every profile", () => {
    const bound = new Set(keymapProfileIds.flatMap((id) => defaultBindings(id).map((b) => b.command)));
    expect(timelineCommands.filter((c) => !bound.has(c.id)).map((c) => c.id)).toEqual([
      "timeline:prev-track",
      "timeline:next-track",
      "timeline:step-back",
      "timeline:step-forward",
      "timeline:fit-to-fill",
      "timeline:clear-keyframes",
      "timeline:close-gap",
      "timeline:segment-mode-splice",
      "timeline:segment-mode-lift",
      "timeline:clear-markers",
    ]);
  });

  it("uses premiere for an empty or unknown profile id", () => {
    for (const id of ["", "vegas", undefined, null]) expect(defaultBindings(id)).toBe(defaultBindings("premiere"));
  });

  it("gives a code with every Alt chord", () => {
    for (const id of keymapProfileIds) for (const b of defaultBindings(id)) if (b.alt) expect(b.code).toBeTruthy();
  });
});

describe("keymap file validation", () => {
  const file = { id: "avid", label: "Mine", bindings: [{ command: "timeline:undo", key: "z", cmdOrCtrl: true }] };

  it("names an unregistered command and a mismatched id", () => {
    const bad = { ...file, bindings: [{ command: "timeline:teleport", key: "t" }] };
    expect(() => parseKeymapFile("avid", bad)).toThrow('Unknown timeline command: "timeline:teleport" (not in the command registry)');
    expect(() => parseKeymapFile("premiere", file)).toThrow('Keymap id mismatch: expected "premiere" but file declares "avid"');
  });

  it("refuses empty keys, labels and binding lists; drops unknown fields; keeps only set options", () => {
    expect(keyBindingSchema.safeParse({ command: "timeline:undo", key: "" }).success).toBe(false);
    expect(() => parseKeymapFile("avid", { ...file, label: "" })).toThrow();
    expect(() => parseKeymapFile("avid", { ...file, bindings: [] })).toThrow();
    const parsed = parseKeymapFile("avid", {
      ...file,
      bindings: [{ command: "timeline:undo", key: "z", cmdOrCtrl: false, extra: 1 }],
    });
    expect(parsed.bindings[0]).toEqual({ command: "timeline:undo", key: "z", cmdOrCtrl: false });
    expect(normalizeBindings(parsed)).toEqual([{ command: "timeline:undo", key: "z", cmdOrCtrl: false }]);
    expect(normalizeBindings({ ...parsed, bindings: [{ command: "timeline:undo", key: "z", alt: undefined }] })).toEqual([
      { command: "timeline:undo", key: "z" },
    ]);
  });
});
