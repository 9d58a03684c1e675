// Bluetooth fitness machine and heart-rate support: GATT codecs and the BLE session.
export * from "./result";
export * from "./byte-cursor";
export * from "./uuids";
export * from "./control-point";
export * from "./control-transaction";
export * from "./indoor-bike-data";
export * from "./heart-rate";
export * from "./machine-feature";
export * from "./machine-status";
export * from "./power-range";
export * from "./battery";
export * from "./utf8";
