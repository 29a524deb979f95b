// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@solidjs/testing-library";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { TEST_MEDIA } from "../../ops/testing/media";
import { makeStore } from "../../store/testing/storeFixture";
import { SourceWindowView } from "./SourceWindowView";

beforeEach(() => {
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
});
afterEach(cleanup);

function setup(shortcut: (id: string) => string) {
  const { store, world } = makeStore();
  world.resolver().registerRemote({
    assetId: "m",
    origin: { kind: "native-path", path: "/media/m.mp4" },
    fingerprint: { v: 1, bytes: 1, headHash: "0", tailHash: "0" },
    asset: { media: TEST_MEDIA[0].info, ptsTable: null, rotation: 0 },
    label: "m.mp4",
  });
  const ran: string[] = [];
  render(() => <SourceWindowView store={store} run={(c) => ran.push(c)} shortcut={shortcut} />);
  return { store, ran };
}

describe("the source window", () => {
  it("asks for a clip until one is open, then names it with its marks", () => {
    const { store } = setup(() => "");
    expect(screen.getByText("Double-click a bin clip to load the source monitor.")).toBeTruthy();
    store.source.open("m");
    const heading = () => screen.getByTestId("source-window-heading").textContent;
    expect(heading()).toBe("m.mp4");
    for (const [marks, text] of [
      [{ inFrame: 4, outFrame: null }, "m.mp4 [4 → –]"],
      [{ inFrame: null, outFrame: 9 }, "m.mp4 [– → 9]"],
      [{ inFrame: 4, outFrame: 9 }, "m.mp4 [4 → 9]"],
    ] as const) {
      store.source.applyMarks(marks);
      expect(heading()).toBe(text);
    }
  });

  it.each([
    [
      "with the profile's keys",
      (id: string) => ({ "timeline:insert-edit": ",", "timeline:overwrite-edit": "." })[id] ?? "",
      " (,)",
      " (.)",
    ],
    ["without keys", () => "", "", ""],
  ])("routes its four buttons as commands, %s in the edit tooltips", (_name, shortcut, insertKey, overwriteKey) => {
    const { store, ran } = setup(shortcut);
    store.source.open("m");
    const titles: string[] = [];
    for (const text of ["⟦ In", "Out ⟧", "Insert", "Overwrite"]) {
      const button = screen.getByText(text);
      titles.push(button.title);
      fireEvent.click(button);
    }
    expect(titles).toEqual([
      "Mark in (I)",
      "Mark out (O)",
      `Insert at the timeline in point — later clips ripple right${insertKey}`,
      `Overwrite at the timeline in point — nothing shifts${overwriteKey}`,
    ]);
    expect(ran).toEqual(["timeline:mark-in", "timeline:mark-out", "timeline:insert-edit", "timeline:overwrite-edit"]);
  });
});
