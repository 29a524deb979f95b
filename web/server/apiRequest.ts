// JSON requests to the service: resolves the answer's `data`, or null after
// turning the failure into an error toast and, when it is no plain failed
// status, an error report. Never rejects.
import { diagLog } from "../telemetry/diagLog";
import { reportError as pageReportError, type ReportOptions } from "../telemetry/reportError";
import { apiFetch as pageApiFetch, type FetchFunction } from "./apiFetch";

export interface ApiRequestOptions {
  url: string;
  method: string;
  body?: unknown;
  operation: string;
  errorMessage?: string;
  silent?: boolean;
  setSaving?: (saving: boolean) => void;
}

export type ToastFunction = (message: string, type?: "error" | "success" | "info") => void;

export interface ApiRequestDeps {
  fetch: FetchFunction;
  toast: ToastFunction;
  reportError: (error: unknown, options: ReportOptions) => void;
}

// Until the workspace gives its toast host, error toasts still reach the log.
let pageToast: ToastFunction = (message) => diagLog("toast", message);

/** The page root hands over showToast. */
export function setRequestToast(fn: ToastFunction): void {
  pageToast = fn;
}

export function createApiRequest(deps: ApiRequestDeps): <T = unknown>(options: ApiRequestOptions) => Promise<T | null> {
  return async function apiRequest<T>(options: ApiRequestOptions): Promise<T | null> {
    const { operation, silent } = options;
    const custom = options.errorMessage ? options.errorMessage : undefined;
    const toast = (message: string) => {
      if (!silent) deps.toast(message, "error");
    };
    options.setSaving?.(true);
    try {
      const init: RequestInit = { method: options.method };
      if (options.body !== undefined && options.body !== null) {
        init.headers = { "Content-Type": "application/json" };
        init.body = JSON.stringify(options.body);
      }
      let res: Response;
      try {
        res = await deps.fetch(options.url, init);
      } catch (error) {
        deps.reportError(error, { operation });
        toast(custom ?? "Request failed");
        return null;
      }
      if (res.status < 200 || res.status > 299) {
        let body: unknown;
        try {
          body = JSON.parse(await res.text());
        } catch (error) {
          deps.reportError(error, { operation: `${operation}:parse-error-response` });
        }
        const serviceText =
          typeof body === "object" && body !== null && typeof (body as { error?: unknown }).error === "string"
            ? (body as { error: string }).error
            : "";
        toast(serviceText !== "" ? serviceText : (custom ?? `Request failed (${res.status})`));
        return null;
      }
      try {
        const parsed = JSON.parse(await res.text()) as { data?: T } | null;
        return (typeof parsed === "object" && parsed !== null ? parsed.data : undefined) as T | null;
      } catch (error) {
        deps.reportError(error, { operation });
        toast(custom ?? "Request failed");
        return null;
      }
    } finally {
      options.setSaving?.(false);
    }
  };
}

/** The page's apiRequest over apiFetch, showToast and reportError. */
export const apiRequest = createApiRequest({
  fetch: (input, init) => pageApiFetch(input, init),
  toast: (message, type) => pageToast(message, type),
  reportError: (error, options) => pageReportError(error, options),
});
