// The parts of a ride journal line that the ride's replays read: its wall time and its effect.
// Structural, so the journal's own line type is accepted as it is.

export interface JournalSampleEffect {
  readonly kind: "journalSample";
  readonly workoutTick: number;
  readonly activeSecondOrdinal: number;
  readonly powerWatts?: number;
  readonly cadenceRpm?: number;
  readonly heartRateBpm?: number;
  readonly receiptMonotonicMs?: number;
  readonly targetWatts: number;
  readonly intensityPercent: number;
  readonly ergOn: boolean;
}

export interface JournalEventEffect {
  readonly kind: "journalEvent";
  readonly event: string;
  readonly activeSeconds?: number;
}

export interface ReplayedJournalLine {
  readonly wallMs: number;
  readonly effect: JournalSampleEffect | JournalEventEffect;
}
