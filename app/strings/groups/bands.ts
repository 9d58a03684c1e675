// The `bands` texts.
export const bandsEsMX = {
  "<=30": "≤30 min",
  "31-60": "31–60 min",
  "61-90": "61–90 min",
  ">90": ">90 min",
};

export const bandsEn: typeof bandsEsMX = {
  "<=30": "≤30 min",
  "31-60": "31–60 min",
  "61-90": "61–90 min",
  ">90": ">90 min",
};
