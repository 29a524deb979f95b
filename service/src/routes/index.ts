// Every area's routes; later areas (the assistant) add their file here.
import type { Route } from "../http.ts";
import { chatRoutes } from "./chat.ts";
import { binRoutes } from "./bins.ts";
import { feedbackRoutes } from "./feedback.ts";
import { footageRoutes } from "./footage.ts";
import { mediaFolderRoutes } from "./mediaFolders.ts";
import { modelRoutes } from "./models.ts";
import { preferenceRoutes } from "./preferences.ts";
import { projectMediaRoutes } from "./projectMedia.ts";
import { projectRoutes } from "./projects.ts";
import { reportErrorRoutes } from "./reportError.ts";
import { revisionRoutes } from "./revisions.ts";
import { sequenceRoutes } from "./sequences.ts";
import { signInRoutes } from "./signin.ts";
import { storageRoutes } from "./storage.ts";

export const allRoutes: Route[] = [
  ...projectRoutes,
  ...sequenceRoutes,
  ...revisionRoutes,
  ...binRoutes,
  ...footageRoutes,
  ...mediaFolderRoutes,
  ...projectMediaRoutes,
  ...preferenceRoutes,
  ...modelRoutes,
  ...reportErrorRoutes,
  ...storageRoutes,
  ...signInRoutes,
  ...feedbackRoutes,
  ...chatRoutes,
];
