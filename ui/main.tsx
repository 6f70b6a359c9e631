import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles.css";
import "./renderer.css";
import WorkspaceApp from "./workspace/WorkspaceApp";

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <WorkspaceApp />
    </StrictMode>,
  );
}
