import type { Guides } from "@/kit";
import { guideViewOf } from "./guideView";
import { personaIds, personaPictures } from "./personas";

/** The personas as the kit's guide pieces take them; the app frame hands them to its guide provider. */
export const personaGuides: Guides = {
  choices: [...personaIds],
  personaOf: guideViewOf,
  images: personaPictures,
};
