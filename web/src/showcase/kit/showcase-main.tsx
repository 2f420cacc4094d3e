import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "@/styles/index.css";
import { KitShowcase } from "./kit-showcase";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <KitShowcase />
  </StrictMode>,
);
