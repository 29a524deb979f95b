import { describe, expect, it } from "vitest";
import { boxHeight, canSend, conversationTitle, sendsOnKey } from "./assistantPanelModel";

describe("the assistant panel's model", () => {
  it.each([
    [20, 20],
    [112, 112],
    [400, 112],
  ])("gives a box of %i px of text %i px", (scroll, height) => expect(boxHeight(scroll)).toBe(height));

  it.each([
    ["Enter", false, true],
    ["Enter", true, false],
    ["a", false, false],
  ])("%s with Shift %s sends: %s", (key, shift, sends) => expect(sendsOnKey(key, shift)).toBe(sends));

  it.each([
    [false, "cut at 2s", true],
    [false, "   ", false],
    [true, "cut at 2s", false],
  ])("sending %s with %j can send: %s", (sending, draft, can) => expect(canSend(sending, draft)).toBe(can));

  it("titles an untitled conversation", () => {
    expect(conversationTitle({ title: "" })).toBe("Untitled chat");
    expect(conversationTitle({ title: "Trims" })).toBe("Trims");
  });
});
