import { describe, expect, it } from "vitest";
import { XmlNode } from "../xmlnode";
import { markerColor, transitionSpan } from "./readValues";

const node = (xml: string) => XmlNode.parse(xml)!;

describe("transitionSpan", () => {
  it.each<[string, string, ReturnType<typeof transitionSpan>]>([
    [
      "centred, the edit in the middle",
      "<start>10</start><end>20</end><alignment>center</alignment>",
      { start: 10, end: 20, edit: 15, durFrames: 10, alignment: "center" },
    ],
    [
      "no alignment reads as centred",
      "<start>10</start><end>15</end>",
      { start: 10, end: 15, edit: 12, durFrames: 5, alignment: "center" },
    ],
    [
      "start-aligned, by its prefix",
      "<start>10</start><end>20</end><alignment>start-black</alignment>",
      { start: 10, end: 20, edit: 10, durFrames: 10, alignment: "start" },
    ],
    [
      "end-aligned",
      "<start>10</start><end>20</end><alignment>END</alignment>",
      { start: 10, end: 20, edit: 20, durFrames: 10, alignment: "end" },
    ],
    ["one frame long counts two", "<start>10</start><end>11</end>", { start: 10, end: 11, edit: 11, durFrames: 2, alignment: "center" }],
    ["empty", "<start>10</start><end>10</end>", null],
    ["a -1 start", "<start>-1</start><end>10</end>", null],
    ["no end", "<start>10</start>", null],
  ])("%s", (_name, inner, want) => {
    expect(transitionSpan(node(`<transitionitem>${inner}</transitionitem>`))).toEqual(want);
  });
});

describe("markerColor", () => {
  it.each([
    ["8-bit components", "<red>255</red><green>128</green><blue>0</blue>", "#ff8000"],
    ["16-bit components", "<red>65535</red><green>32896</green><blue>257</blue>", "#ff8001"],
    ["out of range, clamped", "<red>-4</red><green>300</green><blue>12.4</blue>", "#00010c"],
    ["a component missing", "<red>255</red><green>0</green>", "#ffffff"],
  ])("%s", (_name, inner, want) => {
    expect(markerColor(node(`<color>${inner}</color>`))).toBe(want);
  });
  it("no colour at all is white", () => expect(markerColor(null)).toBe("#ffffff"));
});
