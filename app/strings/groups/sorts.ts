// The `sorts` texts.
export const sortsEsMX = {
  recommended: "Recomendados",
  name: "Nombre",
  duration: "Duración",
  tss: "TSS",
};

export const sortsEn: typeof sortsEsMX = {
  recommended: "Recommended",
  name: "Name",
  duration: "Duration",
  tss: "TSS",
};
