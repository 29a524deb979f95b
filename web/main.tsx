// The page's entry: mounts the page root with the stylesheet.
import { render } from "solid-js/web";
import { AppRoot } from "./host/AppRoot";
import "./styles/app.css";

const root = document.getElementById("root");
if (root) render(() => <AppRoot />, root);
