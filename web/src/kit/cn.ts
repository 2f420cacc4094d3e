import { clsx, type ClassValue } from "clsx";
import { twMerge } from "tailwind-merge";

/** Joins class values and lets the later of two conflicting Tailwind utilities win. */
export function cn(...classes: ClassValue[]): string {
  return twMerge(clsx(classes));
}
