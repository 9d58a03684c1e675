// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it } from "vitest";
import { notifyCurrentFtpChanged, setCurrentFtpProvider, type CurrentFtp } from "../../domain";
import { useCurrentFtp } from "./use-current-ftp";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function FtpLabel() {
  const ftp = useCurrentFtp();
  return <span>{ftp === null ? "none" : `${ftp.ftpWatts} W`}</span>;
}

afterEach(() => setCurrentFtpProvider(() => null));

describe("useCurrentFtp", () => {
  it("shows the current FTP and re-renders on notification", async () => {
    let current: CurrentFtp | null = null;
    setCurrentFtpProvider(() => current);
    const host = document.createElement("div");
    const root = createRoot(host);
    await act(async () => root.render(<FtpLabel />));
    expect(host.textContent).toBe("none");

    current = { ftpWatts: 250, recordId: "0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b" };
    await act(async () => notifyCurrentFtpChanged());
    expect(host.textContent).toBe("250 W");

    await act(async () => root.unmount());
  });
});
