import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../../styles/index.css";
import { KitShowcase } from "./KitShowcase";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <KitShowcase />
  </StrictMode>,
);
