export * from "./answerFacts";
export * from "./skillStats";
export * from "./workingBand";
export * from "./progressSummary";
export * from "./streak";
export * from "./learnerLevel";
export * from "./weakness";
export * from "./practicePickers";
