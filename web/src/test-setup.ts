import "@testing-library/jest-dom/vitest";
import { forgetStudyRecord } from "@/record/studyRecord";

// The page keeps the study record it has read; each test starts from its own day files.
afterEach(() => forgetStudyRecord());
