// Whole-text comparison of every writer's output for one small but complete
// sequence. Regenerate with UPDATE_GOLDEN=1 after a deliberate change and
// review the diff.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { mediaToAle } from "./ale";
import { sequenceToProjectBundle } from "./bundle";
import { sequenceToCmx3600 } from "./cmx3600";
import { sequenceToFcpxml } from "./fcpxml";
import { sequenceToOtio } from "./otio";
import { demoFixture, noteSkipped, SHARED_DATA_MISSING, sharedData, sharedDataDir, writerInput, xmllint } from "./testing/fixture";
import type { ExportTarget, WriterInput, WriterResult } from "./types";
import { sequenceToXmeml } from "./xmeml";

const DIR = join(__dirname, "golden");

function golden(file: string, text: string): void {
  const path = join(DIR, file);
  if (process.env.UPDATE_GOLDEN) {
    mkdirSync(DIR, { recursive: true });
    writeFileSync(path, text);
  }
  expect(existsSync(path), `${file} is missing; run with UPDATE_GOLDEN=1 and review it`).toBe(true);
  expect(text).toBe(readFileSync(path, "utf8"));
}

const cases: Array<[string, (i: WriterInput) => WriterResult, ExportTarget | undefined, string | null]> = [
  ["demo.fcp.fcpxml", sequenceToFcpxml, "fcp", "FCPXMLv1_11.dtd"],
  ["demo.resolve.fcpxml", sequenceToFcpxml, "resolve", "FCPXMLv1_10.dtd"],
  ["demo.premiere.xml", sequenceToXmeml, "premiere", null],
  ["demo.fcp.xml", sequenceToXmeml, "fcp", null],
  ["demo.resolve.xml", sequenceToXmeml, "resolve", null],
  ["demo.avid.xml", sequenceToXmeml, "avid", null],
  ["demo.neutral.xml", sequenceToXmeml, "neutral", null],
  ["demo.ale", mediaToAle, "avid", null],
  ["demo.neutral.edl", sequenceToCmx3600, "neutral", null],
  ["demo.avid.edl", sequenceToCmx3600, "avid", null],
  ["demo.premiere.edl", sequenceToCmx3600, "premiere", null],
  ["demo.resolve.edl", sequenceToCmx3600, "resolve", null],
  ["demo.fcp.edl", sequenceToCmx3600, "fcp", null],
  ["demo.otio", sequenceToOtio, undefined, null],
  ["demo.lwkx", sequenceToProjectBundle, undefined, null],
];

describe("golden outputs", () => {
  it.each(cases)("%s", (file, writer, target, dtd) => {
    const f = demoFixture();
    const result = writer(writerInput(f, { target }));
    golden(file, result.text);
    golden(`${file}.warnings.json`, JSON.stringify(result.warnings, null, 2) + "\n");
    if (file.endsWith("xml")) {
      expect(xmllint(result.text)).toBe("");
      if (dtd && sharedDataDir) expect(xmllint(result.text, sharedData("fcpxml", dtd))).toBe("");
      else if (dtd) noteSkipped(`FCPXML DTD validation ${SHARED_DATA_MISSING}`);
    }
  });
});
