import "./styles/index.css";

// Placeholder boot module: the full boot sequence replaces this.
const root = document.getElementById("root");
if (root && !root.textContent) root.textContent = "Opening your Town…";
