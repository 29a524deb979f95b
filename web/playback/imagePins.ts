// Images a caller is drawing stay open until it lets go: a close asked for
// meanwhile is carried out at the release.

export interface Closable {
  close(): void;
}

export class ImagePins {
  private readonly pins = new Map<Closable, { count: number; doomed: boolean }>();

  pin(image: Closable): void {
    const p = this.pins.get(image);
    if (p) p.count++;
    else this.pins.set(image, { count: 1, doomed: false });
  }

  release(image: Closable): void {
    const p = this.pins.get(image);
    if (!p) return;
    if (--p.count > 0) return;
    this.pins.delete(image);
    if (p.doomed) image.close();
  }

  close(image: Closable): void {
    const p = this.pins.get(image);
    if (p) p.doomed = true;
    else image.close();
  }
}
