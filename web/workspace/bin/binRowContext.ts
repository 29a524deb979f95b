// What the bin's rows and tiles share with the panel that holds them: its
// props, its selection and editing state, and the handlers of its gestures.
import type { Accessor } from "solid-js";
import type { PlatformStyle } from "../../commands/display";
import type { BinState } from "../../model/binState";
import type { NleStore } from "../../store";

export interface BinSequence {
  id: string;
  name: string;
  durationFrames: number;
}

export interface BinPanelProps {
  store: NleStore;
  onImport: () => void;
  onSelect: (assetId: string | null) => void;
  onOpenSource: (assetId: string) => void;
  applyFolders: (state: BinState) => void;
  renameAsset: (assetId: string, label: string) => void;
  reconnectAsset?: (assetId: string) => void;
  setLabelColor: (assetIds: string[], labelId: string | null) => void;
  removeAssets: (assetIds: string[]) => void;
  onFileDrop?: (files: File[]) => void;
  sequences?: () => BinSequence[];
  activeSequenceId?: () => string | null;
  onOpenSequence?: (id: string) => void;
  onGoToFrame?: (frame: number) => void;
  onEditMarker?: (markerId: string) => void;
  onBackup?: (assetIds: string[]) => void;
}

export interface BinRowContext {
  store: NleStore;
  props: BinPanelProps;
  platform: Accessor<PlatformStyle>;
  ro: () => boolean;
  multi: Accessor<ReadonlySet<string>>;
  isSelected: (id: string) => boolean;
  isCut: (id: string) => boolean;
  /** Drag, drop and filing attributes of an item row or tile. */
  itemHandlers: (id: string) => Record<string, unknown>;
  onAssetClick: (e: MouseEvent, id: string) => void;
  onTitleClick: (e: MouseEvent, id: string) => void;
  cancelRenameTimer: () => void;
  startAssetRename: (id: string) => void;
  editingAsset: Accessor<string | null>;
  setEditingAsset: (id: string | null) => void;
  editingFolder: Accessor<string | null>;
  setEditingFolder: (id: string | null) => void;
  labelMenu: Accessor<{ assetId: string; x: number; y: number } | null>;
  setLabelMenu: (menu: { assetId: string; x: number; y: number } | null) => void;
  sequenceOf: (itemId: string) => BinSequence | null;
  openMarkers: Accessor<ReadonlySet<string>>;
  toggleMarkers: (itemId: string) => void;
  highlightOf: (folderId: string) => string;
  onRowDragOver: (e: DragEvent) => void;
  clearHover: () => void;
  targeted: Accessor<string | null>;
  setTargeted: (id: string | null) => void;
  toggleCollapsed: (folderId: string) => void;
  newFolder: (parentId: string | null) => void;
}

export const indent = (depth: number) => ({ "padding-left": `${4 + depth * 18}px` });
export const depthBorder = (depth: number) => (depth > 0 ? "border-l-2 border-l-accent-40" : "");
