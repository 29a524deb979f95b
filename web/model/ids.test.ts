// Own module graph: the counter starts at 1 in a page load.
import { expect, test } from "vitest";
import { newRecordId } from "./ids";

test("ids of a page load: c, a base-36 counter from 1, up to six random base-36 digits", () => {
  const ids = Array.from({ length: 40 }, () => newRecordId());
  const counters = ["1", "2", "3", "4", "5", "6", "7", "8", "9", "a", "b"];
  counters.forEach((c, i) => expect(ids[i].startsWith(`c${c}`)).toBe(true));
  expect(ids[35].startsWith("c10")).toBe(true);
  for (const [i, id] of ids.entries()) {
    const counter = (i + 1).toString(36);
    expect(id).toMatch(new RegExp(`^c${counter}[0-9a-z]{0,6}$`));
  }
  expect(new Set(ids).size).toBe(ids.length);
});

test("the random part is the first six digits after the point", () => {
  const random = Math.random;
  try {
    // The first test drew 40 ids, so the counter goes on at 41 ("15").
    Math.random = () => 0.5; // "0.i" in base 36: a shorter random part
    expect(newRecordId()).toBe("c15i");
    Math.random = () => 0.123456789;
    expect(newRecordId()).toBe(`c16${(0.123456789).toString(36).slice(2, 8)}`);
    Math.random = () => 0;
    expect(newRecordId()).toBe("c17");
  } finally {
    Math.random = random;
  }
});
