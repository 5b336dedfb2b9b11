// One file the page was given: its name, its bytes (a Blob), the address it came from, and
// what is known of it so far: what its first bytes say, then what reading it said.

let nextId = 1;

export class Entry {
  // `error`: why there are no bytes to read (a fetch that failed); `url`: the address it was
  // opened from, for sharing.
  constructor({ name, blob = null, url = null, error = null }) {
    this.id = nextId++;
    this.name = name;
    this.blob = blob;
    this.url = url;
    this.error = error;
    this.probe = null; // the description of its first bytes (decoder.probe)
    this.description = null; // the description once read whole (by a thumbnail or a view)
  }

  async ensureProbe(decoder) {
    if (this.probe || this.error) return this.probe;
    this.probing ??= decoder.probe(this.blob).catch((error) => {
      this.error = `The file could not be read: ${error.message}`;
      return null;
    });
    this.probe = await this.probing;
    return this.probe;
  }

  // What reading it has come to: 'waiting' (not probed yet), 'fits', 'refused', 'too-large',
  // 'failed', or the state reading ended in ('done', 'data-ran-out').
  get state() {
    if (this.error) return 'failed';
    const read = this.description?.state;
    if (read && read !== 'reading' && read !== 'empty') return read;
    return this.probe?.state ?? 'waiting';
  }

  // 'monochrome', 'colour', or 'refused' for what cannot be shown; null until known.
  get kind() {
    const state = this.state;
    if (['refused', 'too-large', 'failed'].includes(state)) return 'refused';
    return this.probe?.header?.kind ?? null;
  }

  // Pixels of the picture, as its header gives them; for putting small pictures first.
  get pixels() {
    const header = this.probe?.header;
    return header ? header.width * header.height : Infinity;
  }
}
