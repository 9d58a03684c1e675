// The full-size container every tab's root screen or stack sits in.
import type { ReactNode } from "react";
import { Box } from "../components/primitives/box";

export function TabScreen({ children }: { readonly children?: ReactNode }) {
  return (
    <Box className="v-tab-screen" style={{ flex: 1, height: "100%", minHeight: 0, width: "100%" }}>
      {children}
    </Box>
  );
}
