// The brand pictures in their layouts, and the cover with the product name.
import { useRef } from "react";
import { colorVar } from "../theme/scope-variables";
import { AppMarkArt, MountainPassArt, SierraArt, SummitBadgeArt } from "./art/pictures";
import { Box } from "./primitives/box";
import { useFitText } from "./primitives/fit-text";
import { TEXT_TYPES } from "./themed-text";

export const PRODUCT_NAME = "Velandro";

export function Sierra() {
  return (
    <Box aria-hidden style={{ width: "100%", aspectRatio: 2.25 }}>
      <SierraArt />
    </Box>
  );
}

export function MountainPass() {
  return (
    <Box
      aria-hidden
      style={{ width: "100%", aspectRatio: "1080 / 492", borderRadius: 22, overflow: "hidden" }}
    >
      <MountainPassArt />
    </Box>
  );
}

export function SummitBadge() {
  return (
    <Box aria-hidden style={{ width: 124, height: 124, alignSelf: "center" }}>
      <SummitBadgeArt />
    </Box>
  );
}

export function BrandCover({ compact = false }: { readonly compact?: boolean }) {
  const nameRef = useRef<HTMLSpanElement>(null);
  useFitText(nameRef, 32, 0, PRODUCT_NAME);
  return (
    <Box
      style={{
        backgroundColor: "#073749",
        overflow: "hidden",
        borderRadius: 22,
        ...(compact && { alignItems: "flex-end" }),
      }}
    >
      <Box
        aria-hidden
        style={
          compact
            ? { width: "68%", aspectRatio: 2.25, minHeight: 96 }
            : { width: "100%", aspectRatio: 2.25 }
        }
      >
        <SierraArt />
      </Box>
      <Box
        style={{
          position: "absolute",
          left: "6%",
          width: "51%",
          top: 0,
          bottom: 0,
          justifyContent: "center",
        }}
      >
        <Box
          aria-hidden
          style={{ width: 96, height: 96, marginLeft: -26, marginTop: -22, marginBottom: -22 }}
        >
          <AppMarkArt />
        </Box>
        <span
          ref={nameRef}
          className="v-text v-one-line"
          style={{ ...TEXT_TYPES.title, color: colorVar("onBrand") }}
        >
          {PRODUCT_NAME}
        </span>
      </Box>
    </Box>
  );
}
