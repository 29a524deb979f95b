// The page's layers, bottom first, and the rules `make test` enforces on
// web/ and service/. A folder uses its own layer's folder and the layers below;
// folders that share a layer do not import each other. docs/architecture.md
// lists the same layers (a unit test compares the two).
//
// Type-only imports count like any other: an interface imported upward still
// ties the lower layer to the upper one. Tests and testing/ helpers are left
// out: they assemble fixtures from several layers at once.
const LAYERS = [
  { name: "model", folders: ["model", "platform", "styles"] },
  { name: "core", folders: ["ops", "interchange", "telemetry"] },
  { name: "link", folders: ["server", "storage"] },
  { name: "media", folders: ["media"] },
  { name: "engine", folders: ["commands", "playback"] },
  { name: "views", folders: ["timeline", "export"] },
  { name: "store", folders: ["store"] },
  { name: "panels", folders: ["workspace"] },
  { name: "host", folders: ["host"], rootFiles: true },
];

const TESTS = "(\\.test\\.tsx?$|/testing/)";

function layerPath(layer) {
  const parts = [`^web/(${layer.folders.join("|")})/`];
  if (layer.rootFiles) parts.push("^web/[^/]+$");
  return parts.join("|");
}

function layerRules(layers) {
  const rules = [];
  layers.forEach((layer, i) => {
    const above = layers.slice(i + 1);
    if (above.length > 0) {
      rules.push({
        name: `upward-from-${layer.name}`,
        comment: `The ${layer.name} layer uses only the layers below it.`,
        severity: "error",
        from: { path: layerPath(layer), pathNot: TESTS },
        to: { path: above.map(layerPath).join("|") },
      });
    }
    for (const folder of layer.folders) {
      const siblings = layer.folders.filter((f) => f !== folder);
      if (siblings.length === 0) continue;
      rules.push({
        name: `sideways-from-${folder}`,
        comment: `Folders of the ${layer.name} layer do not import each other.`,
        severity: "error",
        from: { path: `^web/${folder}/`, pathNot: TESTS },
        to: { path: `^web/(${siblings.join("|")})/` },
      });
    }
  });
  return rules;
}

/** The whole configuration for a tree whose page lives in web/; the rule's own test reuses it. */
function configFor(layers) {
  return {
    forbidden: [
      {
        name: "no-circular",
        comment: "No two modules import each other, directly or through others.",
        severity: "error",
        from: { pathNot: TESTS },
        to: { circular: true, pathNot: TESTS },
      },
      {
        name: "no-unresolvable",
        comment: "Every relative import resolves to a file.",
        severity: "error",
        from: {},
        to: { couldNotResolve: true, path: "^\\." },
      },
      ...layerRules(layers),
    ],
    options: {
      doNotFollow: { path: "node_modules" },
      exclude: { path: `${TESTS}|node_modules|web/dist` },
      tsPreCompilationDeps: true,
      combinedDependencies: false,
      enhancedResolveOptions: { extensions: [".ts", ".tsx", ".js", ".json"] },
    },
  };
}

module.exports = configFor(LAYERS);
// Plain data only: dependency-cruiser clones the exported object.
Object.defineProperty(module.exports, "layers", { value: LAYERS, enumerable: false });
Object.defineProperty(module.exports, "configFor", { value: configFor, enumerable: false });
