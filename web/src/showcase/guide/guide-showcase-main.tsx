import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "@/styles/index.css";
import { GuideShowcase } from "./guide-showcase";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <GuideShowcase />
  </StrictMode>,
);
