// A store over fake neighbours, optionally with a test timeline loaded.
import { onTestFinished } from "vitest";
import { parseTimeline } from "../../ops/testing/notation";
import { TEST_MEDIA } from "../../ops/testing/media";
import { storeInternals, useWrenlyNleStore } from "../store";
import type { StoreServices } from "../ports";
import type { NleStore, NleStoreOptions } from "../types";
import { fakeWorld, memoryProject } from "./fakes";

export function makeStore(
  options: {
    timeline?: string;
    localProject?: NleStoreOptions["localProject"];
    native?: NleStoreOptions["native"];
    services?: Partial<StoreServices>;
    restoreLoads?: NleStoreOptions["restoreLoads"];
  } = {},
) {
  const world = fakeWorld();
  const project = memoryProject();
  const store = useWrenlyNleStore({
    services: { ...world.services, ...options.services },
    localProject: options.localProject ?? project,
    native: options.native,
    restoreLoads: options.restoreLoads,
  });
  for (const m of TEST_MEDIA) store.pool.add(m);
  if (options.timeline !== undefined) loadTimeline(store, options.timeline);
  // A store left bound keeps listening for the page's unload and saves into
  // whatever service the next test, in this file or another, sets up.
  try {
    onTestFinished(() => store.dispose());
  } catch {
    /* made outside a test (a shared store of a describe): its file disposes it */
  }
  return { store, world, project };
}

/** Puts a test timeline into the session as if it had been opened. */
export function loadTimeline(store: NleStore, text: string): void {
  store.session.loadDoc(parseTimeline(text));
  storeInternals(store).documentChanged();
}
