// The zoom of a picture in its frame: fitted to the room (small icons enlarged by a whole
// factor, so that every pixel stays a crisp square), the whole picture, or a factor of the
// user's, stepped with buttons and keys or changed continuously by the wheel and by pinching,
// always around the pointer. Dragging pans, with the mouse or a finger.

export const ZOOM_STEPS = [0.125, 0.25, 0.5, 1, 2, 3, 4, 6, 8, 12, 16];
const MIN_FACTOR = 1 / 64;
const MAX_FACTOR = 64;
// Small pictures are fitted by a whole factor up to about this many CSS pixels.
const ICON_TARGET = 384;
const ICON_MOST = 8;
// How far one notch of a mouse wheel (100 pixels of scrolling) zooms.
const WHEEL_RATE = 0.002;

const clamp = (value, low, high) => Math.min(high, Math.max(low, value));

export class Zoom {
  // `picture` is a PictureCanvas inside `frame`, which sits in `stage`, the room a fit fills;
  // `aspect` is how many times as tall as wide a pixel is shown; onChange hears every change.
  constructor({ picture, frame, stage, aspect, onChange }) {
    this.picture = picture;
    this.frame = frame;
    this.stage = stage;
    this.aspect = aspect;
    this.onChange = onChange;
    this.mode = 'fit';
    this.pointers = new Map();
    this.listen();
  }

  get width() {
    return this.picture.width;
  }

  get height() {
    return this.picture.height * this.aspect;
  }

  // The width a fit fills: the stage less the frame's border.
  room() {
    const width = this.stage.clientWidth;
    return width > 2 ? width - 2 : this.width;
  }

  fitFactor() {
    const room = this.room();
    const longest = Math.max(this.width, this.height);
    if (longest <= ICON_TARGET / 2 && this.width <= room) {
      const whole = Math.min(
        ICON_MOST,
        Math.floor(ICON_TARGET / longest),
        Math.floor(room / this.width),
      );
      return Math.max(1, whole);
    }
    return Math.min(1, room / this.width);
  }

  factor() {
    if (this.mode === 'fit') return this.fitFactor();
    if (this.mode === 'whole')
      return Math.min(this.fitFactor(), (window.innerHeight * 0.85) / this.height);
    return this.mode;
  }

  setAspect(aspect) {
    this.aspect = aspect;
    this.apply();
  }

  // The point of the picture (in its pixels) under a point of the screen.
  pictureAt(point) {
    const frame = this.frame.getBoundingClientRect();
    const factor = this.factor();
    return {
      x: (this.frame.scrollLeft + point.x - frame.left) / factor,
      y: (this.frame.scrollTop + point.y - frame.top) / factor,
    };
  }

  // Scrolls so that `picturePoint` is under `point` of the screen, as far as the frame scrolls.
  place(picturePoint, point) {
    const frame = this.frame.getBoundingClientRect();
    const factor = this.factor();
    this.frame.scrollLeft = picturePoint.x * factor - (point.x - frame.left);
    this.frame.scrollTop = picturePoint.y * factor - (point.y - frame.top);
  }

  // mode: 'fit', 'whole' or a factor. `anchor` (client coordinates, the frame's middle when
  // not given) stays over the same point of the picture.
  set(mode, anchor) {
    const frame = this.frame.getBoundingClientRect();
    const at = anchor ?? { x: frame.left + frame.width / 2, y: frame.top + frame.height / 2 };
    const picturePoint = this.pictureAt(at);
    this.mode = typeof mode === 'number' ? clamp(mode, MIN_FACTOR, MAX_FACTOR) : mode;
    this.apply();
    this.place(picturePoint, at);
  }

  step(direction, anchor) {
    const current = this.factor();
    const next =
      direction > 0
        ? ZOOM_STEPS.find((z) => z > current + 1e-9)
        : [...ZOOM_STEPS].reverse().find((z) => z < current - 1e-9);
    if (next !== undefined) this.set(next, anchor);
  }

  apply() {
    const factor = this.factor();
    this.picture.setDisplaySize(this.width * factor, this.height * factor);
    // Enlarged, every pixel is a sharp block; reduced, neighbouring pixels are blended so that
    // thin lines of a scan do not vanish.
    this.picture.setCrisp(factor >= 1 && factor * this.aspect >= 1);
    this.onChange?.(factor);
  }

  // Keys of a focused frame: + and - step, 0 fits, 1 shows every pixel at its size.
  onKey(event) {
    if (event.ctrlKey || event.metaKey || event.altKey) return false;
    if (event.key === '+' || event.key === '=') this.step(1);
    else if (event.key === '-') this.step(-1);
    else if (event.key === '0') this.set('fit');
    else if (event.key === '1') this.set(1);
    else return false;
    return true;
  }

  listen() {
    const frame = this.frame;
    frame.addEventListener(
      'wheel',
      (event) => {
        event.preventDefault();
        // Lines and pages of scrolling are turned into pixels the way browsers scroll them.
        const unit = event.deltaMode === 1 ? 16 : event.deltaMode === 2 ? frame.clientHeight : 1;
        const change = Math.exp(-event.deltaY * unit * WHEEL_RATE);
        this.set(this.factor() * change, { x: event.clientX, y: event.clientY });
      },
      { passive: false },
    );
    frame.addEventListener('pointerdown', (event) => this.onPointerDown(event));
    frame.addEventListener('pointermove', (event) => this.onPointerMove(event));
    for (const type of ['pointerup', 'pointercancel', 'lostpointercapture'])
      frame.addEventListener(type, (event) => this.onPointerUp(event));
  }

  onPointerDown(event) {
    if (event.pointerType === 'mouse' && event.button !== 0) return;
    this.pointers.set(event.pointerId, { x: event.clientX, y: event.clientY });
    this.frame.setPointerCapture(event.pointerId);
    this.frame.classList.add('panning');
    if (this.pointers.size === 2)
      this.pinch = {
        distance: this.spread(),
        factor: this.factor(),
        picturePoint: this.pictureAt(this.middle()),
      };
  }

  onPointerMove(event) {
    const last = this.pointers.get(event.pointerId);
    if (!last) return;
    const now = { x: event.clientX, y: event.clientY };
    this.pointers.set(event.pointerId, now);
    if (this.pinch && this.pointers.size === 2) {
      // The point of the picture first between the fingers stays between them, wherever they
      // have moved, so the picture follows the fingers as well as their spread.
      this.mode = clamp(
        (this.pinch.factor * this.spread()) / this.pinch.distance,
        MIN_FACTOR,
        MAX_FACTOR,
      );
      this.apply();
      this.place(this.pinch.picturePoint, this.middle());
    } else if (this.pointers.size === 1) {
      this.frame.scrollLeft -= now.x - last.x;
      this.frame.scrollTop -= now.y - last.y;
    }
  }

  onPointerUp(event) {
    this.pointers.delete(event.pointerId);
    if (this.pointers.size < 2) this.pinch = null;
    if (this.pointers.size === 0) this.frame.classList.remove('panning');
  }

  spread() {
    const [a, b] = [...this.pointers.values()];
    return Math.max(1, Math.hypot(a.x - b.x, a.y - b.y));
  }

  middle() {
    const [a, b] = [...this.pointers.values()];
    return { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 };
  }
}
