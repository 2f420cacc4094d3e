export * from "./defineEventType";
export * from "./study";
export * from "./review";
export * from "./diagnostic";
export * from "./goal";
export * from "./sprint";
export * from "./conversation";
export * from "./settings";
