// The `tabs` texts.
export const tabsEsMX = {
  home: "Inicio",
  library: "Biblioteca",
  ride: "Rodada",
  settings: "Perfil",
  harness: "Harness",
};

export const tabsEn: typeof tabsEsMX = {
  home: "Home",
  library: "Library",
  ride: "Ride",
  settings: "Profile",
  harness: "Harness",
};
