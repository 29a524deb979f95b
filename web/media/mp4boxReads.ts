// mp4box reads an array by allocating the declared length first and copying
// the bytes after, so a damaged length asks for gigabytes before the copy
// fails. The same failure, raised before the allocation: a read longer than
// the bytes left in the stream.
import { DataStream } from "mp4box";

type ArrayRead = (this: DataStream, length?: number, endianness?: unknown) => unknown;

const proto = DataStream.prototype as unknown as Record<string, ArrayRead>;
const READS: Array<[string, number]> = [
  ["readUint8Array", 1],
  ["readInt8Array", 1],
  ["readUint16Array", 2],
  ["readInt16Array", 2],
  ["readUint32Array", 4],
  ["readInt32Array", 4],
  ["readFloat32Array", 4],
  ["readFloat64Array", 8],
];

for (const [name, bytesPerElement] of READS) {
  const read = proto[name];
  proto[name] = function (this: DataStream, length?: number, endianness?: unknown) {
    const left = this.byteLength - this.position;
    if (length !== undefined && !(length >= 0 && length * bytesPerElement <= left)) {
      throw new RangeError(`a read of ${length} × ${bytesPerElement} bytes with ${left} left`);
    }
    return read.call(this, length, endianness);
  };
}
