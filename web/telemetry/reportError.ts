// Error reports posted to the service's "/api/report-error". Each page load
// sends at most REPORT_BUDGET reports and drops one identical to a report
// accepted less than DUPLICATE_WINDOW_MS before.

export const REPORT_BUDGET = 50;
export const DUPLICATE_WINDOW_MS = 10_000;

export type ReportMetadata = Record<string, string | number | boolean>;

export interface ErrorReport {
  operation: string;
  message: string;
  stack: string | null;
  errorType: string;
  severity: string;
  file?: string;
  line?: number;
  column?: number;
  metadata?: Record<string, unknown>;
}

export interface ReportOptions {
  operation: string;
  metadata?: Record<string, unknown>;
  severity?: string;
  file?: string;
  line?: number;
  column?: number;
}

export type PostFunction = (input: string, init: RequestInit) => Promise<unknown>;

export interface ReporterConfig {
  endpoint?: string;
  fetch?: PostFunction;
  context?: Record<string, string>;
}

export interface ErrorReporter {
  reportError(error: unknown, options: ReportOptions): void;
  configureReportError(config: ReporterConfig): void;
  allowReport(key: string): boolean;
}

export interface ReporterDeps {
  now?: () => number;
  console?: Pick<Console, "warn" | "error">;
  /** The webview's own fetch, used until a posting function is configured. */
  defaultFetch?: PostFunction;
}

function describe(error: unknown): { message: string; stack: string | null; errorType: string } {
  if (error instanceof Error) {
    return {
      message: error.message,
      stack: typeof error.stack === "string" ? error.stack : null,
      errorType: error.constructor?.name || error.name || "Error",
    };
  }
  return { message: String(error), stack: null, errorType: "UnknownError" };
}

function absentAsEmpty(value: unknown): string {
  return value === undefined || value === null ? "" : String(value);
}

export function createErrorReporter(deps: ReporterDeps = {}): ErrorReporter {
  const now = deps.now ?? (() => Date.now());
  const out = deps.console ?? console;
  let endpoint = "/api/report-error";
  let post: PostFunction | undefined;
  let context: Record<string, string> = {};
  let accepted = 0;
  let budgetWarned = false;
  const recent = new Map<string, number>();

  function allowReport(key: string): boolean {
    if (accepted >= REPORT_BUDGET) {
      if (!budgetWarned) {
        budgetWarned = true;
        out.warn(`[reportError] ${REPORT_BUDGET} reports sent this session — further reports suppressed`);
      }
      return false;
    }
    const t = now();
    const last = recent.get(key);
    if (last !== undefined && t - last < DUPLICATE_WINDOW_MS) return false;
    recent.set(key, t);
    accepted += 1;
    return true;
  }

  function reportError(error: unknown, options: ReportOptions): void {
    try {
      const { message, stack, errorType } = describe(error);
      const key = [
        options.operation,
        message,
        stack ?? "",
        absentAsEmpty(options.file),
        absentAsEmpty(options.line),
        absentAsEmpty(options.column),
      ].join(" ");
      if (!allowReport(key)) return;
      const metadata = Object.keys(context).length > 0 ? { ...context, ...options.metadata } : options.metadata;
      const record: ErrorReport = {
        operation: options.operation,
        message,
        stack,
        errorType,
        severity: options.severity ?? "error",
        file: options.file,
        line: options.line,
        column: options.column,
        metadata,
      };
      const send = post ?? deps.defaultFetch ?? ((input: string, init: RequestInit) => fetch(input, init));
      const fail = (e: unknown) => out.error("[reportError]", e instanceof Error ? e.message : String(e));
      try {
        Promise.resolve(
          send(endpoint, {
            method: "POST",
            headers: { "Content-Type": "application/json" },
            body: JSON.stringify(record),
          }),
        ).catch(fail);
      } catch (e) {
        fail(e);
      }
    } catch {
      /* never throws to its caller */
    }
  }

  function configureReportError(config: ReporterConfig): void {
    if (config.endpoint !== undefined) endpoint = config.endpoint;
    if (config.fetch !== undefined) post = config.fetch;
    if (config.context !== undefined) context = { ...config.context };
  }

  return { reportError, configureReportError, allowReport };
}

const pageReporter = createErrorReporter();

export const reportError = pageReporter.reportError;
export const configureReportError = pageReporter.configureReportError;
export const allowReport = pageReporter.allowReport;
