import { describe, expect, it } from "vitest";
import { fileUrl, fileUrlLocalhost, fileUrlToPath, sanitizeReel } from "./names";

describe("sanitizeReel", () => {
  it.each([
    ["A001 c", 8, false, "A001C", true],
    ["", 8, false, "AX", true],
    ["tape_01", 8, false, "TAPE_01", false],
    ["TAPE-01", 8, false, "TAPE01", true],
    ["TAPE-01", 8, true, "TAPE-01", false],
    ["ABCDEFGHIJ", 8, false, "ABCDEFGH", true],
    ["???", 8, false, "AX", true],
  ])("%j max %d hyphen %s", (text, max, allowHyphen, reel, truncated) => {
    expect(sanitizeReel(text, max, { allowHyphen })).toEqual({ reel, truncated });
  });
});

describe("file URLs", () => {
  it.each([
    ["C:\\Media\\a b.mov", "file://localhost/C:/Media/a%20b.mov", "file:///C:/Media/a%20b.mov"],
    ["/home/u/clip #1.mov", "file://localhost/home/u/clip%20%231.mov", "file:///home/u/clip%20%231.mov"],
    ["rel/x.mov", "file://localhost/rel/x.mov", "file:///rel/x.mov"],
    ["/a\\b.mov", "file://localhost/a%5Cb.mov", "file:///a/b.mov"],
    ["/ü/(x)!'*~.mov", "file://localhost/%C3%BC/(x)!'*~.mov", "file:///%C3%BC/(x)!'*~.mov"],
    ["", "", ""],
    ["file:///x", "file:///x", "file:///x"],
    ["https://h/x", "https://h/x", "https://h/x"],
  ])("%j", (path, localhost, plain) => {
    expect(fileUrlLocalhost(path)).toBe(localhost);
    expect(fileUrl(path)).toBe(plain);
  });

  it.each([
    ["file://localhost/C:/Media/a%20b.mov", "C:/Media/a b.mov"],
    ["FILE://LOCALHOST/home/u/a%20b.mov", "/home/u/a b.mov"],
    ["file:///home/u/x.mov", "/home/u/x.mov"],
    ["file:///C:/x.mov", "C:/x.mov"],
    ["file:///bad%zz.mov", "/bad%zz.mov"],
    ["/plain/path.mov", "/plain/path.mov"],
    ["http://x/y", "http://x/y"],
  ])("fileUrlToPath %j", (url, path) => {
    expect(fileUrlToPath(url)).toBe(path);
  });
});
