// The host's own message boxes are X windows beside the web view, out of WebDriver's reach:
// found by their title and answered with the keyboard through xdotool.
import { execFile } from "node:child_process";
import { promisify } from "node:util";

const run = promisify(execFile);

/** The shown windows whose title is exactly `title`. */
export async function windowsTitled(title: string): Promise<string[]> {
  const pattern = `^${title.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`;
  try {
    const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--name", pattern]);
    return stdout.split("\n").filter((id) => id.trim() !== "");
  } catch {
    // xdotool answers 1 when nothing matches.
    return [];
  }
}

/** Gives the window the keyboard and presses Return, which answers a box's default button. */
export async function pressReturnIn(windowId: string): Promise<void> {
  await run("xdotool", ["windowfocus", "--sync", windowId, "key", "--clearmodifiers", "Return"]);
}
