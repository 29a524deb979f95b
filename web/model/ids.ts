// Ids of new records: "c", a page-wide base-36 counter and a random part.
// The counter keeps ids unique within a page load; the random part keeps ids
// of different page loads apart.

let counter = 0;

export function newRecordId(): string {
  counter += 1;
  // The digits after "0." of a random fraction written in base 36.
  const random = Math.random().toString(36).slice(2, 8);
  return `c${counter.toString(36)}${random}`;
}
