// The brand pictures, drawn as SVG at the pixel sizes the screens lay them out by.
import type { CSSProperties } from "react";
import { SvgArt } from "./svg-art";

export const PICTURE_SIZES = Object.freeze({
  summitBadge: { width: 480, height: 480 },
  mountainPass: { width: 1080, height: 492 },
  sierra: { width: 1080, height: 480 },
  contours: { width: 720, height: 480 },
  appMark: { width: 1024, height: 1024 },
});

type ArtProps = { readonly style?: CSSProperties };

export function SierraArt({ style }: ArtProps) {
  return (
    <SvgArt name="sierra" size={PICTURE_SIZES.sierra} style={style} cover>
      {(id) => (
        <>
          <defs>
            <linearGradient id={id("sky")} x1="0" y1="0" x2="0" y2="1">
              <stop offset="0" stopColor="#073749" />
              <stop offset="0.55" stopColor="#0F6A84" />
              <stop offset="1" stopColor="#F2C14E" />
            </linearGradient>
          </defs>
          <rect width="1080" height="480" fill={`url(#${id("sky")})`} />
          <circle cx="760" cy="300" r="64" fill="#FBE36B" opacity="0.9" />
          <path
            d="M0 330 L140 230 L230 290 L360 170 L470 260 L560 210 L700 300 L820 190 L960 280 L1080 220 L1080 480 L0 480 Z"
            fill="#14698F"
          />
          <path d="M360 170 L400 205 L380 210 L360 196 L338 214 L326 205 Z" fill="#D3EEF4" />
          <path d="M820 190 L858 222 L836 226 L820 214 L800 230 L790 220 Z" fill="#D3EEF4" />
          <path
            d="M0 390 L120 330 L260 380 L420 300 L560 370 L700 320 L860 380 L1000 330 L1080 360 L1080 480 L0 480 Z"
            fill="#09516B"
          />
          <path
            d="M0 440 L200 400 L380 440 L560 410 L760 450 L940 415 L1080 440 L1080 480 L0 480 Z"
            fill="#073749"
          />
        </>
      )}
    </SvgArt>
  );
}

export function MountainPassArt({ style }: ArtProps) {
  return (
    <SvgArt name="mountain-pass" size={PICTURE_SIZES.mountainPass} style={style} cover>
      {(id) => (
        <>
          <defs>
            <linearGradient id={id("sky")} x1="0" y1="0" x2="0" y2="1">
              <stop offset="0" stopColor="#D3EEF4" />
              <stop offset="1" stopColor="#F0F6F5" />
            </linearGradient>
          </defs>
          <rect width="1080" height="492" fill={`url(#${id("sky")})`} />
          <path
            d="M0 300 L180 140 L300 230 L460 90 L620 240 L760 130 L900 220 L1080 120 L1080 492 L0 492 Z"
            fill="#58a6ff"
            opacity="0.45"
          />
          <path
            d="M0 360 L220 230 L380 320 L540 210 L720 330 L880 250 L1080 320 L1080 492 L0 492 Z"
            fill="#4e9f6f"
          />
          <path d="M0 420 L260 340 L520 400 L780 330 L1080 400 L1080 492 L0 492 Z" fill="#116A51" />
          <path
            d="M540 492 C 500 440, 640 420, 600 380 S 500 330, 560 300 S 640 270, 600 240"
            fill="none"
            stroke="#F0F6F5"
            strokeWidth="18"
            strokeLinecap="round"
          />
          <path
            d="M540 492 C 500 440, 640 420, 600 380 S 500 330, 560 300 S 640 270, 600 240"
            fill="none"
            stroke="#E4F56A"
            strokeWidth="3"
            strokeDasharray="14 12"
          />
        </>
      )}
    </SvgArt>
  );
}

export function SummitBadgeArt({ style }: ArtProps) {
  return (
    <SvgArt name="summit-badge" size={PICTURE_SIZES.summitBadge} style={style}>
      {(id) => (
        <>
          <defs>
            <linearGradient id={id("ring")} x1="0" y1="0" x2="1" y2="1">
              <stop offset="0" stopColor="#EAF87C" />
              <stop offset="1" stopColor="#D4EE4F" />
            </linearGradient>
          </defs>
          <circle cx="240" cy="240" r="224" fill={`url(#${id("ring")})`} />
          <circle cx="240" cy="240" r="188" fill="#073749" />
          <path d="M92 330 L200 170 L252 240 L300 190 L388 330 Z" fill="#14698F" />
          <path d="M200 170 L232 214 L214 220 L200 206 L182 226 L170 214 Z" fill="#D3EEF4" />
          <path d="M300 190 L300 110" stroke="#E4F56A" strokeWidth="8" strokeLinecap="round" />
          <path d="M304 112 L360 128 L304 146 Z" fill="#E4F56A" />
          <path d="M92 330 L388 330" stroke="#7FE0F0" strokeWidth="8" strokeLinecap="round" />
        </>
      )}
    </SvgArt>
  );
}

export function ContoursArt({ style }: ArtProps) {
  const rings = [40, 80, 120, 160, 200, 240, 280, 320];
  return (
    <SvgArt name="contours" size={PICTURE_SIZES.contours} style={style} cover>
      {() =>
        rings.map((r, index) => (
          <path
            key={r}
            d={`M ${520 - r} 240 C ${520 - r} ${240 - r * 0.9}, ${520 + r * 1.1} ${240 - r * 0.7}, ${520 + r} 240 S ${520 - r * 0.6} ${240 + r * 1.05}, ${520 - r} 240 Z`}
            fill="none"
            stroke="#7FE0F0"
            strokeOpacity={0.35 - index * 0.03}
            strokeWidth="2"
          />
        ))
      }
    </SvgArt>
  );
}

export function AppMarkArt({ style }: ArtProps) {
  return (
    <SvgArt name="app-mark" size={PICTURE_SIZES.appMark} style={style}>
      {(id) => (
        <>
          <defs>
            <linearGradient id={id("tile")} x1="0" y1="0" x2="1" y2="1">
              <stop offset="0" stopColor="#0F6A84" />
              <stop offset="1" stopColor="#073749" />
            </linearGradient>
          </defs>
          <rect x="64" y="64" width="896" height="896" rx="200" fill={`url(#${id("tile")})`} />
          <path d="M250 300 L512 780 L774 300 L660 300 L512 590 L364 300 Z" fill="#E4F56A" />
          <path d="M440 300 L512 430 L584 300 Z" fill="#7FE0F0" />
        </>
      )}
    </SvgArt>
  );
}
