import { describe, expect, it, vi } from "vitest";
import { canSubmit, onEnter, resendNotice } from "./signInPanelModel";

describe("the sign-in panel's model", () => {
  it.each([
    ["an address", "a@example.com", false, true],
    ["only spaces", "   ", false, false],
    ["an address while a request runs", "a@example.com", true, false],
  ])("submits %s: %s", (_name, text, busy, can) => expect(canSubmit(text, busy)).toBe(can));

  it("says where the new code went", () => {
    expect(resendNotice("a@example.com")).toBe("A new code is on its way to a@example.com.");
  });

  it("runs a step on Enter only, in place of the form's default", () => {
    const action = vi.fn();
    const key = (k: string) => ({ key: k, preventDefault: vi.fn() });
    const enter = key("Enter");
    const other = key("a");
    onEnter(action)(enter as never);
    onEnter(action)(other as never);
    expect([action.mock.calls.length, enter.preventDefault.mock.calls.length, other.preventDefault.mock.calls.length]).toEqual([1, 1, 0]);
  });
});
