// The `units` texts.
export const unitsEsMX = {
  watts: (watts: number) => `${watts}\u00a0W`,
  minutes: (minutes: number) => `${minutes}\u00a0min`,
  percentFtp: (percent: number) => `${percent}\u00a0%\u00a0FTP`,
  percentWithWatts: (percent: number, watts: number) => `${percent}\u00a0% · ${watts}\u00a0W`,
  beatsPerMinute: (bpm: number) => `${bpm}\u00a0bpm`,
  revolutionsPerMinute: (rpm: number) => `${rpm}\u00a0rpm`,
};

export const unitsEn: typeof unitsEsMX = {
  watts: (watts: number) => `${watts}\u00a0W`,
  minutes: (minutes: number) => `${minutes}\u00a0min`,
  percentFtp: (percent: number) => `${percent}%\u00a0FTP`,
  percentWithWatts: (percent: number, watts: number) => `${percent}% · ${watts}\u00a0W`,
  beatsPerMinute: (bpm: number) => `${bpm}\u00a0bpm`,
  revolutionsPerMinute: (rpm: number) => `${rpm}\u00a0rpm`,
};
