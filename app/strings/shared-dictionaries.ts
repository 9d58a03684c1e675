// The shared dictionaries, before the desktop wording replaces some of their leaves.
import { preflightEsMX, preflightEn } from "./groups/preflight";
import { homeEsMX, homeEn } from "./groups/home";
import { tabsEsMX, tabsEn } from "./groups/tabs";
import { topLevelEsMX, topLevelEn } from "./groups/top-level";
import { bandsEsMX, bandsEn } from "./groups/bands";
import { sortsEsMX, sortsEn } from "./groups/sorts";
import { labelsEsMX, labelsEn } from "./groups/labels";
import { libraryEsMX, libraryEn } from "./groups/library";
import { generatedEsMX, generatedEn } from "./groups/generated";
import { unitsEsMX, unitsEn } from "./groups/units";
import { settingsEsMX, settingsEn } from "./groups/settings";
import { cockpitEsMX, cockpitEn } from "./groups/cockpit";
import { resultsEsMX, resultsEn } from "./groups/results";
import { historyEsMX, historyEn } from "./groups/history";
import { authEsMX, authEn } from "./groups/auth";
import { cloudEsMX, cloudEn } from "./groups/cloud";
import { coachEsMX, coachEn } from "./groups/coach";

export const SHARED_ES_MX = {
  preflight: preflightEsMX,
  home: homeEsMX,
  tabs: tabsEsMX,
  ...topLevelEsMX,
  bands: bandsEsMX,
  sorts: sortsEsMX,
  labels: labelsEsMX,
  library: libraryEsMX,
  generated: generatedEsMX,
  units: unitsEsMX,
  settings: settingsEsMX,
  cockpit: cockpitEsMX,
  results: resultsEsMX,
  history: historyEsMX,
  auth: authEsMX,
  cloud: cloudEsMX,
  coach: coachEsMX,
};

export type Dictionary = typeof SHARED_ES_MX;

export const SHARED_EN: Dictionary = {
  preflight: preflightEn,
  home: homeEn,
  tabs: tabsEn,
  ...topLevelEn,
  bands: bandsEn,
  sorts: sortsEn,
  labels: labelsEn,
  library: libraryEn,
  generated: generatedEn,
  units: unitsEn,
  settings: settingsEn,
  cockpit: cockpitEn,
  results: resultsEn,
  history: historyEn,
  auth: authEn,
  cloud: cloudEn,
  coach: coachEn,
};
