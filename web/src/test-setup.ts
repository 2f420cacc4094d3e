import "@testing-library/jest-dom/vitest";
import { configure } from "@testing-library/react";
import { forgetStudyRecord } from "@/record/studyRecord";

// A screen waits for what it waits for: on a busy machine a render or a read can take seconds,
// so `findBy…` and `waitFor` give up only shortly before the test's own limit.
configure({ asyncUtilTimeout: 25_000 });

// The page keeps the study record it has read; each test starts from its own day files.
afterEach(() => forgetStudyRecord());
