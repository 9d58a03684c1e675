// The seconds to a group ride's start, refreshed twice a second.
import { useEffect, useState } from "react";
import { PRODUCT_NAME, ThemedText } from "../../components";
import { groupStartBanner } from "./preflight-screen-rules";

const REFRESH_MS = 500;

export function GroupStartBanner({ start }: { readonly start: number }) {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), REFRESH_MS);
    return () => clearInterval(timer);
  }, []);
  return (
    <ThemedText type="subtitle" style={{ textAlign: "center" }} data-testid="group-start">
      {groupStartBanner(start, now, PRODUCT_NAME)}
    </ThemedText>
  );
}
