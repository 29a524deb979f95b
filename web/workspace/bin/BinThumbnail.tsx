// A bin picture: the take's slate card, else the first filmstrip picture
// cropped to cover, else a film glyph.
import { createEffect } from "solid-js";
import type { NleStore } from "../../store";
import { pageCanvas2d } from "../../timeline/canvas2d";
import { drawSlate } from "../../model/binLabels";

const W = 96;
const H = 54;

type Picture = CanvasImageSource & { width: number; height: number };

export function BinThumbnail(props: { store: NleStore; assetId: string; class?: string }) {
  let canvas!: HTMLCanvasElement;
  createEffect(() => {
    props.store.bin();
    props.store.derived.version();
    const ctx = pageCanvas2d(canvas);
    if (!ctx) return;
    const slate = props.store.footageSlate(props.assetId);
    if (slate && props.store.footageRank(props.assetId) !== undefined) {
      drawSlate(ctx, W, H, slate);
      return;
    }
    ctx.fillStyle = "#101013";
    ctx.fillRect(0, 0, W, H);
    const strip = props.store.derived.strip(props.assetId) as { bitmaps?: Picture[] } | null;
    const picture = strip?.bitmaps?.[0];
    if (picture && picture.width > 0 && picture.height > 0) {
      const scale = Math.max(W / picture.width, H / picture.height);
      const w = picture.width * scale;
      const h = picture.height * scale;
      ctx.drawImage(picture, (W - w) / 2, (H - h) / 2, w, h);
      return;
    }
    ctx.fillStyle = "#3a3a44";
    ctx.font = `${Math.round(H / 2)}px sans-serif`;
    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    ctx.fillText("🎞", W / 2, H / 2);
  });
  return <canvas ref={canvas} width={W} height={H} class={props.class} />;
}
