import "./lib/zod";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./app/App";
import { startAppearance } from "./lib/appearance";
import { installPageGuards } from "./components/frame/pageGuards";
import { installTypeAhead } from "./lib/typeAhead";
import "./styles/index.css";

// Before any other listener, so the reload and history keys are handled first.
installPageGuards();
// Next, in front of every listener of the page: a key that must wait is kept from all of them.
installTypeAhead();
// Before the first render, so the first paint already has the chosen theme and density.
startAppearance();

const root = document.getElementById("root");
if (root === null) {
  throw new Error('The page has no element with id "root".');
}

createRoot(root).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
