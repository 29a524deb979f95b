// The row shapes of the meta-dictionary tables: class, property and type
// definitions, as the generated object model lists them.

export type AafTypeRow =
  | { kind: "int"; name: string; auid: string; size: number; signed: boolean }
  | { kind: "strongRef"; name: string; auid: string; refClass: string }
  | { kind: "weakRef"; name: string; auid: string; refClass: string; targetSet: string[] }
  | { kind: "enum"; name: string; auid: string; base: string; elements: Array<[number, string]> }
  | { kind: "extenum"; name: string; auid: string; elements: Array<[string, string]> }
  | { kind: "record"; name: string; auid: string; members: Array<[string, string]> }
  | { kind: "fixedArray"; name: string; auid: string; element: string; count: number }
  | { kind: "varArray" | "set" | "string"; name: string; auid: string; element: string }
  | { kind: "rename"; name: string; auid: string; base: string }
  | { kind: "stream" | "indirect" | "opaque" | "char"; name: string; auid: string }
  | { kind: "genericChar"; name: string; auid: string; size: number };

export type AafPropertyRow = {
  name: string;
  auid: string;
  pid: number;
  type: string;
  optional: boolean;
  unique: boolean;
};

export type AafClassRow = {
  name: string;
  auid: string;
  parent: string;
  concrete: boolean;
  props: AafPropertyRow[];
};
