import { createContext, useContext, useMemo, type ReactNode } from "react";
import type { GuidePictures, GuideView } from "./guide-view";

export type Guides = {
  /** Persona ids in display order. */
  choices: string[];
  /** Null when the id stands for no guide. */
  personaOf: (id: string) => GuideView | null;
  /** Ids without an entry have no pictures. */
  images: Record<string, GuidePictures>;
};

const GuidesContext = createContext<Guides>({ choices: [], personaOf: () => null, images: {} });

/** The kit holds no persona data: the tutoring side supplies it here. */
export function GuideProvider({ choices, personaOf, images, children }: Guides & { children?: ReactNode }) {
  const guides = useMemo(() => ({ choices, personaOf, images }), [choices, personaOf, images]);
  return <GuidesContext.Provider value={guides}>{children}</GuidesContext.Provider>;
}

export function useGuides(): Guides {
  return useContext(GuidesContext);
}
