// The dispatcher the store builds once: source monitor first when it has the
// focus, then the read-only gate, then the timeline handler.
import { READ_ONLY_MESSAGE } from "../ops";
import type { CommandContext } from "./context";
import { readOnlyRefusedCommands } from "./registry";
import { dispatchSourceCommand } from "./sourceHandler";
import { dispatchTimelineCommand } from "./timelineHandler";

export function makeDispatcher(ctx: CommandContext): (commandId: string) => void {
  // Set while a read-only spell has shown its notice, so it shows once.
  let noticeShown = false;
  return (commandId: string) => {
    if (ctx.focusedPanel() === "source" && ctx.source.assetId() !== null && dispatchSourceCommand(ctx, commandId)) {
      return;
    }
    if (!ctx.readOnly()) {
      noticeShown = false;
    } else if (readOnlyRefusedCommands.has(commandId)) {
      if (!noticeShown) ctx.notify(READ_ONLY_MESSAGE, "info");
      noticeShown = true;
      return;
    }
    dispatchTimelineCommand(ctx, commandId);
  };
}
