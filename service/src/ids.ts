// Record ids and secrets.
import { randomBytes, randomUUID } from "node:crypto";

export const newId = (prefix: string): string => `${prefix}_${randomUUID().replace(/-/g, "").slice(0, 20)}`;
export const newSecret = (bytes = 32): string => randomBytes(bytes).toString("base64url");
