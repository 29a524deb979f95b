// The FCP7 interchange XML each target reads best: which optional elements
// and conventions go in.
import type { ExportTarget } from "../types";

export interface XmemlDialect {
  pproTicks: boolean;
  masterClipId: boolean;
  sequenceUuid: boolean;
  loggingInfo: boolean;
  labels: boolean;
  markerColor: boolean;
  minusOneAtTransitions: boolean;
  outputChannelIndex: boolean;
}

function dialect(flags: string): XmemlDialect {
  const on = (i: number) => flags[i] === "1";
  return {
    pproTicks: on(0),
    masterClipId: on(1),
    sequenceUuid: on(2),
    loggingInfo: on(3),
    labels: on(4),
    markerColor: on(5),
    minusOneAtTransitions: on(6),
    outputChannelIndex: on(7),
  };
}

export const xmemlDialects: Record<ExportTarget, XmemlDialect> = {
  premiere: dialect("11111101"),
  fcp: dialect("01011110"),
  resolve: dialect("00000000"),
  avid: dialect("00011100"),
  neutral: dialect("00011100"),
};
