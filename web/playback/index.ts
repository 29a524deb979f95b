// Public API of playback: decoding, compositing, layer evaluation, the
// monitor player, sound and derived media.
export * from "./layers";
export * from "./peaks";
export * from "./pcm";
export * from "./pcmCache";
export * from "./audioDecode";
export * from "./audioEngine";
export * from "./gop";
export * from "./frameCache";
export * from "./frameSource";
export * from "./sourceManager";
export * from "./grade";
export * from "./compositor";
export * from "./player";
export * from "./derived";
export * from "./playbackServices";
