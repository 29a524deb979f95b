// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@solidjs/testing-library";
import { describe, expect, it, vi } from "vitest";
import { setApiFetch } from "../../server/apiFetch";
import { setRequestToast } from "../../server/apiRequest";
import { makeStore } from "../../store/testing/storeFixture";
import { binRecord, fillBin } from "../testing/binFixture";
import { settle, usePanelTestPage } from "../testing/panelPage";
import { WrenlyWorkspace } from "../WrenlyWorkspace";
import { BackupDialog, type BackupDialogProps } from "./BackupDialog";

const toasts = usePanelTestPage();

describe("backup dialog", () => {
  interface Folder {
    id: string;
    name: string;
    kind: string;
    department?: string;
    mediaCount: number;
  }
  function service(folders: Folder[], options: { list?: "fail" | "refuse"; create?: string } = {}) {
    const requests: string[] = [];
    setApiFetch(async (input, init) => {
      const url = String(input);
      requests.push(`${init?.method ?? "GET"} ${url}${init?.body ? ` ${String(init.body)}` : ""}`);
      if ((init?.method ?? "GET") === "GET") {
        if (options.list === "fail") throw new TypeError("Load failed");
        if (options.list === "refuse") return new Response("{}", { status: 500 });
        return new Response(JSON.stringify({ data: folders }), { status: 200 });
      }
      if (options.create) return new Response(JSON.stringify({ error: options.create }), { status: 409 });
      const made = { id: `f${folders.length + 1}`, name: JSON.parse(String(init!.body)).name, kind: "folder", mediaCount: 0 };
      folders.push(made);
      return new Response(JSON.stringify({ data: made }), { status: 200 });
    });
    return requests;
  }
  function mount(props: Partial<BackupDialogProps> = {}) {
    const chosen: [string | null, boolean][] = [];
    const cancelled = vi.fn();
    render(() => (
      <BackupDialog
        projectId="p 1"
        clipCount={1}
        current={null}
        accent="#FB702C"
        onCancel={cancelled}
        onChoose={(f, r) => chosen.push([f, r])}
        {...props}
      />
    ));
    return { chosen, cancelled };
  }
  const choices = () =>
    [...document.querySelectorAll("[role=dialog] button[aria-pressed]")].map((b) => [b.textContent, b.getAttribute("aria-pressed")]);

  it("lists the project's folders with their lines and counts, starting at the remembered one", async () => {
    const requests = service([
      { id: "d1", name: "Editorial", kind: "department", department: "Editorial", mediaCount: 1 },
      { id: "d2", name: "Sound", kind: "department", mediaCount: 0 },
      { id: "f1", name: "Rushes", kind: "folder", mediaCount: 3 },
    ]);
    mount({ clipCount: 3, current: "f1" });
    await settle();
    expect(requests).toEqual(["GET /api/media-folder?projectId=p%201"]);
    expect(screen.getByRole("dialog", { name: "Back up to project" }).querySelector("p")!.textContent).toBe(
      "3 clips will be copied to the project's storage, so this sequence can be cut on the website or another machine. The originals stay where they are.",
    );
    expect(choices()).toEqual([
      ["🌐UnfiledVisible to everyone on the production", "false"],
      ["🏷EditorialEveryone in Editorial · 1 item", "false"],
      ["🏷SoundEveryone in this department", "false"],
      ["📁RushesOnly people granted this folder · 3 items", "true"],
    ]);
    expect(screen.queryByText("No folders on this project yet.")).toBeNull();
  });

  it.each(["fail", "refuse"] as const)("a list request that does %s shows the empty list without a message", async (list) => {
    service([], { list });
    mount();
    await settle();
    expect(screen.getByText("No folders on this project yet.")).toBeTruthy();
    expect(screen.getByRole("dialog").querySelector("p")!.textContent).toMatch(/^1 clip will be copied/);
    expect(toasts).toEqual([]);
  });

  it("creates a folder and selects it; a refused creation keeps the typed name and shows the service's text", async () => {
    const shown: string[] = [];
    setRequestToast((message) => shown.push(message));
    const requests = service([]);
    mount();
    await settle();
    const field = screen.getByPlaceholderText("New folder — e.g. “Editorial rushes”") as HTMLInputElement;
    const create = screen.getByText("Create") as HTMLButtonElement;
    expect(create.disabled).toBe(true);
    fireEvent.input(field, { target: { value: "   " } });
    expect(create.disabled).toBe(true);
    fireEvent.input(field, { target: { value: "  Dailies " } });
    fireEvent.keyDown(field, { key: "Enter" });
    await settle();
    expect(requests.slice(1)).toEqual([
      'POST /api/media-folder {"projectId":"p 1","name":"Dailies"}',
      "GET /api/media-folder?projectId=p%201",
    ]);
    expect(field.value).toBe("");
    expect(choices().at(-1)).toEqual(["📁DailiesOnly people granted this folder", "true"]);

    cleanup();
    service([], { create: "A folder of that name exists" });
    mount();
    await settle();
    const again = screen.getByPlaceholderText("New folder — e.g. “Editorial rushes”") as HTMLInputElement;
    fireEvent.input(again, { target: { value: "Dailies" } });
    fireEvent.click(screen.getByText("Create"));
    await settle();
    expect(shown).toEqual(["A folder of that name exists"]);
    expect(again.value).toBe("Dailies");
    expect(choices()).toEqual([["🌐UnfiledVisible to everyone on the production", "true"]]);
  });

  it("closes on Cancel, Escape inside it or a press on the backdrop, and keeps its keys from the editor", async () => {
    service([]);
    const { cancelled, chosen } = mount();
    await settle();
    const leaked = vi.fn();
    window.addEventListener("keydown", leaked);
    const box = screen.getByRole("dialog");
    fireEvent.keyDown(screen.getByPlaceholderText("New folder — e.g. “Editorial rushes”"), { key: "Delete" });
    fireEvent.keyDown(box, { key: " " });
    fireEvent.pointerDown(box);
    expect(cancelled).not.toHaveBeenCalled();
    fireEvent.keyDown(box, { key: "Escape" });
    fireEvent.pointerDown(screen.getByTestId("backup-dialog"));
    fireEvent.click(screen.getByText("Cancel"));
    window.removeEventListener("keydown", leaked);
    expect(leaked).not.toHaveBeenCalled();
    expect(cancelled).toHaveBeenCalledTimes(3);
    expect(chosen).toEqual([]);
  });

  function workspace(readOnly = false) {
    const { store, world } = makeStore({ timeline: "V1: A0-48" });
    fillBin(store, world.resolver(), [binRecord("a"), binRecord("b"), binRecord("t", { origin: { kind: "take", takeId: "t" } as never })]);
    if (readOnly) store.setReadOnly(true);
    store.setBackupFolderId("old");
    const backups: [string[], string | null][] = [];
    store.backupToProject = async (ids, folderId) => void backups.push([ids, folderId]);
    render(() => <WrenlyWorkspace store={store} projectId="p1" fetch={() => Promise.resolve(new Response("{}", { status: 401 }))} />);
    return { store, backups };
  }

  it("opens from the bin for its local clips; Back up with the box unticked keeps the remembered folder", async () => {
    service([{ id: "f1", name: "Rushes", kind: "folder", mediaCount: 0 }]);
    const { store, backups } = workspace();
    fireEvent.click(screen.getByText("☁ Back up 2"));
    const dialog = await screen.findByRole("dialog", { name: "Back up to project" });
    await settle();
    expect(dialog.querySelector("p")!.textContent).toMatch(/^2 clips will be copied/);
    fireEvent.click(screen.getByText("Rushes"));
    fireEvent.click(screen.getByLabelText("Back new imports up here automatically"));
    fireEvent.click(screen.getByText("Back up"));
    expect(screen.queryByRole("dialog", { name: "Back up to project" })).toBeNull();
    expect(backups).toEqual([[["a", "b"], "f1"]]);
    expect(store.backupFolderId()).toBe("old");

    // Ticked (as it starts): Unfiled is remembered too.
    fireEvent.click(screen.getByText("☁ Back up 2"));
    await screen.findByRole("dialog", { name: "Back up to project" });
    await settle();
    fireEvent.click(screen.getByText("Unfiled"));
    fireEvent.click(screen.getByText("Back up"));
    expect(backups.at(-1)).toEqual([["a", "b"], null]);
    expect(store.backupFolderId()).toBeNull();
  });

  it("read-only: the bin offers no backup", () => {
    service([]);
    workspace(true);
    expect(screen.queryByText(/☁ Back up/)).toBeNull();
  });
});
