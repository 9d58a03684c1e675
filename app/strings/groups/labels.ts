// The `labels` texts.
export const labelsEsMX = {
  duration: "Duración",
  intensityFactor: "IF",
  tss: "TSS",
  kilojoules: "kJ",
  average: "Promedio",
  peak: "Pico",
  timeInZone: "Tiempo en zona",
  ftpUsed: "FTP usado",
};

export const labelsEn: typeof labelsEsMX = {
  duration: "Duration",
  intensityFactor: "IF",
  tss: "TSS",
  kilojoules: "kJ",
  average: "Average",
  peak: "Peak",
  timeInZone: "Time in zone",
  ftpUsed: "FTP used",
};
